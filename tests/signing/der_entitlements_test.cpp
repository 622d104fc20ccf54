/*
 * Checks the reader of DER entitlements against blobs assembled byte by byte, and the comparison
 * of that form with the property list. Small helpers nest into one another, from a single element
 * up to a whole blob, and decoded() flattens the reader's answer into one string, so a test
 * compares a single line whether the blob was read or refused. The last steps compare Value
 * dictionaries directly and read a real signature from a fixture.
 */
#include "signing/der_entitlements.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "signing/file_signature.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One DER element with a definite length, short or long form.
Bytes element(std::uint8_t tag, const Bytes& content) {
    // Content below 128 bytes gets a single length byte. From 128 on, the first byte has its top
    // bit set and counts the length bytes that follow: 300 bytes of content are announced as 0x82
    // 0x01 0x2C.
    Bytes out{tag};
    if (content.size() < 0x80) {
        out.push_back(static_cast<std::uint8_t>(content.size()));
    } else {
        // As many length bytes as the size needs, after their count.
        std::size_t digits = 1;
        // For 300, a shift by 8 leaves 1 and a shift by 16 leaves 0, so the loop stops at two
        // digits.
        while (content.size() >> (8 * digits))
            ++digits;
        out.push_back(static_cast<std::uint8_t>(0x80 | digits));
        // DER wants the most significant byte first, so the index counts down; testing before the
        // decrement lets the unsigned counter stop at zero.
        for (std::size_t i = digits; i-- > 0;)
            out.push_back(static_cast<std::uint8_t>(content.size() >> (8 * i)));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Tag 0x0C is a UTF8String. The bytes are not checked here, so a caller can pass anything.
Bytes text(const std::string& value) {
    return element(0x0C, Bytes(value.begin(), value.end()));
}

// Puts elements side by side without a header of their own; a caller wraps the result in element()
// where a container is needed.
Bytes joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A key and its value share one SEQUENCE: entry("off", element(0x01, {0x00})) gives 30 08, then 0C
// 03 and the three letters, then 01 01 00.
Bytes entry(const std::string& key, const Bytes& value) {
    return element(0x30, joined({text(key), value}));
}

// The outer 0x70 element holds the version, the integer 1, followed by the dictionary under tag
// 0xB0.
Bytes entitlements(const std::vector<Bytes>& entries) {
    return element(0x70, joined({element(0x02, {1}), element(0xB0, joined(entries))}));
}

// Writes each entry as key=value; in the order the dictionary yields them, so the tests also check
// order. Lists and nested dictionaries shrink to their size, and a refusal becomes "refused: "
// with the reader's reason.
std::string decoded(const Bytes& der) {
    std::string problem;
    const auto value = derDictionary(der, problem);
    if (!value) return "refused: " + problem;
    std::string out;
    for (const auto& [key, item] : *value->asDictionary()) {
        out += key + "=";
        if (const auto* flag = item.asBoolean()) out += *flag ? "true" : "false";
        if (const auto* number = item.asInteger()) out += std::to_string(*number);
        if (const auto* string = item.asString()) out += *string;
        if (const auto* list = item.asArray()) out += std::to_string(list->size()) + " items";
        if (const auto* nested = item.asDictionary())
            out += std::to_string(nested->size()) + " keys";
        out += ";";
    }
    return out;
}

// Integers are big-endian two's complement, so 01 00 is 256 and a lone FF is -1. Tag 0x30 reads as
// a list and 0xB0 as a dictionary, and the 300 characters need the long form of a length.
TEST(DerEntitlements, EveryKindOfValue) {
    const Bytes der = entitlements({
        entry("com.apple.security.cs.allow-jit", element(0x01, {0xFF})),
        entry("off", element(0x01, {0x00})),
        entry("count", element(0x02, {0x01, 0x00})),
        entry("negative", element(0x02, {0xFF})),
        entry("group", text("TEAM.com.example")),
        entry("list", element(0x30, joined({text("a"), text("b")}))),
        entry("nested", element(0xB0, joined({entry("inner", element(0x01, {1}))}))),
        entry("long", text(std::string(300, 'x'))),
    });
    EXPECT_EQ(decoded(der),
              "com.apple.security.cs.allow-jit=true;off=false;count=256;negative=-1;"
              "group=TEAM.com.example;list=2 items;nested=1 keys;long=" +
                  std::string(300, 'x') + ";");
}

TEST(DerEntitlements, ABlobThatLiesIsRefusedWithAReason) {
    // Forty lists around one boolean are well formed, so only the limit on nesting can refuse
    // them.
    Bytes deep = element(0x01, {1});
    for (int i = 0; i < 40; ++i)
        deep = element(0x30, deep);
    // Among the lengths, 0x80 is BER's indefinite form, which DER forbids, and 0x85 announces five
    // length bytes. Nine bytes do not fit a 64-bit integer, 0xFF is not valid UTF-8, and 0x1F has
    // all five low tag bits set, which marks a longer tag.
    const struct {
        Bytes der;
        const char* reason;
    } cases[] = {
        {Bytes{0x70}, "an element is cut short"},
        {Bytes{0x70, 0x05, 0x02}, "an element runs past the blob"},
        {Bytes{0x70, 0x80, 0x00, 0x00}, "an element's length cannot be read"},
        {Bytes{0x70, 0x85, 1, 2, 3, 4, 5}, "an element's length cannot be read"},
        {element(0x30, {}), "not DER entitlements"},
        {entitlements({entry("k", element(0x04, {1}))}), "an element of unknown type 0x04"},
        {entitlements({entry("k", element(0x01, {1, 2}))}),
         "an element of type 0x01 holds 2 bytes it cannot"},
        {entitlements({entry("k", element(0x02, Bytes(9, 1)))}),
         "an element of type 0x02 holds 9 bytes it cannot"},
        {entitlements({entry("k", element(0x0C, {0xFF}))}),
         "an element of type 0x0c holds 1 bytes it cannot"},
        {entitlements({element(0x30, text("alone"))}),
         "a dictionary entry is not a key and a value"},
        {entitlements({entry("deep", deep)}), "the entitlements nest too deeply"},
        {entitlements({Bytes{0x1F, 0x01, 0x00}}), "an element has a multi-byte tag"},
    };
    for (const auto& [der, reason] : cases)
        EXPECT_EQ(decoded(der), std::string("refused: ") + reason);
}

TEST(DerEntitlements, TheBareFormReadsAsTheWrappedOne) {
    // This is what entitlements() would put inside its 0x70 element, so both forms must decode to
    // the same text. The booleans hold 1 instead of 0xFF and still read as true.
    const Bytes body = joined(
        {element(0x02, {1}), element(0xB0, joined({entry("get-task-allow", element(0x01, {1})),
                                                   entry("group", text("TEAM.shared"))}))});
    EXPECT_EQ(decoded(body), "get-task-allow=true;group=TEAM.shared;");
    EXPECT_EQ(decoded(element(0x70, body)), decoded(body));
    // Bare, the version must come first and the dictionary end the blob.
    EXPECT_EQ(decoded(joined({body, element(0x02, {1})})), "refused: not DER entitlements");
    // A dictionary without the version before it is refused, even when it is empty.
    EXPECT_EQ(decoded(element(0xB0, {})), "refused: not DER entitlements");
}

TEST(DerEntitlements, DifferencesBetweenTheTwoFormsAreNamed) {
    // The nested dictionaries hold the same pairs in opposite order, and the top-level keys are
    // ordered differently too; neither counts as a difference.
    const Value xml = Value::dictionary(
        {{"same", Value::boolean(true)},
         {"nested", Value::dictionary({{"b", Value::integer(2)}, {"a", Value::integer(1)}})},
         {"changed", Value::string("TEAM.one")},
         {"list only", Value::boolean(true)}});
    const Value der = Value::dictionary(
        {{"changed", Value::string("TEAM.two")},
         {"der only", Value::boolean(true)},
         {"nested", Value::dictionary({{"a", Value::integer(1)}, {"b", Value::integer(2)}})},
         {"same", Value::boolean(true)}});
    // The order of the result matters here: what is found from the property list's side comes
    // before keys that only the DER form has.
    EXPECT_EQ(entitlementDifferences(xml, der),
              (std::vector<std::string>{"changed: differs", "list only: only in the property list",
                                        "der only: only in the DER form"}));
    EXPECT_TRUE(entitlementDifferences(der, der).empty());
}

TEST(DerEntitlements, ARealSignatureCarriesTheSameEntitlementsInBothForms) {
    std::ifstream in(testing::fixture("macho/bun-1.4.5-darwin-arm64.sig"), std::ios::binary);
    const Bytes signature((std::istreambuf_iterator<char>(in)), {});
    const Value details = fileSignatureDetails(signature, 0x0100000C);
    ASSERT_TRUE(details.find("DER Entitlements"));
    // The DER form is sorted by key, the property list is not: the same entries either way.
    const auto& der = *details.find("DER Entitlements")->asDictionary();
    const Value& xml = *details.find("Entitlements");
    EXPECT_EQ(der.size(), 5u);
    // Equal sizes, together with the lookup of each DER key below, rule out an entry that only the
    // property list has.
    EXPECT_EQ(der.size(), xml.asDictionary()->size());
    for (const auto& [key, value] : der)
        EXPECT_EQ(xml.find(key) ? *xml.find(key) : Value::string("absent"), value) << key;
}

// Distinct keys must come back in blob order, not sorted: k2 comes before k10.
TEST(DerEntitlements, ManyKeysKeepTheirOrderAndARepeatedKeyItsFirstPlace) {
    std::vector<Bytes> entries;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        entries.push_back(entry("k" + number, element(0x01, {0xFF})));
        expected += "k" + number + "=true;";
    }
    EXPECT_EQ(decoded(entitlements(entries)), expected);
    // The second "a" replaces the value of the first but not its position, so the result is
    // a=false ahead of b.
    EXPECT_EQ(
        decoded(entitlements({entry("a", element(0x01, {0xFF})), entry("b", element(0x01, {0})),
                              entry("a", element(0x01, {0}))})),
        "a=false;b=false;");
}

}  // namespace
}  // namespace tarnwick
