/*
 * Keeps one stack of screens per tab and tells screens when they come into or leave view. On each
 * push, pop or tab switch the old top screen is told first, then the state changes, then the new
 * top is told.
 */
#include "kit/navigation.hpp"

namespace tarnwick {

// The root is loaded here but not told that it appears; that takes a separate topWillAppear call.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    root->setNavigationController(this);
    root->loadViewIfNeeded();
    stack_.push_back(std::move(root));
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller) {
    if (!controller) return;
    topWillDisappear();
    controller->setNavigationController(this);
    controller->loadViewIfNeeded();
    stack_.push_back(std::move(controller));
    topWillAppear();
}

bool NavigationController::popViewController() {
    // Keeping the root means stack_.back() stays valid.
    if (stack_.size() < 2) return false;
    topWillDisappear();
    stack_.pop_back();
    topWillAppear();
    return true;
}

void NavigationController::topWillAppear() {
    stack_.back()->viewWillAppear(true);
}
void NavigationController::topWillDisappear() {
    stack_.back()->viewWillDisappear(true);
}

TabBarController::TabBarController(std::vector<std::shared_ptr<NavigationController>> tabs)
    : tabs_(std::move(tabs)) {}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index >= tabs_.size() || index == selected_) return;
    tabs_[selected_]->topWillDisappear();
    selected_ = index;
    tabs_[selected_]->topWillAppear();
}

}  // namespace tarnwick
