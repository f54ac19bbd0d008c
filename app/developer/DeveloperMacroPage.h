// The pages the developer plug-in screen takes from the macro editor: the macro page (with the handlers
// of the two notifications the screen registers it for) and the on-screen keyboard of an instance.
#pragma once

#include "app/developer/DeveloperHostContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace vesk::morv {

struct DeveloperMacroPage {
    std::shared_ptr<orvane::platform::ui::ViewController> page;
    std::function<void(const orvane::platform::foundation::Notification&)> macroUpdated;
    std::function<void(const orvane::platform::foundation::Notification&)> pluginParameterUpdated;
};

DeveloperMacroPage makeDeveloperMacroPage(AppPluginComponent* plugin, const DeveloperHostContext& context);
std::shared_ptr<orvane::platform::ui::ViewController>
makeDeveloperKeyboard(AppPluginComponent* plugin, const DeveloperHostContext& context);

} // namespace vesk::morv
