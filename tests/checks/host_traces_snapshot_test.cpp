/*
 * Runs eight facts about traces on a Linux host against a sample snapshot and checks their
 * evidence word for word. The fixture's use() installs a profile and a snapshot device and loads
 * the facts, and details() evaluates one fact and returns its lines. Other tests alter the
 * snapshot or the profile to show what must not be counted: the inspector itself, programs on a
 * host without a package database, and anything on a phone. The last two tests leave the facts
 * aside: one records the device and reads the recording back, the other feeds malformed snapshots
 * to the constructor.
 */
#include <gtest/gtest.h>

#include "checks/backdoor_port_artefact.hpp"
#include "checks/device_folder_artefact.hpp"
#include "checks/disguised_thread_artefact.hpp"
#include "checks/persistence_artefact.hpp"
#include "checks/root_account_artefact.hpp"
#include "checks/scratch_program_artefact.hpp"
#include "checks/set_id_program_artefact.hpp"
#include "checks/traced_process_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/trace_records.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// These are the identifiers of the eight loaders in use(), and the two lists must stay in step.
// The Linux test expects each identifier here to fail and the phone test expects each to be
// absent, so a fact loaded but not listed would escape both.
const char* const kTraceFacts[] = {
    "vexmoor.artefact.backdoorport",   "vexmoor.artefact.rootaccount",
    "vexmoor.artefact.scratchprogram", "vexmoor.artefact.setidprogram",
    "vexmoor.artefact.persistence",    "vexmoor.artefact.disguisedthread",
    "vexmoor.artefact.tracedprocess",  "vexmoor.artefact.devicefolder"};

// The sample device with every trace planted beside its look-alikes.
Value plantedHost() {
    // Each call reads the file again, so a test may change the value it gets without touching
    // another's.
    return readPropertyListFile(testing::sampleDevice("debian-intruded.plist"));
}

// There is no setup of its own because the profile and the snapshot differ from test to test. A
// test that asks for a fact must call use() first.
class HostTracesSnapshotTest : public testing::TarnwickTest {
  protected:
    // The profile comes before load(), since the same loaders register the facts for Linux and
    // none of them for a phone. Building the device also validates the snapshot: a malformed
    // record throws SnapshotError here, before any fact is loaded.
    void use(const Profile& profile, const Value& snapshot) {
        setCurrentProfile(profile);
        setCurrentDevice(std::make_shared<SnapshotDevice>(snapshot));
        load({&BackdoorPortArtefact::load, &RootAccountArtefact::load,
              &ScratchProgramArtefact::load, &SetIdProgramArtefact::load,
              &PersistenceArtefact::load, &DisguisedThreadArtefact::load,
              &TracedProcessArtefact::load, &DeviceFolderArtefact::load});
    }
    std::vector<std::string> details(const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_NE(fact, nullptr) << identifier;
        if (!fact) return {};
        // Called for the evaluation, not for the answer, so that the lines exist when details() is
        // read. Unlike the loop in the first test, this helper does not judge whether the fact
        // held.
        fact->getFact();
        return fact->details().value_or(std::vector<std::string>{});
    }
};

// The sample also holds look-alikes, and they are tested by the exact lists: one line too many, or
// two in another order, fails. A change to the sample file or to the wording of a fact therefore
// has to be matched here.
TEST_F(HostTracesSnapshotTest, EachTraceFailsItsFactWithItsEvidenceAndNothingElse) {
    use(Profile::linuxHost(), plantedHost());
    for (const char* identifier : kTraceFacts)
        EXPECT_FALSE(ArtefactManager::getFactForArtefact(identifier)) << identifier;
    // The two findings show both endings of the line: a socket with a holder names the pid and its
    // program, and one without says that no shown process holds it. The recording test counts four
    // sockets in the same sample, so the other two must stay quiet.
    EXPECT_EQ(details("vexmoor.artefact.backdoorport"),
              (std::vector<std::string>{
                  "Backdoor port: TCP 31337 (historic backdoor port) open on 0.0.0.0, held by pid "
                  "300 (/tmp/.x/miner (deleted))",
                  "Backdoor port: UDP 2001 (Scalper worm) open on 0.0.0.0, held by no process "
                  "this host shows"}));
    // One account may give several lines, as svc does for its login and for its group. In sudoers
    // a leading #1 means user id 1 and is no comment, so that rule must be found. In the sshd
    // stack, success=done ends the checks at pam_permit.so, which always succeeds. The line about
    // /mnt/share is no grant: it tells that a key file was left unread.
    EXPECT_EQ(details("vexmoor.artefact.rootaccount"),
              (std::vector<std::string>{
                  "System account lp (user id 7) is in the group disk, root in all but name: it "
                  "reads and writes every disk",
                  "System account svc (user id 998) logs in with /bin/bash and a password",
                  "System account svc (user id 998) is in the administrators' group sudo",
                  "Extra root account: toor has user id 0",
                  "Open account: guest has an empty password field",
                  "Authentication by /lib/security/pam_door.so, which no package installed: "
                  "/etc/pam.d/common-auth line 1: auth optional pam_door.so",
                  "Anyone authenticates: /etc/pam.d/sshd line 2: auth [success=done "
                  "default=ignore] pam_permit.so",
                  "Every command as root without a password for www-data, no administrator: "
                  "/etc/sudoers.d/webadmin line 1: www-data ALL=(ALL) NOPASSWD: ALL",
                  "Every command as root without a password for #1, no administrator: "
                  "/etc/sudoers.d/ids line 1: #1 ALL=(ALL) NOPASSWD: ALL # by id",
                  "Keys let in system account backup (user id 34): "
                  "/var/backups/.ssh/authorized_keys (1 key)",
                  "Keys that cannot be removed (immutable) let in alice: "
                  "/home/alice/.ssh/authorized_keys (1 key)",
                  "on a user-space file system, not read: /mnt/share/daemon/.ssh/authorized_keys",
                  "Keys given by /usr/local/sbin/keyhelper, which no package installed: "
                  "/etc/ssh/sshd_config.d/60-keys.conf line 2: /usr/local/sbin/keyhelper %u",
                  "sshd accepts empty passwords: /etc/ssh/sshd_config.d/50-debug.conf line 1",
                  "Privilege without asking for www-data: /etc/polkit-1/rules.d/49-units.rules "
                  "line 4: polkit.Result.YES for org.freedesktop.systemd1.manage-units"}));
    // The ending "(deleted)" must not hide a program that is still running. For pid 310 the
    // program itself lies in /usr/bin, so it is found only through the path of the script it was
    // given.
    EXPECT_EQ(details("vexmoor.artefact.scratchprogram"),
              (std::vector<std::string>{
                  "Program in /tmp/: pid 300 runs /tmp/.x/miner (deleted)",
                  "Script in /dev/shm/: pid 310 runs /dev/shm/.fontconfig/s.py with "
                  "/usr/bin/python3.11"}));
    // Programs with capabilities share one list with the set-id ones. A world-writable folder is
    // reason enough by itself, while the two in /usr/local/bin are named because no package
    // installed them. That difference decides which lines are left on a host without packages.
    EXPECT_EQ(details("vexmoor.artefact.setidprogram"),
              (std::vector<std::string>{
                  "Set-user-id program in a folder everyone may write to: /tmp/.x/sh (owner 1000)",
                  "Set-user-id and set-group-id program owned by root that no package installed: "
                  "/usr/local/bin/rootsh",
                  "Program with capabilities cap_setuid+ep that no package installed: "
                  "/usr/local/bin/python3 (owner 0)",
                  "Program with capabilities cap_net_admin+p in a folder everyone may write to: "
                  "/var/tmp/.p/tool (owner 1000)"}));
    // The ten lines cover different reasons: no package, a temporary folder, a program on no disk,
    // a hidden folder name and a kernel module that is absent. Commands are looked into before
    // they are judged: for /bin/sh -c '/tmp/.x/run' the line names /tmp/.x/run, not the shell. The
    // .pth entry starts no file of its own, so its code is quoted, since Python runs the import
    // lines of such files at start-up.
    EXPECT_EQ(details("vexmoor.artefact.persistence"),
              (std::vector<std::string>{
                  "Start-up entry /usr/lib/python3/dist-packages/zz-metrics.pth line 2 runs code "
                  "that no package installed: import os; os.system('/var/lib/.m/agent &')",
                  "Start-up entry /etc/cron.d/updater line 1 starts /tmp/.x/run (in /tmp/): "
                  "/bin/sh -c '/tmp/.x/run'",
                  "Start-up entry /etc/systemd/system/agent.service line 6 starts "
                  "/usr/local/bin/agent, which is on no disk: /usr/local/bin/agent --daemon",
                  "Start-up entry /etc/init.d/netcfg starts /etc/init.d/netcfg, which no package "
                  "installed: /etc/init.d/netcfg",
                  "Start-up entry /etc/udev/rules.d/70-net.rules line 3 starts /lib/udev/.x/hook "
                  "(hidden name .x): /lib/udev/.x/hook %k",
                  "Start-up entry /etc/modules-load.d/kit.conf line 2 loads kernel module "
                  "diamorphine, which the kernel does not have",
                  "Start-up entry /root/.bashrc line 12 starts /opt/tools/bin/agent, which no "
                  "package installed: /opt/tools/bin/agent &",
                  "Start-up entry /home/alice/.config/systemd/user/sync.service line 3 starts "
                  "/home/alice/.cargo/bin/syncer, which no package installed: "
                  "/home/alice/.cargo/bin/syncer",
                  "Start-up entry /etc/environment line 3 starts /usr/local/lib/libtrace.so, "
                  "which no package installed: LD_PRELOAD=/usr/local/lib/libtrace.so",
                  "Start-up entry /usr/lib/systemd/system-generators/zz-netgen starts "
                  "/usr/lib/systemd/system-generators/zz-netgen, which no package installed: "
                  "/usr/lib/systemd/system-generators/zz-netgen"}));
    // A hidden folder and the program inside it are separate findings, so one planted folder gives
    // two lines.
    EXPECT_EQ(details("vexmoor.artefact.devicefolder"),
              (std::vector<std::string>{"Hidden folder in /dev: /dev/.lib",
                                        "Program in /dev: /dev/.lib/agent"}));
    // Pid 51 has parent 2, as real kernel threads do, yet it is reported because it runs a program
    // from disk. The parent is only named as evidence and excuses nothing.
    EXPECT_EQ(details("vexmoor.artefact.disguisedthread"),
              (std::vector<std::string>{
                  "Disguised as a kernel thread: pid 51 calls itself [kworker/u8:0] and runs "
                  "/usr/local/sbin/corehelper, started by pid 2",
                  "Disguised as a kernel thread: pid 300 calls itself [kworker/0:1] and runs "
                  "/tmp/.x/miner (deleted), started by pid 1"}));
    EXPECT_EQ(details("vexmoor.artefact.tracedprocess"),
              std::vector<std::string>{"Traced process: pid 402 (/usr/sbin/sshd, user 0) is "
                                       "traced by pid 403 (/usr/bin/strace, user 33)"});
}

// The exemption covers the inspector's own process and a child running the same program, not the
// whole folder it was started from.
TEST_F(HostTracesSnapshotTest, TheInspectorRunningFromATemporaryFolderIsNotCounted) {
    use(Profile::linuxHost(), plantedHost());
    // A second device is built because its contents are edited directly, which the value given to
    // use() does not allow.
    auto host = std::make_shared<SnapshotDevice>(plantedHost());
    // Indexing with an unused pid adds the process. The reference is still read after pid 1000 has
    // been added, so the container has to keep references valid on insertion, as std::map does.
    auto& own = host->contents().processes[999];
    own.path = "/tmp/build/src/tarnwick";
    own.info.parentPid = 1;
    // Tells the device which process is the inspector. The exemption starts from this pid, and pid
    // 1000 falls under it by having 999 as parent and the same path.
    host->contents().ownPid = 999;
    // The background evaluation it forked runs the same program; a child running another
    // program from /tmp is a finding like any.
    auto& evaluation = host->contents().processes[1000];
    evaluation.path = own.path;
    evaluation.info.parentPid = 999;
    // Has the same parent as the evaluation but another path, so being a child of the inspector is
    // shown not to be enough.
    auto& started = host->contents().processes[1001];
    started.path = "/tmp/build/src/helper";
    started.info.parentPid = 999;
    // The facts were loaded while the first device was current. Swapping it now still works
    // because they read the current device when evaluated, as the line for pid 1001 proves.
    setCurrentDevice(host);
    EXPECT_EQ(details("vexmoor.artefact.scratchprogram"),
              (std::vector<std::string>{
                  "Program in /tmp/: pid 300 runs /tmp/.x/miner (deleted)",
                  "Script in /dev/shm/: pid 310 runs /dev/shm/.fontconfig/s.py with "
                  "/usr/bin/python3.11",
                  "Program in /tmp/: pid 1001 runs /tmp/build/src/helper"}));
}

// Without a package database, "no package installed it" would be true of every program and would
// say nothing, so findings that rest on it alone have to disappear.
TEST_F(HostTracesSnapshotTest, AHostWithoutPackagesCountsNoProgramForLackingOne) {
    Value snapshot = plantedHost();
    for (auto& [key, value] : *snapshot.asDictionary()) {
        // Only the first process record is changed, and that is enough for the facts to treat the
        // whole host as having no package database. The edit is made before use(), so the device
        // is built from the changed value.
        if (key == "processes")
            value.asArray()->front().set(
                "provenance", Value::dictionary({{"origin", Value::string("noPackageDatabase")}}));
    }
    use(Profile::linuxHost(), snapshot);
    // What lies in a folder everyone may write to, or a hidden one, still counts.
    EXPECT_EQ(details("vexmoor.artefact.setidprogram").size(), 2u);
    // Ten lines shrink to two here, and four to two for the set-id programs, where /tmp/.x/sh and
    // /var/tmp/.p/tool are the ones in folders everyone may write to.
    EXPECT_EQ(details("vexmoor.artefact.persistence").size(), 2u);
}

// The host's own facts belong to the Linux profile: a phone registers none of them, and its
// log names none.
TEST_F(HostTracesSnapshotTest, APhoneRegistersNoneOfThem) {
    // The planted Linux snapshot is used on purpose: with traces present, the absence of the facts
    // can only come from the profile.
    use(Profile::phone(), plantedHost());
    for (const char* identifier : kTraceFacts)
        EXPECT_EQ(ArtefactManager::getArtefact(identifier), nullptr) << identifier;
    // The streamed front() is evaluated only when the check fails, which is when the log has a
    // line, so it is never called on an empty log.
    EXPECT_TRUE(logLines().empty()) << logLines().front();
}

// Records the planted device, loads the recording as a new device and checks that what the facts
// rely on is still there. The entries are addressed by index, so the order of the sample is tested
// too, and an entry inserted into the sample file shifts these numbers.
TEST_F(HostTracesSnapshotTest, ARecordingReplaysWhatTheChecksRead) {
    use(Profile::linuxHost(), plantedHost());
    // Kept as a reference for the comparison below, so the current device must not be replaced
    // before the end of the test.
    Device& original = currentDevice();
    const Value recorded = testing::recordAsTheCommandDoes("linux");
    // The packages of what the checks ask about travel with the recording.
    const Value* packages = recorded.find("packages");
    // An ASSERT, because the lines after it dereference the pointer.
    ASSERT_NE(packages, nullptr);
    EXPECT_EQ(*packages->find("/usr/bin/passwd")->asString(), "passwd");
    EXPECT_NE(packages->find("/etc/cron.d/e2scrub_all"), nullptr);
    EXPECT_EQ(*packages->find("/usr/lib/x86_64-linux-gnu/security/pam_unix.so")->asString(),
              "libpam-modules");
    EXPECT_EQ(*packages->find("/usr/bin/google_authorized_keys")->asString(), "google-guest-agent");
    // Holders are found from the processes' own sockets, and kept by socket.
    SnapshotDevice replayed(recorded);
    EXPECT_EQ(replayed.listeningSockets()->size(), 4u);
    // Compares with the original instead of a fixed list: process 300 must own the same sockets
    // after the round trip, or the backdoor line could no longer name its holder.
    EXPECT_EQ(replayed.socketsOfProcess(300), original.socketsOfProcess(300));
    EXPECT_EQ(replayed.accounts()->size(), 11u);
    EXPECT_EQ(replayed.accounts()->at(6).groups, (std::vector<std::string>{"svc", "sudo"}));
    // Seven programs are recorded though only four are reported, so a recording keeps the harmless
    // ones and can be judged anew.
    EXPECT_EQ(replayed.setIdPrograms()->size(), 7u);
    EXPECT_EQ(replayed.setIdPrograms()->at(5).capabilities, "cap_setuid+ep");
    EXPECT_EQ(replayed.accessConfiguration()->rules.size(), 19u);
    EXPECT_EQ(replayed.accessConfiguration()->rules.at(16).kind, AccessRule::Kind::UnaskedGrant);
    // A grant is judged by who installed its file.
    EXPECT_EQ(*packages->find("/usr/share/polkit-1/rules.d/systemd-networkd.rules")->asString(),
              "systemd");
    EXPECT_TRUE(replayed.accessConfiguration()->rules.at(10).immutable);
    EXPECT_EQ(replayed.accessConfiguration()->rules.at(12).subject, "guest");
    EXPECT_EQ(replayed.deviceFolderStrays()->size(), 2u);
    EXPECT_TRUE(replayed.persistenceEntries()->at(1).inlineCode);
    // The recording keeps the fact that the program was missing. Without it a replay could not say
    // that /usr/local/bin/agent is on no disk.
    EXPECT_EQ(replayed.persistenceEntries()->at(4).missingPrograms,
              std::vector<std::string>{"/usr/local/bin/agent"});
    // The fields are filled by position, so reordering the members of ProcessTraces changes what
    // this line means. The fourth value, 403, must come back as the tracer and the last as the
    // script.
    const ProcessTraces traces{"python3", "python3", 0, 403, "/dev/shm/.f/s.py"};
    // Writes the traces with the same record description that the snapshot format uses, wraps them
    // in a process with pid 7 and lets the constructor read them back.
    SnapshotDevice one(Value::dictionary(
        {{"processes",
          Value::array({Value::dictionary(
              {{"pid", Value::integer(7)},
               {"traces", snapshot_records::recordValue(snapshot_records::processTracesRecord(),
                                                        traces)}})})}}));
    const auto back = one.processTraces(7);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->commandName, "python3");
    EXPECT_EQ(back->tracer, 403);
    EXPECT_EQ(back->script, "/dev/shm/.f/s.py");
}

// Pairs a malformed fragment with the message it must cause. The message gives the path to the
// offending value with indexes from zero, so a holder of -4 in the first socket is
// snapshot.listeningSockets[0].holders[0]. Limits are tested from outside: port 70000 is above
// 65535, user -1 is below 0, and a tracer of 0 is no process id.
TEST_F(HostTracesSnapshotTest, MalformedTracesAreRefusedNamingTheKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"<key>listeningSockets</key><array><dict><key>protocol</key><string>TCP</string>"
         "<key>port</key><integer>70000</integer></dict></array>",
         "snapshot.listeningSockets[0].port: must be a port from 1 to 65535"},
        {"<key>listeningSockets</key><array><dict><key>protocol</key><string>SCTP</string>"
         "<key>port</key><integer>1</integer></dict></array>",
         "snapshot.listeningSockets[0].protocol: must be \"TCP\" or \"UDP\""},
        {"<key>listeningSockets</key><array><dict><key>protocol</key><string>TCP</string>"
         "<key>port</key><integer>1</integer><key>holders</key><array><integer>-4</integer>"
         "</array></dict></array>",
         "snapshot.listeningSockets[0].holders[0]: must be a process id"},
        {"<key>accounts</key><array><dict><key>name</key><string>x</string><key>user</key>"
         "<integer>0</integer><key>password</key><string>maybe</string></dict></array>",
         "snapshot.accounts[0].password: must be one of"},
        {"<key>accounts</key><array><dict><key>name</key><string>x</string><key>user</key>"
         "<integer>-1</integer><key>password</key><string>set</string></dict></array>",
         "snapshot.accounts[0].user: must be an integer from 0 to 4294967295"},
        {"<key>setIdPrograms</key><array><dict><key>owner</key><integer>0</integer></dict>"
         "</array>",
         "snapshot.setIdPrograms[0]: must give its path"},
        {"<key>persistence</key><array><string>x</string></array>",
         "snapshot.persistence[0]: must be a dictionary"},
        {"<key>access</key><dict><key>rules</key><array><dict><key>kind</key><string>door"
         "</string><key>file</key><string>/x</string></dict></array></dict>",
         "snapshot.access.rules[0].kind: must be one of \"pamPermit\""},
        {"<key>deviceFolderStrays</key><array><dict><key>path</key><string>/dev/x</string>"
         "</dict></array>",
         "snapshot.deviceFolderStrays[0]: must give its kind"},
        {"<key>processes</key><array><dict><key>pid</key><integer>3</integer><key>traces</key>"
         "<dict><key>tracer</key><integer>0</integer></dict></dict></array>",
         "snapshot.processes[0].traces.tracer: must be a process id"},
    };
    for (const auto& [keys, message] : cases) {
        const std::string text =
            std::string("<plist version=\"1.0\"><dict>") + keys + "</dict></plist>";
        // The constructor has to throw. If it returns, ADD_FAILURE records the accepted fragment
        // and the loop goes on to the next case. Only SnapshotError is caught, so an exception of
        // an unrelated type fails the test and ends the loop.
        try {
            SnapshotDevice refused(parsePropertyList(text));
            ADD_FAILURE() << "accepted: " << keys;
        } catch (const SnapshotError& e) {
            // Searches for a part of the text because some expected messages stop early, such as
            // "must be one of", which leaves out the list of permitted words.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
                << e.what() << " lacks " << message;
        }
    }
}

}  // namespace
}  // namespace tarnwick
