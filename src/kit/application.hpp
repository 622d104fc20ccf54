#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/class_registry.hpp"
#include "kit/navigation.hpp"
#include "kit/storyboard.hpp"

namespace tarnwick {

class Application;

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunchingWithOptions(Application&) { return true; }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
};

using ApplicationDelegateClasses = ClassRegistry<ApplicationDelegate>;

class Application {
  public:
    using URLOpener = std::function<bool(const std::string& url)>;

    static Application& sharedApplication();

    // Opens a web address with the installed opener; false when it cannot.
    bool openURL(const std::string& url);
    void setURLOpener(URLOpener opener) { opener_ = std::move(opener); }

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<TabBarController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<TabBarController> root) { root_ = std::move(root); }
    // While set, rows whose value takes long to compute show a placeholder: the interactive
    // renderer sets it for its first frame, so that the screen appears before the security
    // verdicts are computed (they follow in the next frame).
    bool deferringSlowRows() const { return deferringSlowRows_; }
    void setDeferringSlowRows(bool deferring) { deferringSlowRows_ = deferring; }
    const std::shared_ptr<const Storyboard>& storyboard() const { return storyboard_; }
    void setStoryboard(std::shared_ptr<const Storyboard> storyboard) {
        storyboard_ = std::move(storyboard);
    }

  private:
    URLOpener opener_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<TabBarController> root_;
    std::shared_ptr<const Storyboard> storyboard_;
    bool deferringSlowRows_ = false;
};

// Runs the renderer's event loop over the loaded application and answers its exit status.
using EventLoop = std::function<int(Application&)>;

// Loads the main storyboard, creates the delegate of that class and the screens, accepts the
// launch and hands over to the event loop. A storyboard that cannot be read is fatal (status 1).
int UIApplicationMain(const std::optional<std::string>& principalClassName,
                      const std::string& delegateClassName, const EventLoop& eventLoop);

// The desktop's way of opening a web address: $BROWSER or xdg-open, started with an argument
// vector (never through a shell) and detached from the terminal. False when neither exists.
bool openWithDesktopOpener(const std::string& url);
// The argument vectors tried, in order: each entry of $BROWSER ("%s" stands for the address,
// which is appended otherwise), then xdg-open.
std::vector<std::vector<std::string>> openerCommands(const std::string& url, const char* browser);

}  // namespace tarnwick
