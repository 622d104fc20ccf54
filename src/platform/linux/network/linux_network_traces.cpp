// The live host's sockets and interfaces as the kernel's tables show them: packet sockets,
// interfaces, and the TCP and UDP sockets that listen or are connected.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "foundation/bounded_file.hpp"
#include "foundation/direct_calls.hpp"
#include "foundation/parallel_ranges.hpp"
#include "platform/linux/host_text.hpp"
#include "platform/linux/network/network_collectors.hpp"
#include "platform/linux/processes/proc_parsers.hpp"
#include "platform/linux/processes/running_code_parsers.hpp"
#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kTableLimit = 16u << 20;
constexpr std::size_t kFlagsLimit = 64;

}  // namespace

Answer<std::vector<PacketSocket>> collectPacketSockets(HostContext& host) {
    auto text = hostText(host.roots().proc / "net" / "packet", "/proc/net/packet", kTableLimit);
    if (!text) return text.why();
    return linux_text::packetSockets(*text);
}

Answer<std::vector<NetworkInterface>> collectNetworkInterfaces(HostContext& host) {
    const fs::path folder = host.roots().sys / "class" / "net";
    direct::FolderEntries dir(
        direct::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!dir.isOpen()) return notReadNow("/sys/class/net");
    std::vector<NetworkInterface> interfaces;
    while (const dirent* entry = dir.next()) {
        const std::string name = entry->d_name;
        if (name.front() == '.') continue;
        const auto flags = readBoundedFileOrNothing(folder / name / "flags", kFlagsLimit);
        const auto index = readBoundedFileOrNothing(folder / name / "ifindex", kFlagsLimit);
        const auto bits = flags ? linux_text::interfaceFlags(*flags) : std::nullopt;
        if (!bits) continue;
        const auto number = index ? linux_text::firstInteger(*index) : std::nullopt;
        interfaces.push_back({name, static_cast<std::int32_t>(number.value_or(0)),
                              (*bits & linux_text::kPromiscuousFlag) != 0,
                              ::access((folder / name / "master").c_str(), F_OK) == 0});
    }
    std::sort(interfaces.begin(), interfaces.end(),
              [](const auto& a, const auto& b) { return a.index < b.index; });
    return interfaces;
}

namespace {

// The texts of /proc/net's TCP and UDP tables that can be read, once an evaluation: listening
// and connected sockets both read them.
const SocketTables& socketTables(HostContext& host) {
    return host.rememberedHere(&TraceMemo::socketTables, [&] {
        static constexpr std::pair<const char*, const char*> kTables[] = {
            {"net/tcp", "TCP"}, {"net/tcp6", "TCP"}, {"net/udp", "UDP"}, {"net/udp6", "UDP"}};
        constexpr std::size_t kCount = std::size(kTables);
        // Each read of a TCP table walks every bucket of the kernel's connection table: the tables
        // are read side by side.
        std::array<std::optional<std::string>, kCount> texts;
        forRangesInParallel(kCount, 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                texts[i] = host.procText(kTables[i].first);
        });
        std::vector<SocketTable> tables;
        for (std::size_t i = 0; i < kCount; ++i) {
            if (texts[i]) tables.push_back({kTables[i].second, std::move(*texts[i])});
        }
        return tables.empty() ? SocketTables() : SocketTables(std::move(tables));
    });
}

// Every socket of one kind in those tables, as parse reads each table.
template <typename Socket, typename Parse>
Answer<std::vector<Socket>> socketsInTables(HostContext& host, Parse parse) {
    const auto& tables = socketTables(host);
    if (!tables) return noSocketTable();
    std::vector<Socket> sockets;
    for (const auto& [protocol, text] : *tables) {
        for (auto& socket : parse(text, protocol))
            sockets.push_back(std::move(socket));
    }
    return sockets;
}

}  // namespace

Answer<std::vector<ConnectedSocket>> collectConnectedSockets(HostContext& host) {
    return socketsInTables<ConnectedSocket>(host,
                                            [](std::string_view text, std::string_view protocol) {
                                                return linux_text::connectedSockets(text, protocol);
                                            });
}

Answer<std::vector<ListeningSocket>> collectListeningSockets(HostContext& host) {
    return socketsInTables<ListeningSocket>(host,
                                            [](std::string_view text, std::string_view protocol) {
                                                return linux_text::listeningSockets(text, protocol);
                                            });
}

}  // namespace tarnwick
