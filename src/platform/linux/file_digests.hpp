#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace tarnwick {

// MD5 digests of open files, each computed once per run: a file is known by its device, inode,
// size and modification time, so the same program run by many processes is read once, and a
// file changed in place is read again.
class FileDigests {
  public:
    // The digest of the open file in lower-case hexadecimal; none when it cannot be read whole,
    // is no regular file, is larger than the limit, or libcrypto cannot be loaded.
    std::optional<std::string> md5(int fd);

  private:
    using Key = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
    std::map<Key, std::optional<std::string>> digests_;
};

}  // namespace tarnwick
