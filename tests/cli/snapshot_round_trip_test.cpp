// What `snapshot` records must replay: every sample device, recorded again, reads back and its
// facts say what they said of the original (the recording asked what they ask), and a device
// that has no application process of its own reads back too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/bounded_file.hpp"
#include "foundation/property_list.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Records the device file again and replays the recording; the replay's outcome.
testing::Outcome recordAndReplay(const fs::path& device, const fs::path& folder) {
    const std::string binary = testing::quoted(TARNWICK_BINARY);
    const std::string recorded =
        testing::quoted((folder / ("again-" + device.filename().string())).string());
    const auto record =
        testing::shell(binary + " snapshot --samples 1 --device " +
                       testing::quoted(device.string()) + " -o " + recorded + " 2>&1");
    if (record.status != 0) return record;
    const auto shown = testing::shell(binary + " show about --device " + recorded + " 2>&1");
    if (shown.status != 0) return shown;
    const auto facts = [&](const std::string& file) {
        return testing::shell(binary + " facts --device " + file + " 2>&1").out;
    };
    if (facts(testing::quoted(device.string())) != facts(recorded))
        return {1, "the recording's facts differ from the original's"};
    return shown;
}

TEST(SnapshotRoundTrip, EverySampleDeviceAndOneWithoutAnApplicationReadBack) {
    const fs::path folder =
        fs::temp_directory_path() / ("tarnwick-round-trip-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> devices;
    for (const auto& entry : fs::directory_iterator(TARNWICK_DEVICES)) {
        if (entry.path().extension() == ".plist") devices.push_back(entry.path());
    }
    ASSERT_FALSE(devices.empty());
    // A device with no application process: its recording names no application pid.
    Value stripped = parsePropertyList(
        readBoundedFile(testing::sampleDevice("iphone6s-stock.plist"), 64u << 20));
    std::erase_if(*stripped.asDictionary(),
                  [](const auto& entry) { return entry.first == "application"; });
    const fs::path withoutApplication = folder / "no-application.plist";
    std::ofstream(withoutApplication) << toXmlPropertyList(stripped);
    devices.push_back(withoutApplication);
    for (const fs::path& device : devices) {
        const auto replayed = recordAndReplay(device, folder);
        EXPECT_EQ(replayed.status, 0) << device << ": " << replayed.out;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarnwick
