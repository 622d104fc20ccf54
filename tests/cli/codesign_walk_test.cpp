#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/test_bundle.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A folder walk verifies each bundle and app archive it finds once, as a whole, and lists only
// the code that lies loose.
TEST(CodesignWalk, EachBundleAndArchiveIsVerifiedOnceAsAWhole) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("tarnwick-walk-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    testing::TestBundle app;
    app.resources = {{"Resources/a.txt", "alpha"}};
    testing::TestBundle kit = app;
    kit.contents = "";
    kit.executable = "Kit";
    app.nested = {{"Frameworks/Kit.framework", kit}};
    app.writeTo(folder / "Apps" / "Demo.app");
    testing::TestBundle flat;
    flat.contents = "";
    std::ofstream(folder / "Demo.ipa", std::ios::binary) << testing::ipa(flat);
    std::ofstream(folder / "tool", std::ios::binary)
        << testing::adHocSignedMachO("org.example.tool", {});
    // Resources alone, in a folder named as a bundle: walked, and nothing in it is code.
    fs::create_directories(folder / "Assets.bundle");
    std::ofstream(folder / "Assets.bundle" / "Info.plist") << "<plist><dict/></plist>";

    const auto run = testing::shell(testing::quoted(TARNWICK_BINARY) + " codesign --json " +
                                    testing::quoted(folder.string()) + " --log /dev/null 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    std::vector<std::string> files;
    const std::regex file(R"x("file":"([^"]+)")x");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), file);
         it != std::sregex_iterator(); ++it)
        files.push_back(fs::path((*it)[1].str()).lexically_relative(folder).generic_string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Apps/Demo.app",
                                               "Apps/Demo.app/Contents/Frameworks/Kit.framework",
                                               "Demo.ipa/Payload/Demo.app", "tool"}))
        << run.out;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarnwick
