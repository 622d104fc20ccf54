#pragma once

// One budget for a `codesign` run: the bytes it may hash and the time it may take, shared by
// every file, archive entry and piece of nested code it verifies. A hostile bundle or archive
// (a huge sparse file, entries that expand from the same compressed bytes) would otherwise be
// hashed to its end. Once spent, nothing more is hashed and what was not hashed says so.

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnwick {

// Above any application of a phone (the largest are a few GiB); --budget raises it, for
// instance for a large desktop application.
inline constexpr std::uint64_t kDefaultVerificationBytes = std::uint64_t{4} << 30;

class VerificationBudget {
  public:
    // Opens the run's budget: until it ends, every hash spends from it. The time allowed is
    // the bytes at a slow disk's pace, never under a minute.
    explicit VerificationBudget(std::uint64_t bytes);
    ~VerificationBudget();
    VerificationBudget(const VerificationBudget&) = delete;
    VerificationBudget& operator=(const VerificationBudget&) = delete;

    // Whether the budget was reached, and then the run's verdict: "not verified: the budget of
    // N bytes was reached at PATH".
    bool reached() const { return !reachedAt_.empty(); }
    std::string verdict() const;

  private:
    friend bool spendVerification(std::uint64_t bytes);
    friend class VerificationPlace;

    std::uint64_t bytes_;
    std::uint64_t spent_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::seconds time_;
    bool outOfTime_ = false;
    std::string place_;
    std::string reachedAt_;
    VerificationBudget* outer_;
};

// Names what is being hashed while it lives, for the verdict.
class VerificationPlace {
  public:
    explicit VerificationPlace(const std::string& path);
    ~VerificationPlace();
    VerificationPlace(const VerificationPlace&) = delete;
    VerificationPlace& operator=(const VerificationPlace&) = delete;

  private:
    std::string outer_;
};

// Spends bytes from the open budget; false once it is spent (always true with none open).
bool spendVerification(std::uint64_t bytes);

// What a check that was cut short by the budget reports.
std::string budgetReachedProblem();

}  // namespace tarnwick
