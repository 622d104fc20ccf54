/*
 * Lists a folder's regular files without repeating one already seen, and tells which names
 * run-parts would run.
 */
#include "platform/linux/folder_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace tarnwick {
namespace fs = std::filesystem;

std::vector<std::pair<std::string, fs::path>> filesOf(const fs::path& folder,
                                                      std::set<FileKey>& seen) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (files.size() >= kWalkLimit) break;
        struct ::stat s {};
        // stat follows links, so a link to a regular file counts and a dangling one is skipped.
        if (::stat(it->path().c_str(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
        // Device and inode catch hard links and symbolic links alike; passing the same set for
        // several folders removes repeats across them.
        if (seen.insert({s.st_dev, s.st_ino}).second)
            files.emplace_back(it->path().filename().string(), it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool runPartsRunsName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

}  // namespace tarnwick
