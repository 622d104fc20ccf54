#pragma once

// The files Tarnwick keeps between runs below /var/cache/tarnwick: what an earlier run of root
// learnt, trusted only where nobody but root could have written it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The cache files' numbers: 64 bits in the machine's own byte order (the files never leave the
// host). Taking needs 8 bytes from at.
void putNumber(std::string& out, std::uint64_t value);
// Inline: a refresh takes a hundred thousand of them.
inline std::uint64_t takeNumber(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

// A cache file's bytes, read whole into memory: never mapped, since a file truncated under a
// mapping kills the reader with SIGBUS when it touches the lost pages. The bytes stay where they
// are when this moves, so views into them outlive a move.
class CacheBytes {
  public:
    CacheBytes() = default;

    // Reads the open file's first size bytes; nothing when the file ends sooner or cannot be
    // read (why in problem).
    static std::optional<CacheBytes> read(int fd, std::size_t size, std::string& problem);
    std::string_view view() const { return {data_.get(), size_}; }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// The bytes of a cache file, or nothing: absent (the first run's state), or refused with a log
// line ("WHAT FILE ignored: WHY") unless it is a regular file owned by root with mode 0600, of at
// most limit bytes, in a folder only root may change. Neither the folder nor the file is reached
// through a symbolic link: the writer refuses one, so a link is someone else's.
std::optional<CacheBytes> readRootCacheFile(const std::filesystem::path& file,
                                            std::string_view what, std::size_t limit);
// The log line of a cache that is not used: "WHAT FILE ignored: WHY".
void logCacheRefusal(std::string_view what, const std::filesystem::path& file,
                     const std::string& why);
// Writes a cache file anew (a temporary file renamed over it, mode 0600) in a folder only root
// may change, made when missing; only root writes one. Whether it was written; logs why not.
bool writeRootCacheFile(const std::filesystem::path& file, std::string_view what,
                        std::string_view bytes);

}  // namespace tarnwick
