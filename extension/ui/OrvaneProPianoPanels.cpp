// The acoustic piano's and the electric piano's front panels.
#include <cmath>
#include <map>

#include "core/param/CParameter.h"
#include "extension/ui/OrvaneProPanels.h"
#include "extension/ui/OrvaneProScreens.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;

namespace {
// A name missing from the table comes back unchanged, so the tables need to list just the names
// that have a shorter form.
std::string lookUp(const std::map<std::string, std::string>& table, const std::string& name) {
    const auto it = table.find(name);
    return it == table.end() ? name : it->second;
}

} // namespace

// ---- acoustic piano

OrvaneAUFlatAcousticPianoViewController::OrvaneAUFlatAcousticPianoViewController()
    : OrvaneAUFlatPanelViewController(0, 252, 6, "AP_Flat_Background") {
    refreshAfterValueChange_ = true;
}

// The knob members stay null until this has run; updateUIMacro tests for that. The six knobs stand
// 95 points apart, from x = 146 to x = 621, so a move of one calls for a move of its neighbours.
void OrvaneAUFlatAcousticPianoViewController::setupOutlets() {
    baseView()->setClipsToBounds(true);
    lowKnob_ = addKnob({146, 109, 58, 58}, "AP_Flat_Knob", 16);
    midKnob_ = addKnob({241, 109, 58, 58}, "AP_Flat_Knob", 16);
    highKnob_ = addKnob({336, 109, 58, 58}, "AP_Flat_Knob", 16);
    // The release knob stands left of the damper knob.
    releaseKnob_ = addKnob({431, 109, 58, 58}, "AP_Flat_Knob");
    // Damper is parameter 4 and release is parameter 5, yet release stands first on the panel. The
    // order on screen is therefore not the order of the indices in knob().
    damperKnob_ = addKnob({526, 109, 58, 58}, "AP_Flat_Knob");
    levelKnob_ = addKnob({621, 109, 58, 58}, "AP_Flat_Knob");
    addVariationControls({44, 120, 76, 16}, Font::named("Cochin", 11), LineBreakMode::TruncateMiddle, {1, 1},
                         0.1, {45, 148, 28, 24}, "AP_Flat_Variation_Button_Minus_Up",
                         "AP_Flat_Variation_Button_Minus_Down", {91, 148, 28, 24},
                         "AP_Flat_Variation_Button_Plus_Up", "AP_Flat_Variation_Button_Plus_Down",
                         ArrowDirection::Left);
}

// This switch is the one place that ties a parameter index to a knob. controlIndex and
// updateUIMacro both walk 1 to 6 through it, so a new knob needs a case here, a wider loop in both
// and a row in the tooltip table.
PXSliderButton* OrvaneAUFlatAcousticPianoViewController::knob(std::int32_t index) const {
    switch (index) {
    case 1:
        return lowKnob_.get();
    case 2:
        return midKnob_.get();
    case 3:
        return highKnob_.get();
    case 4:
        return damperKnob_.get();
    case 5:
        return releaseKnob_.get();
    case 6:
        return levelKnob_.get();
    default:
        return nullptr;
    }
}

// The reverse of knob(): it compares addresses, so it recognises exactly the objects made in
// setupOutlets. A knob that is still null cannot match, because a reference has a real address.
std::int32_t OrvaneAUFlatAcousticPianoViewController::controlIndex(const Control& control) const {
    for (std::int32_t index = 1; index <= 6; ++index)
        if (knob(index) == &control)
            return index;
    // Any other control gives -1 here, while the electric piano's version answers 0 in the same
    // case.
    return -1;
}

// Brings each knob in line with its parameter and hands force on unchanged. The null test lets
// this run before the knobs exist.
void OrvaneAUFlatAcousticPianoViewController::updateUIMacro(bool force) {
    for (std::int32_t index = 1; index <= 6; ++index)
        if (PXSliderButton* k = knob(index))
            follow(*k, index, force);
}

const OrvaneAUFlatPanelViewController::TooltipEntry*
OrvaneAUFlatAcousticPianoViewController::tooltipEntry(std::int32_t index) const {
    // The table is static so that a pointer into it stays valid after the call. Its indices must
    // agree with knob(): 4 is the damper and 5 the release.
    static const TooltipEntry table[] = {{1, "EQ Low", 2, -10}, {2, "EQ Mid", 2, -10}, {3, "EQ High", 2, -10},
                                         {4, "Damper", 1, 0},   {5, "Release", 1, 0},  {6, "Level", 1, 0}};
    return findTooltipEntry(table, index);
}

OrvaneAUFlatPanelViewController::Colours OrvaneAUFlatAcousticPianoViewController::tooltipColours() const {
    return {Color::rgb255(217, 176, 106, 1), Color::rgb255(8, 8, 8, 0.9), Color::rgb255(217, 176, 106, 0.95)};
}

// The match is exact, including case and spaces: "Chorus E.Grand" becomes "Chr E.Grand", and a
// name that is not listed is shown in full.
std::string OrvaneAUFlatAcousticPianoViewController::shortName(const std::string& name) const {
    static const std::map<std::string, std::string> table{{"Heavy Touch Piano", "Heavy Touch"},
                                                          {"Light Touch Piano", "Light Touch"},
                                                          {"Chorus E.Grand", "Chr E.Grand"}};
    return lookUp(table, name);
}

// ---- electric piano

OrvaneAUFlatElectricPianoViewController::OrvaneAUFlatElectricPianoViewController()
    : OrvaneAUFlatPanelViewController(1, 260, 10, "EP_Flat_Background") {}

// Subviews added later lie above earlier ones, so the order of the calls is also the stacking
// order. The LED lists are appended to, so a second call would leave six entries where
// updateTremoloLEDs expects three.
void OrvaneAUFlatElectricPianoViewController::setupOutlets() {
    auto& base = *baseView();
    tremoloButton_ = std::make_shared<Button>(Rect{237, 199, 42, 24});
    tremoloButton_->setBackgroundColor(Color::clear());
    tremoloButton_->setBackgroundImage(ArtNamed("EP_Flat_Tremolo_Button_Up"), ControlState::Normal);
    tremoloButton_->setBackgroundImage(ArtNamed("EP_Flat_Tremolo_Button_Down"), ControlState::Highlighted);
    // The button reacts to the press itself, not to the release, so the tremolo setting steps as
    // soon as the finger lands.
    tremoloButton_->addTarget(
        this, [this](Control&, std::uint32_t) { tremoloButtonPushed(); }, ControlEvent::TouchDown);
    base.addSubview(tremoloButton_);
    // Each position gets an unlit image and a lit one in the same rectangle, the lit one added
    // second so that it covers the other. Hiding the lit layer is then enough to show the LED as
    // off. The place in the list is the tremolo setting, 0 to 2 from left to right.
    for (const double x : {274.0, 304.0, 343.0}) {
        auto off = addImageLayer({x, 199, 22, 22});
        off->setContents(ArtNamed("EP_Flat_LED_Off"));
        tremoloOffLeds_.push_back(off);
        auto on = addImageLayer({x, 199, 22, 22});
        on->setContents(ArtNamed("EP_Flat_LED_On"));
        tremoloOnLeds_.push_back(on);
    }
    releaseKnob_ = addKnob({156, 139.5, 46, 46}, "EP_Flat_Knob");
    tremoloDepthKnob_ = addKnob({253, 139.5, 46, 46}, "EP_Flat_Knob");
    tremoloSpeedKnob_ = addKnob({332, 139.5, 46, 46}, "EP_Flat_Knob");
    ampDriveKnob_ = addKnob({483, 139.5, 46, 46}, "EP_Flat_Knob");
    levelKnob_ = addKnob({586, 139.5, 46, 46}, "EP_Flat_Knob");
    // The high fader is parameter 3 and stands on the right; the low fader is parameter 4 and
    // stands on the left.
    highSlider_ = addFader({445, 56, 142, 48}, "EP_Flat_Slider", 0, 16);
    lowSlider_ = addFader({296, 56, 142, 48}, "EP_Flat_Slider", 0, 16);
    // Builds one switch with its LED and stores the three objects in the members passed by
    // reference. Keyoff and amp share it so that both behave alike.
    auto makeSwitch = [&](const Rect& frame, const Rect& ledFrame, std::shared_ptr<PXToggleSwitch>& toggle,
                          std::shared_ptr<Button>& ledButton, std::shared_ptr<PXToggleSwitchLeds>& leds) {
        toggle = std::make_shared<PXToggleSwitch>(frame);
        toggle->setToggleImages({ArtNamed("EP_Flat_Toggle_Down"), ArtNamed("EP_Flat_Toggle_Up")});
        toggle->addTarget(
            this, [this](Control& c, std::uint32_t) { toggleSwitchChanged(c); }, ControlEvent::ValueChanged);
        ledButton = std::make_shared<Button>(ledFrame);
        ledButton->setBackgroundImage(ArtNamed("EP_Flat_LED_Off"), ControlState::Normal);
        ledButton->setBackgroundImage(ArtNamed("EP_Flat_LED_On"), ControlState::Selected);
        // The LED is a button merely for its Selected image; with interaction off it cannot be
        // pressed.
        ledButton->setUserInteractionEnabled(false);
        // This object links the toggle to its LED. It is kept in a member and not added as a
        // subview, and updateUIMacro gives it the same value as the toggle.
        leds = std::make_shared<PXToggleSwitchLeds>(frame);
        leds->setButton(toggle);
        leds->setLeds({ledButton});
        // The LED goes in first, so the toggle lies above it where they meet: the LED ends at y =
        // 128 + 22 = 150 and the toggle starts at 149.
        base.addSubview(ledButton);
        base.addSubview(toggle);
    };
    // Both LEDs are centred over their switches. Here the LED's middle is 105 + 11 = 116 and the
    // switch's is 97 + 19 = 116.
    makeSwitch({97, 149, 38, 46}, {105, 128, 22, 22}, keyoffSwitch_, keyoffLedButton_, keyoffLed_);
    makeSwitch({428, 149, 38, 46}, {436, 128, 22, 22}, ampSwitch_, ampLedButton_, ampSwitchLed_);
    addVariationControls({138, 62, 70, 26}, Font::named("HelveticaNeue", 11), LineBreakMode::TruncateTail,
                         {1, 1}, 0.2, {226, 62, 24, 30}, "EP_Flat_Variation_Minus_Button_Up",
                         "EP_Flat_Variation_Minus_Button_Down", {254, 62, 24, 30},
                         "EP_Flat_Variation_Plus_Button_Up", "EP_Flat_Variation_Plus_Button_Down",
                         ArrowDirection::Left);
    keyoffLabel_ = std::make_shared<Label>();
    keyoffLabel_->setText("KEYOFF NOISE/\nLAYER");
    keyoffLabel_->setFont(Font::named("HelveticaNeue-Medium", 8.8));
    keyoffLabel_->setTextColor(Color::white(0, 0.85));
    keyoffLabel_->setBackgroundColor(Color::clear());
    keyoffLabel_->setTextAlignment(TextAlignment::Center);
    keyoffLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    // Zero lifts the limit on the number of lines, which the line break in the text needs.
    keyoffLabel_->setNumberOfLines(0);
    // Text, font and line settings must be in place before this call, since the measured size
    // depends on them.
    const Size s = keyoffLabel_->sizeThatFits({200, 200});
    // Centres the label on the point (118, 202) and cuts the origin to whole points. A width of 75
    // gives 118 - 37.5 = 80.5, which becomes 80.
    keyoffLabel_->setFrame(
        {std::trunc(118 - s.width / 2), std::trunc(202 - s.height / 2), s.width, s.height});
    base.addSubview(keyoffLabel_);
}

// The indices have gaps because the other parameters use other controls: 1 and 8 are switches, 3
// and 4 faders, and 5 is the tremolo button.
PXSliderButton* OrvaneAUFlatElectricPianoViewController::knob(std::int32_t index) const {
    switch (index) {
    case 2:
        return releaseKnob_.get();
    case 6:
        return tremoloDepthKnob_.get();
    case 7:
        return tremoloSpeedKnob_.get();
    case 9:
        return ampDriveKnob_.get();
    case 10:
        return levelKnob_.get();
    default:
        return nullptr;
    }
}

PXSlider* OrvaneAUFlatElectricPianoViewController::fader(std::int32_t index) const {
    return index == 3 ? highSlider_.get() : (index == 4 ? lowSlider_.get() : nullptr);
}

// Looks through the knobs and then the faders by address. The two switches and the tremolo button
// are not found here and give 0; they write their parameters from their own handlers.
std::int32_t OrvaneAUFlatElectricPianoViewController::controlIndex(const Control& control) const {
    for (std::int32_t index : {2, 6, 7, 9, 10})
        if (knob(index) == &control)
            return index;
    for (std::int32_t index : {3, 4})
        if (fader(index) == &control)
            return index;
    return 0;
}

// Steps 0, 1, 2 and back to 0, and writes 0, 64 or 128 to parameter 5. The LEDs are not touched
// here; updateUIMacro sets them from the parameter.
void OrvaneAUFlatElectricPianoViewController::tremoloButtonPushed() {
    tremoloSelectValue_ = (tremoloSelectValue_ + 1) % 3;
    setIntParameter(5, tremoloSelectValue_ * 64);
}

// At most one lit layer is visible. A setting outside 0 to 2 would hide all three.
void OrvaneAUFlatElectricPianoViewController::updateTremoloLEDs() {
    for (std::size_t i = 0; i < tremoloOnLeds_.size(); ++i)
        tremoloOnLeds_[i]->setHidden(static_cast<std::int32_t>(i) != tremoloSelectValue_);
}

// Reads the layers rather than tremoloSelectValue_, so it reports what the panel shows. The result
// is -1 when no lit layer is visible or the layers have not been built.
std::int32_t OrvaneAUFlatElectricPianoViewController::litTremoloLed() const {
    for (std::size_t i = 0; i < tremoloOnLeds_.size(); ++i)
        if (!tremoloOnLeds_[i]->isHidden())
            return static_cast<std::int32_t>(i);
    return -1;
}

// Before setupOutlets there is no LED, and the answer is false.
bool OrvaneAUFlatElectricPianoViewController::keyoffLedLit() const {
    return keyoffLedButton_ && keyoffLedButton_->isSelected();
}

// The sender's address picks the parameter, 1 for keyoff and 8 for amp. Any other sender leaves
// before the cast below, which holds for these two switches.
void OrvaneAUFlatElectricPianoViewController::toggleSwitchChanged(Control& sender) {
    std::int32_t index = 0;
    if (&sender == keyoffSwitch_.get())
        index = 1;
    else if (&sender == ampSwitch_.get())
        index = 8;
    else
        return;
    // The arguments 128 and 0 must match those in updateUIMacro, which converts the other way.
    setIntParameter(index, CParameter::QuantizeToInt(static_cast<VYControl&>(sender).value(), 128, 0));
}

// Copies the parameters to the controls. Unlike the acoustic panel's version it does not test for
// null, so setupOutlets must have run first.
void OrvaneAUFlatElectricPianoViewController::updateUIMacro(bool force) {
    const float keyoff = CParameter::RegulateFromInt(getIntParameter(1), 128, 0);
    keyoffSwitch_->setValue(keyoff);
    keyoffLed_->setValue(keyoff);
    const float amp = CParameter::RegulateFromInt(getIntParameter(8), 128, 0);
    ampSwitch_->setValue(amp);
    ampSwitchLed_->setValue(amp);
    // Goes from the 128-step integer to a float and from there to one of three settings. Storing
    // the result makes the next press count on from the parameter's value, and it has to precede
    // updateTremoloLEDs, which reads it.
    tremoloSelectValue_ =
        CParameter::QuantizeToInt(CParameter::RegulateFromInt(getIntParameter(5), 128, 0), 3, 0);
    updateTremoloLEDs();
    for (std::int32_t index : {3, 4})
        follow(*fader(index), index, force);
    for (std::int32_t index : {2, 6, 7, 9, 10})
        follow(*knob(index), index, force);
}

const OrvaneAUFlatPanelViewController::TooltipEntry*
OrvaneAUFlatElectricPianoViewController::tooltipEntry(std::int32_t index) const {
    // Rows 5 and 8 have a null name, so whoever reads an entry must be ready for that. Parameter 1
    // has no row.
    static const TooltipEntry table[] = {{2, "Release", 1, 0}, {3, "EQ High", 2, -10}, {4, "EQ Low", 2, -10},
                                         {5, nullptr, 1, 0},   {6, "Depth", 1, 0},     {7, "Speed", 1, 0},
                                         {8, nullptr, 1, 0},   {9, "Drive", 1, 0},     {10, "Level", 1, 0}};
    return findTooltipEntry(table, index);
}

OrvaneAUFlatPanelViewController::Colours OrvaneAUFlatElectricPianoViewController::tooltipColours() const {
    return {Color::rgb255(40, 40, 40, 1), Color::rgb255(210, 211, 214, 0.9), Color::rgb255(40, 40, 40, 0.95)};
}

// Several of these names drop their "EP" or "E.Piano" ending, which the panel itself already makes
// plain.
std::string OrvaneAUFlatElectricPianoViewController::shortName(const std::string& name) const {
    static const std::map<std::string, std::string> table{
        {"Normal Reed EP", "Normal Reed"},    {"Hard Reed EP", "Hard Reed"},
        {"Soft Reed EP", "Soft Reed"},        {"Synth Reed EP", "Synth Reed"},
        {"Basic FM E.Piano", "Basic FM"},     {"Bright FM E.Piano", "Bright FM"},
        {"Twinkle FM E.Piano", "Twinkle FM"}, {"Soft FM E.Piano", "Soft FM"},
        {"Dynamic FM EP", "Dynamic FM"}};
    return lookUp(table, name);
}

} // namespace orvane::lv2ui
