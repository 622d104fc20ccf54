#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace tarnwick {

void registerProcessWideReset(std::function<void()> reset);
// Drops every process-wide object, so the next instance() builds a fresh one. For tests only.
void resetProcessWideState();

// The one object of type T for the process, created on first use.
template <typename T>
T& processWide() {
    static std::mutex guard;
    static std::unique_ptr<T> object;
    std::lock_guard lock(guard);
    if (!object) {
        static const bool registered = [] {
            registerProcessWideReset([] {
                std::lock_guard inner(guard);
                object.reset();
            });
            return true;
        }();
        (void)registered;
        object = std::make_unique<T>();
    }
    return *object;
}

}  // namespace tarnwick
