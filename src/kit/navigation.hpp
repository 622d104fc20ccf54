#pragma once

#include <memory>
#include <vector>

#include "kit/view_controller.hpp"

namespace tarnwick {

class NavigationController {
  public:
    explicit NavigationController(std::shared_ptr<ViewController> root);

    void pushViewController(std::shared_ptr<ViewController> controller);
    // Goes back one screen; the root stays.
    bool popViewController();
    const std::shared_ptr<ViewController>& topViewController() const { return stack_.back(); }
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    // Tells the top screen that it appears or disappears (tab switches, start, end).
    void topWillAppear();
    void topWillDisappear();

  private:
    std::vector<std::shared_ptr<ViewController>> stack_;
};

class TabBarController {
  public:
    explicit TabBarController(std::vector<std::shared_ptr<NavigationController>> tabs);

    const std::vector<std::shared_ptr<NavigationController>>& viewControllers() const {
        return tabs_;
    }
    std::size_t selectedIndex() const { return selected_; }
    // Switches tabs, telling the old and new top screens.
    void setSelectedIndex(std::size_t index);
    NavigationController& selectedNavigationController() { return *tabs_[selected_]; }

  private:
    std::vector<std::shared_ptr<NavigationController>> tabs_;
    std::size_t selected_ = 0;
};

}  // namespace tarnwick
