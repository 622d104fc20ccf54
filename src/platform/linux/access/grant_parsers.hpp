#pragma once

// Pure parsers of the configurations that grant a privilege without asking for a password:
// polkit's JavaScript rules and its older local-authority files, and doas.conf. Tests feed them
// literal text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::linux_text {

// One grant: where it is, what it grants, and to whom ("ALL", an account's name, "%group").
struct PrivilegeGrant {
    std::int32_t line = 0;
    std::vector<std::string> who;
    std::string text;
};

// The rules of a polkit .rules file that return polkit.Result.YES, each at the line of its first
// YES, granted to the groups its isInGroup() calls and the accounts its subject.user comparisons
// name (everyone where it names none), for the actions its action.id comparisons name. Comments
// are skipped; the rest of the JavaScript is not run, so a condition built any other way (a
// negation, a lookup table) is not seen.
std::vector<PrivilegeGrant> polkitGrants(std::string_view rules);
// The sections of a local-authority .pkla file that answer "yes" (ResultAny, ResultInactive or
// ResultActive), at the section's line, to the Identity= entries ("unix-user:NAME",
// "unix-group:NAME", "*" for everyone).
std::vector<PrivilegeGrant> pklaGrants(std::string_view pkla);
// doas.conf's "permit" rules with the nopass option, to the identity they name (":group" as
// "%group").
std::vector<PrivilegeGrant> doasGrants(std::string_view configuration);

}  // namespace tarnwick::linux_text
