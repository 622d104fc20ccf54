/*
 * Lays out values as the raw byte records that a kernel query would return. The fixed records
 * start as a zero-filled buffer of a size named in darwin.hpp and are filled by putLittleEndian,
 * so bytes that no field covers stay zero. That helper copies as many bytes as its argument's type
 * has and checks no bounds, so argument types and offsets together define the layout. The
 * code-signing blobs differ: their header is written big-endian, byte by byte.
 */
#include "platform/records.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/darwin.hpp"

namespace tarnwick {

Bytes timevalRecord(std::int64_t seconds, std::int32_t microseconds) {
    Bytes record(darwin::kTimevalSize, 0);
    putLittleEndian(record, 0, seconds);
    putLittleEndian(record, 8, microseconds);
    return record;
}

Bytes clockinfoRecord(std::int32_t hz, std::int32_t tick, std::int32_t tickadj, std::int32_t stathz,
                      std::int32_t profhz) {
    Bytes record(darwin::kClockinfoSize, 0);
    putLittleEndian(record, 0, hz);
    putLittleEndian(record, 4, tick);
    putLittleEndian(record, 8, tickadj);
    putLittleEndian(record, 12, stathz);
    putLittleEndian(record, 16, profhz);
    return record;
}

Bytes loadavgRecord(const std::array<double, 3>& averages, std::int64_t scale) {
    Bytes record(darwin::kLoadavgSize, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        const double fixed = std::round(averages[i] * static_cast<double>(scale));
        // Converting a double outside the 32-bit unsigned range is undefined, so the clamp must
        // come before the cast. With scale 2048, an average of 1.5 is stored as 3072 and a
        // negative one as 0.
        const double clamped = std::clamp(fixed, 0.0, 4294967295.0);
        putLittleEndian(record, 4 * i, static_cast<std::uint32_t>(clamped));
    }
    // The averages end at byte 12; the 64-bit scale starts at 16, its natural alignment, and the
    // gap stays zero.
    putLittleEndian(record, 16, scale);
    return record;
}

Bytes swapUsageRecord(std::uint64_t total, std::uint64_t available, std::uint64_t used,
                      std::uint32_t pageSize, bool encrypted) {
    Bytes record(darwin::kSwapUsageSize, 0);
    putLittleEndian(record, 0, total);
    putLittleEndian(record, 8, available);
    putLittleEndian(record, 16, used);
    putLittleEndian(record, 24, pageSize);
    // A bool would fill only one byte; the cast makes the flag a four-byte field.
    putLittleEndian(record, 28, static_cast<std::int32_t>(encrypted ? 1 : 0));
    return record;
}

Bytes tcpStatsRecord(std::uint64_t sentBytes, std::uint64_t receivedBytes) {
    Bytes record(darwin::kTcpStatsSize, 0);
    putLittleEndian(record, darwin::kTcpSentBytesOffset, sentBytes);
    putLittleEndian(record, darwin::kTcpReceivedBytesOffset, receivedBytes);
    return record;
}

Bytes integerValue(std::int64_t value) {
    const bool fits = value >= std::numeric_limits<std::int32_t>::min() &&
                      value <= std::numeric_limits<std::int32_t>::max();
    // 2147483647 still takes 4 bytes, 2147483648 takes 8.
    return integerValue(value, fits ? 4 : 8);
}

Bytes integerValue(std::int64_t value, std::size_t width) {
    // Any width but 4 gives 8 bytes. Width 4 keeps only the low half, so 4294967297 would be
    // stored as 1.
    Bytes record(width == 4 ? 4 : 8, 0);
    if (width == 4) {
        putLittleEndian(record, 0, static_cast<std::int32_t>(value));
    } else {
        putLittleEndian(record, 0, value);
    }
    return record;
}

Bytes textValue(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

Bytes codeSigningBlob(std::uint32_t magic, std::string_view payload) {
    Bytes blob(8 + payload.size(), 0);
    // The length counts the 8-byte header too: a 3-byte payload gives 11, stored as 00 00 00 0B.
    const auto length = static_cast<std::uint32_t>(blob.size());
    for (std::size_t i = 0; i < 4; ++i) {
        blob[i] = static_cast<std::uint8_t>(magic >> (24 - 8 * i));
        blob[4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    std::copy(payload.begin(), payload.end(), blob.begin() + 8);
    return blob;
}

Bytes identityBlob(std::string_view identity) {
    // The zero is appended before the blob is built so that the length in the header counts it.
    return codeSigningBlob(0, std::string(identity) + '\0');
}

}  // namespace tarnwick
