/*
 * Builds the details lines for what a fact could not read, one form for a path and one for a whole
 * trace.
 */
#include "checks/not_examined.hpp"

#include "foundation/bounded_file.hpp"

namespace tarnwick {

std::string notExaminedLine(std::string_view reason, std::string_view path) {
    if (reason == kOnUserSpaceFileSystem)
        return std::string(reason) + ", not read: " + std::string(path);
    return "not examined: " + std::string(reason) + ", " + std::string(path);
}

void addUnanswered(std::vector<std::string>& lines, std::string_view trace, const Reason& why) {
    if (!why.applies) return;
    lines.push_back("not examined: " + std::string(trace) + " (" + why.text + ")");
}

// An inapplicable reason leaves the vector empty, which a caller hands on just like a scan that
// found nothing.
std::vector<std::string> unansweredLines(std::string_view trace, const Reason& why) {
    std::vector<std::string> lines;
    addUnanswered(lines, trace, why);
    return lines;
}

}  // namespace tarnwick
