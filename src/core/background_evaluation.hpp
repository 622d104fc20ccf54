#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/run_loop.hpp"

namespace tarnwick {

// On a device whose answers change, both verdicts evaluated again and again, each time in a child
// process at the lowest CPU and idle I/O priority: no frame waits for it, and it may digest the
// files that the program's own evaluations only compare with what was digested before
// (Device::setDigesting), within the evaluation's budget, filling the same digest cache. Its
// verdicts are published (ShownVerdicts) when it ends; the first are awaited, so the rows show "…"
// until then.
class BackgroundEvaluation {
  public:
    // The time from one evaluation's end to the next one's start.
    explicit BackgroundEvaluation(double interval = 60);
    // A child still running is ended.
    ~BackgroundEvaluation();
    BackgroundEvaluation(const BackgroundEvaluation&) = delete;
    BackgroundEvaluation& operator=(const BackgroundEvaluation&) = delete;

    // Starts the first child and, on the main run loop, the timers that take its answer and start
    // the next, and has the fact screens evaluate in a child too; does nothing on a device whose
    // answers never change.
    void start();
    // Takes what the running child wrote; once it ended, publishes its verdicts and reports true.
    // A child that failed publishes nothing and the rows stop waiting for it.
    bool collect();
    bool running() const { return child_ > 0; }

  private:
    void launch();
    // Looks for the child's answer after the interval, and again ever later while it runs.
    void pollAfter(double interval);
    void finish();

    double interval_;
    pid_t child_ = -1;
    int answer_ = -1;  // the read end of the child's pipe
    std::string received_;
    std::uint64_t evaluation_ = 0;  // the child's place among the evaluations
    std::shared_ptr<Timer> poll_;
    std::shared_ptr<Timer> next_;
};

}  // namespace tarnwick
