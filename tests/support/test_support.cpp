#include "support/test_support.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "core/profile.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick::testing {

CountingDevice::CountingDevice() : SnapshotDevice(SnapshotContents{}) {
    // A phone that lets the application list its processes.
    contents().pageSize = 16384;
    contents().osVersion = "Version 9.3.2 (Build 13F69)";
    contents().documents = "/var/mobile/Documents";
    contents().processListing = true;
}

std::optional<Bytes> CountingDevice::sysctlValue(std::string_view name) {
    ++sysctlQueries[std::string(name)];
    return SnapshotDevice::sysctlValue(name);
}

std::optional<std::vector<std::uint32_t>> CountingDevice::processorLoadTicks() {
    ++tickQueries;
    return SnapshotDevice::processorLoadTicks();
}

std::optional<VmStatistics> CountingDevice::vmStatistics() {
    ++vmQueries;
    return SnapshotDevice::vmStatistics();
}

std::optional<Bytes> CountingDevice::codeSigning(std::int32_t pid, CodeSigningQuery query) {
    ++processQueries;
    return SnapshotDevice::codeSigning(pid, query);
}

std::optional<std::vector<std::int32_t>> CountingDevice::processIds() {
    ++listQueries;
    return SnapshotDevice::processIds();
}

void TarnwickTest::SetUp() {
    resetProcessWideState();
    setCurrentProfile(Profile::phone());
    log = std::make_shared<MemoryLog>();
    Log::setSink(log);
    clock = std::make_shared<ManualClock>();
    Clock::setCurrent(clock);
    device = std::make_shared<CountingDevice>();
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

Outcome shell(const std::string& line) {
    FILE* pipe = popen(line.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return {WEXITSTATUS(status), out};
}

std::string thinMachO(std::int32_t cpuType, const std::string& signature) {
    std::string image(signature.empty() ? 32 : 64, '\0');
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            image[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0xFEEDFACF);
    put(4, static_cast<std::uint32_t>(cpuType));
    if (!signature.empty()) {
        put(16, 1);
        put(20, 16);
        put(32, 0x1D);
        put(36, 16);
        put(40, 64);
        put(44, static_cast<std::uint32_t>(signature.size()));
    }
    return image + signature;
}

std::string fixture(const std::string& name) {
    return std::string(TARNWICK_FIXTURES) + "/" + name;
}
std::string sampleDevice(const std::string& name) {
    return std::string(TARNWICK_DEVICES) + "/" + name;
}

}  // namespace tarnwick::testing
