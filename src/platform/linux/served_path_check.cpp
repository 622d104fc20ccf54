#include "platform/linux/served_path_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "foundation/direct_calls.hpp"
#include "platform/linux/served_mounts.hpp"

namespace tarnwick {
namespace {

// The kernel's limit of links followed in one lookup (MAXSYMLINKS).
constexpr int kLinkLimit = 40;

}  // namespace

ServedPathCheck::ServedPathCheck(std::vector<std::string> mountPoints)
    : mountPoints_(std::move(mountPoints)) {}

const PathStep& ServedPathCheck::stepOf(const std::string& path) {
    if (const auto known = steps_.find(path); known != steps_.end()) return known->second;
    PathStep step{PathStep::Other, {}};
    struct ::stat s {};
    if (direct::lstat(path.c_str(), &s) != 0) {
        step.kind = PathStep::Missing;
    } else if (S_ISDIR(s.st_mode)) {
        step.kind = PathStep::Folder;
    } else if (S_ISLNK(s.st_mode)) {
        std::array<char, 4096> target{};
        const ssize_t n = direct::readlink(path.c_str(), target.data(), target.size());
        // A target that cannot be read is no way onto a mount: the kernel fails there too.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            step.kind = PathStep::Missing;
        } else {
            step = {PathStep::Link, std::string(target.data(), static_cast<std::size_t>(n))};
        }
    }
    return steps_[path] = std::move(step);
}

std::string ServedPathCheck::mountOf(std::string_view path, bool followLast) {
    if (mountPoints_.empty() || !path.starts_with('/')) return {};
    // Each real path on the way holds no link, so comparing it with the mount points is exact;
    // it is compared before it is looked at.
    std::string found = linux_text::servedMountOf(mountPoints_, path);
    if (!found.empty()) return found;
    walkPath(
        path, followLast, kLinkLimit,
        [&](const std::string& next) {
            found = linux_text::servedMountOf(mountPoints_, next);
            return !found.empty();
        },
        [&](const std::string& next) { return stepOf(next); });
    return found;
}

}  // namespace tarnwick
