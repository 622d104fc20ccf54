#pragma once

// Who may come in, as the live host's files tell it: each trace collected by one function over
// the host's context (docs/linux-mapping.md says where each looks).

#include <vector>

#include "platform/device.hpp"
#include "platform/linux/host_context.hpp"

namespace tarnwick {

// /etc/passwd with /etc/shadow and /etc/group, once an evaluation: several traces and facts
// read the accounts.
Answer<std::vector<Account>> collectAccounts(HostContext& host);
// PAM, sudoers, sshd and every account's authorized_keys.
Answer<AccessConfiguration> collectAccessConfiguration(HostContext& host);
// The files of /dev that no driver made, a few levels deep.
Answer<std::vector<DeviceFolderStray>> collectDeviceFolderStrays(HostContext& host);
// /etc/ssl/certs and /usr/local/share/ca-certificates, each certificate with its file; nothing
// where no package database says which a package installed.
Answer<std::vector<TrustedCertificate>> collectTrustedCertificates(HostContext& host);
// The set-user-id and set-group-id programs, and those with file capabilities, of the program
// and library folders and of the folders everyone may write to.
Answer<std::vector<SetIdProgram>> collectSetIdPrograms(HostContext& host);
// /etc/shadow against /etc/passwd: the names only the shadow file keeps; none where either cannot
// be read.
std::vector<std::string> collectAccountsOnlyInShadow(HostContext& host);
// /etc/group against /etc/passwd: the members no account names; none where accounts may come
// from a directory (nsswitch.conf).
std::vector<GroupMember> collectMembersOnlyInGroups(HostContext& host);

}  // namespace tarnwick
