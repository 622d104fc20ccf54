/*
 * Keeps timed values in a fixed ring and answers with the recent ones or their minimum, maximum
 * and mean. Recording advances a write position and a count; reading works back from these to the
 * oldest slot, and the summary is computed from that filtered copy.
 */
#include "core/sample_history.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

void SampleHistory::record(double time, double value) {
    if (!std::isfinite(value) || !std::isfinite(time)) return;
    if (size_ > 0) {
        const TimedValue& newest = ring_[(next_ + kCapacity - 1) % kCapacity];
        // A time earlier than the newest gives a negative gap, so it is dropped too and the ring
        // stays in time order.
        if (time - newest.time < kSpacing) return;
    }
    ring_[next_] = {time, value};
    next_ = (next_ + 1) % kCapacity;
    size_ = std::min(size_ + 1, kCapacity);
}

std::vector<TimedValue> SampleHistory::samples() const {
    std::vector<TimedValue> kept;
    kept.reserve(size_);
    // With 3 samples and next_ at 3 this is slot 0; once full, it is next_ itself.
    const std::size_t oldest = (next_ + kCapacity - size_) % kCapacity;
    const double newestTime = size_ ? ring_[(next_ + kCapacity - 1) % kCapacity].time : 0;
    for (std::size_t i = 0; i < size_; ++i) {
        const TimedValue& sample = ring_[(oldest + i) % kCapacity];
        // A screen left closed for a while leaves older samples behind: they are not recent.
        if (newestTime - sample.time <= kSpan) kept.push_back(sample);
    }
    return kept;
}

std::optional<SampleHistory::Summary> SampleHistory::summary() const {
    const auto kept = samples();
    if (kept.empty()) return std::nullopt;
    Summary summary{kept.front().value, kept.front().value, 0};
    double sum = 0;
    for (const TimedValue& sample : kept) {
        summary.minimum = std::min(summary.minimum, sample.value);
        summary.maximum = std::max(summary.maximum, sample.value);
        sum += sample.value;
    }
    summary.mean = sum / static_cast<double>(kept.size());
    return summary;
}

}  // namespace tarnwick
