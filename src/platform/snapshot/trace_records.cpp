#include "platform/snapshot/trace_records.hpp"

#include <utility>

namespace tarnwick::snapshot_records {
namespace {

using enum Need;

using Password = Account::Password;
constexpr std::pair<Password, std::string_view> kPasswords[] = {{Password::Set, "set"},
                                                                {Password::Empty, "empty"},
                                                                {Password::Locked, "locked"},
                                                                {Password::Unknown, "unknown"}};

using RuleKind = AccessRule::Kind;
constexpr std::pair<RuleKind, std::string_view> kRuleKinds[] = {
    {RuleKind::PamPermit, "pamPermit"},           {RuleKind::PamModule, "pamModule"},
    {RuleKind::SudoNoPassword, "sudoNoPassword"}, {RuleKind::AuthorizedKeys, "authorizedKeys"},
    {RuleKind::EmptyPasswords, "emptyPasswords"}, {RuleKind::NotExamined, "notExamined"},
    {RuleKind::KeysCommand, "keysCommand"}};

}  // namespace

Names<Account::Password> passwordNames() {
    return kPasswords;
}

const Description<Account>& accountRecord() {
    static const Description<Account> d{{
        text("name", &Account::name, Required, ""),
        word("user", &Account::user, Required, "the user id"),
        choice<Account>("password", &Account::password, Required, passwordNames(),
                        "never a password hash"),
        text("shell", &Account::shell, Sparse, "the login program, `/bin/sh` when absent or empty"),
        text("home", &Account::home, Sparse, ""),
        texts("groups", &Account::groups, Sparse, "group names, the primary group first"),
    }};
    return d;
}

const Description<AccessRule>& accessRuleRecord() {
    static const Description<AccessRule> d{{
        choice<AccessRule>("kind", &AccessRule::kind, Required, Names<RuleKind>(kRuleKinds),
                           "`notExamined`: the file was not read whole, `text` says why, "
                           "`keysCommand`: sshd's `AuthorizedKeysCommand`, `text` the command "
                           "line"),
        text("file", &AccessRule::file, Required, ""),
        int32("line", &AccessRule::line, Optional, "0: the whole file"),
        text("text", &AccessRule::text, Optional, ""),
        text("subject", &AccessRule::subject, Sparse,
             "the module's or program's path, sudo's user or `%group`, the keys' account, or "
             "the keys command's program (the packages of `pamModule` and `keysCommand` "
             "subjects are recorded in `packages`)"),
        flag("immutable", &AccessRule::immutable, Sparse,
             "the keys file is immutable or append-only"),
    }};
    return d;
}

const Description<AccessConfiguration>& accessRecord() {
    static const Description<AccessConfiguration> d{{
        word("firstUserId", &AccessConfiguration::firstUserId, Optional, "`UID_MIN`, default 1000"),
        records("rules", &AccessConfiguration::rules, Optional, accessRuleRecord(), ""),
    }};
    return d;
}

}  // namespace tarnwick::snapshot_records
