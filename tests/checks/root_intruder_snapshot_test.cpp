/*
 * Puts five ways of hiding on a Linux host into one recording and expects each to fail its own
 * fact. The same set of expectations then runs a second time on a recording made from that device,
 * passed through XML text and parsed again, so a trace that the recorder drops or alters is
 * noticed. Two smaller tests bring their own minimal snapshots: one for a process missing from the
 * listing, one for socket accounts that could not be compared. All of them go through use(), which
 * installs the device, and details(), which demands a failed fact.
 */
#include <gtest/gtest.h>

#include "checks/covering_mount_artefact.hpp"
#include "checks/hidden_process_artefact.hpp"
#include "checks/hidden_socket_artefact.hpp"
#include "checks/lib_injection_artefact.hpp"
#include "checks/root_account_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// An intruder's moves as a recording holds them: a library in Tarnwick's own process that it
// does not link, a bind mount over /etc/passwd, an account only /etc/shadow keeps, a socket only
// the kernel's socket dump shows, a program that keeps changing its pid.
Value recorded() {
    // The root argument is the path inside the mounted source that becomes visible at the mount
    // point. For the planted mount it is /passwd, which the expected line repeats as "showing
    // /passwd of it".
    const auto mount = [](const char* point, const char* type, const char* source,
                          const char* root) {
        return Value::dictionary({{"mountPoint", Value::string(point)},
                                  {"fileSystem", Value::string(type)},
                                  {"source", Value::string(source)},
                                  {"root", Value::string(root)},
                                  {"device", Value::string("0:40")}});
    };
    // An empty array and a missing key mean different things. loaderFolders is present but empty,
    // so that trace counts as answered with nothing found; leaving the key out would add a "not
    // examined" line to the injected library fact, whose lines are compared exactly. The same goes
    // for the processListing probe.
    return Value::dictionary(
        {{"profile", Value::string("linux")},
         {"probes", Value::dictionary({{"processListing", Value::boolean(true)}})},
         {"application",
          Value::dictionary(
              {{"images", Value::array({Value::string("/usr/bin/tarnwick"),
                                        Value::string("/usr/lib/x86_64-linux-gnu/libc.so.6")})},
               {"unlinkedImages",
                Value::array({Value::string("/usr/lib/x86_64-linux-gnu/libkit.so")})}})},
         {"loaderFolders", Value::array({})},
         {"accountsOnlyInShadow", Value::array({Value::string("toor")})},
         {"membersOnlyInGroups",
          Value::array({Value::dictionary(
                            {{"group", Value::string("sudo")}, {"member", Value::string("toor")}}),
                        Value::dictionary({{"group", Value::string("users")},
                                           {"member", Value::string("gone")}})})},
         {"socketsInOneView",
          Value::array({Value::dictionary({{"protocol", Value::string("tcp")},
                                           {"port", Value::integer(31337)},
                                           {"socket", Value::integer(81234)},
                                           {"holders", Value::array({Value::integer(77)})}})})},
         {"restlessPrograms", Value::array({Value::dictionary(
                                  {{"program", Value::string("/usr/local/bin/kworkerd")},
                                   {"pids", Value::array({Value::integer(301), Value::integer(302),
                                                          Value::integer(303)})},
                                   {"seconds", Value::real(0.02)}})})},
         {"mounts", Value::array({mount("/", "ext4", "/dev/vda1", "/"),
                                  mount("/etc/passwd", "tmpfs", "plant", "/passwd")})}});
}

class RootIntruderSnapshotTest : public testing::TarnwickTest {
  protected:
    // Can be called more than once in a test: each call replaces the device and loads the checks
    // again, which the second round of the first test relies on.
    void use(const Value& snapshot) {
        setCurrentProfile(Profile::linuxHost());
        device = std::make_shared<SnapshotDevice>(snapshot);
        setCurrentDevice(device);
        load({&LibInjectionArtefact::load, &RootAccountArtefact::load, &CoveringMountArtefact::load,
              &HiddenSocketArtefact::load, &HiddenProcessArtefact::load});
    }
    // A fact that holds is an error in this helper, and a missing one yields an empty list, so a
    // comparison after it still fails cleanly.
    std::vector<std::string> details(const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_NE(fact, nullptr) << identifier;
        if (!fact) return {};
        EXPECT_FALSE(fact->getFact()) << identifier;
        return fact->details().value_or(std::vector<std::string>{});
    }
    // Kept beyond use() because the recorder needs the device itself and not just the facts drawn
    // from it. An unqualified device in these tests means this member.
    std::shared_ptr<SnapshotDevice> device;
};

TEST_F(RootIntruderSnapshotTest, EachMoveFailsItsFactAndSurvivesARecording) {
    use(recorded());
    // Nothing about the device is captured in a fixed form: the lambda asks for the facts anew, so
    // it judges whichever device is current when it is called.
    const auto check = [&] {
        EXPECT_EQ(details("vexmoor.artefact.injected"),
                  std::vector<std::string>{"Injected library in Tarnwick's own process: "
                                           "/usr/lib/x86_64-linux-gnu/libkit.so (linked by "
                                           "nothing it runs)"});
        EXPECT_EQ(details("vexmoor.artefact.coveringmount"),
                  std::vector<std::string>{"Covering mount: a mount of plant (tmpfs) covers "
                                           "/etc/passwd, showing /passwd of it"});
        // The snapshot has no process entry for pid 77. The holder is still named by its pid, with
        // the executable given as unreadable, so an unknown program does not make the finding
        // disappear.
        EXPECT_EQ(details("vexmoor.artefact.hiddensocket"),
                  std::vector<std::string>{
                      "Hidden socket: tcp port 31337 (socket 81234) is in the kernel's socket "
                      "dump but not in /proc/net/tcp, held by pid 77 (executable unreadable)"});
        // This fact and the account fact below can carry further lines, so the test looks for the
        // one it needs instead of comparing the whole list.
        const auto hidden = details("vexmoor.artefact.hiddenprocess");
        // The recorded 0.02 seconds appear as 20 ms, and the count of 3 comes from the three
        // recorded pids 301, 302 and 303.
        EXPECT_NE(std::find(hidden.begin(), hidden.end(),
                            "Restless process: /usr/local/bin/kworkerd (no package) ran under 3 "
                            "pids in 20 ms, each gone as the next started: 301, 302, 303"),
                  hidden.end());
        // The account toor is expected twice, for two separate traces: its entry in the shadow
        // file and its membership in sudo. Each line must be present by itself.
        const auto account = details("vexmoor.artefact.rootaccount");
        EXPECT_NE(std::find(account.begin(), account.end(),
                            "Hidden account: toor has an entry in /etc/shadow but no line in "
                            "/etc/passwd"),
                  account.end());
        // A leftover member of an ordinary group is no evidence.
        EXPECT_EQ(std::count_if(account.begin(), account.end(),
                                [](const std::string& line) {
                                    // Both words are needed to single out the group findings. The
                                    // line about /etc/shadow has the prefix but no "group", so it
                                    // is not counted; the sudo line is, which gives 1. A line for
                                    // the member "gone" of users would raise the count to 2.
                                    return line.starts_with("Hidden account: ") &&
                                           line.find("group") != std::string::npos;
                                }),
                  1);
        EXPECT_NE(std::find(account.begin(), account.end(),
                            "Hidden account: toor is in the administrators' group sudo but has no "
                            "line in /etc/passwd"),
                  account.end());
    };
    check();
    // Recorded again and read back: the same answers.
    RecordingPlan plan;
    // The plan takes a single sample and its sleep does nothing, so recording does not wait in
    // real time.
    plan.profile = "linux";
    plan.samples = 1;
    plan.sleep = [](double) {};
    // Has to come before the next use(), which replaces the device being recorded here.
    const Value again = recordDevice(*device, plan);
    // Going through XML text and back checks the value types as well as the keys: integers such as
    // the pids and the real number of seconds must come back in a form the device accepts.
    use(parsePropertyList(toXmlPropertyList(again)));
    check();
}

// A process that the listing leaves out but its parent's threads name as a child is hidden; a
// listed child is not.
TEST_F(RootIntruderSnapshotTest, AChildTheListingLeavesOutIsHidden) {
    // The hidden flag is how a snapshot states that a process exists but is left out of the
    // listing. Path and parent are otherwise alike, so the flag alone separates the two children.
    const auto process = [](int pid, int parent, bool hidden) {
        return Value::dictionary({{"pid", Value::integer(pid)},
                                  {"ppid", Value::integer(parent)},
                                  {"path", Value::string("/usr/local/bin/x")},
                                  {"hidden", Value::boolean(hidden)}});
    };
    // Pids 70 and 71 are both children of pid 1 and run the same path; only 70 is hidden, and only
    // 70 may be reported. The empty mounts array keeps a "not examined" line for the mounts out of
    // the exact comparison below.
    use(Value::dictionary(
        {{"profile", Value::string("linux")},
         {"probes", Value::dictionary({{"processListing", Value::boolean(true)}})},
         {"mounts", Value::array({})},
         {"processes",
          Value::array({process(1, 0, false), process(70, 1, true), process(71, 1, false)})}}));
    EXPECT_EQ(
        details("vexmoor.artefact.hiddenprocess"),
        std::vector<std::string>{
            "Hidden process: pid 70 (/usr/local/bin/x) is a child of pid 1 but is not listed"});
}

// A kernel whose socket dump cannot be read leaves the two accounts uncompared: that is named.
TEST_F(RootIntruderSnapshotTest, SocketAccountsThatCannotBeComparedAreNamed) {
    // The entry carries a protocol and a reason but no port or socket, so it stands for a
    // comparison that did not take place and not for a socket that was found.
    use(Value::dictionary(
        {{"profile", Value::string("linux")},
         {"socketsInOneView",
          Value::array({Value::dictionary(
              {{"protocol", Value::string("tcp")},
               {"notExamined",
                Value::string("cannot open a NETLINK_SOCK_DIAG socket: Address family not "
                              "supported by protocol")}})})}}));
    // The recorded reason is passed on word for word, and the table that was to be compared
    // follows it, here /proc/net/tcp for the protocol tcp. As details() expects a failed fact,
    // this also fixes that an impossible comparison does not pass.
    EXPECT_EQ(details("vexmoor.artefact.hiddensocket"),
              std::vector<std::string>{"not examined: cannot open a NETLINK_SOCK_DIAG socket: "
                                       "Address family not supported by protocol, /proc/net/tcp"});
}

}  // namespace
}  // namespace tarnwick
