/*
 * Registers the delegate's factory under the name that applicationMain passes on.
 */
#include "ui/app_delegate.hpp"

namespace tarnwick {
namespace {
const ApplicationDelegateClasses::Registrar kRegistrar("AppDelegate", [] {
    return std::make_shared<AppDelegate>();
});
}  // namespace
}  // namespace tarnwick
