#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/path_walk.hpp"

namespace tarnwick {

// Whether a path of the host leads onto a served mount (linux_text::servedMountPoints), following
// its links as the kernel would, without ever looking a name up on such a mount: each folder on
// the way is compared with the mount points first and only then lstat'ed and its link read. A
// link an intruder planted on a local file system, leading onto a mount whose server stops
// answering, is found this way before anything below it is touched.
//
// Links are followed at most 40 times (the kernel's own limit, past which it fails the lookup
// too). What one check learnt of a name (a link and its target, a folder, nothing) serves the
// next: keep one for as long as the mount table it was given, one evaluation or refresh.
class ServedPathCheck {
  public:
    explicit ServedPathCheck(std::vector<std::string> mountPoints);

    // The served mount point the absolute path leads onto, or empty (a relative path: empty).
    // followLast false: a link in the last name is not followed, as lstat does not follow it.
    std::string mountOf(std::string_view path, bool followLast = true);

  private:
    const PathStep& stepOf(const std::string& path);

    std::vector<std::string> mountPoints_;
    std::unordered_map<std::string, PathStep> steps_;
};

}  // namespace tarnwick
