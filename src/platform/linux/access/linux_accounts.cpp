// The live host's accounts, and where its account files keep one truth in two places, both
// compared: a name only one of them holds is what an intruder's move to hide an account leaves.

#include "foundation/bounded_file.hpp"
#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/access/account_views.hpp"
#include "platform/linux/host_text.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace {

// nsswitch.conf is a few lines; one past this is not read, and the files alone are compared.
constexpr std::size_t kNsswitchLimit = 1u << 20;

}  // namespace

Answer<std::vector<Account>> collectAccounts(HostContext& host) {
    return host.remembered(&TraceMemo::accounts, [&]() -> Answer<std::vector<Account>> {
        const auto& etc = host.roots().etc;
        const auto passwd = hostText(etc / "passwd", "/etc/passwd", linux_text::kAccountFileLimit);
        if (!passwd) return passwd.why();
        // Only root reads the shadow file; without it, shadowed passwords stay unknown.
        const auto shadow = readBoundedFileOrNothing(etc / "shadow", linux_text::kAccountFileLimit);
        const auto group = readBoundedFileOrNothing(etc / "group", linux_text::kAccountFileLimit);
        return linux_text::accounts(
            *passwd, shadow ? std::optional<std::string_view>(*shadow) : std::nullopt,
            group ? std::string_view(*group) : std::string_view());
    });
}

std::vector<std::string> collectAccountsOnlyInShadow(HostContext& host) {
    const auto passwd =
        readBoundedFileOrNothing(host.roots().etc / "passwd", linux_text::kAccountFileLimit);
    const auto shadow =
        readBoundedFileOrNothing(host.roots().etc / "shadow", linux_text::kAccountFileLimit);
    if (!passwd || !shadow) return {};
    return linux_text::namesOnlyInShadow(*passwd, *shadow);
}

std::vector<GroupMember> collectMembersOnlyInGroups(HostContext& host) {
    const auto passwd =
        readBoundedFileOrNothing(host.roots().etc / "passwd", linux_text::kAccountFileLimit);
    const auto group =
        readBoundedFileOrNothing(host.roots().etc / "group", linux_text::kAccountFileLimit);
    if (!passwd || !group) return {};
    // Without nsswitch.conf the C library reads the files alone.
    const auto nsswitch =
        readBoundedFileOrNothing(host.roots().etc / "nsswitch.conf", kNsswitchLimit);
    return linux_text::membersOnlyInGroups(*passwd, *group, nsswitch.value_or(""));
}

}  // namespace tarnwick
