/*
 * Runs a screen's life around its storyboard scene: the view is loaded on first need, and segues
 * are looked up by identifier, built, prepared and pushed. The scene must be set through
 * setStoryboard before loading, because a table screen takes its cell prototypes from it then.
 */
#include "kit/view_controller.hpp"

#include "foundation/format.hpp"
#include "kit/navigation.hpp"
#include "kit/screen.hpp"
#include "kit/storyboard.hpp"

namespace tarnwick {

std::string ViewController::description() const {
    return defaultDescription(classNameOf(typeid(*this)), this);
}

void ViewController::loadViewIfNeeded() {
    if (viewLoaded_) return;
    // Set before loading, so that a call from within loadView or viewDidLoad returns at once
    // instead of recursing.
    viewLoaded_ = true;
    loadView();
    viewDidLoad();
}

const std::vector<StoryboardSegueTemplate>& ViewController::storyboardSegueTemplates() const {
    // The method returns a reference, so the empty list must outlive the call.
    static const std::vector<StoryboardSegueTemplate> kNone;
    return storyboard_ ? storyboard_->segueTemplates(sceneIdentifier_) : kNone;
}

void ViewController::performSegueWithIdentifier(const std::string& identifier, void* sender) {
    // Without a storyboard the list is empty, so storyboard_ is not null inside the loop. The
    // first matching template decides.
    for (const auto& segueTemplate : storyboardSegueTemplates()) {
        if (segueTemplate.identifier != identifier) continue;
        StoryboardSegue segue{
            identifier, this,
            storyboard_->instantiateViewControllerWithIdentifier(segueTemplate.destination)};
        if (!segue.destination) return;
        // The source hands data to the destination here, before the push can show it.
        prepareForSegue(segue, sender);
        if (navigationController_) navigationController_->pushViewController(segue.destination);
        return;
    }
}

void ViewController::setStoryboard(const Storyboard* storyboard, std::string sceneIdentifier) {
    storyboard_ = storyboard;
    sceneIdentifier_ = std::move(sceneIdentifier);
}

std::vector<std::string> TableViewController::titleNotes() const {
    if (filterText_.empty()) return {};
    return {"filter: " + filterText_};
}

// The separator goes only between non-empty text and a note: no title with the notes "filter:
// bash" and "by name" gives "filter: bash · by name".
std::string decoratedTitle(const std::optional<std::string>& title,
                           const std::vector<std::string>& notes) {
    std::string text = title.value_or("");
    for (const auto& note : notes)
        text += (text.empty() ? "" : " · ") + note;
    return text;
}

void TableViewController::loadView() {
    const double width = Screen::mainScreen().bounds().width;
    tableView_ = std::make_shared<TableView>();
    tableView_->setFrame({0, 0, width, Screen::mainScreen().bounds().height});
    if (!storyboard()) return;
    for (const auto& prototype : storyboard()->prototypes(sceneIdentifier())) {
        const std::string className = storyboard()->cellClass(sceneIdentifier(), prototype);
        // Captures by value, since the table calls the factory long after these loop variables are
        // gone.
        tableView_->registerPrototype(prototype, [prototype, className](double cellWidth) {
            return TableViewCell::make(className, prototype, cellWidth);
        });
    }
}

}  // namespace tarnwick
