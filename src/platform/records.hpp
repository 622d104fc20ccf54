#pragma once

// Builds the platform's kernel records byte for byte (little-endian, the device's own order).

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/device.hpp"

namespace tarnwick {

template <typename T>
void putLittleEndian(Bytes& record, std::size_t offset, T value) {
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(record.data() + offset, &value, sizeof value);
}

template <typename T>
T getLittleEndian(const std::uint8_t* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

Bytes timevalRecord(std::int64_t seconds, std::int32_t microseconds);
Bytes clockinfoRecord(std::int32_t hz, std::int32_t tick, std::int32_t tickadj, std::int32_t stathz,
                      std::int32_t profhz);
// Averages as fixed-point numbers of the given scale.
Bytes loadavgRecord(const std::array<double, 3>& averages, std::int64_t scale);
Bytes swapUsageRecord(std::uint64_t total, std::uint64_t available, std::uint64_t used,
                      std::uint32_t pageSize, bool encrypted);
Bytes tcpStatsRecord(std::uint64_t sentBytes, std::uint64_t receivedBytes);
// An integer in 4 bytes when it fits a signed 32-bit number, otherwise in 8.
Bytes integerValue(std::int64_t value);
Bytes integerValue(std::int64_t value, std::size_t width);
// Text with its terminating zero byte.
Bytes textValue(std::string_view text);
// A code-signing blob as the kernel hands it out: big-endian magic and length, then the payload.
Bytes codeSigningBlob(std::uint32_t magic, std::string_view payload);
// The identity blob: no magic, the text and its terminating zero.
Bytes identityBlob(std::string_view identity);

}  // namespace tarnwick
