// The screenshot tool's page of one instrument panel: the panel fills a page two views deep (as in the
// program screen, so its bubbles have a place) over a track UI layer holding sample values; the flat
// panels' keyboard strips play a scale of the page's own, as the program screen gives them the app's.
#pragma once

#include "app/hosting/TrackUILayer.h"
#include "app/panels/BramelClavViewController.h"
#include "app/panels/BramelMacroPanel.h"
#include "app/widgets/ScaleHost.h"
#include "controls/BramelPalette.h"
#include "core/param/CParameter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScreenCapture.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::bramel {

// Macro values kept in memory (steps 0..127 given per macro index), and the live wheels the
// synthesizer's panels poll: pitch bent up a quarter, modulation at a third.
class PanelShowcaseBackend final : public vesk::dspif::TrackUILayerBackend {
public:
    explicit PanelShowcaseBackend(const std::map<int, int>& values) {
        for (auto [index, value] : values)
            m_values[index] = CParameter::RegulateFromInt(value, 128, 0);
    }
    float GetParameter(std::int32_t index) override { return m_values[index]; }
    void SetParameter(std::int32_t index, float value) override { m_values[index] = value; }
    float GetParameterDirect(std::int32_t) override { return 0; }
    void SetParameterDirect(std::int32_t, float) override {}
    std::string GetName() override { return "showcase"; }
    float GetRealtimeControl(std::int32_t id) override { return id == 3 ? 0.75f : id == 4 ? 0.33f : 0.0f; }

private:
    std::map<int, float> m_values;
};

class PanelShowcasePage : public orvane::platform::ui::ViewController {
public:
    PanelShowcasePage(std::shared_ptr<BramelMacroPanel> panel, const std::map<int, int>& values,
                      vesk::uilayer::BramelProgramLayer* program = nullptr,
                      std::vector<vesk::dspif::UIKnobInfo> knobs = {})
        : m_panel(std::move(panel)), m_backend(values), m_layer(std::move(knobs)), m_program(program),
          m_scaleDefaults("orvane-screens-scale",
                          orvane::platform::ui::screenScratchFolder() / "scale-unsaved.plist"),
          m_scale(nullptr, m_scaleDefaults) {
        m_layer.SetBackend(&m_backend);
        // C Ionian over two octaves (no saved settings read or written).
        m_scale.SetScaleType(1);
        m_scale.SetKey(0);
        m_scale.SetScaleSteps(7);
        m_scale.SetOctaveRange(2);
        m_scale.SetOctavePosition(4);
        m_panel->setScaleHost(&m_scale);
    }
    void loadView() override {
        using namespace orvane::platform::ui;
        auto v = std::make_shared<View>();
        v->setBackgroundColor(BramelColor::backgroundColorWithAlpha(1.0));
        setView(v);
        m_middle = std::make_shared<View>();
        v->addSubview(m_middle);
        m_panel->setUilayer(&m_layer);
        m_panel->setProgramLayer(m_program);
        addChild(m_panel);
        m_middle->addSubview(m_panel->view());
        if (auto* clav = dynamic_cast<BramelClavViewController*>(m_panel.get()))
            clav->updateSkin();
        v->setLayoutHooks({}, [this] {
            m_middle->setFrame(view()->bounds());
            m_panel->view()->setFrame(m_middle->bounds());
        });
    }

protected:
    // Lays the page out now, so bubbles and popovers sit over their controls.
    void layOut() {
        view()->layoutIfNeeded();
        m_panel->view()->layoutIfNeeded();
    }
    // The picture shows the bubble as it stands once faded in.
    void showBubbleFadedIn() {
        if (auto* tip = m_panel->tooltip(); tip && tip->currentView())
            tip->currentView()->backgroundView().layer().removeAllAnimations();
    }

    std::shared_ptr<BramelMacroPanel> m_panel;
    PanelShowcaseBackend m_backend;
    vesk::dspif::TrackUILayer m_layer;
    vesk::uilayer::BramelProgramLayer* m_program;
    orvane::platform::foundation::UserDefaults m_scaleDefaults;
    vesk::zx9app::scale::ScaleHost m_scale;
    std::shared_ptr<orvane::platform::ui::View> m_middle;
};

} // namespace vesk::bramel
