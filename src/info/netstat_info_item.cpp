#include "info/netstat_info_item.hpp"

#include <cstdio>

#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "foundation/process_wide.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("NetstatInfoItem", &NetstatInfoItem::load);

// The connection list is written to the log and never shown, so it is read once a run, not on
// every refresh of a row: on a busy host the kernel walks its whole connection table per read.
struct ConnectionListLogged {
    bool done = false;
};
}  // namespace

std::shared_ptr<NetstatInfoItem> NetstatInfoItem::initDiskWithType(int type) {
    return std::make_shared<NetstatInfoItem>(type);
}

namespace {
constexpr const char* kTitles[] = {"Used", "Total", "Graph"};
}  // namespace

NetstatInfoItem::NetstatInfoItem(int type) : TypedInfoItem(type, kTitles, true) {}

void NetstatInfoItem::load() {
    registerTypes(3, initDiskWithType);
}

std::vector<Text> NetstatInfoItem::getNetstat() {
    std::size_t size = 0;
    // With a null buffer the call only reports how many bytes the list needs.
    if (darwin::sysctlbyname("net.inet.tcp.pcblist", nullptr, &size, nullptr, 0) < 0) {
        std::perror("sysctlbyname");
        return {};
    }
    Value::Bytes buffer(size, 0);
    darwin::sysctlbyname("net.inet.tcp.pcblist", buffer.data(), &size, nullptr, 0);
    // The list may shrink between the two calls, so the buffer is cut to the length the second one
    // reports; the minimum keeps it from growing.
    buffer.resize(std::min(size, buffer.size()));
    NSLog("data = %@", Value::data(std::move(buffer)));
    return {};
}

std::optional<Color> NetstatInfoItem::colorForType(int type) {
    return type == 0 ? std::optional(Color::greenColor()) : std::nullopt;
}

Text NetstatInfoItem::details() {
    if (auto& logged = processWide<ConnectionListLogged>(); !logged.done) {
        logged.done = true;
        getNetstat();
    }
    return "";
}

}  // namespace tarnwick
