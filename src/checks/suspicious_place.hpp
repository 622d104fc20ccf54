#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Where intruders keep the programs they run: a folder everyone may write to (the profile's
// scratch folders: /tmp, /var/tmp, /dev/shm on Linux), or a hidden folder or file (a name that
// starts with "."). The reason ("in /tmp/", "hidden name .x"), or none for any other path.
std::optional<std::string> suspiciousPlace(std::string_view path);

// Whether the path lies in a language's or editor's tool folder right in a home folder
// (/root/.cargo/bin/x), where their installers put programs no package installed.
bool inHomeToolFolder(std::string_view path);

}  // namespace tarnwick
