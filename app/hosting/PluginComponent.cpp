/*
 * Builds a component in two steps, because the edit interface holds on to the component it belongs
 * to and can be attached only once that exists.
 */
#include "app/hosting/PluginComponent.h"

namespace vesk::morv {

std::unique_ptr<AppPluginComponent> makePluginComponent(const std::string& name,
                                                        std::unique_ptr<Generator<float>> generator) {
    auto component = std::make_unique<AppPluginComponent>(
        std::make_unique<AppPluginControllable>(name, std::move(generator)),
        std::make_unique<MockEditInterface>(), std::make_unique<PXMockController>());
    component->editInterface->attach(component.get());
    return component;
}

} // namespace vesk::morv
