/*
 * Fills the overview screen once its view has loaded: the fixed table below pairs section headers
 * with item identifiers, and the base class turns it into rows, refreshes and selection. The
 * registrar makes the screen creatable by its class name.
 */
#include "ui/overview_table_view_controller.hpp"

namespace tarnwick {
namespace {
const ViewControllerClasses::Registrar kRegistrar("OverviewTableViewController", [] {
    return std::make_shared<OverviewTableViewController>();
});
}  // namespace

void OverviewTableViewController::viewDidLoad() {
    AbstractTableViewController::viewDidLoad();
    setTitle("Overview");
    // Headers and identifiers stand in display order. A misspelt identifier raises no error: it
    // counts as unregistered, and its row is simply missing.
    buildSections({
        {"CPU",
         {"vexmoor.infoItem.cpu.graph", "vexmoor.infoItem.cpu.user", "vexmoor.infoItem.cpu.idle",
          "vexmoor.infoItem.cpu.total", "vexmoor.infoItem.cpu.load"}},
        {"MEMORY",
         {"vexmoor.infoItem.memory.graph", "vexmoor.infoItem.memory.wire",
          "vexmoor.infoItem.memory.active", "vexmoor.infoItem.memory.inactive",
          "vexmoor.infoItem.memory.other", "vexmoor.infoItem.memory.free",
          "vexmoor.infoItem.memory.total"}},
        {"DISK",
         {"vexmoor.infoItem.disk.graph", "vexmoor.infoItem.disk.used", "vexmoor.infoItem.disk.free",
          "vexmoor.infoItem.disk.total"}},
        {"PROCESS LIST", {"vexmoor.infoItem.ProcessList"}},
        {"SECURITY",
         {"vexmoor.infoItem.JailBreak", "vexmoor.infoItem.ZozezuList",
          "vexmoor.infoItem.PartialRun"}},
    });
}

}  // namespace tarnwick
