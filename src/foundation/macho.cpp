#include "foundation/macho.hpp"

#include <cstring>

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

// One thin Mach-O image.
MachOSlice readThin(Bytes image) {
    MachOSlice slice;
    slice.image = image;
    if (image.size() < 28) {
        slice.problem = "the Mach-O header is truncated";
        return slice;
    }
    const std::uint32_t magic = little32(image, 0);
    if (magic != kMachMagic && magic != kMachMagic64) {
        slice.problem = "not a little-endian Mach-O image";
        return slice;
    }
    const std::size_t header = magic == kMachMagic64 ? 32 : 28;
    if (image.size() < header) {
        slice.problem = "the Mach-O header is truncated";
        return slice;
    }
    slice.cpuType = static_cast<std::int32_t>(little32(image, 4));
    slice.cpuSubtype = static_cast<std::int32_t>(little32(image, 8));
    const std::uint32_t count = little32(image, 16);
    const std::uint32_t commandBytes = little32(image, 20);
    if (commandBytes > image.size() - header) {
        slice.problem = "the load commands run past the end of the file";
        return slice;
    }
    std::size_t at = header;
    const std::size_t end = header + commandBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - at < 8) {
            slice.problem = "a load command runs past the load commands";
            return slice;
        }
        const std::uint32_t command = little32(image, at);
        const std::uint32_t size = little32(image, at + 4);
        if (size < 8 || size > end - at) {
            slice.problem = "a load command has an impossible size";
            return slice;
        }
        if (command == kCodeSignatureCommand) {
            if (size < 16) {
                slice.problem = "the code-signature command is truncated";
                return slice;
            }
            const std::uint32_t offset = little32(image, at + 8);
            const std::uint32_t length = little32(image, at + 12);
            if (offset > image.size() || length > image.size() - offset) {
                slice.problem = "the code signature lies outside the file";
                return slice;
            }
            slice.signature = image.subspan(offset, length);
        }
        at += size;
    }
    return slice;
}

}  // namespace

bool looksLikeMachO(Bytes bytes) {
    if (bytes.size() < 4) return false;
    const auto be = static_cast<std::uint32_t>(big(bytes, 0, 4));
    const std::uint32_t le = little32(bytes, 0);
    return be == kFatMagic || be == kFatMagic64 || le == kMachMagic || le == kMachMagic64;
}

std::optional<MachOFile> readMachO(Bytes bytes, std::string& problem) {
    if (!looksLikeMachO(bytes)) {
        problem = "not a Mach-O file";
        return std::nullopt;
    }
    MachOFile file;
    const auto magic = static_cast<std::uint32_t>(big(bytes, 0, 4));
    if (magic != kFatMagic && magic != kFatMagic64) {
        file.slices.push_back(readThin(bytes));
        return file;
    }
    file.universal = true;
    const bool wide = magic == kFatMagic64;
    const std::size_t entry = wide ? 32 : 20;
    if (bytes.size() < 8) {
        problem = "the universal header is truncated";
        return std::nullopt;
    }
    const auto count = static_cast<std::uint32_t>(big(bytes, 4, 4));
    if (count == 0 || count > kMaxArchitectures || count > (bytes.size() - 8) / entry) {
        problem = format("the universal header claims %u architectures", count);
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 8 + i * entry;
        const std::uint64_t offset = big(bytes, at + 8, wide ? 8 : 4);
        const std::uint64_t size = big(bytes, at + (wide ? 16 : 12), wide ? 8 : 4);
        MachOSlice slice;
        if (offset > bytes.size() || size > bytes.size() - offset) {
            slice.cpuType = static_cast<std::int32_t>(big(bytes, at, 4));
            slice.problem = "the slice lies outside the file";
        } else {
            slice = readThin(bytes.subspan(offset, size));
            if (!slice.problem) {
                // The universal header names the slice's CPU too; the image's own header counts.
                slice.cpuType =
                    slice.cpuType ? slice.cpuType : static_cast<std::int32_t>(big(bytes, at, 4));
            } else {
                slice.cpuType = static_cast<std::int32_t>(big(bytes, at, 4));
            }
        }
        file.slices.push_back(std::move(slice));
    }
    return file;
}

std::string architectureName(std::int32_t cpuType) {
    switch (cpuType) {
        case 0x0100000C:
            return "arm64";
        case 0x01000007:
            return "x86_64";
        case 12:
            return "arm";
        case 7:
            return "i386";
        default:
            return format("0x%x", static_cast<std::uint32_t>(cpuType));
    }
}

}  // namespace tarnwick
