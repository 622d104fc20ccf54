// The folders the live host's dynamic loader searches beyond its own: /etc/ld.so.conf and the
// files its include lines take in, each file once, as ldconfig builds its cache from them.

#include <glob.h>

#include <algorithm>
#include <climits>
#include <set>

#include "platform/linux/kernel/system_config_parsers.hpp"
#include "platform/linux/startup/startup_collectors.hpp"
#include "platform/linux/startup/startup_files.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// Includes within includes: ldconfig follows them without a limit; a host's go one deep.
constexpr int kIncludeDepth = 16;

}  // namespace

Answer<std::vector<LoaderFolder>> collectLoaderFolders(HostContext& host) {
    std::vector<LoaderFolder> folders;
    StartupFiles files(host.servedMounts(), [&](const std::string& shownAs, std::string reason) {
        folders.push_back({shownAs, 0, {}, std::move(reason)});
    });
    std::set<std::string> read;
    const std::function<void(const std::string&, int)> readFile = [&](const std::string& shownAs,
                                                                      int depth) {
        if (!read.insert(shownAs).second) return;
        if (depth > kIncludeDepth) {
            files.refuse(shownAs, "included too deep");
            return;
        }
        const auto text = files.read(host.configPath(shownAs), shownAs);
        if (!text) return;
        const auto configuration = linux_text::loaderConfiguration(*text);
        // In the order of their lines, as ldconfig searches them: an include takes its files'
        // folders in where it stands.
        std::size_t nextFolder = 0;
        const auto foldersBefore = [&](std::int32_t line) {
            for (; nextFolder < configuration.folders.size() &&
                   configuration.folders[nextFolder].line < line;
                 ++nextFolder)
                folders.push_back({shownAs,
                                   configuration.folders[nextFolder].line,
                                   configuration.folders[nextFolder].text,
                                   {}});
        };
        for (const auto& [line, pattern] : configuration.includes) {
            foldersBefore(line);
            const std::string absolute =
                pattern.starts_with('/')
                    ? pattern
                    : (fs::path(shownAs).parent_path() / pattern).lexically_normal().string();
            // The glob runs where the host's files are, its matches named as the host names them.
            const fs::path onDisk = host.configPath(absolute);
            // Listing a folder on a served mount may hang: it is named instead.
            if (!files.servedMountOf(onDisk.parent_path()).empty()) {
                files.refuse(fs::path(absolute).parent_path().string(),
                             std::string(kOnUserSpaceFileSystem));
                continue;
            }
            const std::string prefix = onDisk.string().substr(
                0, onDisk.string().size() - std::min(onDisk.string().size(), absolute.size()));
            ::glob_t matches{};
            if (::glob(onDisk.c_str(), 0, nullptr, &matches) == 0) {
                for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
                    const std::string match = matches.gl_pathv[i];
                    readFile(match.substr(prefix.size()), depth + 1);
                }
            }
            ::globfree(&matches);
        }
        foldersBefore(INT32_MAX);
    };
    readFile("/etc/ld.so.conf", 0);
    return folders;
}

}  // namespace tarnwick
