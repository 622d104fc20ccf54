/*
 * Registers a factory for the about screen under its class name and, once the view has loaded,
 * sets the title and passes buildSections() the fixed sections, each a heading with its item
 * identifiers; the first heading is empty.
 */
#include "ui/about_table_view_controller.hpp"

namespace tarnwick {
namespace {
const ViewControllerClasses::Registrar kRegistrar("AboutTableViewController", [] {
    return std::make_shared<AboutTableViewController>();
});
}  // namespace

void AboutTableViewController::viewDidLoad() {
    AbstractTableViewController::viewDidLoad();
    setTitle("About");
    buildSections({
        {"", {"vexmoor.infoItem.support.image"}},
        {"ABOUT",
         {"vexmoor.infoItem.support.home_page", "vexmoor.infoItem.support.support",
          "vexmoor.infoItem.support.developer"}},
        {"APP INFORMATION",
         {"vexmoor.infoItem.support.app_name", "vexmoor.infoItem.support.version",
          "vexmoor.infoItem.support.build_date"}},
    });
}

}  // namespace tarnwick
