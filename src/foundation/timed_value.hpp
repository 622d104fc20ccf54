#pragma once

namespace tarnwick {

// A value and when it was read.
struct TimedValue {
    double time = 0;  // seconds since 1970
    double value = 0;
    bool operator==(const TimedValue&) const = default;
};

}  // namespace tarnwick
