/*
 * Scales a number down by its base until it fits a unit, and uses the count of divisions both as
 * index into the unit table and as number of decimals.
 */
#include "core/formatters.hpp"

#include <array>

#include "foundation/format.hpp"

namespace tarnwick {
namespace {

template <std::size_t N>
std::string readable(double value, double base, const std::array<const char*, N>& units) {
    int steps = 0;
    // Units beyond the table's last one keep the last unit and grow the number instead.
    while (value > base && steps + 1 < static_cast<int>(N)) {
        value = base == 1024.0 ? value * 0.0009765625 : value / base;
        ++steps;
    }
    return format("%.*f %s", steps, value, units[static_cast<std::size_t>(steps)]);
}

}  // namespace

std::string readable_bytes(double bytes) {
    static constexpr std::array<const char*, 9> kUnits = {"B",  "kB", "MB", "GB", "TB",
                                                          "PB", "EB", "ZB", "YB"};
    return readable(bytes, 1024.0, kUnits);
}

std::string readable_hz(double hertz) {
    static constexpr std::array<const char*, 6> kUnits = {"Hz", "KHz", "MHz", "GHz", "THz", "PHz"};
    return readable(hertz, 1000.0, kUnits);
}

}  // namespace tarnwick
