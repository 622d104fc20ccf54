#include "support/test_support.hpp"

#include <algorithm>

#include "foundation/process_wide.hpp"

namespace tarnwick::testing {

std::optional<Bytes> FakeDevice::sysctlValue(std::string_view name) {
    ++sysctlQueries[std::string(name)];
    const auto it = sysctl.find(name);
    if (it == sysctl.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::uint32_t>> FakeDevice::processorLoadTicks() {
    ++tickQueries;
    return ticks;
}

std::optional<VmStatistics> FakeDevice::vmStatistics() {
    ++vmQueries;
    return vm;
}

std::optional<FileType> FakeDevice::fileType(const std::string& path, bool) {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
}

void TarnwickTest::SetUp() {
    resetProcessWideState();
    log = std::make_shared<MemoryLog>();
    Log::setSink(log);
    clock = std::make_shared<ManualClock>();
    Clock::setCurrent(clock);
    device = std::make_shared<FakeDevice>();
    setCurrentDevice(device);
}

void TarnwickTest::TearDown() {
    resetProcessWideState();
    Clock::setCurrent(nullptr);
    setCurrentDevice(nullptr);
    Log::setSink(std::make_shared<MemoryLog>());
}

int TarnwickTest::countLog(const std::string& line) const {
    return static_cast<int>(std::count(log->lines.begin(), log->lines.end(), line));
}

void TarnwickTest::load(std::initializer_list<void (*)()> hooks) {
    for (auto hook : hooks)
        hook();
}

std::string fixture(const std::string& name) {
    return std::string(TARNWICK_FIXTURES) + "/" + name;
}
std::string sampleDevice(const std::string& name) {
    return std::string(TARNWICK_DEVICES) + "/" + name;
}

}  // namespace tarnwick::testing
