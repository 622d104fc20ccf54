// How far the live host's kernel guards its own code: its taint, its modules' marks, module
// signing, lockdown and Secure Boot.

#include "foundation/bounded_file.hpp"
#include "platform/linux/kernel/kernel_collectors.hpp"
#include "platform/linux/packages/integrity_parsers.hpp"
#include "platform/linux/processes/proc_parsers.hpp"

namespace tarnwick {
namespace {

// The firmware's variable that says whether it booted with Secure Boot on.
const char* const kSecureBootVariable =
    "firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";
// Each of these is a line or a few bytes.
constexpr std::size_t kSettingLimit = 64u << 10;

std::optional<std::string> sysText(const HostContext& host, const std::string& relative) {
    return readBoundedFileOrNothing(host.roots().sys / relative, kSettingLimit);
}

}  // namespace

Answer<KernelIntegrity> collectKernelIntegrity(HostContext& host) {
    KernelIntegrity integrity;
    if (const auto taint = host.procText("sys/kernel/tainted")) {
        if (const auto value = linux_text::firstInteger(*taint); value && *value >= 0)
            integrity.taint = static_cast<std::uint64_t>(*value);
    }
    if (const auto modules = host.procText("modules"))
        integrity.markedModules = linux_text::markedModules(*modules);
    if (const auto enforced = sysText(host, "module/parameters/sig_enforce"))
        integrity.moduleSignaturesEnforced = linux_text::yesOrNo(*enforced);
    if (const auto lockdown = sysText(host, "kernel/security/lockdown"))
        integrity.lockdown = linux_text::lockdownMode(*lockdown);
    if (const auto variable = sysText(host, kSecureBootVariable))
        integrity.secureBoot = linux_text::secureBootState(*variable);
    return integrity;
}

}  // namespace tarnwick
