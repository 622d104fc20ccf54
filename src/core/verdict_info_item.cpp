/*
 * Gives an overview row its verdict by one of two routes: a device whose answers change is read
 * through the shared ShownVerdicts, and otherwise the text is kept in the item's own details.
 */
#include "core/verdict_info_item.hpp"

#include "core/verdicts.hpp"
#include "platform/device.hpp"

namespace tarnwick {

bool VerdictInfoItem::dynamic() {
    return hasCurrentDevice() && currentDevice().answersChange();
}

bool VerdictInfoItem::valueIsSlow() {
    if (dynamic()) {
        const ShownVerdicts& shown = ShownVerdicts::instance();
        return !shown.awaited() && !shown.verdict(usage_);
    }
    const Text cached = InfoItem::details();
    return !cached || cached->empty();
}

Text VerdictInfoItem::details() {
    if (dynamic()) {
        ShownVerdicts& shown = ShownVerdicts::instance();
        if (shown.awaited()) return "…";
        if (auto verdict = shown.verdict(usage_)) return verdict;
        // Stores its result in ShownVerdicts, so the next read finds it there and does not
        // evaluate again.
        publishVerdict(usage_);
        return shown.verdict(usage_);
    }
    const Text cached = InfoItem::details();
    if (cached && !cached->empty()) return cached;
    setDetails(shownVerdictOfUsage(usage_));
    return InfoItem::details();
}

}  // namespace tarnwick
