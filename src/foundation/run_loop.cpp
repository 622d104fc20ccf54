/*
 * Keeps timers in a list and runs those that are due whenever fireDueTimers is called; nothing
 * here waits or starts a thread. A caller can use secondsUntilNextTimer to learn how long to sleep
 * between calls. Invalidated timers stay listed until the next call that drops them.
 */
#include "foundation/run_loop.hpp"

#include <algorithm>

#include "foundation/clock.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick {

Timer::Timer(double interval, std::function<void()> action, bool repeats, double fireDate)
    : interval_(interval), action_(std::move(action)), repeats_(repeats), fireDate_(fireDate) {}

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval(double interval,
                                                             std::function<void()> action,
                                                             bool repeats) {
    auto timer = std::make_shared<Timer>(interval, std::move(action), repeats,
                                         Clock::current().now() + interval);
    RunLoop::main().addTimer(timer);
    return timer;
}

void Timer::fire(double now) {
    if (!valid_) return;
    // The state changes before the action runs, so the action sees the new fire date or an already
    // spent timer. With interval 1 and due date 10, firing at 10.2 sets 11, while firing at 14.5
    // sets 14.5.
    if (repeats_) {
        // A late loop skips the missed ticks rather than firing them in a burst.
        fireDate_ = std::max(fireDate_ + interval_, now);
    } else {
        valid_ = false;
    }
    action_();
}

RunLoop& RunLoop::main() {
    return processWide<RunLoop>();
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer) {
    timers_.push_back(std::move(timer));
}

void RunLoop::dropInvalid() {
    std::erase_if(timers_, [](const auto& t) { return !t->isValid(); });
}

void RunLoop::fireDueTimers() {
    const double now = Clock::current().now();
    // A timer's action may add or invalidate timers, so walk a copy.
    const auto due = timers_;
    for (const auto& timer : due) {
        // Validity is checked at each timer's turn, because an earlier action may have invalidated
        // it. Timers added meanwhile wait for the next call.
        if (timer->isValid() && timer->fireDate() <= now) timer->fire(now);
    }
    dropInvalid();
}

std::optional<double> RunLoop::secondsUntilNextTimer() {
    dropInvalid();
    if (timers_.empty()) return std::nullopt;
    double next = timers_.front()->fireDate();
    for (const auto& timer : timers_)
        next = std::min(next, timer->fireDate());
    return std::max(0.0, next - Clock::current().now());
}

std::size_t RunLoop::timerCount() {
    dropInvalid();
    return timers_.size();
}

}  // namespace tarnwick
