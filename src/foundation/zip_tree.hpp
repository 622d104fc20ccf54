#pragma once

#include <filesystem>
#include <span>

#include "foundation/file_tree.hpp"

struct zip;

namespace tarnwick {
struct ZipLibrary;
}

namespace tarnwick {

// A zip archive as a tree, read with libzip (ZipLibrary) where it lies: entries are inflated as
// they are read, never written out. An archive that names an entry outside itself (an absolute
// path, a
// ".." part), names one twice, or whose entries would expand far beyond their compressed size
// (each one's, and all of them together beyond the archive's own size, since overlapping
// entries share their compressed bytes) is refused whole, with the reason.
class ZipTree : public FileTree {
  public:
    explicit ZipTree(const std::filesystem::path& path, TreeLimits limits = {});
    // An archive already in memory, which must outlive the tree.
    explicit ZipTree(std::span<const std::uint8_t> bytes, TreeLimits limits = {});
    ~ZipTree() override;
    ZipTree(const ZipTree&) = delete;
    ZipTree& operator=(const ZipTree&) = delete;

    std::unique_ptr<MachOSource> open(const std::string& path, std::string& problem) override;

  private:
    void list();
    bool addEntry(std::uint64_t index);

    // Null when libzip cannot be loaded: the tree is then refused with the reason.
    const ZipLibrary* library_ = nullptr;
    zip* archive_ = nullptr;
    std::map<std::string, std::uint64_t> indexes_;
    std::uint64_t archiveBytes_ = 0;
    std::uint64_t expanded_ = 0;  // what the entries listed so far expand to
};

// Whether the bytes start like a zip archive.
bool looksLikeZip(std::span<const std::uint8_t> bytes);

}  // namespace tarnwick
