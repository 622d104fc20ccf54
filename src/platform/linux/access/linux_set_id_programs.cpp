// The live host's set-id and capability programs: the program folders, the library folders and
// the folders everyone may write to, walked within their limits.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/access/access_parsers.hpp"
#include "platform/linux/kernel/system_config_parsers.hpp"
#include "platform/linux/tree_walk.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// Entries the walk of a folder everyone may write to reads: ten times a configuration folder's
// limit, since a build or source tree kept in /tmp (a kernel's holds some fifty thousand entries
// four levels down) is no evidence, and a second or two of stat calls at most.
constexpr std::size_t kScratchWalkLimit = 200000;
// login.defs and /etc/environment are a few kilobytes.
constexpr std::size_t kPathFileLimit = 1u << 20;

// Where set-id programs are looked for, and how many folder levels deep: the program folders
// (with the folders of the PATH that login and pam_env give, read from the host), every library
// and libexec folder (their helpers lie one level down, as ssh-keysign and polkit's do) and the
// folders everyone may write to, 32 levels down (kits hide a level or two below /tmp, or
// thousands of levels down to outrun a walk; no build or package tree kept there goes 32 deep,
// and the entry limit bounds the work), where a folder deeper still, or one reached twice, is
// named as not examined. Folders that usrmerge made links are seen once.
struct SetIdFolder {
    std::string_view path;
    int depth;
    // Everyone may write here: every file is looked at, packaged or not.
    bool scratch;
};
constexpr SetIdFolder kSetIdFolders[] = {{"/usr/local/sbin", 1, false},
                                         {"/usr/local/bin", 1, false},
                                         {"/usr/sbin", 1, false},
                                         {"/usr/bin", 1, false},
                                         {"/sbin", 1, false},
                                         {"/bin", 1, false},
                                         {"/usr/local/games", 1, false},
                                         {"/usr/games", 1, false},
                                         {"/usr/local/lib", 2, false},
                                         {"/usr/local/lib64", 2, false},
                                         {"/usr/local/libexec", 2, false},
                                         {"/usr/lib", 2, false},
                                         {"/usr/lib32", 2, false},
                                         {"/usr/lib64", 2, false},
                                         {"/usr/libx32", 2, false},
                                         {"/usr/libexec", 2, false},
                                         {"/lib", 2, false},
                                         {"/lib32", 2, false},
                                         {"/lib64", 2, false},
                                         {"/libx32", 2, false},
                                         {"/opt", 3, false},
                                         {"/tmp", 32, true},
                                         {"/var/tmp", 32, true},
                                         {"/dev/shm", 32, true}};

// The file capabilities a program gains when run (its security.capability attribute), as
// getcap writes them; empty for none.
std::string capabilitiesOf(const fs::path& file) {
    // The attribute holds at most 24 bytes (revision 3); a larger one is no capability set.
    std::array<char, 64> bytes{};
    const ssize_t n =
        direct::lgetxattr(file.c_str(), "security.capability", bytes.data(), bytes.size());
    if (n <= 0) return {};
    return linux_text::fileCapabilities({bytes.data(), static_cast<std::size_t>(n)})
        .value_or("unreadable capability attribute");
}

}  // namespace

Answer<std::vector<SetIdProgram>> collectSetIdPrograms(HostContext& host) {
    std::vector<SetIdProgram> programs;
    TreeWalk walk(host.servedMounts());
    // dpkg records no permissions to hold a packaged program's against, and the rule counts
    // root's set-id programs that no package installed: in the program folders only those are
    // looked at (a few of their thousands of files).
    const bool packages = host.packageDatabase().available();
    std::vector<SetIdFolder> folders(std::begin(kSetIdFolders), std::end(kSetIdFolders));
    // A file that names the PATH but is not read whole is named: its folders would go unwalked.
    const auto pathFile = [&](std::string_view name) {
        const fs::path file = host.roots().etc / name;
        if (::access(file.c_str(), F_OK) != 0) return std::string();
        try {
            return readBoundedFile(file, kPathFileLimit);
        } catch (const FileReadError& e) {
            programs.push_back({"/etc/" + std::string(name), 0, false, false, {}, e.what()});
            return std::string();
        }
    };
    // Kept alive for the folders' views.
    const auto searchPath =
        linux_text::searchPathFolders(pathFile("login.defs"), pathFile("environment"));
    for (const auto& folder : searchPath) {
        const bool listed = std::any_of(std::begin(kSetIdFolders), std::end(kSetIdFolders),
                                        [&](const SetIdFolder& f) { return f.path == folder; });
        if (!listed) folders.push_back({folder, 1, false});
    }
    for (const auto& [folder, depth, scratch] : folders) {
        const bool everyFile = scratch || !packages;
        // Anyone can fill a folder everyone may write to, to make the walk slow or to bury a
        // program: its walk stops after kScratchWalkLimit entries and says where.
        walk.walk(
            host.onHost(folder), std::string(folder), depth,
            scratch ? kScratchWalkLimit : std::numeric_limits<std::size_t>::max(),
            [&](const std::string& path) { return !everyFile && host.packageOf(path).has_value(); },
            [&](const std::string& path, const struct ::stat& s) {
                const bool runs = (s.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
                if (!runs) return;
                const bool setId = (s.st_mode & (S_ISUID | S_ISGID)) != 0;
                std::string capabilities = capabilitiesOf(host.onHost(path));
                if (!setId && capabilities.empty()) return;
                programs.push_back({path,
                                    s.st_uid,
                                    (s.st_mode & S_ISUID) != 0,
                                    (s.st_mode & S_ISGID) != 0,
                                    std::move(capabilities),
                                    {}});
            },
            [&](const std::string& path, std::string_view why) {
                programs.push_back({path, 0, false, false, {}, std::string(why)});
            },
            scratch);
    }
    return programs;
}

}  // namespace tarnwick
