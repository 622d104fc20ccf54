/*
 * Builds the reasons an Answer carries in place of a value; the first two leave applies at its
 * default, true.
 */
#include "platform/answer.hpp"

namespace tarnwick {

Reason notRead(std::string_view what, std::string_view why) {
    return {"not read: " + std::string(what) + ": " + std::string(why)};
}

Reason notRecorded(std::string_view key) {
    return {"not recorded: " + std::string(key)};
}

Reason doesNotApply() {
    return {"does not apply on this device", false};
}

}  // namespace tarnwick
