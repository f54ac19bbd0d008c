// What the developer screens are given by the host that shows them: the engine and the plug-in
// factory (the mock studio), the file operations (output stop and start, archives), the notification
// centre the engine's events arrive on, and how a structural edit of an instance is paused.
#pragma once

#include "app/developer/DeveloperScreenKit.h"
#include "app/developer/macro/MacroEditGate.h"
#include "app/hosting/PluginComponent.h"

#include <functional>
#include <memory>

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
    // Stops the output that renders the instances around a structural edit (none: edits run at once).
    std::shared_ptr<MacroEditGate> gate;

    orvane::platform::foundation::NotificationCenter& notificationCenter() const;
    // The structural edit of an instance through the gate.
    developer::StructuralEdit pause(AppPluginComponent* plugin) const;
};

} // namespace vesk::morv
