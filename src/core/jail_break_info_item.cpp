/*
 * Shows the jailbreak verdict as a row of the Security section, using the base class's details
 * field as the cache: details fills it on demand, and valueIsSlow inspects it.
 */
#include "core/jail_break_info_item.hpp"

#include "core/jail_break_manager.hpp"
#include "foundation/load_phase.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("JailBreakInfoItem", &JailBreakInfoItem::load);
}  // namespace

JailBreakInfoItem::JailBreakInfoItem() {
    setUuid("vexmoor.infoItem.JailBreak");
    setTitle("Jailbreak");
    setPreferedSection("Security");
    setSegue("JBDetectorSeque");
}

void JailBreakInfoItem::load() {
    addInfoItemToRegistry(std::make_shared<JailBreakInfoItem>());
}

bool JailBreakInfoItem::valueIsSlow() {
    // The base read is called explicitly, because the overriding details would start the very
    // computation this method warns about.
    const Text cached = InfoItem::details();
    return !cached || cached->empty();
}

Text JailBreakInfoItem::details() {
    const Text cached = InfoItem::details();
    if (cached && !cached->empty()) return cached;
    // An empty verdict, possible when a matching definition has no title, does not count as
    // cached, so the next read computes it again.
    setDetails(JBDetectorManager().getJailbreakName());
    return InfoItem::details();
}

}  // namespace tarnwick
