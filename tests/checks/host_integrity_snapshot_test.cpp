/*
 * Replays a recorded Linux host, kept as a property list in the source, through four facts and
 * checks the evidence they give. The fixture sets the profile and the device and then loads the
 * facts, and the tests look them up by identifier in ArtefactManager. Three facts must fail with
 * exact lines, and the fourth must hold in spite of a process that runs from memory. A separate
 * test loads the hidden-process fact under the phone profile and expects it not to be registered.
 */
#include <gtest/gtest.h>

#include "checks/hidden_process_artefact.hpp"
#include "checks/ldid_signed_artefact.hpp"
#include "checks/lib_injection_artefact.hpp"
#include "checks/non_apple_daemon_artifact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// A recorded Linux host whose intrusion traces are written in the snapshot: the same facts read
// them as they read the live host's.
const char* kPlantedHost = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>profile</key><string>linux</string>
  <key>probes</key><dict>
    <key>processListing</key><true/>
    <key>largestPid</key><integer>400</integer>
  </dict>
  <key>mounts</key><array/>
  <key>loaderFolders</key><array/>
  <key>preloadedLibraries</key><array><string>/usr/lib/x86_64-linux-gnu/libpacked.so</string></array>
  <key>packages</key><dict>
    <key>/usr/lib/x86_64-linux-gnu/libpacked.so</key><string>libpacked1</string>
  </dict>
  <key>processes</key><array>
    <dict><key>pid</key><integer>1</integer><key>path</key><string>/usr/lib/systemd/systemd</string>
      <key>provenance</key><dict><key>origin</key><string>package</string>
        <key>path</key><string>/usr/lib/systemd/systemd</string>
        <key>package</key><string>systemd</string><key>check</key><string>verified</string></dict></dict>
    <dict><key>pid</key><integer>200</integer><key>path</key><string>/usr/bin/sleep</string>
      <key>provenance</key><dict><key>origin</key><string>package</string>
        <key>path</key><string>/usr/bin/sleep</string><key>package</key><string>coreutils</string>
        <key>check</key><string>modified</string>
        <key>expectedDigest</key><string>aaaa</string><key>foundDigest</key><string>bbbb</string></dict>
      <key>loaderVariables</key><array><string>LD_PRELOAD=/tmp/.x/hook.so</string></array></dict>
    <dict><key>pid</key><integer>201</integer><key>tgid</key><integer>200</integer>
      <key>hidden</key><true/></dict>
    <dict><key>pid</key><integer>300</integer><key>hidden</key><true/>
      <key>path</key><string>/tmp/.x/miner</string></dict>
    <dict><key>pid</key><integer>301</integer>
      <key>provenance</key><dict><key>origin</key><string>memoryOnly</string>
        <key>path</key><string>memfd:runc_cloned:/proc/self/exe</string><key>sealed</key><true/></dict></dict>
  </array>
</dict></plist>)";

// One snapshot serves four facts, so a change to one process can move several expectations.
// Process 200 alone feeds two of them: its modified digest makes the fake-signed line, and its
// LD_PRELOAD entry makes an injected-library line.
class HostIntegritySnapshotTest : public testing::TarnwickTest {
  protected:
    // The profile is set before the facts are loaded because it decides whether they are
    // registered, as the phone test below shows. The base class's setup comes before both.
    void SetUp() override {
        TarnwickTest::SetUp();
        setCurrentProfile(Profile::linuxHost());
        setCurrentDevice(std::make_shared<SnapshotDevice>(parsePropertyList(kPlantedHost)));
        load({&HiddenProcessArtefact::load, &LDIDSignedArtefact::load, &LibInjectionArtefact::load,
              &NonAppleDaemonArtifact::load});
    }
    // Uses EXPECT and an early return because gtest's ASSERT macros cannot be used in a function
    // that returns a value. A missing fact is thus recorded as a failure and gives an empty list
    // instead of a null dereference. getFact() runs before the details are read, and a fact
    // without details gives the same empty list as one with none to name.
    std::vector<std::string> failedDetails(const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_NE(fact, nullptr) << identifier;
        if (!fact) return {};
        EXPECT_FALSE(fact->getFact()) << identifier;
        return fact->details().value_or(std::vector<std::string>{});
    }
};

// Whole lists are compared, so the processes that must stay quiet are tested too. Process 201 is
// marked hidden like 300, but its tgid of 200 makes it a thread of a known process, and it must
// add no second line.
TEST_F(HostIntegritySnapshotTest, EachTraceFailsItsFactWithItsEvidence) {
    // The thread 201 of process 200 answers but is no hidden process; 300 is.
    EXPECT_EQ(failedDetails("vexmoor.artefact.hiddenprocess"),
              std::vector<std::string>{
                  "Hidden process: pid 300 (/tmp/.x/miner) answers but is not listed"});
    // The line joins the provenance of process 200 with its pid: the check "modified" makes it a
    // finding, and the digests aaaa and bbbb are copied into the text. Process 1 has a package as
    // well, but its check is "verified", so it is not named.
    EXPECT_EQ(failedDetails("vexmoor.artefact.ldidsigned"),
              std::vector<std::string>{"Fake signed: /usr/bin/sleep, package coreutils, MD5 "
                                       "expected aaaa, found bbbb, pid 200"});
    // The packaged system library in the preload file is only named beside the real injection.
    EXPECT_EQ(failedDetails("vexmoor.artefact.injected"),
              (std::vector<std::string>{
                  "Injected library: /tmp/.x/hook.so (LD_PRELOAD of pid 200)",
                  "Injected library: /usr/lib/x86_64-linux-gnu/libpacked.so (listed in "
                  "/etc/ld.so.preload)"}));
    // A container runtime's sealed copy of itself is no intruder.
    EXPECT_TRUE(ArtefactManager::getFactForArtefact("vexmoor.artefact.nonappledaemon"));
}

// Kept apart from the fixture above, whose setup would already have loaded the facts under the
// Linux profile.
class PhoneProfileTest : public testing::TarnwickTest {};

TEST_F(PhoneProfileTest, APhoneRegistersNoHiddenProcessFact) {
    setCurrentProfile(Profile::phone());
    load({&HiddenProcessArtefact::load});
    // Null means that the fact was never registered, which is not the same as a fact that was
    // evaluated and holds.
    EXPECT_EQ(ArtefactManager::getArtefact("vexmoor.artefact.hiddenprocess"), nullptr);
}

}  // namespace
}  // namespace tarnwick
