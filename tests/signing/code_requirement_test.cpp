/*
 * Builds code requirements and requirement sets byte by byte and checks the exact text, or the
 * refusal, that decoding them gives. Expressions are big-endian words and padded data in prefix
 * order; requirement() puts a header before one, and requirementSet() packs several behind an
 * index. The helpers fill in correct lengths and offsets, and a test that needs a wrong one
 * patches it in afterwards. The last two tests go through fileSignatureDetails(), which reports
 * the same text for a whole signature.
 */
#include "signing/code_requirement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "signing/file_signature.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a requirement's expression the way the platform's compiler lays it out.
struct Expression {
    Bytes bytes;
    Expression& op(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    // The length word leaves out the padding: "abcdef" becomes the word 6, six bytes and two
    // zeros. Padding is worked out from the size of the whole buffer, so what comes before the
    // datum must itself be a multiple of four bytes long.
    Expression& datum(std::string_view value) {
        op(static_cast<std::uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    Expression& then(const Expression& other) {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
};

// Overwrites the big-endian word at an offset.
void patch(Bytes& bytes, std::size_t at, std::uint32_t value) {
    const Bytes word = Expression().op(value).bytes;
    std::copy(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

Expression op(std::uint32_t value) {
    return Expression().op(value);
}

// The length counts the 12-byte header as well, so it starts as 0 and is patched once the size is
// known: requirement(op(1)) is 16 bytes long and holds 16 at offset 4.
Bytes requirement(const Expression& expression, std::uint32_t kind = 1) {
    Bytes blob = Expression().op(0xFADE0C00).op(0).op(kind).then(expression).bytes;
    patch(blob, 4, static_cast<std::uint32_t>(blob.size()));
    return blob;
}

// Folds both outcomes into one string, so a table can expect either; the prefix keeps a refusal
// from passing as decoded text.
std::string decoded(const Bytes& blob) {
    std::string problem;
    const auto text = requirementText(blob, problem);
    return text ? *text : "refused: " + problem;
}

// 1.2.840.113635.100.6.2.6 and 1.2.840.113635.100.6.1.13: the developer-identity markers.
const std::string kIntermediateMarker = "\x2A\x86\x48\x86\xF7\x63\x64\x06\x02\x06";
// Each number is stored seven bits to a byte, the high bit set on all bytes but its last: 0x86
// 0x48 is 6 * 128 + 72 = 840. The first byte joins two numbers, 0x2A being 1 * 40 + 2.
const std::string kLeafMarker = "\x2A\x86\x48\x86\xF7\x63\x64\x06\x01\x0D";

TEST(CodeRequirement, ADeveloperIdentityRequirementReadsAsTheLanguageWritesIt) {
    // Four "and" operators (6) join five clauses. They nest to the left, so the text needs no
    // parentheses and starts with the innermost clause.
    const Expression expression =
        op(6)
            .then(op(6)
                      .then(op(6)
                                .then(op(6).then(op(2).datum("com.example.tool")).then(op(15)))
                                .then(op(14).op(1).datum(kIntermediateMarker).op(0)))
                      .then(op(14).op(0).datum(kLeafMarker).op(0)))
            .then(op(11).op(0).datum("subject.OU").op(1).datum("ABCDE12345"));
    EXPECT_EQ(decoded(requirement(expression)),
              "identifier \"com.example.tool\" and anchor apple generic and "
              "certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
              "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
              "certificate leaf[subject.OU] = \"ABCDE12345\"");
}

TEST(CodeRequirement, EveryOperatorAndComparison) {
    // A certificate position of 0 prints as leaf and 0xFFFFFFFF as root. The comparison word after
    // a key decides what follows it: 0 and 14 take no value, 1 or 5 take a datum, and 11 takes two
    // words, the high half of the time first. Operator 5 has no comparison word and prints as
    // equality. The unknown operator at the end can be passed over because a datum with its length
    // follows.
    const struct {
        Expression expression;
        const char* text;
    } cases[] = {
        {op(0), "never"},
        {op(1), "always"},
        {op(3), "anchor apple"},
        {op(13), "anchor trusted"},
        {op(21), "notarized"},
        {op(23), "legacy"},
        {op(12).op(0xFFFFFFFF), "certificate root trusted"},
        {op(4).op(0xFFFFFFFF).datum("\x01\xAB"), "certificate root = H\"01ab\""},
        {op(8).datum("\xDE\xAD"), "cdhash H\"dead\""},
        {op(5).datum("CFBundleVersion").datum("1.0"), "info[CFBundleVersion] = \"1.0\""},
        {op(10).datum("Odd Key").op(2).datum("x"), "info[\"Odd Key\"] ~ \"x\""},
        {op(16).datum("com.apple.security.app-sandbox").op(0),
         "entitlement[com.apple.security.app-sandbox] exists"},
        {op(16).datum("k").op(14), "entitlement[k] absent"},
        {op(11).op(2).datum("subject.CN").op(3).datum("Apple"),
         "certificate 2[subject.CN] = \"Apple*\""},
        {op(11).op(0).datum("subject.O").op(4).datum("Inc."),
         "certificate leaf[subject.O] = \"*Inc.\""},
        {op(10).datum("v").op(5).datum("2"), "info[v] < \"2\""},
        {op(10).datum("v").op(8).datum("2"), "info[v] >= \"2\""},
        {op(22).op(0).datum("\x2A\x03").op(11).op(0).op(1700000000),
         "certificate leaf[timestamp.1.2.3] > timestamp 1700000000"},
        {op(17).op(1).datum("\x2A\x86\x48").op(0), "certificate 1[policy.1.2.840] exists"},
        {op(18).datum("developer"), "anchor apple \"developer\""},
        {op(19).datum("com.example"), "(\"com.example\")"},
        {op(20).op(2), "platform = 2"},
        {op(2).datum("quote\" and \\"), "identifier \"quote\\\" and \\\\\""},
        {op(2).datum("\xFF\x01"), "identifier H\"ff01\""},
        // Parentheses exactly where the operators' binding needs them.
        {op(6).then(op(7).then(op(0)).then(op(1))).then(op(3)),
         "(never or always) and anchor apple"},
        {op(7).then(op(6).then(op(0)).then(op(1))).then(op(3)), "never and always or anchor apple"},
        {op(9).then(op(6).then(op(0)).then(op(1))), "! (never and always)"},
        {op(9).then(op(9).then(op(21))), "! ! notarized"},
        // An operator from a later system that says how to pass over it.
        {op(0x40000063).datum("abcdef"), "unknown-operator(0x40000063)"},
    };
    for (const auto& [expression, text] : cases)
        EXPECT_EQ(decoded(requirement(expression)), text);
}

TEST(CodeRequirement, ABlobThatLiesIsRefusedWithItsReason) {
    // One hundred "not" operators (9) with no operand after the last. The table row adds op(1) to
    // complete the expression, so only its depth is left to refuse.
    Bytes deep;
    for (int i = 0; i < 100; ++i)
        deep = op(9).then(Expression{deep}).bytes;
    Bytes longerThanItself = requirement(op(1));
    patch(longerThanItself, 4, 400);
    // The first datum claims 100 bytes where 4 follow, and the "and" has one operand of its two.
    // Operator 63 and comparison 99 give no length to skip by. The identifier ends in 0x86, whose
    // high bit promises another byte.
    const struct {
        Bytes blob;
        const char* reason;
    } cases[] = {
        {requirement(op(2).op(100).op(0)), "a datum runs past the requirement"},
        {requirement(op(6).then(op(1))), "an operand runs past the requirement"},
        {requirement(Expression{deep}.then(op(1))), "the requirement nests too deeply"},
        {requirement(op(63)), "an unknown operator cannot be read past"},
        {requirement(op(10).datum("k").op(99)), "a comparison of unknown kind cannot be read past"},
        {requirement(op(14).op(0).datum("\x2A\x86").op(0)), "an object identifier is cut short"},
        {requirement(op(1), 2), "a requirement of unknown kind 2"},
        {longerThanItself, "the requirement's length does not fit its bytes"},
        {Bytes{0xFA, 0xDE}, "not a requirement"},
    };
    for (const auto& [blob, reason] : cases)
        EXPECT_EQ(decoded(blob), std::string("refused: ") + reason);
}

Bytes requirementSet(const std::vector<std::pair<std::uint32_t, Bytes>>& entries) {
    Expression set =
        Expression().op(0xFADE0C01).op(0).op(static_cast<std::uint32_t>(entries.size()));
    // Offsets count from the start of the set, so the first requirement lies just past the index.
    // With the three entries of the next test that is 12 + 3 * 8 = 36; the first takes 24 bytes,
    // which puts the second at 60.
    std::uint32_t offset = 12 + static_cast<std::uint32_t>(entries.size()) * 8;
    for (const auto& [type, blob] : entries) {
        set.op(type).op(offset);
        offset += static_cast<std::uint32_t>(blob.size());
    }
    // Must keep the order of the loop above, which has already fixed the offsets.
    for (const auto& [type, blob] : entries)
        set.bytes.insert(set.bytes.end(), blob.begin(), blob.end());
    patch(set.bytes, 4, static_cast<std::uint32_t>(set.bytes.size()));
    return set.bytes;
}

TEST(CodeRequirement, ASetListsEachRequirementByType) {
    const Bytes set = requirementSet(
        {{3, requirement(op(2).datum("tool"))}, {4, requirement(op(15))}, {9, requirement(op(1))}});
    std::string problem;
    EXPECT_EQ(requirementSetText(set, problem),
              "designated => identifier \"tool\"\nlibrary => anchor apple generic\n"
              "requirement type 9 => always");
    EXPECT_EQ(requirementSetText(requirementSet({}), problem), "");

    Bytes overcounted = requirementSet({{3, requirement(op(1))}});
    // Offset 8 holds the set's count and offset 16 the first entry's offset. The set is 36 bytes
    // long, so neither an index of 0x10000000 entries nor a requirement at 65535 fits in it.
    patch(overcounted, 8, 0x10000000);
    Bytes outside = requirementSet({{3, requirement(op(1))}});
    patch(outside, 16, 0xFFFF);
    for (const auto& [blob, reason] :
         {std::pair{overcounted, "the requirement set counts more entries than its bytes hold"},
          std::pair{outside, "a requirement lies outside the set"}}) {
        EXPECT_FALSE(requirementSetText(blob, problem));
        EXPECT_EQ(problem, reason);
    }
}

TEST(CodeRequirement, ARequirementTheSetNamesAgainIsPrintedOnce) {
    Bytes set = requirementSet({{1, requirement(op(2).datum(std::string(32768, 'i')))},
                                {3, requirement(op(1))},
                                {4, requirement(op(1))}});
    // The designated and library entries name the host's requirement too.
    const std::uint32_t first = 12 + 3 * 8;
    // Entry i keeps its offset word at 16 + 8 * i, hence 24 and 32 for the second and third. Their
    // own requirements stay in the bytes, but no entry points to them any more.
    for (const std::size_t at : {std::size_t{24}, std::size_t{32}})
        patch(set, at, first);
    std::string problem;
    EXPECT_EQ(requirementSetText(set, problem),
              "host => identifier \"" + std::string(32768, 'i') +
                  "\"\ndesignated => the same requirement as host\n"
                  "library => the same requirement as host");
}

TEST(CodeRequirement, ARealDeveloperSignatureReadsAsItsPublishedRequirement) {
    std::ifstream in(testing::fixture("macho/bun-1.4.5-darwin-arm64.sig"), std::ios::binary);
    const Bytes signature((std::istreambuf_iterator<char>(in)), {});
    const Value details = fileSignatureDetails(signature, 0x0100000C);
    EXPECT_EQ(*details.find("Requirements")->asString(),
              "designated => identifier \"bun\" and anchor apple generic and "
              "certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
              "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
              "certificate leaf[subject.OU] = \"7FRXF46ZSN\"");
    EXPECT_EQ(*details.find("Team")->asString(), "7FRXF46ZSN");
    EXPECT_EQ(*details.find("CD SHA1 Hash")->asString(),
              "80227CBDC916B23BEB82332CE64885DA4A937BED");
    EXPECT_EQ(*details.find("Code Directories")->asArray()->at(0).find("Flags")->asString(),
              "0x10000 (runtime)");
}

TEST(CodeRequirement, CodesignShowsTheRequirementsOfASignature) {
    const Bytes set = requirementSet({{3, requirement(op(2).datum("tool"))}});
    // A SuperBlob whose only slot is the requirement set.
    Bytes blob = Expression().op(0xFADE0CC0).op(0).op(1).op(2).op(20).bytes;
    blob.insert(blob.end(), set.begin(), set.end());
    patch(blob, 4, static_cast<std::uint32_t>(blob.size()));
    EXPECT_EQ(*fileSignatureDetails(blob, 0x0100000C).find("Requirements")->asString(),
              "designated => identifier \"tool\"");
    // The set starts at 20, so this is its count. Seven entries would need 12 + 7 * 8 = 68 bytes
    // and the set has 44. The refusal becomes the text of "Requirements", so the other details can
    // still be reported.
    patch(blob, 20 + 8, 7);
    EXPECT_EQ(*fileSignatureDetails(blob, 0x0100000C).find("Requirements")->asString(),
              "unreadable: the requirement set counts more entries than its bytes hold");
}

}  // namespace
}  // namespace tarnwick
