#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The CPU types of Mach-O headers and of the kernel's per-process answer.
inline constexpr std::int32_t kCpuArch64 = 0x01000000;
inline constexpr std::int32_t kCpuTypeX86 = 7;
inline constexpr std::int32_t kCpuTypeArm = 12;
inline constexpr std::int32_t kCpuTypePowerPC = 18;

struct CpuType {
    std::int32_t number;
    std::string_view name;
    // "32 bit" or "64 bit" where the process screen names the width; none where it shows the
    // number.
    std::optional<int> bits;
};

// The one table of known CPU types; nothing for any other number.
std::optional<CpuType> cpuTypeOf(std::int32_t number);
// The architecture's name ("arm64"), or the number as "0x%x".
std::string architectureName(std::int32_t number);
// "32 bit", "64 bit", or the number as "0x%x".
std::string processTypeText(std::int32_t number);

}  // namespace tarnwick
