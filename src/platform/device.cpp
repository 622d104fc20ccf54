/*
 * Holds the one device backend the program asks, and answers the queries that follow from a
 * backend's own processInfo, processAnswers and packageOfPath.
 */
#include "platform/device.hpp"

#include <stdexcept>

#include "platform/asked_questions.hpp"

namespace tarnwick {

std::optional<std::string> Device::packageOfFile(const std::string& path) {
    // Noted before the backend is asked, so a path without a package is recorded too.
    if (auto* asked = questionsBeingRecorded()) asked->packagePaths.insert(path);
    return packageOfPath(path);
}

namespace {
std::shared_ptr<Device>& slot() {
    static std::shared_ptr<Device> device;
    return device;
}
}  // namespace

std::vector<std::int32_t> Device::answeringIds(std::int32_t last) {
    std::vector<std::int32_t> ids;
    for (std::int32_t pid = 1; pid <= last; ++pid) {
        if (processAnswers(pid)) ids.push_back(pid);
    }
    return ids;
}

std::optional<std::int32_t> Device::parentOf(std::int32_t pid) {
    const auto info = processInfo(pid);
    if (!info) return std::nullopt;
    return info->parentPid;
}

std::optional<std::int32_t> Device::threadGroupOf(std::int32_t pid) {
    const auto info = processInfo(pid);
    // A 0 means the device does not say, so it must not pass for a pid.
    if (!info || info->threadGroup == 0) return std::nullopt;
    return info->threadGroup;
}

std::int32_t Device::threadCountOf(std::int32_t pid) {
    const auto info = processInfo(pid);
    return info ? info->threads : 0;
}

Device& currentDevice() {
    if (!slot()) throw std::logic_error("no device backend chosen");
    return *slot();
}

bool hasCurrentDevice() {
    return slot() != nullptr;
}

void setCurrentDevice(std::shared_ptr<Device> device) {
    // References from currentDevice() do not keep the former backend alive, so hold none across
    // this call.
    slot() = std::move(device);
}

}  // namespace tarnwick
