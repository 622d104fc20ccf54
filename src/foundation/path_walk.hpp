#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

// What a walk learns of one name on its way: nothing there, a folder, a link (with its target)
// or anything else.
struct PathStep {
    enum Kind { Missing, Folder, Link, Other } kind = Missing;
    std::string target;
};

// Where a walk ended. Reached: `path` is the real path (no link in it; empty for the root) and
// `last` what stands there. Otherwise `path` is the name where the walk stopped.
struct PathWalkEnd {
    enum Kind { Reached, Missing, NotAFolder, TooManyLinks, Stopped } kind = Reached;
    std::string path;
    PathStep::Kind last = PathStep::Folder;
};

// Walks an absolute path as the kernel resolves one, a name at a time: "." and ".." by name, a
// link in a leading name followed, in the last name only when followLast, at most linkLimit
// links in all. stop(path), when given, is asked of each real path before look(path) is: true
// ends the walk there, unlooked at. A relative path is Missing.
PathWalkEnd walkPath(std::string_view path, bool followLast, int linkLimit,
                     const std::function<bool(const std::string&)>& stop,
                     const std::function<PathStep(const std::string&)>& look);

}  // namespace tarnwick
