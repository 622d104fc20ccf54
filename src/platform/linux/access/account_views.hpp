#pragma once

// The accounts as three files tell them: /etc/passwd lists each account, /etc/shadow keeps the
// password and /etc/group the memberships of the accounts /etc/passwd lists. A name only the
// shadow file or a group's member list holds is an account that was hidden from the passwd file
// (a clean copy bound over it, a line taken out) while its password or its groups stay: put the
// line back and it logs in again, with its rights.

#include <string>
#include <string_view>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick::linux_text {

// The names of /etc/shadow that no line of /etc/passwd names, in the shadow file's order. None
// where the passwd file imports a directory's accounts ("+" or "-" lines, NIS): the shadow file
// may then hold theirs.
std::vector<std::string> namesOnlyInShadow(std::string_view passwd, std::string_view shadow);

// The members that /etc/group lists and /etc/passwd does not, by group, in the group file's
// order. None where accounts may come from elsewhere: "+" or "-" lines in the passwd file, or a
// passwd source in /etc/nsswitch.conf other than the files, compat and systemd (LDAP, SSSD, NIS,
// winbind and their like keep accounts that local groups may name).
std::vector<GroupMember> membersOnlyInGroups(std::string_view passwd, std::string_view group,
                                             std::string_view nsswitch);

}  // namespace tarnwick::linux_text
