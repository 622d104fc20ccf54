/*
 * Parses thin and universal Mach-O files through a MachOSource, which is either bytes in memory or
 * an open file. readMachO looks at the magic, then passes the whole file or each slice of the
 * universal table to readThin, which walks the load commands to find the code signature. An
 * unusable file gives no result and a reason; a fault within one slice is recorded in that slice,
 * and the others are still read. Offsets and lengths from the file are compared by subtraction
 * from a known size, so that a huge value cannot wrap around.
 */
#include "foundation/macho.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "foundation/format.hpp"

namespace tarnwick {
namespace {

constexpr std::uint32_t kFatMagic = 0xCAFEBABE;
constexpr std::uint32_t kFatMagic64 = 0xCAFEBABF;
constexpr std::uint32_t kMachMagic = 0xFEEDFACE;
constexpr std::uint32_t kMachMagic64 = 0xFEEDFACF;
constexpr std::uint32_t kCodeSignatureCommand = 0x1D;
// Apple's tools write at most a few dozen architectures; a larger count is a lie.
constexpr std::uint32_t kMaxArchitectures = 64;
constexpr std::size_t kThinHeader32 = 28;
constexpr std::size_t kThinHeader64 = 32;

using Bytes = std::span<const std::uint8_t>;

std::uint32_t little32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::uint64_t big(Bytes b, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = v << 8 | b[at + i];
    return v;
}

// The byte order of a thin image, from its magic as read little-endian.
struct ThinKind {
    bool valid = false;
    bool bigEndian = false;
    bool wide = false;
};

// The magic is read in both byte orders, and the one that matches tells how the rest of the header
// is stored. Bytes CF FA ED FE read little-endian as 0xFEEDFACF, so the image is little-endian and
// 64-bit.
ThinKind thinKind(Bytes image) {
    if (image.size() < 4) return {};
    const std::uint32_t le = little32(image, 0);
    const auto be = static_cast<std::uint32_t>(big(image, 0, 4));
    if (le == kMachMagic || le == kMachMagic64) return {true, false, le == kMachMagic64};
    if (be == kMachMagic || be == kMachMagic64) return {true, true, be == kMachMagic64};
    return {};
}

MachOSlice failed(std::string problem) {
    MachOSlice slice;
    slice.problem = std::move(problem);
    return slice;
}

// One thin Mach-O image, occupying size bytes from base in the source.
MachOSlice readThin(MachOSource& source, std::uint64_t base, std::uint64_t size) {
    if (size < kThinHeader32) return failed("the Mach-O header is truncated");
    // At most 32 bytes are read before the kind is known. An image of 28 to 31 bytes can still be
    // a 32-bit one, and the check against header below refuses it if it is 64-bit.
    const auto start = source.read(base, std::min<std::uint64_t>(size, kThinHeader64));
    if (!start) return failed(kMachOFileChanged);
    const ThinKind kind = thinKind(*start);
    if (!kind.valid) return failed("not a Mach-O image");
    const std::size_t header = kind.wide ? kThinHeader64 : kThinHeader32;
    if (start->size() < header) return failed("the Mach-O header is truncated");
    const auto word = [&](Bytes b, std::size_t at) {
        return kind.bigEndian ? static_cast<std::uint32_t>(big(b, at, 4)) : little32(b, at);
    };
    // From here on a problem is stored in the slice and not returned through failed, so the CPU
    // type and position already found are kept.
    MachOSlice slice;
    slice.image = true;
    slice.offset = base;
    slice.size = size;
    slice.cpuType = static_cast<std::int32_t>(word(*start, 4));
    slice.cpuSubtype = static_cast<std::int32_t>(word(*start, 8));
    const std::uint32_t count = word(*start, 16);
    const std::uint32_t commandBytes = word(*start, 20);
    // size is at least header at this point, because that many bytes were just read, so the
    // subtraction cannot wrap.
    if (commandBytes > size - header) {
        slice.problem = "the load commands run past the end of the file";
        return slice;
    }
    const auto commands = source.read(base + header, commandBytes);
    if (!commands) {
        slice.problem = kMachOFileChanged;
        return slice;
    }
    std::size_t at = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> signature;  // offset and length
    for (std::uint32_t i = 0; i < count; ++i) {
        // at never exceeds commandBytes, so the remainder is exact. Each command must take at
        // least 8 bytes, which keeps the loop moving and bounds it by the bytes present, however
        // large a count the header claims.
        if (commandBytes - at < 8) {
            slice.problem = "a load command runs past the load commands";
            return slice;
        }
        const std::uint32_t command = word(*commands, at);
        const std::uint32_t commandSize = word(*commands, at + 4);
        if (commandSize < 8 || commandSize > commandBytes - at) {
            slice.problem = "a load command has an impossible size";
            return slice;
        }
        if (command == kCodeSignatureCommand) {
            if (commandSize < 16) {
                slice.problem = "the code-signature command is truncated";
                return slice;
            }
            // The offset counts from the start of the image, not of the file, so base is added
            // when the signature is read. In a slice at 16384, offset 1000 means byte 17384 of the
            // file.
            const std::uint32_t offset = word(*commands, at + 8);
            const std::uint32_t length = word(*commands, at + 12);
            if (offset > size || length > size - offset) {
                slice.problem = "the code signature lies outside the file";
                return slice;
            }
            signature = {offset, length};
        }
        at += commandSize;
    }
    // The last command names the signature; it is read once, however many commands there are.
    if (signature) {
        slice.signature = source.read(base + signature->first, signature->second);
        if (!slice.signature) slice.problem = kMachOFileChanged;
    }
    return slice;
}

}  // namespace

// Returns a view into bytes_ and copies nothing, so the bytes must outlive it.
std::optional<Bytes> MachOMemory::read(std::uint64_t offset, std::uint64_t length) {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return std::nullopt;
    return bytes_.subspan(offset, length);
}

bool MachOMemory::readInto(std::uint64_t offset, std::span<std::uint8_t> into) {
    const auto bytes = read(offset, into.size());
    if (!bytes) return false;
    std::copy(bytes->begin(), bytes->end(), into.begin());
    return true;
}

MachOFileSource::MachOFileSource(const std::filesystem::path& path)
    : MachOFileSource(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}

// Takes over the descriptor, which the destructor closes. A negative one is accepted as a failed
// open and explained from errno, so the caller must leave errno as that open set it. size_ is set
// only for a regular file that is not empty.
MachOFileSource::MachOFileSource(int fd) : fd_(fd) {
    if (fd_ < 0) {
        problem_ = std::string("cannot open: ") + std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem_ = "is not a regular file";
    } else if (status.st_size == 0) {
        problem_ = "is empty";
    } else {
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
}

MachOFileSource::~MachOFileSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<Bytes> MachOFileSource::read(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0 || offset > size_ || length > size_ - offset) return std::nullopt;
    // The range is checked before this allocation, so a false length cannot ask for more than the
    // file's size.
    std::vector<std::uint8_t> piece(length);
    if (!readInto(offset, piece)) return std::nullopt;
    // The piece is kept in pieces_ so that the returned view stays valid after this call. Moving a
    // vector does not move its buffer. Pieces add up with each read; readInto avoids that by
    // filling the caller's buffer.
    return Bytes(pieces_.emplace_back(std::move(piece)));
}

bool MachOFileSource::readInto(std::uint64_t offset, std::span<std::uint8_t> into) {
    if (fd_ < 0 || offset > size_ || into.size() > size_ - offset) return false;
    // pread may return fewer bytes than asked for, so the loop goes on from where it stopped, and
    // repeats a call that a signal interrupted.
    for (std::uint64_t done = 0; done < into.size();) {
        const ssize_t n =
            ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the file ends early: it shrank
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The universal magic is tested in big-endian order only, while a thin image may have either
// order. A match says nothing about the rest of the file.
bool looksLikeMachO(Bytes bytes) {
    if (bytes.size() < 4) return false;
    const auto be = static_cast<std::uint32_t>(big(bytes, 0, 4));
    return be == kFatMagic || be == kFatMagic64 || thinKind(bytes).valid;
}

std::optional<MachOFile> readMachO(MachOSource& source, std::string& problem) {
    const auto start = source.read(0, std::min<std::uint64_t>(source.size(), 8));
    if (!start) {
        problem = kMachOFileChanged;
        return std::nullopt;
    }
    if (!looksLikeMachO(*start)) {
        problem = "not a Mach-O file";
        return std::nullopt;
    }
    MachOFile file;
    const auto magic = static_cast<std::uint32_t>(big(*start, 0, 4));
    if (magic != kFatMagic && magic != kFatMagic64) {
        file.slices.push_back(readThin(source, 0, source.size()));
        return file;
    }
    file.universal = true;
    const bool wide = magic == kFatMagic64;
    const std::size_t entry = wide ? 32 : 20;
    // Four to seven bytes are enough to pass the magic test but not to hold the count. This check
    // also keeps source.size() - 8 below from wrapping.
    if (start->size() < 8) {
        problem = "the universal header is truncated";
        return std::nullopt;
    }
    const auto count = static_cast<std::uint32_t>(big(*start, 4, 4));
    // The table has to fit behind the 8-byte header: a file of 108 bytes has room for (108 - 8) /
    // 20 = 5 entries of the 32-bit form, so a count of 6 is refused before the table is read.
    if (count == 0 || count > kMaxArchitectures || count > (source.size() - 8) / entry) {
        problem = format("the universal header claims %u architectures", count);
        return std::nullopt;
    }
    const auto entries = source.read(8, count * entry);
    if (!entries) {
        problem = kMachOFileChanged;
        return std::nullopt;
    }
    // Maps each offset and size already met to its index, so identical ranges are parsed once. If
    // entries 0 and 2 match, the third slice reports "names the same bytes as slice 1", counting
    // from one. Ranges that merely overlap are still read separately.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = i * entry;
        const auto headerCpu = static_cast<std::int32_t>(big(*entries, at, 4));
        // Both table forms start with the CPU type and subtype, 4 bytes each. The offset follows
        // at 8, and the size at 12 or, after an 8-byte offset, at 16.
        const std::uint64_t offset = big(*entries, at + 8, wide ? 8 : 4);
        const std::uint64_t size = big(*entries, at + (wide ? 16 : 12), wide ? 8 : 4);
        MachOSlice slice;
        if (offset > source.size() || size > source.size() - offset) {
            slice.problem = "the slice lies outside the file";
        } else if (const auto [earlier, first] = seen.try_emplace({offset, size}, i); !first) {
            slice.problem = format("names the same bytes as slice %u",
                                   static_cast<unsigned>(earlier->second + 1));
        } else {
            slice = readThin(source, offset, size);
        }
        // The universal header names the slice's CPU too; the image's own header counts.
        if (slice.problem || !slice.cpuType) slice.cpuType = headerCpu;
        file.slices.push_back(std::move(slice));
    }
    return file;
}

std::optional<MachOFile> readMachO(Bytes bytes, std::string& problem) {
    // The views this local source hands out point into the caller's bytes, so they outlast the
    // source but not the bytes.
    MachOMemory memory(bytes);
    return readMachO(memory, problem);
}

}  // namespace tarnwick
