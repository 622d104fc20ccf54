#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/class_registry.hpp"
#include "kit/table_view.hpp"

namespace tarnwick {

class NavigationController;
class Storyboard;
class ViewController;

struct StoryboardSegueTemplate {
    std::string identifier;
    std::string destination;  // the storyboard identifier of the destination scene
};

// A key that a screen answers beside the common ones; the inspector's key table names it and
// says what it does.
struct ScreenCommand {
    char key = 0;
    std::function<void()> run;
};

struct StoryboardSegue {
    std::string identifier;
    ViewController* source = nullptr;
    std::shared_ptr<ViewController> destination;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
  public:
    virtual ~ViewController() = default;

    // The platform's default description: class name and address.
    std::string description() const;
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

    // Loads the view once, then calls viewDidLoad.
    void loadViewIfNeeded();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void didReceiveMemoryWarning() {}

    // The segues the storyboard defines for this scene.
    const std::vector<StoryboardSegueTemplate>& storyboardSegueTemplates() const;
    virtual void prepareForSegue(StoryboardSegue&, void* /*sender*/) {}
    void performSegueWithIdentifier(const std::string& identifier, void* sender);

    NavigationController* navigationController() const { return navigationController_; }
    void setNavigationController(NavigationController* nav) { navigationController_ = nav; }
    void setStoryboard(const Storyboard* storyboard, std::string sceneIdentifier);
    const Storyboard* storyboard() const { return storyboard_; }
    const std::string& sceneIdentifier() const { return sceneIdentifier_; }

  protected:
    virtual void loadView() {}

  private:
    std::optional<std::string> title_;
    bool viewLoaded_ = false;
    NavigationController* navigationController_ = nullptr;
    const Storyboard* storyboard_ = nullptr;
    std::string sceneIdentifier_;
};

class TableViewController : public ViewController {
  public:
    const std::shared_ptr<TableView>& tableView() const { return tableView_; }

    virtual int numberOfSections() { return 1; }
    virtual int numberOfRowsInSection(int) { return 0; }
    virtual std::optional<std::string> titleForHeaderInSection(int) { return std::nullopt; }
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath) = 0;
    virtual double heightForRowAtIndexPath(IndexPath) { return UITableViewAutomaticDimension; }
    virtual void didSelectRowAtIndexPath(IndexPath) {}

    // A list screen's filter: with a text, the screen shows only the rows whose title or value
    // contains it (kit/row_filter.hpp). It stays until changed, across reloads.
    const std::string& filterText() const { return filterText_; }
    void setFilterText(std::string text) { filterText_ = std::move(text); }
    // What the title adds about how the rows are shown: the filter, and what subclasses add.
    virtual std::vector<std::string> titleNotes() const;
    // The keys this screen answers beside the common ones.
    virtual std::vector<ScreenCommand> screenCommands() { return {}; }

  protected:
    void loadView() override;

  private:
    std::shared_ptr<TableView> tableView_;
    std::string filterText_;
};

// The title with its notes: "Processes · filter: bash · by name".
std::string decoratedTitle(const std::optional<std::string>& title,
                           const std::vector<std::string>& notes);

using ViewControllerClasses = ClassRegistry<ViewController>;

}  // namespace tarnwick
