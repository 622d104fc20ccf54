/*
 * Reads a regular file in chunks and hands its lines to a callback, holding no more than one chunk
 * and one line of up to maxLine bytes. Lines may run across chunks.
 */
#include "platform/linux/processes/streamed_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>

#include "foundation/direct_calls.hpp"

namespace tarnwick {

bool eachLineOfFile(const std::filesystem::path& path, std::size_t maxLine,
                    const std::function<void(std::string_view)>& visit) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
    // S_ISREG test then turns away.
    const int fd = direct::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct ::stat status {};
    if (direct::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        direct::close(fd);
        return false;
    }
    std::array<char, 65536> chunk{};
    std::string line;
    // A line past maxLine is dropped to its end.
    bool overlong = false;
    bool whole = true;
    for (;;) {
        const ssize_t n = direct::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) whole = false;
        if (n <= 0) break;
        std::string_view piece(chunk.data(), static_cast<std::size_t>(n));
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            const std::string_view part = piece.substr(0, end);
            // With maxLine 5, "abc" from one chunk and "def" from the next make 6, so the line is
            // dropped; overlong keeps its remaining pieces from passing as a line.
            if (!overlong && line.size() + part.size() <= maxLine) {
                line.append(part);
            } else {
                overlong = true;
                line.clear();
            }
            if (end == std::string_view::npos) break;
            // The view is valid only during the call, as line is reused.
            if (!overlong) visit(line);
            line.clear();
            overlong = false;
            piece.remove_prefix(end + 1);
        }
    }
    direct::close(fd);
    // After a failed read the unfinished last line is withheld, though earlier lines were already
    // visited.
    if (whole && !overlong && !line.empty()) visit(line);
    return whole;
}

}  // namespace tarnwick
