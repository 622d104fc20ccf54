#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/value.hpp"
#include "kit/navigation.hpp"
#include "kit/view_controller.hpp"

namespace tarnwick {

class StoryboardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The screen arrangement, read from a resource: the scenes with their classes, cell prototypes
// and segues, and the scenes that make up the tabs.
class Storyboard {
  public:
    explicit Storyboard(const Value& description);
    // The storyboard resource of that name; throws StoryboardError when missing or malformed.
    static std::shared_ptr<const Storyboard> named(const std::string& name);

    std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(
        const std::string& identifier) const;
    // The tab bar with one navigation stack per tab.
    std::shared_ptr<TabBarController> instantiateInitialViewController() const;

    // A scene's segues whose destination this build can create.
    const std::vector<StoryboardSegueTemplate>& segueTemplates(const std::string& scene) const;
    const std::vector<std::string>& prototypes(const std::string& scene) const;
    // The cell class of a scene's prototype; empty for the platform's plain cell.
    std::string cellClass(const std::string& scene, const std::string& prototype) const;

  private:
    struct Scene {
        std::string className;
        std::optional<std::string> title;
        std::vector<std::string> prototypes;
        std::map<std::string, std::string> cellClasses;
        std::vector<StoryboardSegueTemplate> segues;
    };
    std::map<std::string, Scene> scenes_;
    std::vector<std::string> tabs_;
    mutable std::map<std::string, std::vector<StoryboardSegueTemplate>> usableSegues_;
};

}  // namespace tarnwick
