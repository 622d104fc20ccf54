#include "process/code_signing_queries.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/cpu_types.hpp"
#include "foundation/format.hpp"
#include "platform/darwin.hpp"
#include "process/identifiers_map.hpp"

namespace tarnwick {
namespace {

// One scratch buffer of each size for the whole program: every query runs on the main thread.
// calloc hands out fresh zero pages for buffers this large, so a device that never answers these
// queries costs neither time nor memory for them.
std::uint8_t* zeroedBuffer(std::size_t size) {
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!buffer) throw std::bad_alloc();
    return buffer;
}

std::uint8_t* argumentsBuffer() {
    static const std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        zeroedBuffer(kArgumentsBufferSize), &std::free);
    return buffer.get();
}

// The zero-terminated text from an offset of a buffer, never reading past its end.
std::string textAt(const std::uint8_t* buffer, std::size_t size, std::size_t offset) {
    if (offset >= size) return {};
    const auto* start = reinterpret_cast<const char*>(buffer + offset);
    return std::string(start, strnlen(start, size - offset));
}

}  // namespace

std::uint32_t csStatusOfPid(std::int32_t pid) {
    std::uint32_t status = 0;
    if (darwin::csops(pid, darwin::CS_OPS_STATUS, &status, sizeof status) != 0) return 0;
    return status;
}

std::optional<std::string> csIdentityOfPid(std::int32_t pid) {
    std::uint8_t buffer[kIdentityBufferSize] = {};
    if (darwin::csops(pid, darwin::CS_OPS_IDENTITY, buffer, sizeof buffer) != 0)
        return std::nullopt;
    return textAt(buffer, sizeof buffer, 8);
}

std::optional<CdHash> csCdHashOfPid(std::int32_t pid) {
    CdHash hash{};
    if (darwin::csops(pid, darwin::CS_OPS_CDHASH, hash.data(), hash.size()) != 0)
        return std::nullopt;
    return hash;
}

std::optional<std::string> csEntitlementsTextOfPid(std::int32_t pid) {
    std::uint8_t* buffer = argumentsBuffer();
    std::fill_n(buffer, kArgumentsBufferSize, 0);
    if (darwin::csops(pid, darwin::CS_OPS_ENTITLEMENTS_BLOB, buffer, kArgumentsBufferSize) != 0) {
        return std::nullopt;
    }
    return textAt(buffer, kArgumentsBufferSize, 8);
}

std::optional<Bytes> csBlobOfPid(std::int32_t pid) {
    // The copy holds the SuperBlob's own length rather than the whole buffer, so a table of many
    // processes stays small. What an earlier process left in the buffer is cleared first, so no
    // copy carries another process's bytes.
    static const std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        zeroedBuffer(kBlobBufferSize), &std::free);
    static std::size_t used = 0;
    std::fill_n(buffer.get(), used, 0);
    used = 0;
    if (darwin::csops(pid, darwin::CS_OPS_BLOB, buffer.get(), kBlobBufferSize) != 0)
        return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t i = 4; i < 8; ++i)
        length = (length << 8) | buffer.get()[i];
    used = std::min<std::size_t>(std::max<std::size_t>(length, 8), kBlobBufferSize);
    return Bytes(buffer.get(), buffer.get() + used);
}

std::optional<std::string> executablePathOfPid(std::int32_t pid) {
    std::uint8_t* buffer = argumentsBuffer();
    std::size_t size = kArgumentsBufferSize;
    const int name[] = {darwin::CTL_KERN, darwin::KERN_PROCARGS2, pid};
    if (darwin::sysctl(name, 3, buffer, &size, nullptr, 0) == -1) return std::nullopt;
    return textAt(buffer, size, 4);
}

std::optional<std::string> pathForIdentity(const std::string& identity) {
    const auto& map = identifiersMap();
    if (!map) return std::nullopt;
    const Value* path = map->find(identity);
    if (!path || !path->asString()) return std::nullopt;
    return path->asString()->substr(0, 4095);
}

std::string processTypeOfPid(std::int32_t pid) {
    darwin::cpu_type_t type = 0;
    std::size_t size = sizeof type;
    const int name[] = {darwin::CTL_UNSPEC, darwin::PROC_CPUTYPE, pid};
    darwin::sysctl(name, 3, &type, &size, nullptr, 0);
    return processTypeText(type);
}

}  // namespace tarnwick
