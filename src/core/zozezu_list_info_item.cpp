/*
 * Registers, through a load hook, an Anomalies row for the Security section; its verdict comes
 * from the base class, and the constructor sets only its usage and presentation.
 */
#include "core/zozezu_list_info_item.hpp"

#include "core/artefact.hpp"
#include "foundation/load_phase.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("ZozezuListInfoItem", &ZozezuListInfoItem::load);
}  // namespace

ZozezuListInfoItem::ZozezuListInfoItem() : VerdictInfoItem(kAnomalyUsage) {
    setUuid("vexmoor.infoItem.ZozezuList");
    setTitle("Anomalies");
    setPreferedSection("Security");
    setSegue("ZozezuListSegue");
}

void ZozezuListInfoItem::load() {
    addInfoItemToRegistry(std::make_shared<ZozezuListInfoItem>());
}

}  // namespace tarnwick
