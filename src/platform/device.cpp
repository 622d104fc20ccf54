#include "platform/device.hpp"

#include <stdexcept>
#include <utility>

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

std::shared_ptr<Device> setCurrentDevice(std::shared_ptr<Device> device) {
    return std::exchange(slot(), std::move(device));
}

}  // namespace tarnwick
