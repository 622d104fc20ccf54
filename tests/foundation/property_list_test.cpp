#include "foundation/property_list.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/format.hpp"
#include "foundation/value_text.hpp"

namespace tarnwick {
namespace {

using namespace std::string_literals;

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

// A non-const value copies like a const one (a constructor template once took it privately).
static_assert(std::is_constructible_v<Value, Value&>);
static_assert(std::is_assignable_v<Value&, Value&>);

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

// A binary property list's trailer: offsets of the given width, references two bytes wide.
std::string trailer(std::size_t offsetWidth, std::uint64_t count, std::uint64_t top,
                    std::uint64_t table) {
    std::string bytes = std::string(6, '\0') + static_cast<char>(offsetWidth) + '\x02';
    for (const std::uint64_t v : {count, top, table}) {
        for (int i = 7; i >= 0; --i)
            bytes += static_cast<char>(v >> (8 * i));
    }
    return bytes;
}

// Parsing the bytes fails with a message that holds the given text.
void expectRefused(const std::string& bytes, const char* message) {
    try {
        parsePropertyList(bytes);
        ADD_FAILURE() << message;
    } catch (const PropertyListError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
}

// A binary property list of the given objects (each its encoded bytes), references and offsets
// two bytes wide, the last object on top.
std::string binaryList(const std::vector<std::string>& objects) {
    std::string bytes = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const std::size_t table = bytes.size();
    const std::size_t width = table < 65536 ? 2 : 4;
    for (const std::size_t offset : offsets) {
        for (std::size_t i = width; i-- > 0;)
            bytes += static_cast<char>(offset >> (8 * i));
    }
    return bytes + trailer(width, objects.size(), objects.size() - 1, table);
}

std::string ref(std::size_t index) {
    return {static_cast<char>(index >> 8), static_cast<char>(index & 0xFF)};
}

TEST(PropertyList, CostlyOrCyclicFilesAreRefusedBeforeLibplistExpandsThem) {
    // Each array holds the one before it twice: 2^40 leaves from a few hundred bytes.
    std::vector<std::string> doubling{
        "\x51"
        "a"};
    for (std::size_t i = 1; i <= 40; ++i)
        doubling.push_back(std::string("\xA2") + ref(i - 1) + ref(i - 1));
    // 60,000 arrays, each inside the next.
    std::vector<std::string> deep{
        "\x51"
        "a"};
    for (std::size_t i = 1; i <= 60000; ++i)
        deep.push_back(std::string("\xA1") + ref(i - 1));
    const std::pair<std::string, const char*> cases[] = {
        {binaryList(doubling), "expands far beyond its size"},
        {binaryList(deep), "nests too deeply"},
        {binaryList({"\xA1" + ref(0)}), "refers to itself"},
        {binaryList({"\xA1" + ref(7)}), "a reference names no object"},
        {binaryList({"\x5F\x10\xFF"
                     "abc"}),
         "lies outside the file"},
        {"<plist><string>a\0b</string></plist>"s, "the XML holds a zero byte"},
        {"<plist>" +
             [] {
                 std::string nested;
                 for (int i = 0; i < 300; ++i)
                     nested += "<array>";
                 return nested;
             }(),
         "nests too deeply"},
    };
    for (const auto& [bytes, message] : cases)
        expectRefused(bytes, message);
    // Sharing within bounds is fine: libplist itself writes repeated keys once.
    std::vector<std::string> shared{
        "\x51"
        "a"};
    for (std::size_t i = 1; i <= 10; ++i)
        shared.push_back("\xA2" + ref(i - 1) + ref(i - 1));
    EXPECT_NO_THROW(parsePropertyList(binaryList(shared)));
}

// A binary property list whose offset table names the given object offsets in turn (four-byte
// entries), over the given object bytes, with the object at index top on top.
std::string offsetTableList(const std::string& objects, const std::vector<std::uint32_t>& offsets,
                            std::uint64_t top = 0) {
    std::string bytes = "bplist00" + objects;
    const std::uint64_t table = bytes.size();
    for (const std::uint32_t offset : offsets) {
        for (int i = 3; i >= 0; --i)
            bytes += static_cast<char>(offset >> (8 * i));
    }
    return bytes + trailer(4, offsets.size(), top, table);
}

// A binary file is read from its bytes, without libplist's tree: each kind, each width and each
// file libplist refuses must come out as libplist reads it.
TEST(PropertyList, BinaryFilesReadDirectlyAsLibplistReadsThem) {
    const auto utf16 = [](std::initializer_list<std::uint16_t> units) {
        std::string out(1, static_cast<char>(0x60 | units.size()));
        for (const std::uint16_t u : units)
            out += std::string{static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
        return out;
    };
    // The first four read; libplist refuses the rest.
    const std::vector<std::vector<std::string>> files = {
        {"\x08", "\x09", "\x10\xFF", "\x11\x12\x34", "\x12\xFF\xFF\xFF\xFF",
         "\x13\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE",
         "\x14" + std::string(8, '\x01') + std::string(8, '\xFE'),
         "\xA7" + ref(0) + ref(1) + ref(2) + ref(3) + ref(4) + ref(5) + ref(6)},
        {"\x22\x3F\xC0\x00\x00", "\x23\x40\x09\x21\xFB\x54\x44\x2D\x18",
         "\x33\xC1\xD2\x65\x38\x0C\xCC\xCC\xCD", "\x33\x41\xD2\x65\x38\x0C\x80\x00\x00",
         "\x33\x7F\xF0\x00\x00\x00\x00\x00\x00",
         "\xA5" + ref(0) + ref(1) + ref(2) + ref(3) + ref(4)},
        {utf16({0x41, 0xE4, 0x20AC}), utf16({0xD83D, 0xDE00, 0x41}), utf16({0xD83D, 0x41, 0xDE00}),
         utf16({0xDE00, 0x42}), utf16({0xD83D, 0xD83D, 0xDE00}), "\x80\x05", "\x81\x01\x02",
         "\x42\x00\xFF", "\xC2" + ref(0) + ref(1),
         "\xA9" + ref(0) + ref(1) + ref(2) + ref(3) + ref(4) + ref(5) + ref(6) + ref(7) + ref(8)},
        {"\x51k", "\x09", "\x08", "\xD2" + ref(0) + ref(0) + ref(1) + ref(2)},  // a key twice
        {"\x51k", "\x09", "\xD1" + ref(1) + ref(1)},    // a key that is no text
        {"\x00", "\xA1" + ref(0)},                      // a null
        {"\x60", "\xA1" + ref(0)},                      // an empty UTF-16 text
        {"\x21\x00\x00", "\xA1" + ref(0)},              // a real of two bytes
        {"\x32\x00\x00\x00\x00", "\xA1" + ref(0)},      // a date of four bytes
        {"\x84\x01\x00\x00\x00\x00", "\xA1" + ref(0)},  // a UID past 32 bits
    };
    const auto read = [](const std::string& bytes, Value (*parse)(std::string_view)) {
        try {
            return std::optional<Value>(parse(bytes));
        } catch (const PropertyListError&) {
            return std::optional<Value>();
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string bytes = binaryList(files[i]);
        const auto direct = read(bytes, parsePropertyList);
        const auto reference = read(bytes, parsePropertyListThroughLibplist);
        EXPECT_EQ(direct.has_value(), i < 4) << i;
        ASSERT_EQ(direct.has_value(), reference.has_value()) << i;
        if (direct) {
            EXPECT_EQ(*direct, *reference) << valueText(*direct) << valueText(*reference);
        }
    }
    for (const Value& value : {sample(), Value::array({sample(), sample()})}) {
        const std::string bytes = toBinaryPropertyList(value);
        EXPECT_EQ(parsePropertyList(bytes), parsePropertyListThroughLibplist(bytes));
    }
}

// An offset table may not declare more objects than the bytes before it hold, nor name the same
// object over and over: each costs the reader memory whatever it points at.
TEST(PropertyList, OffsetTablesThatOutnumberTheObjectsAreRefused) {
    const std::string longText = "\x5F\x11\x07\xD0" + std::string(2000, 'x');
    const std::pair<std::string, const char*> cases[] = {
        {offsetTableList("\x09", std::vector<std::uint32_t>(1000000, 8)),
         "declares more objects than its bytes hold"},
        {offsetTableList(longText, std::vector<std::uint32_t>(1000, 8)),
         "names the same objects over and over"},
    };
    for (const auto& [bytes, message] : cases)
        expectRefused(bytes, message);
    // A few repeated names are read as the one object they name: an array (at 8) holding its
    // text (at 13) through two names of it, the array itself named twice, the second on top.
    const std::string objects = "\xA2\x00\x02\x00\x03\x51"s + "a";
    const Value read = parsePropertyList(offsetTableList(objects, {8, 8, 13, 13}, 1));
    EXPECT_EQ(read, Value::array({Value::string("a"), Value::string("a")}));
}

TEST(PropertyList, ListsAndEmbeddedListsAreCappedAndLongArraysRead) {
    Value::Array many(100000, Value::boolean(true));
    many[99999] = Value::string("last");
    const Value list = Value::array(std::move(many));
    EXPECT_EQ(parsePropertyList(toBinaryPropertyList(list)), list);
    // One entry more than any list may hold is refused before a tree is built, in either form.
    const Value tooMany =
        Value::array(Value::Array(kMaxPropertyListEntries + 1, Value::integer(1)));
    const Value tooManyKeys =
        Value::dictionary({{"list", Value::array({[] {
                                Value::Dictionary entries;
                                for (std::size_t i = 0; i <= kMaxPropertyListEntries; ++i)
                                    entries.emplace_back(std::to_string(i), Value::boolean(true));
                                return Value::dictionary(std::move(entries));
                            }()})}});
    for (const Value& value : {tooMany, tooManyKeys}) {
        expectRefused(toBinaryPropertyList(value), "holds more than 200000 entries");
        expectRefused(toXmlPropertyList(value), "holds more than 200000 entries");
    }
    const std::string xml = toXmlPropertyList(Value::dictionary(
        {{"pad", Value::string(std::string(kMaxEmbeddedPropertyListBytes, 'p'))}}));
    EXPECT_NO_THROW(parsePropertyList(xml));
    try {
        parseEmbeddedPropertyList(xml);
        ADD_FAILURE();
    } catch (const PropertyListError& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 1 MiB"), std::string::npos) << e.what();
    }
}

TEST(PropertyList, FilesThatAreNotWhatTheyClaimAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp", "is a directory"},
        {"/dev/zero", "is not a regular file"},
        {"/nonexistent/file.plist", "cannot open"},
    };
    for (const auto& [path, message] : cases) {
        try {
            readPropertyListFile(path);
            ADD_FAILURE() << path;
        } catch (const PropertyListError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    const std::string fifo = ::testing::TempDir() + "tarnwick-fifo-" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(readPropertyListFile(fifo), PropertyListError);  // no wait for a writer
    ::unlink(fifo.c_str());
}

// XML 1.0 cannot hold most C0 controls, escaped or not, nor bytes that are not UTF-8: every XML
// reader (Python's plistlib among them) refuses a file with one. They are written as characters
// of their own, in texts and keys alike, and read back as the bytes they were.
TEST(PropertyList, XmlKeepsEveryByteAndHoldsNoneThatXmlForbids) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls += static_cast<char>(c);
    // U+FFFF, an invalid byte, a cut sequence, and U+10FF41, which XML holds but the writer
    // escapes since reading turns it into a byte.
    const std::string hostile =
        "a" + controls + "\x7F\xFF\xC3(\xEF\xBF\xBF\xF4\x8F\xBD\x81\xC3\xA4 end";
    const Value value =
        Value::dictionary({{"k" + hostile, Value::array({Value::string(hostile)})}});
    const std::string xml = toXmlPropertyList(value);
    EXPECT_EQ(parsePropertyList(xml), value);
    for (const char c : xml) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') << int{byte};
    }
    EXPECT_EQ(toXmlPropertyList(sample()).find("\xF4"), std::string::npos);
    if (::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 to read it";
    const std::string file =
        ::testing::TempDir() + "tarnwick-controls-" + std::to_string(::getpid()) + ".plist";
    std::ofstream(file, std::ios::binary) << xml;
    EXPECT_EQ(::system(("python3 -c 'import plistlib,sys; plistlib.load(open(sys.argv[1], "
                        "\"rb\"))' " +
                        file)
                           .c_str()),
              0);
    ::unlink(file.c_str());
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

// Plain "%d" and "%.Nf" skip printf; they must still print what printf prints, ties and
// extremes included, and directives with flags or widths keep going through printf.
TEST(Format, PlainDirectivesPrintWhatPrintfPrints) {
    const double values[] = {0.05,
                             0.25,
                             2.675,
                             -0.0,
                             1e300,
                             -1.5e-7,
                             99.95,
                             4294967296.5,
                             1.0 / 3,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const char* directive :
         {"%f", "%.0f", "%.1f", "%0.1f", "%.3f", "%.99f", "%5.1f", "%+.2f"}) {
        for (const double value : values) {
            char expected[1024];
            std::snprintf(expected, sizeof expected, directive, value);
            EXPECT_EQ(format(directive, value), expected) << directive << " " << value;
        }
    }
    EXPECT_EQ(format("%.1f", std::nan("")), "nan");
    EXPECT_EQ(format("%d|%i", std::numeric_limits<int>::min(), -7), "-2147483648|-7");
    EXPECT_EQ(format("%ld", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(format("%3d|%-3d|", 7, 7), "  7|7  |");
    EXPECT_EQ(format("%s|%5s|%.2s", std::string("a\0b", 3), "ab", "abc"), "a|   ab|ab");
}

}  // namespace
}  // namespace tarnwick
