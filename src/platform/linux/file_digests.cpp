#include "platform/linux/file_digests.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "foundation/crypto_library.hpp"
#include "foundation/format.hpp"

namespace tarnwick {
namespace {

// Programs are rarely above a few hundred MiB; a larger "program" is not read.
constexpr off_t kLargestDigestedFile = off_t{2} << 30;

std::optional<std::string> computeMd5(int fd) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!crypto) return std::nullopt;
    const auto free = [crypto](EVP_MD_CTX* context) { crypto->EVP_MD_CTX_free(context); };
    const std::unique_ptr<EVP_MD_CTX, decltype(free)> context(crypto->EVP_MD_CTX_new(), free);
    if (!context || crypto->EVP_DigestInit_ex(context.get(), crypto->EVP_md5(), nullptr) != 1)
        return std::nullopt;
    std::array<unsigned char, 1 << 16> buffer;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (crypto->EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n)) !=
            1)
            return std::nullopt;
        offset += n;
        if (offset > kLargestDigestedFile) return std::nullopt;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned length = 0;
    if (crypto->EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
    std::string hex;
    for (unsigned i = 0; i < length; ++i)
        hex += format("%02x", digest[i]);
    return hex;
}

}  // namespace

std::optional<std::string> FileDigests::md5(int fd) {
    struct ::stat s {};
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_size > kLargestDigestedFile)
        return std::nullopt;
    const Key key{s.st_dev, s.st_ino, s.st_size, s.st_mtim.tv_sec, s.st_mtim.tv_nsec};
    const auto known = digests_.find(key);
    if (known != digests_.end()) return known->second;
    return digests_[key] = computeMd5(fd);
}

}  // namespace tarnwick
