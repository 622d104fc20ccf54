/*
 * Feeds hand-built values to two rule functions and checks what they conclude, with no device or
 * artefact involved. judgeKernelIntegrity is run over a table of kernel states and judged by how
 * many weaknesses and mentions come back. vanishedProgram gets one Provenance at a time, altered
 * between calls, to tell apart three outcomes: no finding, a finding that is named only, and a
 * finding that counts.
 */
#include <gtest/gtest.h>

#include "checks/kernel_integrity_rule.hpp"
#include "checks/vanished_program_rule.hpp"

namespace tarnwick {
namespace {

TEST(IntrusionRules, KernelTaintCountsOnlyForcedOrHiddenModules) {
    struct Case {
        const char* what;
        KernelIntegrity integrity;
        std::size_t weaknesses;
    };
    const std::vector<std::pair<std::string, std::string>> dkms{{"vboxdrv", "OE"}};
    // The two middle rows share the mask (1u << 12) | (1u << 13) = 12288: with vboxdrv listed it
    // gives 0 weaknesses, with no module listed each bit counts and it gives 2. Likewise false and
    // "none" give 0 in the first row but 2 once Secure Boot is true.
    const Case cases[] = {
        {"clean", {0, {}, false, "none", false}, 0},
        {"proprietary driver and a warning", {(1u << 0) | (1u << 9), {}, {}, {}, {}}, 0},
        {"forced load", {1u << 1, {}, {}, {}, {}}, 1},
        {"forced unload", {1u << 3, {}, {}, {}, {}}, 1},
        {"listed DKMS module", {(1u << 12) | (1u << 13), dkms, {}, {}, {}}, 0},
        {"hidden out-of-tree unsigned module", {(1u << 12) | (1u << 13), {}, {}, {}, {}}, 2},
        {"Secure Boot without lockdown or signatures", {0, {}, false, "none", true}, 2},
        {"Secure Boot with both", {0, {}, true, "integrity", true}, 0},
        {"nothing readable", {}, 0},
    };
    for (const auto& c : cases) {
        const auto findings = judgeKernelIntegrity(c.integrity);
        EXPECT_EQ(findings.weaknesses.size(), c.weaknesses) << c.what;
        // A listed module is still mentioned when it is no weakness: the DKMS row expects 0
        // weaknesses and 1 mention.
        EXPECT_EQ(findings.mentions.size(), c.integrity.markedModules.size()) << c.what;
    }
    EXPECT_EQ(judgeKernelIntegrity({1u << 1, {}, {}, {}, {}}).weaknesses.front(),
              "Kernel taint F (tainted = 2): a module was loaded by force");
}

Provenance program(Provenance::Origin origin, std::string path, std::string package = "") {
    Provenance p;
    p.origin = origin;
    p.path = std::move(path);
    p.package = std::move(package);
    return p;
}

TEST(IntrusionRules, ProgramsOnNoDiskCountUnlessSealedOrReplaced) {
    using enum Provenance::Origin;
    Provenance memory = program(MemoryOnly, "memfd:kworker");
    auto found = vanishedProgram(7, memory);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->counted);
    EXPECT_EQ(found->line, "pid 7 runs memory-only executable memfd:kworker");

    memory.sealed = true;
    EXPECT_FALSE(vanishedProgram(7, memory)->counted);

    Provenance deleted = program(Deleted, "/tmp/updater");
    EXPECT_TRUE(vanishedProgram(8, deleted)->counted);
    deleted.replaced = true;
    deleted.package = "openssh-server";
    found = vanishedProgram(8, deleted);
    EXPECT_FALSE(found->counted);
    EXPECT_EQ(found->line,
              "pid 8 runs deleted executable /tmp/updater, replaced by package openssh-server "
              "(updated while it ran)");

    // These origins give an empty result, not a finding with counted set to false as above.
    EXPECT_FALSE(vanishedProgram(9, program(Package, "/usr/bin/sleep", "coreutils")));
    EXPECT_FALSE(vanishedProgram(9, program(OtherRoot, "/usr/bin/sleep")));
}

}  // namespace
}  // namespace tarnwick
