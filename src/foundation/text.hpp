#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick {

// The length of UTF-8 text in UTF-16 code units, as the platform's strings count it.
std::size_t utf16Length(std::string_view utf8);

}  // namespace tarnwick
