#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/answer.hpp"

namespace tarnwick {

// A file or folder that a limit or a refusal kept a fact from reading, as its details line:
// "not examined: REASON, PATH", or "on a user-space file system, not read: PATH". Either makes
// the fact fail: a stock host reaches no limit, so one reached is evidence.
std::string notExaminedLine(std::string_view reason, std::string_view path);

// A trace the device gave no answer for (a file it could not read, a recording without the key):
// nothing found there is no pass, so the fact names it as not examined, with the device's reason:
// "not examined: the accounts (not recorded: accounts)". A trace that does not apply on the device
// (a phone's accounts) adds nothing: there was nothing to examine.
void addUnanswered(std::vector<std::string>& lines, std::string_view trace, const Reason& why);
// The same as a fact's only lines: none, or the one that names the trace.
std::vector<std::string> unansweredLines(std::string_view trace, const Reason& why);

}  // namespace tarnwick
