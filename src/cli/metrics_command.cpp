/*
 * Evaluates the current device's security facts once and renders the result as Prometheus text,
 * with an optional comparison against a baseline recording. evaluate() gathers the rows, report,
 * verdict, timing and, for a baseline, the device's state into one Evaluation. exposition() passes
 * that through the write functions, which share one PrometheusWriter and open a metric family
 * before adding its samples. writeMetrics() drives both and depends on their order: the baseline
 * file is opened first, the device's own text is finished before the baseline is evaluated, and
 * the finding events follow once the metrics are written.
 */
#include "cli/metrics_command.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "cli/atomic_file.hpp"
#include "cli/diff_command.hpp"
#include "cli/finding_events.hpp"
#include "cli/state_changes.hpp"
#include "core/artefact_manager.hpp"
#include "core/fact_evaluation.hpp"
#include "core/info_item_manager.hpp"
#include "core/jail_break_manager.hpp"
#include "core/reported_facts.hpp"
#include "platform/device.hpp"
#include "platform/snapshot/snapshot_file.hpp"
#include "render/prometheus_writer.hpp"

namespace tarnwick {
namespace {

// The result of one run, filled by evaluate() and only read afterwards, so that the metrics, the
// changes and the finding events all describe the same moment.
struct Evaluation {
    std::vector<FactRow> facts;
    FactReport report;      // the facts as the fleet reads them
    std::string jailbreak;  // the verdict
    double started = 0;     // seconds since the epoch
    double seconds = 0;
    // With a baseline: the device's state, collected in the same evaluation.
    std::optional<DeviceState> state;
};

// withState is true only when there is a baseline to compare with; otherwise state stays empty and
// must not be dereferenced.
Evaluation evaluate(bool withState) {
    using namespace std::chrono;
    Evaluation evaluation;
    evaluation.started = duration<double>(system_clock::now().time_since_epoch()).count();
    // The steady clock measures the duration because the system clock can be set while the
    // evaluation runs; the system clock serves only for the timestamp above.
    const auto start = steady_clock::now();
    // The facts and the verdict are one evaluation: they see the same processes.
    const FactEvaluation facts;
    evaluation.facts = facts.rows();
    evaluation.report = reportFacts(evaluation.facts);
    // Asked while the FactEvaluation above is still in scope, as is the state below; moving either
    // out of its lifetime would split the run into separate evaluations.
    evaluation.jailbreak = JBDetectorManager().getJailbreakName();
    if (withState) evaluation.state = collectDeviceState({evaluation.facts, evaluation.jailbreak});
    // With a baseline, collecting the device's state falls within the measured time too.
    evaluation.seconds = duration<double>(steady_clock::now() - start).count();
    return evaluation;
}

// An item that is not registered and one without details both give an empty string, so
// writeIdentity() always writes the same set of labels. Prometheus treats an empty label like an
// absent one.
std::string itemValue(const char* identifier) {
    const auto item = InfoItemManager::getInfoItem(identifier);
    return item ? item->details().value_or("") : "";
}

void writeFacts(PrometheusWriter& writer, const FactReport& report) {
    writer.family("tarnwick_fact", "gauge",
                  "Whether a security fact holds (1) or fails (0); its title is on "
                  "tarnwick_fact_info. A fact with applicable=\"false\" has no counterpart on "
                  "this device: it holds by definition and says nothing about the device. The "
                  "state label says passed, failed, accepted (failed only as in the baseline), "
                  "not verified (held for what could be read) or n/a.");
    for (const auto& fact : report.facts) {
        // The value follows the fact alone: an accepted failure is still 0 here, and only the
        // state label sets it apart from a failure that counts.
        writer.sample({{"identifier", fact.identifier},
                       {"usage", usageName(fact.usage)},
                       {"applicable", fact.applicable ? "true" : "false"},
                       {"state", fact.state}},
                      fact.fact ? 1 : 0);
    }
    writer.family("tarnwick_fact_info", "gauge",
                  "A security fact's title as it shows now, and its ATT&CK technique ids "
                  "(comma-separated); the value is always 1.");
    // The title sits in a family of its own because it can change with the verdict: as a label on
    // tarnwick_fact it would start a new series at each flip.
    for (const auto& fact : report.facts) {
        std::string techniques;
        for (const auto& technique : fact.techniques)
            techniques.append(techniques.empty() ? "" : ",").append(technique);
        writer.sample({{"identifier", fact.identifier},
                       {"usage", usageName(fact.usage)},
                       {"title", fact.title},
                       {"techniques", techniques}},
                      1);
    }
    // Only the definitions with a file found have a series: a host carries a few, not every kit.
    if (!report.definitions.empty()) {
        // The header is written only when a sample follows, so that no family stands empty; the
        // loop below then has nothing to do either.
        writer.family("tarnwick_jailbreak_files_found", "gauge",
                      "How many files of a known jailbreak (a kit on Linux) exist; a jailbreak "
                      "none of whose files exists has no series.");
    }
    for (const auto& found : report.definitions)
        writer.sample({{"jailbreak", found.definition}}, static_cast<double>(found.paths.size()));
    writer.family("tarnwick_facts_failed", "gauge",
                  "Security facts that fail, per usage, apart from the accepted ones.");
    // Both usages get a sample even when the count is 0, so a series does not vanish when its last
    // failure clears. Each match adds 1: of two failed anomaly facts, one of them accepted, this
    // family counts 1 and tarnwick_facts_accepted the other.
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        int failed = 0;
        for (const auto& fact : report.facts)
            failed += fact.usage == usage && !fact.fact && !fact.accepted;
        writer.sample({{"usage", usageName(usage)}}, failed);
    }
    writer.family("tarnwick_facts_accepted", "gauge",
                  "Security facts that fail only as they failed in the baseline recording, per "
                  "usage: they count for no verdict.");
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        int accepted = 0;
        for (const auto& fact : report.facts)
            accepted += fact.usage == usage && fact.accepted;
        writer.sample({{"usage", usageName(usage)}}, accepted);
    }
    writer.family("tarnwick_facts_not_applicable", "gauge",
                  "Security facts with no counterpart on this device, per usage.");
    // A fact without a counterpart holds by definition, so the failed count cannot show how much
    // of the catalogue said nothing about this device; this count does.
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        int notApplicable = 0;
        for (const auto& fact : report.facts)
            notApplicable += fact.usage == usage && !fact.applicable;
        writer.sample({{"usage", usageName(usage)}}, notApplicable);
    }
}

void writeVerdicts(PrometheusWriter& writer, const Evaluation& evaluation) {
    writer.family("tarnwick_jailbreak_detected", "gauge",
                  "Whether the jailbreak verdict names a jailbreak (1, the label carrying its "
                  "name) or reads \"No Jailbreak found\" (0).");
    // The verdict is a text, so "none" is recognised by comparing it with kNoJailbreakFound. That
    // sample carries no label; a named jailbreak becomes a label, and a different name is
    // therefore a different series.
    if (evaluation.jailbreak == kNoJailbreakFound) {
        writer.sample(0);
    } else {
        writer.sample({{"jailbreak", evaluation.jailbreak}}, 1);
    }
    // Uses the same condition as the anomaly sample of tarnwick_facts_failed, so this is 1 exactly
    // when that count is above 0. The two must change together.
    bool anomaly = false;
    for (const auto& fact : evaluation.report.facts)
        anomaly |= fact.usage == kAnomalyUsage && !fact.fact && !fact.accepted;
    writer.family("tarnwick_anomaly_detected", "gauge",
                  "Whether any anomaly fact fails (1) or none does (0), accepted ones apart.");
    writer.sample(anomaly ? 1 : 0);
}

// Reads the current device instead of the Evaluation, so it has to run before the baseline takes
// that place.
void writePartialRun(PrometheusWriter& writer) {
    writer.family("tarnwick_run_partial", "gauge",
                  "Whether the facts could read only part of the device (1: not run as root, "
                  "other users' processes and root-only files unread) or all of it (0).");
    writer.sample(currentDevice().partialReading() ? 1 : 0);
}

void writeIdentity(PrometheusWriter& writer) {
    writer.family("tarnwick_device_info", "gauge",
                  "The device's identity in labels; the value is always 1.");
    writer.sample({{"machine", itemValue("vexmoor.infoItem.sysctl.hw.machine")},
                   {"model", itemValue("vexmoor.infoItem.sysctl.hw.model")},
                   {"system", itemValue("vexmoor.infoItem.system.system")},
                   {"kernel", itemValue("vexmoor.infoItem.system.kernel")},
                   {"processor", itemValue("vexmoor.infoItem.system.processor")}},
                  1);
}

// Indices in compared point into both the counts and stateConcepts(), so the two lists must keep
// one order. A kind that was not compared gets no series, which keeps it distinct from a compared
// kind with 0 changes.
void writeChanges(PrometheusWriter& writer, const StateComparison& comparison) {
    writer.family("tarnwick_changes", "gauge",
                  "How many things of a kind appeared, disappeared or changed since the baseline "
                  "recording (tarnwick diff BASELINE lists them).");
    const auto counts = comparison.countsByConcept();
    for (const std::size_t i : comparison.compared) {
        writer.sample({{"kind", std::string(stateConcepts()[i].kind)}},
                      static_cast<double>(counts[i]));
    }
}

// Everything that describes the device itself; the changes since a baseline are left out because
// they are known only after this text is complete.
std::string exposition(const Evaluation& evaluation) {
    PrometheusWriter writer;
    writeFacts(writer, evaluation.report);
    writeVerdicts(writer, evaluation);
    writePartialRun(writer);
    writeIdentity(writer);
    writer.family("tarnwick_evaluation_duration_seconds", "gauge",
                  "How long evaluating every fact and both verdicts took.");
    writer.sample(evaluation.seconds);
    writer.family("tarnwick_last_run_timestamp_seconds", "gauge",
                  "When the evaluation ran, in seconds since the epoch.");
    writer.sample(evaluation.started);
    return writer.str();
}

}  // namespace

// Returns 2 for a baseline that cannot be used, 1 when the metrics file or the events could not be
// written, and 0 otherwise. Failed facts do not affect the status.
int writeMetrics(const Options& options, std::ostream& out, std::ostream& err) {
    std::shared_ptr<Device> baseline;
    if (options.baseline) {
        // Opened before the evaluation, so that an unusable file ends the run before any work is
        // done or output written.
        try {
            baseline = openBaseline(*options.baseline);
        } catch (const SnapshotError& e) {
            err << "tarnwick: cannot use baseline file: " << e.what() << "\n";
            return 2;
        }
    }
    const Evaluation evaluation = evaluate(baseline != nullptr);
    std::string text = exposition(evaluation);
    // The baseline is evaluated as the current device: after everything else is written.
    if (baseline) {
        // A second writer is enough, as the text format is a sequence of families and
        // tarnwick_changes appears in no other place. The state is present here because evaluate()
        // was told to collect it for this same baseline.
        PrometheusWriter changes;
        writeChanges(changes, compareStates(stateOfDevice(std::move(baseline)), *evaluation.state));
        text += changes.str();
    }
    std::string problem;
    if (!options.output || *options.output == "-") {
        // A failed write to standard output is not noticed here: run() flushes the stream at the
        // end and turns the failure into status 1.
        out << text;
    } else {
        problem = writeFileAtomically(*options.output, text, true);
    }
    // The events follow the metrics: a problem with either is reported, and the other still done.
    if (options.jsonl) {
        // Only one problem is held for the report at the end. If both writes fail, the events'
        // message is printed here and the metrics file's message below, and the status is 1 once.
        std::string events =
            appendFindingEvents(*options.jsonl, evaluation.report, evaluation.started, err);
        if (problem.empty())
            problem = std::move(events);
        else if (!events.empty())
            err << "tarnwick: " << events << "\n";
    }
    if (problem.empty()) return 0;
    err << "tarnwick: " << problem << "\n";
    return 1;
}

}  // namespace tarnwick
