#include "checks/access_rules.hpp"

#include <optional>

#include "checks/host_knows_packages.hpp"
#include "checks/not_examined.hpp"
#include "foundation/format.hpp"
#include "platform/device.hpp"

namespace tarnwick {

std::vector<std::string> accessRuleLines(const std::vector<AccessRule>& rules,
                                         const AccountBook& accounts) {
    std::vector<std::string> lines;
    // Whether no package installed the file, asked of the package database only when needed.
    std::optional<bool> packagesKnown;
    const auto unpackaged = [&](const std::string& file) {
        if (!packagesKnown) packagesKnown = hostKnowsPackages();
        return *packagesKnown && !currentDevice().packageOfFile(file);
    };
    for (const auto& rule : rules) {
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
                if (!accounts.isAdministrator(rule.subject))
                    lines.push_back(
                        format("Every command as root without a password for %s, "
                               "no administrator: %s: %s",
                               rule.subject, where, rule.text));
                break;
            case AccessRule::Kind::AuthorizedKeys: {
                const Account* owner = accounts.account(rule.subject);
                if (owner && accounts.isSystemAccount(*owner))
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
                if (!accounts.isAdministrator(rule.subject) && unpackaged(rule.file))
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
                const Account* owner = accounts.account(rule.subject);
                if (owner && owner->user != 0 && !accounts.isSystemAccount(*owner)) break;
                lines.push_back(notExaminedLine(rule.text, rule.file));
                break;
            }
        }
    }
    return lines;
}

}  // namespace tarnwick
