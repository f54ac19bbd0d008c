/*
 * Builds the macro page and the keyboard for a plug-in component. The page is returned as a plain
 * view controller, with two handlers that pass notifications on to its concrete type.
 */
#include "app/developer/DeveloperMacroPage.h"

#include "app/developer/macro/BramelMockKeyboardViewController.h"
#include "app/developer/macro/PXMockMacroViewController.h"

namespace vesk::morv {

// A null component gives the page a null plug-in, and a context without a gate is replaced by
// MacroEditGate::none().
DeveloperMacroPage makeDeveloperMacroPage(AppPluginComponent* plugin, const DeveloperHostContext& context) {
    auto page =
        std::make_shared<PXMockMacroViewController>(plugin != nullptr ? plugin->plugin.get() : nullptr,
                                                    context.gate ? context.gate : MacroEditGate::none());
    // Weak, so that holding the handlers does not keep the page alive; once it is gone they do
    // nothing.
    std::weak_ptr<PXMockMacroViewController> weak = page;
    return {page,
            [weak](const orvane::platform::foundation::Notification& note) {
                if (auto p = weak.lock())
                    p->macroUpdated(note);
            },
            [weak](const orvane::platform::foundation::Notification& note) {
                if (auto p = weak.lock())
                    p->pluginParameterUpdated(note);
            }};
}

std::shared_ptr<orvane::platform::ui::ViewController>
makeDeveloperKeyboard(AppPluginComponent* plugin, const DeveloperHostContext& context) {
    return std::make_shared<BramelMockKeyboardViewController>(plugin, context.engine);
}

} // namespace vesk::morv
