#include "foundation/property_list.hpp"

#include <gtest/gtest.h>

#include "foundation/format.hpp"

namespace tarnwick {
namespace {

Value sample() {
    return Value::dictionary({
        {"text", Value::string("Tarnwick ä")},
        {"integer", Value::integer(-42)},
        {"real", Value::real(1.5)},
        {"yes", Value::boolean(true)},
        {"one", Value::integer(1)},
        {"data", Value::data({0xDE, 0xAD, 0xBE, 0xEF, 0x01})},
        {"date", Value::date({1465810113.0})},
        {"list", Value::array({Value::string("a"), Value::array()})},
    });
}

TEST(PropertyList, XmlAndBinaryRoundTripKeepEveryKind) {
    for (const std::string& bytes : {toXmlPropertyList(sample()), toBinaryPropertyList(sample())}) {
        const Value back = parsePropertyList(bytes);
        EXPECT_EQ(back, sample());
        ASSERT_NE(back.find("yes")->asBoolean(), nullptr);
        EXPECT_EQ(back.find("yes")->asInteger(), nullptr);
        EXPECT_EQ(back.find("one")->asBoolean(), nullptr);
    }
    EXPECT_NE(Value::boolean(true), Value::integer(1));
}

TEST(PropertyList, MalformedInputIsAClearError) {
    for (const char* bad : {"", "not a plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
                            "bplist00\x01\x02garbage"}) {
        EXPECT_THROW(parsePropertyList(bad), PropertyListError) << bad;
    }
    try {
        readPropertyListFile("/nonexistent/file.plist");
        FAIL();
    } catch (const PropertyListError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/file.plist"), std::string::npos);
    }
    EXPECT_FALSE(dictionaryWithContentsOfFile("/nonexistent/file.plist"));
}

// libplist would abort on a binary key or text with a zero byte inside; it must be an error.
TEST(PropertyList, ZeroByteInsideABinaryTextIsAnErrorNotAnAbort) {
    // Non-ASCII texts are stored as UTF-16: "\xC3\xA4" (ä) is the unit 00 E4.
    for (const bool inKey : {true, false}) {
        const Value dictionary = inKey ? Value::dictionary({{"k\xC3\xA4", Value::integer(1)}})
                                       : Value::dictionary({{"k", Value::string("\xC3\xA4q")}});
        std::string bytes = toBinaryPropertyList(dictionary);
        const auto at = bytes.find(std::string("\x00\xE4", 2));
        ASSERT_NE(at, std::string::npos);
        bytes[at + 1] = '\0';
        EXPECT_THROW(parsePropertyList(bytes), PropertyListError) << inKey;
    }
}

TEST(Format, PrintfConversionsAndObjects) {
    EXPECT_EQ(format("Adding Artefact: %@ for %d", std::string("x"), 1),
              "Adding Artefact: x for 1");
    EXPECT_EQ(format("TOTAL MEMORY: %@", std::optional<std::string>()), "TOTAL MEMORY: (null)");
    EXPECT_EQ(format("%@", std::shared_ptr<Value>()), "(null)");
    EXPECT_EQ(format("%.*f %s", 2, 117.7421875, "MB"), "117.74 MB");
    EXPECT_EQ(format("%u", static_cast<std::uint64_t>(5368709120ull)), "1073741824");
    EXPECT_EQ(format("%llu", static_cast<std::uint64_t>(5368709120ull)), "5368709120");
    EXPECT_EQ(format("%0.1f%%", 30.0f), "30.0%");
    EXPECT_EQ(format("%d %d"), "0 0");
    EXPECT_EQ(format("%@", Value::data({0x18, 0, 0, 0, 0xAB})), "<18000000 ab>");
}

}  // namespace
}  // namespace tarnwick
