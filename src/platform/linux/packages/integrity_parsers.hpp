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
// Whether a path names documentation, a header, a source, an image, a translation or a script by
// the kind its name ends in ("x.py", "y.h"): a file neither the loader nor exec runs as compiled
// code. Most files that packages install (about two in three on a desktop) are of these kinds.
bool neverRunsAsCode(std::string_view path);
// Whether a path lies in a program folder (/usr/bin, /usr/sbin and the merged /bin and /sbin),
// where every file is code, or in a library folder (/usr/lib and its siblings, /usr/libexec, the
// merged /lib links: PAM's modules among them), where shared objects and compiled programs are.
bool inProgramFolder(std::string_view path);
bool inLibraryFolder(std::string_view path);
// Whether a packaged file may be code by its path: in a program folder, or not named as what
// never runs as code.
bool mayBeCode(std::string_view path);
// The MD5 a dpkg digest file (PACKAGE.md5sums: 32 hex digits, two blanks, the path without its
// leading "/") records for an absolute path, in lower case; none when it records none.
std::optional<std::string> recordedDigest(std::string_view md5sums, std::string_view path);
// One line of a digest file split as written: 32 characters of digest, a blank, a blank or "*",
// and the path without its leading "/"; none when the line has not that shape. The digest's
// characters are not checked here (isMd5Digest): most lines are passed over by their path.
struct DigestLine {
    std::string_view digest, name;
};
std::optional<DigestLine> splitDigestLine(std::string_view line);
// Whether the text is 32 hexadecimal digits, in either case.
bool isMd5Digest(std::string_view text);
// The configuration files a dpkg conffiles list (PACKAGE.conffiles) names: the words that start
// with "/", one a line (a flag such as "remove-on-upgrade" may stand beside it).
std::vector<std::string_view> conffilePaths(std::string_view conffiles);
// The configuration files dpkg's status file (/var/lib/dpkg/status) records in the Conffiles
// fields of its packages, each with the MD5 of the file its package installed, as written:
// " PATH DIGEST", perhaps a flag after it; the digest in lower case. One the package no longer
// ships ("obsolete") and one not yet installed (a digest that is no MD5) are left out.
struct ConffileDigest {
    std::string_view path;
    std::string digest;
};
std::vector<ConffileDigest> conffileDigests(std::string_view status);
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
