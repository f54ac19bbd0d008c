/*
 * Builds the acoustic piano panel in two layouts, a 3D body and a flat one, and keeps its controls
 * in step with the program. setupOutlets creates the controls for the chosen layout from one knob
 * table; afterwards showMacros moves the knobs and updateVariationDisplay sets the variation title
 * and the logo. Macro numbers run from 1 to 6 and serve as the key throughout, with each knob
 * stored at its macro number minus one.
 */
#include "app/panels/BramelAcousticPianoViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/BramelInstrumentType.h"

#include <cstdio>
#include <utility>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

// The macro number, not the position in the table, identifies a knob: macro 5 stands before macro
// 4. The frame and strip are used by the 3D body only.
struct KnobSpec {
    int macro;
    Rect frame;
    const char* strip;
    const char* name;
};
// In the order they are added to the body.
const std::array<KnobSpec, 6> sm_knobs{{
    {1, Rect(325, 380, 55, 56), "AP_EQ_Low_Knob", "EQ Low"},
    {2, Rect(402, 380, 55, 56), "AP_EQ_Mid_Knob", "EQ Mid"},
    {3, Rect(480, 380, 55, 56), "AP_EQ_High_Knob", "EQ High"},
    {5, Rect(692, 380, 55, 56), "AP_Release_Time_Knob", "Release"},
    {4, Rect(770, 379.5, 55, 56), "AP_Damper_Resonance_Knob", "Damper"},
    {6, Rect(850, 381.5, 53, 55.5), "AP_Instrument_Level_Knob", "Level"},
}};

// Full variation names and the labels the button shows for them: the variation box (80 points of a
// 12-point book face, 76 of 11 points on the flat panel) holds about eleven characters.
const std::array<std::pair<const char*, const char*>, 8> sm_labels{{
    {"Heavy Touch Piano", "Heavy Touch"},
    {"Light Touch Piano", "Light Touch"},
    {"Chorus E.Grand", "Chr E.Grand"},
    {"Bright Grand Piano", "Bright"},
    {"Ballad Grand Piano", "Ballad"},
    {"Short Grand Piano", "Short Grand"},
    {"Warm Grand Piano", "Warm Grand"},
    {"Soft Felt Piano", "Soft Felt"},
}};
} // namespace

BramelAcousticPianoViewController::BramelAcousticPianoViewController(
    orvane::platform::foundation::NotificationCenter& center)
    : BramelAcousticPianoViewController(false, center) {}

BramelAcousticPianoViewController::BramelAcousticPianoViewController(
    bool flat, orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(BramelInstrumentAPiano, flat, {{1, 64}, {2, 64}, {3, 64}, {4, 0}, {5, 0}, {6, 127}},
                       center) {}

// The table is searched first, so a listed name is never cut: "Chorus E.Grand" gives "Chr
// E.Grand". An unlisted name with the partner marker anywhere in it loses its first six
// characters, and becomes empty when it has no more than six. Other names are shown unchanged.
std::string BramelAcousticPianoViewController::VariationLabel(const std::string& name) {
    for (const auto& [full, label] : sm_labels)
        if (name == full)
            return label;
    if (name.find(kPartnerMarker) != std::string::npos)
        return name.size() > 6 ? name.substr(6) : std::string();
    return name;
}

int BramelAcousticPianoViewController::knobParameterIndex(const View* control) const {
    // Controls are compared by address, and slot 3 answers macro 4. The null check matters before
    // the knobs exist, when an empty slot would otherwise match a null control.
    for (std::size_t i = 0; i < m_knobs.size(); ++i)
        if (control != nullptr && m_knobs[i].get() == control)
            return static_cast<int>(i) + 1;
    return -1;
}

void BramelAcousticPianoViewController::setupOutlets() {
    if (isFlat()) {
        setupFlatOutlets_();
        return;
    }
    m_baseView->layer().setContents(Image::named("AP_Background_Universal"));
    for (const KnobSpec& spec : sm_knobs) {
        auto knob = makeKnob(spec.frame, spec.strip, spec.macro, true);
        // Stored by macro number although added in table order: "Release" is fourth in the table
        // but has macro 5, so it goes to slot 4.
        m_knobs[static_cast<std::size_t>(spec.macro - 1)] = knob;
    }
    m_minus = addStepButton(Rect(215, 433, 31, 24), "AP_Variation_Button_Minus_Up",
                            "AP_Variation_Button_Minus_Down", -1);
    m_plus = addStepButton(Rect(260, 433, 31, 24), "AP_Variation_Button_Plus_Up",
                           "AP_Variation_Button_Plus_Down", 1);
    // Only this layout has a logo; on the flat body m_logo is not set up.
    m_logo = makeSwitchLayer(Rect(545, 401, 132, 26));
    m_variationButton = std::make_shared<BramelVariationButton>(
        Rect(212, 393, 80, 36), Font::named("Cochin", 12), LineBreakMode::TruncateMiddle, Point{0, 1});
    m_variationButton->addTarget(
        this, [this](Control&, std::uint32_t) { variationButtonPushed(); }, ControlEvent::TouchUpInside);
    m_baseView->addSubview(m_variationButton);
    setup3DKeyboardSection(
        {0, Rect(179, 487, 941, 181), Rect(150, 545, 29, 23), Rect(179, 545, 29, 23), "AP"});
}

// The flat body in its 736 x 378 design points: the equaliser knobs have a dead zone at their centre.
void BramelAcousticPianoViewController::setupFlatOutlets_() {
    setupFlatBody("AP_Flat_Background");
    keepFlatPlateProportions("AP_Flat_Background");
    for (const KnobSpec& spec : sm_knobs) {
        // The column is the entry's distance from the start of the table, so `spec` must stay a
        // reference; a copy would have an unrelated address. "Release" is column 3, which puts it
        // at x = 146 + 95 * 3 = 431.
        const std::size_t column = static_cast<std::size_t>(&spec - sm_knobs.data());
        auto knob = makeKnob(Rect(146 + 95 * static_cast<double>(column), 109, 58, 58), "AP_Flat_Knob",
                             spec.macro, true);
        // Macros 1 to 3 are the equaliser knobs, the same ones that bubbleText shows on a scale
        // around zero.
        if (spec.macro <= 3)
            knob->setCenterDeadZone(16);
        m_knobs[static_cast<std::size_t>(spec.macro - 1)] = knob;
    }
    m_minus = addStepButton(Rect(45, 148, 28, 24), "AP_Flat_Variation_Button_Minus_Up",
                            "AP_Flat_Variation_Button_Minus_Down", -1);
    m_plus = addStepButton(Rect(91, 148, 28, 24), "AP_Flat_Variation_Button_Plus_Up",
                           "AP_Flat_Variation_Button_Plus_Down", 1);
    m_variationButton = std::make_shared<BramelVariationButton>(
        Rect(44, 120, 76, 16), Font::named("Cochin", 11), LineBreakMode::TruncateMiddle, Point{1, 1});
    m_variationButton->addTarget(
        this, [this](Control&, std::uint32_t) { variationButtonPushed(); }, ControlEvent::TouchUpInside);
    m_baseView->addSubview(m_variationButton);
    setupFlatKeyboard();
    setupFlatOctaveButtons(Rect(25, 319, 25, 22), Rect(53, 319, 25, 22), "AP_Flat");
}

void BramelAcousticPianoViewController::showMacros(const std::vector<std::pair<int, int>>& changed) {
    for (const auto& [index, value] : changed)
        if (index >= 1 && index <= 6)
            knobOfMacro(index)->setValue(CParameter::RegulateFromInt(value, 128, 0));
}

void BramelAcousticPianoViewController::updateVariationDisplay() {
    auto* layer = programLayer();
    // Without a program layer the previous title and logo stay as they are.
    if (!layer)
        return;
    m_variationName = layer->GetCurrentProgramDescriptor().Program.VariationName;
    // The full name is kept in m_variationName and only the button gets the short label. The null
    // checks here and on the logo let this run before setupOutlets has made them.
    if (m_variationButton)
        m_variationButton->setTitle(VariationLabel(m_variationName));
    if (isFlat())
        return;
    m_logoName = "AP_" + logoWord(kPartnerCompany, kPartnerWord) + "_Logo";
    if (m_logo)
        m_logo->setContents(Image::named(m_logoName));
}

std::string BramelAcousticPianoViewController::bubbleText(int index, int value) const {
    const double s = BubbleValue(value);
    char text[16];
    // The equaliser macros are stretched and shifted so that the middle reads zero: an s of 5
    // shows 0.0, 0 shows -10.0 and 7.5 shows 5.0. For the other macros 7.5 stays 7.5.
    std::snprintf(text, sizeof text, "%.1f", index >= 1 && index <= 3 ? 2 * s - 10 : s);
    return text;
}

std::string BramelAcousticPianoViewController::macroName(int index) const {
    // The search goes by macro number, so 4 gives "Damper" although that entry is fifth. An
    // unknown number gives an empty string.
    for (const KnobSpec& spec : sm_knobs)
        if (spec.macro == index)
            return spec.name;
    return {};
}

TooltipStyle BramelAcousticPianoViewController::tooltipStyle() const {
    // Starts from the default style, so whatever is not set below keeps its default.
    TooltipStyle style;
    style.textColor = Color::rgb255(217, 176, 106);
    style.textBackgroundColor = Color::rgb255(8, 8, 8, 0.9);
    style.borderColor = Color::rgb255(217, 176, 106, 0.95);
    return style;
}

} // namespace vesk::bramel
