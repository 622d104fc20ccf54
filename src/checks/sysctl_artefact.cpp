#include "checks/sysctl_artefact.hpp"

#include <cstring>

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SysctlArtefact", &SysctlArtefact::load);

// The mandatory-access-control policy's enforcement switches: a jailbroken kernel turns them off
// to let unsigned code and sandbox escapes through. Each instance expects the value 1.
constexpr const char* kSettings[] = {
    "security.mac.device_enforce",   "security.mac.pipe_enforce",
    "security.mac.posixsem_enforce", "security.mac.posixshm_enforce",
    "security.mac.proc_enforce",     "security.mac.socket_enforce",
    "security.mac.system_enforce",   "security.mac.sysvmsg_enforce",
    "security.mac.sysvsem_enforce",  "security.mac.sysvshm_enforce",
    "security.mac.vm_enforce",       "security.mac.vnode_enforce",
};

// The setting as an integer of the width the kernel stores it in.
std::optional<std::int64_t> integerSetting(const std::string& name) {
    std::size_t size = 0;
    if (sysctlbyname(name.c_str(), nullptr, &size, nullptr, 0) != 0) return std::nullopt;
    if (size == 4) {
        std::int32_t value = 0;
        if (sysctlbyname(name.c_str(), &value, &size, nullptr, 0) != 0) return std::nullopt;
        return value;
    }
    if (size == 8) {
        std::int64_t value = 0;
        if (sysctlbyname(name.c_str(), &value, &size, nullptr, 0) != 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

SysctlArtefact::SysctlArtefact(std::string sysctl, std::int64_t expectedResult, int orderNr)
    : sysctl_(std::move(sysctl)), expectedResult_(expectedResult), orderNr_(orderNr) {}

void SysctlArtefact::load() {
    int order = 900;
    for (const char* name : kSettings)
        addArtefactToRegistry(std::make_shared<SysctlArtefact>(name, 1, order++));
}

Text SysctlArtefact::uuid() {
    return format("vexmoor.artefact.sysctl.%@.%lld", sysctl_,
                  static_cast<long long>(expectedResult_));
}

Text SysctlArtefact::titleFactPassed() {
    return format("SysCtl \"%@\" is %@", sysctl_, expectedResult_ ? "enabled" : "disabled");
}

Text SysctlArtefact::titleFactFailed() {
    return format("SysCtl \"%@\" is %@", sysctl_, expectedResult_ ? "disabled" : "enabled");
}

bool SysctlArtefact::getFact() {
    const auto value = integerSetting(sysctl_);
    if (!value) {
        // A switch that cannot be read cannot be confirmed on; say why it counts as off.
        setDetails(std::vector<std::string>{"This device has no readable setting " + sysctl_});
        return false;
    }
    return *value == expectedResult_;
}

}  // namespace tarnwick
