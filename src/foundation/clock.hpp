#pragma once

#include <memory>

namespace tarnwick {

// Wall-clock time in seconds since 1970. Replaceable so that tests control time.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

    static const Clock& current();
    static void setCurrent(std::shared_ptr<const Clock> clock);
};

class SystemClock : public Clock {
  public:
    double now() const override;
};

class ManualClock : public Clock {
  public:
    explicit ManualClock(double start = 1.7e9) : time_(start) {}
    double now() const override { return time_; }
    void advance(double seconds) { time_ += seconds; }

  private:
    double time_;
};

}  // namespace tarnwick
