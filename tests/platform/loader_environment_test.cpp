/*
 * Checks how the dynamic loader's variables are picked out of a process environment, a run of
 * NUL-ended entries. One test feeds the scan directly in pieces of several sizes; the other reads
 * a file and splits the kept entries into a list.
 */
#include "platform/linux/processes/loader_environment.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/linux/packages/integrity_parsers.hpp"
#include "support/test_support.hpp"

namespace tarnwick::linux_text {
namespace {

using namespace std::string_literals;

// Whatever the pieces an environment arrives in, the loader's entries come out whole and nothing
// else is kept.
TEST(LoaderEnvironment, KeepsOnlyTheLoadersEntriesWhateverThePieces) {
    // LD_PRE is shorter than a real name and LD_AUDITOR longer, and the last LD_PRELOAD has
    // neither value nor end, so all three are dropped. The text is 94 bytes: pieces of 64 cut it
    // just before the NUL that ends LD_AUDITOR=no.
    const std::string environ =
        "HOME=/root\0LD_PRELOAD=/tmp/a.so:/tmp/b.so\0LD_PRE=x\0"
        "LD_AUDITOR=no\0LD_AUDIT=/tmp/c.so\0LD_PRELOAD"s;
    const std::string expected = "LD_PRELOAD=/tmp/a.so:/tmp/b.so\0LD_AUDIT=/tmp/c.so\0"s;
    for (const std::size_t piece : {1u, 2u, 7u, 64u}) {
        LoaderEntryScan scan;
        for (std::size_t i = 0; i < environ.size(); i += piece)
            scan.feed(std::string_view(environ).substr(i, piece));
        EXPECT_EQ(scan.entries(), expected) << "pieces of " << piece;
    }
}

TEST(LoaderEnvironment, FindsAnEntryAtTheEndOfA20MiBEnvironment) {
    const auto file = testing::scratchFolder("tarnwick-environ");
    std::filesystem::create_directories(file);
    {
        std::ofstream out(file / "environ", std::ios::binary);
        const std::string padding = "PAD=" + std::string(100000, 'x') + '\0';
        // One padding entry is 100005 bytes, so 210 of them make 21001050 and the wanted entry
        // starts just past 20 MiB (20971520).
        for (int i = 0; i < 210; ++i)
            out << padding;
        out << "LD_PRELOAD=/dev/shm/.k.so"s + '\0';
    }
    EXPECT_EQ(loaderVariables(loaderEntriesOfEnvironment(file / "environ")),
              std::vector<std::string>{"LD_PRELOAD=/dev/shm/.k.so"});
    std::filesystem::remove_all(file);
}

}  // namespace
}  // namespace tarnwick::linux_text
