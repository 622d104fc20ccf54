/*
 * Looks CPU numbers up in one table and turns them into display text, falling back to hexadecimal
 * where the table has no answer.
 */
#include "foundation/cpu_types.hpp"

#include <array>

#include "foundation/format.hpp"

namespace tarnwick {
namespace {

constexpr std::array kCpuTypes{
    CpuType{kCpuTypeArm | kCpuArch64, "arm64", 64},
    CpuType{kCpuTypeX86 | kCpuArch64, "x86_64", 64},
    CpuType{kCpuTypePowerPC | kCpuArch64, "ppc64", std::nullopt},
    CpuType{kCpuTypeArm, "arm", 32},
    CpuType{kCpuTypeX86, "i386", 32},
    CpuType{kCpuTypePowerPC, "ppc", std::nullopt},
};

std::string numberText(std::int32_t number) {
    // The cast gives %x the unsigned value it expects, so -1 prints as 0xffffffff.
    return format("0x%x", static_cast<std::uint32_t>(number));
}

}  // namespace

std::optional<CpuType> cpuTypeOf(std::int32_t number) {
    for (const auto& type : kCpuTypes) {
        if (type.number == number) return type;
    }
    return std::nullopt;
}

std::string architectureName(std::int32_t number) {
    const auto type = cpuTypeOf(number);
    return type ? std::string(type->name) : numberText(number);
}

std::string processTypeText(std::int32_t number) {
    const auto type = cpuTypeOf(number);
    // PowerPC is in the table without a width, so 18 gives "0x12" here while architectureName
    // gives "ppc".
    return type && type->bits ? format("%d bit", *type->bits) : numberText(number);
}

}  // namespace tarnwick
