#include "app/panels/InstrumentPanelScreens.h"

#include "app/hosting/TrackUILayer.h"
#include "app/panels/BramelAcousticPianoViewController.h"
#include "app/panels/BramelClavViewController.h"
#include "app/panels/BramelOrganViewController.h"
#include "app/panels/PanelShowcase.h"
#include "controls/BramelPalette.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"

#include <map>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

// The light skin without a program of the light package.
class LightClav final : public BramelClavViewController {
public:
    bool isLightAppearance() const override { return true; }
};

// The organ and piano with their variation names, and a bubble or the variation popover.
class PanelShowcase final : public PanelShowcasePage {
public:
    PanelShowcase(std::shared_ptr<BramelMacroPanel> panel, const std::map<int, int>& values, std::string variation, bool extras)
        : PanelShowcasePage(std::move(panel), values), m_variation(std::move(variation)), m_extras(extras) {}
    void viewDidAppear(bool) override {
        layOut();
        if (auto* organ = dynamic_cast<BramelOrganViewController*>(m_panel.get())) {
            organ->variationButton()->setTitle(m_variation);
            if (m_extras)
                organ->variationButtonPushed();
            else
                organ->presentEditKnobTooltip(organ->levelKnob().get(), 5, 96);
        }
        if (auto* piano = dynamic_cast<BramelAcousticPianoViewController*>(m_panel.get())) {
            piano->variationButton()->setTitle(BramelAcousticPianoViewController::VariationLabel(m_variation));
            if (m_extras) piano->presentEditKnobTooltip(piano->knobOfMacro(1).get(), 1, 90);
        }
        showBubbleFadedIn();
    }

private:
    std::string m_variation;
    bool m_extras;
};

}  // namespace

void RegisterInstrumentPanelScreens(ScreenRegistry& registry) {
    // Fast rotary, vibrato off, chorus C2, some drive, level three quarters.
    const std::map<int, int> organ{{1, 127}, {2, 0}, {3, 76}, {4, 40}, {5, 96}};
    registry.add({"panel-organ", [organ](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<BramelOrganViewController>(), organ, "Full Organ", false);
                  }});
    registry.add({"panel-organ-popover", [organ](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<BramelOrganViewController>(), organ, "Full Organ", true);
                  }});
    registry.add({"panel-ap", [](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<BramelAcousticPianoViewController>(),
                                                             std::map<int, int>{{1, 90}, {2, 50}, {3, 100}, {4, 70}, {5, 30}, {6, 110}},
                                                             "Heavy Touch Piano", true);
                  }});
    const std::map<int, int> clav{{1, 127}, {2, 0}, {3, 127}, {4, 0}, {5, 100}, {6, 40}, {7, 64}};
    registry.add({"panel-clav", [clav](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<BramelClavViewController>(), clav, "", false);
                  }});
    registry.add({"panel-clav-light", [clav](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<LightClav>(), clav, "", false);
                  }});
}

}  // namespace vesk::bramel
