#pragma once

// A tree of files read in place, where they are: a folder on disk or the entries of an archive.
// Paths are relative to the tree's root, separated by "/", with no "." or ".." part; a folder
// path has no trailing "/". Listing a tree is bounded: past the limits below it stops with a
// reason, and what was listed so far is all it holds.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/macho.hpp"

namespace tarnwick {

struct TreeEntry {
    enum class Kind { File, Folder, Link };
    Kind kind = Kind::File;
    std::uint64_t size = 0;
    std::string linkTarget;  // a link's target as it is written, never followed
};

// A bundle or an archive holds thousands of files; these are far beyond any real one and keep
// the work of listing and hashing a hostile one bounded.
inline constexpr std::size_t kMaxTreeEntries = 250000;
inline constexpr std::uint64_t kMaxTreeBytes = std::uint64_t{32} << 30;
// The names of a tree's files and folders together: each folder an entry lies in is a path of
// its own, so one entry 32,000 folders deep would otherwise cost a gigabyte of names. A real
// bundle's names add up to a few MiB.
inline constexpr std::uint64_t kMaxTreePathBytes = std::uint64_t{64} << 20;

// Why a file of a folder tree was not opened: it became a link after the listing, and a link is
// never followed out of the tree.
inline constexpr const char* kReplacedByLink =
    "was replaced by a symbolic link after the folder was listed";

struct TreeLimits {
    std::size_t entries = kMaxTreeEntries;
    std::uint64_t bytes = kMaxTreeBytes;
    std::uint64_t pathBytes = kMaxTreePathBytes;
};

class FileTree {
  public:
    explicit FileTree(TreeLimits limits) : limits_(limits) {}
    virtual ~FileTree() = default;

    const std::map<std::string, TreeEntry>& entries() const { return entries_; }
    const TreeEntry* find(const std::string& path) const;
    // Why the tree could not be listed whole ("" when it was).
    const std::string& problem() const { return problem_; }

    // A file's bytes, read in place; null with the reason when they cannot be.
    virtual std::unique_ptr<MachOSource> open(const std::string& path, std::string& problem) = 0;

  protected:
    // Records an entry; false, with the reason kept, once a limit is passed.
    bool add(std::string path, TreeEntry entry);
    void fail(std::string problem) { problem_ = std::move(problem); }

  private:
    TreeLimits limits_;
    std::map<std::string, TreeEntry> entries_;
    std::uint64_t bytes_ = 0;
    std::uint64_t pathBytes_ = 0;
    std::string problem_;
};

// A file of the tree read whole, when it is a file of at most `limit` bytes; otherwise nothing
// and the reason.
std::optional<std::string> readTreeFile(FileTree& tree, const std::string& path,
                                        std::uint64_t limit, std::string& problem);

// Whether a relative path is one a tree may hold: not empty, not absolute, no "." or ".." part,
// no empty part.
bool isConfinedPath(std::string_view path);

}  // namespace tarnwick
