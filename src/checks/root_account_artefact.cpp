#include "checks/root_account_artefact.hpp"

#include <algorithm>
#include <optional>

#include "checks/access_rules.hpp"
#include "checks/account_book.hpp"
#include "checks/not_examined.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("RootAccountArtefact", &RootAccountArtefact::load);

// Groups whose members are root in all but name, by what the system gives them: the raw disks
// (disk: every file's blocks, /etc/shadow's too), the kernel's memory (kmem: /dev/mem, /dev/port)
// and the container and machine managers' sockets, which start a container or a machine with
// the host's root or disks mounted (docker, lxd, incus-admin, libvirt). Not among them: adm and
// systemd-journal (logs), shadow (reads password hashes, grants nothing), video and input.
struct RootEquivalentGroup {
    std::string_view name;
    std::string_view grants;
};
constexpr RootEquivalentGroup kRootEquivalentGroups[] = {
    {"disk", "reads and writes every disk"},
    {"kmem", "reads the kernel's memory"},
    {"docker", "starts containers with the host's root mounted"},
    {"lxd", "starts containers with the host's root mounted"},
    {"incus-admin", "starts containers with the host's root mounted"},
    {"libvirt", "starts machines on the host's disks"},
};

// The shells that let no one log in.
constexpr std::string_view kNoLoginShells[] = {"nologin", "false",    "true",
                                               "sync",    "shutdown", "halt"};

// Stops at the first match in the account's own group order, so an account in both "wheel" and
// "sudo" gets one line, not two.
std::optional<std::string> administratorGroupOf(const Account& account) {
    for (const auto& group : account.groups) {
        if (isAdministratorGroup(group)) return group;
    }
    return std::nullopt;
}

// An empty shell field logs in to /bin/sh.
bool logsIn(const Account& account) {
    // The view points into the account's string, so nothing is copied.
    const std::string_view shell = account.shell;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare "nologin" is taken
    // whole; "/usr/sbin/nologin" gives "nologin" too. An empty field gives an empty name, which
    // matches no entry and so counts as a login shell.
    const std::string_view name = shell.substr(shell.rfind('/') + 1);
    return std::find(std::begin(kNoLoginShells), std::end(kNoLoginShells), name) ==
           std::end(kNoLoginShells);
}

// An extra root, an open account, and a system account that logs in with a password or holds
// an administrator's or root's powers.
void addAccountLines(const AccountBook& book, std::vector<std::string>& lines) {
    for (const auto& account : book.all()) {
        if (account.user == 0 && account.name != "root")
            lines.push_back(format("Extra root account: %s has user id 0", account.name));
        if (account.password == Account::Password::Empty)
            lines.push_back(format("Open account: %s has an empty password field", account.name));
        if (!book.isSystemAccount(account)) continue;
        const std::string shell = account.shell.empty() ? "/bin/sh" : account.shell;
        if (account.password == Account::Password::Set && logsIn(account))
            lines.push_back(
                format("System account %s (user id %u) logs in with %s and a "
                       "password",
                       account.name, account.user, shell));
        if (const auto group = administratorGroupOf(account))
            lines.push_back(
                format("System account %s (user id %u) is in the administrators' "
                       "group %s",
                       account.name, account.user, *group));
        for (const auto& [group, grants] : kRootEquivalentGroups) {
            if (std::find(account.groups.begin(), account.groups.end(), group) !=
                account.groups.end())
                lines.push_back(
                    format("System account %s (user id %u) is in the group %s, "
                           "root in all but name: it %s",
                           account.name, account.user, group, grants));
        }
    }
}

}  // namespace

RootAccountArtefact::RootAccountArtefact()
    : FixedArtefact({"vexmoor.artefact.rootaccount", "No extra root or open account found",
                     "Found extra root or open account", 606, kLinuxProfile}) {}

void RootAccountArtefact::load() {
    addArtefactToRegistry(std::make_shared<RootAccountArtefact>(), kJailbreakUsage);
}

bool RootAccountArtefact::getFact() {
    if (notApplicable()) return true;
    const auto answeredAccounts = currentDevice().accounts();
    const auto answeredAccess = currentDevice().accessConfiguration();
    std::vector<std::string> lines;
    if (!answeredAccounts) addUnanswered(lines, "the accounts", answeredAccounts.why());
    if (!answeredAccess) addUnanswered(lines, "the access rules", answeredAccess.why());
    const std::vector<Account> all = answeredAccounts ? *answeredAccounts : std::vector<Account>{};
    const AccessConfiguration access = answeredAccess ? *answeredAccess : AccessConfiguration{};
    const AccountBook book(all, access.firstUserId);
    addAccountLines(book, lines);
    // A password the shadow file keeps for an account the list leaves out: the account was
    // hidden from the list, not removed, and its line put back lets it in again.
    for (const auto& name : currentDevice().accountsOnlyInShadow())
        lines.push_back(format(
            "Hidden account: %s has an entry in /etc/shadow but no line in /etc/passwd", name));
    // A leftover member of an ordinary group gives no rights; one of an administrators' group
    // is an administrator the account list hides.
    for (const auto& [group, member] : currentDevice().membersOnlyInGroups()) {
        if (isAdministratorGroup(group))
            lines.push_back(
                format("Hidden account: %s is in the administrators' group %s but has "
                       "no line in /etc/passwd",
                       member, group));
    }
    for (auto& line : accessRuleLines(access.rules, book))
        lines.push_back(std::move(line));
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
