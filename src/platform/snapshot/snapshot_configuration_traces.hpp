#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/value.hpp"
#include "platform/device.hpp"

namespace tarnwick {

namespace snapshot_reading {
class Reader;
}

// What a snapshot records of the configuration the host starts and trusts by, and of the
// doors it leaves open (docs/snapshot-format.md): each absent where the recording had none to
// give.
struct ConfigurationTraces {
    std::optional<std::vector<BootSetting>> bootSettings;
    std::optional<std::vector<TrustedCertificate>> trustedCertificates;
    std::optional<std::vector<LoaderFolder>> loaderFolders;
    // With the processes holding each socket, by position in the list.
    std::optional<std::vector<RawSocket>> rawSockets;
    std::vector<std::vector<std::int32_t>> rawSocketHolders;

    // The raw socket numbers a process holds.
    std::vector<std::uint64_t> socketsOf(std::int32_t pid) const;
};

ConfigurationTraces readConfigurationTraces(const snapshot_reading::Reader& root);
// Records the traces, the holders of the raw sockets among the processes, and the packages of
// the certificates' files and of the loader's folders and their files into the snapshot's
// "packages" (which the checks ask about).
void recordConfigurationTraces(Device& device, const std::vector<std::int32_t>& pids,
                               Value& snapshot);

}  // namespace tarnwick
