/*
 * Runs the Linux profile's file, kit, sysctl, boot argument and fork checks against a host built
 * from plain files in a scratch folder. SetUp plants a host that passes, then makes the profile
 * and a LinuxDevice rooted in that folder current. A test spoils some of the planted files, calls
 * verdict() to load the artefacts and name the result, and may then ask for single facts by
 * identifier. Facts follow later edits of the files without another load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "checks/boot_arg_artefact.hpp"
#include "checks/fork_artefact.hpp"
#include "checks/sysctl_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/file_exists_artefact.hpp"
#include "core/jail_break.hpp"
#include "core/jail_break_manager.hpp"
#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "platform/linux/linux_device.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A Linux host in a folder: its /proc/sys settings, its command line and its files, all
// planted by the test. No test reads the verdict of the machine it runs on.
class LinuxProfileTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        root = testing::scratchFolder("tarnwick-linux");
        fs::create_directories(root / "proc" / "sys");
        fs::create_directories(root / "files" / "etc");
        fs::create_directories(root / "files" / "usr" / "bin");
        fs::create_directories(root / "files" / "usr" / "lib");
        write("files/etc/passwd", "root:x:0:0::/root:/bin/sh\n");
        write("proc/cmdline", "BOOT_IMAGE=/vmlinuz root=/dev/sda1 ro quiet\n");
        // Each setting the profile knows starts at its expected value, so a test that changes one
        // setting knows that this one alone made its fact fail.
        for (const auto& setting : Profile::linuxHost().settings)
            setSetting(setting.name, std::to_string(setting.expected));
        setCurrentProfile(Profile::linuxHost());
        LinuxRoots roots;
        // The folders map onto the host's root: a file planted as files/etc/passwd is /etc/passwd
        // to the checks. Nothing creates root / "sys", so that tree is absent on this host.
        roots.proc = root / "proc";
        roots.sys = root / "sys";
        roots.etc = root / "files" / "etc";
        roots.files = root / "files";
        setCurrentDevice(std::make_shared<LinuxDevice>(roots));
    }
    void TearDown() override {
        fs::remove_all(root);
        TarnwickTest::TearDown();
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    // Takes the name by value because it is rewritten into a path: kernel.dmesg_restrict with "0"
    // becomes proc/sys/kernel/dmesg_restrict holding "0" and a newline.
    void setSetting(std::string name, const std::string& value) {
        std::replace(name.begin(), name.end(), '.', '/');
        write("proc/sys/" + name, value + "\n");
    }
    // Loads the artefacts before asking for the name. Tests that look up single facts must call
    // this first, since no other place here loads any.
    std::string verdict() {
        load({&FileExistsArtefact::load, &CustomJailBreak::load, &SysctlArtefact::load,
              &BootArgArtefact::load, &ForkArtefact::load});
        return JBDetectorManager().getJailbreakName();
    }

    fs::path root;
};

TEST_F(LinuxProfileTest, StockHostReadsClean) {
    EXPECT_EQ(verdict(), "No Jailbreak found");
    // A phone's sandbox fact holds on Linux and says it does not apply.
    const auto fork = ArtefactManager::getArtefact("vexmoor.artefact.fork");
    // Fatal on purpose, as the next lines dereference the pointer; the same goes for the check on
    // details().
    ASSERT_NE(fork, nullptr);
    EXPECT_TRUE(fork->getFact());
    ASSERT_TRUE(fork->details());
    EXPECT_TRUE(fork->details()->front().starts_with("Does not apply on Linux"));
}

TEST_F(LinuxProfileTest, AKnownKitsFilesNameTheKit) {
    write("files/dev/.pizda", "");
    write("files/dev/.pula", "");
    EXPECT_EQ(verdict(), "Knark");
}

TEST_F(LinuxProfileTest, AnyOneTraceOfAnAuditorsKitNamesTheKit) {
    // A single planted file is enough for the kit's name. The file's own fact fails as well, and
    // its identifier carries the path as the host sees it, without the files/ prefix.
    write("files/var/local/^^/ld_poison.so", "");
    EXPECT_EQ(verdict(), "Jynx Rootkit");
    EXPECT_FALSE(ArtefactManager::getFactForArtefact(
        "vexmoor.artefact.fileDoesNotExists./var/local/^^/ld_poison.so"));
}

TEST_F(LinuxProfileTest, EveryKitOfTheCatalogueParses) {
    // Reads the catalogue from the bundle, not from the planted folder, so the test covers each
    // kit entry as data. ASSERT guards what is dereferenced next; EXPECT lets the loop go on and
    // report further bad entries, with the kit's key in the message.
    const auto kits = Bundle::main().dictionaryForResource("LinuxKits", "plist");
    ASSERT_TRUE(kits && kits->asDictionary());
    for (const auto& [key, kit] : *kits->asDictionary()) {
        ASSERT_TRUE(kit.asDictionary()) << key;
        const Value* title = kit.find("Title");
        EXPECT_TRUE(title && title->asString() && !title->asString()->empty()) << key;
        std::size_t paths = 0;
        // A kit may have either list or both. A missing list is skipped, and the count of paths
        // across the two must end above zero, so a kit with neither list, or with empty ones,
        // fails.
        for (const char* list : {"Files", "AnyOf"}) {
            const Value* entries = kit.find(list);
            if (!entries) continue;
            ASSERT_TRUE(entries->asArray()) << key << " " << list;
            for (const auto& entry : *entries->asArray()) {
                const auto* path = entry.asString();
                ASSERT_TRUE(path) << key;
                // The size check below is there for a bare "/", which would pass the other three
                // conditions.
                ++paths;
                // Absolute, with nothing a shell would expand and nothing doubled.
                EXPECT_TRUE(path->starts_with("/") &&
                            path->find_first_of("*?[~") == std::string::npos &&
                            path->find("//") == std::string::npos && path->size() > 1)
                    << key << ": " << *path;
            }
        }
        EXPECT_GT(paths, 0u) << key;
        // Only kits with an AnyOf list, where one trace can name the kit, have to state a source.
        if (kit.find("AnyOf")) {
            const Value* source = kit.find("Source");
            EXPECT_TRUE(source && source->asString()) << key << " names no source";
        }
    }
}

TEST_F(LinuxProfileTest, StrayIndicatorsWeakenedSettingsAndBootArgumentsGiveCustom) {
    write("files/etc/ld.so.preload", "/usr/lib/libhide.so\n");
    EXPECT_EQ(verdict(), "Custom Jailbreak");
    EXPECT_FALSE(ArtefactManager::getFactForArtefact(
        "vexmoor.artefact.fileDoesNotExists./etc/ld.so.preload"));

    fs::remove(root / "files/etc/ld.so.preload");
    // The .1 that ends the identifier is the expected value, not the one found, so the same
    // identifier is used whether the file holds 0 or 1.
    setSetting("kernel.dmesg_restrict", "0");
    EXPECT_FALSE(
        ArtefactManager::getFactForArtefact("vexmoor.artefact.sysctl.kernel.dmesg_restrict.1"));
    setSetting("kernel.dmesg_restrict", "1");
    EXPECT_TRUE(
        ArtefactManager::getFactForArtefact("vexmoor.artefact.sysctl.kernel.dmesg_restrict.1"));

    // The boot loader's own arguments leave the command line "empty"; init= does not.
    write("proc/cmdline", "BOOT_IMAGE=/vmlinuz root=/dev/sda1 ro quiet init=/bin/sh\n");
    EXPECT_FALSE(ArtefactManager::getFactForArtefact("vexmoor.artefact.sysctl.init"));
    EXPECT_FALSE(ArtefactManager::getFactForArtefact("vexmoor.artefact.sysctl.(null)"));
    // rdinit=/init contains the text init=, yet must not fail the init fact: the argument's whole
    // name has to match. mitigations=auto passes too, while mitigations=off below fails the (null)
    // fact, so there the value decides.
    write("proc/cmdline", "root=/dev/sda1 rdinit=/init mitigations=auto\n");
    EXPECT_TRUE(ArtefactManager::getFactForArtefact("vexmoor.artefact.sysctl.init"));
    EXPECT_TRUE(ArtefactManager::getFactForArtefact("vexmoor.artefact.sysctl.(null)"));
    write("proc/cmdline", "root=/dev/sda1 mitigations=off\n");
    EXPECT_FALSE(ArtefactManager::getFactForArtefact("vexmoor.artefact.sysctl.(null)"));
}

}  // namespace
}  // namespace tarnwick
