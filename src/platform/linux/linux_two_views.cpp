// Where the host keeps one truth in two places, both are read and compared: a difference is what
// an intruder's move to hide something leaves.

#include "foundation/bounded_file.hpp"
#include "platform/linux/account_views.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/trace_parsers.hpp"

namespace tarnwick {

std::vector<std::string> LinuxDevice::accountsOnlyInShadow() {
    const auto passwd =
        readBoundedFileOrNothing(roots_.etc / "passwd", linux_text::kAccountFileLimit);
    const auto shadow =
        readBoundedFileOrNothing(roots_.etc / "shadow", linux_text::kAccountFileLimit);
    if (!passwd || !shadow) return {};
    return linux_text::namesOnlyInShadow(*passwd, *shadow);
}

}  // namespace tarnwick
