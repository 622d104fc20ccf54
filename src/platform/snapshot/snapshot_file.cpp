/*
 * Turns a parsed property list into a checked SnapshotContents, stopping at the first value that
 * breaks a rule. readSnapshotFile loads the list and picks the folder for named files,
 * readSnapshot wraps the root in a Reader, and the section readers then fill one shared
 * SnapshotContents by reference. A Reader carries a value together with its place in the snapshot,
 * so a failure can name the key at fault. Its fail does not return, so functions with a result may
 * end in it and code after a check may rely on that check.
 */
#include "platform/snapshot/snapshot_file.hpp"

#include <limits>
#include <new>

#include "foundation/bounded_file.hpp"
#include "foundation/cpu_types.hpp"
#include "foundation/macho.hpp"
#include "foundation/property_list.hpp"
#include "platform/darwin.hpp"
#include "platform/records.hpp"
#include "platform/snapshot/snapshot_reader.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"
#include "platform/snapshot/trace_records.hpp"
#include "platform/snapshot/trace_table.hpp"

namespace tarnwick {
namespace {

using namespace snapshot_reading;

// An absent key reads as 0, so a caller cannot tell a missing figure from a recorded zero.
std::uint64_t u64Field(const Reader& r, std::string_view key) {
    return r.field<std::uint64_t>(key, 0, [](const Reader& c) { return c.unsignedInteger(); });
}

// Builds the bytes of one of five structured variables from readable fields. The name alone picks
// the layout, as the dictionary does not say which record it is. Missing number fields become 0
// and a missing encrypted becomes false. Under another name a dictionary is refused, and the
// variable has to be given as data, which sysctlEntry passes on unchanged.
Bytes recordValue(const std::string& name, const Reader& r) {
    r.dictionary();
    if (name == "kern.boottime") {
        return timevalRecord(
            r.field<std::int64_t>("sec", 0, [](const Reader& c) { return c.integer(); }),
            int32Field(r, "usec"));
    }
    if (name == "kern.clockrate") {
        return clockinfoRecord(int32Field(r, "hz"), int32Field(r, "tick"), int32Field(r, "tickadj"),
                               int32Field(r, "stathz"), int32Field(r, "profhz"));
    }
    if (name == "vm.loadavg") {
        // The record starts with three zero averages, which stay in place when ldavg is absent.
        Bytes record = loadavgRecord({0, 0, 0}, u64Field(r, "fscale"));
        if (const auto ldavg = r.child("ldavg")) {
            if (ldavg->array().size() != 3) ldavg->fail("must hold three fixed-point averages");
            // An average is a 32-bit word, so the three go to byte offsets 0, 4 and 8 over the
            // zeros. The size check above keeps these writes and the reads at(0) to at(2) within
            // bounds.
            for (std::size_t i = 0; i < 3; ++i)
                putLittleEndian(record, 4 * i, ldavg->at(i).word());
        }
        return record;
    }
    if (name == "vm.swapusage") {
        return swapUsageRecord(
            u64Field(r, "total"), u64Field(r, "avail"), u64Field(r, "used"),
            r.field<std::uint32_t>("pagesize", 0, [](const Reader& c) { return c.word(); }),
            r.field<bool>("encrypted", false, [](const Reader& c) { return c.boolean(); }));
    }
    if (name == "net.inet.tcp.stats") {
        return tcpStatsRecord(u64Field(r, "sndbyte"), u64Field(r, "rcvbyte"));
    }
    r.fail("is not a known record; give it as data instead");
}

// The kind of the value decides how it becomes bytes: integers and texts are encoded, data is
// copied as it stands, and a dictionary goes to recordValue. The name matters for dictionaries
// alone, so a plain value is accepted under whatever name the snapshot uses.
Bytes sysctlEntry(const std::string& name, const Reader& r) {
    switch (r.value().kind()) {
        case Value::Kind::Integer:
            return integerValue(r.integer());
        case Value::Kind::String:
            return textValue(r.text());
        case Value::Kind::Data:
            return *r.value().asData();
        case Value::Kind::Dictionary:
            return recordValue(name, r);
        default:
            r.fail("must be an integer, a text, data or a record dictionary");
    }
}

// Flattens the processors into one list of four ticks each, in the order user, system, idle, nice.
// Processor p starts at index 4 * p, so the idle ticks of processor 1 are at index 6. The result
// is not empty and its size is a multiple of 4, which lets readCounters compare processor counts
// by comparing sizes.
std::vector<std::uint32_t> tickArray(const Reader& r) {
    std::vector<std::uint32_t> ticks;
    for (std::size_t p = 0; p < r.array().size(); ++p) {
        const Reader processor = r.at(p);
        if (processor.array().size() != 4)
            processor.fail("must hold user, system, idle and nice ticks");
        for (std::size_t i = 0; i < 4; ++i)
            ticks.push_back(processor.at(i).word());
    }
    if (ticks.empty()) r.fail("must list at least one processor");
    return ticks;
}

// The count accessors return references, so the assignments below write into s itself. A count the
// sample leaves out becomes 0.
VmStatistics vmSample(const Reader& r) {
    r.dictionary();
    VmStatistics s;
    const auto word = [&](std::string_view key) {
        return r.field<std::uint32_t>(key, 0, [](const Reader& c) { return c.word(); });
    };
    s.free_count() = word("free");
    s.active_count() = word("active");
    s.inactive_count() = word("inactive");
    s.wire_count() = word("wired");
    return s;
}

// Combines the listed names into mount flag bits; ["ro", "nosuid"] gives MNT_RDONLY | MNT_NOSUID.
// The order of names and repeated names make no difference, because bits are only ever added. "rw"
// and "noexec" are accepted but add no bit, and an empty list gives 0.
std::uint32_t mountOptions(const Reader& r) {
    std::uint32_t flags = 0;
    for (std::size_t i = 0; i < r.array().size(); ++i) {
        const Reader option = r.at(i);
        const std::string& name = option.text();
        if (name == "ro") {
            flags |= darwin::MNT_RDONLY;
        } else if (name == "nosuid") {
            flags |= darwin::MNT_NOSUID;
        } else if (name == "nodev") {
            flags |= darwin::MNT_NODEV;
        } else if (name != "rw" && name != "noexec") {
            option.fail("must be one of \"ro\", \"rw\", \"nosuid\", \"nodev\", \"noexec\"");
        }
    }
    return flags;
}

// Reads one mounted file system and refuses figures that contradict each other. Absent counts are
// 0 and an absent block size is 4096, so an entry giving freeBlocks without blocks fails unless
// freeBlocks is 0.
FileSystemStats fileSystem(const Reader& r) {
    r.dictionary();
    FileSystemStats s;
    if (const auto options = r.child("options")) s.flags = mountOptions(*options);
    s.blockSize = static_cast<std::uint32_t>(
        r.field<std::uint32_t>("blockSize", 4096, [](const Reader& c) { return c.word(); }));
    s.blocks = u64Field(r, "blocks");
    s.freeBlocks = u64Field(r, "freeBlocks");
    s.availableBlocks = u64Field(r, "availableBlocks");
    if (s.freeBlocks > s.blocks || s.availableBlocks > s.blocks) {
        r.fail("free and available blocks cannot exceed the blocks");
    }
    // The product is computed for the overflow check alone and then dropped. With 4096-byte
    // blocks, 2^52 blocks make exactly 2^64 bytes and are refused, while one block fewer still
    // fits. Code that later multiplies the two as 64-bit numbers can therefore count on the result
    // fitting.
    std::uint64_t size = 0;
    if (__builtin_mul_overflow(s.blocks, std::uint64_t{s.blockSize}, &size)) {
        r.fail("blocks of that size hold more than 2^64 bytes");
    }
    return s;
}

// Keeps an absent key, which gives nullopt, apart from a key holding something other than data,
// which fails. Empty data is present and comes back as an engaged optional with no bytes.
std::optional<Bytes> optionalData(const Reader& r, std::string_view key) {
    const auto c = r.child(key);
    if (!c) return std::nullopt;
    if (!c->value().asData()) c->fail("must be data");
    return *c->value().asData();
}

// What the signature query reads at most; a larger signature would answer as none.
void checkSignatureSize(const Reader& r, const Bytes& signature, std::int32_t pid) {
    if (signature.size() > kMaxSignatureBytes) {
        r.fail("the signature of process " + std::to_string(pid) + " is larger than " +
               sizeLimitText(kMaxSignatureBytes) + ", more than its query reads");
    }
}

// A process's signature taken from a Mach-O binary inside the snapshot's folder: the slice of
// the named architecture, or the first one that is signed.
Bytes signatureFromFile(const Reader& r, const std::optional<std::filesystem::path>& folder) {
    // The key must exist: the result is dereferenced without a test, and process() calls
    // signatureFor only after finding signatureFile.
    const auto file = r.child("signatureFile");
    const std::string& name = file->text();
    if (!folder) file->fail("cannot be read: the snapshot was not read from a folder");
    std::string bytes;
    try {
        // The read is bounded in size and confined to the folder. Its failure is turned into a
        // reader failure, so the message names the snapshot key as well as the file.
        bytes = readBoundedFileInFolder(*folder, name, kMaxPropertyListFileBytes);
    } catch (const FileReadError& e) {
        file->fail(name + ": " + e.what());
    }
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    std::string problem;
    const auto macho = readMachO(view, problem);
    if (!macho) file->fail(name + ": " + problem);
    const auto wanted = r.child("architecture");
    for (const auto& slice : macho->slices) {
        // With an architecture given, slices of other architectures are skipped. A matching slice
        // without a signature does not end the search, so a later signed slice of the same
        // architecture can still be used.
        if (wanted && architectureName(slice.cpuType) != wanted->text()) continue;
        // The signature is copied into its own Bytes, so the result does not depend on the file
        // contents in bytes, which are gone when this function returns.
        if (slice.signature) return Bytes(slice.signature->begin(), slice.signature->end());
    }
    file->fail(name + ": no signed slice" +
               (wanted ? " of architecture " + wanted->text() : std::string()));
}

// Signatures read from files, one copy for every process that names the same file and slice.
class SignatureFiles {
  public:
    explicit SignatureFiles(std::optional<std::filesystem::path> folder)
        : folder_(std::move(folder)) {}

    std::shared_ptr<const Bytes> signatureFor(const Reader& r, std::int32_t pid) {
        const auto architecture = r.child("architecture");
        // The zero byte separates the two parts of the key: file "a" with architecture "bc" gets a
        // different key from file "ab" with "c". Without an architecture the second part is empty,
        // which is an entry of its own even if the same slice would be chosen.
        const std::string key = r.child("signatureFile")->text() + '\0' +
                                (architecture ? architecture->text() : std::string());
        // held is a reference into the map, so assigning it below fills the cache. The entry is
        // set only after the size check has passed, which is why later processes sharing it need
        // no check. A message about an oversized file names the first process that asked for it.
        auto& held = held_[key];
        if (!held) {
            Bytes signature = signatureFromFile(r, folder_);
            checkSignatureSize(*r.child("signatureFile"), signature, pid);
            held = std::make_shared<const Bytes>(std::move(signature));
        }
        return held;
    }

  private:
    std::optional<std::filesystem::path> folder_;
    std::map<std::string, std::shared_ptr<const Bytes>> held_;
};

// Reads one entry of the process list. Optional members stay unset when their key is absent, while
// plain numbers fall back to 0 and flags to false. The pid was already read by readProcesses and
// serves here for the messages about signatures.
SnapshotContents::Process process(const Reader& r, std::int32_t pid, SignatureFiles& files) {
    r.dictionary();
    SnapshotContents::Process p;
    p.info.parentPid = int32Field(r, "ppid");
    p.info.traced = r.field<bool>("traced", false, [](const Reader& c) { return c.boolean(); });
    p.path = optionalText(r, "path");
    p.identity = optionalText(r, "identity");
    if (const auto status = r.child("csStatus")) p.csStatus = status->word();
    // The key is tested first because int32Field alone gives no sign of absence; a process without
    // cpuType keeps the member as it was constructed.
    if (r.child("cpuType")) p.cpuType = int32Field(r, "cpuType");
    p.cdHash = optionalData(r, "cdHash");
    if (p.cdHash && p.cdHash->size() != 20) r.child("cdHash")->fail("must hold 20 bytes");
    p.entitlements = optionalText(r, "entitlements");
    if (auto signature = optionalData(r, "signature")) {
        checkSignatureSize(*r.child("signature"), *signature, pid);
        p.signature = std::make_shared<const Bytes>(std::move(*signature));
    }
    if (r.child("signatureFile")) {
        // The test is on the pointer, not on the size, so even an empty inline signature conflicts
        // with a signatureFile.
        if (p.signature) r.fail("gives both signature and signatureFile");
        p.signature = files.signatureFor(r, pid);
    }
    // A thread group of 0 stands for "not given" here. readProcesses replaces it with the
    // process's own id, so an explicit tgid of 0 ends up the same way.
    p.info.threadGroup = r.child("tgid") ? int32Field(r, "tgid") : 0;
    p.info.threads = int32Field(r, "threads");
    if (const auto provenance = r.child("provenance"))
        p.provenance =
            snapshot_records::readRecord(snapshot_records::provenanceRecord(), *provenance);
    p.loaderVariables = texts(r, "loaderVariables");
    if (const auto traces = r.child("traces"))
        p.traces = snapshot_records::readRecord(snapshot_records::processTracesRecord(), *traces);
    p.code = readProcessCode(r);
    p.hidden = r.field<bool>("hidden", false, [](const Reader& c) { return c.boolean(); });
    return p;
}

// An absent key gives nullopt, so a probe that was not recorded stays distinct from one that was
// refused.
std::optional<SignatureVerdict> signatureVerdict(const Reader& r, std::string_view key) {
    const auto c = r.child(key);
    if (!c) return std::nullopt;
    if (c->text() == "accepted") return SignatureVerdict::Accepted;
    if (c->text() == "refused") return SignatureVerdict::Refused;
    c->fail("must be \"accepted\" or \"refused\"");
}

// What the device is: the format, its name and profile, its system and its sizes.
void readIdentity(const Reader& root, SnapshotContents& read) {
    // Versions from 1 to kSnapshotFormatVersion are accepted, and a snapshot without a version
    // passes unchecked. This comes before the other keys so that a newer file fails with the
    // message about its version, not with a complaint about some key this reader does not know how
    // to read.
    if (const auto version = root.child("formatVersion")) {
        const std::int64_t v = version->integer();
        if (v < 1) version->fail("must be 1 or later");
        if (v > kSnapshotFormatVersion) {
            version->fail("is " + std::to_string(v) +
                          ": the file was written by a newer Tarnwick, which this one (format " +
                          std::to_string(kSnapshotFormatVersion) + ") cannot read");
        }
    }
    read.name = root.field<std::string>("name", "", [](const Reader& c) { return c.text(); });
    if (const auto profile = root.child("profile")) {
        read.profile = profile->text();
        if (read.profile != "phone" && read.profile != "linux")
            profile->fail("must be \"phone\" or \"linux\"");
    }
    if (const auto u = root.child("uname")) {
        u->dictionary();
        // A field missing from a given uname becomes an empty text. When the whole uname is
        // absent, read.uname is left untouched.
        const auto text = [&](std::string_view key) {
            return u->field<std::string>(key, "", [](const Reader& c) { return c.text(); });
        };
        read.uname = UnameFields{text("sysname"), text("nodename"), text("release"),
                                 text("version"), text("machine")};
    }
    read.osVersion =
        root.field<std::string>("osVersion", "", [](const Reader& c) { return c.text(); });
    if (const auto partial = root.child("partialReading")) read.partialReading = partial->text();
    read.physicalMemory = u64Field(root, "physicalMemory");
    read.pageSize = root.field<std::uint64_t>("pageSize", 4096,
                                              [](const Reader& c) { return c.unsignedInteger(); });
    // Falls back to the page size just read, so pageSize has to be read before it. A snapshot
    // giving only pageSize 16384 gets 16384 for both, and one giving neither gets 4096 for both.
    read.kernelPageSize = root.field<std::uint64_t>(
        "kernelPageSize", read.pageSize, [](const Reader& c) { return c.unsignedInteger(); });
    if (const auto recorded = root.child("recordedAt")) {
        // Either a property-list date or a plain number of seconds since 1970 is accepted, and
        // both end up as seconds.
        if (const auto* date = recorded->value().asDate()) {
            read.recordedAt = date->secondsSince1970;
        } else {
            read.recordedAt = recorded->number();
        }
        // Years 1970 to 9999: a clock beyond them is no recording of a real device.
        if (!(*read.recordedAt >= 0 && *read.recordedAt <= 253402300799.0)) {
            // The range test is written as a negation so that a NaN, which compares false with
            // both bounds, is refused too. The upper bound is the last second of the year 9999 in
            // UTC.
            recorded->fail("must be a time between 1970 and 9999");
        }
    }
    read.documents =
        root.field<std::string>("documents", "/", [](const Reader& c) { return c.text(); });
}

// The kernel's variables and the running figures that the live rows sample.
void readCounters(const Reader& root, SnapshotContents& read) {
    if (const auto sysctl = root.child("sysctl")) {
        for (const auto& [key, value] : sysctl->dictionary()) {
            // The entry's Reader gets the parent's place plus the key, so a bad field is reported
            // under the variable it belongs to. Variable names contain dots themselves, so such a
            // place cannot be split back into keys at its dots.
            read.sysctl[key] = sysctlEntry(key, Reader(value, sysctl->where() + "." + key));
        }
    }
    if (const auto systems = root.child("fileSystems")) {
        for (const auto& [mount, value] : systems->dictionary()) {
            read.fileSystems[mount] = fileSystem(Reader(value, systems->where() + "." + mount));
        }
    }
    if (const auto load = root.child("loadAverages")) {
        if (load->array().size() != 3) load->fail("must hold the 1, 5 and 15 minute averages");
        read.loadAverages =
            std::array<double, 3>{load->at(0).number(), load->at(1).number(), load->at(2).number()};
    }
    if (const auto cpu = root.child("processorTicks")) {
        // base is required once processorTicks is given, as the steps are checked against it;
        // steps may be absent or empty.
        const auto base = cpu->child("base");
        if (!base) cpu->fail("must have a base tick array");
        read.tickBase = tickArray(*base);
        if (const auto steps = cpu->child("steps")) {
            for (std::size_t i = 0; i < steps->array().size(); ++i) {
                const Reader step = steps->at(i);
                read.tickSteps.push_back(tickArray(step));
                // Both lists are flattened, so equal sizes mean equal processor counts. A base of
                // two processors holds 8 numbers, and a step of one processor holds 4 and is
                // refused.
                if (read.tickSteps.back().size() != read.tickBase.size()) {
                    step.fail("must list as many processors as the base");
                }
            }
        }
    }
    if (const auto vm = root.child("vmStatistics")) {
        for (std::size_t i = 0; i < vm->array().size(); ++i)
            read.vmSamples.push_back(vmSample(vm->at(i)));
    }
}

// The files the checks ask about, each with its type.
void readFiles(const Reader& root, SnapshotContents& read) {
    if (const auto files = root.child("files")) {
        for (const auto& [path, value] : files->dictionary()) {
            const Reader entry(value, files->where() + "." + path);
            SnapshotContents::FileEntry file;
            // A dictionary describes a symbolic link and the other types are plain texts. The kind
            // is tested first because the branches below read the entry as text. For "file" no
            // branch assigns a type, so the entry keeps the default type of FileEntry.
            if (value.asDictionary()) {
                file.type = FileType::SymbolicLink;
                const auto target = entry.child("link");
                if (!target) entry.fail("must name its target as {link = path}");
                file.linkTarget = target->text();
            } else if (entry.text() == "directory") {
                file.type = FileType::Directory;
            } else if (entry.text() == "other") {
                file.type = FileType::Other;
            } else if (entry.text() != "file") {
                entry.fail("must be \"file\", \"directory\", \"other\" or {link = path}");
            }
            read.files[path] = file;
        }
    }
}

// The processes with their signatures (a signature may be a file beside the recording), and
// the packages the checks ask about.
void readProcesses(const Reader& root, SnapshotContents& read,
                   std::optional<std::filesystem::path> folder) {
    if (const auto list = root.child("processes")) {
        // One cache serves the whole loop, so processes running the same binary share a single
        // signature in memory. The shared pointers in read keep those bytes alive after the cache
        // is gone.
        SignatureFiles signatureFiles(std::move(folder));
        for (std::size_t i = 0; i < list->array().size(); ++i) {
            const Reader entry = list->at(i);
            entry.dictionary();
            const auto pid = entry.child("pid");
            if (!pid) entry.fail("must give its pid");
            // The qualified name is needed because the local pid hides the function.
            const std::int32_t id = snapshot_reading::pid(*pid);
            // This has to come before the assignment, since operator[] would silently replace the
            // first process with the second.
            if (read.processes.contains(id)) pid->fail("is listed twice");
            read.processes[id] = process(entry, id, signatureFiles);
            // A process without a thread group leads its own: pid 42 without tgid gets thread
            // group 42.
            if (read.processes[id].info.threadGroup == 0) read.processes[id].info.threadGroup = id;
        }
    }
    if (const auto packages = root.child("packages")) {
        // try_emplace leaves an existing entry alone, so the first package given for a path stays.
        // recordHostTraces follows the same rule when it writes this key.
        for (const auto& [path, package] : packages->dictionary())
            read.packages.try_emplace(path, Reader(package, packages->where() + "." + path).text());
    }
}

// Tarnwick's own process and the probes it made of the device.
void readApplication(const Reader& root, SnapshotContents& read) {
    if (const auto app = root.child("application")) {
        app->dictionary();
        if (const auto pid = app->child("pid")) read.ownPid = snapshot_reading::pid(*pid);
        if (const auto images = app->child("images")) {
            for (std::size_t i = 0; i < images->array().size(); ++i)
                read.loadedImages.push_back(images->at(i).text());
        }
        if (const auto unlinked = app->child("unlinkedImages")) {
            for (std::size_t i = 0; i < unlinked->array().size(); ++i)
                read.unlinkedImages.push_back(unlinked->at(i).text());
        }
    }
    if (const auto probes = root.child("probes")) {
        probes->dictionary();
        // A probe that was not recorded reads as false, the same as one that failed. The two
        // signature verdicts, largestPid and taskCount are read separately, so their members are
        // written only when there is something to say or are explicitly unset.
        const auto flag = [&](std::string_view key) {
            return probes->field<bool>(key, false, [](const Reader& c) { return c.boolean(); });
        };
        read.forkAllowed = flag("fork");
        read.processListing = flag("processListing");
        read.kernelTaskAvailable = flag("kernelTask");
        read.genuineSignature = signatureVerdict(*probes, "genuineSignature");
        if (const auto largest = probes->child("largestPid"))
            read.largestPid = snapshot_reading::pid(*largest);
        if (const auto tasks = probes->child("taskCount"))
            read.taskCount = static_cast<std::int64_t>(tasks->unsignedInteger());
        read.alteredSignature = signatureVerdict(*probes, "alteredSignature");
    }
}

}  // namespace

SnapshotContents readSnapshot(const Value& snapshot, std::optional<std::filesystem::path> folder) {
    SnapshotContents read;
    const Reader root(snapshot, "snapshot");
    root.dictionary();
    // The identity goes first because it holds the version check; the sections after it assume a
    // format this reader knows.
    readIdentity(root, read);
    readCounters(root, read);
    readFiles(root, read);
    readProcesses(root, read, std::move(folder));
    for (const auto& trace : traceTable())
        trace.read(root, read);
    readApplication(root, read);
    return read;
}

SnapshotContents readSnapshotFile(const std::filesystem::path& path) {
    try {
        // A bare file name such as "device.plist" has an empty parent path, so "." stands in for
        // it and the files it names are looked up in the current directory.
        return readSnapshot(readPropertyListFile(path), path.has_parent_path()
                                                            ? path.parent_path()
                                                            : std::filesystem::path("."));
    } catch (const SnapshotError& e) {
        // The reader's message names the key but not the file, so the path is put in front here.
        // The other handlers turn a malformed list and a lack of memory into SnapshotError as
        // well, which spares callers from catching those types.
        throw SnapshotError(path.string() + ": " + e.what());
    } catch (const PropertyListError& e) {
        throw SnapshotError(e.what());
    } catch (const std::bad_alloc&) {
        throw SnapshotError(path.string() + ": not enough memory to read the snapshot");
    }
}

}  // namespace tarnwick
