#pragma once

// Pure parsers of the texts that tell where a Linux host's code came from and what was injected
// into it: the package database's file lists and digests, a process's environment, the loader's
// preload file and the kernel's integrity switches. Tests feed them literal text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::linux_text {

// The absolute paths a dpkg file list (/var/lib/dpkg/info/PACKAGE.list) names, one a line; the
// root entry "/." and anything that is no absolute path are left out.
std::vector<std::string_view> listedPaths(std::string_view dpkgList);
// The MD5 a dpkg digest file (PACKAGE.md5sums: 32 hex digits, two blanks, the path without its
// leading "/") records for an absolute path, in lower case; none when it records none.
std::optional<std::string> recordedDigest(std::string_view md5sums, std::string_view path);
// Every entry of a digest file: the digest in lower case and the absolute path. Lines that are
// not an entry are left out.
std::vector<std::pair<std::string, std::string>> recordedDigests(std::string_view md5sums);
// The configuration files a dpkg conffiles list (PACKAGE.conffiles) names: the words that start
// with "/", one a line (a flag such as "remove-on-upgrade" may stand beside it).
std::vector<std::string_view> conffilePaths(std::string_view conffiles);
// dpkg's diversions file (/var/lib/dpkg/diversions): three lines an entry, the diverted path,
// where it went and the package that diverted it (":" for the admin). An incomplete last entry
// is left out.
struct Diversion {
    std::string_view from, to, package;
};
std::vector<Diversion> diversions(std::string_view text);
// The libraries that the variables LD_PRELOAD and LD_AUDIT of a /proc/PID/environ text
// (NUL-separated) inject, each as "NAME=library" (a value names them separated by blanks or
// colons).
std::vector<std::string> loaderVariables(std::string_view environ);
// The libraries /etc/ld.so.preload names: separated by blanks, colons or lines; "#" starts a
// comment that runs to the end of its line.
std::vector<std::string> preloadEntries(std::string_view text);
// The modules of /proc/modules that carry taint marks, with their marks ("OE").
std::vector<std::pair<std::string, std::string>> markedModules(std::string_view procModules);
// The mode of /sys/kernel/security/lockdown in force: the bracketed one ("[none] integrity").
std::optional<std::string> lockdownMode(std::string_view text);
// The Secure Boot state of the firmware variable SecureBoot-8be4df61-...: four attribute bytes,
// then one byte that is 1 when Secure Boot is on.
std::optional<bool> secureBootState(std::string_view variable);
// /sys/module/module/parameters/sig_enforce: "Y" or "N".
std::optional<bool> yesOrNo(std::string_view text);

}  // namespace tarnwick::linux_text
