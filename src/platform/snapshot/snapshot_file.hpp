#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "foundation/value.hpp"
#include "platform/snapshot/snapshot_contents.hpp"

namespace tarnwick {

class SnapshotError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads and checks a whole snapshot (docs/snapshot-format.md), so that a malformed one fails at
// once with a message naming the key. Files the snapshot names (a process's signatureFile) are
// read inside folder only; without a folder, a snapshot that names one is refused.
SnapshotContents readSnapshot(const Value& snapshot,
                              std::optional<std::filesystem::path> folder = std::nullopt);
// The snapshot in a property-list file; the files it names are read beside it.
SnapshotContents readSnapshotFile(const std::filesystem::path& path);

}  // namespace tarnwick
