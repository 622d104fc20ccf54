/*
 * Keeps the bounded listing that concrete trees fill through add, and reads single files back from
 * it. readTreeFile consults the listing before it opens anything, while isConfinedPath judges a
 * path by its text alone.
 */
#include "foundation/file_tree.hpp"

#include "foundation/bounded_file.hpp"
#include "foundation/format.hpp"

namespace tarnwick {

const TreeEntry* FileTree::find(const std::string& path) const {
    const auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : &found->second;
}

bool FileTree::add(std::string path, TreeEntry entry) {
    if (entries_.size() >= limits_.entries) {
        fail(format("it holds more than %zu files and folders; the rest were not read",
                    limits_.entries));
        return false;
    }
    // bytes_ never exceeds the limit, so the subtraction cannot wrap, whereas adding a huge
    // claimed size could. With a limit of 100 and 90 used, 10 fits and 11 is refused.
    if (entry.size > limits_.bytes - bytes_) {
        fail("its files add up to more than " + sizeLimitText(limits_.bytes) +
             "; the rest were not read");
        return false;
    }
    if (path.size() > limits_.pathBytes - pathBytes_) {
        fail("its file and folder names add up to more than " + sizeLimitText(limits_.pathBytes) +
             "; the rest were not read");
        return false;
    }
    // Totals change only after all three checks pass, and the path is measured before it is moved
    // away.
    bytes_ += entry.size;
    pathBytes_ += path.size();
    entries_[std::move(path)] = std::move(entry);
    return true;
}

std::optional<std::string> readTreeFile(FileTree& tree, const std::string& path,
                                        std::uint64_t limit, std::string& problem) {
    const TreeEntry* entry = tree.find(path);
    if (!entry || entry->kind != TreeEntry::Kind::File) {
        problem = "is missing";
        return std::nullopt;
    }
    if (entry->size > limit) {
        problem = "is larger than " + sizeLimitText(limit);
        return std::nullopt;
    }
    const auto source = tree.open(path, problem);
    if (!source) return std::nullopt;
    std::string bytes(source->size(), '\0');
    // The size is tested again because the file may have changed since it was listed.
    if (source->size() > limit ||
        !source->readInto(0,
                          std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()))) {
        problem = kMachOFileChanged;
        return std::nullopt;
    }
    return bytes;
}

bool isConfinedPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    // The bound includes path.size() so that a trailing slash is caught: "a/" yields "a", then an
    // empty part at 2, and is refused.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace tarnwick
