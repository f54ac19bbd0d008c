/*
 * Places nine knobs with their labels, two wheels and a keyboard on one panel and keeps the knobs
 * in step with the track's UI layer. The knob table fixes a position that the knob, label and
 * glide arrays share, so a position found in one is good for the others. A drag runs from the knob
 * through quantizing to the layer and on into a bubble; changes made elsewhere come in through
 * updateUIMacro, which jumps or glides. Edit names depend on the cached program descriptor, so
 * updateVariationDisplay must refresh it before they are read.
 */
#include "app/panels/BramelVAViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/widgets/Bramel3DKeyboardView.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/BramelInstrumentType.h"

#include <algorithm>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

// One row of the panel's layout: where the knob sits, the name of its image strip, and the macro
// it drives. Macro numbers run from 1 to 9 without repeats, because the lookups below stop at the
// first match and use 0 for "not a knob".
struct KnobPlace {
    Rect frame;
    const char* strip;
    int macro;
};
// Row order is not macro order: position 0 drives macro 9 and position 1 drives macro 1. Code that
// has a macro number must go through knobOfMacro or labelOfMacro instead of using it as an array
// index.
const std::array<KnobPlace, BramelVAViewController::kKnobCount> sm_knobs{{
    {Rect(190.5, 238, 51, 56), "VA_KnobWhite", 9},
    {Rect(313, 260.5, 51, 56), "VA_KnobBlue1", 1},
    {Rect(445, 260.5, 50, 56), "VA_KnobBlue2", 2},
    {Rect(578, 260.5, 51, 56), "VA_KnobBlue3", 3},
    {Rect(377, 336.5, 51, 56), "VA_KnobRed1", 4},
    {Rect(510.5, 336.5, 51, 56), "VA_KnobRed2", 5},
    {Rect(309, 415.5, 51, 56), "VA_KnobBlack1", 6},
    {Rect(442.5, 415.5, 51, 56), "VA_KnobBlack2", 7},
    {Rect(578, 415.5, 51, 56), "VA_KnobBlack3", 8},
}};
const Color sm_ink = Color::rgb255(34, 118, 161);

} // namespace

// The glide calls back into updateUIMacro, which decides whether another step is needed. The
// wheels get a function that asks for uilayer() at the time of use, so a layer set later is picked
// up without rebuilding them.
BramelVAViewController::BramelVAViewController(orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(BramelInstrumentVA, false, {}, center),
      m_glide(lifetime(), [this] { updateUIMacro(false); }),
      m_wheels(
          lifetime(), [this] { return uilayer(); },
          [this](View* control, const std::string& text, const std::string& desc) {
              presentBubble(control, text, desc);
          }) {}

BramelVAViewController::~BramelVAViewController() = default;

// A new layer relabels the knobs and makes them jump to its values; the same layer again does nothing.
void BramelVAViewController::setUilayer(vesk::dspif::TrackUILayer* layer) {
    if (layer == uilayer())
        return;
    // The base class takes the layer first, because both updates below read it back through
    // uilayer().
    BramelMacroPanel::setUilayer(layer);
    updateVariationDisplay();
    updateUIMacro(true);
}

void BramelVAViewController::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    if (layer == programLayer())
        return;
    BramelMacroPanel::setProgramLayer(layer);
    updateUIMacro(true);
}

// Names change at once, while the knobs glide to the new program's values; setting a new layer
// makes them jump instead.
void BramelVAViewController::programChanged() {
    updateVariationDisplay();
    updateUIMacro(false);
}

// --- macros ---

int BramelVAViewController::getMacroParameterResolution(int index) const {
    return knobsteps::Resolution(uilayer(), index);
}

int BramelVAViewController::getMacroParameter(int index) const {
    return knobsteps::Get(uilayer(), index);
}

void BramelVAViewController::setMacroParameter(int index, int value) {
    knobsteps::Set(uilayer(), index, value);
}

// Without a layer the name is empty, which also keeps presentBubble from showing a bubble for
// macro 9.
std::string BramelVAViewController::retrieveParameterName(int index) const {
    return uilayer() ? uilayer()->GetKnobInfo(index).name : std::string();
}

// The slot counts from 0. The lookup uses the variation name in m_currentDescriptor, not the live
// program, so a stale descriptor gives the previous variation's names.
std::string BramelVAViewController::retrieveEditParameterName(int slot) const {
    return BramelAssignableParameterLibrary::getParameterName(
        BramelInstrumentVA, m_currentDescriptor.Program.VariationName, slot);
}

std::string BramelVAViewController::parameterNameDisplay(int index) const {
    // Macros count from 1 and library slots from 0, so macro 1 reads slot 0 and macro 8 reads slot
    // 7. Any other index falls through to the layer's knob info.
    return index >= 1 && index <= 8 ? retrieveEditParameterName(index - 1) : retrieveParameterName(index);
}

// Compares addresses only, so it accepts any view. The null test matters before the view is built,
// when the empty entries of m_knobs would otherwise equal a null control.
int BramelVAViewController::knobParameterIndex(const View* control) const {
    for (std::size_t i = 0; i < m_knobs.size(); ++i)
        if (control && m_knobs[i].get() == control)
            return sm_knobs[i].macro;
    return 0;
}

PXSliderButton* BramelVAViewController::knobOfMacro(int index) const {
    for (std::size_t i = 0; i < m_knobs.size(); ++i)
        if (sm_knobs[i].macro == index)
            return m_knobs[i].get();
    return nullptr;
}

Label* BramelVAViewController::labelOfMacro(int index) const {
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (sm_knobs[i].macro == index)
            return m_labels[i].get();
    return nullptr;
}

void BramelVAViewController::updateUIMacro(bool force) {
    // The elapsed time is taken before the view check, so calls that return early take it too.
    const int elapsed = m_glide.takeElapsedMilliseconds();
    if (!isViewLoaded())
        return;
    const bool moved = GlideKnobs(m_glideKnobs, uilayer(), force, elapsed);
    // The glide keeps itself going: its callback comes back here with force false, and the first
    // pass that moves no knob stops it. A forced pass also stops a glide already under way, since
    // the knobs have jumped to their values.
    if (moved && !force)
        m_glide.start();
    else
        m_glide.stop();
}

void BramelVAViewController::updateVariationDisplay() {
    // Without a program layer the last descriptor is kept, so the labels go on showing its names.
    // Labels are null until setupOutlets has run, which is why this may be called before the view
    // exists.
    if (auto* layer = programLayer())
        m_currentDescriptor = layer->GetCurrentProgramDescriptor();
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i])
            m_labels[i]->setText(parameterNameDisplay(sm_knobs[i].macro));
}

// --- knobs ---

void BramelVAViewController::knobTouchDown(PXSliderButton& knob) {
    const int index = knobParameterIndex(&knob);
    presentBubble(&knob, bubbleText(index, getMacroParameter(index)), parameterNameDisplay(index));
}

void BramelVAViewController::knobValueChanged(PXSliderButton& knob) {
    const int index = knobParameterIndex(&knob);
    const int steps = getMacroParameterResolution(index);
    // A step count of n allows the values 0 to n - 1, so with 128 steps the highest value stored
    // is 127. The count must be at least 1, because std::clamp needs a lower bound that is not
    // above the upper one.
    const int value = std::clamp(CParameter::QuantizeToInt(knob.value(), steps, 0), 0, steps - 1);
    setMacroParameter(index, value);
    presentBubble(&knob, bubbleText(index, value), parameterNameDisplay(index));
}

// Dragging writes to the layer but never sets the knob back to the quantized step. This pass on
// release brings the knobs to the values the layer holds.
void BramelVAViewController::knobTouchUp(PXSliderButton&) {
    updateUIMacro(false);
}

// A knob without a name shows no bubble.
void BramelVAViewController::presentBubble(View* control, const std::string& text, const std::string& desc) {
    if (!control || desc.empty())
        return;
    presentTooltip(control, text, &desc);
}

TooltipStyle BramelVAViewController::tooltipStyle() const {
    TooltipStyle style;
    style.textColor = sm_ink;
    style.textBackgroundColor = Color::white(1);
    style.borderColor = sm_ink;
    return style;
}

// --- view ---

void BramelVAViewController::setupOutlets() {
    m_baseView->layer().setContents(Image::named("VA_Background_Universal"));
    for (std::size_t i = 0; i < sm_knobs.size(); ++i) {
        const Rect& knob = sm_knobs[i].frame;
        // The label is 88 wide and centred under its knob with a gap of 6. For the first row, midX
        // is 190.5 + 25.5 = 216, so the label starts at x 172, and its y is 238 + 56 + 6 = 300.
        auto label = std::make_shared<Label>(Rect(knob.midX() - 44, knob.maxY() + 6, 88, 14));
        label->setFont(Font::system(9));
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(Color::rgb255(55, 115, 153));
        label->setLineBreakMode(LineBreakMode::TruncateTail);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.75);
        m_baseView->addSubview(label);
        m_labels[i] = label;
    }
    for (std::size_t i = 0; i < sm_knobs.size(); ++i) {
        auto knob = std::make_shared<PXSliderButton>(sm_knobs[i].frame);
        knob->setAnimatingImages(Image::named(sm_knobs[i].strip));
        // These resolutions are the same for all nine knobs and independent of the parameter's
        // step count; knobValueChanged does the conversion to real steps.
        knob->setImageResolution(128);
        knob->setKnobResolution(128);
        // The cast in these handlers holds because they are registered on PXSliderButton objects
        // only.
        knob->addTarget(
            this, [this](Control& c, std::uint32_t) { knobTouchDown(static_cast<PXSliderButton&>(c)); },
            ControlEvent::TouchDown);
        knob->addTarget(
            this, [this](Control& c, std::uint32_t) { knobValueChanged(static_cast<PXSliderButton&>(c)); },
            ControlEvent::ValueChanged);
        knob->addTarget(
            this, [this](Control& c, std::uint32_t) { knobTouchUp(static_cast<PXSliderButton&>(c)); },
            ControlEvent::TouchUpInside | ControlEvent::TouchCancel);
        m_baseView->addSubview(knob);
        m_knobs[i] = knob;
        // The glide entry holds a plain pointer; m_knobs owns the knob, so replacing a knob there
        // means refreshing this entry too.
        m_glideKnobs[i] = {knob.get(), sm_knobs[i].macro};
    }
    m_baseView->addSubview(
        m_wheels.makePitchBendWheel(Rect(163.5, 311, 38, 171), Image::named("VA_WheelPitch")));
    m_baseView->addSubview(m_wheels.makeModWheel(Rect(217, 311, 38, 171), Image::named("VA_WheelMod")));
    // Must come before the octave pictures are set, since the lines below use both octave buttons
    // and would otherwise have their pictures replaced or no button to set them on.
    setup3DKeyboardSection(
        {6, Rect(138.5, 537.5, 980.5, 144.5), Rect(98.5, 593, 59, 30), Rect(106, 563, 59, 30), "VA"});
    // This panel's octave pictures go by names of their own.
    m_octaveDown->setImage(Image::named("VA_Octave_Down"), ControlState::Normal);
    m_octaveDown->setImage(Image::named("VA_Octave_Down_Down"), ControlState::Highlighted);
    m_octaveUp->setImage(Image::named("VA_Octave_Up"), ControlState::Normal);
    m_octaveUp->setImage(Image::named("VA_Octave_Up_Down"), ControlState::Highlighted);
}

// The program screen adds a panel to a page already showing, without an appearance call: a loaded
// panel shows the live wheels from the start.
void BramelVAViewController::viewDidLoad() {
    BramelMacroPanel::viewDidLoad();
    m_wheels.updatePitchBendControl();
    m_wheels.updateModWheelControl();
    // viewWillAppear starts polling as well, so startPolling can be called twice with no stop in
    // between.
    m_wheels.startPolling();
}

void BramelVAViewController::viewWillAppear(bool animated) {
    BramelMacroPanel::viewWillAppear(animated);
    m_wheels.startPolling();
}

void BramelVAViewController::viewDidDisappear(bool animated) {
    BramelMacroPanel::viewDidDisappear(animated);
    // Stops both sources of repeated work once the panel is off screen; viewWillAppear restarts
    // the wheels, and the next updateUIMacro that moves a knob restarts the glide.
    m_glide.stop();
    m_wheels.stopPolling();
}

void BramelVAViewController::didReceiveMemoryWarning() {
    // The null checks cover a warning that arrives before the view has been built.
    if (m_keyboard)
        m_keyboard->didReceiveMemoryWarning();
    m_wheels.didReceiveMemoryWarning();
    for (auto& knob : m_knobs)
        if (knob)
            knob->didReceiveMemoryWarning();
}

} // namespace vesk::bramel
