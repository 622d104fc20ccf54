#pragma once

// Reads Mach-O files as laid out on disk: thin (32- or 64-bit, either byte order) or universal
// (32- or 64-bit fat headers), and finds each slice's embedded code signature through its
// LC_CODE_SIGNATURE load command. Every count, offset and length is checked against the file:
// nothing is read outside it, and a file that lies about its layout is refused with a reason.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnwick {

// Where a Mach-O file's bytes come from. Only the headers, the load commands and the
// signatures are ever asked for, so a large binary costs little to read.
class MachOSource {
  public:
    virtual ~MachOSource() = default;
    virtual std::uint64_t size() const = 0;
    // The bytes from offset on, which the caller has checked against size(); nothing when they
    // cannot be read (a file that shrank meanwhile). The bytes live as long as the source.
    virtual std::optional<std::span<const std::uint8_t>> read(std::uint64_t offset,
                                                              std::uint64_t length) = 0;
    // Copies the bytes from offset on into the buffer, keeping nothing: for reading a whole
    // image piece by piece. False when they cannot be read.
    virtual bool readInto(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// Bytes already in memory.
class MachOMemory : public MachOSource {
  public:
    explicit MachOMemory(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::optional<std::span<const std::uint8_t>> read(std::uint64_t offset,
                                                      std::uint64_t length) override;
    bool readInto(std::uint64_t offset, std::span<std::uint8_t> into) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// A file read piece by piece with pread: a file that shrinks while it is read gives an error,
// never a signal, as a mapping would.
class MachOFileSource : public MachOSource {
  public:
    explicit MachOFileSource(const std::filesystem::path& path);
    // A file already opened, which the source closes; a negative one is refused with errno.
    explicit MachOFileSource(int fd);
    ~MachOFileSource() override;
    MachOFileSource(const MachOFileSource&) = delete;
    MachOFileSource& operator=(const MachOFileSource&) = delete;

    // Why the file cannot be read at all ("" when it can).
    const std::string& problem() const { return problem_; }
    std::uint64_t size() const override { return size_; }
    std::optional<std::span<const std::uint8_t>> read(std::uint64_t offset,
                                                      std::uint64_t length) override;
    bool readInto(std::uint64_t offset, std::span<std::uint8_t> into) override;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string problem_;
    std::deque<std::vector<std::uint8_t>> pieces_;
};

struct MachOSlice {
    std::int32_t cpuType = 0;
    std::int32_t cpuSubtype = 0;
    // Whether the slice's bytes start as a Mach-O image (a universal header's entry may point
    // anywhere).
    bool image = false;
    // Where the image lies in the file.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // The slice's code signature (a SuperBlob), when it has one.
    std::optional<std::span<const std::uint8_t>> signature;
    // Why the slice could not be read; the other fields are then meaningless.
    std::optional<std::string> problem;
};

struct MachOFile {
    std::vector<MachOSlice> slices;
    bool universal = false;
};

// The problem of a file that shrank while it was read.
inline constexpr const char* kMachOFileChanged = "the file changed while it was read";

// Whether the bytes start like a Mach-O file or a universal one.
bool looksLikeMachO(std::span<const std::uint8_t> bytes);
// The slices of a Mach-O file, or why it is none. A range that the universal header names again
// is read once: its later entries carry a problem instead.
std::optional<MachOFile> readMachO(MachOSource& source, std::string& problem);
std::optional<MachOFile> readMachO(std::span<const std::uint8_t> bytes, std::string& problem);

}  // namespace tarnwick
