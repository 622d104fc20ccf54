#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Texts as an XML property list carries them, every byte kept. XML 1.0 holds no C0 control but
// tab, line feed and carriage return (not even as a character reference), no U+FFFE or U+FFFF,
// and nothing that is not UTF-8: an XML reader refuses the whole file for one such byte. Each is
// written as the private-use character U+10FF00 plus the byte, and so is each byte of a
// U+10FF00-U+10FFFF character the text held already; reading turns every character of that
// range back into its byte. A text without those bytes is written as it is.
std::string xmlSafeText(std::string_view text);
std::string textFromXml(std::string_view text);

}  // namespace tarnwick
