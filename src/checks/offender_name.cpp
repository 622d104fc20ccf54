/*
 * Both lookups can come back empty, so the decimal pid is the last resort for a name.
 */
#include "checks/offender_name.hpp"

#include <string>

#include "process/code_signing_queries.hpp"

namespace tarnwick {

std::string displayNameOfPid(std::int32_t pid) {
    if (auto path = executablePathOfPid(pid)) return *path;
    if (auto identity = csIdentityOfPid(pid)) return *identity;
    return std::to_string(pid);
}

}  // namespace tarnwick
