/*
 * Registers three rows, for processor, system and kernel, whose texts are worked out in the
 * constructor and then stay as they are. The processor name takes several attempts: cpuName looks
 * up the board in the current profile, then the machine name, then asks the kernel for a brand
 * text, and ends with "Unknown". The two lookup functions report a miss as an empty Text, which
 * moves the search on.
 */
#include "info/system_info_item.hpp"

#include <cstring>
#include <vector>

#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SystemInfoItem", &SystemInfoItem::load);

std::string textSetting(const char* name) {
    // The zeroed buffer makes an unknown variable come back as an empty string; strnlen stays
    // inside the 256 bytes even if no zero byte ends the text.
    char buffer[256] = {};
    std::size_t size = sizeof buffer;
    darwin::sysctlbyname(name, buffer, &size, nullptr, 0);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

}  // namespace

// Title and details depend on the type given here, so a later setType changes neither. A type
// outside 1 to 3 leaves both unset.
SystemInfoItem::SystemInfoItem(int type) : type_(type) {
    switch (type) {
        case 1:
            setTitle("Processor");
            setDetails(cpuName());
            break;
        case 2:
            setTitle("System");
            setDetails(darwin::operatingSystemVersionString());
            break;
        case 3:
            setTitle("Kernel");
            setDetails(textSetting("kern.osrelease"));
            break;
        default:
            break;
    }
}

void SystemInfoItem::load() {
    for (int type : {1, 2, 3})
        addInfoItemToRegistry(std::make_shared<SystemInfoItem>(type));
}

std::string SystemInfoItem::cpuName() {
    std::size_t size = 0;
    // The first call asks for the length only; a length of 0 skips the board lookup.
    darwin::sysctlbyname("hw.model", nullptr, &size, nullptr, 0);
    if (size > 0) {
        std::vector<char> buffer(size, 0);
        darwin::sysctlbyname("hw.model", buffer.data(), &size, nullptr, 0);
        const std::string board(buffer.data(), strnlen(buffer.data(), buffer.size()));
        if (auto name = cpuNameFromModel(board)) return *name;
    }
    darwin::utsname systemInfo{};
    darwin::uname(&systemInfo);
    if (auto name = cpuNameFromType(format("%s", systemInfo.machine))) return *name;
    // A platform without the tables names its processor itself.
    if (auto brand = textSetting("machdep.cpu.brand_string"); !brand.empty()) return brand;
    return "Unknown";
}

Text SystemInfoItem::cpuNameFromModel(const std::string& board) {
    const auto& boards = currentProfile().processorsByBoard;
    const auto it = boards.find(board);
    // The lookup uses find, so an unlisted board adds no entry to the profile's table.
    return it == boards.end() ? std::nullopt : Text(it->second);
}

Text SystemInfoItem::cpuNameFromType(const std::string& product) {
    const auto& products = currentProfile().processorsByProduct;
    const auto it = products.find(product);
    return it == products.end() ? std::nullopt : Text(it->second);
}

}  // namespace tarnwick
