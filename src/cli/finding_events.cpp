/*
 * Turns the difference between two runs' findings into JSON lines appended to an events file.
 * appendFindingEvents reads the last run's findings from a property list beside that file, builds
 * this run's from the report, and writes an event for each key found on one side alone. The events
 * go out before the new state is saved, so a failure in between repeats events instead of losing
 * them. stateText and lastFindings are the two ends of the state format and must agree on its
 * keys.
 */
#include "cli/finding_events.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <ostream>
#include <tuple>

#include "cli/atomic_file.hpp"
#include "core/info_item_manager.hpp"
#include "foundation/property_list.hpp"
#include "render/json_writer.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// A finding by its fact's usage and identifier, and its evidence line when each line is one.
using Key = std::tuple<std::string, std::string, std::string>;
using Findings = std::map<Key, ReportedFact>;

// A fact whose lines are findings gives one entry per line, so two evidence lines make two
// findings, and none at all when it failed without evidence. Any other failed fact gives one entry
// with an empty line in its key.
Findings findingsOf(const FactReport& report) {
    Findings findings;
    for (const auto& fact : report.facts) {
        if (fact.fact) continue;
        if (!fact.linesAreFindings) {
            findings.emplace(Key(usageName(fact.usage), fact.identifier, ""), fact);
            continue;
        }
        for (const auto& line : fact.evidence) {
            ReportedFact finding = fact;
            // Narrows the copy to its own line, so that the event does not repeat the fact's other
            // evidence.
            finding.evidence = {line};
            // emplace keeps the first entry of a key, so a line that occurs twice is one finding.
            findings.emplace(Key(usageName(fact.usage), fact.identifier, line), finding);
        }
    }
    return findings;
}

Value texts(const std::vector<std::string>& lines) {
    Value::Array array;
    for (const auto& line : lines)
        array.push_back(Value::string(line));
    return Value::array(std::move(array));
}

// Stores what a later "disappeared" event needs, title, techniques and evidence, because the fact
// may then no longer supply them. Host and Time are not read back by lastFindings.
std::string stateText(const Findings& findings, const std::string& host, double time) {
    Value::Array list;
    for (const auto& [key, fact] : findings) {
        list.push_back(Value::dictionary({{"Usage", Value::string(std::get<0>(key))},
                                          {"Identifier", Value::string(fact.identifier)},
                                          {"Line", Value::string(std::get<2>(key))},
                                          {"Title", Value::string(fact.title)},
                                          {"Techniques", texts(fact.techniques)},
                                          {"Evidence", texts(fact.evidence)}}));
    }
    return toXmlPropertyList(Value::dictionary({{"Host", Value::string(host)},
                                                {"Time", Value::real(time)},
                                                {"Findings", Value::array(std::move(list))}}));
}

// The last run's findings; none without a state file. Throws PropertyListError for a broken one.
Findings lastFindings(const fs::path& state) {
    Findings findings;
    std::error_code error;
    // symlink_status does not follow a link, so a dangling one counts as existing and goes on to
    // the read instead of passing for a first run.
    if (!fs::exists(fs::symlink_status(state, error))) return findings;
    const Value recorded = readPropertyListFile(state);
    const Value* list = recorded.find("Findings");
    if (!list || !list->asArray()) throw PropertyListError(state.string() + ": no Findings list");
    for (const Value& entry : *list->asArray()) {
        // A key that is missing or not a string reads as empty, so an incomplete entry is kept
        // rather than rejected.
        const auto text = [&](const char* key) {
            const Value* value = entry.find(key);
            return value && value->asString() ? *value->asString() : std::string();
        };
        const std::string usage = text("Usage");
        // Initialised by position, so the order must match ReportedFact's members. What the state
        // does not store is fixed to the values of a failed fact. An unknown usage name becomes
        // the jailbreak usage here, while the key below keeps the name as recorded.
        ReportedFact fact{text("Identifier"),
                          usage == usageName(kAnomalyUsage) ? kAnomalyUsage : kJailbreakUsage,
                          false,
                          true,
                          text("Title"),
                          false,
                          "failed",
                          stringsOf(entry.find("Techniques")),
                          stringsOf(entry.find("Evidence")),
                          false};
        findings.emplace(Key(usage, fact.identifier, text("Line")), std::move(fact));
    }
    return findings;
}

// Drops the fraction of a second: 0.9 gives "1970-01-01T00:00:00Z". A time that gmtime_r cannot
// represent gives an empty text.
std::string utcTime(double time) {
    const auto when = static_cast<std::time_t>(time);
    std::tm parts{};
    char text[32] = {};
    if (!::gmtime_r(&when, &parts)) return "";
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Ends with the newline, so that events can be concatenated and each takes one line of the file.
std::string eventLine(const char* event, const ReportedFact& fact, const std::string& host,
                      const std::string& time) {
    JsonWriter writer;
    writer.beginObject()
        .key("time")
        .value(time)
        .key("host")
        .value(host)
        .key("event")
        .value(event)
        .key("identifier")
        .value(fact.identifier)
        .key("usage")
        .value(usageName(fact.usage))
        .key("title")
        .value(fact.title)
        .key("techniques")
        .beginArray();
    for (const auto& technique : fact.techniques)
        writer.value(technique);
    writer.endArray().key("evidence").beginArray();
    for (const auto& line : fact.evidence)
        writer.value(line);
    writer.endArray().endObject();
    return writer.str() + "\n";
}

// Appends in one write, to a regular file only: never blocks on a FIFO, never follows a link.
std::string append(const fs::path& file, const std::string& text) {
    // Without O_NONBLOCK, opening a FIFO for writing would wait for a reader. O_APPEND puts each
    // write at the end of the file, even when another process appends too.
    const int fd = ::open(
        file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0) return "cannot open " + file.string() + ": " + std::strerror(errno);
    struct stat status {};
    std::string problem;
    // Checks the opened descriptor, not the path, so the file tested is the one written to.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = file.string() + " is not a regular file; nothing is appended";
    }
    // One write normally takes everything; after a short one the loop goes on with the rest, and
    // an interrupted one is repeated. An empty text skips the loop, but the file has been created
    // and checked.
    for (std::size_t done = 0; problem.empty() && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) problem = "cannot write " + file.string() + ": " + std::strerror(errno);
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    // The caller saves the new state once this succeeds, so the events have to be on disk first.
    if (problem.empty() && ::fsync(fd) != 0) {
        problem = "cannot write " + file.string() + ": " + std::strerror(errno);
    }
    ::close(fd);
    return problem;
}

}  // namespace

std::string appendFindingEvents(const fs::path& events, const FactReport& report, double time,
                                std::ostream& err) {
    const fs::path state = events.string() + ".state";
    const auto hostName = InfoItemManager::getInfoItem("vexmoor.infoItem.sysctl.kern.hostname");
    const std::string host = hostName ? hostName->details().value_or("") : "";
    Findings last;
    try {
        // When this throws, last stays empty, so each current finding is missing from it and
        // counts as appeared.
        last = lastFindings(state);
    } catch (const PropertyListError& e) {
        // Stopping would starve the reader of events until someone noticed; starting afresh
        // repeats what it already has, and says so.
        err << "tarnwick: the state of the last run is unreadable (" << e.what()
            << "); every finding is reported as appeared\n";
    }
    const Findings now = findingsOf(report);
    const std::string when = utcTime(time);
    std::string lines;
    // Compares keys alone: with A and B last time and B and C now, C appeared and A disappeared. A
    // new title, or new evidence of a fact that is one finding, makes no event.
    for (const auto& [key, fact] : now) {
        if (!last.contains(key)) lines += eventLine("appeared", fact, host, when);
    }
    // What disappeared is told as the last run found it.
    for (const auto& [key, fact] : last) {
        if (!now.contains(key)) lines += eventLine("disappeared", fact, host, when);
    }
    if (std::string problem = append(events, lines); !problem.empty()) return problem;
    // Also runs when there was nothing to append, which renews the recorded time and details.
    return writeFileAtomically(state, stateText(now, host, time), true);
}

}  // namespace tarnwick
