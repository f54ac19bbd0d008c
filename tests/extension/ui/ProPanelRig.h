// The main screen of Orvane Pro's window over a sample plug-in whose panels' programs are loaded, in a
// window of 1024 x 335 on the tests' stepped clock.
#pragma once

#include <gtest/gtest.h>

#include "extension/ui/OrvaneProSample.h"
#include "extension/ui/OrvaneProScreens.h"
#include "platform/ui/Window.h"
#include "tests/support/UiTestSupport.h"

namespace orvane::testing {

struct ProPanelRig {
    UiTestClock clock;
    lv2ui::SamplePlugin plugin;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<lv2ui::OrvaneAudioUnitViewController> root;
    // With program `current` of the panels' sample loaded.
    explicit ProPanelRig(std::size_t current) {
        lv2ui::FillPanelSample(plugin);
        plugin.sendEverything(current);
        root = std::make_shared<lv2ui::OrvaneAudioUnitViewController>(plugin.remote.get(),
                                                                      lv2ui::PanelFactory{}, false);
        window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 1024, 335});
        window->setRootViewController(root);
        window->layoutNow();
        root->view()->layoutNow();
    }
    ~ProPanelRig() {
        window->setRootViewController(nullptr);
        root.reset();
    }
    // The panel the main screen shows.
    template <class Panel> Panel& panel() {
        auto* p = dynamic_cast<Panel*>(root->mainVc()->panel(root->mainVc()->instrumentType()).get());
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Sets a public parameter from the plug-in's side (a host's automation).
    void report(std::int32_t type, std::int32_t index, float value) {
        const std::int32_t i = plugin.parameterIndex(type, index);
        ASSERT_GE(i, 0) << type << "/" << index;
        plugin.remote->receiveParameter(static_cast<std::size_t>(i), value);
    }
};

} // namespace orvane::testing
