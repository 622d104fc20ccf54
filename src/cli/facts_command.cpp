/*
 * Reports the security facts of the current device as text, as JSON or as appended finding events,
 * and lists the fact catalogue for the help. listFacts evaluates the facts once, derives the
 * verdicts from that evaluation and hands both to one of the outputs. The verdicts and the exit
 * status rest on all rows, so filtering the list to failed facts changes neither. A failure that
 * the baseline accepted is still listed as failed but does not count against the device.
 */
#include "cli/facts_command.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "cli/finding_events.hpp"
#include "core/coverage_catalogue.hpp"
#include "core/fact_advice.hpp"
#include "core/fact_catalogue.hpp"
#include "core/fact_evaluation.hpp"
#include "core/info_item_manager.hpp"
#include "core/jail_break_manager.hpp"
#include "foundation/display_text.hpp"
#include "foundation/format.hpp"
#include "platform/device.hpp"
#include "render/json_writer.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {
namespace {

// A failed fact shows this many evidence lines in text; JSON has them all.
constexpr std::size_t kEvidenceLines = 5;

// The two texts are shown as they are; clean alone decides between exit status 0 and 1.
struct Verdicts {
    std::string jailbreak;
    std::string anomaly;
    bool clean;
    // What a run that reads only part of the host could not read.
    std::optional<std::string> partial;
};

// A failure that counts: one the baseline did not accept.
bool counts(const FactRow& row) {
    return !row.fact && !row.accepted;
}

// The overview's two verdict rows, judged by the evaluation that lists the facts; a verdict row
// may name the facts it could not verify after its verdict.
Verdicts verdicts(const std::vector<FactRow>& rows) {
    // An item that does not exist or has no details gives an empty text, so a verdict is printed
    // even then.
    const auto text = [](const char* identifier) {
        const auto item = InfoItemManager::getInfoItem(identifier);
        return item ? item->details().value_or("") : std::string();
    };
    // Filled in member order; the true is a placeholder that the next statement replaces.
    Verdicts verdicts{text("vexmoor.infoItem.JailBreak"), text("vexmoor.infoItem.ZozezuList"), true,
                      currentDevice().partialReading()};
    // The jailbreak half is judged by how the text begins, because names of unverified facts may
    // follow the verdict; a test for equality would count those as a finding. The anomaly half is
    // judged by the rows, so an accepted anomaly leaves the result clean.
    verdicts.clean = verdicts.jailbreak.starts_with(kNoJailbreakFound) &&
                     std::none_of(rows.begin(), rows.end(), [](const FactRow& row) {
                         return row.usage == kAnomalyUsage && counts(row);
                     });
    return verdicts;
}

// Leaves out accepted failures, so the figure can be lower than the number of failed rows listed
// below it.
int failedOfUsage(const std::vector<FactRow>& rows, int usage) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const FactRow& row) {
        return row.usage == usage && counts(row);
    }));
}

// An evidence line as fields: "Injected library: /usr/lib/x.so" is a kind and a subject; a line
// without such a label (one that begins with a path or a quotation) is a subject alone.
void writeEvidence(JsonWriter& writer, const std::string& line) {
    writer.beginObject();
    const auto colon = line.find(": ");
    // In "Injected library: /usr/lib/x.so" the colon is at 16, so the kind is the first 16
    // characters and the subject starts at 18. A quotation mark or parenthesis before the colon
    // means a sentence rather than a label: "Open port (tcp): 22" stays whole. When neither
    // occurs, the search gives npos, which is greater than any position and passes the test. The
    // limit of 40 keeps long sentences from being split.
    const bool labelled = colon != std::string::npos && colon > 0 && colon <= 40 &&
                          line.front() != '/' && line.find_first_of("\"(") > colon;
    if (labelled) writer.key("kind").value(line.substr(0, colon));
    writer.key("subject").value(labelled ? line.substr(colon + 2) : line);
    writer.endObject();
}

// Expects rows already filtered for --failed-only, while verdicts describe the whole evaluation. A
// null catalogue leaves the "techniques" key out of each fact.
void writeJson(const std::vector<FactRow>& rows, const Verdicts& verdicts,
               const CoverageCatalogue* catalogue, std::ostream& out) {
    JsonWriter writer;
    writer.beginObject().key("format").value(kJsonFormat);
    writer.key("verdicts")
        .beginObject()
        .key("jailbreak")
        .value(verdicts.jailbreak)
        .key("anomaly")
        .value(verdicts.anomaly)
        .key("clean")
        .value(verdicts.clean)
        .endObject();
    // Optional values are left out rather than written as null, here and in the facts below, so a
    // reader has to test for the key.
    if (verdicts.partial) writer.key("partial").value(*verdicts.partial);
    writer.key("facts").beginArray();
    for (const auto& row : rows) {
        writer.beginObject()
            .key("usage")
            .value(row.usage)
            .key("usageName")
            .value(usageName(row.usage))
            .key("orderNr")
            .value(row.orderNr)
            .key("identifier")
            .value(row.identifier)
            .key("fact")
            .value(row.fact)
            .key("title")
            .value(row.title);
        if (row.notApplicable) writer.key("notApplicable").value(*row.notApplicable);
        if (row.accepted) writer.key("accepted").value(true);
        if (row.notExamined) writer.key("notExamined").value(*row.notExamined);
        if (catalogue) {
            writer.key("techniques").beginArray();
            for (const auto& technique : catalogue->techniquesOf(row.identifier))
                writer.value(technique);
            writer.endArray();
        }
        // The evidence of a failed fact, as lines and as fields.
        if (!row.fact && row.details && !row.details->empty()) {
            // Both arrays are written from the same lines in the same order, so entry i of
            // "evidence" belongs to line i of "details".
            writer.key("details").beginArray();
            for (const auto& line : *row.details)
                writer.value(line);
            writer.endArray().key("evidence").beginArray();
            for (const auto& line : *row.details)
                writeEvidence(writer, line);
            writer.endArray();
        }
        // Advice is written for passed facts as well, whereas the text shows it under failed ones.
        if (const auto advice = factAdvice(row.identifier)) {
            writer.key("why").value(advice->why).key("whatToDo").value(advice->whatToDo);
        }
        writer.key("state").value(factState(row));
        writer.endObject();
    }
    writer.endArray().endObject();
    out << writer.str() << "\n";
}

// Text under a fact's row: indented, wrapped to the width, its later lines under its first word.
void writeIndented(const std::string& label, const std::string& text, int columns,
                   std::ostream& out) {
    const std::string indent(4, ' ');
    // With 80 columns and the label "Why: " the text gets 80 - 4 - 5 = 71 columns. The floor of 10
    // keeps the wrapping width positive when columns is small.
    const int width = std::max(10, columns - static_cast<int>(indent.size() + label.size()));
    bool first = true;
    for (const auto& line : wrapWords(text, width, 20)) {
        // The padding counts the label's bytes, which equal its columns for the ASCII labels
        // passed here.
        out << indent << (first ? label : std::string(label.size(), ' ')) << line << "\n";
        first = false;
    }
}

void writeText(const std::vector<FactRow>& rows, const Verdicts& verdicts, bool failedOnly,
               int columns, std::ostream& out) {
    // The total counts each row of the usage, passed or not, from the unfiltered rows, so
    // --failed-only does not change "2 of 9".
    const auto verdictLine = [&](const char* name, const std::string& verdict, int usage) {
        const auto all = std::count_if(rows.begin(), rows.end(),
                                       [&](const FactRow& row) { return row.usage == usage; });
        out << ellipsized(
                   format("%-10s %@  (%d of %d %s facts failed)", name, displayText(verdict),
                          failedOfUsage(rows, usage), static_cast<int>(all), usageName(usage)),
                   columns)
            << "\n";
    };
    verdictLine("Jailbreak", verdicts.jailbreak, kJailbreakUsage);
    verdictLine("Anomalies", verdicts.anomaly, kAnomalyUsage);
    if (verdicts.partial) {
        out << ellipsized("Partial run: " + displayText(*verdicts.partial) +
                              "; each fact that could not read what it needs says so",
                          columns)
            << "\n";
    }
    out << "\n";
    // Points into rows, which must stay unchanged while the list is used.
    std::vector<const FactRow*> shown;
    for (const auto& row : rows) {
        // Tests the fact itself and not counts(), so --failed-only still lists accepted failures,
        // marked by their state.
        if (!failedOnly || !row.fact) shown.push_back(&row);
    }
    if (shown.empty()) {
        out << "No fact failed.\n";
        return;
    }
    // The identifier column fits the longest identifier shown, within half the line; the state
    // column its longest state ("passed", "accepted", "not verified").
    int width = 10;
    int stateWidth = 6;
    for (const auto* row : shown) {
        width = std::max(width, displayWidth(row->identifier));
        stateWidth =
            std::max(stateWidth, static_cast<int>(std::string_view(factState(*row)).size()));
    }
    // With 80 columns an identifier of 52 columns is cut to 40. With 16 columns the half would be
    // 8, and the floor of 10 applies, the width of the heading "IDENTIFIER".
    width = std::min(width, std::max(10, columns / 2));
    out << ellipsized(format("%-9s %5s  %-*s  %-*s  %s", "USAGE", "ORDER", stateWidth, "FACT",
                             width, "IDENTIFIER", "TITLE"),
                      columns)
        << "\n";
    for (const auto* row : shown) {
        const std::string title =
            row->notApplicable ? row->title + " (" + *row->notApplicable + ")" : row->title;
        // Padded by the columns it takes, which a device's file names may not share with bytes.
        std::string identifier = ellipsized(displayText(row->identifier), width);
        // A negative difference would become a huge size_t, hence the floor of 0.
        identifier.append(static_cast<std::size_t>(std::max(0, width - displayWidth(identifier))),
                          ' ');
        out << ellipsized(format("%-9s %5d  %-*s  %@  %@", usageName(row->usage), row->orderNr,
                                 stateWidth, factState(*row), identifier, displayText(title)),
                          columns)
            << "\n";
        // Evidence and advice belong to failed facts; a passed one ends with its row.
        if (row->fact) continue;
        const auto& details = row->details;
        // details may be absent, so it is tested before its size. Of 7 lines, 5 are printed and
        // the line below says "2 more".
        for (std::size_t i = 0; details && i < details->size() && i < kEvidenceLines; ++i)
            out << ellipsized("    " + displayText((*details)[i]), columns) << "\n";
        if (details && details->size() > kEvidenceLines) {
            out << "    … and " << details->size() - kEvidenceLines
                << " more (tarnwick facts --json lists them)\n";
        }
        if (const auto advice = factAdvice(row->identifier)) {
            writeIndented("Why: ", advice->why, columns, out);
            writeIndented("To do: ", advice->whatToDo, columns, out);
        }
    }
}

// Uses no space after the comma to keep the cell narrow: "jailbreak,anomaly" takes 17 characters,
// exactly the USAGE column.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : ",") + word;
    return text;
}

}  // namespace

void listFactCatalogue(int columns, std::ostream& out) {
    for (const auto& line :
         wrapWords("Every fact Tarnwick registers, by usage and order number (an identifier "
                   "ending in \".\" stands for every fact whose identifier begins so), with the "
                   "profiles it belongs to and what it reads and leaves out on the Linux host:",
                   std::max(20, columns), 10))
        out << line << "\n";
    out << "\n"
        << ellipsized(format("%-17s %-8s %-8s %s", "USAGE", "ORDER", "PROFILES", "IDENTIFIER"),
                      columns)
        << "\n";
    for (const auto& fact : factCatalogue()) {
        // An entry that stands for several facts carries a last order number and prints as a
        // range, such as "10-19"; a single fact prints its own number.
        const std::string order = fact.lastOrder ? format("%d-%d", fact.order, *fact.lastOrder)
                                                 : format("%d", fact.order);
        const std::string profiles = fact.profiles.empty() ? "every" : joined(fact.profiles);
        out << ellipsized(format("%-17s %-8s %-8s %s", joined(fact.usages), order, profiles,
                                 fact.identifier),
                          columns)
            << "\n";
        // An entry without reads is one that does not apply on Linux, and what it leaves out is
        // then not printed.
        if (fact.reads.empty()) {
            writeIndented("", "Does not apply on Linux", columns, out);
            continue;
        }
        writeIndented("Reads: ", fact.reads, columns, out);
        if (!fact.leavesOut.empty()) writeIndented("Leaves out: ", fact.leavesOut, columns, out);
    }
}

int listFacts(const Options& options, int columns, std::ostream& out, std::ostream& err) {
    using namespace std::chrono;
    // Taken before the evaluation, so that the events carry the start of the run and not its end.
    const double started = duration<double>(system_clock::now().time_since_epoch()).count();
    // The techniques go with the JSON and the events; the text list names none.
    const CoverageCatalogue* catalogue = nullptr;
    try {
        // Done before the evaluation, so that a catalogue error ends the run with 2 and nothing
        // printed to out or appended. With --jsonl the pointer itself is not used further down.
        if (options.json || options.jsonl) catalogue = CoverageCatalogue::current();
    } catch (const std::runtime_error& e) {
        err << "tarnwick: " << e.what() << "\n";
        return 2;
    }
    // Kept in scope past verdicts(), whose texts must come from the same evaluation as the rows.
    const FactEvaluation evaluation;
    const auto rows = evaluation.rows();
    const Verdicts found = verdicts(rows);
    // Takes precedence over --json and --failed-only: all rows go into the report, and out stays
    // untouched. Filtering them would make findings seem to disappear.
    if (options.jsonl) {
        const std::string problem =
            appendFindingEvents(*options.jsonl, reportFacts(rows), started, err);
        if (!problem.empty()) {
            err << "tarnwick: " << problem << "\n";
            return 2;
        }
        return found.clean ? 0 : 1;
    }
    if (options.json) {
        std::vector<FactRow> shown;
        // Filters a copy for the list alone; found was computed from all rows.
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(shown),
                     [&](const FactRow& row) { return !options.failedOnly || !row.fact; });
        writeJson(shown, found, catalogue, out);
    } else {
        writeText(rows, found, options.failedOnly, columns, out);
    }
    return found.clean ? 0 : 1;
}

}  // namespace tarnwick
