/*
 * Lays out an organ panel in a 3D or a flat form and ties its touch surfaces and knobs to five
 * macros. touchPanelTouched turns a touch location into a value from 0 to 127 and writes it as a
 * macro; showMacros goes the other way, from changed values to knob settings and switch pictures.
 * Both forms share this path and differ in frames and picture names. setupOutlets must come before
 * showMacros, which uses the knobs and layers made there.
 */
#include "app/panels/BramelOrganViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/BramelInstrumentType.h"

#include <cmath>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

// Pictures by switch position.
const std::vector<std::string> sm_rotationImages{"Organ_Rotation_Switch_Stop", "Organ_Rotation_Switch_Slow",
                                                 "Organ_Rotation_Switch_Fast"};
const std::vector<std::string> sm_vibratoImages{"Organ_Vibrato_Switch_Off", "Organ_Vibrato_Switch_On"};
// The order follows SelectorValue's step numbers, clockwise round the knob from step 0 at the
// lower right to step 5 at the upper right.
const std::vector<std::string> sm_presetImages{"Organ_Vibrato_Knob_V1", "Organ_Vibrato_Knob_C1",
                                               "Organ_Vibrato_Knob_V2", "Organ_Vibrato_Knob_C2",
                                               "Organ_Vibrato_Knob_V3", "Organ_Vibrato_Knob_C3"};

// The flat form's pictures, same order.
const std::array<std::vector<std::string>, 3> sm_flatImages{{
    {"Organ_Flat_RotationSwitch_Stop", "Organ_Flat_RotationSwitch_Slow", "Organ_Flat_RotationSwitch_Fast"},
    {"Organ_Flat_Vibrato_Switch_Off", "Organ_Flat_Vibrato_Switch_On"},
    {"Organ_Flat_Vibrato_Knob_V1", "Organ_Flat_Vibrato_Knob_C1", "Organ_Flat_Vibrato_Knob_V2",
     "Organ_Flat_Vibrato_Knob_C2", "Organ_Flat_Vibrato_Knob_V3", "Organ_Flat_Vibrato_Knob_C3"},
}};

enum Macro { kRotary = 1, kVibrato = 2, kPreset = 3, kDrive = 4, kLevel = 5 };

} // namespace

BramelOrganViewController::BramelOrganViewController(orvane::platform::foundation::NotificationCenter& center)
    : BramelOrganViewController(false, center) {}

BramelOrganViewController::BramelOrganViewController(bool flat,
                                                     orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(BramelInstrumentOrgan, flat, {{1, 63}, {2, 127}, {3, 0}, {4, 0}, {5, 127}}, center) {}

// Missing pictures are left out, so later names move down: without the middle one of three, the
// third sits at index 1. showMacros therefore compares the count before it uses an index. Clearing
// first keeps a repeated call from doubling the lists.
void BramelOrganViewController::loadImages() {
    for (std::size_t i = 0; i < sm_flatImages.size(); ++i) {
        m_loaded[i].clear();
        for (const std::string& name : sm_flatImages[i])
            if (!Image::named(name).isNull())
                m_loaded[i].push_back(name);
    }
}

// The zones run from left to right as 64, 0 and 127: x 77 gives 64, x 78 gives 0 and x 108 gives
// 127. The limits are points from the surface's left edge and do not scale with its width.
int BramelOrganViewController::RotaryValue(double x) {
    if (x < 78)
        return 64;
    if (x < 108)
        return 0;
    return 127;
}

// The lower half, its upper edge included, gives 127: at height 106, y 53 gives 127 and y 52 gives
// 0. A zero height gives 0 without dividing.
int BramelOrganViewController::VibratoValue(double y, double height) {
    return height > 0 && y / height >= 0.5 ? 127 : 0;
}

// Picks one of six sectors around the surface's centre by angle, in coordinates scaled to the
// surface. At 100 by 80, a touch at (75, 20) has u = t = 0.5, so a = 0.75 + 1.5 = 2.25 and p = 5.
int BramelOrganViewController::SelectorValue(double x, double y, double width, double height) {
    double u = 2 * x / width - 1;
    double t = 1 - 2 * y / height;
    // Avoids a division by zero on the vertical centre line; the touch counts as just right of it.
    if (u == 0)
        u = 0.1;
    // Moves a touch on the horizontal centre line, where a would land exactly on the limit 1.5 or
    // 4.5, into an upper sector.
    if (t == 0)
        t = 0.1;
    // The factor is 3/pi, so one unit of a is 60 degrees. a grows counterclockwise from 0 at the
    // bottom through 3 at the top to 6; the offsets tell the right and left halves apart, which
    // atan of a quotient cannot. The bottom sector straddles the seam: below 0.5 and from 5.5 up,
    // p is 1.
    const double a = std::atan(t / u) * 0.954929658551372 + (u >= 0 ? 1.5 : 4.5);
    int p = 1;
    if (a < 0.5)
        p = 1;
    else if (a < 1.5)
        p = 0;
    else if (a < 2.5)
        p = 5;
    else if (a < 3.5)
        p = 4;
    else if (a < 4.5)
        p = 3;
    else if (a < 5.5)
        p = 2;
    return CParameter::QuantizeToInt(CParameter::RegulateFromInt(p, 6, 0), 128, 0);
}

// Runs SelectorValue's final conversion backwards, from 128 steps to the switch's own count.
int BramelOrganViewController::PictureIndex(int value, int positions) {
    return CParameter::QuantizeToInt(CParameter::RegulateFromInt(value, 128, 0), positions, 0);
}

// Needs the controller to be owned by a shared_ptr already, since shared_from_this throws
// otherwise; the constructor cannot call it. The delegate goes over as a weak pointer because the
// controller holds the surfaces, and a strong one could form a cycle.
std::shared_ptr<BramelTouchPanel> BramelOrganViewController::makeSurface_(const Rect& frame) {
    auto panel = std::make_shared<BramelTouchPanel>(frame);
    panel->setBackgroundColor(Color::clear());
    panel->setDelegate(std::weak_ptr<BramelTouchPanelDelegate>(
        std::static_pointer_cast<BramelOrganViewController>(shared_from_this())));
    m_baseView->addSubview(panel);
    return panel;
}

void BramelOrganViewController::setupOutlets() {
    if (isFlat()) {
        setupFlatOutlets_();
        return;
    }
    m_baseView->layer().setContents(Image::named("Organ_Background_Universal"));
    m_driveKnob = makeKnob(Rect(700.5, 340, 55, 55), "Organ_Overdrive_Knob", kDrive);
    m_levelKnob = makeKnob(Rect(795.5, 340, 55, 55), "Organ_Instrument_Knob", kLevel);
    m_presetSwitch = makeSwitchLayer(Rect(569, 336.5, 60, 62));
    // Larger than the knob picture but nearly concentric with it, at (598.5, 365.5) against (599,
    // 367.5), because SelectorValue measures from the middle of the surface.
    m_presetControl = makeSurface_(Rect(548, 322, 101, 87));
    m_vibratoSwitch = makeSwitchLayer(Rect(451, 322, 56, 106));
    m_vibratoControl = makeSurface_(Rect(451, 322, 56, 106));
    m_rotationSwitch = makeSwitchLayer(Rect(262, 354.5, 130, 39));
    // RotaryValue's limits 78 and 108 fall at x 328 and 358 on the body, so moving this frame's
    // left edge moves the zones over the picture.
    m_rotationControl = makeSurface_(Rect(250, 330, 170, 105));
    m_minus = addStepButton(Rect(917.5, 387.5, 37, 26), "Organ_Variation_Minus_Button_Up",
                            "Organ_Variation_Minus_Button_Down", -1);
    m_plus = addStepButton(Rect(959.5, 387.5, 37, 26), "Organ_Variation_Plus_Button_Up",
                           "Organ_Variation_Plus_Button_Down", 1);
    setup3DKeyboardSection(
        {4, Rect(182, 448, 921, 209), Rect(156, 551, 26, 20), Rect(177.5, 551, 27, 20), "Organ"});
    m_logo = makeSwitchLayer(Rect(539, 451, 123, 30));
    // The variation name, above everything else.
    m_variationButton = std::make_shared<BramelVariationButton>(
        Rect(906, 330, 94, 36), Font::named("HelveticaNeue", 13), LineBreakMode::Clip, Point{1, 1});
    m_variationButton->addTarget(
        this, [this](Control&, std::uint32_t) { variationButtonPushed(); }, ControlEvent::TouchUpInside);
    m_baseView->addSubview(m_variationButton);
}

void BramelOrganViewController::setupFlatOutlets_() {
    // Has to precede the first showMacros: with m_loaded still empty, the counts differ and no
    // switch picture is set.
    loadImages();
    setupFlatBody("Organ_Flat_Background");
    keepFlatPlateProportions("Organ_Flat_Background");
    m_driveKnob = makeKnob(Rect(500, 132, 58, 58), "Organ_Flat_Knob", kDrive);
    m_levelKnob = makeKnob(Rect(600, 132, 58, 58), "Organ_Flat_Knob", kLevel);
    m_presetSwitch = makeSwitchLayer(Rect(353, 118, 82, 84));
    m_presetControl = makeSurface_(Rect(332, 103, 112, 102));
    m_vibratoSwitch = makeSwitchLayer(Rect(250.5, 109.5, 55.5, 118));
    m_vibratoControl = makeSurface_(Rect(250.5, 109.5, 55.5, 118));
    m_rotationSwitch = makeSwitchLayer(Rect(92, 146, 100, 29));
    m_rotationControl = makeSurface_(Rect(80, 122, 127, 76));
    m_minus = addStepButton(Rect(602, 67, 24, 18), "Organ_Flat_Variation_Minus_Button_Up",
                            "Organ_Flat_Variation_Minus_Button_Down", -1);
    m_plus = addStepButton(Rect(634, 67, 24, 18), "Organ_Flat_Variation_Plus_Button_Up",
                           "Organ_Flat_Variation_Plus_Button_Down", 1);
    auto name = std::make_shared<BramelVariationButton>(
        Rect(511, 67, 89, 16), Font::named("HelveticaNeue", 11), LineBreakMode::Clip, Point{1, 0});
    // The name window of the face spans x 507 to 598: the name stands 7 points inside its left edge and
    // is cut 4 points before its right one, where the button's frame reaches 2 points past the window.
    name->setTitleInsets({0, 3, 0, 6});
    m_variationButton = name;
    m_variationButton->addTarget(
        this, [this](Control&, std::uint32_t) { variationButtonPushed(); }, ControlEvent::TouchUpInside);
    m_baseView->addSubview(m_variationButton);
    setupFlatKeyboard();
    setupFlatOctaveButtons(Rect(26, 322, 28, 23), Rect(52, 322, 28, 23), "Organ_Flat");
}

// One handler serves the three surfaces and tells them apart by address. The touch type is
// ignored, so each call from one of them writes its macro.
void BramelOrganViewController::touchPanelTouched(BramelTouchPanel& panel, Point location, std::uint32_t) {
    const Rect b = panel.bounds();
    if (&panel == m_rotationControl.get())
        setMacroParameterSafely(kRotary, RotaryValue(location.x));
    else if (&panel == m_vibratoControl.get())
        setMacroParameterSafely(kVibrato, VibratoValue(location.y, b.height()));
    else if (&panel == m_presetControl.get())
        setMacroParameterSafely(kPreset, SelectorValue(location.x, location.y, b.width(), b.height()));
    else
        return;
    updateUIMacro(false);
}

void BramelOrganViewController::showMacros(const std::vector<std::pair<int, int>>& changed) {
    for (const auto& [index, value] : changed) {
        if (index == kDrive)
            m_driveKnob->setValue(CParameter::RegulateFromInt(value, 128, 0));
        if (index == kLevel)
            m_levelKnob->setValue(CParameter::RegulateFromInt(value, 128, 0));
    }
    for (const auto& [index, value] : changed) {
        const std::vector<std::string>* images = nullptr;
        std::shared_ptr<Layer> layer;
        int slot = 0;
        switch (index) {
        case kRotary:
            images = &sm_rotationImages, layer = m_rotationSwitch, slot = 0;
            break;
        case kVibrato:
            images = &sm_vibratoImages, layer = m_vibratoSwitch, slot = 1;
            break;
        case kPreset:
            images = &sm_presetImages, layer = m_presetSwitch, slot = 2;
            break;
        default:
            continue;
        }
        const int n = static_cast<int>(images->size());
        if (isFlat()) {
            // Only a complete set of pictures is shown.
            images = &m_loaded[static_cast<std::size_t>(slot)];
            // Leaves the previous picture and m_shown as they are; a shifted list would pair
            // values with the wrong names.
            if (static_cast<int>(images->size()) != n)
                continue;
        }
        const std::string& name = (*images)[static_cast<std::size_t>(PictureIndex(value, n))];
        m_shown[static_cast<std::size_t>(slot)] = name;
        layer->setContents(Image::named(name));
    }
}

void BramelOrganViewController::updateVariationDisplay() {
    auto* layer = programLayer();
    // With no program layer the last title and logo stay.
    if (!layer)
        return;
    m_variationName = layer->GetCurrentProgramDescriptor().Program.VariationName;
    if (m_variationButton)
        m_variationButton->setTitle(m_variationName);
    if (m_logo && !isFlat()) {
        m_logoName = "Organ_" + logoWord(kPartnerCompany, kPartnerWord) + "_Logo";
        m_logo->setContents(Image::named(m_logoName));
    }
}

std::string BramelOrganViewController::macroName(int index) const {
    if (index == kDrive)
        return "Drive";
    if (index == kLevel)
        return "Level";
    return {};
}

TooltipStyle BramelOrganViewController::tooltipStyle() const {
    TooltipStyle style;
    style.textColor = Color::rgb255(230, 231, 225);
    style.textBackgroundColor = Color::rgb255(33, 33, 33, 0.9);
    style.borderColor = Color::rgb255(122, 67, 31, 0.95);
    return style;
}

} // namespace vesk::bramel
