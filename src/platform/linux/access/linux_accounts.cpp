#include "foundation/bounded_file.hpp"
#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/host_text.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {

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

}  // namespace tarnwick
