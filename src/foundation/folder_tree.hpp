#pragma once

#include <filesystem>

#include "foundation/file_tree.hpp"

namespace tarnwick {

// A folder on disk as a tree. Symbolic links are listed with their target and never followed,
// so nothing outside the folder is listed or read.
class FolderTree : public FileTree {
  public:
    explicit FolderTree(std::filesystem::path root, TreeLimits limits = {});
    std::unique_ptr<MachOSource> open(const std::string& path, std::string& problem) override;

  private:
    std::filesystem::path root_;
};

}  // namespace tarnwick
