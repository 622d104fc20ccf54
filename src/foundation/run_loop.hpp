#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

// A timer on the main run loop; fires on the loop's thread when the loop runs its due timers.
class Timer {
  public:
    Timer(double interval, std::function<void()> action, bool repeats, double fireDate);

    static std::shared_ptr<Timer> scheduledTimerWithTimeInterval(double interval,
                                                                 std::function<void()> action,
                                                                 bool repeats);
    void invalidate() { valid_ = false; }
    bool isValid() const { return valid_; }
    double fireDate() const { return fireDate_; }
    void fire(double now);

  private:
    double interval_;
    std::function<void()> action_;
    bool repeats_;
    double fireDate_;
    bool valid_ = true;
};

class RunLoop {
  public:
    static RunLoop& main();

    void addTimer(std::shared_ptr<Timer> timer);
    // Fires every valid timer whose date has come, and forgets invalidated ones.
    void fireDueTimers();
    // Seconds until the next valid timer is due (0 when overdue), or nothing when none is set.
    std::optional<double> secondsUntilNextTimer();
    std::size_t timerCount();

  private:
    void dropInvalid();
    std::vector<std::shared_ptr<Timer>> timers_;
};

}  // namespace tarnwick
