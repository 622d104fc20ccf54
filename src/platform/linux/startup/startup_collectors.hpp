#pragma once

// Every way the live host starts code by itself, each trace collected by one function over the
// host's context.

#include <vector>

#include "platform/device.hpp"
#include "platform/linux/host_context.hpp"

namespace tarnwick {
// /etc/ld.so.conf and the files it includes: the folders they add to the loader's search path.
Answer<std::vector<LoaderFolder>> collectLoaderFolders(HostContext& host);
// The commands the host starts by itself: cron, systemd, init scripts, udev, modules, hooks and
// handlers, and what starts from the accounts' homes.
Answer<std::vector<PersistenceEntry>> collectPersistenceEntries(HostContext& host);
// Names, in each entry of a file a package installed, that package where the file no longer has
// the digest it recorded (linux_packaged_startup.cpp).
void markChangedPackagedFiles(HostContext& host, std::vector<PersistenceEntry>& entries);

}  // namespace tarnwick
