/*
 * Tests how two recorded states of a Linux host are compared. Small builders write property list
 * fragments for processes, sockets, accounts and the like, and host() wraps them into a recorded
 * device. The fixture's changes() derives a state from each of two such devices, compares them and
 * turns every difference into a line of text, which a table of cases checks. A last test checks
 * that a recording without the current profile is refused as a baseline.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/diff_command.hpp"
#include "cli/state_changes.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// A small recorded Linux host, which lists its processes: its keys inside the top dictionary.
std::shared_ptr<Device> host(const std::string& keys) {
    // The keys are spliced in as raw property list text, after the profile and the probes. They
    // must be well formed, and nothing escapes the values that the builders below put into them.
    return std::make_shared<SnapshotDevice>(parsePropertyList(
        "<plist><dict><key>profile</key><string>linux</string><key>probes</key><dict><key>"
        "processListing</key><true/></dict>" +
        keys + "</dict></plist>"));
}

// One sshd process entry. Path, package and check stay fixed, so two entries differ only in pid,
// origin and digest, and a case shows the effect of exactly the argument it varies.
std::string sshd(int pid, const std::string& origin, const std::string& digest) {
    return "<dict><key>pid</key><integer>" + std::to_string(pid) +
           "</integer><key>path</key><string>/usr/sbin/sshd</string><key>provenance</key><dict>"
           "<key>origin</key><string>" +
           origin +
           "</string><key>path</key><string>/usr/sbin/sshd</string><key>package</key>"
           "<string>openssh-server</string><key>check</key><string>verified</string>"
           "<key>foundDigest</key><string>" +
           digest + "</string></dict></dict>";
}

std::string processes(const std::string& entries) {
    return "<key>processes</key><array>" + entries + "</array>";
}

// The holder is a pid. It has to match a process entry of the same host for the socket to be
// reported with a program's path.
std::string socket(const std::string& address, int port, int holder) {
    return "<dict><key>protocol</key><string>TCP</string><key>address</key><string>" + address +
           "</string><key>port</key><integer>" + std::to_string(port) +
           "</integer><key>holders</key><array><integer>" + std::to_string(holder) +
           "</integer></array></dict>";
}

std::string account(const std::string& name, int user, const std::string& password) {
    return "<dict><key>name</key><string>" + name + "</string><key>user</key><integer>" +
           std::to_string(user) + "</integer><key>password</key><string>" + password +
           "</string></dict>";
}

// Only the line number varies, so that a case can move the entry without changing its file or
// command.
std::string cronEntry(int line) {
    return "<key>persistence</key><array><dict><key>file</key><string>/etc/crontab</string>"
           "<key>line</key><integer>" +
           std::to_string(line) +
           "</integer><key>command</key><string>/usr/sbin/logrotate</string></dict></array>";
}

std::string bootArguments(const std::string& text) {
    return "<key>sysctl</key><dict><key>kern.bootargs</key><string>" + text + "</string></dict>";
}

// Only the release varies; the reported identity joins it to the system name, as in "Linux
// 6.1.0-13-amd64".
std::string kernel(const std::string& release) {
    return "<key>uname</key><dict><key>sysname</key><string>Linux</string><key>release</key>"
           "<string>" +
           release + "</string><key>nodename</key><string>web1</string></dict>";
}

// The packaged-code check's findings: each "PATH DETAIL" changed, each PATH missing.
std::string packagedCode(const std::vector<std::string>& changed,
                         const std::vector<std::string>& missing = {}) {
    std::string out = "<key>packagedCode</key><dict><key>checked</key><integer>100</integer>";
    const auto list = [&](const char* name, const std::vector<std::string>& findings) {
        out += std::string("<key>") + name + "</key><array>";
        for (const auto& f : findings) {
            // Splits at the first blank only: "/usr/bin/ls MD5 expected aa, found bb" gives the
            // path /usr/bin/ls and the detail "MD5 expected aa, found bb". A path that itself
            // holds a blank can't be given here.
            const auto blank = f.find(' ');
            out += "<dict><key>path</key><string>" + f.substr(0, blank) +
                   "</string><key>package</key><string>coreutils</string>";
            // Without a blank the position is npos, and npos + 1 wraps to 0, which would repeat
            // the whole path as its detail. A missing file such as /usr/bin/tac therefore gets no
            // detail key.
            if (blank != std::string::npos)
                out += "<key>detail</key><string>" + f.substr(blank + 1) + "</string>";
            out += "</dict>";
        }
        out += "</array>";
    };
    list("changed", changed);
    list("missing", missing);
    return out + "</dict>";
}

// One change as "kind what key (field: old > new; ...)".
std::string described(const StateChange& change) {
    const char* what = change.what == StateChange::What::Appeared      ? "appeared"
                       : change.what == StateChange::What::Disappeared ? "disappeared"
                                                                       : "changed";
    // An absent value prints as nothing, so a field that appears reads "user id:  > 0" with two
    // blanks, and one that disappears ends in "> ". The expected strings depend on these blanks.
    std::string fields;
    for (const auto& f : change.fields)
        fields += (fields.empty() ? "" : "; ") + f.name + ": " + f.before + " > " + f.after;
    // The change carries an index into stateConcepts(), not the name of its concept.
    return std::string(stateConcepts()[change.concept_].kind) + " " + what + " " + change.key +
           " (" + fields + ")";
}

class DeviceChangesTest : public testing::TarnwickTest {
  protected:
    // The base class's set-up runs first, so the Linux profile chosen here is the one in force
    // during the test.
    void SetUp() override {
        testing::TarnwickTest::SetUp();
        setCurrentProfile(Profile::linuxHost());
    }
    // Gives the changes in the order of the comparison, followed by the concepts it left out. The
    // caller compares the whole list, so order and surplus entries count as much as the texts.
    std::vector<std::string> changes(const std::string& before, const std::string& after) {
        const auto comparison =
            compareStates(stateOfDevice(host(before)), stateOfDevice(host(after)));
        std::vector<std::string> out;
        for (const auto& change : comparison.changes)
            out.push_back(described(change));
        // These too are indexes into stateConcepts(). They come out as lines of their own, so a
        // case that expects no changes also fails when something was silently left out.
        for (const std::size_t i : comparison.notCompared)
            out.push_back("not compared: " + std::string(stateConcepts()[i].kind));
        return out;
    }
};

TEST_F(DeviceChangesTest, ComparisonRules) {
    // The rule is printed when its case fails; before and after are the keys handed to host().
    struct Case {
        const char* rule;
        std::string before, after;
        std::vector<std::string> expected;
    };
    // Each case varies little, so its expected list shows what identifies an entry. The socket
    // case moves sshd from pid 100 to 200 and adds port 31337: port 22 keeps its key and its
    // holder's path, so only the new socket is reported. In the boot case "ro" changes place and
    // stays unreported, while console changes its value. In the deleted case two processes share
    // one path and become one entry, whose origins are joined by a bar.
    const Case cases[] = {
        {"process ids, the clock, load and samples change by themselves",
         processes(sshd(100, "package", "aa")) +
             "<key>recordedAt</key><integer>1000</integer><key>loadAverages</key><array>"
             "<real>0.1</real><real>0.2</real><real>0.3</real></array>",
         processes(sshd(2345, "package", "aa")) +
             "<key>recordedAt</key><integer>900000</integer><key>loadAverages</key><array>"
             "<real>3</real><real>2</real><real>1</real></array>",
         {}},
        {"a packaged program checked with another digest changed, whatever its package says",
         processes(sshd(100, "package", "aa")),
         processes(sshd(100, "package", "bb")),
         {"programs changed /usr/sbin/sshd (digest: aa > bb)"}},
        {"a program that became deleted, beside one that still runs from disk",
         processes(sshd(100, "package", "aa")),
         processes(sshd(100, "package", "aa") + sshd(101, "deleted", "")),
         {"programs changed /usr/sbin/sshd (origin: package openssh-server (verified) > "
          "deleted executable | package openssh-server (verified))"}},
        {"a program that starts, and one that stops",
         processes(sshd(100, "package", "aa")),
         processes("<dict><key>pid</key><integer>7</integer><key>provenance</key><dict><key>"
                   "origin</key><string>memoryOnly</string><key>path</key><string>memfd:x"
                   "</string></dict></dict>"),
         {"programs disappeared /usr/sbin/sshd (origin: package openssh-server (verified) > ; "
          "digest: aa > )",
          "programs appeared memfd:x (origin:  > memory-only executable; digest:  > )"}},
        {"a socket is its protocol, address and port, held by a program, not by a pid",
         processes(sshd(100, "package", "aa")) + "<key>listeningSockets</key><array>" +
             socket("0.0.0.0", 22, 100) + "</array>",
         processes(sshd(200, "package", "aa")) + "<key>listeningSockets</key><array>" +
             socket("0.0.0.0", 22, 200) + socket("127.0.0.1", 31337, 200) + "</array>",
         {"sockets appeared TCP 127.0.0.1 port 31337 (programs:  > /usr/sbin/sshd)"}},
        {"an account whose password was emptied, and a new one",
         "<key>accounts</key><array>" + account("root", 0, "set") + "</array>",
         "<key>accounts</key><array>" + account("root", 0, "empty") + account("toor", 0, "empty") +
             "</array>",
         {"accounts changed root (password: set > empty)",
          "accounts appeared toor (user id:  > 0; password:  > empty)"}},
        {"a start-up entry moved to another line is the same entry",
         cronEntry(3),
         cronEntry(9),
         {}},
        {"boot arguments by name",
         bootArguments("quiet ro console=tty0"),
         bootArguments("ro console=ttyS0 init=/bin/sh"),
         {"boot changed console (value: tty0 > ttyS0)", "boot appeared init (value:  > /bin/sh)",
          "boot disappeared quiet (value:  > )"}},
        {"an update shows as the kernel's identity",
         kernel("6.1.0-13-amd64"),
         kernel("6.1.0-15-amd64"),
         {"identity changed kernel (value: Linux 6.1.0-13-amd64 > Linux 6.1.0-15-amd64)"}},
        {"a packaged file that changes on a host whose packaged code had already changed; a digest "
         "taken from the cache is no change",
         packagedCode({"/usr/bin/ls MD5 expected aa, found bb"}),
         packagedCode({"/usr/bin/ls MD5 expected aa, found bb (cached digest)",
                       "/usr/bin/du MD5 expected cc, found dd"},
                      {"/usr/bin/tac"}),
         {"packaged appeared /usr/bin/du (state:  > changed; package:  > coreutils)",
          "packaged appeared /usr/bin/tac (state:  > missing; package:  > coreutils)"}},
        {"a concept only one side reports is not compared",
         "",
         "<key>accounts</key><array>" + account("root", 0, "set") + "</array>",
         {"not compared: accounts"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changes(c.before, c.after), c.expected) << c.rule;
}

TEST_F(DeviceChangesTest, RecordingsOfAnotherProfileAreRefused) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("tarnwick-phone-baseline-" + std::to_string(::getpid()) + ".plist");
    // The recording names no profile, unlike those of host(). The temporary stream closes at the
    // end of the statement, so the text is on disk before openBaseline() reads it.
    std::ofstream(file) << "<plist><dict/></plist>";
    EXPECT_THROW(openBaseline(file.string()), SnapshotError);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tarnwick
