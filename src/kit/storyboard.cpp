/*
 * Turns a property-list description into scenes and creates view controllers from them. named()
 * finds and parses the resource, the constructor checks it and copies it into scenes_ and tabs_,
 * and the later lookups work on those copies. A malformed description throws StoryboardError,
 * whereas an unknown scene or class gives a null controller, which is fatal only for a tab.
 */
#include "kit/storyboard.hpp"

#include "foundation/bundle.hpp"
#include "foundation/property_list.hpp"

namespace tarnwick {
namespace {

// The what text names the entry in the error: a scene Home without a class reports "scene Home
// class must be a text".
const std::string& requireText(const Value* value, const std::string& what) {
    if (!value || !value->asString()) throw StoryboardError(what + " must be a text");
    return *value->asString();
}

}  // namespace

Storyboard::Storyboard(const Value& description) {
    const Value* scenes = description.find("scenes");
    if (!scenes || !scenes->asDictionary()) throw StoryboardError("storyboard has no scenes");
    for (const auto& [identifier, scene] : *scenes->asDictionary()) {
        Scene parsed;
        parsed.className = requireText(scene.find("class"), "scene " + identifier + " class");
        parsed.prototypes = stringsOf(scene.find("prototypes"));
        if (const Value* title = scene.find("title")) {
            parsed.title = requireText(title, "scene " + identifier + " title");
        }
        // A cellClasses or segues entry of the wrong type is ignored as if absent, but a wrong
        // entry inside a well-formed one throws.
        if (const Value* classes = scene.find("cellClasses"); classes && classes->asDictionary()) {
            for (const auto& [prototype, className] : *classes->asDictionary())
                parsed.cellClasses[prototype] =
                    requireText(&className, "cell class of " + identifier + "." + prototype);
        }
        if (const Value* segues = scene.find("segues"); segues && segues->asArray()) {
            for (const Value& segue : *segues->asArray()) {
                parsed.segues.push_back(
                    {requireText(segue.find("identifier"), "segue identifier of " + identifier),
                     requireText(segue.find("destination"), "segue destination of " + identifier)});
            }
        }
        scenes_[identifier] = std::move(parsed);
    }
    tabs_ = stringsOf(description.find("tabs"));
    // Runs after the scenes are read, since a tab may name any of them. Segue destinations are not
    // checked here; segueTemplates drops the unusable ones.
    for (const auto& tab : tabs_) {
        if (!scenes_.contains(tab)) throw StoryboardError("tab names unknown scene " + tab);
    }
}

std::shared_ptr<const Storyboard> Storyboard::named(const std::string& name) {
    const auto path = Bundle::main().pathForResource(name, "storyboard");
    if (!path) throw StoryboardError("storyboard " + name + " not found");
    if (auto parsed = Bundle::main().dictionaryForResource(name, "storyboard")) {
        return std::make_shared<Storyboard>(*parsed);
    }
    // Reached when the bundle finds the file but yields no dictionary. Reading it directly brings
    // out the parser's message, rethrown as the one error type that UIApplicationMain catches.
    try {
        return std::make_shared<Storyboard>(readPropertyListFile(*path));
    } catch (const PropertyListError& e) {
        throw StoryboardError(e.what());
    }
}

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(
    const std::string& identifier) const {
    const auto scene = scenes_.find(identifier);
    if (scene == scenes_.end()) return nullptr;
    auto controller = ViewControllerClasses::make(scene->second.className);
    if (!controller) return nullptr;
    // The controller gets a plain pointer, which does not keep the storyboard alive; the
    // Application's shared pointer does that.
    controller->setStoryboard(this, identifier);
    // A scene without a title leaves the controller's own title untouched.
    if (scene->second.title) controller->setTitle(scene->second.title);
    return controller;
}

std::shared_ptr<TabBarController> Storyboard::instantiateInitialViewController() const {
    std::vector<std::shared_ptr<NavigationController>> stacks;
    for (const auto& tab : tabs_) {
        auto root = instantiateViewControllerWithIdentifier(tab);
        if (!root) throw StoryboardError("no class for the scene " + tab);
        // The NavigationController constructor loads its root's view, so the first screen of each
        // tab is loaded at launch. Stacks follow the order of tabs_, so a tab index means the same
        // in both.
        stacks.push_back(std::make_shared<NavigationController>(std::move(root)));
    }
    return std::make_shared<TabBarController>(std::move(stacks));
}

// The result is computed once per scene and cached, even when empty, so a class registered after
// the first call for a scene does not add its segues. The returned reference stays valid as the
// cache grows, because map nodes do not move.
const std::vector<StoryboardSegueTemplate>& Storyboard::segueTemplates(
    const std::string& scene) const {
    auto cached = usableSegues_.find(scene);
    if (cached != usableSegues_.end()) return cached->second;
    std::vector<StoryboardSegueTemplate> usable;
    if (const auto it = scenes_.find(scene); it != scenes_.end()) {
        for (const auto& segue : it->second.segues) {
            const auto destination = scenes_.find(segue.destination);
            if (destination != scenes_.end() &&
                ViewControllerClasses::contains(destination->second.className)) {
                usable.push_back(segue);
            }
        }
    }
    return usableSegues_[scene] = std::move(usable);
}

const std::vector<std::string>& Storyboard::prototypes(const std::string& scene) const {
    // Static, so that the reference returned for an unknown scene outlives the call.
    static const std::vector<std::string> kNone;
    const auto it = scenes_.find(scene);
    return it == scenes_.end() ? kNone : it->second.prototypes;
}

// An unknown scene and a prototype without an entry give the same empty answer.
std::string Storyboard::cellClass(const std::string& scene, const std::string& prototype) const {
    const auto it = scenes_.find(scene);
    if (it == scenes_.end()) return {};
    const auto found = it->second.cellClasses.find(prototype);
    return found == it->second.cellClasses.end() ? std::string() : found->second;
}

}  // namespace tarnwick
