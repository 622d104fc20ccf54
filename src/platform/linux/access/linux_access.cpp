// Who may come into the live host without the password an administrator set: the PAM stacks,
// sudoers, sshd's configuration and the accounts' authorized_keys, each read as the program that
// reads it does.

#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <map>
#include <set>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/access/access_parsers.hpp"
#include "platform/linux/access/privilege_grants.hpp"
#include "platform/linux/startup/folder_files.hpp"
#include "platform/linux/startup/startup_files.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPamFolders[] = {"/etc/pam.d", "/usr/lib/pam.d", "/lib/pam.d"};
// Where PAM finds a module named without a path, before the multiarch folders.
constexpr std::string_view kPamModuleFolders[] = {"/lib/security", "/lib64/security",
                                                  "/usr/lib/security", "/usr/lib64/security"};
// Included files followed in all, and keys-file paths looked for in each home.
constexpr int kIncludeBudget = 4096;
constexpr std::size_t kKeyPatternLimit = 64;
// PAM's own limit on substacks within substacks.
constexpr int kPamIncludeDepth = 16;
// sudo's own limit on files included within included files.
constexpr int kSudoIncludeDepth = 128;
// sshd's own limit on configuration files included within included ones.
constexpr int kSshdIncludeDepth = 16;
constexpr std::string_view kKeyFiles[] = {".ssh/authorized_keys", ".ssh/authorized_keys2"};

// Whether the file cannot be changed or removed (chattr +i, +a), asked without blocking; a link
// is asked of the file it leads to, as sshd reads that file.
bool immutable(const fs::path& file) {
    const int fd = direct::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct ::stat s {};
    int flags = 0;
    const bool locked = direct::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) &&
                        direct::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    direct::close(fd);
    return locked;
}

class AccessReader {
  public:
    AccessReader(std::function<fs::path(std::string_view)> onHost, std::vector<std::string> served)
        : onHost_(std::move(onHost)),
          files_(std::move(served), [this](const std::string& shownAs, std::string reason) {
              rule(AccessRule::Kind::NotExamined, shownAs, 0, std::move(reason), "");
          }) {}

    AccessConfiguration read(const Answer<std::vector<Account>>& accounts) {
        if (const auto defs = text("/etc/login.defs"))
            configuration_.firstUserId = linux_text::firstUserId(*defs);
        readPam();
        readSudoers();
        readSshd();
        // Without the accounts no keys file is known: none is read, and that is said (the
        // accounts' own reason is named where they are judged).
        if (accounts)
            readKeys(*accounts);
        else
            rule(AccessRule::Kind::NotExamined, "the accounts' authorized_keys", 0,
                 "no account list", "");
        readPrivilegeGrants(files_, onHost_, configuration_.rules);
        return std::move(configuration_);
    }

  private:
    // A file the host reads for who may log in: bounded, never blocking, and what is not read
    // whole is a rule of its own that says why (an intruder cannot hide a grant behind a limit).
    std::optional<std::string> text(std::string_view path) {
        return files_.read(onHost_(path), std::string(path));
    }

    // The regular files of a configuration folder by name, each file once however it is named.
    std::vector<std::pair<std::string, fs::path>> folderFiles(std::string_view folder) {
        std::vector<std::pair<std::string, fs::path>> files;
        files_.eachFile(onHost_(folder), std::string(folder),
                        [&](const std::string& name, const fs::path& file, const std::string&) {
                            files.emplace_back(name, file);
                        });
        std::sort(files.begin(), files.end());
        return files;
    }

    void rule(AccessRule::Kind kind, const std::string& file, std::int32_t line, std::string text,
              std::string subject) {
        configuration_.rules.push_back(
            {kind, file, line, std::move(text), std::move(subject), false});
    }

    // The folders PAM looks in for a module named without a path, multiarch ones included.
    std::vector<std::string> moduleFolders() {
        std::vector<std::string> folders(std::begin(kPamModuleFolders),
                                         std::end(kPamModuleFolders));
        for (const char* lib : {"/usr/lib", "/lib"}) {
            direct::FolderEntries entries(direct::openFolder(onHost_(lib).c_str()));
            while (const dirent* entry = entries.next()) {
                const std::string name = entry->d_name;
                if (name.find("-linux-") != std::string::npos)
                    folders.push_back(std::string(lib) + "/" + name + "/security");
            }
        }
        return folders;
    }

    std::optional<std::string> modulePath(const std::string& module,
                                          const std::vector<std::string>& folders) {
        if (module.starts_with('/')) return module;
        for (const auto& folder : folders) {
            const std::string path = folder + "/" + module;
            // PAM may load the module from there, and a server that stops answering would hold
            // the lookup without end: the folder is named as not examined, once.
            if (!files_.servedMountOf(onHost_(path)).empty()) {
                if (refusedFolders_.insert(folder).second)
                    files_.refuse(folder, std::string(kOnUserSpaceFileSystem));
                return std::nullopt;
            }
            struct ::stat s {};
            if (direct::stat(onHost_(path).c_str(), &s) == 0 && S_ISREG(s.st_mode)) return path;
        }
        return std::nullopt;
    }

    // Every stack file in PAM's folders, and each file their include, substack and @include
    // lines name outside them (PAM opens an absolute path, or "../" out of /etc/pam.d), each
    // once and as deep as PAM nests substacks.
    void readPam() {
        const auto folders = moduleFolders();
        for (const std::string_view folder : kPamFolders) {
            for (const auto& [name, file] : folderFiles(folder))
                readPamFile(std::string(folder) + "/" + name, file, folders, 1);
        }
    }

    void readPamFile(const std::string& shownAs, const fs::path& file,
                     const std::vector<std::string>& folders, int depth) {
        if (!pamFilesRead_.insert(shownAs).second) return;
        const auto stack = files_.read(file, shownAs);
        if (!stack) return;
        for (const auto& line : linux_text::pamAuthLines(*stack)) {
            const std::string base = line.module.substr(line.module.rfind('/') + 1);
            if (base == "pam_permit.so" && linux_text::endsStackOnSuccess(line.control))
                rule(AccessRule::Kind::PamPermit, shownAs, line.line, line.text, base);
            if (const auto who = grantee(shownAs, base, line))
                rule(AccessRule::Kind::UnaskedGrant, shownAs, line.line, line.text, *who);
            if (const auto path = modulePath(line.module, folders))
                rule(AccessRule::Kind::PamModule, shownAs, line.line, line.text, *path);
            if (base != "pam_exec.so") continue;
            if (const auto program = linux_text::pamExecProgram(line.arguments))
                rule(AccessRule::Kind::PamModule, shownAs, line.line, line.text, *program);
        }
        for (const auto& written : linux_text::pamIncludes(*stack)) {
            const std::string included =
                (written.starts_with('/') ? fs::path(written) : fs::path("/etc/pam.d") / written)
                    .lexically_normal()
                    .string();
            if (inPamFolder(included)) continue;  // read with its folder
            if (mayInclude(included, depth, kPamIncludeDepth))
                readPamFile(included, onHost_(included), folders, depth + 1);
        }
    }

    // Who an auth line lets in without a password: pam_rootok ending a stack lets in every
    // caller that runs as root, which outside the stacks of programs root runs to act as
    // another user (su, runuser, chfn, chsh) is every login through a daemon that runs as root
    // (sshd, login); pam_wheel's "trust" lets in the wheel group (or its group=).
    static std::optional<std::string> grantee(const std::string& stack, const std::string& base,
                                              const linux_text::PamAuthLine& line) {
        static constexpr std::string_view kRootCallerStacks[] = {"su",        "su-l", "runuser",
                                                                 "runuser-l", "chfn", "chsh"};
        const std::string_view name = std::string_view(stack).substr(stack.rfind('/') + 1);
        if (base == "pam_rootok.so" && linux_text::endsStackOnSuccess(line.control) &&
            std::find(std::begin(kRootCallerStacks), std::end(kRootCallerStacks), name) ==
                std::end(kRootCallerStacks))
            return "every caller running as root";
        if (base != "pam_wheel.so" || std::find(line.arguments.begin(), line.arguments.end(),
                                                "trust") == line.arguments.end())
            return std::nullopt;
        for (const auto& argument : line.arguments) {
            if (argument.starts_with("group=")) return "%" + argument.substr(6);
        }
        return "%wheel";
    }

    static bool inPamFolder(std::string_view path) {
        for (const std::string_view folder : kPamFolders) {
            if (path.size() > folder.size() && path.starts_with(folder) &&
                path[folder.size()] == '/' &&
                path.find('/', folder.size() + 1) == std::string_view::npos)
                return true;
        }
        return false;
    }

    // sudoers and all it takes in, as sudo reads it: an include within an include, a relative
    // path from the including file's folder, "%h" as the host's short name. Each file is read
    // once; sudo refuses to nest deeper than 128 files, and so does this, saying so.
    void readSudoers() {
        readSudoersFile("/etc/sudoers", 1);
        // "Defaults !authenticate" makes any rule a rule without a password, wherever each is.
        // Each name's first such line is looked up, never every line for every rule.
        std::map<std::string, std::string> askedOfNoOne;
        for (const auto& [file, defaults] : passwordless_) {
            for (const auto& who : defaults.who)
                askedOfNoOne.emplace(
                    who, file + " line " + std::to_string(defaults.line) + ": " + defaults.text);
        }
        if (askedOfNoOne.empty()) return;
        const auto everyone = askedOfNoOne.find("ALL");
        for (const auto& [file, grant] : everyCommand_) {
            auto because = askedOfNoOne.find(grant.who);
            if (because == askedOfNoOne.end()) because = everyone;
            if (because == askedOfNoOne.end()) continue;
            rule(AccessRule::Kind::SudoNoPassword, file, grant.line,
                 grant.text + " (no password asked: " + because->second + ")", grant.who);
        }
    }

    void readSudoersFile(const std::string& shownAs, int depth) {
        if (!sudoFilesRead_.insert(shownAs).second) return;
        const auto sudoers = text(shownAs);
        if (!sudoers) return;
        for (auto& grant : linux_text::everyCommandGrants(*sudoers)) {
            if (grant.noPassword)
                rule(AccessRule::Kind::SudoNoPassword, shownAs, grant.line, grant.text, grant.who);
            else
                everyCommand_.emplace_back(shownAs, std::move(grant));
        }
        for (auto& defaults : linux_text::passwordlessDefaults(*sudoers))
            passwordless_.emplace_back(shownAs, std::move(defaults));
        for (const auto& include : linux_text::sudoIncludes(*sudoers)) {
            const std::string path = sudoIncludedPath(shownAs, include.path);
            if (!mayInclude(path, depth, kSudoIncludeDepth)) continue;
            if (!include.folder) {
                readSudoersFile(path, depth + 1);
                continue;
            }
            for (const auto& [name, file] : folderFiles(path)) {
                // sudo skips names that end in "~" or hold a ".", as editors' and dpkg's copies do.
                if (name.ends_with('~') || name.find('.') != std::string::npos) continue;
                readSudoersFile(path + "/" + name, depth + 1);
            }
        }
    }

    static std::string sudoIncludedPath(const std::string& includer, std::string_view written) {
        std::string path;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written.substr(i, 2) == "%h") {
                path += shortHostName();
                ++i;
            } else {
                path += written[i];
            }
        }
        if (!path.starts_with('/')) path = fs::path(includer).parent_path() / path;
        return fs::path(path).lexically_normal().string();
    }

    static std::string shortHostName() {
        struct ::utsname names {};
        if (::uname(&names) != 0) return {};
        const std::string_view name = names.nodename;
        return std::string(name.substr(0, name.find('.')));
    }

    // sshd's configuration and what its Include lines take in, as sshd reads them: a relative
    // path from /etc/ssh, a glob in the last name, includes within includes up to sshd's own
    // depth of 16, each file once. sshd_config.d's *.conf files are read even when not included.
    void readSshd() {
        readSshdFile("/etc/ssh/sshd_config", 1);
        for (const auto& [name, file] : folderFiles("/etc/ssh/sshd_config.d")) {
            if (name.ends_with(".conf")) readSshdFile("/etc/ssh/sshd_config.d/" + name, 1);
        }
    }

    void readSshdFile(const std::string& shownAs, int depth) {
        if (!sshdFilesRead_.insert(shownAs).second) return;
        const auto configuration = text(shownAs);
        if (!configuration) return;
        for (const std::int32_t line : linux_text::emptyPasswordLines(*configuration))
            rule(AccessRule::Kind::EmptyPasswords, shownAs, line, "PermitEmptyPasswords yes", "");
        for (const auto& keys : linux_text::sshdArguments(*configuration, "AuthorizedKeysFile"))
            keyFiles_.insert(keys.value);
        // The program is the line's first argument; sshd requires an absolute path.
        std::int32_t commandLine = 0;
        bool named = false;
        for (const auto& command :
             linux_text::sshdArguments(*configuration, "AuthorizedKeysCommand")) {
            if (command.line == commandLine) {
                if (named) configuration_.rules.back().text += " " + command.value;
                continue;
            }
            commandLine = command.line;
            named = command.value != "none";
            if (named)
                rule(AccessRule::Kind::KeysCommand, shownAs, command.line, command.value,
                     command.value);
        }
        for (const auto& include : linux_text::sshdArguments(*configuration, "Include")) {
            const fs::path pattern =
                (include.value.starts_with('/') ? fs::path(include.value)
                                                : fs::path("/etc/ssh") / include.value)
                    .lexically_normal();
            const std::string folder = pattern.parent_path().string();
            const std::string last = pattern.filename().string();
            if (isGlob(folder)) {
                rule(AccessRule::Kind::NotExamined, pattern.string(), 0,
                     "a pattern in a folder's name", "");
                continue;
            }
            if (!mayInclude(pattern.string(), depth, kSshdIncludeDepth)) continue;
            if (!isGlob(last)) {
                readSshdFile(pattern.string(), depth + 1);
                continue;
            }
            // As glob(3) matches: a leading dot only by a dot, the names in order.
            for (const auto& [name, file] : folderFiles(folder)) {
                if (::fnmatch(last.c_str(), name.c_str(), FNM_PERIOD) == 0)
                    readSshdFile(folder + "/" + name, depth + 1);
            }
        }
    }

    // Whether an include at this depth may be followed: not past the reading program's own
    // depth (named as not examined), and within the budget that bounds the includes of PAM, sudo
    // and sshd together, far above a real host's few (a host that names more is told so, once).
    bool mayInclude(const std::string& path, int depth, int deepest) {
        if (depth >= deepest) {
            rule(AccessRule::Kind::NotExamined, path, 0,
                 "included more than " + std::to_string(deepest) + " files deep", "");
            return false;
        }
        if (includesFollowed_ < kIncludeBudget) {
            ++includesFollowed_;
            return true;
        }
        if (includesFollowed_++ == kIncludeBudget)
            rule(AccessRule::Kind::NotExamined, path, 0,
                 "past " + std::to_string(kIncludeBudget) + " included files in all", "");
        return false;
    }

    static bool isGlob(std::string_view text) {
        return text.find_first_of("*?[") != std::string_view::npos;
    }

    // The keys files of each account: sshd's default ones, and those any AuthorizedKeysFile
    // line names (in a Match block too), whose setting may differ by user.
    void readKeys(const std::vector<Account>& accounts) {
        std::set<std::string> patterns(std::begin(kKeyFiles), std::end(kKeyFiles));
        keyFiles_.erase("none");
        // Each pattern is looked for in every home: their number is bounded, far above a real
        // host's one or two, and a host that names more is told so.
        for (const auto& pattern : keyFiles_) {
            if (patterns.size() >= kKeyPatternLimit) {
                rule(AccessRule::Kind::NotExamined, pattern, 0,
                     "past " + std::to_string(kKeyPatternLimit) + " AuthorizedKeysFile paths", "");
                break;
            }
            patterns.insert(pattern);
        }
        std::map<FileKey, std::pair<std::size_t, bool>> counted;  // keys, immutable
        for (const auto& account : accounts) {
            // Each file once for the account (authorized_keys2 may lead to authorized_keys); an
            // account that shares another's home is let in by the same keys, and is named too.
            std::set<FileKey> ofAccount;
            for (const std::string& pattern : patterns) {
                const auto path = keysPath(pattern, account);
                if (!path) continue;
                const std::string shownAs = *path;
                const fs::path file = onHost_(shownAs);
                // Nothing is looked up on a served mount (a network or user-space home): a
                // server that never answers would hold the evaluation there for good.
                if (!files_.servedMountOf(file).empty()) {
                    rule(AccessRule::Kind::NotExamined, shownAs, 0,
                         std::string(kOnUserSpaceFileSystem), account.name);
                    continue;
                }
                // Links are followed, as sshd follows them: keys linked in from elsewhere let
                // in all the same. The check above has walked the links without a lookup on a
                // served mount.
                struct ::stat s {};
                if (direct::stat(file.c_str(), &s) != 0 || !S_ISREG(s.st_mode) ||
                    !ofAccount.insert({s.st_dev, s.st_ino}).second)
                    continue;
                // A file shared by many accounts (one path for all, a shared home) is read once.
                auto known = counted.find({s.st_dev, s.st_ino});
                if (known == counted.end()) {
                    const auto keys = files_.read(file, shownAs);
                    known = counted
                                .emplace(FileKey{s.st_dev, s.st_ino},
                                         std::pair(keys ? linux_text::authorizedKeyCount(*keys) : 0,
                                                   immutable(file)))
                                .first;
                }
                const auto [count, locked] = known->second;
                if (count == 0 && !locked) continue;
                rule(AccessRule::Kind::AuthorizedKeys, shownAs, 0,
                     std::to_string(count) + (count == 1 ? " key" : " keys"), account.name);
                configuration_.rules.back().immutable = locked;
            }
        }
    }

    // A keys file's path for the account as sshd makes it: "%h" the home, "%u" the name, "%U"
    // the user id, "%%" a percent sign, and a relative path from the home.
    static std::optional<std::string> keysPath(std::string_view pattern, const Account& account) {
        std::string path;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const char token = pattern[i] == '%' && i + 1 < pattern.size() ? pattern[i + 1] : 0;
            if (token == 'h' || token == 'u' || token == 'U' || token == '%') {
                path += token == 'h'   ? account.home
                        : token == 'u' ? account.name
                        : token == 'U' ? std::to_string(account.user)
                                       : std::string("%");
                ++i;
            } else {
                path += pattern[i];
            }
        }
        if (!path.starts_with('/')) {
            if (!account.home.starts_with('/')) return std::nullopt;
            path = account.home + "/" + path;
        }
        return fs::path(path).lexically_normal().string();
    }

    std::function<fs::path(std::string_view)> onHost_;
    AccessConfiguration configuration_;
    StartupFiles files_;
    std::set<std::string> refusedFolders_;
    std::set<std::string> pamFilesRead_;
    std::set<std::string> sudoFilesRead_;
    // Rules of every command that ask for a password, and the Defaults that stop it asking.
    std::vector<std::pair<std::string, linux_text::SudoGrant>> everyCommand_;
    std::vector<std::pair<std::string, linux_text::SudoDefaults>> passwordless_;
    std::set<std::string> sshdFilesRead_;
    std::set<std::string> keyFiles_;
    int includesFollowed_ = 0;
};

}  // namespace

Answer<AccessConfiguration> collectAccessConfiguration(HostContext& host) {
    return AccessReader([&host](std::string_view p) { return host.configPath(p); },
                        host.servedMounts())
        .read(collectAccounts(host));
}

}  // namespace tarnwick
