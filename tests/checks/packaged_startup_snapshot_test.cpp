/*
 * Checks how start-up entries are judged when the packaged file holding them has changed since
 * installation, and that this mark survives being recorded again. Both tests start from the same
 * hand-built recording. The first loads the persistence check over it and compares verdict and
 * details; the second records the replayed device anew and reads the entries back.
 */
#include <gtest/gtest.h>

#include "checks/persistence_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

// Builds one start-up entry. The program is passed apart from the command because the command may
// carry a user and arguments: "root /usr/sbin/sshd -f /tmp/c" goes with /usr/sbin/sshd.
Value entry(const char* file, int line, const char* command, const char* program,
            const char* changedFrom) {
    Value e = Value::dictionary({{"file", Value::string(file)},
                                 {"line", Value::integer(line)},
                                 {"command", Value::string(command)},
                                 {"programs", Value::array({Value::string(program)})}});
    // The key is written only for a non-empty package name, so an unchanged file's entry lacks it
    // altogether. The first character is read directly, so the pointer must not be null.
    if (*changedFrom) e.set("changedFromPackage", Value::string(changedFrom));
    return e;
}

// Packaged start-up files as a recording holds them: a unit and a cron file changed since their
// packages installed them, beside a packaged unit, untouched, that waits for an optional program
// no package installed.
Value recorded() {
    const auto pid1 = Value::dictionary(
        {{"pid", Value::integer(1)},
         {"path", Value::string("/usr/lib/systemd/systemd")},
         {"provenance", Value::dictionary({{"origin", Value::string("package")},
                                           {"package", Value::string("systemd")}})}});
    // All three start-up files and /usr/sbin/sshd have a package here; /opt/x/implant and
    // /opt/optional/run have none. Those two programs differ in the file that starts them:
    // ssh.service is marked as changed, opt.service is not.
    return Value::dictionary(
        {{"profile", Value::string("linux")},
         {"probes", Value::dictionary({{"processListing", Value::boolean(true)}})},
         {"processes", Value::array({pid1})},
         {"packages",
          Value::dictionary({{"/lib/systemd/system/ssh.service", Value::string("openssh-server")},
                             {"/etc/cron.d/e2scrub_all", Value::string("e2fsprogs")},
                             {"/lib/systemd/system/opt.service", Value::string("optional")},
                             {"/usr/sbin/sshd", Value::string("openssh-server")}})},
         {"persistence",
          Value::array({entry("/lib/systemd/system/ssh.service", 9, "/usr/sbin/sshd -D",
                              "/usr/sbin/sshd", "openssh-server"),
                        entry("/lib/systemd/system/ssh.service", 12, "/opt/x/implant",
                              "/opt/x/implant", "openssh-server"),
                        entry("/etc/cron.d/e2scrub_all", 3, "root /usr/sbin/sshd -f /tmp/c",
                              "/usr/sbin/sshd", "e2fsprogs"),
                        entry("/lib/systemd/system/opt.service", 4, "/opt/optional/run",
                              "/opt/optional/run", "")})}});
}

class PackagedStartupSnapshotTest : public testing::TarnwickTest {};

TEST_F(PackagedStartupSnapshotTest, AChangedPackagedFileIsNamedAndItsProgramsJudged) {
    setCurrentProfile(Profile::linuxHost());
    setCurrentDevice(std::make_shared<SnapshotDevice>(recorded()));
    load({&PersistenceArtefact::load});
    const auto fact = ArtefactManager::getArtefact("vexmoor.artefact.persistence");
    ASSERT_NE(fact, nullptr);
    // The four entries give one, two, one and no detail lines in turn. A changed file is reported
    // for each of its entries, and a second line follows when the program has no package, as with
    // /opt/x/implant. The cron entry gets only the first kind, since /usr/sbin/sshd belongs to
    // openssh-server.
    EXPECT_FALSE(fact->getFact());
    // The unchanged packaged unit waiting for its optional program stays silent.
    EXPECT_EQ(
        fact->details().value_or(Lines{}),
        (Lines{"Start-up entry /lib/systemd/system/ssh.service line 9 is in a file package "
               "openssh-server installed otherwise: /usr/sbin/sshd -D",
               "Start-up entry /lib/systemd/system/ssh.service line 12 is in a file package "
               "openssh-server installed otherwise: /opt/x/implant",
               "Start-up entry /lib/systemd/system/ssh.service line 12 starts /opt/x/implant, "
               "which no package installed",
               "Start-up entry /etc/cron.d/e2scrub_all line 3 is in a file package e2fsprogs "
               "installed otherwise: root /usr/sbin/sshd -f /tmp/c"}));
}

// Goes round twice: the hand-built value is replayed as a device, that device is recorded, and the
// new recording is replayed to read its entries. A field dropped by either the recorder or the
// replay would show up here.
TEST_F(PackagedStartupSnapshotTest, TheChangedFilesPackageSurvivesARecording) {
    SnapshotDevice original(recorded());
    RecordingPlan plan;
    plan.profile = "linux";
    plan.samples = 1;
    const Value again = recordDevice(original, plan);
    const auto entries = SnapshotDevice(again).persistenceEntries();
    ASSERT_TRUE(entries);
    // Stops the test before the entries are reached by index, which relies on all four being kept
    // in their original order.
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ(entries->at(2).changedFromPackage, "e2fsprogs");
    // The opt.service entry had no such key to begin with, so it must come back empty rather than
    // pick up a package on the way.
    EXPECT_EQ(entries->at(3).changedFromPackage, "");
}

}  // namespace
}  // namespace tarnwick
