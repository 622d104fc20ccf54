/*
 * Registers the screen by class name and supplies its four sections on load; rows, refresh and
 * selection come from AbstractTableViewController.
 */
#include "ui/details_table_view_controller.hpp"

namespace tarnwick {
namespace {
const ViewControllerClasses::Registrar kRegistrar("DetailsTableViewController", [] {
    return std::make_shared<DetailsTableViewController>();
});
}  // namespace

void DetailsTableViewController::viewDidLoad() {
    AbstractTableViewController::viewDidLoad();
    setTitle("Details");
    // The order here is the display order. The lookup happens once, during load: an identifier
    // without an item at that moment is dropped, and this class does not ask for it again. A
    // header stays even if none of its identifiers resolves, and its section then has zero rows. A
    // misspelt identifier therefore shows up as a missing row, not as an error.
    buildSections({
        {"DEVICE INFORMATION",
         {"vexmoor.infoItem.sysctl.hw.machine", "vexmoor.infoItem.sysctl.hw.model",
          "vexmoor.infoItem.sysctl.kern.hostname"}},
        {"OPERATING SYSTEM",
         {"vexmoor.infoItem.system.system", "vexmoor.infoItem.sysctl.kern.version",
          "vexmoor.infoItem.sysctl.kern.osrelease", "vexmoor.infoItem.sysctl.kern.osrevision",
          "vexmoor.infoItem.sysctl.kern.maxvnodes", "vexmoor.infoItem.sysctl.kern.maxproc",
          "vexmoor.infoItem.sysctl.kern.maxfiles", "vexmoor.infoItem.sysctl.kern.argmax",
          "vexmoor.infoItem.sysctl.kern.securelevel", "vexmoor.infoItem.sysctl.kern.hostid",
          "vexmoor.infoItem.sysctl.kern.posix1version", "vexmoor.infoItem.sysctl.kern.boottime"}},
        {"CPU INFORMATION",
         {"vexmoor.infoItem.system.processor", "vexmoor.infoItem.sysctl.hw.ncpu",
          "vexmoor.infoItem.sysctl.hw.byteorder", "vexmoor.infoItem.sysctl.hw.cachelinesize",
          "vexmoor.infoItem.sysctl.hw.l1icachesize", "vexmoor.infoItem.sysctl.hw.l1dcachesize",
          "vexmoor.infoItem.sysctl.hw.l2cachesize", "vexmoor.infoItem.sysctl.hw.tbfrequency"}},
        {"MEMORY",
         {"vexmoor.infoItem.sysctl.hw.physmem", "vexmoor.infoItem.sysctl.hw.usermem",
          "vexmoor.infoItem.sysctl.hw.memsize", "vexmoor.infoItem.variable.vm_kernel_page_size",
          "vexmoor.infoItem.variable.vm_page_size", "vexmoor.infoItem.sysctl.vm.swapusage"}},
    });
}

}  // namespace tarnwick
