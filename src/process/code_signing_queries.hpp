#pragma once

// The per-process code-signing queries, over the platform's csops and numeric sysctl. The
// device-integrity checks and the process screen share them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/device.hpp"

namespace tarnwick {

using CdHash = std::array<std::uint8_t, 20>;

// Buffer sizes of the queries.
inline constexpr std::size_t kIdentityBufferSize = 4096;
inline constexpr std::size_t kArgumentsBufferSize = 262144;
inline constexpr std::size_t kBlobBufferSize = 1048576;
static_assert(kBlobBufferSize == kMaxSignatureBytes);

// The status flags, or 0 when the query fails.
std::uint32_t csStatusOfPid(std::int32_t pid);
std::optional<std::string> csIdentityOfPid(std::int32_t pid);
std::optional<CdHash> csCdHashOfPid(std::int32_t pid);
std::optional<std::string> csEntitlementsTextOfPid(std::int32_t pid);
// The signature (SuperBlob) the kernel wrote, as many bytes as it holds.
std::optional<Bytes> csBlobOfPid(std::int32_t pid);
std::optional<std::string> executablePathOfPid(std::int32_t pid);
// The identifiers map's path for an identity, at most 4,095 bytes of it.
std::optional<std::string> pathForIdentity(const std::string& identity);
// "32 bit", "64 bit", or the CPU type as "0x%x" ("0x0" when the query fails).
std::string processTypeOfPid(std::int32_t pid);

}  // namespace tarnwick
