#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

inline constexpr const char* kAnomalyDetected = "Anomaly detected";
inline constexpr const char* kNoAnomalyDetected = "No anomaly detected";

// The verdict of one usage from the live evaluation (one made for it when none lives): the
// jailbreak's name or "No Jailbreak found"; "Anomaly detected" or "No anomaly detected". A fact
// whose failure is accepted counts for neither.
std::string verdictOfUsage(int usage);

// The verdict as the overview's row shows it: a clean verdict says how many facts of its usage
// held only for what they could read ("No anomaly detected, 9 facts not verified").
std::string shownVerdictOfUsage(int usage);

// On a device whose answers change, publishes the verdict of the usage from the live evaluation
// (a recording's verdict is the same all run, computed once).
void publishVerdict(int usage);

// The verdicts last found on a device whose answers change, process-wide: every evaluation that
// decides one publishes it (a fact screen's, the one in the background), and the overview's rows
// read them, so that a row never contradicts the screen it opens. An evaluation that started
// before the one whose verdict is shown comes too late and is dropped.
class ShownVerdicts {
  public:
    static ShownVerdicts& instance();

    // The evaluation numbers are FactEvaluation::number().
    void publish(int usage, std::string verdict, std::uint64_t evaluation);
    std::optional<std::string> verdict(int usage) const;

    // Whether an evaluation in the background is to give the first verdicts: until it does,
    // the rows show that they wait rather than an answer that did not read everything.
    bool awaited() const { return awaited_; }
    void setAwaited(bool awaited) { awaited_ = awaited; }

    // Called after each verdict published, so that the rows showing it need not wait for their
    // next refresh; a listener that answers false is gone and is dropped.
    void whenPublished(std::function<bool()> listener);

  private:
    struct Shown {
        std::string verdict;
        std::uint64_t evaluation = 0;
    };
    std::map<int, Shown> shown_;
    bool awaited_ = false;
    std::vector<std::function<bool()>> listeners_;
};

}  // namespace tarnwick
