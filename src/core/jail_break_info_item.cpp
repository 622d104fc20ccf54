/*
 * Registers one row whose behaviour comes from the VerdictInfoItem base, built for
 * kJailbreakUsage; the constructor only fills in the row's identifier, title, section and segue.
 */
#include "core/jail_break_info_item.hpp"

#include "core/artefact.hpp"
#include "foundation/load_phase.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("JailBreakInfoItem", &JailBreakInfoItem::load);
}  // namespace

JailBreakInfoItem::JailBreakInfoItem() : VerdictInfoItem(kJailbreakUsage) {
    setUuid("vexmoor.infoItem.JailBreak");
    setTitle("Jailbreak");
    setPreferedSection("Security");
    setSegue("JBDetectorSeque");
}

void JailBreakInfoItem::load() {
    addInfoItemToRegistry(std::make_shared<JailBreakInfoItem>());
}

}  // namespace tarnwick
