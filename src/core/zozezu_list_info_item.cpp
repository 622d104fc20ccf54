/*
 * Registers an information row at load time and works out its verdict lazily. The first read of
 * the details evaluates the facts of one usage until one is false, then stores the text in the
 * base class, where later reads and the slowness check find it.
 */
#include "core/zozezu_list_info_item.hpp"

#include "core/artefact_manager.hpp"
#include "core/fact_evaluation.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("ZozezuListInfoItem", &ZozezuListInfoItem::load);
}  // namespace

ZozezuListInfoItem::ZozezuListInfoItem() {
    setUuid("vexmoor.infoItem.ZozezuList");
    setTitle("Anomalies");
    setPreferedSection("Security");
    setSegue("ZozezuListSegue");
}

void ZozezuListInfoItem::load() {
    addInfoItemToRegistry(std::make_shared<ZozezuListInfoItem>());
}

// Asks the base class, since this class's own details() would run the evaluation.
bool ZozezuListInfoItem::valueIsSlow() {
    const Text cached = InfoItem::details();
    return !cached || cached->empty();
}

Text ZozezuListInfoItem::details() {
    const Text cached = InfoItem::details();
    if (cached && !cached->empty()) return cached;
    // Stands when the list is null or every fact holds.
    setDetails("No anomaly detected");
    const FactEvaluation evaluation;
    if (const auto* facts = ArtefactManager::getAllArtefactsForUsage(kAnomalyUsage)) {
        for (const auto& [identifier, artefact] : *facts) {
            if (!ArtefactManager::getFactForArtefact(identifier)) {
                NSLog("Fact %@ is False, seems fishi.", identifier);
                setDetails("Anomaly detected");
                break;
            }
        }
    }
    return InfoItem::details();
}

}  // namespace tarnwick
