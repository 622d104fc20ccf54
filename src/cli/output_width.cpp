/*
 * Tries the terminal's window size, then COLUMNS, then a default, moving on whenever a source
 * gives fewer than 20 columns.
 */
#include "cli/output_width.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnwick {

int outputColumns() {
    constexpr long kFewest = 20, kMost = 10000, kDefault = 80;
    winsize size{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col >= kFewest)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long n = std::strtol(columns, &end, 10);
        // The whole value must be a number: "120x" stops at the x and leaves the default.
        if (*columns != '\0' && *end == '\0' && n >= kFewest && n <= kMost)
            return static_cast<int>(n);
    }
    return kDefault;
}

}  // namespace tarnwick
