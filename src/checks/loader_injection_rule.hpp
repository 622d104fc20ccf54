#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Whether the path lies in one of the profile's system library folders.
bool isSystemLibrary(std::string_view path);

// The path with ".", ".." and repeated "/" resolved as text: "/usr/lib/../../tmp/x.so" lies in
// /tmp, not in /usr/lib.
std::string normalised(std::string_view path);

// The rule for what the Linux loader is told to load into every program it starts:
// - each library /etc/ld.so.preload names, and each LD_PRELOAD or LD_AUDIT entry of a readable
//   process environment, counts unless it is the system's own (in a system library folder and
//   installed by a package, or a bare name, which the loader finds only in those folders); the
//   system's own are mentions, named beside a failure only;
// - each folder the loader's configuration adds counts when it lies in a temporary or hidden
//   place, whoever added it, or when neither it nor the file that adds it was installed by a
//   package and it lies outside the system's library folders (a copy of a library placed there
//   is loaded before the system's own); a file not read whole is named as not examined.
struct LoaderInjections {
    std::vector<std::string> lines;
    std::vector<std::string> mentions;
};
LoaderInjections loaderInjections();

}  // namespace tarnwick
