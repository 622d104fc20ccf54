#include "info/system_info_item.hpp"

#include <cstring>
#include <map>
#include <vector>

#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SystemInfoItem", &SystemInfoItem::load);

std::string kernelRelease() {
    char buffer[256] = {};
    std::size_t size = sizeof buffer;
    sysctlbyname("kern.osrelease", buffer, &size, nullptr, 0);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

}  // namespace

SystemInfoItem::SystemInfoItem(int type) : type_(type) {
    switch (type) {
        case 1:
            setTitle("Processor");
            setDetails(cpuName());
            break;
        case 2:
            setTitle("System");
            setDetails(operatingSystemVersionString());
            break;
        case 3:
            setTitle("Kernel");
            setDetails(kernelRelease());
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
    sysctlbyname("hw.model", nullptr, &size, nullptr, 0);
    if (size > 0) {
        std::vector<char> buffer(size, 0);
        sysctlbyname("hw.model", buffer.data(), &size, nullptr, 0);
        const std::string board(buffer.data(), strnlen(buffer.data(), buffer.size()));
        if (auto name = cpuNameFromModel(board)) return *name;
    }
    utsname systemInfo{};
    uname(&systemInfo);
    if (auto name = cpuNameFromType(format("%s", systemInfo.machine))) return *name;
    return "Unknown";
}

Text SystemInfoItem::cpuNameFromModel(const std::string& board) {
    static const std::map<std::string, std::string> kBoards = {
        {"N71AP", "S8000 (A9 Samsung)"},
        {"N71mAP", "S8003 (A9 TSMC)"},
        {"N69AP", "S8000 (A9 Samsung)"},
        {"N69uAP", "S8003 (A9 TSMC)"},
    };
    const auto it = kBoards.find(board);
    return it == kBoards.end() ? std::nullopt : Text(it->second);
}

Text SystemInfoItem::cpuNameFromType(const std::string& product) {
    static const std::map<std::string, std::string> kProducts = [] {
        const std::pair<std::vector<const char*>, const char*> groups[] = {
            {{"i386", "x86_64"}, "iPhone Simulator"},
            {{"iPhone1,1", "iPhone1,2", "iPod1,1"}, "S5L8900"},
            {{"iPhone2,1"}, "S5L8920"},
            {{"iPod2,1"}, "S5L8720"},
            {{"iPod3,1"}, "S5L8922"},
            {{"iPhone3,1", "iPhone3,2", "iPhone3,3", "iPod4,1", "iPad1,1"}, "S5L8930 (A4)"},
            {{"AppleTV2,1"}, "S5L8930 (A5)"},
            {{"iPhone4,1", "iPad2,1", "iPad2,2", "iPad2,3"}, "S5L8940 (A5)"},
            {{"iPod5,1", "iPad2,4", "iPad2,5", "iPad2,6", "iPad2,7", "AppleTV3,1"},
             "S5L8942 (A5 Rev A)"},
            {{"AppleTV3,2"}, "S5L8947 (A5 Rev B)"},
            {{"iPad3,1", "iPad3,2", "iPad3,3"}, "S5L8945 (A5X)"},
            {{"iPhone5,1", "iPhone5,2", "iPhone5,3", "iPhone5,4"}, "S5L8950 (A6)"},
            {{"iPad3,4", "iPad3,5", "iPad3,6"}, "S5L8955 (A6X)"},
            {{"iPhone6,1", "iPhone6,2", "iPad4,4", "iPad4,5", "iPad4,6", "iPad4,7", "iPad4,8",
              "iPad4,9"},
             "S5L8960 (A7)"},
            {{"iPad4,1", "iPad4,2", "iPad4,3"}, "S5L8965 (A7 Variant)"},
            {{"iPhone7,1", "iPhone7,2", "iPod7,1", "iPad5,1", "iPad5,2", "AppleTV5,3"},
             "T7000 (A8)"},
            {{"iPad5,3", "iPad5,4"}, "T7001 (A8X)"},
            {{"iPhone8,1", "iPhone8,2", "iPhone8,4"}, "S8000 (A9 Samsung) or S8003 (A9 TSMC)"},
            {{"iPad6,3", "iPad6,4", "iPad6,7", "iPad6,8"}, "S8001 (A9X)"},
            {{"watch1,1", "watch1,2"}, "S7002 (S1)"},
        };
        std::map<std::string, std::string> table;
        for (const auto& [products, name] : groups) {
            for (const char* p : products)
                table.emplace(p, name);
        }
        return table;
    }();
    const auto it = kProducts.find(product);
    return it == kProducts.end() ? std::nullopt : Text(it->second);
}

}  // namespace tarnwick
