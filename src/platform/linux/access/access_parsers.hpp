#pragma once

// Pure parsers of the texts that say who may log in to a Linux host and how: login.defs, PAM
// stacks, sudoers, sshd's configuration, authorized_keys, and the file-capability attribute.
// Tests feed them literal text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::linux_text {

// UID_MIN of /etc/login.defs: the first user id of people's accounts (1000 where unset, as
// shadow's tools assume).
std::uint32_t firstUserId(std::string_view loginDefs);

// One "auth" line of a PAM stack ("-auth" too: the dash only silences a missing module).
struct PamAuthLine {
    std::int32_t line = 0;
    std::string control;  // "sufficient", "[success=1 default=ignore]"
    std::string module;   // as written: "pam_unix.so" or "/lib/security/pam_x.so"
    std::vector<std::string> arguments;
    std::string text;
};
std::vector<PamAuthLine> pamAuthLines(std::string_view stack);
// The stack files that a PAM file takes its auth lines from: "auth include FILE", "auth
// substack FILE" and "@include FILE", as written (a name in /etc/pam.d, or an absolute path).
std::vector<std::string> pamIncludes(std::string_view stack);
// Whether a module's success under this control ends the stack's checks with success, or jumps
// over what follows: "sufficient", "binding", "[success=done ...]", "[success=N ...]".
bool endsStackOnSuccess(std::string_view control);
// The program pam_exec runs: its first argument that is no option.
std::optional<std::string> pamExecProgram(const std::vector<std::string>& arguments);

// A sudoers rule that lets someone run every command as anyone, and whether it asks for no
// password (its ALL under a NOPASSWD tag).
struct SudoGrant {
    std::int32_t line = 0;
    std::string who;  // "alice", "%group", "ALL"
    std::string text;
    bool noPassword = false;
};
std::vector<SudoGrant> everyCommandGrants(std::string_view sudoers);
// A "Defaults" line that turns sudo's password question off ("!authenticate"), and for whom:
// "Defaults:alice,%ops" names them; plain "Defaults" and those bound to a host or a run-as user
// reach everyone ("ALL"). Those bound to commands ("Defaults!CMND") are left out.
struct SudoDefaults {
    std::int32_t line = 0;
    std::vector<std::string> who;
    std::string text;
};
std::vector<SudoDefaults> passwordlessDefaults(std::string_view sudoers);
// A file or folder that sudoers takes in at a line: "@include", "@includedir" or their older
// "#include", "#includedir". The path as written (unquoted): relative to the including file's
// folder when not absolute, "%h" standing for the short host name.
struct SudoInclude {
    bool folder = false;
    std::string path;
    std::int32_t line = 0;
};
std::vector<SudoInclude> sudoIncludes(std::string_view sudoers);

// The arguments of an sshd configuration's lines with the keyword (in any case), in order:
// "Include" names files by glob patterns, "AuthorizedKeysFile" the keys files.
struct SshdArgument {
    std::string value;
    std::int32_t line = 0;
};
std::vector<SshdArgument> sshdArguments(std::string_view configuration, std::string_view keyword);
// The lines of an sshd configuration that set PermitEmptyPasswords to yes.
std::vector<std::int32_t> emptyPasswordLines(std::string_view configuration);
// How many keys an authorized_keys file holds (its lines that are no comment).
std::size_t authorizedKeyCount(std::string_view keys);

// The value of a security.capability attribute as getcap writes it ("cap_net_raw+ep",
// "cap_setuid,cap_setgid=eip"); nothing for bytes of no known layout.
std::optional<std::string> fileCapabilities(std::string_view attribute);

}  // namespace tarnwick::linux_text
