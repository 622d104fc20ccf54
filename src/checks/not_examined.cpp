#include "checks/not_examined.hpp"

#include "foundation/bounded_file.hpp"

namespace tarnwick {

std::string notExaminedLine(std::string_view reason, std::string_view path) {
    if (reason == kOnUserSpaceFileSystem)
        return std::string(reason) + ", not read: " + std::string(path);
    return "not examined: " + std::string(reason) + ", " + std::string(path);
}

std::string unansweredLine(std::string_view trace) {
    return notExaminedLine("the device gave no answer", trace);
}

}  // namespace tarnwick
