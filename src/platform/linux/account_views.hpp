#pragma once

// The accounts as two files tell them: /etc/passwd lists each account, /etc/shadow keeps the
// password of each that /etc/passwd lists. A name only the shadow file holds is an account that
// was hidden from the passwd file (a clean copy bound over it, a line taken out) while its
// password stays: put the line back and it logs in again.

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::linux_text {

// The names of /etc/shadow that no line of /etc/passwd names, in the shadow file's order. None
// where the passwd file imports a directory's accounts ("+" or "-" lines, NIS): the shadow file
// may then hold theirs.
std::vector<std::string> namesOnlyInShadow(std::string_view passwd, std::string_view shadow);

}  // namespace tarnwick::linux_text
