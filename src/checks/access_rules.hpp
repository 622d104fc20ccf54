#pragma once

#include <string>
#include <vector>

#include "checks/account_book.hpp"
#include "platform/device.hpp"

namespace tarnwick {

// The rule for the host's access rules (PAM, sudo, sshd, authorized keys): one details line per
// rule that lets in someone it should not, or that could not be read where it matters:
// - PAM: pam_permit ends an auth stack, or an auth module or pam_exec program no package
//   installed;
// - sudo: every command as root without a password for someone who is no administrator;
// - sshd: empty passwords accepted, or keys printed by a program no package installed;
// - keys: a system account's authorized keys, or keys that cannot be removed (immutable);
// - a file not read whole, unless it is a person's keys (a home on a network mount is common).
std::vector<std::string> accessRuleLines(const std::vector<AccessRule>& rules,
                                         const AccountBook& accounts);

}  // namespace tarnwick
