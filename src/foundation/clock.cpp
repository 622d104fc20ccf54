/*
 * Keeps the one current clock in a function-local static that starts as the system clock.
 */
#include "foundation/clock.hpp"

#include <chrono>

namespace tarnwick {
namespace {
std::shared_ptr<const Clock>& slot() {
    static std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
}  // namespace

const Clock& Clock::current() {
    return *slot();
}

void Clock::setCurrent(std::shared_ptr<const Clock> clock) {
    // A null argument restores the system clock, so the slot never becomes empty.
    slot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tarnwick
