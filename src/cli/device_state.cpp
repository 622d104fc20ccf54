/*
 * Describes the current device as a table of concepts, each with a function that yields rows of a
 * key, named fields and notes. The table is built once; a collection runs its functions in order
 * and merges rows that share a key, so the result at an index belongs to the concept at that
 * index. Some functions read the facts already evaluated, the others ask the current device, which
 * therefore has to be set beforehand and stay the same throughout. A source that cannot be read
 * may give nullopt, which is kept apart from an empty list.
 */
#include "cli/device_state.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "checks/boot_arg_artefact.hpp"
#include "checks/sysctl_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/fact_evaluation.hpp"
#include "core/file_exists_artefact.hpp"
#include "core/jail_break_manager.hpp"
#include "core/profile.hpp"
#include "foundation/value_text.hpp"
#include "platform/device.hpp"
#include "process/code_signature.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"
#include "process/provenance_text.hpp"
#include "process/signer.hpp"

namespace tarnwick {
namespace {

using Rows = std::vector<StateRow>;

// The separator goes before each text but the first, so an empty list gives an empty string, while
// an empty text among others still gets its separator.
std::string joined(const std::vector<std::string>& texts, std::string_view separator = ", ") {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i == 0 ? "" : std::string(separator)) + texts[i];
    return out;
}

// Cuts the value at its first NUL; without one, find gives npos and substr keeps the whole text. A
// value that cannot be read comes back empty, which identity() leaves out.
std::string textOfSysctl(std::string_view name) {
    const auto bytes = currentDevice().sysctlValue(name);
    if (!bytes) return {};
    const std::string text(bytes->begin(), bytes->end());
    return text.substr(0, text.find('\0'));
}

ConceptRows identity(const EvaluatedFacts&) {
    Device& device = currentDevice();
    Rows rows;
    const auto add = [&](std::string key, std::string value) {
        // An empty value makes no row, so what the device cannot tell is absent rather than blank.
        if (!value.empty()) rows.push_back({std::move(key), {{"value", std::move(value)}}, {}});
    };
    add("system", device.operatingSystemVersionString());
    if (const auto u = device.unameFields()) {
        std::vector<std::string> kernel;
        // Empty parts are skipped here because joined() would otherwise leave doubled or trailing
        // spaces.
        for (const std::string* part : {&u->sysname, &u->release, &u->version}) {
            if (!part->empty()) kernel.push_back(*part);
        }
        add("kernel", joined(kernel, " "));
        add("machine", u->machine);
        add("host name", u->nodename);
    }
    add("model", textOfSysctl("hw.model"));
    return rows;
}

ConceptRows verdicts(const EvaluatedFacts& evaluated) {
    return Rows{{"jailbreak", {{"verdict", evaluated.jailbreak}}, {}}};
}

ConceptRows facts(const EvaluatedFacts& evaluated) {
    Rows rows;
    for (const auto& fact : evaluated.facts) {
        std::vector<std::string> notes{fact.title};
        // The evidence of a failed fact.
        if (!fact.fact && fact.details)
            notes.insert(notes.end(), fact.details->begin(), fact.details->end());
        // notApplicable is tested first, so it decides the word whatever fact.fact holds.
        rows.push_back({fact.identifier,
                        {{"fact", fact.notApplicable ? "not applicable"
                                  : fact.fact        ? "passed"
                                                     : "failed"}},
                        std::move(notes)});
    }
    return rows;
}

// The profile's kernel settings and the kernel's own integrity switches.
ConceptRows kernelSwitches(const EvaluatedFacts&) {
    Rows rows;
    // A setting that cannot be read keeps its row and says so, unlike the integrity switches
    // below, which get a row only when they hold a value.
    for (const auto& setting : currentProfile().settings) {
        const auto value = integerSetting(setting.name);
        rows.push_back(
            {setting.name, {{"value", value ? std::to_string(*value) : "cannot be read"}}, {}});
    }
    if (const auto integrity = currentDevice().kernelIntegrity()) {
        const auto yesNo = [](bool on) { return std::string(on ? "yes" : "no"); };
        if (integrity->taint)
            rows.push_back({"taint", {{"value", std::to_string(*integrity->taint)}}, {}});
        if (integrity->moduleSignaturesEnforced)
            rows.push_back({"module signatures enforced",
                            {{"value", yesNo(*integrity->moduleSignaturesEnforced)}},
                            {}});
        if (integrity->lockdown)
            rows.push_back({"lockdown", {{"value", *integrity->lockdown}}, {}});
        if (integrity->secureBoot)
            rows.push_back({"Secure Boot", {{"value", yesNo(*integrity->secureBoot)}}, {}});
    }
    return rows;
}

// Each argument by its name: "init=/bin/sh" is the argument "init" with the value "/bin/sh".
ConceptRows bootArgumentRows(const EvaluatedFacts&) {
    const auto text = bootArguments();
    // Unreadable arguments give nullopt; readable but empty ones can still give a list without
    // rows.
    if (!text) return std::nullopt;
    Rows rows;
    for (const auto& word : bootArgumentWords(*text)) {
        // Only the first equals sign splits: "root=UUID=ab" becomes "root" with "UUID=ab". A bare
        // "quiet" has none, so substr(0, npos) keeps the whole word as key and the value is empty.
        const std::size_t equals = word.find('=');
        rows.push_back({word.substr(0, equals),
                        {{"value", equals == std::string::npos ? "" : word.substr(equals + 1)}},
                        {}});
    }
    return rows;
}

// The running processes as diff sees them: every one but Tarnwick's own, which is no part of
// the device's state.
std::vector<std::int32_t> examinedPids() {
    std::vector<std::int32_t> pids = runningProcessIds();
    const std::int32_t own = currentDevice().ownPid();
    std::erase(pids, own);
    return pids;
}

// The provenance path wins; the pid's executable path is asked for only when there is no
// provenance or its path is empty. Empty when neither knows the program.
std::string programOf(std::int32_t pid) {
    if (const auto provenance = currentDevice().provenance(pid);
        provenance && !provenance->path.empty())
        return provenance->path;
    return executablePathOfPid(pid).value_or("");
}

ConceptRows listeningSockets(const EvaluatedFacts&) {
    Device& device = currentDevice();
    const auto sockets = device.listeningSockets();
    if (!sockets) return std::nullopt;
    // Both maps are keyed by socket inode, which ties a process's sockets to the listening ones.
    // If pids 10 and 11 run the same program and share inode 500, the set names that program once
    // while holders[500] gets two notes.
    std::map<std::uint64_t, std::set<std::string>> programs;
    std::map<std::uint64_t, std::vector<std::string>> holders;
    for (const std::int32_t pid : examinedPids()) {
        for (const std::uint64_t socket : device.socketsOfProcess(pid)) {
            const std::string program = programOf(pid);
            if (!program.empty()) programs[socket].insert(program);
            holders[socket].push_back("held by pid " + std::to_string(pid));
        }
    }
    Rows rows;
    for (const auto& s : *sockets) {
        // For a socket no examined process holds, operator[] makes an empty entry, so its row
        // still appears, with empty programs and no notes.
        const auto& held = programs[s.inode];
        rows.push_back({s.protocol + " " + s.address + " port " + std::to_string(s.port),
                        {{"programs", joined({held.begin(), held.end()})}},
                        holders[s.inode]});
    }
    return rows;
}

std::string signerText(std::int32_t pid) {
    const auto blob = csBlobOfPid(pid);
    return valueText(signerValue(blob ? findSignatureWrapper(*blob) : std::nullopt));
}

// A program by its path: where it came from and the digest it was checked with on a host that
// answers by provenance; its signer, identity and code-signing flags on a phone.
ConceptRows programs(const EvaluatedFacts&) {
    Device& device = currentDevice();
    Rows rows;
    for (const std::int32_t pid : examinedPids()) {
        // A script's row is added besides the interpreter's own, not instead of it: the loop goes
        // on below, so one pid can give two rows with different keys.
        const std::string note = "pid " + std::to_string(pid);
        // The script an interpreter runs is a program of its own, known by its interpreter.
        if (const auto traces = device.processTraces(pid); traces && !traces->script.empty())
            rows.push_back(
                {traces->script, {{"interpreter", executablePathOfPid(pid).value_or("")}}, {note}});
        // Having provenance settles the branch: with an empty path the process is skipped, and the
        // code-signing queries are not tried in its place.
        if (const auto p = device.provenance(pid)) {
            if (p->path.empty()) continue;
            rows.push_back(
                {p->path, {{"origin", signedByText(*p)}, {"digest", p->foundDigest}}, {note}});
            continue;
        }
        const auto path = executablePathOfPid(pid);
        if (!path) continue;
        rows.push_back({*path,
                        {{"signer", signerText(pid)},
                         {"identity", csIdentityOfPid(pid).value_or("")},
                         {"flags", joined(csFlagNames(csStatusOfPid(pid)))}},
                        {note}});
    }
    return rows;
}

// An empty result means the type could not be had, and files() then leaves the path out. A link
// whose target cannot be read is shown as "link to ?".
std::string fileTypeText(const std::string& path) {
    Device& device = currentDevice();
    const auto type = device.fileType(path, false);
    if (!type) return {};
    switch (*type) {
        case FileType::Regular:
            return "file";
        case FileType::Directory:
            return "folder";
        case FileType::SymbolicLink:
            return "link to " + device.linkTarget(path).value_or("?");
        case FileType::Other:
            break;
    }
    return "other";
}

// The paths the file facts ask about that exist.
ConceptRows files(const EvaluatedFacts&) {
    // The set lists a path once even when artefacts of both usages ask about it.
    std::set<std::string> paths;
    for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
        for (const auto& [id, artefact] : *ArtefactManager::getAllArtefactsForUsage(usage)) {
            // Artefacts of other types fail the cast and are passed over.
            if (auto* file = dynamic_cast<FileExistsArtefact*>(artefact.get()))
                paths.insert(file->fileName());
        }
    }
    Rows rows;
    for (const auto& path : paths) {
        if (std::string type = fileTypeText(path); !type.empty())
            rows.push_back({path, {{"type", std::move(type)}}, {}});
    }
    return rows;
}

// Rows of one key become one: each field keeps its distinct values, sorted; an empty value goes
// where others are given (a deleted program has no digest beside its running copies' digest).
Rows merged(Rows rows) {
    std::map<std::string, StateRow> byKey;
    std::map<std::string, std::vector<std::set<std::string>>> values;
    for (auto& row : rows) {
        auto [at, fresh] = byKey.try_emplace(row.key, StateRow{row.key, {}, {}});
        auto& seen = values[row.key];
        if (fresh) {
            // The first row of a key fixes the field names and their number; later rows are
            // matched by position, so rows that share a key need the same fields in the same
            // order. This copy has to come before the values are moved out below.
            at->second.fields = row.fields;
            seen.resize(row.fields.size());
        }
        for (std::size_t i = 0; i < row.fields.size() && i < seen.size(); ++i)
            seen[i].insert(std::move(row.fields[i].second));
        // Notes are appended in order of arrival and not made distinct, so each pid running a
        // program stays listed.
        at->second.notes.insert(at->second.notes.end(), std::make_move_iterator(row.notes.begin()),
                                std::make_move_iterator(row.notes.end()));
    }
    Rows out;
    out.reserve(byKey.size());
    for (auto& [key, row] : byKey) {
        auto& seen = values[key];
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            // An empty string sorts first in a set, so looking at begin() is enough. {"", "ab",
            // "cd"} becomes "ab | cd", while {""} alone stays empty.
            if (seen[i].size() > 1 && seen[i].begin()->empty()) seen[i].erase(seen[i].begin());
            row.fields[i].second = joined({seen[i].begin(), seen[i].end()}, " | ");
        }
        out.push_back(std::move(row));
    }
    return out;
}

// The device's own concepts, then each trace that diff compares in the trace table's order,
// then the programs and files the facts asked about.
std::vector<StateConcept> concepts() {
    std::vector<StateConcept> all{
        {"identity", "identity", identity},
        {"verdict", "verdict", verdicts},
        {"facts", "facts", facts},
        {"kernel", "kernel switches", kernelSwitches},
        {"boot", "boot arguments", bootArgumentRows},
    };
    for (const auto& trace : traceTable()) {
        // A trace with an empty kind gets no concept.
        if (trace.kind.empty()) continue;
        // Listening sockets are shown with the programs holding them, which the processes tell.
        if (!trace.rows) {
            all.push_back({trace.kind, trace.name, listeningSockets});
            continue;
        }
        // The lambda keeps a reference to the table's own element, and stateConcepts() holds it
        // for the life of the program, so the trace table has to live as long.
        all.push_back({trace.kind, trace.name,
                       [&trace](const EvaluatedFacts&) { return trace.rows(currentDevice()); }});
    }
    all.push_back({"programs", "running programs", programs});
    all.push_back({"files", "files", files});
    return all;
}

}  // namespace

// Built on the first call and then shared, so callers can keep the reference and match a
// DeviceState to it by index.
const std::vector<StateConcept>& stateConcepts() {
    static const std::vector<StateConcept> all = concepts();
    return all;
}

DeviceState collectDeviceState(const EvaluatedFacts& evaluated) {
    // The processes the facts judged, or one scan of them for all concepts.
    const FactEvaluation evaluation;
    DeviceState state;
    for (const auto& concept_ : stateConcepts()) {
        auto rows = concept_.collect(evaluated);
        // nullopt passes through unmerged, so an unreadable concept does not turn into an empty
        // one.
        state.push_back(rows ? ConceptRows(merged(std::move(*rows))) : std::nullopt);
    }
    return state;
}

DeviceState evaluateDeviceState() {
    // Lives until the function returns, so the evaluation that collectDeviceState() opens begins
    // while this one still stands.
    const FactEvaluation evaluation;
    EvaluatedFacts evaluated{evaluation.rows(), JBDetectorManager().getJailbreakName()};
    return collectDeviceState(evaluated);
}

}  // namespace tarnwick
