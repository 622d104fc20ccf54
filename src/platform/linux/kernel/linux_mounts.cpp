// The live host's mount table, as its own process sees it.

#include "platform/linux/host_text.hpp"
#include "platform/linux/kernel/kernel_collectors.hpp"
#include "platform/linux/processes/running_code_parsers.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kTableLimit = 16u << 20;

}  // namespace

Answer<std::vector<Mount>> collectMounts(HostContext& host) {
    auto text =
        hostText(host.roots().proc / "self" / "mountinfo", "/proc/self/mountinfo", kTableLimit);
    if (!text) return text.why();
    return linux_text::mounts(*text);
}

}  // namespace tarnwick
