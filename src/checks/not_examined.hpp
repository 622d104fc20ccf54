#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// A file or folder that a limit or a refusal kept a fact from reading, as its details line:
// "not examined: REASON, PATH", or "on a user-space file system, not read: PATH". Either makes
// the fact fail: a stock host reaches no limit, so one reached is evidence.
std::string notExaminedLine(std::string_view reason, std::string_view path);

}  // namespace tarnwick
