#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarnwick {

// Why a device gave no answer, as a fact names it in its details: "not read: /etc/shadow:
// cannot open: Permission denied", "not recorded: accounts", "does not apply on this device".
struct Reason {
    std::string text;
    // False where the device has no such trace at all: there is nothing to examine, so its
    // absence is no evidence.
    bool applies = true;
};

// A file the live host could not read whole, and why.
Reason notRead(std::string_view what, std::string_view why);
// A recording that holds no value under the key.
Reason notRecorded(std::string_view key);
// A device that has no such trace at all (a phone).
Reason doesNotApply();

// A device's answer to one question: its value, or the reason it has none. A missing answer is
// never an empty one, so a check cannot read "not read" as "nothing found" without saying so.
template <typename T>
class Answer {
  public:
    Answer(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Answer(Reason reason) : state_(std::in_place_index<1>, std::move(reason)) {}

    bool answered() const { return state_.index() == 0; }
    explicit operator bool() const { return answered(); }
    const T& operator*() const& { return std::get<0>(state_); }
    T& operator*() & { return std::get<0>(state_); }
    T&& operator*() && { return std::get<0>(std::move(state_)); }
    const T* operator->() const { return &std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    // Why there is no value; empty where there is one.
    std::string_view reason() const {
        return answered() ? std::string_view() : std::string_view(std::get<1>(state_).text);
    }
    // The reason, to hand on as another answer's; only where there is no value.
    const Reason& why() const { return std::get<1>(state_); }

  private:
    std::variant<T, Reason> state_;
};

}  // namespace tarnwick
