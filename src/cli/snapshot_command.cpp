/*
 * Records the current device in two passes. The first lets the facts and items ask their questions
 * and notes them; the second has recordDevice work from a plan made of those questions, with the
 * result written as an XML property list. A name or path that nobody asks for in the first pass is
 * therefore not in the plan.
 */
#include "cli/snapshot_command.hpp"

#include <unistd.h>

#include <ctime>
#include <iostream>
#include <optional>
#include <thread>

#include "cli/atomic_file.hpp"
#include "core/fact_evaluation.hpp"
#include "core/info_item_manager.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "platform/asked_questions.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

// Asks the current device what the model asks it: every fact, and every item's title, value
// and graph, beside what the items asked when they loaded (under the recorder the program opens
// for this command). A recording of these answers replays whatever a screen or command asks.
AskedQuestions questionsOfTheModel() {
    // A recorder that is already open is used as it is, so the questions from loading are kept; a
    // local one is opened only when there is none.
    std::optional<QuestionRecorder> recorder;
    if (!questionsBeingRecorded()) recorder.emplace();
    {
        const FactEvaluation evaluation;
        (void)evaluation.rows();
    }
    for (const auto& [identifier, item] : InfoItemManager::getAllInfoItems()) {
        (void)item->title();
        (void)item->details();
        (void)item->graphic();
    }
    // Copied into the result before the local recorder is destroyed.
    return *questionsBeingRecorded();
}

RecordingPlan planForCurrentDevice(const Options& options) {
    const AskedQuestions asked = questionsOfTheModel();
    RecordingPlan plan;
    plan.sysctlNames.assign(asked.sysctlNames.begin(), asked.sysctlNames.end());
    plan.paths.assign(asked.paths.begin(), asked.paths.end());
    plan.fileSystemPaths.assign(asked.fileSystemPaths.begin(), asked.fileSystemPaths.end());
    plan.packagePaths.assign(asked.packagePaths.begin(), asked.packagePaths.end());
    plan.profile = currentProfile().name;
    // Processes are probed for only when the device itself gives no process ids.
    if (!currentDevice().processIds()) {
        for (const auto& process : probeProcesses())
            plan.probedPids.push_back(process.pid);
    }
    plan.samples = options.samples;
    plan.sleep = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    // Each step returns to the line's start and clears it, so progress takes one line. Without a
    // terminal no progress is set, which keeps the control codes out of logs.
    if (::isatty(STDERR_FILENO)) {
        plan.progress = [](const std::string& step) {
            std::cerr << "\r\033[Krecording: " << step << std::flush;
        };
    }
    return plan;
}

std::string defaultName() {
    // Zero-filled and passed one byte short, so even a cut-off host name stays terminated.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", localtime_r(&now, &local));
    return std::string("snapshot-") + (host[0] ? host : "host") + "-" + when + ".plist";
}

}  // namespace

int recordSnapshot(const Options& options, std::ostream& err) {
    const RecordingPlan plan = planForCurrentDevice(options);
    const std::string text = toXmlPropertyList(recordDevice(currentDevice(), plan));
    if (::isatty(STDERR_FILENO)) err << "\r\033[K" << std::flush;
    // Made after the recording, so the time in a default name is when it finished.
    const std::string output = options.output.value_or(defaultName());
    if (output == "-") {
        std::cout << text;
        return 0;
    }
    // An empty string means the file was written; otherwise the text is the reason it was not.
    if (const std::string problem = writeFileAtomically(output, text, options.force);
        !problem.empty()) {
        err << "tarnwick: " << problem << "\n";
        return 1;
    }
    err << "tarnwick: recorded " << output << "\n";
    return 0;
}

}  // namespace tarnwick
