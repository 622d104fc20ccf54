/*
 * Checks how the sysctl facts judge the values a Linux host sets at boot, beside those it is
 * running with. The fixture gives the simulated device the expected running values, so a fact that
 * fails does so because of the boot settings a test adds through boot(). The judged() helper
 * returns a fact together with its details, and the last test takes the settings through a
 * recording and back.
 */
#include <gtest/gtest.h>

#include "checks/sysctl_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/property_list.hpp"
#include "platform/records.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/trace_table.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

// The Linux switches as a stock host has them, and what its sysctl.d files set for the boot.
class BootSettingsTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        // The profile and the running values are in place before the load, so the facts are
        // registered with the Linux host as the current profile.
        setCurrentProfile(Profile::linuxHost());
        for (const auto& setting : Profile::linuxHost().settings)
            device->contents().sysctl[setting.name] = integerValue(setting.expected, 4);
        load({&SysctlArtefact::load});
    }
    std::vector<BootSetting>& boot() {
        auto& settings = device->contents().bootSettings;
        // Created on first use, so until a test calls boot() the device may have no boot list at
        // all, which differs from an empty one.
        if (!settings) settings.emplace();
        return *settings;
    }
    std::pair<bool, DetailLines> judged(const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_NE(fact, nullptr) << identifier;
        // Evaluated before the details are read, since they describe the latest evaluation.
        const bool holds = fact->getFact();
        return {holds, fact->details()};
    }
};

constexpr const char* kRandomize = "vexmoor.artefact.sysctl.kernel.randomize_va_space.2";
constexpr const char* kSourceRoute =
    "vexmoor.artefact.sysctl.net.ipv4.conf.all.accept_source_route.0";

TEST_F(BootSettingsTest, TheValueTheHostBootsWithIsJudgedByTheSwitchesRule) {
    EXPECT_TRUE(judged(kRandomize).first);
    // The last assignment wins: a weak value that a later file sets right boots strong.
    boot().push_back({"/usr/lib/sysctl.d/10-a.conf", 1, "kernel.randomize_va_space", "0", {}});
    boot().push_back({"/etc/sysctl.d/20-b.conf", 3, "kernel.randomize_va_space", "2", {}});
    EXPECT_TRUE(judged(kRandomize).first);
    // Now the last assignment is 0x1 instead of the required 2. The details quote the value as
    // written, with its file and line.
    boot().push_back({"/etc/sysctl.d/60-perf.conf", 2, "kernel.randomize_va_space", "0x1", {}});
    EXPECT_EQ(judged(kRandomize),
              std::make_pair(false, DetailLines(std::vector<std::string>{
                                        "Set to 0x1 at boot: /etc/sysctl.d/60-perf.conf line 2"})));
    // A glob names the switch too; a value the kernel refuses sets nothing.
    boot().push_back({"/etc/sysctl.conf", 9, "net.ipv4.conf.*.accept_source_route", "1", {}});
    EXPECT_FALSE(judged(kSourceRoute).first);
    // The refused "on" does not replace the 1 the glob set before it, so that 1 stays in force and
    // the fact still fails.
    boot().push_back({"/etc/sysctl.conf", 10, "net.ipv4.conf.all.accept_source_route", "on", {}});
    EXPECT_FALSE(judged(kSourceRoute).first);
    // Look-alikes: a stricter value, and another switch.
    boot().clear();
    boot().push_back(
        {"/etc/sysctl.d/90-hard.conf", 1, "net.ipv4.conf.all.accept_source_route", "0", {}});
    // Only a whole name may match: taken as a prefix, this 0 would make the randomize_va_space
    // fact fail.
    boot().push_back({"/etc/sysctl.d/90-hard.conf", 2, "kernel.randomize_va_space.x", "0", {}});
    EXPECT_TRUE(judged(kSourceRoute).first);
    EXPECT_TRUE(judged(kRandomize).first);
}

TEST_F(BootSettingsTest, AFileNotReadWholeFailsEverySwitch) {
    // An entry with a reason, but no name or value, stands for a file that was not read whole. It
    // could have set the switch, so the fact fails although the running value is right.
    boot().push_back({"/etc/sysctl.d/99-big.conf", 0, {}, {}, "larger than 1 MiB"});
    const auto [holds, details] = judged(kRandomize);
    EXPECT_FALSE(holds);
    EXPECT_EQ(details, DetailLines(std::vector<std::string>{
                           "not examined: larger than 1 MiB, /etc/sysctl.d/99-big.conf"}));
}

TEST_F(BootSettingsTest, ARecordingReplaysTheBootSettings) {
    boot().push_back({"/etc/sysctl.d/60-perf.conf", 2, "kernel.randomize_va_space", "0", {}});
    boot().push_back({"/run/sysctl.d/x.conf", 0, {}, {}, "not a regular file"});
    const Value recorded = testing::recordAsTheCommandDoes("linux");
    // The second device is built from the recording alone, so whatever it returns must have been
    // written there, including the entry that has only a reason.
    SnapshotDevice replayed(recorded);
    const auto settings = replayed.bootSettings();
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->size(), 2u);
    EXPECT_EQ(settings->at(0).file, "/etc/sysctl.d/60-perf.conf");
    EXPECT_EQ(settings->at(0).line, 2);
    EXPECT_EQ(settings->at(0).name, "kernel.randomize_va_space");
    EXPECT_EQ(settings->at(0).value, "0");
    EXPECT_EQ(settings->at(1).notExamined, "not a regular file");
    // Neither a name nor a reason: the reader names the entry.
    Value broken = recorded;
    broken.set("bootSettings",
               Value::array({Value::dictionary({{"file", Value::string("/etc/sysctl.conf")}})}));
    EXPECT_THROW(SnapshotDevice{broken}, SnapshotError);
}

}  // namespace
}  // namespace tarnwick
