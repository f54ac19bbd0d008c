/*
 * Supplies the fallbacks for the context's optional parts: the default centre for a missing one,
 * and an empty wrapper when there is no gate.
 */
#include "app/developer/DeveloperHostContext.h"

#include "platform/foundation/NotificationCenter.h"

namespace vesk::morv {

orvane::platform::foundation::NotificationCenter& DeveloperHostContext::notificationCenter() const {
    return center != nullptr ? *center : orvane::platform::foundation::NotificationCenter::defaultCenter();
}

developer::StructuralEdit DeveloperHostContext::pause(AppPluginComponent*) const {
    if (!gate)
        return {};
    // The captured pointer keeps the gate alive, and `paused` lasts until the edit returns or
    // throws.
    return [gate = gate](const std::function<void()>& edit) {
        const MacroEditGate::Pause paused = gate->pause();
        edit();
    };
}

} // namespace vesk::morv
