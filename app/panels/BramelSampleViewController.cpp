/*
 * Builds the 3D form of the sample panel and refreshes it when the program changes. setupOutlets
 * creates the controls, labels, logo layer, list and keyboard at fixed positions, using the base
 * class's helpers, which also wire the events. updateVariationDisplay then takes the layer's
 * current program and updates list, edit names and logo from it. It can run before the outlets
 * exist, so it checks the table and the logo for null.
 */
#include "app/panels/BramelSampleViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/PXSliderButton.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/ProgramQuery.h"

using namespace orvane::platform::ui;

namespace vesk::bramel {

BramelSampleViewController::BramelSampleViewController(
    orvane::platform::foundation::NotificationCenter& center)
    : BramelSamplePanel(false, center) {}

void BramelSampleViewController::setupOutlets() {
    m_baseView->layer().setContents(Image::named("Multi_Background_Universal"));
    const std::array<Rect, 4> knobs{Rect(238, 305, 55, 55), Rect(379, 305, 55, 55), Rect(230, 391, 55, 55),
                                    Rect(374, 391, 55, 55)};
    const std::array<const char*, 4> strips{"Multi_Edit1_Knob", "Multi_Edit2_Knob", "Multi_Edit3_Knob",
                                            "Multi_Edit4_Knob"};
    // Array position decides the macro: knobs 0 to 3 drive macros 1 to 4. Both resolutions are 128
    // to match the 0..127 steps of a macro.
    for (int i = 0; i < 4; ++i) {
        auto knob = std::make_shared<PXSliderButton>(knobs[static_cast<std::size_t>(i)]);
        knob->setAnimatingImages(Image::named(strips[static_cast<std::size_t>(i)]));
        knob->setImageResolution(128);
        knob->setKnobResolution(128);
        addControl(i + 1, knob);
    }
    const std::array<std::pair<Rect, const char*>, 3> sliders{
        {{Rect(799, 263, 35, 172), "Multi_Attack_Slider"},
         {Rect(882, 263, 39, 173), "Multi_Release_Slider"},
         {Rect(966, 264, 42, 171), "Multi_Instrument_Level_Slider"}}};
    // Continues the numbering, so the attack, release and level sliders drive macros 5, 6 and 7.
    for (int i = 0; i < 3; ++i) {
        auto slider = std::make_shared<BramelObliqueSlider>(sliders[static_cast<std::size_t>(i)].first);
        slider->setImages(Image::named(sliders[static_cast<std::size_t>(i)].second));
        slider->setImageResolution(128);
        slider->setKnobResolution(128);
        addControl(i + 5, slider);
    }
    const std::array<Rect, 4> labels{Rect(241, 284, 62, 15), Rect(380, 284, 62, 15), Rect(233, 369.5, 62, 15),
                                     Rect(375, 369.5, 62, 15)};
    for (int i = 0; i < 4; ++i)
        addEditLabel(i, labels[static_cast<std::size_t>(i)], 8);
    m_logo = makeSwitchLayer(Rect(569, 245, 107, 19));
    setupWaveTableView(Rect(526, 301, 150, 14), Rect(522, 318, 200, 93), 9, 23);
    setup3DKeyboardSection(
        {5, Rect(177, 488, 931, 177), Rect(128.5, 545, 36, 24), Rect(163.5, 545, 35, 24), "Multi"});
}

void BramelSampleViewController::updateVariationDisplay() {
    auto* layer = programLayer();
    if (!layer)
        return;
    const auto d = layer->GetCurrentProgramDescriptor();
    // Another instrument's program leaves the list, the names and the logo as they are.
    if (d.Macro.Instrument != BramelInstrumentSample)
        return;
    // Must come before showCurrentProgram, which checks the table's row count before it selects
    // and scrolls.
    if (m_table)
        m_table->reloadData();
    showCurrentProgram(d);
    // The package is read from the variation that bears the current variation's name, not from the
    // current program itself. Without a match the initial word stays; a match from a company other
    // than 1 or 5 empties it.
    const auto* variations = layer->GetVariationProgramFilter();
    const int v = layer->FindProgram(variations, vesk::uilayer::VariationNameQuery(d.Program.VariationName));
    std::string word = "VESK";
    if (v >= 0) {
        const auto package = layer->GetProgramDescriptor(variations, v).Program.Package;
        if (package.CompanyID == 5)
            word = kPartnerLogoWord;
        else if (package.CompanyID == 1)
            word = package.PackageID == 5 ? kModelLogoWord : "VESK";
        else
            word.clear();
    }
    // An empty word leaves m_logoShown empty and clears the layer, so an earlier program's logo
    // does not remain.
    m_logoShown = word.empty() ? std::string() : "Multi_" + word + "_Logo";
    if (m_logo)
        m_logo->setContents(word.empty() ? Image() : Image::named(m_logoShown));
}

} // namespace vesk::bramel
