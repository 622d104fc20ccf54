#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/timed_value.hpp"

namespace tarnwick {

// One figure's recent past: a ring of fixed size that never grows, the newest sample replacing
// the oldest. It keeps at most one sample a second, so it holds the last ten minutes.
class SampleHistory {
  public:
    static constexpr std::size_t kCapacity = 600;
    static constexpr double kSpan = 600;  // seconds
    // The one-second timer's ticks come with a little jitter: a tick a hair early still counts.
    static constexpr double kSpacing = 0.9;

    // What the figure is, for its screen: "CPU busy".
    explicit SampleHistory(std::string label) : label_(std::move(label)) {}
    const std::string& label() const { return label_; }

    // Keeps the sample unless the newest is less than kSpacing seconds older (the rows of one
    // refresh share one sample) or the value is not a number.
    void record(double time, double value);
    // The samples of the last kSpan seconds before the newest, oldest first.
    std::vector<TimedValue> samples() const;

    struct Summary {
        double minimum = 0;
        double maximum = 0;
        double mean = 0;
        bool operator==(const Summary&) const = default;
    };
    // Over samples(); none without samples.
    std::optional<Summary> summary() const;

  private:
    std::string label_;
    std::array<TimedValue, kCapacity> ring_{};
    std::size_t next_ = 0;
    std::size_t size_ = 0;
};

}  // namespace tarnwick
