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
    return testing::quoted(TARNWICK_BINARY) + " " + arguments;
}

std::string read(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The objects of the output's JSON list under the key, one text each, without those whose text
// holds a skipped needle.
std::set<std::string> objects(const std::string& output, const std::string& list,
                              const std::vector<std::string>& skipped) {
    const std::string key = "\"" + list + "\":[";
    const auto at = output.find(key);
    const std::string json = at == std::string::npos ? "" : output.substr(at + key.size());
    std::set<std::string> out;
    std::size_t depth = 0, start = 0;
    for (std::size_t i = 0; i < json.size() && !(json[i] == ']' && depth == 0); ++i) {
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

// The live host is recorded and read again on a host that holds still, so that no other program
// can start, end or open a socket between the reading and the recording.
TEST_F(SnapshotCommandTest, ReplayShowsWhatTheLiveHostShowed) {
    // Every fact and verdict (facts exits 1 on a host with a finding), every static row and a
    // process that outlives the test (the first one listed: the shell below); the live rows and the
    // kernel's running figures (load, swap, traffic, uptime, the memory the kernel's caches leave)
    // move on.
    const std::string script = R"sh(cd "$2" && program=$1 && device='--device host.plist' &&
        "$program" snapshot --samples 2 -o host.plist >recorded.txt 2>&1 &&
        for run in live replay; do
            d=; [ "$run" = replay ] && d=$device
            { "$program" facts --json $d >"$run-facts.json" || [ $? = 1 ]; } &&
            "$program" items --json $d >"$run-items.json" &&
            "$program" show about --json $d >"$run-about.json" || exit
        done &&
        first=$("$program" show overview --open Processes $device | sed -n '4s/^  \(.*\) ([0-9]*).*/\1/p') &&
        "$program" show overview --open Processes --open "$first" --json >live-process.json &&
        "$program" show overview --open Processes --open "$first" --json $device >replay-process.json)sh";
    const fs::path binary = TARNWICK_BINARY;
    const Outcome quiet = testing::run({TARNWICK_QUIET_HOST, binary.parent_path().string(),
                                        TARNWICK_SOURCE_RESOURCES, folder.string(), "--", "/bin/sh",
                                        "-c", script, "sh", binary.string(), folder.string()});
    if (quiet.status == 77) GTEST_SKIP() << quiet.out;
    ASSERT_EQ(quiet.status, 0) << quiet.out << read(folder / "recorded.txt");

    const std::vector<std::string> moving{"\"live\":true", "vm.loadavg",    "vm.swapusage",
                                          "tcp.stats",     "kern.boottime", "hw.usermem"};
    EXPECT_EQ(objects(read(folder / "live-facts.json"), "facts", {}),
              objects(read(folder / "replay-facts.json"), "facts", {}));
    // The verdicts follow the live host (live rows there) and are recorded as they were.
    std::string items = read(folder / "live-items.json");
    for (const std::string verdict : {"JailBreak", "ZozezuList"}) {
        const std::string row = "\"vexmoor.infoItem." + verdict + "\"";
        const auto at = items.find("\"live\":true", items.find(row));
        ASSERT_NE(at, std::string::npos) << verdict;
        items.replace(at, 11, "\"live\":false");
    }
    EXPECT_EQ(objects(items, "items", moving),
              objects(read(folder / "replay-items.json"), "items", moving));
    EXPECT_EQ(read(folder / "live-about.json"), read(folder / "replay-about.json"));
    const std::string process = read(folder / "live-process.json");
    EXPECT_NE(process.find("\"title\":"), std::string::npos) << process;
    EXPECT_EQ(process, read(folder / "replay-process.json"));
}

TEST_F(SnapshotCommandTest, FilesAppearWholeOrNotAtAll) {
    const std::string file = (folder / "kept.plist").string();
    std::ofstream(file) << "the old recording";
    const Outcome refused =
        run(tarnwick("snapshot --samples 1 -o " + testing::quoted(file) + " 2>&1"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("exists; give --force"), std::string::npos) << refused.out;

    // Ended while sampling (a background job ignores Ctrl-C, so SIGTERM): the old file stays, and
    // no half-written one is left beside it.
    const Outcome interrupted =
        run("( " + tarnwick("snapshot --samples 10 --force -o " + testing::quoted(file)) +
            " & pid=$!; sleep 1; kill -TERM $pid; wait $pid ) 2>&1");
    EXPECT_NE(interrupted.status, 0);
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the old recording");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Even with --force, only a recording (or a link) is replaced: a pipe stays a pipe.
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Outcome special = run(
        tarnwick("snapshot --samples 1 --force -o " + testing::quoted(pipe.string()) + " 2>&1"));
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
    const Outcome refused = run(tarnwick("show about --device " + testing::quoted(file) + " 2>&1"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out,
              "tarnwick: cannot use device file: " + file +
                  ": snapshot.formatVersion: is 7: the file was written by a newer Tarnwick, "
                  "which this one (format 1) cannot read\n");
}

}  // namespace
}  // namespace tarnwick
