#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

inline constexpr const char* UIApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";

// Delivers named notifications to the observers registered for them, on the main thread.
class NotificationCenter {
  public:
    static NotificationCenter& defaultCenter();

    void addObserver(const void* observer, std::string name, std::function<void()> handler);
    // Removes every registration of the observer.
    void removeObserver(const void* observer);
    void postNotificationName(const std::string& name);

  private:
    struct Registration {
        const void* observer;
        std::string name;
        std::function<void()> handler;
    };
    std::vector<Registration> registrations_;
};

}  // namespace tarnwick
