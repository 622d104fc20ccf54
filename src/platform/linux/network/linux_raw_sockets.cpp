// The live host's raw IP sockets, from the kernel's tables.

#include "platform/linux/network/network_collectors.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {

// One readable table is enough for an answer, so a kernel that offers only the IPv4 table still
// reports its sockets. An empty list therefore means that nothing was listed, while the failure
// means that neither table was read.
Answer<std::vector<RawSocket>> collectRawSockets(HostContext& host) {
    std::vector<RawSocket> sockets;
    bool read = false;
    for (const auto& [table, family] :
         {std::pair{"net/raw", "IPv4"}, std::pair{"net/raw6", "IPv6"}}) {
        const auto text = host.procText(table);
        if (!text) continue;
        read = true;
        for (auto& socket : linux_text::rawSockets(*text, family))
            sockets.push_back(std::move(socket));
    }
    if (!read) return notRead("/proc/net/raw and raw6", "neither can be read");
    return sockets;
}

}  // namespace tarnwick
