/*
 * Runs the checks on running code, sockets and mounts against a sample recording of an intruded
 * Debian host. One test fixes the exact evidence of each finding; others take pieces away from the
 * same host to see which findings remain, which turn into "not examined" and which never applied.
 * use() installs profile and device, loads the common checks and returns the device, so that a
 * test can alter its contents before it asks for a fact through details(). The last test records
 * the host anew and compares what the replay answers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "checks/backdoor_port_artefact.hpp"
#include "checks/covering_mount_artefact.hpp"
#include "checks/cs_via_fcntl_check_artefact.hpp"
#include "checks/device_folder_artefact.hpp"
#include "checks/hidden_process_artefact.hpp"
#include "checks/ldid_signed_artefact.hpp"
#include "checks/lib_injection_artefact.hpp"
#include "checks/not_examined.hpp"
#include "checks/packaged_code_artefacts.hpp"
#include "checks/packet_capture_artefact.hpp"
#include "checks/persistence_artefact.hpp"
#include "checks/posing_process_artefact.hpp"
#include "checks/root_account_artefact.hpp"
#include "checks/set_id_program_artefact.hpp"
#include "checks/socket_shell_artefact.hpp"
#include "checks/strange_library_artefact.hpp"
#include "checks/sysctl_artefact.hpp"
#include "checks/trust_store_artefact.hpp"
#include "checks/unowned_socket_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/process_wide.hpp"
#include "foundation/property_list.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_process_code.hpp"
#include "platform/snapshot/trace_table.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

// The file is read again on every call, so each test gets its own copy and can cut it down without
// affecting the others.
Value plantedHost() {
    return readPropertyListFile(testing::sampleDevice("debian-intruded.plist"));
}

class RunningCodeSnapshotTest : public testing::TarnwickTest {
  protected:
    // The returned device is the one the checks read. Tests that change its contents do so after
    // this call and before they first ask for a fact.
    std::shared_ptr<SnapshotDevice> use(const Profile& profile, const Value& snapshot) {
        setCurrentProfile(profile);
        auto host = std::make_shared<SnapshotDevice>(snapshot);
        setCurrentDevice(host);
        load({&LDIDSignedArtefact::load, &StrangeLibraryArtefact::load,
              &PosingProcessArtefact::load, &HiddenProcessArtefact::load,
              &PacketCaptureArtefact::load, &SocketShellArtefact::load});
        return host;
    }
    // Expects the fact to fail, so a fact that should hold has to be asked through
    // getFactForArtefact() instead. If the fact does not exist, the empty list keeps the test from
    // following a null pointer.
    Lines details(const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_NE(fact, nullptr) << identifier;
        if (!fact) return {};
        EXPECT_FALSE(fact->getFact()) << identifier;
        return fact->details().value_or(Lines{});
    }
};

// A trace the device cannot give (here a recording without its key) is never read as "nothing
// found": the fact that needs it names it as not examined with the device's reason, beside what
// the other traces show.
TEST_F(RunningCodeSnapshotTest, ATraceWithoutAnAnswerIsNamedNotExaminedWithItsReason) {
    // Each row names the top-level key to remove, a fact that depends on it and the line this must
    // produce. A key can have several rows, as mounts and packagedCode do, because every fact that
    // needs the trace has to say so for itself. Removing processes or probes gives the same
    // reason, "the device lists no processes", since the listing needs both.
    const struct {
        const char* key;
        const char* fact;
        const char* line;
    } cases[] = {
        {"accounts", "vexmoor.artefact.rootaccount",
         "not examined: the accounts (not recorded: accounts)"},
        {"access", "vexmoor.artefact.rootaccount",
         "not examined: the access rules (not recorded: access)"},
        {"deviceFolderStrays", "vexmoor.artefact.devicefolder",
         "not examined: /dev (not recorded: deviceFolderStrays)"},
        {"packetSockets", "vexmoor.artefact.packetcapture",
         "not examined: the packet sockets (not recorded: packetSockets)"},
        {"interfaces", "vexmoor.artefact.packetcapture",
         "not examined: the network interfaces (not recorded: interfaces)"},
        {"mounts", "vexmoor.artefact.hiddenprocess",
         "not examined: the mounts (not recorded: mounts)"},
        {"mounts", "vexmoor.artefact.coveringmount",
         "not examined: the mounts (not recorded: mounts)"},
        {"processes", "vexmoor.artefact.hiddenprocess",
         "not examined: the process listing (the device lists no processes)"},
        {"probes", "vexmoor.artefact.injected",
         "not examined: the processes' environments (the device lists no processes)"},
        {"setIdPrograms", "vexmoor.artefact.setidprogram",
         "not examined: the set-id programs (not recorded: setIdPrograms)"},
        {"persistence", "vexmoor.artefact.persistence",
         "not examined: the start-up entries (not recorded: persistence)"},
        {"listeningSockets", "vexmoor.artefact.backdoorport",
         "not examined: the listening sockets (not recorded: listeningSockets)"},
        {"rawSockets", "vexmoor.artefact.unownedsocket",
         "not examined: the raw sockets (not recorded: rawSockets)"},
        {"connections", "vexmoor.artefact.socketshell",
         "not examined: the connected sockets (not recorded: connections)"},
        {"trustedCertificates", "vexmoor.artefact.truststore",
         "not examined: the trust store (not recorded: trustedCertificates)"},
        {"loaderFolders", "vexmoor.artefact.injected",
         "not examined: the loader's folders (not recorded: loaderFolders)"},
        {"bootSettings", "vexmoor.artefact.sysctl.kernel.randomize_va_space.2",
         "not examined: the boot-time settings (not recorded: bootSettings)"},
        {"kernelIntegrity", "vexmoor.artefact.csviafcntl",
         "not examined: the kernel's integrity (not recorded: kernelIntegrity)"},
        {"packagedCode", "vexmoor.artefact.packagedcode",
         "not examined: the packaged files (not recorded: packagedCode)"},
        {"packagedCode", "vexmoor.artefact.packagedcodemissing",
         "not examined: the packaged files (not recorded: packagedCode)"},
    };
    // Read once for all rows. Each row builds a reduced copy from it, so the keys removed for one
    // row are back for the next.
    const Value host = plantedHost();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.fact);
        // The rows share one process, so state kept process-wide is cleared first; otherwise an
        // answer remembered from one row could stand in for the trace missing in the next.
        resetProcessWideState();
        Value::Dictionary kept;
        // Copies each entry except the one under test. Everything else stays, so the facts still
        // have their other findings while one trace is gone.
        for (const auto& entry : *host.asDictionary())
            if (entry.first != c.key) kept.push_back(entry);
        use(Profile::linuxHost(), Value::dictionary(std::move(kept)));
        // Adds to the checks that use() has loaded and does not replace them: the rows for
        // hiddenprocess, packetcapture and socketshell depend on the first set, the remaining rows
        // on this one.
        load({&RootAccountArtefact::load, &DeviceFolderArtefact::load, &CoveringMountArtefact::load,
              &SetIdProgramArtefact::load, &PersistenceArtefact::load, &BackdoorPortArtefact::load,
              &UnownedSocketArtefact::load, &TrustStoreArtefact::load, &LibInjectionArtefact::load,
              &SysctlArtefact::load, &CSviaFcntlCheckArtefact::load,
              &PackagedCodeChangedArtefact::load, &PackagedCodeUnverifiedArtefact::load});
        // The planted host produces other lines for many of these facts, so the expected one is
        // searched for in the list. On failure the whole list is printed, which shows what the
        // fact said instead.
        const Lines lines = details(c.fact);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end())
            << ::testing::PrintToString(lines);
    }
}

// On a phone the host's traces do not apply: their absence is no finding.
TEST_F(RunningCodeSnapshotTest, ATraceThatDoesNotApplyIsNoFinding) {
    // A recording of a phone has no mounts key either, just like a reduced host in the table
    // above. What differs is the reason, and that decides whether the gap is reported.
    const Value phone = readPropertyListFile(testing::sampleDevice("iphone6s-stock.plist"));
    auto recording = use(Profile::phone(), phone);
    const auto mounts = recording->mounts();
    // The answer must be empty before its reason is looked at. "does not apply on this device"
    // stands in contrast to "not recorded: mounts", which would be reported.
    ASSERT_FALSE(mounts);
    EXPECT_EQ(mounts.reason(), "does not apply on this device");
    std::vector<std::string> lines;
    // Called directly with the empty answer's cause: it has to tell a trace that does not apply
    // from one that is missing, and add a line only for the latter.
    addUnanswered(lines, "the mounts", mounts.why());
    EXPECT_TRUE(lines.empty());
}

// Apart from the hidden process fact, the lists are compared whole and in order. A look-alike that
// was counted, a lost detail such as the pid or the package, or a changed order would each break a
// comparison.
TEST_F(RunningCodeSnapshotTest, EachClassFailsItsFactWithItsEvidenceAndNotTheLookAlikes) {
    use(Profile::linuxHost(), plantedHost());
    EXPECT_EQ(details("vexmoor.artefact.ldidsigned"),
              Lines{"Fake signed: /usr/lib/x86_64-linux-gnu/security/pam_unix.so, package "
                    "libpam-modules, MD5 expected 0a1b2c3d4e5f60718293a4b5c6d7e8f9, found "
                    "ffeeddccbbaa99887766554433221100, mapped by pid 600 (/usr/bin/su)"});
    // The sealed memory file and the library updated while mapped are named beside, not counted.
    EXPECT_EQ(
        details("vexmoor.artefact.strangelibrary"),
        (Lines{"Code in /dev/shm/: /dev/shm/.font/libfc.so, mapped by pid 601 "
               "(/usr/bin/python3.11)",
               "Code deleted while mapped: /var/lib/gone/libhook.so, mapped by pid 601 "
               "(/usr/bin/python3.11)",
               // A packaged program's library that no package installed, wherever it
               // lies; an unpackaged program's own library (pid 606) is not counted.
               "Code that no package installed: /usr/local/lib/x86_64-linux-gnu/libpcap.so.1, "
               "mapped by pid 607 (/usr/bin/tcpdump)",
               "Memory-only code memfd:sealed-helper (sealed against writing), mapped by "
               "pid 602 (/usr/sbin/sshd)",
               "Code deleted while mapped: /usr/lib/x86_64-linux-gnu/libcrypto.so.3 "
               "(updated while it ran), mapped by pid 602 (/usr/sbin/sshd)"}));
    // The two lines cover different cases. Pid 603 takes the name of a program that exists here
    // and belongs to the package cron; pid 606 takes the name of one that this host lacks. In both
    // the executable that really runs has no package.
    EXPECT_EQ(details("vexmoor.artefact.posingprocess"),
              (Lines{"Posing as /usr/sbin/cron: pid 603 is named cron (package cron) but runs "
                     "/usr/local/lib/udev-helper (no package)",
                     "Posing as /usr/sbin/netlinkd: pid 606 is named /usr/sbin/netlinkd --monitor, "
                     "a program this host does not have, but runs /usr/local/sbin/netd (no "
                     "package)"}));
    // Searched for rather than compared whole, as the fact can hold other lines. The mount lies
    // over /proc/666, and pid 666 still answering is what shows that a live process is behind it.
    const auto hidden = details("vexmoor.artefact.hiddenprocess");
    EXPECT_NE(
        std::find(hidden.begin(), hidden.end(),
                  "Hidden process: a mount of none (tmpfs) covers /proc/666; pid 666 answers"),
        hidden.end());
    // The socket without a package behind its holder comes first, then the two held by verified
    // packages. The promiscuous interface comes last and is explained by a packaged capture, so
    // here it is only named.
    EXPECT_EQ(details("vexmoor.artefact.packetcapture"),
              (Lines{"Packet socket (every protocol, every interface, user 0) held by pid 606 "
                     "(/usr/local/sbin/netd, no package)",
                     "Packet socket (every protocol, interface 2, user 0) held by pid 607 "
                     "(/usr/bin/tcpdump, package tcpdump (verified))",
                     "Packet socket (protocol 0x0800, interface 2, user 0) held by pid 608 "
                     "(/usr/sbin/dhclient, package isc-dhcp-client (verified))",
                     "Interface eth0 is promiscuous, as a packaged program captures"}));
    // The line joins traces of different kinds: the streams of pid 609, the connection they lead
    // to with both its ends, and the user the shell runs as.
    EXPECT_EQ(details("vexmoor.artefact.socketshell"),
              Lines{"Shell on a socket: pid 609 (/usr/bin/perl, user 33) reads and writes TCP "
                    "10.0.2.15:50122 to 203.0.113.9:443"});
}

// Removes the processes behind the counted findings and leaves the rest, among them pid 602 with
// its sealed memory file and its updated library. If either of those were counted after all, the
// strange library fact could not hold here.
TEST_F(RunningCodeSnapshotTest, WhatTheRulesLeaveUncountedPassesOnItsOwn) {
    auto host = use(Profile::linuxHost(), plantedHost());
    // Must be a reference: erasing from a copy would leave the device, and so the facts,
    // unchanged.
    auto& processes = host->contents().processes;
    for (const std::int32_t pid : {600, 601, 603, 606, 607, 609})
        processes.erase(pid);
    // These four must hold now, which is why they are asked through getFactForArtefact() and not
    // through details().
    for (const char* identifier :
         {"vexmoor.artefact.ldidsigned", "vexmoor.artefact.strangelibrary",
          "vexmoor.artefact.posingprocess", "vexmoor.artefact.socketshell"})
        EXPECT_TRUE(ArtefactManager::getFactForArtefact(identifier)) << identifier;
    // With the sniffer gone, its socket is held by nothing this host shows: as root, that counts.
    EXPECT_EQ(details("vexmoor.artefact.packetcapture").front(),
              "Packet socket (every protocol, every interface, user 0) held by no process this "
              "host shows");
}

// The same interface was merely explained in the test above, where packaged programs held packet
// sockets. With those sockets gone nothing accounts for the promiscuous mode, and the same state
// becomes a finding.
TEST_F(RunningCodeSnapshotTest, APromiscuousInterfaceWithoutAPackagedCaptureCounts) {
    auto host = use(Profile::linuxHost(), plantedHost());
    // Clearing leaves an answered but empty list. Resetting it would mean that the trace has no
    // answer, and the fact would then speak of packet sockets it could not examine.
    host->contents().packetSockets->clear();
    // The sockets by process are a separate record and are emptied too, so that no process still
    // appears to hold a socket that the list no longer has.
    host->contents().socketsByPid.clear();
    EXPECT_EQ(
        details("vexmoor.artefact.packetcapture"),
        Lines{"Interface eth0 is promiscuous, and no packaged program holds a packet socket"});
}

// Uses the Linux recording under the phone profile on purpose: the evidence is all there, so it
// must be the profile that keeps these facts away.
TEST_F(RunningCodeSnapshotTest, APhoneHasNoneOfTheseFacts) {
    use(Profile::phone(), plantedHost());
    for (const char* identifier :
         {"vexmoor.artefact.strangelibrary", "vexmoor.artefact.posingprocess",
          "vexmoor.artefact.packetcapture", "vexmoor.artefact.socketshell"}) {
        // The fact itself has to be missing. One that merely held would still be listed for a
        // phone.
        EXPECT_FALSE(ArtefactManager::getArtefact(identifier)) << identifier;
    }
}

// Rebuilds a recording from nothing but the profile name. recordTraces() adds what concerns the
// whole host and recordProcessCode() what belongs to a single process, so an answer that either of
// them forgets is missing in the replay.
TEST_F(RunningCodeSnapshotTest, ARecordingReplaysWhatTheChecksRead) {
    SnapshotDevice original(plantedHost());
    Value recorded = Value::dictionary({{"profile", Value::string("linux")}});
    const auto pids = original.processIds().value();
    recordTraces(original, "linux", pids, recorded);
    Value::Array processes;
    // Each entry starts with its pid alone. Whatever the checks later read about the code of that
    // process must have been added by recordProcessCode().
    for (const std::int32_t pid : pids) {
        Value entry = Value::dictionary({{"pid", Value::integer(pid)}});
        recordProcessCode(original, pid, entry);
        processes.push_back(std::move(entry));
    }
    recorded.set("processes", Value::array(std::move(processes)));
    SnapshotDevice replayed(recorded);
    // The checks below take at least one value from each kind of trace. The three packet sockets
    // are those of pids 606, 607 and 608 in the findings above.
    EXPECT_EQ(replayed.mounts()->size(), 4u);
    EXPECT_EQ(replayed.packetSockets()->size(), 3u);
    // Compared with the original device instead of a fixed value, so the test stays valid if the
    // sample's socket numbers change.
    EXPECT_EQ(replayed.socketsOfProcess(606), original.socketsOfProcess(606));
    EXPECT_EQ(replayed.networkInterfaces()->at(2).enslaved, true);
    EXPECT_EQ(replayed.connectedSockets()->at(0).remote, "203.0.113.9:443");
    EXPECT_EQ(replayed.mappedCode(600)->at(0).foundDigest, "ffeeddccbbaa99887766554433221100");
    EXPECT_EQ(replayed.mappedCode(602)->at(0).sealed, true);
    // Positions matter here: the entry wanted for pid 605 is the second one, so the order of the
    // named programs must survive the recording as well as their flags.
    EXPECT_EQ(replayed.namedPrograms(605).at(1).runsIt, true);
    EXPECT_EQ(replayed.namedPrograms(604).at(0).script, true);
    EXPECT_EQ(replayed.namedPrograms(606).at(0).absent, true);
    // Three equal numbers mean that all three streams lead to one socket, the shape behind the
    // shell finding for pid 609. Pid 1 must come back without an answer, not with made-up zeros.
    EXPECT_EQ(replayed.streamSockets(609), (StreamSockets{9101, 9101, 9101}));
    EXPECT_FALSE(replayed.streamSockets(1));
}

}  // namespace
}  // namespace tarnwick
