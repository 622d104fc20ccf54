#include "checks/root_account_artefact.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "checks/not_examined.hpp"
#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "platform/host_integrity.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("RootAccountArtefact", &RootAccountArtefact::load);

// The groups whose members administer the host (sudo's and su's).
constexpr std::string_view kAdministratorGroups[] = {"sudo", "wheel", "admin", "root"};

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

bool isAdministratorGroup(std::string_view group) {
    return std::find(std::begin(kAdministratorGroups), std::end(kAdministratorGroups), group) !=
           std::end(kAdministratorGroups);
}

std::optional<std::string> administratorGroupOf(const Account& account) {
    for (const auto& group : account.groups) {
        if (isAdministratorGroup(group)) return group;
    }
    return std::nullopt;
}

// An empty shell field logs in to /bin/sh.
bool logsIn(const Account& account) {
    const std::string_view shell = account.shell;
    const std::string_view name = shell.substr(shell.rfind('/') + 1);
    return std::find(std::begin(kNoLoginShells), std::end(kNoLoginShells), name) ==
           std::end(kNoLoginShells);
}

class Judge {
  public:
    Judge(const std::vector<Account>& accounts, std::uint32_t firstUserId)
        : accounts_(accounts), firstUserId_(firstUserId) {
        // Asked once per rule, of hosts with thousands of accounts and of rules: each name's and
        // each id's first account.
        for (const auto& a : accounts_) {
            byName_.emplace(a.name, &a);
            byUser_.emplace(a.user, &a);
        }
    }

    bool isSystemAccount(const Account& a) const { return a.user != 0 && a.user < firstUserId_; }

    void accounts(std::vector<std::string>& lines) const {
        for (const auto& account : accounts_) {
            if (account.user == 0 && account.name != "root")
                lines.push_back(format("Extra root account: %s has user id 0", account.name));
            if (account.password == Account::Password::Empty)
                lines.push_back(
                    format("Open account: %s has an empty password field", account.name));
            if (!isSystemAccount(account)) continue;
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

    // Whether sudo rules for this name (a user, "%group", "ALL") reach no one but administrators:
    // root, an administrators' group (whose system members the account rule reports), a
    // person's account, or a group of persons only. A service account, a name no account has
    // and "ALL" are no administrator.
    bool isAdministrator(const std::string& who) const {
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

    // By name, or by user id as sudoers writes one ("#1000").
    const Account* account(const std::string& name) const {
        std::optional<std::uint32_t> id;
        if (name.size() > 1 && name.front() == '#') {
            std::uint32_t value = 0;
            const auto [end, error] =
                std::from_chars(name.data() + 1, name.data() + name.size(), value);
            if (error == std::errc() && end == name.data() + name.size()) id = value;
        }
        if (id) {
            const auto found = byUser_.find(*id);
            return found == byUser_.end() ? nullptr : found->second;
        }
        const auto found = byName_.find(name);
        return found == byName_.end() ? nullptr : found->second;
    }

  private:
    const std::vector<Account>& accounts_;
    std::uint32_t firstUserId_;
    std::map<std::string, const Account*, std::less<>> byName_;
    std::map<std::uint32_t, const Account*> byUser_;
};

}  // namespace

RootAccountArtefact::RootAccountArtefact()
    : FixedArtefact({"vexmoor.artefact.rootaccount", "No extra root or open account found",
                     "Found extra root or open account", 606, kLinuxProfile}) {}

void RootAccountArtefact::load() {
    addArtefactToRegistry(std::make_shared<RootAccountArtefact>(), kJailbreakUsage);
}

bool RootAccountArtefact::getFact() {
    if (notApplicable()) return true;
    const auto answeredAccounts = tarnwick::accounts();
    const auto answeredAccess = accessConfiguration();
    std::vector<std::string> lines;
    if (!answeredAccounts) lines.push_back(unansweredLine("the accounts"));
    if (!answeredAccess) lines.push_back(unansweredLine("the access rules"));
    const std::vector<Account> all = answeredAccounts ? *answeredAccounts : std::vector<Account>{};
    const AccessConfiguration access = answeredAccess ? *answeredAccess : AccessConfiguration{};
    const Judge judge(all, access.firstUserId);
    judge.accounts(lines);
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
    // Whether no package installed the file, asked of the package database only when needed.
    std::optional<bool> packagesKnown;
    const auto unpackaged = [&](const std::string& file) {
        if (!packagesKnown) packagesKnown = hostKnowsPackages();
        return *packagesKnown && !packageOfFile(file);
    };
    for (const auto& rule : access.rules) {
        const std::string where =
            rule.line > 0 ? format("%s line %d", rule.file, rule.line) : rule.file;
        switch (rule.kind) {
            case AccessRule::Kind::PamPermit:
                lines.push_back(format("Anyone authenticates: %s: %s", where, rule.text));
                break;
            case AccessRule::Kind::PamModule:
                if (unpackaged(rule.subject))
                    lines.push_back(
                        format("Authentication by %s, which no package installed: "
                               "%s: %s",
                               rule.subject, where, rule.text));
                break;
            case AccessRule::Kind::SudoNoPassword:
                if (!judge.isAdministrator(rule.subject))
                    lines.push_back(
                        format("Every command as root without a password for %s, "
                               "no administrator: %s: %s",
                               rule.subject, where, rule.text));
                break;
            case AccessRule::Kind::AuthorizedKeys: {
                const Account* owner = judge.account(rule.subject);
                if (owner && judge.isSystemAccount(*owner))
                    lines.push_back(format("Keys let in system account %s (user id %u): %s (%s)",
                                           owner->name, owner->user, rule.file, rule.text));
                if (rule.immutable)
                    lines.push_back(
                        format("Keys that cannot be removed (immutable) let in %s: "
                               "%s (%s)",
                               rule.subject, rule.file, rule.text));
                break;
            }
            case AccessRule::Kind::KeysCommand:
                // Cloud images' agents print keys this way; a program no package installed is
                // a door of its own, whoever it lets in.
                if (unpackaged(rule.subject))
                    lines.push_back(format("Keys given by %s, which no package installed: %s: %s",
                                           rule.subject, where, rule.text));
                break;
            case AccessRule::Kind::UnaskedGrant:
                // A package's own grant (systemd-networkd's hostname rule for its account) is
                // the system's design; so is a grant to the administrators.
                if (!judge.isAdministrator(rule.subject) && unpackaged(rule.file))
                    lines.push_back(format("Privilege without asking for %s: %s: %s", rule.subject,
                                           where, rule.text));
                break;
            case AccessRule::Kind::EmptyPasswords:
                lines.push_back(format("sshd accepts empty passwords: %s", where));
                break;
            case AccessRule::Kind::NotExamined: {
                // A user's home on a network mount is common, and a user's keys are evidence only
                // when they cannot be removed: the keys not read there are no finding. Those of
                // root and of the accounts the system runs as are.
                const Account* owner = judge.account(rule.subject);
                if (owner && owner->user != 0 && !judge.isSystemAccount(*owner)) break;
                lines.push_back(notExaminedLine(rule.text, rule.file));
                break;
            }
        }
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
