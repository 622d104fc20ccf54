/*
 * Tells whom a name in an access rule stands for and whether that one administers the host. The
 * constructor indexes the accounts by name and by user id, account() looks a name up there, and
 * isAdministrator builds on that lookup and on isSystemAccount.
 */
#include "checks/account_book.hpp"

#include <algorithm>
#include <charconv>

namespace tarnwick {
namespace {

constexpr std::string_view kAdministratorGroups[] = {"sudo", "wheel", "admin", "root"};

}  // namespace

bool isAdministratorGroup(std::string_view group) {
    return std::find(std::begin(kAdministratorGroups), std::end(kAdministratorGroups), group) !=
           std::end(kAdministratorGroups);
}

AccountBook::AccountBook(const std::vector<Account>& accounts, std::uint32_t firstUserId)
    : accounts_(accounts), firstUserId_(firstUserId) {
    for (const auto& a : accounts_) {
        // emplace keeps an entry already there, so of two accounts with user id 0 the earlier
        // answers for "#0". The pointers lead into the caller's vector, which must not change
        // meanwhile.
        byName_.emplace(a.name, &a);
        byUser_.emplace(a.user, &a);
    }
}

bool AccountBook::isSystemAccount(const Account& a) const {
    return a.user != 0 && a.user < firstUserId_;
}

bool AccountBook::isAdministrator(const std::string& who) const {
    if (who == "root") return true;
    if (who.starts_with('%')) {
        const std::string group = who.substr(1);
        if (isAdministratorGroup(group)) return true;
        return std::none_of(accounts_.begin(), accounts_.end(), [&](const Account& a) {
            return isSystemAccount(a) &&
                   std::find(a.groups.begin(), a.groups.end(), group) != a.groups.end();
        });
    }
    const Account* named = account(who);
    return named && (named->user == 0 || !isSystemAccount(*named));
}

const Account* AccountBook::account(const std::string& name) const {
    std::optional<std::uint32_t> id;
    if (name.size() > 1 && name.front() == '#') {
        std::uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(name.data() + 1, name.data() + name.size(), value);
        // The number must reach the end of the name and fit 32 bits: "#1000" is an id, "#10x" is
        // looked up as a name.
        if (error == std::errc() && end == name.data() + name.size()) id = value;
    }
    if (id) {
        const auto found = byUser_.find(*id);
        return found == byUser_.end() ? nullptr : found->second;
    }
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

}  // namespace tarnwick
