/*
 * Compiled requirement blobs become text in one forward pass. A set is walked entry by entry; each
 * blob it points to has its header checked and the rest given to a decoder of its own. The decoder
 * reads operators in prefix order and recurses for the operands of "and", "or" and "!". Its
 * helpers share one cursor, so they must be called in the order the operands lie in the bytes. A
 * failure travels up as an empty result, with the first reason kept in the decoder until it is
 * copied out.
 */
#include "signing/code_requirement.hpp"

#include <cstdint>
#include <map>
#include <string_view>

#include "foundation/bounded_file.hpp"
#include "foundation/format.hpp"
#include "foundation/text.hpp"

namespace tarnwick {
namespace {

// Nothing a signing tool writes nests this deeply; the bound keeps recursion off the stack's end.
constexpr int kMaximumDepth = 64;
// A real set reads as a few lines; past this it is no set a signer wrote.
constexpr std::size_t kMaxSetText = 1u << 20;
// Flags a later system sets on an operator that older readers may pass over: its operands
// follow as one datum.
constexpr std::uint32_t kSkippableOperator = 0xC0000000;
constexpr std::int32_t kRootSlot = -1;
constexpr std::int32_t kLeafSlot = 0;

// The values are the operator words as they stand in the blob, and the switch in expression()
// compares them raw, so renumbering one would misread existing requirements.
enum Operator : std::uint32_t {
    kFalse = 0,
    kTrue = 1,
    kIdentifier = 2,
    kAppleAnchor = 3,
    kAnchorHash = 4,
    kInfoKeyValue = 5,
    kAnd = 6,
    kOr = 7,
    kCodeDirectoryHash = 8,
    kNot = 9,
    kInfoKeyField = 10,
    kCertificateField = 11,
    kTrustedCertificate = 12,
    kTrustedCertificates = 13,
    kCertificateGeneric = 14,
    kAppleGenericAnchor = 15,
    kEntitlementField = 16,
    kCertificatePolicy = 17,
    kNamedAnchor = 18,
    kNamedCode = 19,
    kPlatform = 20,
    kNotarized = 21,
    kCertificateFieldDate = 22,
    kLegacyDeveloperId = 23,
};

// How tightly an expression binds, to know where parentheses are needed.
enum Precedence { kOrLevel, kAndLevel, kPrimaryLevel };

// Walks the bytes of one requirement after its header. at_ stays at or below bytes_.size(), which
// lets the bounds checks subtract the two without wrapping. Only a view is held, so the blob must
// outlive the decoder.
class Decoder {
  public:
    explicit Decoder(BlobView bytes) : bytes_(bytes) {}

    std::optional<std::string> expression(int depth, Precedence& level);
    bool atEnd() const { return at_ == bytes_.size(); }
    const std::string& problem() const { return problem_; }

  private:
    std::optional<std::uint32_t> word() {
        const auto value = bigEndianWord(bytes_, at_);
        if (!value) return refuse("an operand runs past the requirement");
        at_ += 4;
        return value;
    }
    // A datum is its length, its bytes, and padding to a multiple of four.
    std::optional<BlobView> datum() {
        const auto length = word();
        if (!length) return std::nullopt;
        // Compared with what is left rather than as at_ + length, so a huge length cannot wrap
        // past the check.
        if (*length > bytes_.size() - at_) return refuse("a datum runs past the requirement");
        const BlobView value = bytes_.subspan(at_, *length);
        // A length of 5 pads to 8. The step is capped at the bytes left, so a last datum without
        // its padding ends exactly at the end: with 6 bytes left, the cursor moves 6, not 8.
        const std::size_t padded = (static_cast<std::size_t>(*length) + 3) & ~std::size_t{3};
        at_ += std::min(padded, bytes_.size() - at_);
        return value;
    }
    std::optional<std::string> text() {
        const auto value = datum();
        if (!value) return std::nullopt;
        return quoted(*value);
    }
    std::optional<std::string> key() {
        // A key goes inside brackets, where a plain one such as com.example.tool stands bare; one
        // with a space, say, is quoted.
        const auto value = datum();
        if (!value) return std::nullopt;
        return plainKey(*value) ? std::string(value->begin(), value->end()) : quoted(*value);
    }
    std::optional<std::string> certificateSlot();
    std::optional<std::string> match();
    std::optional<std::string> oid();
    // Keeps the first reason; converts to an empty result of any kind.
    std::nullopt_t refuse(const char* reason) {
        if (problem_.empty()) problem_ = reason;
        return std::nullopt;
    }

    static bool plainKey(BlobView value);
    static std::string quoted(BlobView value);
    static std::string hex(BlobView value);

    BlobView bytes_;
    std::size_t at_ = 0;
    std::string problem_;
};

bool Decoder::plainKey(BlobView value) {
    if (value.empty()) return false;
    for (const std::uint8_t c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

std::string Decoder::hex(BlobView value) {
    std::string out = "H\"";
    for (const std::uint8_t byte : value)
        out += format("%02x", byte);
    return out + "\"";
}

// Text as a quoted string; bytes that are not printable text as hexadecimal data.
std::string Decoder::quoted(BlobView value) {
    const std::string_view bytes(reinterpret_cast<const char*>(value.data()), value.size());
    if (!isValidUtf8(bytes)) return hex(value);
    std::string out = "\"";
    for (const char c : bytes) {
        // One control character turns the whole datum to hexadecimal and drops the text gathered
        // so far. Without the cast, UTF-8 bytes would be negative where char is signed and would
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return hex(value);
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::optional<std::string> Decoder::certificateSlot() {
    const auto slot = word();
    if (!slot) return std::nullopt;
    const auto index = static_cast<std::int32_t>(*slot);
    if (index == kRootSlot) return std::string("certificate root");
    if (index == kLeafSlot) return std::string("certificate leaf");
    return "certificate " + std::to_string(index);
}

// An object identifier in its DER content form, as dotted numbers.
std::optional<std::string> Decoder::oid() {
    // Each byte gives seven bits, and its high bit says that more follow. The bytes 2A 86 48 read
    // as 1.2.840: 0x2A is 42, split into 1 and 2, then 6 * 128 + 72 is 840.
    const auto value = datum();
    if (!value) return std::nullopt;
    std::string out;
    std::uint64_t arc = 0;
    bool first = true;
    for (std::size_t i = 0; i < value->size(); ++i) {
        const std::uint8_t byte = (*value)[i];
        // Checked before the shift, since a larger arc would lose its top bits and print as a
        // different number.
        if (arc > (UINT64_MAX >> 7)) return refuse("an object identifier is too long");
        arc = (arc << 7) | (byte & 0x7F);
        if (byte & 0x80) {
            // The last byte may not promise another one; otherwise the unfinished arc would be
            // dropped without notice.
            if (i + 1 == value->size()) return refuse("an object identifier is cut short");
            continue;
        }
        if (first) {
            // The first number packs two arcs as top * 40 + second. Only a top of 2 may have a
            // second arc of 40 or more, so 85 is 2.5 and 120 is 2.40.
            const std::uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
            out = std::to_string(top) + "." + std::to_string(arc - top * 40);
            first = false;
        } else {
            out += '.';
            out += std::to_string(arc);
        }
        arc = 0;
    }
    if (first) return refuse("an object identifier is empty");
    return out;
}

// Returns the comparison with a leading space, ready to be appended to the closing bracket of a
// field.
std::optional<std::string> Decoder::match() {
    const auto kind = word();
    if (!kind) return std::nullopt;
    const auto operand = [&](const char* before, const char* after) -> std::optional<std::string> {
        const auto value = datum();
        if (!value) return std::nullopt;
        std::string inner = quoted(*value);
        if (inner.front() == '"') {
            // Position 1 is just inside the opening quote and size - 1 just before the closing
            // one, so "com.example." with "*" after it becomes "com.example.*".
            inner.insert(1, before);
            inner.insert(inner.size() - 1, after);
        }
        return inner;
    };
    const auto timestamp = [&](const char* comparison) -> std::optional<std::string> {
        const auto high = word();
        const auto low = high ? word() : std::nullopt;
        if (!low) return std::nullopt;
        // The high word comes first: words 1 and 0 make 4294967296. The result is signed, so a set
        // top bit prints as a negative number.
        const auto seconds = static_cast<std::int64_t>((std::uint64_t{*high} << 32) | *low);
        return std::string(comparison) + " timestamp " + std::to_string(seconds);
    };
    switch (*kind) {
        case 0:
            return std::string(" exists");
        case 14:
            return std::string(" absent");
        case 1:
            if (auto value = operand("", "")) return " = " + *value;
            return std::nullopt;
        case 2:
            if (auto value = operand("", "")) return " ~ " + *value;
            return std::nullopt;
        case 3:
            if (auto value = operand("", "*")) return " = " + *value;
            return std::nullopt;
        case 4:
            if (auto value = operand("*", "")) return " = " + *value;
            return std::nullopt;
        case 5:
            if (auto value = operand("", "")) return " < " + *value;
            return std::nullopt;
        case 6:
            if (auto value = operand("", "")) return " > " + *value;
            return std::nullopt;
        case 7:
            if (auto value = operand("", "")) return " <= " + *value;
            return std::nullopt;
        case 8:
            if (auto value = operand("", "")) return " >= " + *value;
            return std::nullopt;
        case 9:
            return timestamp(" =");
        case 10:
            return timestamp(" <");
        case 11:
            return timestamp(" >");
        case 12:
            return timestamp(" <=");
        case 13:
            return timestamp(" >=");
        default:
            // Nothing tells how many operands an unlisted kind has, so the start of the next
            // expression could not be found.
            return refuse("a comparison of unknown kind cannot be read past");
    }
}

std::optional<std::string> Decoder::expression(int depth, Precedence& level) {
    // The outermost expression is depth 0 and each nested operand adds one, so depth 64 is still
    // read and 65 is refused.
    if (depth > kMaximumDepth) return refuse("the requirement nests too deeply");
    const auto op = word();
    if (!op) return std::nullopt;
    level = kPrimaryLevel;
    const auto field = [&](std::optional<std::string> subject, const char* open,
                           std::optional<std::string> name) -> std::optional<std::string> {
        if (!subject || !name) return std::nullopt;
        const auto comparison = match();
        if (!comparison) return std::nullopt;
        return *subject + "[" + open + *name + "]" + *comparison;
    };
    // Both sides of "and" and "or" bind at least as tightly as the operator itself.
    const auto binary = [&](Precedence own, const char* word) -> std::optional<std::string> {
        std::string sides[2];
        for (auto& side : sides) {
            Precedence inner = kPrimaryLevel;
            const auto text = expression(depth + 1, inner);
            if (!text) return std::nullopt;
            // With "and" as own, an "or" side is wrapped: (a or b) and c. An "and" under "or"
            // needs no parentheses, and neither does the same operator, since grouping does not
            // change its outcome.
            side = inner < own ? "(" + *text + ")" : *text;
        }
        level = own;
        return sides[0] + " " + word + " " + sides[1];
    };
    switch (*op) {
        case kFalse:
            return std::string("never");
        case kTrue:
            return std::string("always");
        case kIdentifier:
            if (auto value = text()) return "identifier " + *value;
            return std::nullopt;
        case kAppleAnchor:
            return std::string("anchor apple");
        case kAnchorHash: {
            auto slot = certificateSlot();
            const auto hash = slot ? datum() : std::nullopt;
            if (!hash) return std::nullopt;
            return *slot + " = " + hex(*hash);
        }
        case kInfoKeyValue: {
            const auto name = key();
            const auto value = name ? text() : std::nullopt;
            if (!value) return std::nullopt;
            return "info[" + *name + "] = " + *value;
        }
        case kAnd:
            return binary(kAndLevel, "and");
        case kOr:
            return binary(kOrLevel, "or");
        case kCodeDirectoryHash:
            if (auto hash = datum()) return "cdhash " + hex(*hash);
            return std::nullopt;
        case kNot: {
            Precedence inner = kPrimaryLevel;
            const auto operand = expression(depth + 1, inner);
            if (!operand) return std::nullopt;
            // "!" binds tighter than both binary operators, so ! (a or b) keeps its parentheses
            // while ! identifier "x" gets none.
            return "! " + (inner < kPrimaryLevel ? "(" + *operand + ")" : *operand);
        }
        case kInfoKeyField:
            return field(std::string("info"), "", key());
        case kCertificateField: {
            // Read in a statement of its own because the order in which arguments are evaluated is
            // not fixed, and the slot lies before the key in the blob. The other certificate
            // fields below do the same.
            auto slot = certificateSlot();
            return field(slot, "", slot ? key() : std::nullopt);
        }
        case kTrustedCertificate:
            if (auto slot = certificateSlot()) return *slot + " trusted";
            return std::nullopt;
        case kTrustedCertificates:
            return std::string("anchor trusted");
        case kCertificateGeneric: {
            auto slot = certificateSlot();
            return field(slot, "field.", slot ? oid() : std::nullopt);
        }
        case kAppleGenericAnchor:
            return std::string("anchor apple generic");
        case kEntitlementField:
            return field(std::string("entitlement"), "", key());
        case kCertificatePolicy: {
            auto slot = certificateSlot();
            return field(slot, "policy.", slot ? oid() : std::nullopt);
        }
        case kNamedAnchor:
            if (auto name = text()) return "anchor apple " + *name;
            return std::nullopt;
        case kNamedCode:
            if (auto name = text()) return "(" + *name + ")";
            return std::nullopt;
        case kPlatform:
            if (auto platform = word()) return "platform = " + std::to_string(*platform);
            return std::nullopt;
        case kNotarized:
            return std::string("notarized");
        case kCertificateFieldDate: {
            auto slot = certificateSlot();
            return field(slot, "timestamp.", slot ? oid() : std::nullopt);
        }
        case kLegacyDeveloperId:
            return std::string("legacy");
        default:
            break;
    }
    // Either of the two top bits will do: 0x80000020 is skipped over its datum and shown as
    // unknown-operator(0x80000020), while plain 0x20 stops the whole requirement.
    if (!(*op & kSkippableOperator)) return refuse("an unknown operator cannot be read past");
    if (!datum()) return std::nullopt;
    return format("unknown-operator(0x%x)", *op);
}

}  // namespace

std::optional<std::string> requirementText(BlobView requirement, std::string& problem) {
    const auto magic = bigEndianWord(requirement, 0);
    const auto length = bigEndianWord(requirement, 4);
    const auto kind = bigEndianWord(requirement, 8);
    // If the word at 8 can be read, so can those at 0 and 4, so testing kind covers all three.
    if (!kind || *magic != kRequirementMagic) {
        problem = "not a requirement";
        return std::nullopt;
    }
    // The length counts the header too, and may be smaller than the span, because a set passes
    // everything from the requirement's offset to its own end. Below 12, the subtraction further
    // down would wrap.
    if (*length < 12 || *length > requirement.size()) {
        problem = "the requirement's length does not fit its bytes";
        return std::nullopt;
    }
    if (*kind != 1) {
        problem = format("a requirement of unknown kind %u", *kind);
        return std::nullopt;
    }
    // Cut to the stated length, so an operand cannot run into the next requirement of a set.
    Decoder decoder(requirement.subspan(12, *length - 12));
    Precedence level = kPrimaryLevel;
    const auto text = decoder.expression(0, level);
    if (!text) {
        problem = decoder.problem();
        return std::nullopt;
    }
    return text;
}

// An entry is a type word and an offset word, the offset counted from the set's first byte. One
// bad entry refuses the whole set, so no partial text is returned.
std::optional<std::string> requirementSetText(BlobView set, std::string& problem) {
    const auto magic = bigEndianWord(set, 0);
    const auto length = bigEndianWord(set, 4);
    const auto count = bigEndianWord(set, 8);
    if (!count || *magic != kRequirementSetMagic) {
        problem = "not a requirement set";
        return std::nullopt;
    }
    if (*length < 12 || *length > set.size()) {
        problem = "the requirement set's length does not fit its bytes";
        return std::nullopt;
    }
    const BlobView whole = set.first(*length);
    // Dividing avoids the overflow that count * 8 could have. A set of 28 bytes has room for (28 -
    // 12) / 8 = 2 entries. This bound is also why the entry words below are dereferenced without a
    // test.
    if (*count > (whole.size() - 12) / 8) {
        problem = "the requirement set counts more entries than its bytes hold";
        return std::nullopt;
    }
    static const char* const kTypeNames[] = {"",           "host",    "guest",
                                             "designated", "library", "plugin"};
    const auto typeName = [](std::uint32_t type) {
        // Type 3 reads "designated"; 0 and anything from 6 up are shown by number, as in
        // "requirement type 7".
        return type > 0 && type < std::size(kTypeNames) ? std::string(kTypeNames[type])
                                                        : format("requirement type %u", type);
    };
    // Each requirement is read and printed once, however many entries name it: a set that
    // names one large requirement many times would otherwise multiply it.
    std::map<std::uint32_t, std::uint32_t> typeAt;
    std::string out;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint32_t type = *bigEndianWord(whole, 12 + std::size_t{i} * 8);
        const std::uint32_t offset = *bigEndianWord(whole, 16 + std::size_t{i} * 8);
        if (offset >= whole.size()) {
            problem = "a requirement lies outside the set";
            return std::nullopt;
        }
        if (!out.empty()) out += '\n';
        // Keyed by offset and keeping the type of the first entry there. If a host entry and then
        // a designated one both point to 28, the second line reads "designated => the same
        // requirement as host".
        const auto [first, added] = typeAt.try_emplace(offset, type);
        if (!added) {
            out += typeName(type) + " => the same requirement as " + typeName(first->second);
            continue;
        }
        const auto text = requirementText(whole.subspan(offset), problem);
        if (!text) return std::nullopt;
        out += typeName(type) + " => " + *text;
        if (out.size() > kMaxSetText) {
            problem = "the requirement set reads as more than " + sizeLimitText(kMaxSetText);
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace tarnwick
