/*
 * Turns a kernel's taint bits, module marks and boot settings into report lines.
 * judgeKernelIntegrity sorts them into two lists: conditions that count, and marks of listed
 * modules that only give context. kernelIntegrityLines calls it and joins the lists, counted ones
 * first. Both work on the values passed in and keep no state.
 */
#include "checks/kernel_integrity_rule.hpp"

#include <cstdint>
#include <tuple>

#include "foundation/format.hpp"

namespace tarnwick {
namespace {

constexpr std::uint64_t kForcedLoad = 1u << 1;
constexpr std::uint64_t kForcedUnload = 1u << 3;
constexpr std::uint64_t kOutOfTree = 1u << 12;
constexpr std::uint64_t kUnsigned = 1u << 13;

bool someModuleCarries(const KernelIntegrity& k, char mark) {
    for (const auto& [name, marks] : k.markedModules) {
        if (marks.find(mark) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

KernelIntegrityFindings judgeKernelIntegrity(const KernelIntegrity& k) {
    KernelIntegrityFindings findings;
    // An absent taint value becomes 0, so it yields no taint line.
    const std::uint64_t taint = k.taint.value_or(0);
    if (taint & kForcedLoad)
        findings.weaknesses.push_back(
            format("Kernel taint F (tainted = %llu): a module was loaded by force", taint));
    if (taint & kForcedUnload)
        findings.weaknesses.push_back(
            format("Kernel taint R (tainted = %llu): a module was removed by force", taint));
    // These two bits count only when no listed module carries the same letter. With taint 12288
    // (4096 + 8192) and one module marked O, the O bit is accounted for and only E adds a line.
    for (const auto& [bit, mark, what] : {std::tuple{kOutOfTree, 'O', "an out-of-tree module"},
                                          std::tuple{kUnsigned, 'E', "an unsigned module"}}) {
        if ((taint & bit) && !someModuleCarries(k, mark)) {
            findings.weaknesses.push_back(
                format("Kernel taint %s (tainted = %llu): %s was loaded and no listed module "
                       "carries its mark (hidden or removed)",
                       std::string(1, mark), taint, what));
        }
    }
    for (const auto& [name, marks] : k.markedModules)
        findings.mentions.push_back(format("Module %s carries taint marks %s", name, marks));
    // An absent Secure Boot value is treated as off, and then neither setting below is looked at.
    if (k.secureBoot.value_or(false)) {
        if (k.lockdown == "none")
            findings.weaknesses.push_back("Secure Boot is on but kernel lockdown is \"none\"");
        if (k.moduleSignaturesEnforced == false)
            findings.weaknesses.push_back(
                "Secure Boot is on but module signatures are not enforced (sig_enforce N)");
    }
    return findings;
}

std::vector<std::string> kernelIntegrityLines(const KernelIntegrity& integrity) {
    auto findings = judgeKernelIntegrity(integrity);
    // Context alone must not produce output: a host with only marked, listed modules returns an
    // empty list.
    if (findings.weaknesses.empty()) return {};
    findings.weaknesses.insert(findings.weaknesses.end(), findings.mentions.begin(),
                               findings.mentions.end());
    return findings.weaknesses;
}

}  // namespace tarnwick
