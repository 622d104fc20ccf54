// The commands the live host starts by itself, read from each mechanism's own lists: cron in all
// its places, at and anacron, systemd's units (system and user, generators' output included),
// SysV scripts reached from the rc?.d links, rc.local, the shells' start-up files, update-motd.d,
// XDG autostart, udev rules, modprobe.d's install and remove lines, the modules loaded at boot,
// APT's hooks and the kernel's binfmt_misc handlers (configured and live), and the dynamic
// loader's variables in the files the system reads into environments.

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/kernel/kernel_file.hpp"
#include "platform/linux/startup/environment_parsers.hpp"
#include "platform/linux/startup/folder_files.hpp"
#include "platform/linux/startup/hook_parsers.hpp"
#include "platform/linux/startup/startup_collectors.hpp"
#include "platform/linux/startup/startup_files.hpp"
#include "platform/linux/startup/startup_parsers.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// The kernel's module index is a few hundred KiB; one far larger is no index.
constexpr std::size_t kModuleIndexLimit = 32u << 20;

using Parser = std::vector<linux_text::NumberedCommand> (*)(std::string_view);

std::vector<linux_text::NumberedCommand> systemCron(std::string_view t) {
    return linux_text::cronCommands(t, true);
}
std::vector<linux_text::NumberedCommand> userCron(std::string_view t) {
    return linux_text::cronCommands(t, false);
}

// Which files of a folder its mechanism reads; Handlers: binfmt_misc's entries, without its
// register and status files.
enum class Names { All, RunParts, Suffix, Handlers };

struct ListFolder {
    std::string_view folder;
    Parser parse;
    Names names;
    std::string_view suffix;
};

// Folders whose every file is a list of commands, in the order each mechanism reads them.
constexpr ListFolder kListFolders[] = {
    {"/etc/cron.d", systemCron, Names::RunParts, {}},
    // Debian's and the others' spools of users' tables.
    {"/var/spool/cron/crontabs", userCron, Names::All, {}},
    {"/var/spool/cron", userCron, Names::All, {}},
    {"/var/spool/cron/atjobs", linux_text::scriptCommands, Names::All, {}},
    {"/var/spool/at", linux_text::scriptCommands, Names::All, {}},
    {"/etc/profile.d", linux_text::scriptCommands, Names::Suffix, ".sh"},
    {"/etc/xdg/autostart", linux_text::desktopCommands, Names::Suffix, ".desktop"},
    {"/etc/udev/rules.d", linux_text::udevCommands, Names::Suffix, ".rules"},
    {"/run/udev/rules.d", linux_text::udevCommands, Names::Suffix, ".rules"},
    {"/usr/local/lib/udev/rules.d", linux_text::udevCommands, Names::Suffix, ".rules"},
    {"/usr/lib/udev/rules.d", linux_text::udevCommands, Names::Suffix, ".rules"},
    {"/lib/udev/rules.d", linux_text::udevCommands, Names::Suffix, ".rules"},
    {"/etc/modprobe.d", linux_text::modprobeCommands, Names::Suffix, ".conf"},
    {"/run/modprobe.d", linux_text::modprobeCommands, Names::Suffix, ".conf"},
    {"/usr/local/lib/modprobe.d", linux_text::modprobeCommands, Names::Suffix, ".conf"},
    {"/usr/lib/modprobe.d", linux_text::modprobeCommands, Names::Suffix, ".conf"},
    {"/lib/modprobe.d", linux_text::modprobeCommands, Names::Suffix, ".conf"},
    // apt reads every file of its folder (it only warns of odd names).
    {"/etc/apt/apt.conf.d", linux_text::aptHookCommands, Names::All, {}},
    // dpkg reads the files of its folder whose names run-parts would take.
    {"/etc/dpkg/dpkg.cfg.d", linux_text::dpkgHookCommands, Names::RunParts, {}},
    // systemd-binfmt's folders, and the handlers the kernel holds now.
    {"/etc/binfmt.d", linux_text::binfmtCommands, Names::Suffix, ".conf"},
    {"/run/binfmt.d", linux_text::binfmtCommands, Names::Suffix, ".conf"},
    {"/usr/local/lib/binfmt.d", linux_text::binfmtCommands, Names::Suffix, ".conf"},
    {"/usr/lib/binfmt.d", linux_text::binfmtCommands, Names::Suffix, ".conf"},
    {"/lib/binfmt.d", linux_text::binfmtCommands, Names::Suffix, ".conf"},
    {"/proc/sys/fs/binfmt_misc", linux_text::binfmtEntryCommands, Names::Handlers, {}},
};

// Single files that are lists of commands.
constexpr std::pair<std::string_view, Parser> kListFiles[] = {
    {"/etc/crontab", systemCron},
    {"/etc/anacrontab", linux_text::anacronCommands},
    {"/etc/rc.local", linux_text::scriptCommands},
    {"/etc/profile", linux_text::scriptCommands},
    {"/etc/bash.bashrc", linux_text::scriptCommands},
    {"/etc/zsh/zshrc", linux_text::scriptCommands},
    {"/etc/apt/apt.conf", linux_text::aptHookCommands},
    {"/etc/dpkg/dpkg.cfg", linux_text::dpkgHookCommands},
};

// Folders of scripts that run-parts runs whole: each script is itself started.
constexpr std::string_view kScriptFolders[] = {"/etc/cron.hourly", "/etc/cron.daily",
                                               "/etc/cron.weekly", "/etc/cron.monthly",
                                               "/etc/cron.yearly", "/etc/update-motd.d"};

// Folders whose every file systemd runs as a program, whatever its name: generators at boot
// and at each reload, environment generators before each manager starts, and what
// systemd-shutdown and systemd-sleep run. Mostly compiled programs, so only the file itself is
// an entry: their bytes are no list of commands.
constexpr std::string_view kProgramFolders[] = {
    "/run/systemd/system-generators",
    "/etc/systemd/system-generators",
    "/usr/local/lib/systemd/system-generators",
    "/usr/lib/systemd/system-generators",
    "/lib/systemd/system-generators",
    "/run/systemd/user-generators",
    "/etc/systemd/user-generators",
    "/usr/local/lib/systemd/user-generators",
    "/usr/lib/systemd/user-generators",
    "/lib/systemd/user-generators",
    "/run/systemd/system-environment-generators",
    "/etc/systemd/system-environment-generators",
    "/usr/local/lib/systemd/system-environment-generators",
    "/usr/lib/systemd/system-environment-generators",
    "/lib/systemd/system-environment-generators",
    "/run/systemd/user-environment-generators",
    "/etc/systemd/user-environment-generators",
    "/usr/local/lib/systemd/user-environment-generators",
    "/usr/lib/systemd/user-environment-generators",
    "/lib/systemd/user-environment-generators",
    "/usr/lib/systemd/system-shutdown",
    "/lib/systemd/system-shutdown",
    "/etc/systemd/system-sleep",
    "/usr/lib/systemd/system-sleep",
    "/lib/systemd/system-sleep"};

// The unit folders systemd searches, system then user (systemd-analyze unit-paths), generators'
// outputs and transient units included; a folder merged into another is read once.
constexpr std::string_view kUnitFolders[] = {
    "/etc/systemd/system.control",   "/run/systemd/system.control",
    "/run/systemd/transient",        "/run/systemd/generator.early",
    "/etc/systemd/system",           "/etc/systemd/system.attached",
    "/run/systemd/system",           "/run/systemd/system.attached",
    "/run/systemd/generator",        "/usr/local/lib/systemd/system",
    "/usr/lib/systemd/system",       "/lib/systemd/system",
    "/run/systemd/generator.late",   "/etc/systemd/user",
    "/etc/xdg/systemd/user",         "/run/systemd/user",
    "/usr/local/share/systemd/user", "/usr/share/systemd/user",
    "/usr/local/lib/systemd/user",   "/usr/lib/systemd/user"};
// A user manager's own folders below /run/user/UID.
constexpr std::string_view kRuntimeUserUnitFolders[] = {
    "systemd/user.control", "systemd/transient", "systemd/generator.early",
    "systemd/user",         "systemd/generator", "systemd/generator.late"};

// What each account's home holds: shell start-up files, units and autostart entries.
constexpr std::string_view kHomeScripts[] = {".profile", ".bash_profile", ".bash_login",
                                             ".bashrc",  ".zshrc",        ".zprofile"};
constexpr std::string_view kHomeUnitFolders[] = {
    ".config/systemd/user.control", ".config/systemd/user", ".local/share/systemd/user"};

// The files the system reads into environments, where a loader variable set is a start-up
// entry of its own: pam_env's at every login, systemd's environment.d for every user manager,
// and /etc/default's, which init scripts source (and units name as EnvironmentFile).
using Syntax = linux_text::EnvironmentSyntax;
constexpr std::pair<std::string_view, Syntax> kEnvironmentFiles[] = {
    {"/etc/environment", Syntax::Assignments}, {"/etc/security/pam_env.conf", Syntax::PamEnv}};
constexpr std::string_view kEnvironmentFolders[] = {"/etc/environment.d", "/run/environment.d",
                                                    "/usr/local/lib/environment.d",
                                                    "/usr/lib/environment.d", "/lib/environment.d"};
constexpr std::string_view kSourcedDefaults = "/etc/default";
// systemd's managers' own configuration, whose default environment every unit gets, with the
// folders of its drop-ins.
constexpr std::string_view kManagerFiles[] = {"/etc/systemd/system.conf", "/etc/systemd/user.conf"};
constexpr std::string_view kManagerFolders[] = {"/etc/systemd/system.conf.d",
                                                "/run/systemd/system.conf.d",
                                                "/usr/local/lib/systemd/system.conf.d",
                                                "/usr/lib/systemd/system.conf.d",
                                                "/etc/systemd/user.conf.d",
                                                "/run/systemd/user.conf.d",
                                                "/usr/local/lib/systemd/user.conf.d",
                                                "/usr/lib/systemd/user.conf.d"};

// The folders of modules loaded at boot, and where modprobe finds a kernel's modules.
constexpr std::string_view kModuleListFolders[] = {
    "/etc/modules-load.d", "/run/modules-load.d", "/usr/local/lib/modules-load.d",
    "/usr/lib/modules-load.d", "/lib/modules-load.d"};
constexpr std::string_view kModuleRoots[] = {"/lib/modules/", "/usr/lib/modules/"};

// The folders whose .pth files and sitecustomize Python's site module runs at every start, as
// PARENT, a pattern of its entries' names, and the folder below each match.
struct PythonSiteFolders {
    std::string_view parent;
    std::string_view pattern;
    std::string_view below;
};
constexpr PythonSiteFolders kPythonSiteFolders[] = {
    {"/usr/lib", "python3*", "dist-packages"},
    {"/usr/lib", "python3*", "site-packages"},
    {"/usr/local/lib", "python3*", "dist-packages"},
    {"/usr/local/lib", "python3*", "site-packages"},
};
// A home's own, below .local/lib.
constexpr PythonSiteFolders kHomePythonSiteFolders = {".local/lib", "python3*", "site-packages"};

bool named(const std::string& name, Names names, std::string_view suffix) {
    switch (names) {
        case Names::All:
            return true;
        case Names::RunParts:
            return runPartsRunsName(name);
        case Names::Suffix:
            return name.ends_with(suffix);
        case Names::Handlers:
            return name != "register" && name != "status";
    }
    return false;
}

class StartupLists {
  public:
    StartupLists(std::function<fs::path(std::string_view)> onHost,
                 std::vector<std::pair<std::string, fs::path>> homes,
                 std::vector<std::string> servedMounts)
        : onHost_(std::move(onHost)),
          homes_(std::move(homes)),
          files_(std::move(servedMounts), entries_) {}

    std::vector<PersistenceEntry> read() {
        for (const auto& [file, parse] : kListFiles)
            addFile(std::string(file), onHost_(file), parse);
        for (const ListFolder& list : kListFolders) {
            files_.eachFile(
                onHost_(list.folder), std::string(list.folder),
                [&](const std::string& name, const fs::path& file, const std::string& shownAs) {
                    if (named(name, list.names, list.suffix)) addFile(shownAs, file, list.parse);
                });
        }
        for (const std::string_view folder : kScriptFolders) {
            files_.eachFile(
                onHost_(folder), std::string(folder),
                [&](const std::string& name, const fs::path& file, const std::string& shownAs) {
                    if (runPartsRunsName(name)) addScript(shownAs, file);
                });
        }
        for (const std::string_view folder : kProgramFolders) {
            files_.eachFile(onHost_(folder), std::string(folder),
                            [&](const std::string&, const fs::path&, const std::string& shownAs) {
                                add(shownAs, {{0, shownAs}});
                            });
        }
        readRcLinks();
        for (const std::string_view folder : kUnitFolders)
            addUnits(std::string(folder), onHost_(folder));
        readRuntimeUserUnits();
        for (const auto& [shownAs, home] : homes_)
            readHome(shownAs, home);
        readModuleLists();
        readEnvironments();
        for (const auto& site : kPythonSiteFolders)
            readPythonSites(std::string(site.parent), onHost_(site.parent), site);
        return std::move(entries_);
    }

  private:
    // Each command an entry, with the programs it starts (or, for a loader setting, the
    // libraries and folders it names).
    using Programs = std::vector<std::string> (*)(std::string_view);
    void add(const std::string& shownAs, const std::vector<linux_text::NumberedCommand>& lines,
             Programs programs = linux_text::startedPrograms) {
        for (const auto& [line, command] : lines) {
            PersistenceEntry entry{shownAs, line,  command, programs(command), {}, {},
                                   {},      false, {}};
            for (const auto& program : entry.programs) {
                // A program on a served mount is not looked up: the lookup itself may hang.
                const fs::path onDisk = onHost_(program);
                if (!files_.servedMountOf(onDisk).empty()) continue;
                struct ::stat s {};
                if (direct::stat(onDisk.c_str(), &s) != 0 && errno == ENOENT)
                    entry.missingPrograms.push_back(program);
            }
            entries_.push_back(std::move(entry));
        }
    }

    void addFile(const std::string& shownAs, const fs::path& file, Parser parse) {
        if (const auto text = files_.read(file, shownAs)) add(shownAs, parse(*text));
    }

    // A script that is started itself: the script as a program (line 0), then its lines.
    void addScript(const std::string& shownAs, const fs::path& file) {
        add(shownAs, {{0, shownAs}});
        addFile(shownAs, file, linux_text::scriptCommands);
    }

    // SysV init runs the scripts the rc?.d links name, from wherever they point.
    void readRcLinks() {
        std::set<std::string> scripts;
        bool tooManyLinks = false;
        for (const char level : std::string_view("0123456S")) {
            const std::string folder = std::string("/etc/rc") + level + ".d";
            direct::FolderEntries entries(direct::openFolder(onHost_(folder).c_str()));
            while (const dirent* entry = entries.next()) {
                const std::string name = entry->d_name;
                if (!(name.starts_with('S') || name.starts_with('K'))) continue;
                const auto link = kernelLinkTarget(onHost_(folder) / name);
                const fs::path target = link.value_or("");
                const fs::path shown = !link ? fs::path(folder) / name
                                       : target.is_absolute()
                                           ? target
                                           : (fs::path(folder) / target).lexically_normal();
                if (scripts.size() < kWalkLimit) {
                    scripts.insert(shown.string());
                } else if (!tooManyLinks) {
                    // No host links this many scripts: the rest are not looked at, and say so.
                    files_.refuse(folder, "more than " + std::to_string(kWalkLimit) +
                                              " scripts linked from the rc folders");
                    tooManyLinks = true;
                }
            }
        }
        for (const auto& script : scripts) {
            struct ::stat s {};
            if (direct::stat(onHost_(script).c_str(), &s) != 0 || !S_ISREG(s.st_mode) ||
                !seen_.insert({s.st_dev, s.st_ino}).second)
                continue;
            addScript(script, onHost_(script));
        }
    }

    void addUnits(const std::string& shownAs, const fs::path& onDisk) {
        if (!files_.servedMountOf(onDisk).empty()) {
            files_.refuse(shownAs, std::string(kOnUserSpaceFileSystem));
            return;
        }
        struct ::stat s {};
        if (direct::stat(onDisk.c_str(), &s) != 0 ||
            !seenFolders_.insert({s.st_dev, s.st_ino}).second)
            return;
        const auto readUnit = [&](const std::string&, const fs::path& file,
                                  const std::string& shown) {
            const auto text = files_.read(file, shown);
            if (!text) return;
            add(shown, linux_text::unitCommands(*text));
            add(shown, linux_text::unitLoaderSettings(*text), linux_text::loaderSettingPaths);
            for (const auto& [line, environment] : linux_text::unitEnvironmentFiles(*text))
                unitEnvironmentFiles_.insert(environment);
        };
        files_.eachFile(
            onDisk, shownAs, readUnit,
            // Drop-in folders ("unit.d/override.conf") change a unit's Exec lines too.
            [&](const std::string& name, const fs::path& dropIns, const std::string& shown) {
                if (name.ends_with(".d")) files_.eachFile(dropIns, shown, readUnit);
            });
    }

    void readRuntimeUserUnits() {
        direct::FolderEntries entries(direct::openFolder(onHost_("/run/user").c_str()));
        while (const dirent* entry = entries.next()) {
            const std::string uid = entry->d_name;
            if (uid == "." || uid == "..") continue;
            for (const std::string_view folder : kRuntimeUserUnitFolders)
                addUnits("/run/user/" + uid + "/" + std::string(folder),
                         onHost_("/run/user") / uid / fs::path(folder));
        }
    }

    void readHome(const std::string& shownAs, const fs::path& home) {
        for (const std::string_view script : kHomeScripts)
            addFile(shownAs + "/" + std::string(script), home / script, linux_text::scriptCommands);
        for (const std::string_view folder : kHomeUnitFolders)
            addUnits(shownAs + "/" + std::string(folder), home / folder);
        readPythonSites(shownAs + "/" + std::string(kHomePythonSiteFolders.parent),
                        home / kHomePythonSiteFolders.parent, kHomePythonSiteFolders);
        files_.eachFile(
            home / ".config/autostart", shownAs + "/.config/autostart",
            [&](const std::string& name, const fs::path& file, const std::string& shown) {
                if (name.ends_with(".desktop")) addFile(shown, file, linux_text::desktopCommands);
            });
    }

    // Python's start-up hooks: each .pth file's import lines and each sitecustomize.py or
    // usercustomize.py, code that runs where it stands. Folders are listed by name only (a
    // library folder holds hundreds of entries), each checked not to be on a served mount before
    // it is opened, and only the files of those names are looked at.
    void readPythonSites(const std::string& shownAs, const fs::path& parent,
                         const PythonSiteFolders& site) {
        for (const std::string& name : namesIn(parent, shownAs)) {
            if (::fnmatch(std::string(site.pattern).c_str(), name.c_str(), 0) != 0) continue;
            const fs::path folder = parent / name / site.below;
            const std::string shown = shownAs + "/" + name + "/" + std::string(site.below);
            for (const std::string& file : namesIn(folder, shown)) {
                const std::string shownFile = shown + "/" + file;
                if (file == "sitecustomize.py" || file == "usercustomize.py") {
                    entries_.push_back({shownFile, 0, shownFile, {}, {}, {}, {}, true, {}});
                } else if (file.ends_with(".pth")) {
                    const auto text = files_.read(folder / file, shownFile);
                    if (!text) continue;
                    for (auto& [line, code] : linux_text::pthImportLines(*text))
                        entries_.push_back(
                            {shownFile, line, std::move(code), {}, {}, {}, {}, true, {}});
                }
            }
        }
    }

    // The names of a folder's entries, without a look at any of them; nothing for a folder that
    // is not there, and a refusal for one on a served mount.
    std::vector<std::string> namesIn(const fs::path& folder, const std::string& shownAs) {
        std::vector<std::string> names;
        if (!files_.servedMountOf(folder).empty()) {
            files_.refuse(shownAs, std::string(kOnUserSpaceFileSystem));
            return names;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return names;
        // Opened after all on a file system a process answers for (its mount came meanwhile).
        if (std::string refusal = hostFolderRefusal(fd); !refusal.empty()) {
            ::close(fd);
            files_.refuse(shownAs, std::move(refusal));
            return names;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return names;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The loader's variables set where the system builds environments: each setting an entry
    // whose libraries and folders are judged as a command's programs. Every file once, the
    // environment files units name among them.
    void readEnvironments() {
        std::set<std::string> read;
        const auto addEnvironment = [&](const std::string& shownAs, const fs::path& file,
                                        Syntax syntax) {
            if (!read.insert(shownAs).second) return;
            if (const auto text = files_.read(file, shownAs))
                add(shownAs, linux_text::loaderSettings(*text, syntax),
                    linux_text::loaderSettingPaths);
        };
        for (const auto& [file, syntax] : kEnvironmentFiles)
            addEnvironment(std::string(file), onHost_(file), syntax);
        const auto eachConf = [&](const fs::path& folder, const std::string& shownAs) {
            files_.eachFile(
                folder, shownAs,
                [&](const std::string& name, const fs::path& file, const std::string& shown) {
                    if (name.ends_with(".conf")) addEnvironment(shown, file, Syntax::Assignments);
                });
        };
        for (const std::string_view folder : kEnvironmentFolders)
            eachConf(onHost_(folder), std::string(folder));
        files_.eachFile(onHost_(kSourcedDefaults), std::string(kSourcedDefaults),
                        [&](const std::string&, const fs::path& file, const std::string& shown) {
                            addEnvironment(shown, file, Syntax::Assignments);
                        });
        for (const std::string& file : unitEnvironmentFiles_)
            addEnvironment(file, onHost_(file), Syntax::Assignments);
        const auto addManager = [&](const std::string& shownAs, const fs::path& file) {
            if (const auto text = files_.read(file, shownAs))
                add(shownAs, linux_text::managerLoaderSettings(*text),
                    linux_text::loaderSettingPaths);
        };
        for (const std::string_view file : kManagerFiles)
            addManager(std::string(file), onHost_(file));
        for (const std::string_view folder : kManagerFolders) {
            files_.eachFile(
                onHost_(folder), std::string(folder),
                [&](const std::string& name, const fs::path& file, const std::string& shown) {
                    if (name.ends_with(".conf")) addManager(shown, file);
                });
        }
        for (const auto& [shownAs, home] : homes_) {
            addEnvironment(shownAs + "/.pam_environment", home / ".pam_environment",
                           Syntax::PamEnv);
            eachConf(home / ".config/environment.d", shownAs + "/.config/environment.d");
        }
    }

    // Modules named to load at boot that the running kernel does not have: a kit's module
    // waiting for its file, or a name the kernel refuses.
    void readModuleLists() {
        std::set<std::string> known;
        bool indexRead = false;
        struct ::utsname names {};
        if (::uname(&names) == 0) {
            for (const std::string_view root : kModuleRoots) {
                const std::string folder = std::string(root) + names.release + "/";
                for (const char* index : {"modules.dep", "modules.builtin"}) {
                    if (const auto text =
                            readBoundedFileOrNothing(onHost_(folder + index), kModuleIndexLimit)) {
                        linux_text::addKernelModules(*text, known);
                        indexRead = true;
                    }
                }
            }
        }
        const auto addList = [&](const std::string& shownAs, const fs::path& file) {
            const auto text = files_.read(file, shownAs);
            if (!text) return;
            for (auto& [line, name] : linux_text::loadedModuleNames(*text)) {
                PersistenceEntry entry{shownAs, line, name, {}, {}, {}, {}, false, {}};
                // Loaded already (/sys/module) or in the kernel's index: it has it.
                std::error_code error;
                const bool loaded = fs::exists(onHost_("/sys/module/" + name), error);
                if (indexRead && !loaded && !known.contains(name))
                    entry.missingModules.push_back(name);
                entries_.push_back(std::move(entry));
            }
        };
        addList("/etc/modules", onHost_("/etc/modules"));
        for (const std::string_view folder : kModuleListFolders) {
            files_.eachFile(
                onHost_(folder), std::string(folder),
                [&](const std::string& name, const fs::path& file, const std::string& shownAs) {
                    if (name.ends_with(".conf")) addList(shownAs, file);
                });
        }
    }

    std::function<fs::path(std::string_view)> onHost_;
    std::vector<std::pair<std::string, fs::path>> homes_;
    std::vector<PersistenceEntry> entries_;
    StartupFiles files_;
    std::set<FileKey> seen_;
    std::set<FileKey> seenFolders_;
    // The files units' EnvironmentFile= lines name, read with the other environments.
    std::set<std::string> unitEnvironmentFiles_;
};

// The home folders of the host's accounts, each once.
std::vector<std::pair<std::string, fs::path>> homeFolders(HostContext& host,
                                                          const std::vector<Account>& accounts) {
    std::vector<std::pair<std::string, fs::path>> homes;
    std::set<FileKey> seen;
    for (const auto& account : accounts) {
        if (!account.home.starts_with('/') || account.home == "/") continue;
        const fs::path onDisk = host.onHost(account.home);
        // A home on a served mount is not walked: its server could hold the lookup for good.
        // Root's and a system account's keys there are named as not read by the account check.
        if (host.onServedMount(onDisk.string())) continue;
        struct ::stat s {};
        if (direct::stat(onDisk.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) ||
            !seen.insert({s.st_dev, s.st_ino}).second)
            continue;
        homes.emplace_back(account.home, onDisk);
    }
    return homes;
}

}  // namespace

Answer<std::vector<PersistenceEntry>> collectPersistenceEntries(HostContext& host) {
    const auto accounts = collectAccounts(host);
    auto entries = StartupLists([&host](std::string_view p) { return host.configPath(p); },
                                accounts ? homeFolders(host, *accounts)
                                         : std::vector<std::pair<std::string, fs::path>>{},
                                host.servedMounts())
                       .read();
    // Without the accounts no home folder is known: what starts from one goes unread.
    if (!accounts)
        entries.push_back(
            {"the home folders", 0, {}, {}, {}, {}, std::string(accounts.reason()), false, {}});
    markChangedPackagedFiles(host, entries);
    return entries;
}

}  // namespace tarnwick
