#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/accepted_baseline.hpp"
#include "cli/codesign_command.hpp"
#include "cli/diff_command.hpp"
#include "cli/facts_command.hpp"
#include "cli/items_command.hpp"
#include "cli/metrics_command.hpp"
#include "cli/options.hpp"
#include "cli/output_width.hpp"
#include "cli/show_command.hpp"
#include "cli/snapshot_command.hpp"
#include "core/background_evaluation.hpp"
#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "kit/screen.hpp"
#include "platform/asked_questions.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "tui/inspector.hpp"
#include "ui/main_application.hpp"

namespace tarnwick {
namespace {

// Returns the status it is given, so a caller can report and leave in one statement.
int fail(const std::string& message, int status) {
    std::cerr << "tarnwick: " << message << "\n";
    return status;
}

// Whether the command judges the facts, so that a baseline's accepted failures change what it
// shows.
bool judgesFacts(Options::Command command) {
    return command == Options::Command::Inspect || command == Options::Command::Show ||
           command == Options::Command::Facts || command == Options::Command::Metrics;
}

// Chooses the device, runs the load phase and hands over to the command's event loop.
int runCommand(Options options) {
    std::shared_ptr<Device> device;
    try {
        // The profile goes with the device, before any class loads.
        if (options.device) {
            auto snapshot = SnapshotDevice::open(*options.device);
            setCurrentProfile(*Profile::named(snapshot->profileName()));
            device = std::move(snapshot);
        } else {
            setCurrentProfile(Profile::linuxHost());
            LinuxRoots roots;
            if (!options.noCache) roots.cacheFolder = kCacheFolder;
            // The inspector's own evaluations read no program to digest it, so that no frame
            // waits: they compare what the cache knows, which its evaluation in the background
            // fills (BackgroundEvaluation).
            roots.digestPackagedCode = options.command != Options::Command::Inspect;
            device = std::make_shared<LinuxDevice>(std::move(roots));
            if (!options.baseline && judgesFacts(options.command))
                options.baseline = trustedDefaultBaseline();
        }
        setCurrentDevice(device);
    } catch (const SnapshotError& e) {
        return fail(std::string("cannot use device file: ") + e.what(), 2);
    }
    const bool interactive = options.command == Options::Command::Inspect || options.browse;
    if (interactive && (!isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO))) {
        return fail(
            "the inspector needs a terminal for input and output; use 'tarnwick show "
            "SCREEN' for text output",
            2);
    }
    Screen::mainScreen().setSize(options.width.value_or(390), 844);
    // A recording asks the device what the model asked it, from the load phase on.
    std::optional<QuestionRecorder> questions;
    if (options.command == Options::Command::Snapshot) questions.emplace();
    runLoadPhase();
    if (options.baseline && judgesFacts(options.command)) {
        try {
            acceptFailuresOf(*options.baseline, device);
        } catch (const SnapshotError& e) {
            return fail(std::string("cannot use baseline file: ") + e.what(), 2);
        }
    }
    return applicationMain([&](Application& app) {
        switch (options.command) {
            case Options::Command::Show:
                return showScreen(app, options, std::cout, std::cerr);
            case Options::Command::Facts:
                return listFacts(options, outputColumns(), std::cout, std::cerr);
            case Options::Command::Items:
                return listItems(options.json, std::cout);
            case Options::Command::Snapshot:
                return recordSnapshot(options, std::cerr);
            case Options::Command::Metrics:
                return writeMetrics(options, std::cout, std::cerr);
            case Options::Command::Diff:
                return showDifferences(options, std::cout, std::cerr);
            case Options::Command::Codesign:
                return inspectCodeSignatures(app, options, std::cout, std::cerr);
            default: {
                // On a device whose answers change the verdict rows follow it, evaluated in the
                // background as well (codesign's viewer shows none).
                BackgroundEvaluation background;
                background.start();
                return runInspector(app, wantsColor(options));
            }
        }
    });
}

int run(const Options& options) {
    // Where 1 is a finding, trouble is 2.
    const int trouble =
        options.command == Options::Command::Facts || options.command == Options::Command::Diff ? 2
                                                                                                : 1;
    if (const auto problem = Bundle::main().problemWithResources()) return fail(*problem, trouble);
    // While the inspector owns the terminal, lines meant for standard error wait in memory.
    const bool holdStandardError = options.command == Options::Command::Inspect &&
                                   options.log == std::optional<std::string>("-");
    const auto held = std::make_shared<MemoryLog>();
    try {
        if (holdStandardError) {
            Log::setSink(held);
        } else if (options.log == std::optional<std::string>("syslog")) {
            Log::setSink(Log::systemLog());
        } else if (options.log) {
            Log::setSink(*options.log == "-" ? Log::standardError() : Log::file(*options.log));
        }
    } catch (const std::exception& e) {
        return fail(e.what(), 2);
    }
    int status = runCommand(options);
    for (const auto& line : held->lines)
        std::cerr << line << "\n";
    // Output that could not be written (a full disk, a closed standard output) is a failure.
    if (!(std::cout << std::flush)) status = fail("cannot write the output", trouble);
    if (Log::failed())
        status = fail("cannot write the diagnostic lines to " + *options.log, trouble);
    return status;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    using namespace tarnwick;
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "tarnwick: " << e.what() << "\nTry 'tarnwick --help' for more information.\n";
        return 2;
    }
    if (options.command == Options::Command::Help) {
        if (!(std::cout << kUsage << std::flush)) return fail("cannot write the output", 1);
        return 0;
    }
    if (options.command == Options::Command::FactsHelp) {
        try {
            listFactCatalogue(outputColumns(), std::cout);
        } catch (const std::runtime_error& e) {
            return fail(e.what(), 2);
        }
        if (!(std::cout << std::flush)) return fail("cannot write the output", 1);
        return 0;
    }
    if (options.command == Options::Command::Version) {
        Bundle& bundle = Bundle::main();
        std::cout
            << "Tarnwick "
            << bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("?") << " ("
            << bundle.objectForInfoDictionaryKey(std::string(kCFBundleVersionKey)).value_or("?")
            << ")\n";
        if (!(std::cout << std::flush)) return fail("cannot write the output", 1);
        return 0;
    }
    return run(options);
}
