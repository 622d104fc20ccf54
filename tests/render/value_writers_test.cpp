/*
 * Writes one nested Value through writeValueJson and valueText and compares both results whole.
 */
#include <gtest/gtest.h>

#include "foundation/value_text.hpp"
#include "render/value_json.hpp"

namespace tarnwick {
namespace {

TEST(ValueWriters, EveryKindHasOneJsonAndOneTextForm) {
    const Value value = Value::dictionary({
        {"serial", Value::integer(9007199254740993)},  // 2^53 + 1: a double would round it
        {"flags", Value::array({Value::boolean(true), Value::integer(1)})},
        {"blob", Value::data({0xDE, 0xAD, 0xBE, 0xEF, 0x01})},
        {"ratio", Value::real(0.5)},
        {"nested", Value::dictionary({{"name", Value::string("a\"b")}})},
    });
    JsonWriter json;
    writeValueJson(json, value);
    // JSON has no type for bytes, so data becomes a string of hex, with a space after four bytes.
    EXPECT_EQ(json.str(), R"({"serial":9007199254740993,"flags":[true,1],"blob":"<deadbeef 01>",)"
                          R"("ratio":0.5,"nested":{"name":"a\"b"}})");
    // The text form drops brackets and quotes: array items and dictionary entries share one comma,
    // so it cannot be parsed back.
    EXPECT_EQ(valueText(value),
              "serial=9007199254740993, flags=True, 1, blob=<deadbeef 01>, ratio=0.5, "
              "nested=name=a\"b");
}

}  // namespace
}  // namespace tarnwick
