#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// The length of UTF-8 text in UTF-16 code units, as the platform's strings count it.
std::size_t utf16Length(std::string_view utf8);

}  // namespace tarnwick

namespace tarnwick {

// The length of the well-formed UTF-8 sequence that starts at byte i, or 0 for a byte that
// starts none.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i);
// Whether the bytes are well-formed UTF-8, as the platform requires to make text of them.
bool isValidUtf8(std::string_view bytes);

}  // namespace tarnwick
