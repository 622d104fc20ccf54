/*
 * Limits hashing by bytes and time through one thread-local pointer to the open budget. Budgets
 * and places each save the outer one and put it back when they end, so they must end in reverse
 * order on the thread that made them. The first refused request records its cause and place, and
 * that budget then refuses all later ones.
 */
#include "signing/verification_budget.hpp"

#include <algorithm>

#include "foundation/format.hpp"

namespace tarnwick {
namespace {

// The pace the time allowed assumes: a slow disk, far below what hashing reaches.
constexpr std::uint64_t kSlowestBytesPerSecond = 64u << 20;
constexpr std::chrono::seconds kLeastTime{60};

thread_local VerificationBudget* openBudget = nullptr;

}  // namespace

// 4 GiB at 64 MiB a second allows 64 seconds; 1 GiB would give 16, so the minimum of 60 applies.
VerificationBudget::VerificationBudget(std::uint64_t bytes)
    : bytes_(bytes),
      time_(std::max(kLeastTime, std::chrono::seconds(bytes / kSlowestBytesPerSecond))),
      outer_(openBudget) {
    deadline_ = std::chrono::steady_clock::now() + time_;
    openBudget = this;
}

VerificationBudget::~VerificationBudget() {
    openBudget = outer_;
}

std::string VerificationBudget::verdict() const {
    if (outOfTime_) {
        return format("not verified: the budget of %lld seconds was reached at %@",
                      static_cast<long long>(time_.count()), reachedAt_);
    }
    return format("not verified: the budget of %llu bytes was reached at %@",
                  static_cast<unsigned long long>(bytes_), reachedAt_);
}

VerificationPlace::VerificationPlace(const std::string& path) {
    if (!openBudget) return;
    outer_ = std::move(openBudget->place_);
    openBudget->place_ = path;
}

VerificationPlace::~VerificationPlace() {
    if (openBudget) openBudget->place_ = std::move(outer_);
}

bool spendVerification(std::uint64_t bytes) {
    VerificationBudget* budget = openBudget;
    if (!budget) return true;
    if (budget->reached()) return false;
    const bool outOfTime = std::chrono::steady_clock::now() > budget->deadline_;
    // Comparing with what is left avoids the overflow that adding a huge request to spent_ could
    // cause.
    if (!outOfTime && bytes <= budget->bytes_ - budget->spent_) {
        budget->spent_ += bytes;
        return true;
    }
    budget->outOfTime_ = outOfTime;
    // Must not be empty, because reached() tests this text.
    budget->reachedAt_ = budget->place_.empty() ? "the start" : budget->place_;
    return false;
}

std::string budgetReachedProblem() {
    return openBudget && openBudget->reached() ? openBudget->verdict()
                                               : "not verified: the budget was reached";
}

}  // namespace tarnwick
