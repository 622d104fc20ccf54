#pragma once

// Pure parsers of the system's own configuration texts that say where programs are looked for
// and how the kernel is set at boot: login.defs' and /etc/environment's PATH, sysctl.d files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::linux_text {

// The absolute folders of the PATH that login gives (ENV_PATH and ENV_SUPATH of
// /etc/login.defs, each "PATH=A:B" or "A:B") and that pam_env reads from /etc/environment
// (PATH=..., quoted or not), in their order, each once; relative entries and empty ones, which
// mean the current folder, are left out.
std::vector<std::string> searchPathFolders(std::string_view loginDefs,
                                           std::string_view environment);

// One assignment of a sysctl.d file, as systemd-sysctl reads it: "NAME = VALUE", blanks around
// either ignored, "#" and ";" lines comments, a leading "-" (ignore a failure) dropped, a name
// written with slashes ("kernel/x", whose dots are then part of a name) turned to the dotted
// form. A line without "=" sets nothing.
struct SysctlAssignment {
    std::int32_t line;
    std::string name;
    std::string value;
};
std::vector<SysctlAssignment> sysctlAssignments(std::string_view text);

// ld.so.conf as ldconfig reads it: folders (separated by blanks, ":" or ","; "#" starts a
// comment), and "include PATTERN" lines, whose glob a relative pattern takes from the including
// file's folder. hwcap lines add nothing.
struct LoaderConfiguration {
    struct Entry {
        std::int32_t line;
        std::string text;
    };
    std::vector<Entry> folders;
    std::vector<Entry> includes;
};
LoaderConfiguration loaderConfiguration(std::string_view text);

}  // namespace tarnwick::linux_text
