/*
 * Turns text into a form where control characters, reordering marks and broken UTF-8 appear as
 * visible escapes. displayText walks the input one UTF-8 sequence at a time, decodes it with
 * codePoint, then picks an escape by the value or copies the sequence unchanged.
 */
#include "foundation/display_text.hpp"

#include <cstdint>
#include <cstdio>

#include "foundation/text.hpp"

namespace tarnwick {
namespace {

// Needs one whole sequence of 1 to 4 bytes, as the length indexes kLeadMask. For the bytes C3 A9
// the lead leaves 3 and the second byte 0x29, giving 3 * 64 + 0x29 = 0xE9.
std::uint32_t codePoint(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead;
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    std::uint32_t cp = lead & kLeadMask[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return cp;
}

// C1 controls, and the characters that reorder or break the text around them: the bidi marks,
// embeddings, overrides and isolates, and the line and paragraph separators.
bool shownByCodePoint(std::uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string hexEscape(const char* pattern, std::uint32_t value) {
    // The longest result, such as "<U+202E>", has 8 characters and fits with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(value));
    return text;
}

std::string controlEscape(unsigned char c) {
    switch (c) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        case 0x1B:
            return "\\e";
        default:
            return hexEscape("\\x%02x", c);
    }
}

}  // namespace

std::string displayText(std::string_view text, LineBreaks breaks) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            // A byte that starts no valid sequence is escaped alone, and decoding resumes at the
            // very next byte.
            shown += hexEscape("\\x%02x", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        i += length;
        const std::uint32_t cp = codePoint(sequence);
        if (cp == '\\') {
            // Doubled so that a backslash in the text cannot be mistaken for the start of an
            // escape.
            shown += "\\\\";
        } else if (cp == '\n' && breaks == LineBreaks::Kept) {
            shown += '\n';
        } else if (cp < 0x20 || cp == 0x7F) {
            shown += controlEscape(static_cast<unsigned char>(cp));
        } else if (shownByCodePoint(cp)) {
            shown += hexEscape("<U+%04X>", cp);
        } else {
            shown += sequence;
        }
    }
    return shown;
}

}  // namespace tarnwick
