#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "checks/packaged_code_artefacts.hpp"
#include "core/artefact_manager.hpp"
#include "core/fact_evaluation.hpp"
#include "core/profile.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/packages/package_database.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/trace_records.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// "program\n", "library\n" and "setting\n".
const std::string kProgramMd5 = "014ad490257f1757f32f4c106284b1e1";
const std::string kLibraryMd5 = "7dd30896a524bfafa03b33d15bc7e62a";
const std::string kSettingMd5 = "2c1d4f59f062ce424618f4d25961fb76";

// A host in a folder: coreutils with a changed and a missing program, libpam with a changed
// module, a conffile an admin edited, a program another package diverted, an intact one.
class PackagedCodeTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        root = testing::scratchFolder("tarnwick-packaged");
        write("usr/bin/ls", "program\n");
        write("usr/bin/du", "program with a backdoor\n");
        write("usr/lib/x86_64-linux-gnu/security/pam_unix.so", "library, patched\n");
        write("usr/lib/tool/tool.conf", "edited setting\n");
        write("usr/bin/pg_config.libpq-dev", "program\n");
        write("usr/bin/pg_config", "the diverting package's own\n");
        write("usr/share/doc/coreutils/README", "changed documentation is no code\n");
        const std::string md5 = kProgramMd5 + "  ";
        write("var/lib/dpkg/info/coreutils.md5sums", md5 + "usr/bin/ls\n" + md5 + "usr/bin/du\n" +
                                                         md5 + "usr/bin/dir\n" + md5 +
                                                         "usr/share/doc/coreutils/README\n");
        write("var/lib/dpkg/info/libpam-modules:amd64.md5sums",
              kLibraryMd5 + "  usr/lib/x86_64-linux-gnu/security/pam_unix.so\n");
        // Below the library folders only shared objects and compiled programs count as code: a
        // compiled helper changed is found, a module and a script that pip or npm rewrote, or
        // removed, are not.
        write("usr/lib/tool/helper",
              "\x7f"
              "ELF helper, patched\n");
        write("usr/lib/tool/run.sh", "#!/bin/sh\nrewritten\n");
        write("usr/lib/python3/dist-packages/tool.py", "rewritten by pip\n");
        fs::permissions(root / "usr/lib/tool/helper", fs::perms::owner_exec, fs::perm_options::add);
        fs::permissions(root / "usr/lib/tool/run.sh", fs::perms::owner_exec, fs::perm_options::add);
        write("var/lib/dpkg/info/tool.md5sums",
              kSettingMd5 + "  usr/lib/tool/tool.conf\n" + md5 + "usr/lib/tool/helper\n" + md5 +
                  "usr/lib/tool/run.sh\n" + md5 + "usr/lib/python3/dist-packages/tool.py\n" + md5 +
                  "usr/lib/python3/dist-packages/gone.py\n");
        write("var/lib/dpkg/info/tool.conffiles", "/usr/lib/tool/tool.conf\n");
        write("var/lib/dpkg/info/libpq-dev.md5sums", md5 + "usr/bin/pg_config\n");
        write("var/lib/dpkg/diversions",
              "/usr/bin/pg_config\n/usr/bin/pg_config.libpq-dev\npostgresql-common\n");
    }
    void TearDown() override {
        fs::remove_all(root);
        TarnwickTest::TearDown();
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    void use(std::shared_ptr<Device> host) {
        setCurrentProfile(Profile::linuxHost());
        setCurrentDevice(std::move(host));
        load({&PackagedCodeChangedArtefact::load, &PackagedCodeUnverifiedArtefact::load});
    }
    std::shared_ptr<LinuxDevice> host(bool mayRead = true) {
        LinuxRoots roots;
        roots.files = root;
        roots.digestPackagedCode = mayRead;
        return std::make_shared<LinuxDevice>(roots);
    }
    std::vector<std::string> details(const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_FALSE(fact->getFact()) << identifier;
        return fact->details().value_or(std::vector<std::string>{});
    }

    fs::path root;
};

TEST_F(PackagedCodeTest, ChangedAndMissingCodeIsNamedWithItsPackageAndNothingElse) {
    use(host());
    EXPECT_EQ(details("vexmoor.artefact.packagedcode"),
              (std::vector<std::string>{
                  "Changed: /usr/bin/du, package coreutils, MD5 expected " + kProgramMd5 +
                      ", found 2a80e7c2d0c013e8726f966b38af3283",
                  "Changed: /usr/lib/x86_64-linux-gnu/security/pam_unix.so, package "
                  "libpam-modules:amd64, MD5 expected " +
                      kLibraryMd5 + ", found fd347c23ec7d18417bd36afcd496ead1",
                  "Changed: /usr/lib/tool/helper, package tool, MD5 expected " + kProgramMd5 +
                      ", found b2ef6cdb18211a73b489161df5f3a239"}));
    EXPECT_EQ(details("vexmoor.artefact.packagedcodemissing"),
              std::vector<std::string>{"Missing: /usr/bin/dir, package coreutils"});
    const auto integrity = currentDevice().packagedCodeIntegrity();
    EXPECT_EQ(integrity->checked, 5);  // ls, du, pam_unix.so, the diverted pg_config, helper
}

TEST_F(PackagedCodeTest, ARecordingReplaysTheSameVerdict) {
    const auto live = host();
    const auto recorded = live->packagedCodeIntegrity();
    ASSERT_TRUE(recorded);
    use(std::make_shared<SnapshotDevice>(Value::dictionary(
        {{"profile", Value::string("linux")},
         {"packagedCode",
          snapshot_records::recordValue(snapshot_records::packagedCodeRecord(), *recorded)}})));
    EXPECT_EQ(details("vexmoor.artefact.packagedcode").size(), 3u);
    EXPECT_EQ(details("vexmoor.artefact.packagedcodemissing"),
              std::vector<std::string>{"Missing: /usr/bin/dir, package coreutils"});
}

TEST_F(PackagedCodeTest, WhatTheInspectorCannotReadIsNamedNotVerified) {
    use(host(false));
    const auto lines = details("vexmoor.artefact.packagedcodemissing");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1],
              "Not verified: /usr/bin/ls, package coreutils: changed since its digest was kept, "
              "or never digested");
    // The jailbreak fact finds no change among what it compared, but that is no pass.
    const FactEvaluation evaluation;
    const auto changed = evaluation.row("vexmoor.artefact.packagedcode");
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->fact);
    EXPECT_EQ(changed->notExamined,
              "Not verified: 5 packaged files, so a change among them is not ruled out (the "
              "missing or not verified fact names them)");
    EXPECT_EQ(changed->details->back(), *changed->notExamined);
}

// With a cache, a later evaluation reads only the lists that changed since they were read (a
// new identity), and forgets a package whose lists are gone; what it visits is the same as
// reading everything anew.
TEST_F(PackagedCodeTest, ALaterEvaluationReadsOnlyTheListsThatChanged) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cache is root's";
    const fs::path dpkg = root / "var/lib/dpkg";
    const fs::path cache = root / "cache" / "packages";
    const auto visited = [](DebianPackageDatabase& packages) {
        std::vector<std::string> files;
        packages.forEachRecordedFile(
            [&](const RecordedFile& file) {
                files.push_back(std::string(file.package) + " " + std::string(file.path) + " " +
                                std::string(file.digest));
            },
            [](const std::string&, const std::string&, const std::string&) {});
        packages.evaluationEnded();
        return files;
    };
    DebianPackageDatabase packages(dpkg, cache);
    const auto first = visited(packages);
    EXPECT_EQ(packages.listsRead(), 5u);  // four digest lists and tool's conffiles
    EXPECT_EQ(visited(packages), first);
    EXPECT_EQ(packages.listsRead(), 5u);
    EXPECT_EQ(visited(packages), visited(*std::make_unique<DebianPackageDatabase>(dpkg)));

    write("var/lib/dpkg/info/coreutils.md5sums", kLibraryMd5 + "  usr/bin/ls\n");
    fs::remove(dpkg / "info/libpq-dev.md5sums");
    const auto later = visited(packages);
    EXPECT_EQ(packages.listsRead(), 6u);
    EXPECT_NE(std::find(later.begin(), later.end(), "coreutils /usr/bin/ls " + kLibraryMd5),
              later.end());
    EXPECT_EQ(std::count_if(later.begin(), later.end(),
                            [](const std::string& line) { return line.starts_with("coreutils "); }),
              1);
    EXPECT_EQ(std::count_if(later.begin(), later.end(),
                            [](const std::string& line) { return line.starts_with("libpq-dev "); }),
              0);
    EXPECT_TRUE(logLines().empty()) << logLines().front();
}

// The inspector runs for hours: when an evaluation ends, its database is let go, the index of
// every listed path included, not merely emptied.
TEST_F(PackagedCodeTest, AnEndedEvaluationLetsGoOfTheDatabase) {
    std::string list;
    for (int i = 0; i < 50000; ++i)
        list += "/usr/lib/many/f" + std::to_string(i) + ".so\n";
    write("var/lib/dpkg/info/many.list", list);
    DebianPackageDatabase packages(root / "var/lib/dpkg");
    const auto inUse = [] {
        const struct ::mallinfo2 heap = ::mallinfo2();
        return heap.uordblks + heap.hblkhd;
    };
    const std::size_t before = inUse();
    ASSERT_EQ(packages.packagesOf("/usr/lib/many/f7.so"), std::vector<std::string>{"many"});
    const std::size_t during = inUse();
    if (during <= before) GTEST_SKIP() << "this allocator does not count its bytes";
    packages.evaluationEnded();
    EXPECT_LT(inUse(), before + (during - before) / 10);
}

// A digest list that cannot be read (here a FIFO, which a blocking read would wait on forever)
// leaves its package's files compared with nothing: the list is named, never skipped.
TEST_F(PackagedCodeTest, ADigestListNotReadIsNamed) {
    ASSERT_EQ(::mkfifo((root / "var/lib/dpkg/info/trap.md5sums").c_str(), 0600), 0);
    // A list whose size says more than all lists may hold (a sparse file says what it likes) is
    // named too, not read.
    write("var/lib/dpkg/info/zz.md5sums", kProgramMd5 + "  usr/bin/zz\n");
    write("var/lib/dpkg/info/zz.list", "");
    fs::resize_file(root / "var/lib/dpkg/info/zz.list", std::uintmax_t{1} << 40);
    use(host());
    const auto lines = details("vexmoor.artefact.packagedcodemissing");
    const auto named = [&](const std::string& package, const std::string& why) {
        return std::find(lines.begin(), lines.end(),
                         "Not verified: " +
                             (root / ("var/lib/dpkg/info/" + package + ".md5sums")).string() +
                             ", package " + package + ": digest list not read: " + why) !=
               lines.end();
    };
    EXPECT_TRUE(named("trap", "not a regular file")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(named("zz", "past 256 MiB of package lists in all"))
        << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace tarnwick
