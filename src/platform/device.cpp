/*
 * Keeps the process-wide backend in one function-local pointer, created on first use;
 * currentDevice throws std::logic_error until setCurrentDevice has stored one.
 */
#include "platform/device.hpp"

#include <stdexcept>

namespace tarnwick {
namespace {
std::shared_ptr<Device>& slot() {
    static std::shared_ptr<Device> device;
    return device;
}
}  // namespace

Device& currentDevice() {
    if (!slot()) throw std::logic_error("no device backend chosen");
    return *slot();
}

bool hasCurrentDevice() {
    return slot() != nullptr;
}

void setCurrentDevice(std::shared_ptr<Device> device) {
    slot() = std::move(device);
}

}  // namespace tarnwick
