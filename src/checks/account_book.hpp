#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick {

// The groups whose members administer the host (sudo's and su's).
bool isAdministratorGroup(std::string_view group);

// The host's accounts as the account and access rules ask about them: each name's and each user
// id's first account, which accounts the system runs as, and who administers the host.
class AccountBook {
  public:
    // Keeps a reference to the accounts, which must outlive the book.
    AccountBook(const std::vector<Account>& accounts, std::uint32_t firstUserId);

    const std::vector<Account>& all() const { return accounts_; }
    bool isSystemAccount(const Account& account) const;

    // Whether sudo rules for this name (a user, "%group", "ALL") reach no one but administrators:
    // root, an administrators' group (whose system members the account rule reports), a
    // person's account, or a group of persons only. A service account, a name no account has
    // and "ALL" are no administrator.
    bool isAdministrator(const std::string& who) const;

    // By name, or by user id as sudoers writes one ("#1000").
    const Account* account(const std::string& name) const;

  private:
    const std::vector<Account>& accounts_;
    std::uint32_t firstUserId_;
    // Asked once per rule, of hosts with thousands of accounts and of rules.
    std::map<std::string, const Account*, std::less<>> byName_;
    std::map<std::uint32_t, const Account*> byUser_;
};

}  // namespace tarnwick
