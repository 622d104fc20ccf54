#include "platform/linux/served_path_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <deque>

#include "platform/linux/served_mounts.hpp"

namespace tarnwick {
namespace {

// The kernel's limit of links followed in one lookup (MAXSYMLINKS).
constexpr int kLinkLimit = 40;

std::deque<std::string> componentsOf(std::string_view path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

ServedPathCheck::ServedPathCheck(std::vector<std::string> mountPoints)
    : mountPoints_(std::move(mountPoints)) {}

const ServedPathCheck::Entry& ServedPathCheck::entryOf(const std::string& path) {
    if (const auto known = entries_.find(path); known != entries_.end()) return known->second;
    Entry entry{Entry::There, {}};
    struct ::stat s {};
    if (::lstat(path.c_str(), &s) != 0) {
        entry.kind = Entry::Missing;
    } else if (S_ISLNK(s.st_mode)) {
        std::array<char, 4096> target{};
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        // A target that cannot be read is no way onto a mount: the kernel fails there too.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            entry.kind = Entry::Missing;
        } else {
            entry = {Entry::Link, std::string(target.data(), static_cast<std::size_t>(n))};
        }
    }
    return entries_[path] = std::move(entry);
}

std::string ServedPathCheck::mountOf(std::string_view path, bool followLast) {
    if (mountPoints_.empty() || !path.starts_with('/')) return {};
    if (auto point = linux_text::servedMountOf(mountPoints_, path); !point.empty()) return point;
    // Walk the path as the kernel does: `walked` never holds a link, so comparing it with the
    // mount points is exact, and it is compared before it is looked at.
    std::string walked;
    std::deque<std::string> rest = componentsOf(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            walked.resize(walked.rfind('/') == std::string::npos ? 0 : walked.rfind('/'));
            continue;
        }
        const std::string next = walked + "/" + part;
        if (auto point = linux_text::servedMountOf(mountPoints_, next); !point.empty())
            return point;
        if (rest.empty() && !followLast) return {};
        const Entry& entry = entryOf(next);
        if (entry.kind == Entry::Missing) return {};
        if (entry.kind == Entry::There) {
            walked = next;
            continue;
        }
        if (++links > kLinkLimit) return {};
        auto target = componentsOf(entry.target);
        if (entry.target.starts_with('/')) walked.clear();
        rest.insert(rest.begin(), target.begin(), target.end());
    }
    return {};
}

}  // namespace tarnwick
