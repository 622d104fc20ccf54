#pragma once

// Which mounts of the host's table cover what Tarnwick reads: a bind mount of a clean
// /etc/passwd over the one with a second root, a tmpfs over /etc/cron.d after the implant's
// entry, an overlay over a program folder. The files underneath are still on disk; every reader
// of the path, Tarnwick's included, sees the mount's instead.

#include <string>
#include <vector>

#include "platform/running_code.hpp"

namespace tarnwick {

// One details line per mount over (or holding) a place Tarnwick reads, in the table's order; the
// system's own mounts there and the container runtimes' and systemd's stock ones are left out
// (docs/linux-mapping.md, "A mount over what Tarnwick reads").
std::vector<std::string> coveringMountLines(const std::vector<Mount>& mounts);

}  // namespace tarnwick
