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

struct ToneSwitch {
    int macro;
    Rect frame;
    const char* name;  // "Clav_Switch_<name>_On" / "_Off"
};
const std::array<ToneSwitch, 4> sm_tones{{
    {kBrilliant, Rect(287, 293, 53, 104), "Brilliant"},
    {kTreble, Rect(334, 293, 42, 104), "Treble"},
    {kMedium, Rect(371, 293, 42, 104), "Medium"},
    {kSoft, Rect(408.5, 293, 53, 104), "Soft"},
}};
const Rect sm_cdFrame(487, 293, 49, 104);
const Rect sm_abFrame(535, 293, 49, 104);
const Rect sm_touchFrame(250, 260, 370, 170);

bool inZone(double x, const Rect& picture) { return x >= picture.minX() && x <= picture.maxX(); }

}  // namespace

BramelClavViewController::BramelClavViewController(orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(BramelInstrumentClav, false, {{1, 127}, {2, 127}, {3, 127}, {4, 127}, {5, 127}, {6, 0}, {7, 0}}, center) {}

void BramelClavViewController::setupOutlets() {
    m_levelKnob = makeKnob(Rect(774, 320, 65, 65), "Clav_Instrument_Level_Knob", kLevel);
    m_noiseKnob = makeKnob(Rect(651, 320, 65, 65), "Clav_Keyoff_Noise_Knob", kNoise);
    m_muteSlider = std::make_shared<BramelObliqueSlider>(Rect(900, 271, 35, 140));
    m_muteSlider->setImages(Image::named("Clav_Slider"));
    m_muteSlider->setImageResolution(128);
    m_muteSlider->setKnobResolution(128);
    m_muteSlider->addTarget(this, [this](Control& c, std::uint32_t) { controlValueChanged(static_cast<VYControl&>(c), kMute, false); },
                            ControlEvent::ValueChanged);
    m_muteSlider->addTarget(this, [this](Control& c, std::uint32_t) { controlTouched(static_cast<VYControl&>(c), kMute); },
                            ControlEvent::TouchDown);
    m_baseView->addSubview(m_muteSlider);
    for (std::size_t i = 0; i < sm_tones.size(); ++i) m_toneSwitches[i] = makeSwitchLayer(sm_tones[i].frame);
    m_cdSwitch = makeSwitchLayer(sm_cdFrame);
    m_abSwitch = makeSwitchLayer(sm_abFrame);
    m_touchPanel = std::make_shared<BramelTouchPanel>(sm_touchFrame);
    m_touchPanel->setBackgroundColor(Color::clear());
    m_touchPanel->setMultipleTouchEnabled(true);
    m_touchPanel->setDelegate(std::weak_ptr<BramelTouchPanelDelegate>(std::static_pointer_cast<BramelClavViewController>(shared_from_this())));
    m_baseView->addSubview(m_touchPanel);
    setup3DKeyboardSection({2, Rect(179, 483, 932, 175), Rect(151.5, 535, 28, 22), Rect(176, 535, 27, 22), "Clav"});
}

void BramelClavViewController::touchPanelTouched(BramelTouchPanel&, Point location, std::uint32_t) {
    const double x = sm_touchFrame.minX() + location.x;
    const double y = sm_touchFrame.minY() + location.y;
    const double f = (y - 293) / 104;
    // Each zone by itself: a touch where two pictures overlap acts on both.
    if (inZone(x, sm_abFrame)) {
        const bool down = f > 0.5;
        if (down != m_lastABDown) {
            m_lastABDown = down;
            loadVariation(down, isCDDown());
        }
    }
    if (inZone(x, sm_cdFrame)) {
        const bool down = f > 0.5;
        if (down != m_lastCDDown) {
            m_lastCDDown = down;
            loadVariation(isABDown(), down);
        }
    }
    for (auto it = sm_tones.rbegin(); it != sm_tones.rend(); ++it)
        if (inZone(x, it->frame)) setMacroParameterSafely(it->macro, f >= 0.5 ? 127 : 0);
    updateUIMacro(false);
}

bool BramelClavViewController::isABDown() const {
    auto* layer = programLayer();
    return layer && vesk::uilayer::ClavPickupAIsOn(layer->GetCurrentProgramDescriptor().Program.VariationName);
}

bool BramelClavViewController::isCDDown() const {
    auto* layer = programLayer();
    return layer && vesk::uilayer::ClavPickupCIsOn(layer->GetCurrentProgramDescriptor().Program.VariationName);
}

bool BramelClavViewController::isLightAppearance() const {
    auto* layer = programLayer();
    if (!layer) return false;
    const auto package = layer->GetCurrentProgramDescriptor().Program.Package;
    return package.CompanyID == 1 && package.PackageID == 8;
}

void BramelClavViewController::loadVariation(bool ab, bool cd) {
    const std::string code = vesk::uilayer::ClavPickupCode(ab, cd);
    auto* layer = programLayer();
    if (!layer) return;
    const auto package = layer->GetCurrentProgramDescriptor().Program.Package;
    const auto* filter = layer->GetVariationProgramFilter(BramelInstrumentClav);
    const int index = layer->FindProgram(filter, [&](const vesk::uilayer::TotalDescriptor& d) {
        return vesk::uilayer::ClavPickupVariationMatches(d, package.CompanyID, package.PackageID, code);
    });
    // No variation with that pickup pair: nothing loads, and this half waits for the next program.
    if (index >= 0) layer->LoadProgram(filter, index);
}

void BramelClavViewController::updateVariationDisplay() {
    updateSwitchImage_();
    updateSkin_();
}

void BramelClavViewController::updateSwitchImage_() {
    m_lastABDown = isABDown();
    m_lastCDDown = isCDDown();
    m_cdShown = m_lastCDDown ? "Clav_Switch_CD_C" : "Clav_Switch_CD_D";
    m_abShown = m_lastABDown ? "Clav_Switch_AB_A" : "Clav_Switch_AB_B";
    if (m_cdSwitch) m_cdSwitch->setContents(Image::named(m_cdShown));
    if (m_abSwitch) m_abSwitch->setContents(Image::named(m_abShown));
}

void BramelClavViewController::updateSkin_() {
    const bool light = isLightAppearance();
    m_backgroundShown = light ? "Clav_Background_Light_Universal" : "Clav_Background_Universal";
    if (m_baseView) m_baseView->layer().setContents(Image::named(m_backgroundShown));
    if (m_keyboard) m_keyboard->setKeyboardType(light ? 3 : 2);
}

void BramelClavViewController::showMacros(const std::vector<std::pair<int, int>>& changed) {
    for (const auto& [index, value] : changed) {
        if (index < kBrilliant || index > kSoft) continue;
        const ToneSwitch& tone = sm_tones[static_cast<std::size_t>(index - 1)];
        std::string& shown = m_toneShown[static_cast<std::size_t>(index - 1)];
        shown = std::string("Clav_Switch_") + tone.name + (value > 64 ? "_On" : "_Off");
        m_toneSwitches[static_cast<std::size_t>(index - 1)]->setContents(Image::named(shown));
    }
    for (const auto& [index, value] : changed) {
        const float v = CParameter::RegulateFromInt(value, 128, 0);
        if (index == kLevel) m_levelKnob->setValue(v);
        if (index == kNoise) m_noiseKnob->setValue(v);
        if (index == kMute) m_muteSlider->setValue(v);
    }
}

std::string BramelClavViewController::macroName(int index) const {
    switch (index) {
    case kLevel: return "Level";
    case kNoise: return "Noise";
    case kMute: return "Mute";
    default: return {};
    }
}

TooltipStyle BramelClavViewController::tooltipStyle() const {
    TooltipStyle style;
    style.textColor = Color::rgb255(30, 30, 30);
    style.textBackgroundColor = Color::rgb255(180, 107, 52, 0.9);
    style.borderColor = Color::rgb255(30, 30, 30, 0.95);
    return style;
}

}  // namespace vesk::bramel
