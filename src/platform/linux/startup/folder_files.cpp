/*
 * Lists a folder's regular files sorted by name, and tells which names run-parts would run.
 */
#include "platform/linux/startup/folder_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "foundation/direct_calls.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

std::vector<std::pair<std::string, fs::path>> filesOf(const fs::path& folder,
                                                      std::set<FileKey>& seen) {
    std::vector<std::pair<std::string, fs::path>> files;
    direct::FolderEntries entries(direct::openFolder(folder.c_str()));
    while (const dirent* entry = entries.next()) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (files.size() >= kWalkLimit) break;
        const fs::path path = folder / name;
        struct ::stat s {};
        // stat follows links, so a link to a regular file counts and a dangling one is passed
        // over.
        if (direct::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
        // The caller's set carries over between calls. Of two names for one file, the first read
        // is kept, before any sorting.
        if (seen.insert({s.st_dev, s.st_ino}).second) files.emplace_back(std::string(name), path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool runPartsRunsName(std::string_view name) {
    // isalnum is undefined for negative values, hence the cast.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

}  // namespace tarnwick
