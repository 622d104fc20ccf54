#pragma once

#include <string>

namespace tarnwick {

// "117.74 MB": steps of 1024, as many decimals as steps.
std::string readable_bytes(double bytes);
// "1.848 GHz": steps of 1000, as many decimals as steps.
std::string readable_hz(double hertz);

}  // namespace tarnwick
