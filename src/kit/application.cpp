/*
 * Starts the application and opens web addresses. UIApplicationMain fills the shared Application
 * step by step, lets the delegate accept the launch and then runs the event loop. openURL goes
 * through the installed opener and falls back to the desktop one, which tries the candidate
 * commands in order until one is started.
 */
#include "kit/application.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "foundation/log.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick {
namespace {

// A name with a slash is tested as a path; other names are looked up in the PATH directories,
// skipping empty entries.
bool isExecutableOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace

// Entries split at colons and words at whitespace, with no quoting. For the address U, "a %s -n:b"
// gives {a, U, -n}, {b, U} and {xdg-open, U}. Only a word that is exactly %s is replaced.
std::vector<std::vector<std::string>> openerCommands(const std::string& url, const char* browser) {
    std::vector<std::vector<std::string>> commands;
    if (browser && *browser) {
        std::stringstream entries(browser);
        std::string entry;
        while (std::getline(entries, entry, ':')) {
            std::stringstream words(entry);
            std::vector<std::string> argv;
            bool placed = false;
            for (std::string word; words >> word;) {
                if (word == "%s") {
                    word = url;
                    placed = true;
                }
                argv.push_back(word);
            }
            if (argv.empty()) continue;
            if (!placed) argv.push_back(url);
            commands.push_back(std::move(argv));
        }
    }
    commands.push_back({"xdg-open", url});
    return commands;
}

namespace {

// Starts the command in a grandchild that init adopts, so nothing waits on the browser.
bool spawnDetached(const std::vector<std::string>& words) {
    // The pointers borrow the strings in words, which must stay unchanged until execvp has run.
    std::vector<char*> argv;
    for (const auto& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        setsid();
        // The opener must not write into the terminal that the inspector draws.
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                dup2(devNull, fd);
        }
        if (fork() == 0) {
            execvp(argv[0], argv.data());
            _exit(127);
        }
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice. This 0 is the status the parent waits for; a failed
        // execvp in the grandchild does not reach it, so openWithDesktopOpener checks
        // isExecutableOnPath beforehand.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Application& Application::sharedApplication() {
    return processWide<Application>();
}

bool Application::openURL(const std::string& url) {
    if (!opener_) opener_ = openWithDesktopOpener;
    return opener_(url);
}

bool openWithDesktopOpener(const std::string& url) {
    for (const auto& command : openerCommands(url, std::getenv("BROWSER"))) {
        if (isExecutableOnPath(command.front()) && spawnDetached(command)) return true;
    }
    return false;
}

int UIApplicationMain(const std::optional<std::string>&, const std::string& delegateClassName,
                      const EventLoop& eventLoop) {
    Application& app = Application::sharedApplication();
    try {
        app.setStoryboard(Storyboard::named("Main"));
        app.setDelegate(ApplicationDelegateClasses::make(delegateClassName));
        // Needs the storyboard set above, and a tab whose scene has no class throws here too.
        app.setRootViewController(app.storyboard()->instantiateInitialViewController());
    } catch (const StoryboardError& e) {
        NSLog("%@", std::string(e.what()));
        return 1;
    }
    if (app.delegate() && !app.delegate()->didFinishLaunchingWithOptions(app)) return 1;
    return eventLoop(app);
}

}  // namespace tarnwick
