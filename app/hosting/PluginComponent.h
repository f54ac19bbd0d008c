// One plug-in instance of the app: its controllable (generator, macro controller, rings), its edit
// interface and its controller value store, and the base name of the last program archive imported
// into it. Screens read parameters through it; everything else goes through `plugin`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/hosting/EditInterface.h"
#include "app/hosting/PXController.h"
#include "app/hosting/PluginMacroControllable.h"

namespace vesk::morv {

template <class P, class E, class C> struct PluginComponent {
    PluginComponent(std::unique_ptr<P> controllable, std::unique_ptr<E> edit, std::unique_ptr<C> store)
        : plugin(std::move(controllable)), editInterface(std::move(edit)), controller(std::move(store)) {}

    PluginComponent(const PluginComponent&) = delete;
    PluginComponent& operator=(const PluginComponent&) = delete;

    // The generator's parameter description, value (0..1) and display text by parameter id.
    bool getParameterDescription(std::int32_t id, ParameterDescription& out) const {
        return plugin->generator->getParameterDescription(id, out);
    }
    float getParameter(std::int32_t id) const { return plugin->generator->getParameter(id); }
    std::string getParameterDisplay(std::int32_t id) const {
        return plugin->generator->getParameterDisplay(id);
    }

    std::unique_ptr<P> plugin;
    std::unique_ptr<E> editInterface;
    std::unique_ptr<C> controller;
    std::string programFileName; // base name of the last imported program archive
};

// A component around a generator with the app's edit interface and an empty value store, the edit
// interface attached to it (what the plug-in creators build).
std::unique_ptr<AppPluginComponent> makePluginComponent(const std::string& name,
                                                        std::unique_ptr<Generator<float>> generator);

} // namespace vesk::morv
