#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/linux/linux_device.hpp"
#include "process/provenance_text.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A host in a folder: a dpkg database, programs, and a /proc whose processes' exe links point at
// them, as the kernel's do.
class LinuxProvenanceTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        root = testing::scratchFolder("tarnwick-provenance");
        sleep = (root / "files" / "usr" / "bin" / "sleep").string();
        write(sleep, "program\n");
        write((root / "files" / "usr" / "local" / "bin" / "tool").string(), "tool\n");
        const std::string info = (root / "files" / "var" / "lib" / "dpkg" / "info").string();
        // The list has to name the program by its full scratch path, because that is where the exe
        // link leads. The digest record below drops the leading slash, as dpkg writes it.
        write(info + "/coreutils.list", "/.\n/usr\n" + sleep + "\n");
        write(info + "/coreutils.md5sums", kProgramMd5 + "  " + sleep.substr(1) + "\n");
        exe(100, sleep);
        exe(101, (root / "files" / "usr" / "local" / "bin" / "tool").string());
        // The kernel adds " (deleted)" to the link text once the file is gone. The links here
        // dangle and carry that text literally.
        exe(102, (root / "files" / "tmp" / "updater").string() + " (deleted)");
        exe(103, "/memfd:kworker (deleted)");
    }
    void TearDown() override {
        fs::remove_all(root);
        TarnwickTest::TearDown();
    }
    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // The target need not exist. A link that is already there makes create_symlink throw, so a
    // test that changes a program removes the old link first.
    void exe(int pid, const std::string& target) {
        fs::create_directories(root / "proc" / std::to_string(pid));
        fs::create_symlink(target, root / "proc" / std::to_string(pid) / "exe");
    }
    // Only the roots for /proc and for files are redirected; the others keep their defaults. A
    // device built here has no memory of earlier questions.
    LinuxDevice device() {
        LinuxRoots roots;
        roots.proc = root / "proc";
        roots.files = root / "files";
        return LinuxDevice(roots);
    }
    // Takes the device by reference so that what it remembers during an evaluation carries over to
    // the next question. "none" marks a missing answer, which no test expects.
    std::string signedBy(LinuxDevice& host, int pid) {
        const auto provenance = host.provenance(pid);
        return provenance ? signedByText(*provenance) : "none";
    }

    // The MD5 of the text that SetUp writes as the sleep program. Changing one without the other
    // turns "verified" into "MODIFIED".
    static inline const std::string kProgramMd5 = "014ad490257f1757f32f4c106284b1e1";
    fs::path root;
    std::string sleep;
};

TEST_F(LinuxProvenanceTest, EachProcessSaysWhereItsProgramCameFrom) {
    auto host = device();
    EXPECT_EQ(signedBy(host, 100), "package coreutils (verified)");
    EXPECT_EQ(signedBy(host, 101), "no package");
    EXPECT_EQ(signedBy(host, 102), "deleted executable");
    EXPECT_EQ(signedBy(host, 103), "memory-only executable");
    // There is no process 104 in the tree. The answer is still a provenance, one that admits it
    // does not know.
    EXPECT_EQ(signedBy(host, 104), "unknown (executable not readable)");
    EXPECT_EQ(host.provenance(103)->path, "memfd:kworker");
    // Nothing stands at the deleted program's path, so it was not replaced.
    EXPECT_FALSE(host.provenance(102)->replaced);
    EXPECT_EQ(host.packageOfFile(sleep), "coreutils");
    EXPECT_FALSE(host.packageOfFile(sleep + "x"));
}

// The sweep over every id answers as each id asked on its own does, in order, up to the last
// asked for: on a planted tree and on the live host.
TEST_F(LinuxProvenanceTest, TheSweepOfEveryIdAnswersAsEachIdAlone) {
    exe(4096, sleep);
    exe(4097, sleep);
    auto planted = device();
    EXPECT_EQ(planted.answeringIds(4096), (std::vector<std::int32_t>{100, 101, 102, 103, 4096}));
    EXPECT_TRUE(planted.processAnswers(4097));
    EXPECT_TRUE(planted.answeringIds(0).empty());
    LinuxDevice live{LinuxRoots{}};
    const auto ids = live.answeringIds(::getpid());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), ::getpid());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

// Within one evaluation each process is read once, whichever facts ask, and whether the facts
// ask before or after the evaluation lists the processes (which reads them all at once); the next
// evaluation reads it anew, and outside one every question does.
TEST_F(LinuxProvenanceTest, AnEvaluationReadsEachProcessOnce) {
    for (const bool listedFirst : {false, true}) {
        SCOPED_TRACE(listedFirst ? "listed first" : "asked first");
        fs::remove_all(root / "proc");
        exe(100, sleep);
        write((root / "proc" / "100" / "status").string(), "Name:\tsleep\nPPid:\t1\n");
        auto host = device();
        host.evaluationStarted();
        if (listedFirst) {
            EXPECT_EQ(host.processIds()->size(), 1u);
        }
        EXPECT_EQ(signedBy(host, 100), "package coreutils (verified)");
        EXPECT_EQ(host.processTraces(100)->name, "sleep");
        fs::remove(root / "proc" / "100" / "exe");
        fs::create_symlink(root / "files" / "usr" / "local" / "bin" / "tool",
                           root / "proc" / "100" / "exe");
        write((root / "proc" / "100" / "status").string(), "Name:\ttool\nPPid:\t1\n");
        EXPECT_EQ(signedBy(host, 100), "package coreutils (verified)");
        EXPECT_EQ(host.executablePath(100), sleep);
        EXPECT_EQ(host.processTraces(100)->name, "sleep");
        host.evaluationEnded();
        EXPECT_EQ(signedBy(host, 100), "no package");
        EXPECT_EQ(host.processTraces(100)->name, "tool");
        exe(105, sleep);
        EXPECT_EQ(signedBy(host, 105), "package coreutils (verified)");
        fs::remove(root / "proc" / "105" / "exe");
        EXPECT_EQ(signedBy(host, 105), "unknown (executable not readable)");
    }
}

// kthreadd's children are kernel threads, with no command line or environment worth reading,
// unless they run a program: the helpers the kernel starts in user space (modprobe, a
// core_pattern pipe's program) are read like any process, whether asked one by one or listed.
TEST_F(LinuxProvenanceTest, TheKernelsUserSpaceHelpersAreReadLikeAnyProcess) {
    const auto plant = [&](int pid, bool runsProgram) {
        const fs::path folder = root / "proc" / std::to_string(pid);
        write((folder / "status").string(), "Name:\thelper\nPPid:\t2\n");
        write((folder / "cmdline").string(), std::string("/tmp/.x/helper\0-q\0", 18));
        write((folder / "environ").string(), std::string("LD_PRELOAD=/tmp/.x/hook.so\0", 27));
        if (runsProgram) fs::create_symlink(sleep, folder / "exe");
    };
    plant(200, false);
    plant(201, true);
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "asked one by one");
        auto host = device();
        host.evaluationStarted();
        if (listed) host.processIds();
        EXPECT_EQ(host.processTraces(200)->commandName, "");
        EXPECT_TRUE(host.loaderVariables(200).empty());
        EXPECT_EQ(host.processTraces(201)->commandName, "/tmp/.x/helper");
        EXPECT_EQ(host.loaderVariables(201),
                  std::vector<std::string>{"LD_PRELOAD=/tmp/.x/hook.so"});
        host.evaluationEnded();
    }
}

// A library that processes map is looked at once an evaluation: the next one sees the package
// database as it is then, and a long run keeps nothing of the files mapped before.
TEST_F(LinuxProvenanceTest, AMappedLibraryIsLookedAtAgainEachEvaluation) {
    const std::string library = (root / "files" / "usr" / "lib" / "libx.so.1").string();
    write(library, "program\n");
    const std::string info = (root / "files" / "var" / "lib" / "dpkg" / "info").string();
    write(info + "/libx1.list", "/usr/lib/libx.so.1\n");
    write(info + "/libx1.md5sums", kProgramMd5 + "  usr/lib/libx.so.1\n");
    struct ::stat status {};
    ASSERT_EQ(::stat(library.c_str(), &status), 0);
    write((root / "proc" / "100" / "maps").string(),
          "7f0000000000-7f0000001000 r-xp 00000000 08:01 " + std::to_string(status.st_ino) +
              " /usr/lib/libx.so.1\n");
    auto host = device();
    const auto mapped = [&] {
        host.evaluationStarted();
        const auto code = host.mappedCode(100);
        host.evaluationEnded();
        return code && code->size() == 1 ? signedByText(code->front()) : "none";
    };
    EXPECT_EQ(mapped(), "package libx1 (verified)");
    write(info + "/libx1.md5sums", std::string(32, '0') + "  usr/lib/libx.so.1\n");
    EXPECT_EQ(mapped(), "package libx1: MODIFIED since installation");
}

TEST_F(LinuxProvenanceTest, AProgramChangedSinceItsPackageInstalledItShowsBothDigests) {
    write(sleep, "program with a backdoor\n");
    auto host = device();
    const auto provenance = host.provenance(100);
    ASSERT_TRUE(provenance);
    EXPECT_EQ(signedByText(*provenance), "package coreutils: MODIFIED since installation");
    EXPECT_EQ(provenance->expectedDigest, kProgramMd5);
    // The evidence carries both digests, the recorded one first, so the difference can be seen
    // without reading the file again.
    EXPECT_EQ(evidenceText(*provenance), sleep + ", package coreutils, MD5 expected " +
                                             kProgramMd5 + ", found " + provenance->foundDigest);
    EXPECT_NE(provenance->foundDigest, kProgramMd5);
}

TEST_F(LinuxProvenanceTest, ADeletedProgramReplacedAtItsPathNamesWhatStandsThere) {
    write((root / "files" / "tmp" / "updater").string(), "new version\n");
    auto host = device();
    // The device looks at the path without the " (deleted)" ending and finds the new file there.
    EXPECT_TRUE(host.provenance(102)->replaced);
}

// The package's lists written as the running file lost its name are an upgrade's. (Lists older
// than that cannot be planted here: a file's change time is the kernel's clock; the root-intruder
// end-to-end test puts the original back behind its package.)
TEST_F(LinuxProvenanceTest, AProgramItsPackageUpgradedWhileItRanIsTheUpgrades) {
    write(sleep + " (deleted)", "old version\n");
    exe(104, sleep + " (deleted)");
    auto host = device();
    const auto provenance = host.provenance(104);
    ASSERT_TRUE(provenance);
    EXPECT_TRUE(provenance->replaced);
    EXPECT_EQ(provenance->package, "coreutils");
    EXPECT_FALSE(provenance->replacedBehindPackage);
}

TEST_F(LinuxProvenanceTest, AHostWithoutAPackageDatabaseSaysSo) {
    fs::remove_all(root / "files" / "var");
    auto host = device();
    // A missing database must not read as "no package", which would be a statement about the
    // program.
    EXPECT_EQ(signedBy(host, 100), "no package database on this host");
    EXPECT_FALSE(host.packageOfFile(sleep));
}

TEST_F(LinuxProvenanceTest, APackageThatRecordedNoDigestIsNotVerified) {
    // The list still claims the program but there is no digest to compare, so ownership is known
    // and integrity is not.
    write((root / "files" / "var" / "lib" / "dpkg" / "info" / "coreutils.md5sums").string(), "");
    auto host = device();
    EXPECT_EQ(signedBy(host, 100), "package coreutils (not verified)");
}

}  // namespace
}  // namespace tarnwick
