#include "platform/linux/kernel/kernel_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace tarnwick {
namespace {
namespace fs = std::filesystem;

class KernelFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tarnwick-kernel-file-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    // Rewrites the file in place, as the kernel's texts change under a kept descriptor.
    void write(const std::string& text) const {
        std::ofstream(folder / "stat", std::ios::binary | std::ios::trunc) << text;
    }
    fs::path folder;
};

TEST_F(KernelFileTest, EachReadingIsTheWholeTextAsItIsNow) {
    KernelFile file(folder / "stat", 1 << 20);
    EXPECT_FALSE(file.read()) << "not there yet";
    write("cpu0 1 2 3 4\n");
    EXPECT_EQ(file.read(), "cpu0 1 2 3 4\n");
    // Longer than the first buffer, and then shorter again: nothing stale is left over.
    const std::string longer(10000, 'x');
    write(longer);
    EXPECT_EQ(file.read(), longer);
    write("short\n");
    EXPECT_EQ(file.read(), "short\n");
}

TEST_F(KernelFileTest, TooLargeOrNotARegularFileReadsAsNothing) {
    write(std::string(100, 'x'));
    EXPECT_EQ(KernelFile(folder / "stat", 100).read()->size(), 100u);
    EXPECT_FALSE(KernelFile(folder / "stat", 99).read());
    EXPECT_FALSE(KernelFile(folder, 1 << 20).read());
    EXPECT_FALSE(KernelFile("/dev/null", 1 << 20).read());
}

}  // namespace
}  // namespace tarnwick
