/*
 * Tests the bash completion script by running its function in a real bash, as the shell would
 * after a Tab. The helper fills in the completion variables, calls the function and prints the
 * replies one to a line. The test compares those lines for options, subcommands and a file name
 * with a space.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// What the completion offers for the words typed so far (the last one being completed), one
// reply a line, run in the given folder.
std::string completions(const std::string& words, const fs::path& folder) {
    // The shell changes folder before it sources the script, so this path has to be valid from
    // there too.
    const fs::path script =
        fs::path(TARNWICK_SOURCE_RESOURCES) / ".." / "scripts" / "tarnwick-completion.bash";
    // The script's path arrives as $0. The words are pasted in as bash source, so callers quote
    // them for bash; for "tarnwick facts --" COMP_CWORD becomes 2, the last word.
    const std::string program = "source \"$0\"; COMP_WORDS=(" + words +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tarnwick; "
                                "printf '%s\\n' \"${COMPREPLY[@]}\"";
    return testing::shell("cd " + testing::quoted(folder.string()) + " && bash -c " +
                          testing::quoted(program) + " " + testing::quoted(script.string()) +
                          " 2>&1")
        .out;
}

TEST(Completion, EachCommandsOwnOptionsAndFileNamesWithSpacesWhole) {
    const fs::path folder = testing::scratchFolder("tarnwick-completion");
    fs::create_directories(folder);
    std::ofstream(folder / "my phone.plist") << "";
    const std::string facts = completions("tarnwick facts --", folder);
    EXPECT_NE(facts.find("--failed-only\n"), std::string::npos) << facts;
    EXPECT_EQ(facts.find("--verify"), std::string::npos) << facts;
    EXPECT_EQ(facts.find("--open"), std::string::npos) << facts;
    const std::string codesign = completions("tarnwick codesign --", folder);
    EXPECT_NE(codesign.find("--verify\n"), std::string::npos) << codesign;
    EXPECT_EQ(codesign.find("--device"), std::string::npos) << codesign;
    EXPECT_EQ(completions("tarnwick show \"\"", folder), "overview\ndetails\nabout\n");
    EXPECT_EQ(completions("tarnwick --device my", folder), "my phone.plist\n");
    // Bash breaks words at the equals sign, so --device=my reaches the function as three words.
    EXPECT_EQ(completions("tarnwick --device = my", folder), "my phone.plist\n");
    EXPECT_EQ(completions("tarnwick --device \"my phone.plist\" fa", folder), "facts\n");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarnwick
