#include "foundation/xml_text.hpp"

#include "foundation/text.hpp"

namespace tarnwick {
namespace {

// U+10FF00 to U+10FFFF in UTF-8: F4 8F, then BC to BF, then 80 to BF.
bool isByteCharacter(std::string_view text, std::size_t at) {
    return text.size() - at >= 4 && text.compare(at, 2, "\xF4\x8F") == 0 &&
           (static_cast<unsigned char>(text[at + 2]) & 0xFC) == 0xBC &&
           (static_cast<unsigned char>(text[at + 3]) & 0xC0) == 0x80;
}

// The length of the character XML 1.0 may hold at this byte, or 0 for a byte to write as a
// byte character.
std::size_t keptLength(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 3 && text.compare(at, 2, "\xEF\xBF") == 0 &&
        (text[at + 2] == '\xBE' || text[at + 2] == '\xBF'))
        return 0;
    if (length == 4 && isByteCharacter(text, at)) return 0;
    return length;
}

}  // namespace

std::string xmlSafeText(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = keptLength(text, at);
        if (length > 0) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at++]);
        out += "\xF4\x8F";
        out += static_cast<char>(0xBC | byte >> 6);
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
    return out;
}

std::string textFromXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (isByteCharacter(text, at)) {
            out += static_cast<char>((text[at + 2] & 0x03) << 6 | (text[at + 3] & 0x3F));
            at += 4;
        } else {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace tarnwick
