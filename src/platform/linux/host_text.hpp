#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/answer.hpp"

namespace tarnwick {

// A file of the host read whole for a trace (never blocking, at most limit bytes), or the reason
// it was not, naming it as the host does (shownAs, "/etc/passwd"), not by where a test put it.
Answer<std::string> hostText(const std::filesystem::path& file, std::string_view shownAs,
                             std::size_t limit);

// The reason a system call on the host's file or folder failed, from errno.
Reason notReadNow(std::string_view shownAs);

}  // namespace tarnwick
