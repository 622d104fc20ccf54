#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// A file or folder that a limit or a refusal kept a fact from reading, as its details line:
// "not examined: REASON, PATH", or "on a user-space file system, not read: PATH". Either makes
// the fact fail: a stock host reaches no limit, so one reached is evidence.
std::string notExaminedLine(std::string_view reason, std::string_view path);

// A trace the device gave no answer for (a file it could not read, a recording without the key):
// nothing found there is no pass, so the fact names it as not examined.
std::string unansweredLine(std::string_view trace);

}  // namespace tarnwick
