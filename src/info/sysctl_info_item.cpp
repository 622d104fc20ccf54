/*
 * Reads kernel variables by name and formats each by its type number. load makes one item per
 * table entry; details then decides between the stored text and a new reading, and readValue sends
 * the type to a number, text or record reader. Records are fetched whole as bytes and decoded at
 * fixed little-endian offsets by the small text functions. Only dynamic items read again once they
 * have a text.
 */
#include "info/sysctl_info_item.hpp"

#include <cstring>
#include <vector>

#include "core/formatters.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "platform/darwin.hpp"
#include "platform/records.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SysctlInfoItem", &SysctlInfoItem::load);

// The value starts at zero and the call's status is not looked at, so a variable the kernel does
// not know reads as 0. T has to be at least as wide as the stored number.
template <typename T>
T readNumber(const std::string& name) {
    T value = 0;
    std::size_t size = sizeof value;
    darwin::sysctlbyname(name.c_str(), &value, &size, nullptr, 0);
    return value;
}

// An unsigned number in the width the device stores it in: a memory size above 4 GiB stays
// whole where the device keeps it in 8 bytes.
std::uint64_t readUnsigned(const std::string& name) {
    std::size_t size = 0;
    if (darwin::sysctlbyname(name.c_str(), nullptr, &size, nullptr, 0) != 0) return 0;
    // A variable reported as 4 bytes is read as 32 bits and one of 8 bytes as 64 bits.
    return size >= 8 ? readNumber<std::uint64_t>(name) : readNumber<std::uint32_t>(name);
}

// Queries a record into a zeroed buffer; nothing when the kernel refuses or gives fewer bytes
// than the record holds.
std::optional<std::vector<std::uint8_t>> readRecordBytes(const std::string& name,
                                                         std::size_t size) {
    std::vector<std::uint8_t> record(size, 0);
    std::size_t length = size;
    // The call overwrites length with the number of bytes it delivered, which is why it is kept
    // apart from the size asked for.
    if (darwin::sysctlbyname(name.c_str(), record.data(), &length, nullptr, 0) < 0)
        return std::nullopt;
    if (length < size) return std::nullopt;
    return record;
}

// Days, hours and minutes since boot. A boot time that cannot be (before 1970, in the future,
// or more than a century ago) shows "--" rather than numbers that overflow.
std::string uptimeText(const std::uint8_t* record) {
    // This is 3,162,240,000 seconds, more than a signed 32-bit int holds, hence the LL on the
    // first factor.
    constexpr std::int64_t kCentury = 100LL * 366 * 86400;
    const auto bootSeconds = getLittleEndian<std::int64_t>(record, 0);
    const std::int64_t now = darwin::time(nullptr);
    if (bootSeconds <= 0 || bootSeconds > now || now - bootSeconds > kCentury) return "--";
    const std::int64_t s = now - bootSeconds;
    // The parts are not padded: 93,784 seconds give "1 days, 2:3", from 93784 / 86400 = 1, 7384 /
    // 3600 = 2 and 184 / 60 = 3.
    return format("%lld days, %lld:%lld", static_cast<long long>(s / 86400),
                  static_cast<long long>(s % 86400 / 3600), static_cast<long long>(s % 3600 / 60));
}

std::string clockText(const std::uint8_t* record) {
    const auto field = [&](std::size_t offset) {
        return getLittleEndian<std::int32_t>(record, offset);
    };
    // The 32-bit fields are printed in a different order from the one they are stored in, so the
    // offsets must not be sorted.
    return format("%d Hz, %dHz, %d Hz, %d, %d", field(0), field(16), field(12), field(4), field(8));
}

// The kernel stores the three averages as fixed-point integers with a common scale at offset 16: a
// raw 3072 with scale 2048 shows as 1.50. A scale of 0 cannot be divided by and shows "--".
Text loadText(const std::uint8_t* record) {
    const auto scale = static_cast<double>(getLittleEndian<std::int64_t>(record, 16));
    if (scale == 0) return "--";
    const auto average = [&](std::size_t offset) {
        return static_cast<double>(getLittleEndian<std::uint32_t>(record, offset)) / scale;
    };
    return format("%.2f, %.2f, %.2f", average(0), average(4), average(8));
}

// The record holds the total at offset 0, the available bytes at 8 and the used bytes at 16, while
// the text starts with the available ones.
std::string swapText(const std::uint8_t* record) {
    const auto bytes = [&](double value) { return readable_bytes(value); };
    const auto u64 = [&](std::size_t offset) {
        return static_cast<double>(getLittleEndian<std::uint64_t>(record, offset));
    };
    return format("av: %@ enc: %@ ps: %@\n used: %@ total: %@", bytes(u64(8)),
                  bytes(getLittleEndian<std::int32_t>(record, 28)),
                  bytes(getLittleEndian<std::uint32_t>(record, 24)), bytes(u64(16)), bytes(u64(0)));
}

}  // namespace

SysctlInfoItem::SysctlInfoItem(std::string sysctl, std::string title, int type, bool dynamic)
    : sysctl_(std::move(sysctl)), type_(type) {
    // An untitled variable is shown under its kernel name. The member is read because the
    // parameter has already been moved from.
    setTitle(title.empty() ? sysctl_ : title);
    setDynamic(dynamic);
}

void SysctlInfoItem::load() {
    for (const auto& [name, entry] : *table().asDictionary()) {
        const Value* type = entry.find("type");
        // Title and type are dereferenced unchecked, so each table entry must have both. For
        // "dynamic" the mere presence of the key counts, not its value.
        addInfoItemToRegistry(std::make_shared<SysctlInfoItem>(
            name, *entry.find("title")->asString(), static_cast<int>(*type->asInteger()),
            entry.find("dynamic") != nullptr));
    }
}

Text SysctlInfoItem::uuid() {
    return itemIdentifier("vexmoor.infoItem.sysctl", sysctl_);
}

Text SysctlInfoItem::details() {
    // A static item keeps its first text, including one given through setDetails.
    if (!dynamic() && value_) return value_;
    // The cast turns a negative type into a huge number, so one comparison rejects both ends: -1
    // becomes 4294967295.
    if (static_cast<unsigned>(type_) > 7) {
        value_ = "--";
        return value_;
    }
    // A reading that gives nothing leaves the previous text in place. If there was none, the
    // result is empty and the next call tries again.
    if (Text text = readValue()) value_ = std::move(text);
    return value_;
}

// Types 3 and 4 ask for the stored width first, while 5 and 6 always read 64 bits. The default
// branch serves type 7, as details lets nothing higher or negative through.
Text SysctlInfoItem::readValue() {
    switch (type_) {
        case 0:
            return format("%d", readNumber<std::int32_t>(sysctl_));
        case 1:
            return readText();
        case 2:
            return readRecord();
        case 3:
            return readable_bytes(static_cast<double>(readUnsigned(sysctl_)));
        case 4:
            return readable_hz(static_cast<double>(readUnsigned(sysctl_)));
        case 5:
            return readable_bytes(static_cast<double>(readNumber<std::uint64_t>(sysctl_)));
        case 6:
            return readable_hz(static_cast<double>(readNumber<std::uint64_t>(sysctl_)));
        default:
            return format("%llu", readNumber<std::uint64_t>(sysctl_));
    }
}

Text SysctlInfoItem::readText() {
    std::size_t size = 0;
    darwin::sysctlbyname(sysctl_.c_str(), nullptr, &size, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::vector<char> buffer(size, 0);
    darwin::sysctlbyname(sysctl_.c_str(), buffer.data(), &size, nullptr, 0);
    // The text ends at its first zero byte, or at the delivered length if it has none, so the
    // search never leaves the buffer.
    const std::string text(buffer.data(), strnlen(buffer.data(), std::min(size, buffer.size())));
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

Text SysctlInfoItem::readRecord() {
    struct Record {
        const char* name;
        std::size_t size;
    };
    static constexpr Record kRecords[] = {{"kern.boottime", darwin::kTimevalSize},
                                          {"kern.clockrate", darwin::kClockinfoSize},
                                          {"vm.loadavg", darwin::kLoadavgSize},
                                          {"vm.swapusage", darwin::kSwapUsageSize},
                                          {"net.inet.tcp.stats", darwin::kTcpStatsSize}};
    // The name selects both the record size and the decoder. A type 2 variable that is not in the
    // list gives no text.
    for (const Record& record : kRecords) {
        if (sysctl_ != record.name) continue;
        const auto bytes = readRecordBytes(sysctl_, record.size);
        // Handled ahead of the common failure test because this record also logs when it cannot be
        // read.
        if (sysctl_ == "net.inet.tcp.stats") {
            if (!bytes) {
                NSLog("error with sysctl");
                return "--";
            }
            return format("tx: %@, rx: %@",
                          readable_bytes(static_cast<double>(getLittleEndian<std::uint64_t>(
                              bytes->data(), darwin::kTcpSentBytesOffset))),
                          readable_bytes(static_cast<double>(getLittleEndian<std::uint64_t>(
                              bytes->data(), darwin::kTcpReceivedBytesOffset))));
        }
        // A record the device cannot give shows "--" rather than a zeroed record's numbers.
        if (!bytes) return "--";
        if (sysctl_ == "kern.boottime") return uptimeText(bytes->data());
        if (sysctl_ == "kern.clockrate") return clockText(bytes->data());
        if (sysctl_ == "vm.loadavg") return loadText(bytes->data());
        // Reached only by the swap record, the last one left. A record added to the list needs its
        // own test above this line.
        return swapText(bytes->data());
    }
    return std::nullopt;
}

}  // namespace tarnwick
