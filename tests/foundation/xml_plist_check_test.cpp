/*
 * Generates XML property lists just inside and just past the limits on entries, depth and total
 * values, plus small malformed ones, and runs them through xmlPropertyListProblem, which returns a
 * message for a refused text and nothing for an accepted one. Accepted texts also go through
 * parsePropertyList, so the scan and the real parse must agree on them. The string helpers build
 * the large inputs, and the tables pair each text with the expected verdict.
 */
#include "foundation/xml_plist_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/property_list.hpp"

namespace tarnwick {
namespace {

// The container depth passed to the scan: 256 nested arrays pass and 257 are refused.
// parsePropertyList takes no depth argument, so its own limit must let the same 256 levels
// through.
constexpr int kDepth = 256;

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    // Reserved up front because the results run to megabytes.
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// A list of n entries between the given opening and closing tags, inside a plist.
std::string list(std::string_view open, std::string_view entry, std::size_t n,
                 std::string_view close = "</array>") {
    // The count n is of repeats, not elements: an entry may be a key with its value. A dictionary
    // or an oddly spaced tag has to pass its own closing text, since the default only fits a plain
    // array.
    return "<?xml version=\"1.0\"?><plist>" + std::string(open) + repeated(entry, n) +
           std::string(close) + "</plist>";
}

// Containers nested n deep, each opened and closed by the given tags, around one value.
std::string nested(std::string_view open, std::string_view close, std::size_t n) {
    // The innermost true is no container, so the depth is exactly n. Where the opening text ends
    // in a key, the next level or the true becomes that key's value.
    return "<plist>" + repeated(open, n) + "<true/>" + repeated(close, n) + "</plist>";
}

// Every way the earlier check was walked round: the scan must count each as libplist does.
TEST(XmlPlistCheck, CountsEntriesAsTheParserCounts) {
    const std::size_t over = kMaxPropertyListEntries + 1;
    // The cases keep pointers into this string, so it must outlive them. The number is written
    // out, so it has to change together with kMaxPropertyListEntries.
    const std::string entries = "holds more than 200000 entries";
    // In the case of keys standing as values, the opening k pairs with the first v, each repeat
    // ends on the key for the next, and the closing text supplies the last value: 200001 repeats
    // make 200002 pairs. The last two texts have no plist around them: pairs after a self-closed
    // top dictionary still count towards it, while values after a closed top array do not.
    const struct {
        const char* name;
        std::string text;
        const char* problem;  // nullptr: accepted
    } cases[] = {
        {"plain tags", list("<array>", "<true/>", over), entries.c_str()},
        {"a space in the tag", list("<array >", "<true/>", over, "</array >"), entries.c_str()},
        {"an attribute", list("<array a=\">\">", "<true/>", over), entries.c_str()},
        {"a comment that closes", list("<array><!--</array>-->", "<true/>", over), entries.c_str()},
        {"a closing tag in CDATA",
         list("<array><string><![CDATA[</array>]]></string>", "<true/>", over), entries.c_str()},
        {"a processing instruction", list("<?x </array> ?><array>", "<true/>", over),
         entries.c_str()},
        {"a document type with its own subset",
         "<!DOCTYPE plist [<!ENTITY a \"</array>\">]>" + list("<array>", "<true/>", over),
         entries.c_str()},
        {"empty lists are entries, not openings", list("<array>", "<array/>", over),
         entries.c_str()},
        {"empty lists with a space", list("<array>", "<array />", over), entries.c_str()},
        {"keys that stand as values",
         list("<dict><key>k</key>", "<key>v</key><key>k</key>", over, "<key>v</key></dict>"),
         entries.c_str()},
        {"dictionary keys", list("<dict >", "<key>k</key><false/>", over, "</dict>"),
         entries.c_str()},
        {"the bound itself", list("<array>", "<true/>", kMaxPropertyListEntries), nullptr},
        {"an empty top dictionary takes what follows",
         "<dict/>" + repeated("<key>k</key><true/>", over), entries.c_str()},
        {"nothing after the top container counts", "<array></array>" + repeated("<true/>", over),
         nullptr},
    };
    for (const auto& c : cases) {
        const auto problem = xmlPropertyListProblem(c.text, kDepth);
        if (!c.problem) {
            // The message is streamed only when the expectation fails, which is when problem holds
            // a value to read.
            EXPECT_FALSE(problem) << c.name << ": " << *problem;
            EXPECT_NO_THROW(parsePropertyList(c.text)) << c.name;
        } else {
            ASSERT_TRUE(problem) << c.name;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
        }
    }
}

// Tests each tag form on both sides of the limit, so that spaces, attributes, line breaks or a
// closing tag inside a comment cannot shift the count by a level.
TEST(XmlPlistCheck, BoundsTheDepthWhateverTheTagsLookLike) {
    const struct {
        const char* open;
        const char* close;
    } forms[] = {
        {"<array>", "</array>"},
        {"<array >", "</array >"},
        {"<array\n\tx=\"1\">", "</array\n>"},
        {"<dict><key>k</key>", "</dict>"},
        {"<dict ><!-- </dict> --><key>k</key>", "</dict>"},
        {"<plist><array>", "</array></plist>"},
    };
    for (const auto& [open, close] : forms) {
        // Open tags may be twice as deep as containers: the last form opens two a level, and the
        // outer plist one more.
        const std::size_t levels =
            std::string_view(open).starts_with("<plist>") ? kDepth - 1 : kDepth;
        // For the plist form, 255 levels open 1 + 2 * 255 = 511 tags, within twice 256. One level
        // more opens 513 and is refused, although its 256 arrays alone would fit.
        EXPECT_FALSE(xmlPropertyListProblem(nested(open, close, levels), kDepth)) << open;
        EXPECT_NO_THROW(parsePropertyList(nested(open, close, levels))) << open;
        const auto problem = xmlPropertyListProblem(nested(open, close, levels + 1), kDepth);
        ASSERT_TRUE(problem) << open;
        EXPECT_NE(problem->find("nests too deeply"), std::string::npos) << *problem;
    }
    // 300,000 levels once ended in a stack overflow inside libplist; now a refusal.
    try {
        // Goes through the full parse rather than the scan alone, and the message must name the
        // depth, so an unrelated parse error does not pass.
        parsePropertyList(nested("<array >", "</array >", 300000));
        ADD_FAILURE();
    } catch (const PropertyListError& e) {
        EXPECT_NE(std::string(e.what()).find("nests too deeply"), std::string::npos) << e.what();
    }
}

TEST(XmlPlistCheck, BoundsTheValuesOfTheWholeFile) {
    // Lists each within its bound, together over the file's.
    const std::size_t lists = kMaxPropertyListNodes / kMaxPropertyListEntries + 1;
    // With the limits the messages state, lists is 4000000 / 200000 + 1 = 21, giving 4200000
    // values. The literal 200000 has to match kMaxPropertyListEntries: longer lists would trip the
    // limit per list first, and the message checked below would not appear.
    const std::string text = "<plist><array>" +
                             repeated("<array>" + repeated("<true/>", 200000) + "</array>", lists) +
                             "</array></plist>";
    const auto problem = xmlPropertyListProblem(text, kDepth);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("holds more than 4000000 values in all"), std::string::npos)
        << *problem;
}

// What libplist cannot read is refused with the place it stops at; what it reads, accepted.
TEST(XmlPlistCheck, RefusesWhatTheParserCannotRead) {
    // The accepted texts mark how lenient the scan must be: a closing tag inside a comment or
    // CDATA does not end the string, and text after the top value is ignored.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"<plist><array></dict></plist>", false},
        {"<plist><dict><true/></dict></plist>", false},  // a value without its key
        {"<plist><array><unknown/></array></plist>", false},
        {"<plist><array><string>a<b</string></array></plist>", false},
        {"<plist><array><string>a</strin></array></plist>", false},
        {"<plist><array><!-- never closed </array></plist>", false},
        {"<plist><array>text</array></plist>", false},
        {"<plist><array>", false},
        {"", false},
        {"<plist><array><string>a<!-- </string> --></string ></array></plist>", true},
        {"<plist><array><string><![CDATA[<x>]]></string></array></plist>", true},
        {"<plist><dict><key>a</key><!-- c --><string>b</string></dict></plist>", true},
        {"<plist><dict><key>a</key><key>b</key></dict></plist>", true},
        {"<plist><string>top</string> whatever follows", true},
        {"<plist><array/></plist>", true},
    };
    for (const auto& [text, valid] : cases) {
        const auto problem = xmlPropertyListProblem(text, kDepth);
        // An empty optional means accepted, so its negation is compared with valid.
        EXPECT_EQ(!problem, valid) << text << ": " << problem.value_or("");
        if (problem) {
            // Only the start of the message is compared; the byte position itself is not checked.
            EXPECT_NE(problem->find("not a valid XML property list (at byte"), std::string::npos)
                << *problem;
        }
        if (valid) {
            EXPECT_NO_THROW(parsePropertyList(text)) << text;
        }
    }
    // Parsing without an error does not show how the second key was read: it must become the
    // string value of the first, which is the pairing the entry count above relies on.
    EXPECT_EQ(parsePropertyList("<plist><dict><key>a</key><key>b</key></dict></plist>"),
              Value::dictionary({{"a", Value::string("b")}}));
}

}  // namespace
}  // namespace tarnwick
