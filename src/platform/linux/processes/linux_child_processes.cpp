// The children each thread of a process names: the kernel's account of who started whom, which a
// process hidden from the /proc listing keeps in its parent's.

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/proc_parsers.hpp"

namespace tarnwick {
namespace {

// Eleven bytes a child: a thread with more than 90,000 children is past any real one's.
constexpr std::size_t kChildrenLimit = 1u << 20;

}  // namespace

std::vector<std::int32_t> LinuxDevice::childProcessIds(std::int32_t pid) {
    const auto tasks = host_.roots().proc / std::to_string(pid) / "task";
    direct::FolderEntries dir(
        direct::open(tasks.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    std::vector<std::int32_t> children;
    if (!dir.isOpen()) return children;
    while (const dirent* entry = dir.next()) {
        if (entry->d_name[0] == '.') continue;
        const auto text =
            readBoundedFileOrNothing(tasks / entry->d_name / "children", kChildrenLimit);
        if (!text) continue;
        for (const std::int32_t child : linux_text::childPids(*text))
            children.push_back(child);
    }
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

}  // namespace tarnwick
