/*
 * Puts the clav's switches, knobs and mute fader on a flat body, with pictures and positions taken
 * from one constant look table that is also handed to the base class. setupOutlets() builds from
 * back to front: body, knobs and fader, switches, keyboard, then the octave buttons. The two layer
 * setters pass a changed layer to the base class and turn a repeated one into a direct refresh.
 */
#include "app/panels/BramelFlatClavViewController.h"

#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

// Neighbouring switches stand 47 points apart but are 56 wide, so their frames overlap by 9
// points: the first spans 71 to 127 and the second starts at 118.
const BramelClavLook sm_lookFlat{
    {{{1, Rect(71, 80, 56, 108), "Clav_Flat_PresenceSwitch_On", "Clav_Flat_PresenceSwitch_Off"},
      {2, Rect(118, 80, 56, 108), "Clav_Flat_TrebleSwitch_On", "Clav_Flat_TrebleSwitch_Off"},
      {3, Rect(165, 80, 56, 108), "Clav_Flat_MediumSwitch_On", "Clav_Flat_MediumSwitch_Off"},
      {4, Rect(212, 80, 56, 108), "Clav_Flat_BassSwitch_On", "Clav_Flat_BassSwitch_Off"}}},
    Rect(296, 80, 56, 108),
    Rect(343, 80, 56, 108),
    Rect(60, 70, 350, 120),
    80,
    108,
    "Clav_Flat_CDSwitch_C",
    "Clav_Flat_CDSwitch_D",
    "Clav_Flat_ABSwitch_A",
    "Clav_Flat_ABSwitch_B",
    "Clav_Flat_Background",
    "Clav_Flat_Background_Light",
};

} // namespace

// The table has static storage, so the reference stays valid while panels come and go.
const BramelClavLook& BramelFlatClavViewController::LookFlat() {
    return sm_lookFlat;
}

BramelFlatClavViewController::BramelFlatClavViewController(
    orvane::platform::foundation::NotificationCenter& center)
    : BramelClavViewController(true, sm_lookFlat, center) {}

// Setting the layer already in use, null included, skips the base setter and redraws at once
// through updateUIMacro(true).
void BramelFlatClavViewController::setUilayer(vesk::dspif::TrackUILayer* layer) {
    if (layer != uilayer()) {
        BramelMacroPanel::setUilayer(layer);
        return;
    }
    updateUIMacro(true);
}

// The same split as in setUilayer(), but a repeated program layer refreshes the variation display
// instead of the macro controls.
void BramelFlatClavViewController::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    if (layer != programLayer()) {
        BramelMacroPanel::setProgramLayer(layer);
        return;
    }
    updateVariationDisplay();
}

// Null until setupOutlets() has made the fader.
VYControl* BramelFlatClavViewController::muteControl() const {
    return m_flatMute.get();
}

void BramelFlatClavViewController::setupOutlets() {
    setupFlatBody("Clav_Flat_Background");
    // The clav's pictures are drawn 260 points high (the plug-in's panel): the switches, knobs and
    // their legends keep their size and place, and a strip of plain face under them stretches over
    // the mini keyboard's rows.
    m_baseView->layer().setContentsCenter(Rect(0.02, 0.865, 0.96, 0.004));
    m_levelKnob = makeKnob(Rect(532, 100, 60, 60), "Clav_Flat_Knob", 5);
    m_noiseKnob = makeKnob(Rect(432, 100, 60, 60), "Clav_Flat_Knob", 6);
    m_flatMute = std::make_shared<PXSlider>(Rect(579, 117, 118, 30), Image::named("Clav_Flat_MuteSlider"));
    m_flatMute->setStyle(1);
    m_flatMute->setResolution(128);
    // The fader reports its changes and touches to the shared control handlers under index 7, next
    // to the knobs made with 5 and 6.
    m_flatMute->addTarget(
        this,
        [this](Control& c, std::uint32_t) { controlValueChanged(static_cast<VYControl&>(c), 7, false); },
        ControlEvent::ValueChanged);
    m_flatMute->addTarget(
        this, [this](Control& c, std::uint32_t) { controlTouched(static_cast<VYControl&>(c), 7); },
        ControlEvent::TouchDown);
    m_baseView->addSubview(m_flatMute);
    setupSwitches();
    setupFlatKeyboard();
    // These go on after the keyboard, whose view covers the whole body, so they lie above it.
    // Their frames share x 47 to 50, where the up button, added last, is in front.
    m_octaveDown = makeImageButton(Rect(23, 324, 27, 27), "Clav_Flat_Octave_Button_Left_Up",
                                   "Clav_Flat_Octave_Button_Left_Down");
    m_octaveUp = makeImageButton(Rect(47, 324, 27, 27), "Clav_Flat_Octave_Button_Right_Up",
                                 "Clav_Flat_Octave_Button_Right_Down");
    m_baseView->addSubview(m_octaveDown);
    m_baseView->addSubview(m_octaveUp);
}

} // namespace vesk::bramel
