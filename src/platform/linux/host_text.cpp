/*
 * Turns the FileReadError a read throws into a Reason, so callers test an Answer instead of
 * catching; notReadNow must run before another call changes errno.
 */
#include "platform/linux/host_text.hpp"

#include <cerrno>
#include <cstring>

#include "foundation/bounded_file.hpp"

namespace tarnwick {

Answer<std::string> hostText(const std::filesystem::path& file, std::string_view shownAs,
                             std::size_t limit) {
    try {
        return readBoundedFile(file, limit);
    } catch (const FileReadError& e) {
        return notRead(shownAs, e.what());
    }
}

Reason notReadNow(std::string_view shownAs) {
    return notRead(shownAs, std::strerror(errno));
}

}  // namespace tarnwick
