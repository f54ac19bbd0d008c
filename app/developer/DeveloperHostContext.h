// What the developer screens are given by the host that shows them: the engine and the plug-in
// factory (the mock studio), the file operations (output stop and start, archives), the notification
// centre the engine's events arrive on, and how a structural edit of an instance is paused.
#pragma once

#include "app/developer/DeveloperScreenKit.h"
#include "app/hosting/PluginComponent.h"

#include <functional>

namespace orvane::platform::foundation {
class NotificationCenter;
}

namespace vesk::bramel {
class Engine;
}

namespace vesk::morv {

class PXPindleFactory;
class PluginFileOperations;

struct DeveloperHostContext {
    vesk::bramel::Engine* engine = nullptr;
    PXPindleFactory* factory = nullptr;
    PluginFileOperations* files = nullptr;
    orvane::platform::foundation::NotificationCenter* center = nullptr; // the default centre when null
    // The pause of one instance's rendering around a structural edit; edits run at once without it.
    std::function<developer::StructuralEdit(AppPluginComponent*)> pauseFor;

    orvane::platform::foundation::NotificationCenter& notificationCenter() const;
    developer::StructuralEdit pause(AppPluginComponent* plugin) const {
        return pauseFor ? pauseFor(plugin) : developer::StructuralEdit{};
    }
};

} // namespace vesk::morv
