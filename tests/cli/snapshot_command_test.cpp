#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using testing::Outcome;

Outcome run(const std::string& line) {
    return testing::shell(line);
}

std::string tarnwick(const std::string& arguments) {
    return std::string(TARNWICK_BINARY) + " " + arguments;
}

// The objects of a JSON list, one text each, without those whose text holds a skipped needle.
std::set<std::string> objects(const std::string& json, const std::vector<std::string>& skipped) {
    std::set<std::string> out;
    std::size_t depth = 0, start = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '{' && depth++ == 0) start = i;
        if (json[i] == '}' && --depth == 0) {
            const std::string object = json.substr(start, i - start + 1);
            bool skip = false;
            for (const auto& needle : skipped)
                skip = skip || object.find(needle) != std::string::npos;
            if (!skip) out.insert(object);
        }
    }
    return out;
}

class SnapshotCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testing::scratchFolder("tarnwick-record");
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(SnapshotCommandTest, ReplayShowsWhatTheLiveHostShowed) {
    const std::string file = (folder / "host.plist").string();
    const Outcome recorded = run(tarnwick("snapshot --samples 2 -o " + file + " 2>&1"));
    ASSERT_EQ(recorded.status, 0) << recorded.out;
    const std::string device = " --device " + file;
    // Every fact and verdict, and every static row; the live rows and the kernel's running
    // figures (load, swap, traffic, uptime, the memory the kernel's caches leave) move on.
    const std::vector<std::string> moving{"\"live\":true", "vm.loadavg",    "vm.swapusage",
                                          "tcp.stats",     "kern.boottime", "hw.usermem"};
    EXPECT_EQ(objects(run(tarnwick("facts --json")).out, {}),
              objects(run(tarnwick("facts --json" + device)).out, {}));
    // The verdicts follow the live host (live rows there) and are recorded as they were.
    std::string items = run(tarnwick("items --json")).out;
    for (const std::string verdict : {"JailBreak", "ZozezuList"}) {
        const std::string row = "\"vexmoor.infoItem." + verdict + "\"";
        const auto at = items.find("\"live\":true", items.find(row));
        ASSERT_NE(at, std::string::npos) << verdict;
        items.replace(at, 11, "\"live\":false");
    }
    EXPECT_EQ(objects(items, moving), objects(run(tarnwick("items --json" + device)).out, moving));
    EXPECT_EQ(run(tarnwick("show about --json")).out,
              run(tarnwick("show about --json" + device)).out);
    // A process that outlives the test (the first one listed) keeps its details.
    const std::string first = run(tarnwick("show overview --open Processes" + device)).out;
    const std::size_t at = first.find("\n  ");
    ASSERT_NE(at, std::string::npos) << first;
    const std::string name = first.substr(at + 3, first.find(" (", at) - at - 3);
    const std::string open = " show overview --open Processes --open '" + name + "' --json";
    EXPECT_EQ(run(tarnwick(open)).out, run(tarnwick(open + device)).out);
}

TEST_F(SnapshotCommandTest, FilesAppearWholeOrNotAtAll) {
    const std::string file = (folder / "kept.plist").string();
    std::ofstream(file) << "the old recording";
    const Outcome refused = run(tarnwick("snapshot --samples 1 -o " + file + " 2>&1"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("exists; give --force"), std::string::npos) << refused.out;

    // Ended while sampling (a background job ignores Ctrl-C, so SIGTERM): the old file stays, and
    // no half-written one is left beside it.
    const Outcome interrupted = run("( " + tarnwick("snapshot --samples 10 --force -o " + file) +
                                    " & pid=$!; sleep 1; kill -TERM $pid; wait $pid ) 2>&1");
    EXPECT_NE(interrupted.status, 0);
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the old recording");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Even with --force, only a recording (or a link) is replaced: a pipe stays a pipe.
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Outcome special =
        run(tarnwick("snapshot --samples 1 --force -o " + pipe.string() + " 2>&1"));
    EXPECT_EQ(special.status, 1);
    EXPECT_NE(special.out.find("is not a regular file; it is not replaced"), std::string::npos)
        << special.out;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    fs::remove(pipe);

    const Outcome written = run(tarnwick("snapshot --samples 1 -o - 2>/dev/null"));
    EXPECT_EQ(written.status, 0);
    EXPECT_NE(written.out.find("<key>formatVersion</key>"), std::string::npos);
}

TEST_F(SnapshotCommandTest, ANewerFormatIsRefusedInOneLine) {
    const std::string file = (folder / "future.plist").string();
    std::ofstream(file)
        << "<plist><dict><key>formatVersion</key><integer>7</integer></dict></plist>";
    const Outcome refused = run(tarnwick("show about --device " + file + " 2>&1"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out,
              "tarnwick: cannot use device file: " + file +
                  ": snapshot.formatVersion: is 7: the file was written by a newer Tarnwick, "
                  "which this one (format 1) cannot read\n");
}

}  // namespace
}  // namespace tarnwick
