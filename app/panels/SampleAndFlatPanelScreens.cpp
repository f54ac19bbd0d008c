// The sample instrument's 3D and flat panels, the flat clav in both skins and the flat synthesizer for
// the screenshot tool, at sample values: the sample list with its sixth program current and a bubble,
// the synthesizer with its wheels away from rest.
#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/panels/BramelFlatClavViewController.h"
#include "app/panels/BramelFlatSampleViewController.h"
#include "app/panels/BramelFlatVAViewController.h"
#include "app/panels/BramelSampleViewController.h"
#include "app/panels/InstrumentPanelScreens.h"
#include "app/panels/PanelShowcase.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/BramelPalette.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/ProgramDescriptor.h"

#include <map>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

// Answers the appearance query itself, so the light skin can be drawn in the same run as the dark
// one whatever the real setting is.
class LightFlatClav final : public BramelFlatClavViewController {
public:
    bool isLightAppearance() const override { return true; }
};

// Ten programs of the sample instrument over the built content's variations, the sixth current.
vesk::uilayer::BramelProgramLayer& sampleLayer() {
    // Built at the first call and kept for the life of the process, so the returned reference
    // stays valid. Both sample screens share this one set and so show the same current program.
    static vesk::voicing::VoicingInstrumentSet* set = [] {
        auto* s = new vesk::voicing::VoicingInstrumentSet(BramelInstrumentSample);
        auto& layer = s->programLayer();
        auto& controller = *s->plugin(BramelInstrumentSample).macroController;
        // Each pair is a program name and the name of its variation. Five variation names are used
        // twice each, so the list has several programs over the same variation.
        const std::pair<const char*, const char*> programs[] = {
            {"Hall Strings", "Warm String Section"}, {"Slow Bows", "Slow String Section"},
            {"Night Pad", "Soft Synth Pad"},         {"Glass Pad", "Bright Synth Pad"},
            {"Round Bass", "Fingered Bass"},         {"Velvet Strings", "Warm String Section"},
            {"Morning Pad", "Soft Synth Pad"},       {"Sky Strings", "Slow String Section"},
            {"Deep Bass", "Fingered Bass"},          {"Air Pad", "Bright Synth Pad"}};
        for (const auto& [name, variation] : programs) {
            vesk::uilayer::ProgramDescriptor d;
            d.Version = 1;
            d.CategoryID = 5;
            d.Package = {1, 1};
            d.ProgramName = name;
            d.VariationName = variation;
            // addProgram takes no arguments, so the descriptor reaches the bank through the
            // controller's current name; it has to be set first in each round.
            controller.setProgramName(vesk::uilayer::EncodeName(d));
            controller.getBank(0).addProgram();
        }
        // The programs went in through the controller's bank and not through the layer, so the
        // layer is refreshed before a filter counts them.
        layer.refresh_();
        auto* filter = layer.CreateProgramFilter(
            [](const vesk::uilayer::TotalDescriptor& d) {
                return d.Macro.Instrument == BramelInstrumentSample && d.Program.PresetType != 1;
            },
            vesk::uilayer::ProgramFilter::SortTypeListOrder);
        // The index counts from 0, so 5 is the sixth program; with ten matches min(5, 9) gives 5,
        // with only three it would give the last, 2.
        layer.LoadProgram(filter, std::min(5, layer.GetProgramCount(filter) - 1));
        // The filter serves this one lookup and is given back once the program is loaded.
        layer.DeleteProgramFilter(filter);
        return s;
    }();
    return set->programLayer();
}

// A page of the sample or a flat panel.
class Showcase final : public PanelShowcasePage {
public:
    Showcase(std::shared_ptr<BramelMacroPanel> panel, const std::map<int, int>& values,
             vesk::uilayer::BramelProgramLayer* program, std::vector<vesk::dspif::UIKnobInfo> knobs = {})
        : PanelShowcasePage(std::move(panel), values, program, std::move(knobs)) {}
    // The order matters: the layout comes first because a bubble is placed from its control's
    // frame, and the fade is removed last, once a bubble exists. One page class serves all panels
    // here, so the casts choose what to show; a panel that matches neither gets no bubble.
    void viewDidAppear(bool) override {
        layOut();
        if (auto* sample = dynamic_cast<BramelSamplePanel*>(m_panel.get())) {
            sample->updateVariationDisplay();
            // 1 and 80 repeat the first entry of the sample value map below; the bubble is told
            // its value by hand, so the two must be changed together.
            sample->presentEditKnobTooltip(sample->controls()[0].get(), 1, 80);
        }
        if (auto* va = dynamic_cast<BramelFlatVAViewController*>(m_panel.get())) {
            // Both wheels are brought up to date by hand, so that the picture has them at the
            // backend's 0.75 and 0.33.
            va->wheels().updatePitchBendControl();
            va->wheels().updateModWheelControl();
            va->presentEditKnobTooltip(va->knobs()[3].get(), 4, 100);
        }
        showBubbleFadedIn();
    }
};

// Describes ten knobs whose positions match the keys of the synthesizer's value map: "Edit 1" to
// "Edit 8" stand at 1 to 8 and "Level" at 9. The entry at 0 only holds the place, so removing it
// would shift the others by one.
std::vector<vesk::dspif::UIKnobInfo> synthKnobs() {
    std::vector<vesk::dspif::UIKnobInfo> knobs{{"None", 128, 0, true, false, false}};
    for (int i = 1; i <= 8; ++i)
        knobs.push_back({"Edit " + std::to_string(i), 128, 0, false, true, true});
    knobs.push_back({"Level", 128, 0, false, true, false});
    return knobs;
}

} // namespace

// Adds factories only: a page and its panel are built when the screen is asked for, and the sample
// programs with the first sample page. The value maps are captured by copy because the factories
// outlive this call.
void RegisterSampleAndFlatPanelScreens(ScreenRegistry& registry) {
    const std::map<int, int> sample{{1, 80}, {2, 30}, {3, 100}, {4, 50}, {5, 20}, {6, 90}, {7, 110}};
    registry.add({"panel-sample", [sample](const ScreenEnvironment&) {
                      return std::make_shared<Showcase>(std::make_shared<BramelSampleViewController>(),
                                                        sample, &sampleLayer());
                  }});
    registry.add({"panel-sample-flat", [sample](const ScreenEnvironment&) {
                      return std::make_shared<Showcase>(std::make_shared<BramelFlatSampleViewController>(),
                                                        sample, &sampleLayer());
                  }});
    // Both clav screens use the same values, so their pictures differ in the skin alone.
    const std::map<int, int> clav{{1, 127}, {2, 0}, {3, 127}, {4, 0}, {5, 100}, {6, 40}, {7, 64}};
    registry.add({"panel-clav-flat", [clav](const ScreenEnvironment&) {
                      return std::make_shared<Showcase>(std::make_shared<BramelFlatClavViewController>(),
                                                        clav, nullptr);
                  }});
    registry.add({"panel-clav-flat-light", [clav](const ScreenEnvironment&) {
                      return std::make_shared<Showcase>(std::make_shared<LightFlatClav>(), clav, nullptr);
                  }});
    registry.add(
        {"panel-synth-flat", [](const ScreenEnvironment&) {
             return std::make_shared<Showcase>(
                 std::make_shared<BramelFlatVAViewController>(),
                 std::map<int, int>{
                     {1, 20}, {2, 64}, {3, 100}, {4, 90}, {5, 40}, {6, 127}, {7, 10}, {8, 70}, {9, 100}},
                 nullptr, synthKnobs());
         }});
}

} // namespace vesk::bramel
