/*
 * Runs the artefact checks on a simulated device and compares facts, details and titles with what
 * they should be. A test loads the checks it needs, which registers their facts with the artefact
 * manager, then changes device->contents() and evaluates the same fact again, often through
 * several states. Evaluation comes before reading titles or details, as both can depend on it.
 * Some tests count device->listQueries to pin how often the processes are scanned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "checks/application_symlink_artefact.hpp"
#include "checks/boot_arg_artefact.hpp"
#include "checks/cs_flag_check_artefact.hpp"
#include "checks/cs_via_fcntl_check_artefact.hpp"
#include "checks/data_fs_mount_option_artefacts.hpp"
#include "checks/debug_ppid_artefact.hpp"
#include "checks/fork_artefact.hpp"
#include "checks/ldid_signed_artefact.hpp"
#include "checks/lib_injection_artefact.hpp"
#include "checks/non_apple_daemon_artifact.hpp"
#include "checks/root_fs_mount_option_artefacts.hpp"
#include "checks/sysctl_artefact.hpp"
#include "checks/task_for_pid_zero_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/fact_evaluation.hpp"
#include "foundation/bundle.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/property_list.hpp"
#include "kit/navigation.hpp"
#include "kit/screen.hpp"
#include "kit/storyboard.hpp"
#include "platform/darwin.hpp"
#include "platform/records.hpp"
#include "process/code_signature.hpp"
#include "process/process_probe.hpp"
#include "render/screen_content.hpp"
#include "support/test_support.hpp"
#include "ui/abstract_detail_table_view_controller.hpp"

namespace tarnwick {
namespace {

// Flags that the flags check lets pass for a platform binary. The jailbreakd process further down
// has the platform bit without the hard and kill bits, and with CS_GET_TASK_ALLOW, and is
// reported.
constexpr std::uint32_t kPlatformFlags = CS_VALID | CS_HARD | CS_KILL | CS_PLATFORM_BINARY;

// Signatures made by scripts/make-signatures.py.
const Value& signatures() {
    // Read from the file on first use and then shared by the tests, which only read it.
    static const Value all = readPropertyListFile(testing::fixture("signatures/signatures.plist"));
    return all;
}
std::shared_ptr<const Bytes> signatureOf(const char* name) {
    // The lookups are not checked, so the name must be an entry of the fixture with data under
    // "signature". The bytes are copied, and the process records share ownership of the copy.
    return std::make_shared<const Bytes>(*signatures().find(name)->find("signature")->asData());
}

class ChecksTest : public testing::TarnwickTest {
  protected:
    // Call it after setting the signature verdicts: the fcntl check probes while it loads, and the
    // outcome decides whether a jailbreak fact is added.
    void loadAllChecks() {
        load({&BootArgArtefact::load, &ApplicationSymlinkArtefact::load,
              &LibInjectionArtefact::load, &CSFlagCheckArtefact::load,
              &NonAppleDaemonArtifact::load, &LDIDSignedArtefact::load, &DebugPPIDArtefact::load,
              &ForkArtefact::load, &CSviaFcntlCheckArtefact::load,
              &DataFSMountOptionArtefacts::load, &RootFSMountOptionArtefacts::load,
              &TaskForPidZeroArtefact::load, &SysctlArtefact::load});
    }
    std::shared_ptr<Artefact> fact(const std::string& id) {
        auto artefact = ArtefactManager::getArtefact(id);
        // Names the identifier in the failure message; the expectation does not end the test, and
        // the null pointer is still returned.
        EXPECT_NE(artefact, nullptr) << id;
        return artefact;
    }
    // The title a screen shows: read after the evaluation.
    std::string shownTitle(Artefact& artefact) {
        // The result also picks which of the two titles applies. An unset title becomes empty
        // text, so a comparison reports it as a mismatch.
        const bool holds = artefact.getFact();
        return (holds ? artefact.titleFactPassed() : artefact.titleFactFailed()).value_or("");
    }
    // Creates the process or overwrites these three fields, leaving its signature and info alone;
    // the returned reference lets the caller set those in the same statement. The identity is made
    // from the pid, so a detail such as "id.430" shows that a process was named by identity rather
    // than by path.
    SnapshotContents::Process& process(std::int32_t pid, std::string path, std::uint32_t status) {
        auto& p = device->contents().processes[pid];
        p.path = std::move(path);
        p.identity = "id." + std::to_string(pid);
        p.csStatus = status;
        return p;
    }
};

TEST_F(ChecksTest, CatalogueRegistersItsFactsUnderTheirUsages) {
    // The outcome of an untampered device: the genuine signature is accepted and the altered one
    // refused. The counts below depend on it.
    device->contents().genuineSignature = SignatureVerdict::Accepted;
    device->contents().alteredSignature = SignatureVerdict::Refused;
    loadAllChecks();
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefactsForUsage(kJailbreakUsage), 22);
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefactsForUsage(kAnomalyUsage), 5);

    std::set<std::string> settings;
    std::vector<int> orders;
    for (const auto& [id, artefact] : *ArtefactManager::getAllArtefactsForUsage(kJailbreakUsage)) {
        // Chosen by type and not by identifier, because the boot argument facts also begin with
        // "vexmoor.artefact.sysctl.".
        if (dynamic_cast<SysctlArtefact*>(artefact.get())) {
            settings.insert(id);
            orders.push_back(artefact->orderNr());
            EXPECT_TRUE(id.ends_with("_enforce.1")) << id;
        }
    }
    // Sorting brings equal orders next to each other for adjacent_find. Twelve facts between 900
    // and 911 without a duplicate must use each number once, as 911 - 900 + 1 = 12.
    std::sort(orders.begin(), orders.end());
    EXPECT_EQ(settings.size(), 12u);
    EXPECT_EQ(orders.front(), 900);
    EXPECT_EQ(orders.back(), 911);
    EXPECT_EQ(std::adjacent_find(orders.begin(), orders.end()), orders.end());

    // The fact about empty boot arguments has no argument name, and its identifier carries the
    // literal text "(null)" in that place.
    const auto empty = fact("vexmoor.artefact.sysctl.(null)");
    EXPECT_EQ(empty->titleFactPassed(), "BootArguments are empty");
    EXPECT_EQ(empty->titleFactFailed(), "BootArguments not empty");
    EXPECT_EQ(empty->orderNr(), 400);
    EXPECT_EQ(fact("vexmoor.artefact.sysctl.security.mac.vnode_enforce.1")->titleFactPassed(),
              "SysCtl \"security.mac.vnode_enforce\" is enabled");
    EXPECT_EQ(countLog("Adding Artefact: RootFS Mount Options Artefact for 1"), 1);
}

// A definition naming an identifier that no fact carries would match on any device: the fact of
// an unregistered identifier is false, exactly like a failed one.
TEST_F(ChecksTest, EveryFactTheShippedDefinitionsNameIsRegistered) {
    // The whole load phase instead of a chosen list of checks, so that a definition is compared
    // with the facts registered at start-up.
    runLoadPhase();
    const auto definitions = Bundle::main().dictionaryForResource("/JailBreaks", "plist");
    ASSERT_TRUE(definitions);
    int named = 0;
    for (const auto& [key, definition] : *definitions->asDictionary()) {
        for (const auto& identifier : stringsOf(definition.find("Artefacts"))) {
            EXPECT_NE(ArtefactManager::getArtefact(identifier), nullptr)
                << key << ": " << identifier;
            ++named;
        }
    }
    // Guards against passing on nothing: with no definitions, or another key than "Artefacts", the
    // loop would not check a single identifier.
    EXPECT_GT(named, 10);
}

TEST_F(ChecksTest, StartUpProbeThatFindsTamperingAddsAJailbreakFact) {
    device->contents().genuineSignature = SignatureVerdict::Accepted;
    // An altered signature that is accepted as well is what the probe takes for tampering.
    device->contents().alteredSignature = SignatureVerdict::Accepted;
    loadAllChecks();
    // One more than the 22 of the untampered device: the fcntl check now counts as a jailbreak
    // fact too.
    EXPECT_EQ(ArtefactManager::instance().numberOfArtefactsForUsage(kJailbreakUsage), 23);
    const auto* jailbreak = ArtefactManager::getAllArtefactsForUsage(kJailbreakUsage);
    const auto* anomaly = ArtefactManager::getAllArtefactsForUsage(kAnomalyUsage);
    // One identifier leads to two separate objects, one under each usage, so a change to the title
    // of one does not by itself reach the other.
    EXPECT_NE(jailbreak->at("vexmoor.artefact.csviafcntl"),
              anomaly->at("vexmoor.artefact.csviafcntl"));
    EXPECT_EQ(shownTitle(*anomaly->at("vexmoor.artefact.csviafcntl")),
              "CodeSigning was tampered with");
}

TEST_F(ChecksTest, TamperingFoundLaterSwitchesTheAnomalyInstancesTitle) {
    // Loaded while neither verdict is set, so the load finds no tampering and the check is not
    // added as a jailbreak fact.
    load({&CSviaFcntlCheckArtefact::load});
    const auto check = fact("vexmoor.artefact.csviafcntl");
    // A device without the probe: one line per step that could not be carried out.
    EXPECT_EQ(shownTitle(*check), "CodeSigning validation check (unexpected error)");
    EXPECT_EQ(check->details(),
              (std::vector<std::string>{"Could not submit the application's genuine signature",
                                        "Could not submit an altered signature"}));
    // The check asks the device again at each evaluation, so the instance loaded without a probe
    // now gives a real result.
    device->contents().genuineSignature = SignatureVerdict::Accepted;
    device->contents().alteredSignature = SignatureVerdict::Refused;
    EXPECT_EQ(shownTitle(*check), "CodeSigning validation seems to be okay");
    device->contents().alteredSignature = SignatureVerdict::Accepted;
    EXPECT_EQ(shownTitle(*check), "CodeSigning was tampered with");
    // Back to the untampered outcome: the fact holds again, but the title for failure keeps the
    // earlier finding. It is read directly because shownTitle would return the title for a pass.
    device->contents().alteredSignature = SignatureVerdict::Refused;
    EXPECT_TRUE(check->getFact());
    EXPECT_EQ(check->titleFactFailed(), "CodeSigning was tampered with");  // never cleared
}

TEST_F(ChecksTest, DebuggerTitleNamesTheSignsOfTheLastEvaluation) {
    load({&DebugPPIDArtefact::load});
    const auto check = fact("vexmoor.artefact.debugppid");
    // The application is process 530. The info pair holds the parent's pid and whether the process
    // is traced, and process 520 is the debugger by its path. The four cases cover both signs,
    // each one alone, and neither.
    device->contents().ownPid = 530;
    process(530, "/app/Tarnwick", 0).info = {520, true};
    process(520, "/Developer/usr/bin/debugserver", 0).info = {1, false};
    process(1, "/sbin/launchd", 0);
    EXPECT_EQ(shownTitle(*check), "Debugger attached (traced, debugger parent)");
    // The parent is now launchd, which is no debugger, so tracing is the only sign left.
    device->contents().processes[530].info = {1, true};
    EXPECT_EQ(shownTitle(*check), "Debugger attached (traced)");
    device->contents().processes[530].info = {520, false};
    EXPECT_EQ(shownTitle(*check), "Debugger attached (debugger parent)");
    device->contents().processes[530].info = {1, false};
    EXPECT_EQ(shownTitle(*check), "Debugger not attached");
}

TEST_F(ChecksTest, ListChecksReplaceDetailsOnFailureAndKeepThemOnALaterPass) {
    load({&LibInjectionArtefact::load});
    const auto check = fact("vexmoor.artefact.injected");
    // Paths are compared once ".", ".." and repeated "/" are resolved.
    device->contents().loadedImages = {"/var/app/X.app/X",
                                       "/usr/lib/libSystem.B.dylib",
                                       "/var/app/X.app/Own.dylib",
                                       "/Library/Tweaks/a.dylib",
                                       "/tmp/b.dylib",
                                       "/usr/lib/../../private/var/tmp/evil.dylib",
                                       "/var/app/X.app/../Y.app/c.dylib",
                                       "//usr/./lib//libobjc.A.dylib"};
    EXPECT_FALSE(check->getFact());
    // The details quote each path as it was loaded, not in its resolved form, and keep the order
    // of the images.
    const std::vector<std::string> lines{
        "Injected library: /Library/Tweaks/a.dylib", "Injected library: /tmp/b.dylib",
        "Injected library: /usr/lib/../../private/var/tmp/evil.dylib",
        "Injected library: /var/app/X.app/../Y.app/c.dylib"};
    EXPECT_EQ(check->details(), lines);
    device->contents().loadedImages = {"/var/app/X.app/X", "/usr/lib/system/libsystem_c.dylib"};
    EXPECT_EQ(shownTitle(*check), "No injected libraries found");
    // The pass left the lines of the last failure in place, so details alone do not tell whether a
    // fact holds now.
    EXPECT_EQ(check->details(), lines);
}

TEST_F(ChecksTest, ProcessScansFlagOffendersAndPassOverUnreadableProcesses) {
    load({&CSFlagCheckArtefact::load, &NonAppleDaemonArtifact::load, &LDIDSignedArtefact::load});
    process(1, "/sbin/launchd", kPlatformFlags).signature = signatureOf("launchd");
    // Platformized by a jailbreak: debuggable and without the hardening flags.
    process(98, "/jb/jailbreakd", CS_VALID | CS_PLATFORM_BINARY | CS_GET_TASK_ALLOW).signature =
        signatureOf("ldid-tool");
    // A child of process 1 with neither the platform bit nor a signature, which the daemon check
    // reports. Process 400 has the same parent and no platform bit either, but carries the App
    // Store signature and must be left out.
    process(120, "/usr/sbin/thirdpartyd", CS_VALID | CS_HARD).info.parentPid = 1;
    process(400, "/var/Apps/Weather.app/Weather", CS_VALID).info.parentPid = 1;
    device->contents().processes[400].signature = signatureOf("appstore-app");
    process(430, "/Applications/Sileo.app/Sileo", CS_VALID).signature = signatureOf("ldid-app");
    device->contents()
        .processes[430]
        .path.reset();  // its path cannot be read: named by its identity
    // Listed, but gone before it could be asked anything.
    device->contents().processes[500] = {};

    const auto csflags = fact("vexmoor.artefact.csflags");
    EXPECT_FALSE(csflags->getFact());
    EXPECT_EQ(csflags->details(), std::vector<std::string>{"weird CS flags: /jb/jailbreakd"});
    const auto daemons = fact("vexmoor.artefact.nonappledaemon");
    EXPECT_FALSE(daemons->getFact());
    // This check names the process by its identity here although its path is known, unlike the
    // flags check, which gives the path.
    EXPECT_EQ(daemons->details(), std::vector<std::string>{"Non Apple Daemon: id.120"});
    const auto ldid = fact("vexmoor.artefact.ldidsigned");
    EXPECT_FALSE(ldid->getFact());
    // Only the application signed as "ldid-app" is listed; process 98 with the "ldid-tool"
    // signature is not reported by this check.
    EXPECT_EQ(ldid->details(), std::vector<std::string>{"Fake signed: id.430"});

    // A device whose kernel keeps no code signatures (the live Linux host) passes all three.
    for (auto& [pid, p] : device->contents().processes) {
        // Both are cleared, since a signature or a status left behind would still give the scans
        // something to judge.
        p.csStatus.reset();
        p.signature.reset();
    }
    EXPECT_TRUE(csflags->getFact());
    EXPECT_TRUE(daemons->getFact());
    EXPECT_TRUE(ldid->getFact());
}

TEST_F(ChecksTest, OneEvaluationScansTheProcessesOnceAndTheNextScansAnew) {
    load({&CSFlagCheckArtefact::load, &NonAppleDaemonArtifact::load, &LDIDSignedArtefact::load,
          &LibInjectionArtefact::load});
    process(1, "/sbin/launchd", kPlatformFlags).signature = signatureOf("launchd");
    const auto evaluateAll = [&] {
        for (const char* id : {"vexmoor.artefact.csflags", "vexmoor.artefact.nonappledaemon",
                               "vexmoor.artefact.ldidsigned", "vexmoor.artefact.injected"})
            fact(id)->getFact();
    };
    // No scan scope is open, so the checks cannot share what they ask. The resulting count is the
    // one a shared evaluation has to stay below.
    evaluateAll();
    const int unshared = device->listQueries;
    device->listQueries = 0;
    {
        // The scope lasts until the end of the block and keeps one scan for whatever is evaluated
        // inside it.
        const ProcessScanScope alone;
        fact("vexmoor.artefact.ldidsigned")->getFact();
    }
    // What one fact asks in a scan of its own: the whole evaluation asks no more.
    const int oneScan = device->listQueries;
    // Reset so that the next count covers only the shared evaluation.
    device->listQueries = 0;
    {
        const ProcessScanScope evaluation;
        evaluateAll();
        // A process that starts during the evaluation is seen by the next one.
        process(120, "/usr/sbin/thirdpartyd", CS_VALID | CS_HARD).info.parentPid = 1;
        // Still holds although an offending daemon now exists, because the scope answers from the
        // scan taken before it started.
        EXPECT_TRUE(fact("vexmoor.artefact.nonappledaemon")->getFact());
    }
    // Four checks and the repeated one cost as many list queries as a single check on its own.
    EXPECT_EQ(device->listQueries, oneScan);
    EXPECT_LT(device->listQueries, unshared);
    // The scope has ended, so this evaluation scans anew and finds process 120.
    EXPECT_FALSE(fact("vexmoor.artefact.nonappledaemon")->getFact());
}

// A fact screen evaluates its facts together when it appears: building its rows again, as a
// key press does, and switching to the failed facts scan nothing; appearing again scans anew.
TEST_F(ChecksTest, AFactScreenScansTheProcessesOncePerEvaluationNotPerRow) {
    load({&CSFlagCheckArtefact::load, &NonAppleDaemonArtifact::load, &LDIDSignedArtefact::load,
          &LibInjectionArtefact::load});
    process(1, "/sbin/launchd", kPlatformFlags).signature = signatureOf("launchd");
    {
        // Measures one evaluation without a screen. The screen's counts are compared with this
        // figure and not with a fixed number, so they stay right when a check asks for more or
        // fewer lists.
        const FactEvaluation evaluation;
        evaluation.rowsOfUsage(kJailbreakUsage);
    }
    const int oneEvaluation = device->listQueries;
    // With a count of zero the comparisons below would hold even if nothing were scanned, as 2 * 0
    // is 0.
    ASSERT_GT(oneEvaluation, 0);
    device->listQueries = 0;
    Screen::mainScreen().setSize(390, 844);
    auto nav = std::make_shared<NavigationController>(
        Storyboard::named("Main")->instantiateViewControllerWithIdentifier("JailBreakFacts"));
    // Casting to a reference throws when the storyboard supplies another class, so the test cannot
    // go on with the wrong screen.
    auto& screen = dynamic_cast<JBDetailTableViewController&>(*nav->topViewController());
    // Called by hand, as the test runs no application loop. This is the step where the scan is
    // expected.
    screen.viewWillAppear(false);
    EXPECT_EQ(device->listQueries, oneEvaluation);
    for (int keyPress = 0; keyPress < 3; ++keyPress)
        screenContent(screen);
    // Narrowing to the failed facts has to work from the results already held; a new evaluation
    // would raise the count.
    screen.setFailedOnly(true);
    screenContent(screen);
    EXPECT_EQ(device->listQueries, oneEvaluation);
    screen.viewWillAppear(false);
    // The counter was not reset after the first appearance, so a second scan brings it to exactly
    // twice the figure.
    EXPECT_EQ(device->listQueries, 2 * oneEvaluation);
}

TEST_F(ChecksTest, SettingsBootArgumentsMountsAndProbes) {
    loadAllChecks();
    const auto setting = fact("vexmoor.artefact.sysctl.security.mac.proc_enforce.1");
    // A setting that cannot be read fails its fact and says so in the details. Unreadable boot
    // arguments are treated the other way round and count as a pass.
    EXPECT_FALSE(setting->getFact());
    EXPECT_EQ(
        setting->details(),
        std::vector<std::string>{"This device has no readable setting security.mac.proc_enforce"});
    device->contents().sysctl["security.mac.proc_enforce"] = integerValue(1, 8);
    EXPECT_TRUE(setting->getFact());
    device->contents().sysctl["security.mac.proc_enforce"] = integerValue(0);
    EXPECT_FALSE(setting->getFact());

    const auto named = fact("vexmoor.artefact.sysctl.cs_enforcement_disable");
    const auto none = fact("vexmoor.artefact.sysctl.(null)");
    EXPECT_TRUE(named->getFact() && none->getFact());  // unreadable: nothing against the device
    // The columns are the boot arguments, whether the cs_enforcement_disable fact holds, and
    // whether the fact about empty arguments holds. White space alone counts as empty, and the
    // name fails its fact with or without a value. In the last case a longer name only begins with
    // it, so the first fact holds while the second does not.
    const std::tuple<const char*, bool, bool> cases[] = {
        {"", true, true},
        {" \n", true, true},
        {"-v cs_enforcement_disable=1", false, false},
        {"cs_enforcement_disable", false, false},
        {"cs_enforcement_disable_x=1 debug=0x8", true, false},
    };
    for (const auto& [arguments, namedHolds, emptyHolds] : cases) {
        device->contents().sysctl["kern.bootargs"] = textValue(arguments);
        EXPECT_EQ(named->getFact(), namedHolds) << arguments;
        EXPECT_EQ(none->getFact(), emptyHolds) << arguments;
    }

    const auto root = fact("vexmoor.artefact.rootfs.ro");
    const auto data = fact("vexmoor.artefact.datafs.nosuid.nodev");
    // The flags of "/" decide both facts here. The root fact needs the read-only flag, and the
    // data fact needs nosuid and nodev together, so nosuid alone fails it. The next flags drop
    // read-only and add nodev, which turns both results round.
    device->contents().fileSystems["/"] =
        FileSystemStats{4096, 10, 5, 5, darwin::MNT_RDONLY | darwin::MNT_NOSUID};
    EXPECT_TRUE(root->getFact());
    EXPECT_FALSE(data->getFact());
    device->contents().fileSystems["/"].flags = darwin::MNT_NOSUID | darwin::MNT_NODEV;
    EXPECT_FALSE(root->getFact());
    EXPECT_TRUE(data->getFact());

    // On the simulated device, fork and access to the kernel task are denied until a test grants
    // them. Denial is the good outcome, so granting either one makes its fact fail.
    EXPECT_TRUE(fact("vexmoor.artefact.fork")->getFact());
    device->contents().forkAllowed = true;
    EXPECT_EQ(shownTitle(*fact("vexmoor.artefact.fork")), "Fork is allowed");
    EXPECT_TRUE(fact("vexmoor.artefact.taskForPidZero")->getFact());
    device->contents().kernelTaskAvailable = true;
    EXPECT_FALSE(fact("vexmoor.artefact.taskForPidZero")->getFact());
    device->contents().files["/Applications"] = {FileType::SymbolicLink, "/var/stash/Applications"};
    EXPECT_EQ(shownTitle(*fact("vexmoor.artefact.symlinksApplication")),
              "/Application is a Symlink");
}

}  // namespace
}  // namespace tarnwick
