// What a refresh of the live host's Overview costs: one sample of each family, the model work of
// a full refresh, and the terminal inspector's full redraw and timer tick; and the same for the
// CPU history screen with ten minutes of samples.
#include <benchmark/benchmark.h>
#include <curses.h>

#include <cstdio>
#include <cstdlib>

#include "cli/diff_command.hpp"
#include "cli/state_changes.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/clock.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "foundation/property_list.hpp"
#include "info/cpu_info_item.hpp"
#include "info/disk_info_item.hpp"
#include "info/memory_info_item.hpp"
#include "kit/screen.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"
#include "process/process_table.hpp"
#include "render/screen_content.hpp"
#include "tui/inspector.hpp"
#include "ui/main_application.hpp"

namespace tarnwick {
namespace {

class NullLog : public LogSink {
  public:
    void write(std::string_view) override {}
};

// The live host, loaded once; a manual clock moves a second on for each refresh so that every
// refresh samples afresh, as the one-second timer does.
struct LiveHost {
    LiveHost() {
        Log::setSink(std::make_shared<NullLog>());
        Clock::setCurrent(clock);
        // As the program itself reads the live host, with its digest cache.
        LinuxRoots roots;
        roots.cacheFolder = kCacheFolder;
        setCurrentDevice(std::make_shared<LinuxDevice>(std::move(roots)));
        setCurrentProfile(Profile::linuxHost());
        Screen::mainScreen().setSize(400, 240);
        runLoadPhase();
        applicationMain([](Application&) { return 0; });
    }
    TableViewController& overview() {
        auto& nav =
            Application::sharedApplication().rootViewController()->selectedNavigationController();
        return dynamic_cast<TableViewController&>(*nav.topViewController());
    }
    void nextSecond() { clock->advance(1.01); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(2e9);
};

LiveHost& host() {
    static LiveHost live;
    return live;
}

void BM_CpuSample(benchmark::State& state) {
    host();
    for (auto _ : state) {
        host().nextSecond();
        benchmark::DoNotOptimize(CpuInfoItem::getCPU());
    }
}
BENCHMARK(BM_CpuSample);

void BM_MemorySample(benchmark::State& state) {
    host();
    for (auto _ : state) {
        host().nextSecond();
        benchmark::DoNotOptimize(MemoryInfoItem::getMemory());
    }
}
BENCHMARK(BM_MemorySample);

void BM_DiskSample(benchmark::State& state) {
    host();
    for (auto _ : state)
        benchmark::DoNotOptimize(DiskInfoItem::getDisk());
}
BENCHMARK(BM_DiskSample);

// Opens the CPU history from the Overview's graph row, its ring filled with ten minutes of
// samples; closes it again when the benchmark is done.
struct OpenHistory {
    OpenHistory() {
        TableViewController& overview = host().overview();
        overview.tableView()->selectRowAtIndexPath({0, 0});
        overview.didSelectRowAtIndexPath({0, 0});
        for (std::size_t i = 0; i < SampleHistory::kCapacity; ++i)
            nextSecond();
    }
    // A second on, with a sample in the ring: the benchmark's seconds pass in microseconds, in
    // which the host's tick counters do not move, so its own samples have no share to record.
    static void nextSecond() {
        host().nextSecond();
        CpuSampleState::instance().history.record(Clock::current().now(), 42.0);
    }
    ~OpenHistory() { nav().popViewController(); }
    static NavigationController& nav() {
        return Application::sharedApplication()
            .rootViewController()
            ->selectedNavigationController();
    }
    TableViewController& screen() {
        return dynamic_cast<TableViewController&>(*nav().topViewController());
    }
};

void BM_HistoryRefreshModel(benchmark::State& state) {
    OpenHistory history;
    for (auto _ : state) {
        OpenHistory::nextSecond();
        benchmark::DoNotOptimize(screenContent(history.screen()));
    }
    state.counters["samples"] =
        static_cast<double>(CpuSampleState::instance().history.samples().size());
}
BENCHMARK(BM_HistoryRefreshModel);

void BM_OverviewRefreshModel(benchmark::State& state) {
    TableViewController& overview = host().overview();
    for (auto _ : state) {
        host().nextSecond();
        benchmark::DoNotOptimize(screenContent(overview));
    }
}
BENCHMARK(BM_OverviewRefreshModel);

// Every registered fact evaluated once, as the facts listing and the two verdicts do: on the live
// host, and on each sample device put in its place.
void evaluateAllFacts() {
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        for (const auto& [id, artefact] : *ArtefactManager::getAllArtefactsForUsage(usage))
            benchmark::DoNotOptimize(artefact->getFact());
    }
    // As a run ends: what one evaluation keeps (the package index, the digests read) goes.
    currentDevice().evaluationEnded();
}

void BM_AllFactsLiveHost(benchmark::State& state) {
    host();
    for (auto _ : state)
        evaluateAllFacts();
}
BENCHMARK(BM_AllFactsLiveHost)->Unit(benchmark::kMicrosecond);

// One fact on the live host as one run of `facts` evaluates it, the digest cache file warm: the
// cost of each intrusion trace's walk of /proc, the socket tables, the program folders and
// start-up files, and of comparing every packaged program with its package.
void BM_OneFactLiveHost(benchmark::State& state, const char* identifier) {
    host();
    const auto artefact = ArtefactManager::getArtefact(identifier);
    if (!artefact) {
        state.SkipWithError("fact not registered");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(artefact->getFact());
        currentDevice().evaluationEnded();
    }
}
BENCHMARK_CAPTURE(BM_OneFactLiveHost, backdoorport, "vexmoor.artefact.backdoorport")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, rootaccount, "vexmoor.artefact.rootaccount")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, scratchprogram, "vexmoor.artefact.scratchprogram")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, setidprogram, "vexmoor.artefact.setidprogram")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, persistence, "vexmoor.artefact.persistence")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, disguisedthread, "vexmoor.artefact.disguisedthread")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, tracedprocess, "vexmoor.artefact.tracedprocess")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, strangelibrary, "vexmoor.artefact.strangelibrary")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, posingprocess, "vexmoor.artefact.posingprocess")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, packetcapture, "vexmoor.artefact.packetcapture")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, socketshell, "vexmoor.artefact.socketshell")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, packagedcode, "vexmoor.artefact.packagedcode")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, devicefolder, "vexmoor.artefact.devicefolder")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, hiddenprocess, "vexmoor.artefact.hiddenprocess")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneFactLiveHost, injected, "vexmoor.artefact.injected")
    ->Unit(benchmark::kMicrosecond);

void BM_AllFactsSampleDevice(benchmark::State& state, const char* name) {
    host();
    const auto live = std::make_shared<LinuxDevice>();
    setCurrentDevice(SnapshotDevice::open(std::string(TARNWICK_DEVICES) + "/" + name));
    setCurrentProfile(Profile::phone());
    for (auto _ : state)
        evaluateAllFacts();
    setCurrentProfile(Profile::linuxHost());
    setCurrentDevice(live);
}
BENCHMARK_CAPTURE(BM_AllFactsSampleDevice, stock, "iphone6s-stock.plist")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AllFactsSampleDevice, taurine, "iphone6s-taurine.plist")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AllFactsSampleDevice, debugged, "iphone6s-debugged.plist")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AllFactsSampleDevice, tampered, "iphone6s-tampered.plist")
    ->Unit(benchmark::kMicrosecond);

// diff of the live host against a recording of it: every fact and every concept on both sides,
// to set beside BM_AllFactsLiveHost (the goal is under twice its time).
void BM_DiffLiveHostAgainstRecording(benchmark::State& state) {
    host();
    const std::shared_ptr<Device> live = std::make_shared<LinuxDevice>();
    RecordingPlan plan;
    plan.profile = Profile::linuxHost().name;
    plan.samples = 1;
    plan.sleep = [](double) {};
    plan.sysctlNames = {"kern.bootargs", "hw.model"};
    for (const auto& setting : Profile::linuxHost().settings)
        plan.sysctlNames.push_back(setting.name);
    const Value recording = recordDevice(*live, plan);
    for (auto _ : state) {
        setCurrentDevice(live);
        const DeviceState now = evaluateDeviceState();
        benchmark::DoNotOptimize(
            compareStates(stateOfDevice(std::make_shared<SnapshotDevice>(recording)), now));
    }
    setCurrentDevice(live);
}
BENCHMARK(BM_DiffLiveHostAgainstRecording)->Unit(benchmark::kMicrosecond);

void BM_ProcessTableRebuildLiveHost(benchmark::State& state) {
    host();
    for (auto _ : state)
        ProcessTable::shared().rebuild();
    state.counters["processes"] = ProcessTable::shared().count;
}
BENCHMARK(BM_ProcessTableRebuildLiveHost)->Unit(benchmark::kMicrosecond);

// A phone of 500 processes, each with a signature of a few KiB, probed pid by pid.
void BM_ProcessTableRebuild500(benchmark::State& state) {
    host();
    const Value signatures =
        readPropertyListFile(std::string(TARNWICK_FIXTURES) + "/signatures/signatures.plist");
    const char* kinds[] = {"appstore-app", "launchd", "developer-app", "testflight-app"};
    Value::Array processes;
    for (int i = 0; i < 500; ++i) {
        const Value& signature = *signatures.find(kinds[i % 4]);
        processes.push_back(
            Value::dictionary({{"pid", Value::integer(1 + 7 * i)},
                               {"path", Value::string("/usr/libexec/daemon" + std::to_string(i))},
                               {"identity", *signature.find("identity")},
                               {"csStatus", Value::integer(0x04007B01)},
                               {"cdHash", *signature.find("cdHash")},
                               {"signature", *signature.find("signature")}}));
    }
    const auto live = std::make_shared<LinuxDevice>();
    setCurrentDevice(std::make_shared<SnapshotDevice>(
        Value::dictionary({{"processes", Value::array(std::move(processes))}})));
    for (auto _ : state)
        ProcessTable::shared().rebuild();
    state.counters["processes"] = ProcessTable::shared().count;
    setCurrentDevice(live);
}
BENCHMARK(BM_ProcessTableRebuild500)->Unit(benchmark::kMillisecond);

// A recorded phone of 20,000 processes, each with its path, identity, flags, hash and
// entitlements, read from its bytes: argument 0 in XML, 1 in binary form.
void BM_ReadSnapshot20000(benchmark::State& state) {
    static const std::pair<std::string, std::string> forms = [] {
        Value::Array processes;
        for (int i = 0; i < 20000; ++i) {
            const std::string name = "daemon" + std::to_string(i);
            processes.push_back(Value::dictionary(
                {{"pid", Value::integer(1 + i)},
                 {"ppid", Value::integer(1)},
                 {"path", Value::string("/usr/libexec/" + name)},
                 {"identity", Value::string("com.apple." + name)},
                 {"csStatus", Value::integer(0x04007B01)},
                 {"cpuType", Value::integer(0x0100000C)},
                 {"cdHash", Value::data(Value::Bytes(20, static_cast<std::uint8_t>(i)))},
                 {"entitlements",
                  Value::string("<plist><dict><key>platform-application</key><true/></dict>"
                                "</plist>")}}));
        }
        const Value snapshot = Value::dictionary(
            {{"processes", Value::array(std::move(processes))},
             {"probes", Value::dictionary({{"processListing", Value::boolean(true)}})}});
        return std::pair{toXmlPropertyList(snapshot), toBinaryPropertyList(snapshot)};
    }();
    const std::string& bytes = state.range(0) == 0 ? forms.first : forms.second;
    for (auto _ : state) {
        const SnapshotDevice device(parsePropertyList(bytes));
        benchmark::DoNotOptimize(&device);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadSnapshot20000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The largest shipped resource, the Linux kit definitions, read as every start-up reads it.
void BM_ReadLinuxKits(benchmark::State& state) {
    const auto path = Bundle::main().pathForResource("LinuxKits", "plist");
    if (!path) return state.SkipWithError("LinuxKits.plist is missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(readPropertyListFile(*path));
}
BENCHMARK(BM_ReadLinuxKits)->Unit(benchmark::kMicrosecond);

// The inspector drawing into an 80 × 24 terminal whose output goes nowhere.
struct Terminal {
    Terminal() {
        setenv("TERM", "xterm-256color", 1);
        output = std::fopen("/dev/null", "w");
        input = std::fopen("/dev/null", "r");
        screen = newterm(nullptr, output, input);
        resizeterm(24, 80);
    }
    ~Terminal() {
        endwin();
        delscreen(screen);
        std::fclose(output);
        std::fclose(input);
    }
    FILE* output;
    FILE* input;
    SCREEN* screen;
};

void BM_InspectorFullRedraw(benchmark::State& state) {
    host();
    Terminal terminal;
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    for (auto _ : state) {
        host().nextSecond();
        inspector.repaintAll();
        inspector.draw();
    }
}
BENCHMARK(BM_InspectorFullRedraw);

void BM_InspectorTimerTick(benchmark::State& state) {
    host();
    Terminal terminal;
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    inspector.draw();
    for (auto _ : state) {
        host().nextSecond();
        inspector.tick();
        inspector.draw();
    }
}
BENCHMARK(BM_InspectorTimerTick);

void BM_InspectorTimerTickHistory(benchmark::State& state) {
    OpenHistory history;
    Terminal terminal;
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    inspector.draw();
    for (auto _ : state) {
        OpenHistory::nextSecond();
        inspector.tick();
        inspector.draw();
    }
}
BENCHMARK(BM_InspectorTimerTickHistory);

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
