/*
 * Checks that both formatters divide a value only while it exceeds the step, with one more decimal
 * place per division.
 */
#include "core/formatters.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick {
namespace {

TEST(Formatters, ReadableBytesStepsOf1024WithAsManyDecimalsAsSteps) {
    // 1048577 / 1024 is still just over 1024, so it is divided again; 1048576 stops at exactly
    // 1024. YB is the last unit, leaving 2048 undivided.
    const std::pair<double, const char*> cases[] = {
        {0, "0 B"},
        {1024, "1024 B"},
        {1025, "1.0 kB"},
        {1536, "1.5 kB"},
        {1048576, "1024.0 kB"},
        {1048577, "1.00 MB"},
        {16.0 * 1073741824.0, "16.000 GB"},
        {3.7, "4 B"},
        {-5, "-5 B"},
        {1073741824.0, "1024.00 MB"},
        {std::pow(1024.0, 9) * 2, "2048.00000000 YB"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(readable_bytes(input), expected) << input;
}

TEST(Formatters, ReadableHzStepsOf1000WithCapitalK) {
    const std::pair<double, const char*> cases[] = {
        {1000, "1000 Hz"},    {1001, "1.0 KHz"},      {1e6, "1000.0 KHz"},
        {2.4e7, "24.00 MHz"}, {1.848e9, "1.848 GHz"}, {0, "0 Hz"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(readable_hz(input), expected) << input;
}

}  // namespace
}  // namespace tarnwick
