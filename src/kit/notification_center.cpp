#include "kit/notification_center.hpp"

#include <algorithm>

namespace tarnwick {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: screens that outlive it at exit still remove themselves from it.
    static auto* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(const void* observer, std::string name,
                                     std::function<void()> handler) {
    registrations_.push_back({observer, std::move(name), std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::erase_if(registrations_, [&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::postNotificationName(const std::string& name) {
    // A handler may add or remove observers: deliver to the registrations as they were.
    const auto current = registrations_;
    for (const auto& registration : current) {
        if (registration.name == name) registration.handler();
    }
}

}  // namespace tarnwick
