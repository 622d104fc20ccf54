/*
 * Sets the contents of a test device by hand and checks what the info items make of them, as row
 * text or log lines. Rows registered by a static load() are fetched back through InfoItemManager
 * by identifier, while the processor and memory tests build their item directly. The log checks
 * depend on order: the log is cleared after the device is set up and before the item does its
 * work, so what remains comes from that item.
 */
#include "info/system_info_item.hpp"

#include <gtest/gtest.h>

#include "core/info_item_manager.hpp"
#include "info/current_device_info_item.hpp"
#include "info/netstat_info_item.hpp"
#include "info/variable_info_item.hpp"
#include "platform/records.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

class SystemInfoItemTest : public testing::TarnwickTest {
  protected:
    // Erases the board first, because one test calls this repeatedly on the same device and a
    // board left from an earlier call would decide the cases that pass nullopt.
    std::string processorFor(std::optional<std::string> board, std::string product) {
        device->contents().sysctl.erase("hw.model");
        if (board) device->contents().sysctl["hw.model"] = textValue(*board);
        device->contents().uname = UnameFields{"Darwin", "phone", "15.5.0", "", product};
        return SystemInfoItem(1).details().value_or("");
    }
};

TEST_F(SystemInfoItemTest, ProcessorFromBoardThenProductThenUnknown) {
    EXPECT_EQ(processorFor("N71mAP", "iPhone8,1"), "S8003 (A9 TSMC)");
    // This board settles nothing by itself, so the product answers with both makers; N71mAP above
    // decides between them for the same product.
    EXPECT_EQ(processorFor("N99AP", "iPhone8,1"), "S8000 (A9 Samsung) or S8003 (A9 TSMC)");
    EXPECT_EQ(processorFor(std::nullopt, "x86_64"), "iPhone Simulator");
    EXPECT_EQ(processorFor("N99AP", "iPhone9,1"), "Unknown");
    EXPECT_EQ(processorFor(std::nullopt, "AppleTV2,1"), "S5L8930 (A5)");
    EXPECT_EQ(processorFor(std::nullopt, "iPhone3,1"), "S5L8930 (A4)");
    // Matching is case-sensitive: a lower-case product here, and a lower-case board below, find no
    // entry.
    EXPECT_EQ(processorFor(std::nullopt, "iphone8,1"), "Unknown");
    EXPECT_EQ(processorFor("n71map", "iPhone9,1"), "Unknown");
}

TEST_F(SystemInfoItemTest, SystemAndKernelRowsAndIdentifiers) {
    device->contents().sysctl["kern.osrelease"] = textValue("15.5.0");
    SystemInfoItem::load();
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.system.system")->details(),
              "Version 9.3.2 (Build 13F69)");
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.system.kernel")->details(), "15.5.0");
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.system.processor")->title(),
              "Processor");
}

TEST_F(SystemInfoItemTest, PageSizes) {
    device->contents().pageSize = 16384;
    device->contents().kernelPageSize = 4096;
    VariableInfoItem::load();
    // The size is divided by 1024 and shown with one decimal: 16384 / 1024 = 16.0.
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.variable.vm_page_size")->details(),
              "16.0 kB");
    EXPECT_EQ(
        InfoItemManager::getInfoItem("vexmoor.infoItem.variable.vm_kernel_page_size")->details(),
        "4.0 kB");
}

TEST_F(SystemInfoItemTest, MemoryLogCutsEachCountTo32Bits) {
    const auto memoryLog = [&](std::uint32_t usedPages, std::uint32_t freePages) {
        device->contents().pageSize = 16384;
        device->contents().vmSamples = {VmStatistics{}};
        device->contents().vmSamples.front().free_count() = freePages;
        device->contents().vmSamples.front().wire_count() = usedPages;
        clearLog();
        CurrentDeviceInfoItem item;
        return logLines();
    };
    const std::uint32_t gib = 65536;  // pages of 16 KiB in one GiB
    EXPECT_EQ(memoryLog(gib, gib),
              (std::vector<std::string>{"used: 1073741824 free: 1073741824 total: 2147483648",
                                        "TOTAL MEMORY: (null)"}));
    // The sum is 5 GiB, 5368709120 bytes, and loses 4294967296 when cut to 32 bits, which leaves
    // 1073741824. Used and free each fit, so they print whole.
    EXPECT_EQ(memoryLog(3 * gib, 2 * gib)[0],
              "used: 3221225472 free: 2147483648 total: 1073741824");
    // With no sample to give, the fetch fails, yet the item is still built and has an identifier.
    device->contents().vmSamples.clear();
    clearLog();
    CurrentDeviceInfoItem failing;
    EXPECT_EQ(logLines().front(), "Failed to fetch vm statistics");
    EXPECT_EQ(failing.uuid(), "vexmoor.infoItem.currentDevice.(null)");
}

TEST_F(SystemInfoItemTest, NetstatItemsLogTheConnectionListOnceAndShowNothing) {
    NetstatInfoItem::load();
    EXPECT_EQ(InfoItemManager::numberOfInfoItems(), 3);
    // Set after load(), yet its bytes appear in the log below: the list is read when a row is
    // asked for its details.
    device->contents().sysctl["net.inet.tcp.pcblist"] = Bytes{0x18, 0, 0, 0, 0xAB};
    clearLog();
    const auto used = InfoItemManager::getInfoItem("vexmoor.infoItem.netstat.used");
    EXPECT_EQ(used->details(), "");
    EXPECT_EQ(logLines(), std::vector<std::string>{"data = <18000000 ab>"});
    // Every later row of the run shows "" without reading the list again.
    EXPECT_EQ(InfoItemManager::getInfoItem("vexmoor.infoItem.netstat.total")->details(), "");
    EXPECT_EQ(used->details(), "");
    EXPECT_EQ(logLines().size(), 1u);
    EXPECT_EQ(used->color(), Color::greenColor());
    EXPECT_FALSE(InfoItemManager::getInfoItem("vexmoor.infoItem.netstat.graph")->graphic());
}

}  // namespace
}  // namespace tarnwick
