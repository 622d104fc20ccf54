/*
 * Feeds mount tables, written out as mountinfo text, through the parser and the covering-mount
 * rule and compares the report lines with the expected ones. The text is parsed by
 * linux_text::mounts, and the parsed table goes to coveringMountLines, so nothing depends on the
 * mounts of the machine that runs the tests. One test holds ordinary tables that must give no
 * line. The other adds a single suspect mount to a small base table and expects exactly one line.
 * Read the two together, because many quiet mounts differ from a reported one by one field.
 */
#include "checks/covering_mounts.hpp"

#include <gtest/gtest.h>

#include "platform/linux/processes/running_code_parsers.hpp"

namespace tarnwick {
namespace {

// Parser and rule run together here, so a wrong line in a test may come from either of them. A
// null pointer is not catered for: the callers pass string literals or the text of a live string.
std::vector<std::string> linesOf(const char* mountinfo) {
    return coveringMountLines(linux_text::mounts(mountinfo));
}

// A Docker container's table as the runtime makes it, with a systemd service's read-only
// protections and LXD's lxcfs tables: nothing a stock host or container has is named.
TEST(CoveringMounts, StockHostsAndContainersAreSilent) {
    // Several entries are quiet only through a detail. The tmpfs over /proc/kcore shows /null of
    // device 0:64, the one mounted at /dev, while a tmpfs showing its own / there is reported in
    // the next test. The read-only /usr shows /usr of device 0:60, the root's own device, so it
    // covers nothing foreign. An ext4 partition over /usr is quiet, a tmpfs over it is not.
    const char* stock =
        "600 500 0:60 / / rw,relatime - overlay overlay rw,lowerdir=/var/lib/docker/l\n"
        "601 600 0:63 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
        "602 600 0:64 / /dev rw,nosuid - tmpfs tmpfs rw,size=65536k\n"
        "610 600 253:1 /var/lib/docker/containers/abc/resolv.conf /etc/resolv.conf rw - ext4 "
        "/dev/vda1 rw\n"
        "611 600 253:1 /var/lib/docker/containers/abc/hostname /etc/hostname rw - ext4 /dev/vda1 "
        "rw\n"
        "612 600 253:1 /var/lib/docker/containers/abc/hosts /etc/hosts rw - ext4 /dev/vda1 rw\n"
        "620 601 0:63 /bus /proc/bus ro,nosuid - proc proc rw\n"
        "621 601 0:63 /sys /proc/sys ro,nosuid - proc proc rw\n"
        "622 601 0:63 /sysrq-trigger /proc/sysrq-trigger ro,nosuid - proc proc rw\n"
        "623 601 0:66 / /proc/acpi ro,relatime - tmpfs tmpfs ro\n"
        "624 601 0:64 /null /proc/kcore rw,nosuid - tmpfs tmpfs rw,size=65536k\n"
        "625 601 0:64 /null /proc/keys rw,nosuid - tmpfs tmpfs rw,size=65536k\n"
        "626 601 0:67 / /proc/scsi ro,relatime - tmpfs tmpfs ro\n"
        "630 601 0:45 / /proc/sys/fs/binfmt_misc rw,relatime - autofs systemd-1 rw\n"
        "631 601 0:70 / /proc/cpuinfo rw,nosuid - fuse.lxcfs lxcfs rw\n"
        "632 601 0:70 / /proc/meminfo rw,nosuid - fuse.lxcfs lxcfs rw\n"
        // systemd's ProtectKernelLogs and ProtectKernelTunables: inaccessible nodes.
        "660 601 0:26 /systemd/inaccessible/reg /proc/kmsg ro,nosuid - tmpfs tmpfs rw\n"
        "661 601 0:26 /systemd/inaccessible/reg /proc/kcore ro,nosuid - tmpfs tmpfs rw\n"
        // systemd's ProtectSystem=full: the root file system's own folders, read-only.
        "640 600 0:60 /usr /usr ro,relatime - overlay overlay rw\n"
        "641 600 0:60 /etc /etc ro,relatime - overlay overlay rw\n"
        // Partitions of their own.
        "650 600 253:2 / /usr rw,relatime - ext4 /dev/vda2 rw\n"
        "651 600 253:3 / /var rw,relatime - ext4 /dev/vda3 rw\n"
        "652 600 253:4 / /home rw,relatime - ext4 /dev/vda4 rw\n"
        "653 600 0:26 / /run rw,nosuid - tmpfs tmpfs rw\n"
        "654 600 0:27 / /tmp rw,nosuid - tmpfs tmpfs rw\n";
    // Comparing with an empty list, not just a size, makes a failure print the unwanted lines. In
    // the btrfs table after it the root mount itself shows /@, so /@/root at /root is the root's
    // own folder, as /@ plus /root gives /@/root.
    EXPECT_EQ(linesOf(stock), std::vector<std::string>{});
    // A btrfs root in a subvolume, and ProtectHome's read-only /root of it.
    EXPECT_EQ(linesOf("700 1 0:31 /@ / rw - btrfs /dev/vda2 rw\n"
                      "701 700 0:31 /@/root /root ro - btrfs /dev/vda2 rw\n"
                      "702 700 0:31 /@/etc /etc ro - btrfs /dev/vda2 rw\n"),
              std::vector<std::string>{});
}

// The comparison is with a list of one, so a second line for the same mount fails as surely as a
// missing or reworded one.
TEST(CoveringMounts, EachMoveIsNamedWithWhatItCovers) {
    // Device 253:1 is the root file system and 0:21 is proc. The cases hang from these mounts
    // through parent ids 22 and 23, and the rule needs the devices to tell the root's own folders
    // from foreign ones. Changing a number here can change which cases are findings.
    const char* root =
        "22 1 253:1 / / rw,relatime - ext4 /dev/vda1 rw\n"
        "23 22 0:21 / /proc rw - proc proc rw\n";
    // The line must end in a newline because it is appended to the table as it stands, and the
    // expected text is the whole report line.
    struct Case {
        const char* what;
        const char* line;
        const char* named;
    };
    // In the first case the source tarnwick-plant, the type tmpfs and the mount point /etc/passwd
    // fill the sentence, and the shown folder /plant/passwd adds the "showing" part. A mount that
    // shows / of its file system, as over /etc/cron.d, has no such part.
    const Case cases[] = {
        {"a clean passwd bound over the real one",
         "90 22 0:40 /plant/passwd /etc/passwd rw - tmpfs tarnwick-plant rw\n",
         "Covering mount: a mount of tarnwick-plant (tmpfs) covers /etc/passwd, showing "
         "/plant/passwd of it"},
        {"a tmpfs over cron's folder", "91 22 0:41 / /etc/cron.d rw - tmpfs none rw\n",
         "Covering mount: a mount of none (tmpfs) covers /etc/cron.d"},
        {"an overlay over a program folder", "92 22 0:42 / /usr/bin rw - overlay overlay rw\n",
         "Covering mount: a mount of overlay (overlay) covers /usr/bin"},
        {"a tmpfs over the folder that holds the program folders",
         "93 22 0:43 / /usr rw - tmpfs none rw\n",
         "Covering mount: a mount of none (tmpfs) covers /usr, and with it /usr/bin"},
        {"another process's network tables over /proc/net",
         "94 23 0:21 /4242/net /proc/net rw - proc proc rw\n",
         "Covering mount: a mount of proc (proc) covers /proc/net, showing /4242/net of it"},
        {"a writable tmpfs over a masked table", "95 23 0:44 / /proc/kcore rw - tmpfs none rw\n",
         "Covering mount: a mount of none (tmpfs) covers /proc/kcore"},
        {"a tmpfs over the module list", "96 23 0:45 / /proc/modules ro - tmpfs none ro\n",
         "Covering mount: a mount of none (tmpfs) covers /proc/modules"},
        {"a forged digest list bound over dpkg's",
         "97 22 253:1 /tmp/x /var/lib/dpkg/info/coreutils.md5sums rw - ext4 /dev/vda1 rw\n",
         "Covering mount: a mount of /dev/vda1 (ext4) covers /var/lib/dpkg/info/coreutils.md5sums, "
         "showing /tmp/x of it"},
        {"a folder of another file system shown as /etc",
         "98 22 8:17 /etc /etc rw - ext4 /dev/sdb1 rw\n",
         "Covering mount: a mount of /dev/sdb1 (ext4) covers /etc, showing /etc of it"},
        {"a bind of the root file system's folder over the start-up spool",
         "99 22 253:1 /home/x /var/spool/cron rw - ext4 /dev/vda1 rw\n",
         "Covering mount: a mount of /dev/vda1 (ext4) covers /var/spool/cron, showing /home/x of "
         "it"},
    };
    for (const auto& c : cases) {
        // The joined string is a temporary that lives until the end of this full expression, so
        // the pointer from c_str() stays valid while linesOf runs.
        EXPECT_EQ(linesOf((std::string(root) + c.line).c_str()), std::vector<std::string>{c.named})
            << c.what;
    }
    // A mount over /proc/PID is the hidden-process fact's.
    EXPECT_EQ(linesOf((std::string(root) + "98 23 0:55 / /proc/4242 rw - tmpfs none rw\n").c_str()),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick
