/*
 * Builds the clav's 3D panel and turns touches into two kinds of change: the four tone switches
 * write a macro each, while the two pickup switches look for another variation of the same company
 * and package and load it. The pickup state belongs to the loaded program and is read back from
 * its variation name; m_lastABDown and m_lastCDDown remember the half last touched or shown.
 * updateVariationDisplay brings these flags, the pickup pictures and the skin in line with the
 * program, and showMacros does the same for tones, knobs and fader. setupOutlets has to run before
 * showMacros, which uses the switch layers and knobs without a null test.
 */
#include "app/panels/BramelClavViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "app/midi/ClavPickups.h"
#include "app/widgets/Bramel3DKeyboardView.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/BramelInstrumentType.h"

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

enum Macro { kBrilliant = 1, kTreble = 2, kMedium = 3, kSoft = 4, kLevel = 5, kNoise = 6, kMute = 7 };

// The tone rows must stand in macro order, because showMacros finds a row by macro index minus
// one. Neighbouring pictures overlap: Brilliant ends at x 340 while Treble starts at x 334.
const BramelClavLook sm_look3D{
    {{{kBrilliant, Rect(287, 293, 53, 104), "Clav_Switch_Brilliant_On", "Clav_Switch_Brilliant_Off"},
      {kTreble, Rect(334, 293, 42, 104), "Clav_Switch_Treble_On", "Clav_Switch_Treble_Off"},
      {kMedium, Rect(371, 293, 42, 104), "Clav_Switch_Medium_On", "Clav_Switch_Medium_Off"},
      {kSoft, Rect(408.5, 293, 53, 104), "Clav_Switch_Soft_On", "Clav_Switch_Soft_Off"}}},
    Rect(487, 293, 49, 104),
    Rect(535, 293, 49, 104),
    Rect(250, 260, 370, 170),
    293,
    104,
    "Clav_Switch_CD_C",
    "Clav_Switch_CD_D",
    "Clav_Switch_AB_A",
    "Clav_Switch_AB_B",
    "Clav_Background_Universal",
    "Clav_Background_Light_Universal",
};

// Tests x alone and counts both edges as inside; the height of a touch is left to the fraction f.
// At x 535.5 a touch is in the CD picture (487 to 536) and in the AB picture (535 to 584).
bool inZone(double x, const Rect& picture) {
    return x >= picture.minX() && x <= picture.maxX();
}

} // namespace

const BramelClavLook& BramelClavViewController::Look3D() {
    return sm_look3D;
}

BramelClavViewController::BramelClavViewController(orvane::platform::foundation::NotificationCenter& center)
    : BramelClavViewController(false, sm_look3D, center) {}

// m_look is a reference member, so the look passed in must outlive the controller; sm_look3D does,
// being a constant at namespace scope.
BramelClavViewController::BramelClavViewController(bool flat, const BramelClavLook& look,
                                                   orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(BramelInstrumentClav, flat,
                       {{1, 127}, {2, 127}, {3, 127}, {4, 127}, {5, 127}, {6, 0}, {7, 0}}, center),
      m_look(look) {}

// Null until setupOutlets has made the slider, so showMacros tests the result first. m_muteSlider
// keeps the ownership.
VYControl* BramelClavViewController::muteControl() const {
    return m_muteSlider.get();
}

// The controller must already be owned by a shared_ptr, since the delegate comes from
// shared_from_this; this cannot run from a constructor.
void BramelClavViewController::setupSwitches() {
    for (std::size_t i = 0; i < m_look.tones.size(); ++i)
        m_toneSwitches[i] = makeSwitchLayer(m_look.tones[i].frame);
    m_cdSwitch = makeSwitchLayer(m_look.cd);
    m_abSwitch = makeSwitchLayer(m_look.ab);
    m_touchPanel = std::make_shared<BramelTouchPanel>(m_look.touch);
    m_touchPanel->setBackgroundColor(Color::clear());
    m_touchPanel->setMultipleTouchEnabled(true);
    // The controller holds the panel, so the panel gets a weak pointer back; a strong one would
    // form a cycle that keeps both alive.
    m_touchPanel->setDelegate(std::weak_ptr<BramelTouchPanelDelegate>(
        std::static_pointer_cast<BramelClavViewController>(shared_from_this())));
    m_baseView->addSubview(m_touchPanel);
}

void BramelClavViewController::setupOutlets() {
    m_levelKnob = makeKnob(Rect(774, 320, 65, 65), "Clav_Instrument_Level_Knob", kLevel);
    m_noiseKnob = makeKnob(Rect(651, 320, 65, 65), "Clav_Keyoff_Noise_Knob", kNoise);
    m_muteSlider = std::make_shared<BramelObliqueSlider>(Rect(900, 271, 35, 140));
    m_muteSlider->setImages(Image::named("Clav_Slider"));
    // The same step count with which showMacros scales the macro values.
    m_muteSlider->setImageResolution(128);
    m_muteSlider->setKnobResolution(128);
    m_muteSlider->addTarget(
        this,
        [this](Control& c, std::uint32_t) { controlValueChanged(static_cast<VYControl&>(c), kMute, false); },
        ControlEvent::ValueChanged);
    m_muteSlider->addTarget(
        this, [this](Control& c, std::uint32_t) { controlTouched(static_cast<VYControl&>(c), kMute); },
        ControlEvent::TouchDown);
    m_baseView->addSubview(m_muteSlider);
    setupSwitches();
    setup3DKeyboardSection(
        {2, Rect(179, 483, 932, 175), Rect(151.5, 535, 28, 22), Rect(176, 535, 27, 22), "Clav"});
}

// Works in body coordinates, so the surface's origin is added to the location first. The touch
// type is not looked at. f is not clamped: in the 3D look a location.y of 10 gives y 270 and f of
// about -0.22, which counts as the upper half.
void BramelClavViewController::touchPanelTouched(BramelTouchPanel&, Point location, std::uint32_t) {
    const double x = m_look.touch.minX() + location.x;
    const double y = m_look.touch.minY() + location.y;
    const double f = (y - m_look.switchTop) / m_look.switchHeight;
    // Each zone by itself: a touch where two pictures overlap acts on both.
    if (inZone(x, m_look.ab)) {
        const bool down = f > 0.5;
        // The flag is set before the load, so further touches in the same half do not search
        // again, even when no variation was found.
        if (down != m_lastABDown) {
            m_lastABDown = down;
            loadVariation(down, isCDDown());
        }
    }
    if (inZone(x, m_look.cd)) {
        const bool down = f > 0.5;
        if (down != m_lastCDDown) {
            m_lastCDDown = down;
            loadVariation(isABDown(), down);
        }
    }
    // An f of exactly 0.5 turns a tone on, while a pickup needs more than 0.5 to be down. At x 336
    // in the 3D look, Treble and Brilliant are both written.
    for (auto it = m_look.tones.rbegin(); it != m_look.tones.rend(); ++it)
        if (inZone(x, it->frame))
            setMacroParameterSafely(it->macro, f >= 0.5 ? 127 : 0);
    // Runs after every touch, also one that hits no switch, such as x 470 between the Soft and CD
    // pictures.
    updateUIMacro(false);
}

// Down stands for pickup A and up for B, matching the abDown and abUp pictures of the look.
bool BramelClavViewController::isABDown() const {
    auto* layer = programLayer();
    return layer &&
           vesk::uilayer::ClavPickupAIsOn(layer->GetCurrentProgramDescriptor().Program.VariationName);
}

bool BramelClavViewController::isCDDown() const {
    auto* layer = programLayer();
    return layer &&
           vesk::uilayer::ClavPickupCIsOn(layer->GetCurrentProgramDescriptor().Program.VariationName);
}

// Both ids must match. Without a program layer the answer is false, so the panel shows the look's
// ordinary background.
bool BramelClavViewController::isLightAppearance() const {
    auto* layer = programLayer();
    if (!layer)
        return false;
    const auto package = layer->GetCurrentProgramDescriptor().Program.Package;
    return package.CompanyID == 1 && package.PackageID == 8;
}

void BramelClavViewController::loadVariation(bool ab, bool cd) {
    const std::string code = vesk::uilayer::ClavPickupCode(ab, cd);
    auto* layer = programLayer();
    if (!layer)
        return;
    const auto package = layer->GetCurrentProgramDescriptor().Program.Package;
    const auto* filter = layer->GetVariationProgramFilter(BramelInstrumentClav);
    // The index found here is handed to LoadProgram with the same filter, so the two calls must go
    // on sharing it.
    const int index = layer->FindProgram(filter, [&](const vesk::uilayer::TotalDescriptor& d) {
        return vesk::uilayer::ClavPickupVariationMatches(d, package.CompanyID, package.PackageID, code);
    });
    // No variation with that pickup pair: nothing loads, and this half waits for the next program.
    if (index >= 0)
        layer->LoadProgram(filter, index);
}

void BramelClavViewController::updateVariationDisplay() {
    updateSwitchImage_();
    updateSkin_();
}

// Takes both flags from the program again, which also drops a half remembered from a touch that
// loaded nothing. The picture names are stored even while the layers do not exist yet.
void BramelClavViewController::updateSwitchImage_() {
    m_lastABDown = isABDown();
    m_lastCDDown = isCDDown();
    m_cdShown = m_lastCDDown ? m_look.cdDown : m_look.cdUp;
    m_abShown = m_lastABDown ? m_look.abDown : m_look.abUp;
    if (m_cdSwitch)
        m_cdSwitch->setContents(Image::named(m_cdShown));
    if (m_abSwitch)
        m_abSwitch->setContents(Image::named(m_abShown));
}

// The keyboard type follows the background, so body and keys change skin together.
void BramelClavViewController::updateSkin_() {
    const bool light = isLightAppearance();
    m_backgroundShown = light ? m_look.lightBackground : m_look.background;
    if (m_baseView)
        m_baseView->layer().setContents(Image::named(m_backgroundShown));
    if (m_keyboard)
        m_keyboard->setKeyboardType(light ? 3 : 2);
}

void BramelClavViewController::showMacros(const std::vector<std::pair<int, int>>& changed) {
    for (const auto& [index, value] : changed) {
        if (index < kBrilliant || index > kSoft)
            continue;
        const BramelClavLook::Tone& tone = m_look.tones[static_cast<std::size_t>(index - 1)];
        std::string& shown = m_toneShown[static_cast<std::size_t>(index - 1)];
        // A value of 64 is off and 65 is on. The switches themselves write 0 or 127, so the limit
        // matters for values that come from elsewhere.
        shown = value > 64 ? tone.on : tone.off;
        m_toneSwitches[static_cast<std::size_t>(index - 1)]->setContents(Image::named(shown));
    }
    for (const auto& [index, value] : changed) {
        const float v = CParameter::RegulateFromInt(value, 128, 0);
        if (index == kLevel)
            m_levelKnob->setValue(v);
        if (index == kNoise)
            m_noiseKnob->setValue(v);
        if (index == kMute && muteControl())
            muteControl()->setValue(v);
    }
}

// The tone macros 1 to 4 have no name here and give an empty string.
std::string BramelClavViewController::macroName(int index) const {
    switch (index) {
    case kLevel:
        return "Level";
    case kNoise:
        return "Noise";
    case kMute:
        return "Mute";
    default:
        return {};
    }
}

TooltipStyle BramelClavViewController::tooltipStyle() const {
    TooltipStyle style;
    style.textColor = Color::rgb255(30, 30, 30);
    style.textBackgroundColor = Color::rgb255(180, 107, 52, 0.9);
    style.borderColor = Color::rgb255(30, 30, 30, 0.95);
    return style;
}

} // namespace vesk::bramel
