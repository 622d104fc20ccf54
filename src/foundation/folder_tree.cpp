#include "foundation/folder_tree.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
    // One part at a time from the root's descriptor, following no link: a file swapped for a
    // link after the listing is refused, never read through.
    int at = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); at >= 0 && slash != std::string::npos;
         start = slash + 1, slash = path.find('/', start)) {
        const int next = ::openat(at, path.substr(start, slash - start).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    const int fd = at < 0 ? -1
                          : ::openat(at, path.substr(start).c_str(),
                                     O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    const int error = errno;
    if (at >= 0) ::close(at);
    if (fd < 0 && (error == ELOOP || error == ENOTDIR)) {
        problem = kReplacedByLink;
        return nullptr;
    }
    errno = error;
    auto source = std::make_unique<MachOFileSource>(fd);
    if (!source->problem().empty()) {
        problem = source->problem();
        return nullptr;
    }
    return source;
}

}  // namespace tarnwick
