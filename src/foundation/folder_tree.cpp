#include "foundation/folder_tree.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

FolderTree::FolderTree(fs::path root, TreeLimits limits)
    : FileTree(limits), root_(std::move(root)) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root_, fs::directory_options::none, error), end;
         !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        TreeEntry entry;
        if (fs::is_symlink(status)) {
            entry.kind = TreeEntry::Kind::Link;
            entry.linkTarget = fs::read_symlink(it->path(), error).string();
        } else if (fs::is_directory(status)) {
            entry.kind = TreeEntry::Kind::Folder;
        } else if (fs::is_regular_file(status)) {
            entry.size = it->file_size(error);
        } else {
            continue;  // a device, a pipe or a socket is nothing a bundle seals
        }
        if (error || !add(it->path().lexically_relative(root_).generic_string(), entry)) break;
    }
    if (error) fail("cannot be listed: " + error.message());
}

std::unique_ptr<MachOSource> FolderTree::open(const std::string& path, std::string& problem) {
    // An empty file is a resource like any other; the file source refuses it as no binary.
    const TreeEntry* entry = find(path);
    if (entry && entry->kind == TreeEntry::Kind::File && entry->size == 0)
        return std::make_unique<MachOMemory>(std::span<const std::uint8_t>());
    auto source = std::make_unique<MachOFileSource>(root_ / path);
    if (!source->problem().empty()) {
        problem = source->problem();
        return nullptr;
    }
    return source;
}

}  // namespace tarnwick
