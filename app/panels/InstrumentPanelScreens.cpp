/*
 * Registers named screens that each show one instrument panel with preset knob values. An entry
 * pairs a name with a factory, which builds a panel and wraps it in a PanelShowcase; once that
 * page appears, it sets titles and opens a bubble or popover according to the panel's class. Most
 * entries need only a value map, while the electric piano's variation list runs on a real program
 * layer that is built on first use and then shared.
 */
#include "app/panels/InstrumentPanelScreens.h"

#include "app/hosting/TrackUILayer.h"
#include "app/panels/BramelAcousticPianoViewController.h"
#include "app/panels/BramelClavViewController.h"
#include "app/panels/BramelElectricPianoViewController.h"
#include "app/panels/BramelOrganViewController.h"
#include "app/panels/BramelVAViewController.h"
#include "app/panels/PanelShowcase.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "controls/BramelPalette.h"
#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/KnownPackages.h"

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
    // The map goes from macro number to value. Passing a program layer changes what viewDidAppear
    // does with an electric piano: its title is then left alone and its popover can open.
    PanelShowcase(std::shared_ptr<BramelMacroPanel> panel, const std::map<int, int>& values,
                  std::string variation, bool extras, std::vector<vesk::dspif::UIKnobInfo> knobs = {},
                  vesk::uilayer::BramelProgramLayer* program = nullptr)
        : PanelShowcasePage(std::move(panel), values, program, std::move(knobs)),
          m_variation(std::move(variation)), m_extras(extras) {}
    // Layout comes first, since the bubbles and popovers are attached to controls of the panel.
    // The casts pick the steps for each panel class, and a panel that matches none of them is just
    // laid out. Bubble values are written out here, apart from the value maps, so changing a map
    // does not change its bubble.
    void viewDidAppear(bool) override {
        layOut();
        if (auto* organ = dynamic_cast<BramelOrganViewController*>(m_panel.get())) {
            organ->variationButton()->setTitle(m_variation);
            // For the organ the flag chooses between two displays: the popover when set, the level
            // knob's bubble when not.
            if (m_extras)
                organ->variationButtonPushed();
            else
                organ->presentEditKnobTooltip(organ->levelKnob().get(), 5, 96);
        }
        if (auto* ep = dynamic_cast<BramelElectricPianoViewController*>(m_panel.get())) {
            // The title is set by hand only without a program layer.
            if (!m_program)
                ep->variationButton()->setTitle(
                    BramelElectricPianoViewController::VariationLabel(m_variation));
            // The popover needs a program layer to list. With the flag set but no layer, a bubble
            // on the slider of macro 3 appears instead; without the flag neither is shown.
            if (m_program && m_extras)
                ep->variationButtonPushed();
            else if (m_extras)
                ep->presentEditKnobTooltip(ep->sliderOfMacro(3), 3, 96);
        }
        // This branch ignores both the variation name and the flag: the wheels are brought up to
        // date and macro 5 gets its bubble in any case.
        if (auto* va = dynamic_cast<BramelVAViewController*>(m_panel.get())) {
            va->wheels().updatePitchBendControl();
            va->wheels().updateModWheelControl();
            va->presentEditKnobTooltip(va->knobOfMacro(5), 5, 100);
        }
        if (auto* piano = dynamic_cast<BramelAcousticPianoViewController*>(m_panel.get())) {
            piano->variationButton()->setTitle(
                BramelAcousticPianoViewController::VariationLabel(m_variation));
            if (m_extras)
                piano->presentEditKnobTooltip(piano->knobOfMacro(1).get(), 1, 90);
        }
        showBubbleFadedIn();
    }

private:
    std::string m_variation;
    // What it switches on depends on the panel: popover instead of bubble for the organ, popover
    // or bubble for the electric piano, a bubble for the acoustic piano, nothing for the
    // synthesizer.
    bool m_extras;
};

// The built content's electric piano, its third variation current.
vesk::uilayer::BramelProgramLayer& electricPianoLayer() {
    // Built once, on the first call, and never deleted, so the returned reference stays valid
    // until the program ends. Later calls get the same layer with whatever variation was loaded
    // last, not a fresh one.
    static vesk::voicing::VoicingInstrumentSet* set = [] {
        // The set starts a blank program of the instrument it is made for: the synthesizer's, which has
        // no variations; the electric piano keeps its own.
        auto* s = new vesk::voicing::VoicingInstrumentSet(BramelInstrumentVA);
        auto& layer = s->programLayer();
        // The packages have to be registered before the instrument's variations are counted and
        // loaded, because they supply the content.
        for (const vesk::uilayer::PackageDescriptor& package : vesk::uilayer::GetPackages())
            layer.RegisterPackage(package);
        layer.SetCurrentInstrument(BramelInstrumentEPiano);
        const auto* variations = layer.GetVariationProgramFilter();
        // Indices count from 0, so 2 is the third variation. With only two variations the limit is
        // 2 - 1 = 1 and the last one is loaded instead.
        layer.LoadProgram(variations, std::min(2, layer.GetProgramCount(variations) - 1));
        return s;
    }();
    return set->programLayer();
}

std::vector<vesk::dspif::UIKnobInfo> synthesizerKnobs() {
    // The position in this list is the macro number. Macros start at 1, so a "None" entry fills
    // position 0; without it, "Edit 1" would land on 0 and "Level" on 8 instead of 9.
    std::vector<vesk::dspif::UIKnobInfo> knobs{{"None", 128, 0, true, false, false}};
    for (int i = 1; i <= 8; ++i)
        knobs.push_back({"Edit " + std::to_string(i), 128, 0, false, true, true});
    knobs.push_back({"Level", 128, 0, false, true, false});
    return knobs;
}

} // namespace

// The factories run when a screen is built, long after this function's locals are gone, which is
// why they capture the maps by value. Each run makes a new panel, so two openings share no panel
// state.
void RegisterInstrumentPanelScreens(ScreenRegistry& registry) {
    // Fast rotary, vibrato off, chorus C2, some drive, level three quarters.
    const std::map<int, int> organ{{1, 127}, {2, 0}, {3, 76}, {4, 40}, {5, 96}};
    registry.add({"panel-organ", [organ](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<BramelOrganViewController>(),
                                                             organ, "Full Organ", false);
                  }});
    // Differs from the entry above only in the flag, which brings up the variation popover in
    // place of the level bubble.
    registry.add({"panel-organ-popover", [organ](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<BramelOrganViewController>(),
                                                             organ, "Full Organ", true);
                  }});
    // The flag puts a bubble on macro 1; its fixed value of 90 agrees with this map and has to be
    // changed along with it.
    registry.add({"panel-ap", [](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelAcousticPianoViewController>(),
                          std::map<int, int>{{1, 90}, {2, 50}, {3, 100}, {4, 70}, {5, 30}, {6, 110}},
                          "Heavy Touch Piano", true);
                  }});
    // Key-off on, release 40, treble up, bass down, tremolo at 2, amp off, level 100.
    const std::map<int, int> ep{{1, 127}, {2, 40}, {3, 90}, {4, 30}, {5, 127},
                                {6, 80},  {7, 50}, {8, 0},  {9, 70}, {10, 100}};
    // No program layer is passed, so the flag leads to the bubble on macro 3 and not to the
    // popover.
    registry.add({"panel-ep", [ep](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelElectricPianoViewController>(), ep, "Hard Reed EP", true);
                  }});
    // The empty knob list is spelled out only to reach the program argument behind it.
    // electricPianoLayer is called inside the factory, so its instrument set is not built until
    // this screen is first opened.
    registry.add({"panel-ep-variations", [ep](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelElectricPianoViewController>(), ep, "", true,
                          std::vector<vesk::dspif::UIKnobInfo>{}, &electricPianoLayer());
                  }});
    // The only entry that supplies its own knob infos. They give macro 9 its name, which this
    // panel reads from the knob info, whereas macros 1 to 8 take theirs from the name library.
    registry.add(
        {"panel-synth", [](const ScreenEnvironment&) {
             return std::make_shared<PanelShowcase>(
                 std::make_shared<BramelVAViewController>(),
                 std::map<int, int>{
                     {1, 30}, {2, 100}, {3, 64}, {4, 10}, {5, 90}, {6, 127}, {7, 45}, {8, 80}, {9, 110}},
                 "", false, synthesizerKnobs());
         }});
    registry.add({"panel-ep-flat", [ep](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelFlatElectricPianoViewController>(), ep, "Twinkle FM E.Piano",
                          false);
                  }});
    registry.add({"panel-ap-flat", [](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelFlatAcousticPianoViewController>(),
                          std::map<int, int>{{1, 40}, {2, 70}, {3, 90}, {4, 100}, {5, 20}, {6, 96}},
                          "Light Touch Piano", true);
                  }});
    // The factory's longest variation names, in the box of each form.
    registry.add({"panel-ap-bright-grand", [](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelAcousticPianoViewController>(),
                          std::map<int, int>{{1, 64}, {2, 64}, {3, 100}, {4, 40}, {5, 30}, {6, 110}},
                          "Bright Grand Piano", false);
                  }});
    registry.add({"panel-ap-flat-ballad-grand", [](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelFlatAcousticPianoViewController>(),
                          std::map<int, int>{{1, 64}, {2, 64}, {3, 60}, {4, 80}, {5, 50}, {6, 100}},
                          "Ballad Grand Piano", false);
                  }});
    registry.add({"panel-organ-flat", [organ](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(
                          std::make_shared<BramelFlatOrganViewController>(), organ, "Jazz Organ", false);
                  }});
    // Shared by both clav entries, so the two skins show the same knob positions. No cast in
    // viewDidAppear names the clav class, and the flag is off for both.
    const std::map<int, int> clav{{1, 127}, {2, 0}, {3, 127}, {4, 0}, {5, 100}, {6, 40}, {7, 64}};
    registry.add({"panel-clav", [clav](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<BramelClavViewController>(),
                                                             clav, "", false);
                  }});
    registry.add({"panel-clav-light", [clav](const ScreenEnvironment&) {
                      return std::make_shared<PanelShowcase>(std::make_shared<LightClav>(), clav, "", false);
                  }});
}

} // namespace vesk::bramel
