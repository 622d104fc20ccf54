/*
 * Filters an environment down to its LD_PRELOAD and LD_AUDIT entries as it is read, so its size
 * does not matter. Each chunk is cut at its NUL bytes, and an entry split between chunks is
 * carried over in the scan's state, so chunks must be fed in order.
 */
#include "platform/linux/processes/loader_environment.hpp"

#include <fcntl.h>

#include <array>
#include <cerrno>

#include "foundation/direct_calls.hpp"

namespace tarnwick::linux_text {
namespace {

constexpr std::string_view kLoaderNames[] = {"LD_PRELOAD=", "LD_AUDIT="};

// Whether the entry's start is, or may still become, one of the loader's.
bool mayBeLoaderEntry(std::string_view start) {
    for (const std::string_view name : kLoaderNames) {
        // The second test keeps a cut-off start: "LD_P" may still become LD_PRELOAD=, while "LD_L"
        // fits neither name.
        if (start.starts_with(name) || name.starts_with(start)) return true;
    }
    return false;
}

bool isLoaderEntry(std::string_view entry) {
    for (const std::string_view name : kLoaderNames) {
        if (entry.starts_with(name)) return true;
    }
    return false;
}

}  // namespace

void LoaderEntryScan::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        take(bytes.substr(0, end));
        if (end == std::string_view::npos) return;
        endEntry();
        bytes.remove_prefix(end + 1);
    }
}

void LoaderEntryScan::take(std::string_view part) {
    if (dropping_) return;
    // A longer entry is cut at the limit but still kept; current_ never exceeds it, so the
    // subtraction cannot wrap.
    current_.append(part.substr(0, kMostLoaderEntry - current_.size()));
    if (!mayBeLoaderEntry(current_)) {
        dropping_ = true;
        current_.clear();
    }
}

void LoaderEntryScan::endEntry() {
    // Checked again because an entry may end early, as "LD_PRE" does.
    if (!dropping_ && isLoaderEntry(current_)) {
        kept_ += current_;
        kept_ += '\0';
    }
    current_.clear();
    dropping_ = false;
}

std::string LoaderEntryScan::entries() const {
    // Counts a last entry that has no closing NUL.
    return !dropping_ && isLoaderEntry(current_) ? kept_ + current_ : kept_;
}

}  // namespace tarnwick::linux_text

namespace tarnwick {

std::string loaderEntriesOfEnvironment(const std::filesystem::path& environ) {
    const int fd = direct::open(environ.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    linux_text::LoaderEntryScan scan;
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t n = direct::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the scan like end of file, keeping what was found.
        if (n <= 0) break;
        scan.feed({chunk.data(), static_cast<std::size_t>(n)});
    }
    direct::close(fd);
    return scan.entries();
}

}  // namespace tarnwick
