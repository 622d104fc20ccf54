#include "foundation/text.hpp"

namespace tarnwick {

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        // Count each lead byte; four-byte sequences need a surrogate pair.
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace tarnwick
