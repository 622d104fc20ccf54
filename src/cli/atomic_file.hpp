#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

// Writes the whole text to a new file beside the target and renames it into place, so a reader
// sees the old file or the new one, never half of one. Only a regular file (or a symbolic link,
// which is replaced, not followed) is replaced, and only when `replace` is set. A signal that
// ends the program meanwhile removes the temporary file. Returns the problem, empty on success.
std::string writeFileAtomically(const std::filesystem::path& target, std::string_view text,
                                bool replace);

}  // namespace tarnwick
