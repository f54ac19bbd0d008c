// A plug-in instance's edit interface: how a developer screen opens the editor of one instance. The
// app has one implementation, MockEditInterface, which builds the developer host's edit screen
// through a creator that the developer host installs (none is installed in builds without it).
#pragma once

#include <functional>
#include <memory>

#include <picojson.h>

namespace vesk::morv {

class EditInterface;
class PXController;
template <class G> class PluginMacroControllable;
template <class P, class E, class C> struct PluginComponent;
template <class S> class Generator;

using AppPluginComponent =
    PluginComponent<PluginMacroControllable<Generator<float>>, EditInterface, PXController>;

// An edit screen for one plug-in instance, owned by whoever asked for it.
class EditViewController {
public:
    virtual ~EditViewController() = default;
};

class EditInterface {
public:
    virtual ~EditInterface() = default;
    // Remembers the component this interface edits (not owned).
    virtual void attach(AppPluginComponent* component) = 0;
    // A new edit screen for the attached component; null when no screen can be built.
    virtual std::unique_ptr<EditViewController> createEditViewController() = 0;
    // The editor's description as a JSON object.
    virtual picojson::object describe() = 0;
};

class MockEditInterface final : public EditInterface {
public:
    using ScreenCreator = std::function<std::unique_ptr<EditViewController>(AppPluginComponent*)>;

    // Installed once by the developer host at start-up (main thread).
    static void setScreenCreator(ScreenCreator creator);

    void attach(AppPluginComponent* component) override { component_ = component; }
    AppPluginComponent* attachedComponent() const { return component_; }
    std::unique_ptr<EditViewController> createEditViewController() override;
    // This editor has no description: always throws picojson's type-mismatch error
    // (std::runtime_error), as reading an object out of an empty JSON value does.
    picojson::object describe() override;

private:
    AppPluginComponent* component_ = nullptr;
};

} // namespace vesk::morv
