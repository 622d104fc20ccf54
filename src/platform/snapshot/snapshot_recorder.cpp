/*
 * Puts a plan's questions to a device and gathers the answers into one dictionary, the snapshot.
 * recordDevice drives the work: system facts, files, processes, packages, traces, the application
 * and the probes, then the timed samples of the live counters. The process ids are settled once,
 * from the device's own list or else the plan's probed pids, and the same ids serve recordProcess
 * and recordTraces. Where the device gives an optional answer, a refusal leaves the key out, so a
 * missing key is not the same as a zero. The helpers keep no state between calls.
 */
#include "platform/snapshot/snapshot_recorder.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "platform/darwin.hpp"
#include "platform/snapshot/snapshot_process_code.hpp"
#include "platform/snapshot/trace_records.hpp"
#include "platform/snapshot/trace_table.hpp"

namespace tarnwick {
namespace {

// Value holds signed integers, so n is meant to stay below 2^63: from there on the cast turns
// negative, and 2^64 - 1 would be stored as -1.
Value integer(std::uint64_t n) {
    return Value::integer(static_cast<std::int64_t>(n));
}

Value textList(const std::vector<std::string>& texts) {
    Value::Array list;
    for (const auto& text : texts)
        list.push_back(Value::string(text));
    return Value::array(std::move(list));
}

// A symbolic link would come out as "other" here, which is why recordFiles deals with links itself
// before it falls back on this name.
Value fileTypeName(FileType type) {
    switch (type) {
        case FileType::Directory:
            return Value::string("directory");
        case FileType::Regular:
            return Value::string("file");
        default:
            return Value::string("other");
    }
}

// Each path and the folders on its way, as lstat finds them, with link targets.
Value recordFiles(Device& device, const std::vector<std::string>& paths) {
    Value::Dictionary files;
    // Shared by all the paths, so that a folder common to several of them gets one entry:
    // "/usr/bin" and "/usr/lib" record "/usr" once.
    std::unordered_set<std::string> recorded;
    for (const auto& path : paths) {
        std::string prefix;
        // Starting at 1 steps over the leading slash. "/usr/bin" gives "/usr" (end 4), then
        // "/usr/bin" (end 8); "/" alone gives "/". An empty path never enters the loop.
        std::size_t at = 1;
        while (at <= path.size()) {
            // find returns npos after the last slash, and min turns that into the path's length,
            // so the last prefix is the whole path.
            const std::size_t end = std::min(path.find('/', at), path.size());
            prefix = path.substr(0, end);
            // Moved on before the checks below, because their continue would otherwise repeat the
            // same prefix for ever.
            at = end + 1;
            if (prefix.empty() || recorded.contains(prefix)) continue;
            const auto type = device.fileType(prefix, false);
            // Nothing below a missing folder can exist, so the rest of this path is given up. The
            // missing prefix gets no entry.
            if (!type) break;
            recorded.insert(prefix);
            if (*type == FileType::SymbolicLink) {
                // A link whose target cannot be read is recorded by the type of what it leads to,
                // and as "other" when that cannot be found either.
                const auto target = device.linkTarget(prefix);
                files.emplace_back(
                    prefix,
                    target ? Value::dictionary({{"link", Value::string(*target)}})
                           : fileTypeName(device.fileType(prefix, true).value_or(FileType::Other)));
            } else {
                files.emplace_back(prefix, fileTypeName(*type));
            }
        }
    }
    return Value::dictionary(std::move(files));
}

// Builds one process's entry from independent questions: whichever the device refuses leaves its
// key out and the others still go in. The pid is always there, even for a process that has ended
// since the list was taken.
Value recordProcess(Device& device, std::int32_t pid) {
    Value entry = Value::dictionary({{"pid", Value::integer(pid)}});
    if (const auto info = device.processInfo(pid)) {
        entry.set("ppid", Value::integer(info->parentPid));
        if (info->traced) entry.set("traced", Value::boolean(true));
        // Written only when the thread group says more than the pid does: pid 40 in group 40 gets
        // no "tgid", pid 41 in group 40 gets 40.
        if (info->threadGroup != 0 && info->threadGroup != pid)
            entry.set("tgid", Value::integer(info->threadGroup));
        if (info->threads > 0) entry.set("threads", Value::integer(info->threads));
    }
    if (const auto path = device.executablePath(pid)) entry.set("path", Value::string(*path));
    if (const auto identity = device.codeSigning(pid, CodeSigningQuery::Identity);
        identity && identity->size() > 8) {
        // The first 8 bytes are skipped and the text ends at the first zero byte, so 8 bytes
        // followed by "sh" and a zero give "sh". Without a zero byte find returns npos and substr
        // keeps the rest.
        const std::string text(identity->begin() + 8, identity->end());
        entry.set("identity", Value::string(text.substr(0, text.find('\0'))));
    }
    if (const auto status = device.codeSigning(pid, CodeSigningQuery::Status);
        status && status->size() == 4) {
        std::uint32_t flags = 0;
        // Copied rather than cast, as the byte buffer need not be aligned for a 32-bit read. The
        // size check above makes sure that all four bytes are there.
        std::memcpy(&flags, status->data(), 4);
        entry.set("csStatus", integer(flags));
    }
    if (const auto type = device.cpuType(pid)) entry.set("cpuType", Value::integer(*type));
    if (const auto hash = device.codeSigning(pid, CodeSigningQuery::CdHash)) {
        entry.set("cdHash", Value::data(*hash));
    }
    // Exactly 8 bytes are enough here, unlike for the identity: they record an empty text, which
    // tells an answer without entitlements from no answer.
    if (const auto entitlements = device.codeSigning(pid, CodeSigningQuery::Entitlements);
        entitlements && entitlements->size() >= 8) {
        entry.set("entitlements",
                  Value::string(std::string(entitlements->begin() + 8, entitlements->end())));
    }
    if (const auto blob = device.codeSigning(pid, CodeSigningQuery::Blob)) {
        entry.set("signature", Value::data(*blob));
    }
    if (const auto provenance = device.provenance(pid))
        entry.set("provenance",
                  snapshot_records::recordValue(snapshot_records::provenanceRecord(), *provenance));
    if (const auto variables = device.loaderVariables(pid); !variables.empty())
        entry.set("loaderVariables", textList(variables));
    if (const auto traces = device.processTraces(pid))
        entry.set("traces",
                  snapshot_records::recordValue(snapshot_records::processTracesRecord(), *traces));
    recordProcessCode(device, pid, entry);
    return entry;
}

Value tickList(const std::vector<std::uint32_t>& ticks) {
    Value::Array processors;
    // Four counters in a row belong to one processor. Testing p + 4 keeps the reads inside the
    // vector and drops an unfinished group: 8 ticks give two processors, 10 ticks give the same
    // two.
    for (std::size_t p = 0; p + 4 <= ticks.size(); p += 4) {
        processors.push_back(Value::array({integer(ticks[p]), integer(ticks[p + 1]),
                                           integer(ticks[p + 2]), integer(ticks[p + 3])}));
    }
    return Value::array(std::move(processors));
}

}  // namespace

// A plan with more than one sample must set sleep, which has no default: calling an empty
// std::function throws. progress has a default that does nothing.
Value recordDevice(Device& device, const RecordingPlan& plan) {
    Value snapshot = Value::dictionary({{"formatVersion", Value::integer(kSnapshotFormatVersion)},
                                        {"profile", Value::string(plan.profile)}});
    snapshot.set("recordedAt", Value::date({device.currentTime()}));
    plan.progress("kernel variables");
    Value sysctl = Value::dictionary();
    for (const auto& name : plan.sysctlNames) {
        // A variable the device does not have is left out of the dictionary instead of being
        // stored as empty data.
        if (auto value = device.sysctlValue(name)) sysctl.set(name, Value::data(std::move(*value)));
    }
    snapshot.set("sysctl", std::move(sysctl));
    if (const auto u = device.unameFields()) {
        snapshot.set("uname", Value::dictionary({{"sysname", Value::string(u->sysname)},
                                                 {"nodename", Value::string(u->nodename)},
                                                 {"release", Value::string(u->release)},
                                                 {"version", Value::string(u->version)},
                                                 {"machine", Value::string(u->machine)}}));
    }
    snapshot.set("osVersion", Value::string(device.operatingSystemVersionString()));
    if (const auto partial = device.partialReading())
        snapshot.set("partialReading", Value::string(*partial));
    snapshot.set("physicalMemory", integer(device.physicalMemory()));
    snapshot.set("pageSize", integer(device.pageSize()));
    snapshot.set("kernelPageSize", integer(device.kernelPageSize()));
    snapshot.set("documents", Value::string(device.documentsDirectory()));

    Value systems = Value::dictionary();
    for (const auto& path : plan.fileSystemPaths) {
        const auto stats = device.fileSystemStats(path);
        if (!stats) continue;
        // The list always starts with "ro" or "rw" and the other options follow, so a read-only,
        // nosuid file system gives "ro", "nosuid".
        std::vector<std::string> options{stats->flags & darwin::MNT_RDONLY ? "ro" : "rw"};
        if (stats->flags & darwin::MNT_NOSUID) options.emplace_back("nosuid");
        if (stats->flags & darwin::MNT_NODEV) options.emplace_back("nodev");
        systems.set(path, Value::dictionary({{"blockSize", integer(stats->blockSize)},
                                             {"blocks", integer(stats->blocks)},
                                             {"freeBlocks", integer(stats->freeBlocks)},
                                             {"availableBlocks", integer(stats->availableBlocks)},
                                             {"options", textList(options)}}));
    }
    snapshot.set("fileSystems", std::move(systems));
    if (const auto load = device.loadAverages()) {
        snapshot.set("loadAverages", Value::array({Value::real((*load)[0]), Value::real((*load)[1]),
                                                   Value::real((*load)[2])}));
    }
    plan.progress("files");
    snapshot.set("files", recordFiles(device, plan.paths));

    plan.progress("processes");
    const auto listed = device.processIds();
    // Refers to one of two vectors without copying, so listed has to live as long as pids is used.
    // A list that was given but is empty still counts as the device's answer; the probed pids
    // stand in only when there is no list.
    const std::vector<std::int32_t>& pids = listed ? *listed : plan.probedPids;
    Value::Array processes;
    for (const std::int32_t pid : pids)
        processes.push_back(recordProcess(device, pid));
    snapshot.set("processes", Value::array(std::move(processes)));
    // The package of each file the model asked about, as it asks about the kernel's variables.
    Value::Dictionary packages;
    for (const auto& path : plan.packagePaths) {
        if (const auto package = device.packageOfFile(path))
            packages.emplace_back(path, Value::string(*package));
    }
    snapshot.set("packages", Value::dictionary(std::move(packages)));
    recordTraces(device, plan.profile, pids, snapshot);
    // A device with no application process of its own has no pid to record (0 is no pid): the
    // key is left out, as the reader expects of a question the device cannot answer.
    Value application = Value::dictionary({{"images", textList(device.loadedImages())}});
    if (device.ownPid() > 0) application.set("pid", Value::integer(device.ownPid()));
    if (const auto unlinked = device.unlinkedImages(); !unlinked.empty())
        application.set("unlinkedImages", textList(unlinked));
    snapshot.set("application", std::move(application));
    plan.progress("probes");
    // "processListing" keeps whether the device listed its processes itself, which the "processes"
    // array alone cannot show once probed pids may have filled it.
    Value probes = Value::dictionary({{"fork", Value::boolean(device.forkAllowed())},
                                      {"kernelTask", Value::boolean(device.kernelTaskAvailable())},
                                      {"processListing", Value::boolean(listed.has_value())}});
    if (device.largestPid() > 0) probes.set("largestPid", Value::integer(device.largestPid()));
    if (const auto tasks = device.taskCount()) probes.set("taskCount", Value::integer(*tasks));
    const auto verdictName = [](SignatureVerdict v) {
        return Value::string(v == SignatureVerdict::Accepted ? "accepted" : "refused");
    };
    // The device is asked twice about its signature, first as it is and then altered. A verdict it
    // cannot give leaves that key out, so it is not mistaken for "refused".
    if (const auto genuine = device.submitOwnSignature(false)) {
        probes.set("genuineSignature", verdictName(*genuine));
    }
    if (const auto altered = device.submitOwnSignature(true)) {
        probes.set("alteredSignature", verdictName(*altered));
    }
    snapshot.set("probes", std::move(probes));

    // The live counters: the first sample as the base, each later one as its step from the last.
    std::optional<std::vector<std::uint32_t>> base, previous;
    Value::Array steps, memory;
    // At least one sample is taken, even for a plan that asks for 0 or fewer. The wait comes
    // before each sample but the first, so 3 samples take two waits.
    for (int sample = 0; sample < std::max(plan.samples, 1); ++sample) {
        if (sample > 0) {
            plan.progress("sample " + std::to_string(sample + 1) + " of " +
                          std::to_string(plan.samples));
            plan.sleep(1.0);
        }
        if (auto ticks = device.processorLoadTicks()) {
            if (!base) {
                // Copied here, because ticks is moved into previous below.
                base = ticks;
            } else if (previous && previous->size() == ticks->size()) {
                std::vector<std::uint32_t> step(ticks->size());
                // Unsigned subtraction gives the right step across a wrap: from 4294967295 to 4 it
                // yields 5.
                for (std::size_t i = 0; i < step.size(); ++i)
                    step[i] = (*ticks)[i] - (*previous)[i];  // modulo 2^32, as the counters wrap
                steps.push_back(tickList(step));
            }
            previous = std::move(ticks);
        }
        if (auto vm = device.vmStatistics()) {
            memory.push_back(Value::dictionary({{"free", integer(vm->free_count())},
                                                {"active", integer(vm->active_count())},
                                                {"inactive", integer(vm->inactive_count())},
                                                {"wired", integer(vm->wire_count())}}));
        }
    }
    // The base goes in even when no step followed it, with an empty "steps" array, as happens with
    // a single sample.
    if (base) {
        snapshot.set("processorTicks",
                     Value::dictionary(
                         {{"base", tickList(*base)}, {"steps", Value::array(std::move(steps))}}));
    }
    if (!memory.empty()) snapshot.set("vmStatistics", Value::array(std::move(memory)));
    return snapshot;
}

}  // namespace tarnwick
