/*
 * Checks how mounts answered for by a user process or a server are recognised, from mount table
 * text and from numeric file system types. Mount points picked out of the text go into a list,
 * withMergedNames adds the second names a merged /usr gives them, and servedMountOf looks a path
 * up in that list. The input is literal, so nothing is mounted.
 */
#include "platform/linux/served_mounts.hpp"

#include <gtest/gtest.h>

#include "foundation/bounded_file.hpp"

namespace tarnwick {
namespace {

TEST(ServedMounts, KnowsTheMountsAProcessOrServerAnswersFor) {
    const auto points = linux_text::servedMountPoints(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /home/ann/remote rw,nosuid,nodev - fuse.sshfs ann@host: rw\n"
        "41 22 0:36 / /etc/cron\\040d rw master:2 - fuse /dev/fuse rw\n"
        "42 22 0:37 / /srv/nfs rw - nfs4 server:/export rw\n"
        "43 22 0:38 / /mnt/share rw - cifs //server/share rw\n"
        "44 22 0:39 / /mnt/9 rw - 9p hostshare rw\n"
        "45 22 0:40 / /tmp rw - tmpfs tmpfs rw\n"
        "46 22 0:41 / /proc rw - proc proc rw\n");
    // The order of the table is kept and \040 is undone, which lets later lookups use plain paths.
    // The ext4, tmpfs and proc rows do not appear.
    EXPECT_EQ(points, (std::vector<std::string>{"/home/ann/remote", "/etc/cron d", "/srv/nfs",
                                                "/mnt/share", "/mnt/9"}));
    EXPECT_EQ(linux_text::servedMountOf(points, "/srv/nfs/bin/tool"), "/srv/nfs");
    EXPECT_EQ(linux_text::servedMountOf(points, "/srv/nfs"), "/srv/nfs");
    // A match must end at a path separator or at the end of the path: /srv/nfsx shares the letters
    // of /srv/nfs but is another folder. No match gives an empty string.
    EXPECT_EQ(linux_text::servedMountOf(points, "/srv/nfsx/tool"), "");
    EXPECT_EQ(linux_text::servedMountOf(points, "/etc/cron d/job"), "/etc/cron d");
}

// On a merged /usr, /lib/x/y is /usr/lib/x/y: a served mount below /usr/lib is reached by both
// names, and one at /usr (or /) by every merged folder's.
TEST(ServedMounts, AMountBelowAMergedFolderKeepsItsOtherName) {
    const std::vector<std::string_view> merged{"bin", "lib"};
    EXPECT_EQ(
        linux_text::withMergedNames({"/usr/lib/x86_64-linux-gnu/security", "/srv/nfs"}, merged),
        (std::vector<std::string>{"/usr/lib/x86_64-linux-gnu/security", "/srv/nfs",
                                  "/lib/x86_64-linux-gnu/security"}));
    // Here the mount lies above the merged folders, so each of them gains its root-level name.
    // Added names come after the given ones.
    EXPECT_EQ(linux_text::withMergedNames({"/usr"}, merged),
              (std::vector<std::string>{"/usr", "/bin", "/lib"}));
    EXPECT_EQ(linux_text::withMergedNames({"/usr/lib"}, merged),
              (std::vector<std::string>{"/usr/lib", "/lib"}));
    // Neither a sibling with a longer name nor the root gains one: the root holds both already.
    EXPECT_EQ(linux_text::withMergedNames({"/usr/libexec", "/"}, merged),
              (std::vector<std::string>{"/usr/libexec", "/"}));
    // The answer is the name that matched, /lib/a, not the /usr/lib/a it was derived from.
    EXPECT_EQ(linux_text::servedMountOf(linux_text::withMergedNames({"/usr/lib/a"}, merged),
                                        "/lib/a/pam_unix.so"),
              "/lib/a");
}

TEST(ServedMounts, KnowsTheFileSystemTypesByTheKernelsNumbers) {
    // The u suffix gives the braced list a single element type. Without it 0x6969 would be int and
    // 0xFF534D42 unsigned, and the loop would not compile.
    for (const std::uint64_t type :
         {0x65735546u, 0x6969u, 0xFF534D42u, 0xFE534D42u, 0x517Bu, 0x01021997u, 0x00C36400u})
        EXPECT_TRUE(isUserSpaceFileSystem(type)) << std::hex << type;
    // ext4, tmpfs, proc, overlay, btrfs, xfs
    for (const std::uint64_t type :
         {0xEF53u, 0x01021994u, 0x9FA0u, 0x794C7630u, 0x9123683Eu, 0x58465342u})
        EXPECT_FALSE(isUserSpaceFileSystem(type)) << std::hex << type;
}

}  // namespace
}  // namespace tarnwick
