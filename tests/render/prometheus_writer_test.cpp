/*
 * Compares the exact text a PrometheusWriter produces with the exposition format. family() writes
 * the HELP and TYPE lines and the sample() calls chained after it write values under that name, so
 * the order of calls decides which metric a value belongs to.
 */
#include "render/prometheus_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwick {
namespace {

TEST(PrometheusWriter, FamiliesAndSamplesInTheExpositionFormat) {
    PrometheusWriter writer;
    // Help text has its line feed and backslash escaped but keeps its quotes, unlike label values,
    // where quotes are escaped too.
    writer.family("tarnwick_a", "gauge", "First line\nsecond \\ \"quoted\"")
        .sample(1)
        .family("tarnwick_b", "gauge", "B.")
        .sample({{"usage", "jailbreak"}, {"order", "12"}}, 0)
        .sample({{"usage", "anomaly"}, {"order", "601"}}, 0.25);
    EXPECT_EQ(writer.str(),
              "# HELP tarnwick_a First line\\nsecond \\\\ \"quoted\"\n"
              "# TYPE tarnwick_a gauge\n"
              "tarnwick_a 1\n"
              "# HELP tarnwick_b B.\n"
              "# TYPE tarnwick_b gauge\n"
              "tarnwick_b{usage=\"jailbreak\",order=\"12\"} 0\n"
              "tarnwick_b{usage=\"anomaly\",order=\"601\"} 0.25\n");
}

TEST(PrometheusWriter, LabelValuesAreEscapedAndMadeValidUtf8) {
    // Bytes that are not valid UTF-8 become U+FFFD, written EF BF BD. The cut sequence E2 82
    // yields two of them, one for each byte.
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\dir", "C:\\\\dir"},
        {"two\nlines", "two\\nlines"},
        {"tab\tkept", "tab\tkept"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& [value, written] : cases) {
        PrometheusWriter writer;
        writer.family("m", "gauge", "h").sample({{"l", value}}, 1);
        // Starts after the end of the TYPE line, so that only the sample line is compared.
        EXPECT_EQ(writer.str().substr(writer.str().find('\n', writer.str().find("# TYPE")) + 1),
                  "m{l=\"" + written + "\"} 1\n")
            << value;
    }
}

TEST(PrometheusWriter, NumbersReadBackExactly) {
    // 1797225945.2777083 has 17 significant digits, which a stream's default of six would round
    // away. Whole numbers get no decimal point, and positive infinity carries its sign.
    const struct {
        double value;
        const char* written;
    } cases[] = {
        {0, "0"},
        {12, "12"},
        {-3.5, "-3.5"},
        {1797225945.2777083, "1797225945.2777083"},
        {0.009737922, "0.009737922"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const auto& [value, written] : cases) {
        PrometheusWriter writer;
        writer.family("m", "gauge", "h").sample(value);
        EXPECT_EQ(writer.str(), std::string("# HELP m h\n# TYPE m gauge\nm ") + written + "\n");
    }
}

}  // namespace
}  // namespace tarnwick
