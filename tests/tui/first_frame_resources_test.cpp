// The Linux host's own resources (its kit catalogue, file list and ports) are read when a fact
// first needs them: the inspector's first frame is drawn before any of them is parsed.
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/fact_evaluation.hpp"
#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/load_phase.hpp"
#include "kit/screen.hpp"
#include "support/test_support.hpp"
#include "tui/inspector.hpp"
#include "ui/main_application.hpp"

namespace tarnwick {
namespace {

class FirstFrameResourcesTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        std::setlocale(LC_ALL, "C.UTF-8");
        setenv("TERM", "xterm-256color", 1);
        output = std::fopen("/dev/null", "w");
        input = std::fopen("/dev/null", "r");
        terminal = newterm(nullptr, output, input);
        resizeterm(40, 120);
        device->contents().physicalMemory = 2ull << 30;
        setCurrentProfile(Profile::linuxHost());
    }
    void TearDown() override {
        endwin();
        delscreen(terminal);
        std::fclose(output);
        std::fclose(input);
        TarnwickTest::TearDown();
    }
    static bool parsed(const std::string& file) {
        const auto& names = Bundle::main().parsedResources();
        return std::find(names.begin(), names.end(), file) != names.end();
    }

    FILE* output = nullptr;
    FILE* input = nullptr;
    SCREEN* terminal = nullptr;
};

TEST_F(FirstFrameResourcesTest, TheFirstFrameIsDrawnBeforeAnyLinuxOnlyResourceIsParsed) {
    const char* const kLinuxOnly[] = {"LinuxKits.plist", "LinuxFileList.plist",
                                      "LinuxBackdoorPorts.plist"};
    ASSERT_FALSE(Bundle::main().problemWithResources());
    Screen::mainScreen().setSize(390, 844);
    runLoadPhase();
    applicationMain([](Application&) { return 0; });
    Inspector inspector(Application::sharedApplication());
    inspector.attach();
    inspector.drawFirstFrame();
    // The design's own resources were read at load; none of the host's own yet.
    EXPECT_TRUE(parsed("JailBreaks.plist"));
    EXPECT_TRUE(parsed("Main.storyboard"));
    for (const char* file : kLinuxOnly)
        EXPECT_FALSE(parsed(file)) << file;
    // The facts' first evaluation reads the catalogue and the file list, and registers their
    // facts.
    const FactEvaluation evaluation;
    EXPECT_TRUE(evaluation.row("vexmoor.artefact.fileExists./etc/passwd"));
    EXPECT_TRUE(parsed("LinuxKits.plist"));
    EXPECT_TRUE(parsed("LinuxFileList.plist"));
}

}  // namespace
}  // namespace tarnwick
