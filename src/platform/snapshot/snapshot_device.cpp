#include "platform/snapshot/snapshot_device.hpp"

#include <cmath>

#include "foundation/clock.hpp"
#include "foundation/path_walk.hpp"
#include "platform/records.hpp"
#include "platform/snapshot/snapshot_file.hpp"

namespace tarnwick {
namespace {

// The SuperBlob as the kernel hands it out: up to its own length (at least its 8-byte header),
// so that no answer writes past the extent its reader clears before the next query.
Bytes superBlobOf(const Bytes& signature) {
    // Bytes 4 to 7 hold the length in big-endian order: 00 00 01 00 reads as 256. The loop also
    // stops at the end of a signature shorter than its header.
    std::uint32_t length = 0;
    for (std::size_t i = 4; i < 8 && i < signature.size(); ++i)
        length = length << 8 | signature[i];
    // With 300 bytes of signature, a stated length of 256 keeps 256, a length of 0 keeps 8 and a
    // length of 1000 keeps all 300.
    const std::size_t kept =
        std::min<std::size_t>(signature.size(), std::max<std::uint32_t>(length, 8));
    return Bytes(signature.begin(), signature.begin() + static_cast<std::ptrdiff_t>(kept));
}

}  // namespace

// openedAt_ is the zero point for vmStatistics and currentTime. The contents are complete by the
// time it is set, so the time spent reading a snapshot does not count.
SnapshotDevice::SnapshotDevice(SnapshotContents contents)
    : contents_(std::move(contents)), openedAt_(Clock::current().now()) {}

SnapshotDevice::SnapshotDevice(const Value& snapshot, std::optional<std::filesystem::path> folder)
    : SnapshotDevice(readSnapshot(snapshot, std::move(folder))) {}

std::optional<std::vector<std::int32_t>> SnapshotDevice::processIds() {
    // No listing at all is a failed query, which differs from a listing that turns out empty.
    if (!contents_.processListing) return std::nullopt;
    std::vector<std::int32_t> pids;
    pids.reserve(contents_.processes.size());
    for (const auto& [pid, p] : contents_.processes) {
        // A hidden process is missing only from this list; the queries by process id still answer
        // for it, so a caller can find the difference.
        if (!p.hidden) pids.push_back(pid);
    }
    return pids;
}

std::optional<Provenance> SnapshotDevice::provenance(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    // An unknown process and a known one without a recorded provenance give the same empty answer.
    return it == contents_.processes.end() ? std::nullopt : it->second.provenance;
}

std::optional<ProcessTraces> SnapshotDevice::processTraces(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::nullopt : it->second.traces;
}

std::vector<std::uint64_t> SnapshotDevice::socketsOfProcess(std::int32_t pid) {
    const auto it = contents_.socketsByPid.find(pid);
    return it == contents_.socketsByPid.end() ? std::vector<std::uint64_t>{} : it->second;
}

std::optional<std::string> SnapshotDevice::packageOfPath(const std::string& path) {
    const auto it = contents_.packages.find(path);
    if (it == contents_.packages.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> SnapshotDevice::loaderVariables(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::vector<std::string>{}
                                           : it->second.loaderVariables;
}

std::vector<std::int32_t> SnapshotDevice::answeringIds(std::int32_t last) {
    // Only an id the recording holds can answer: those are asked, not every id up to the largest
    // a recording claims.
    std::vector<std::int32_t> ids;
    for (const auto& [pid, process] : contents_.processes) {
        if (pid >= 1 && pid <= last && processAnswers(pid)) ids.push_back(pid);
    }
    return ids;  // ascending, as the map holds them
}

std::optional<ProcessInfo> SnapshotDevice::processInfo(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    if (it == contents_.processes.end()) return std::nullopt;
    return it->second.info;
}

std::vector<std::int32_t> SnapshotDevice::childProcessIds(std::int32_t pid) {
    if (!children_) {
        children_.emplace();
        for (const auto& [child, p] : contents_.processes) {
            if (p.info.parentPid != child) (*children_)[p.info.parentPid].push_back(child);
        }
    }
    const auto it = children_->find(pid);
    return it == children_->end() ? std::vector<std::int32_t>{} : it->second;
}

std::optional<std::string> SnapshotDevice::executablePath(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::nullopt : it->second.path;
}

std::optional<std::int32_t> SnapshotDevice::cpuType(std::int32_t pid) {
    const auto it = contents_.processes.find(pid);
    return it == contents_.processes.end() ? std::nullopt : it->second.cpuType;
}

std::optional<Bytes> SnapshotDevice::codeSigning(std::int32_t pid, CodeSigningQuery query) {
    const auto it = contents_.processes.find(pid);
    if (it == contents_.processes.end()) return std::nullopt;
    const SnapshotContents::Process& p = it->second;
    // Byte order and framing differ by query: the status is four little-endian bytes, the identity
    // and entitlements get a header from records.cpp, and the hash is returned as recorded.
    switch (query) {
        case CodeSigningQuery::Status: {
            if (!p.csStatus) return std::nullopt;
            Bytes status(4, 0);
            putLittleEndian(status, 0, *p.csStatus);
            return status;
        }
        case CodeSigningQuery::Identity:
            if (!p.identity) return std::nullopt;
            return identityBlob(*p.identity);
        case CodeSigningQuery::CdHash:
            return p.cdHash;
        case CodeSigningQuery::Entitlements:
            if (!p.entitlements) return std::nullopt;
            return codeSigningBlob(0xFADE7171, *p.entitlements);
        case CodeSigningQuery::Blob:
            // The signature may be shared between processes, so the answer is a trimmed copy and
            // the shared bytes stay untouched.
            return p.signature ? std::optional<Bytes>(superBlobOf(*p.signature)) : std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<SnapshotDevice> SnapshotDevice::open(const std::filesystem::path& path) {
    return std::make_shared<SnapshotDevice>(readSnapshotFile(path));
}

std::optional<Bytes> SnapshotDevice::sysctlValue(std::string_view name) {
    const auto it = contents_.sysctl.find(name);
    if (it == contents_.sysctl.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::uint32_t>> SnapshotDevice::processorLoadTicks() {
    if (contents_.tickBase.empty()) return std::nullopt;
    // The first query reads the base; each later one adds the next recorded step, in a cycle.
    // A new base (the contents changed) starts the replay again.
    if (tickQueries_ == 0 || replayedBase_ != contents_.tickBase) {
        replayedBase_ = contents_.tickBase;
        tickQueries_ = 0;
        ticks_ = contents_.tickBase;
    } else if (!contents_.tickSteps.empty()) {
        // tickQueries_ is at least 1 here, so the second query uses step 0. With base 100 and
        // steps 10 and 20 the answers run 100, 110, 130, 140: the steps repeat but the counters
        // keep growing.
        const auto& step = contents_.tickSteps[(tickQueries_ - 1) % contents_.tickSteps.size()];
        for (std::size_t i = 0; i < std::min(ticks_.size(), step.size()); ++i)
            ticks_[i] += step[i];
    }
    ++tickQueries_;
    return ticks_;
}

std::optional<VmStatistics> SnapshotDevice::vmStatistics() {
    // This check also keeps the remainder below from dividing by zero.
    if (contents_.vmSamples.empty()) return std::nullopt;
    // One recorded sample per second, in a cycle, so every row of one redraw sees the same one.
    const double elapsed = std::max(0.0, Clock::current().now() - openedAt_);
    // The fraction of a second is dropped: after 7.9 seconds with 3 samples, 7 % 3 picks sample 1.
    // Elapsed time is held at 0 or more because a negative double cannot be converted to an
    // unsigned index.
    return contents_.vmSamples[static_cast<std::size_t>(elapsed) % contents_.vmSamples.size()];
}

std::optional<FileSystemStats> SnapshotDevice::fileSystemStats(const std::string& path) {
    // The file system mounted at the longest mount point that contains the path.
    const FileSystemStats* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [mount, stats] : contents_.fileSystems) {
        // For "/data/log" the mounts "/" and "/data" match, but "/dat" does not, since the next
        // character is not a slash. The index stays in range because equality is tested first, so
        // a path that starts with the mount is longer than it.
        const bool contains =
            path == mount || mount == "/" || (path.starts_with(mount) && path[mount.size()] == '/');
        if (contains && (!best || mount.size() > bestLength)) {
            best = &stats;
            bestLength = mount.size();
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

double SnapshotDevice::currentTime() {
    const double now = Clock::current().now();
    // The recorded time runs on with the clock: recorded at 1000, opened at 50 and asked at 53,
    // the device says 1003.
    return contents_.recordedAt ? *contents_.recordedAt + (now - openedAt_) : now;
}

std::optional<std::string> SnapshotDevice::linkTarget(const std::string& path) {
    const auto it = contents_.files.find(path);
    // The path is looked up exactly as given; links in its leading folders are not resolved here,
    // unlike in fileType.
    if (it == contents_.files.end() || it->second.type != FileType::SymbolicLink)
        return std::nullopt;
    return it->second.linkTarget;
}

bool SnapshotDevice::impliedDirectory(const std::string& path) const {
    // A folder that is not listed itself exists when something listed lies inside it.
    const std::string prefix = path + "/";
    // Keys are sorted, so the first one not below the prefix decides for all. The slash in the
    // prefix keeps "/etc2/a" from implying "/etc".
    const auto below = contents_.files.lower_bound(prefix);
    return below != contents_.files.end() && below->first.starts_with(prefix);
}

std::optional<FileType> SnapshotDevice::fileType(const std::string& path, bool followLinks) {
    // Resolved as the kernel resolves a path; a loop or a chain longer than the kernel follows
    // does not exist.
    constexpr int kMaxLinks = 32;
    const auto end = walkPath(path, followLinks, kMaxLinks, nullptr, [&](const std::string& at) {
        const auto it = contents_.files.find(at);
        if (it == contents_.files.end())
            return PathStep{impliedDirectory(at) ? PathStep::Folder : PathStep::Missing, {}};
        switch (it->second.type) {
            case FileType::Directory:
                return PathStep{PathStep::Folder, {}};
            case FileType::SymbolicLink:
                return PathStep{PathStep::Link, it->second.linkTarget};
            default:
                return PathStep{PathStep::Other, {}};
        }
    });
    if (end.kind != PathWalkEnd::Reached) return std::nullopt;
    const auto it = contents_.files.find(end.path);
    // The root, and a folder that only the paths below it imply.
    return it == contents_.files.end() ? FileType::Directory : it->second.type;
}

}  // namespace tarnwick
