/*
 * Binds nine knobs to the instrument's macros, with step counts read from the track UI layer
 * instead of being fixed. A turned knob is quantised to a step, written to the layer and shown in
 * a tooltip; changes from elsewhere come in through updateUIMacro(), which moves the knobs
 * gradually and keeps a timer going until they arrive. The descriptor cached by
 * updateVariationDisplay() supplies the variation whose edit names label the first eight knobs.
 * The pitch and modulation wheels run beside this on their own polling, started and stopped with
 * the view.
 */
#include "app/panels/BramelFlatVAViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/BramelInstrumentType.h"

#include <algorithm>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

constexpr double kKnobSize = 112.0 / 3.0;
struct KnobPlace {
    double x, y;
    const char* strip;
};
// Knob i shows macro i + 1.
const std::array<KnobPlace, BramelFlatVAViewController::kKnobCount> sm_knobs{{
    {146, 53, "VA_Flat_Knob_Blue"},
    {244, 53, "VA_Flat_Knob_Blue"},
    {342, 53, "VA_Flat_Knob_Blue"},
    {195, 113, "VA_Flat_Knob_Red"},
    {293, 113, "VA_Flat_Knob_Red"},
    {146, 176, "VA_Flat_Knob_Black"},
    {244, 176, "VA_Flat_Knob_Black"},
    {342, 176, "VA_Flat_Knob_Black"},
    {54, 38, "VA_Flat_Knob_White"},
}};
// Shared by the knob labels and the tooltip's text and border, so that they match.
const Color sm_ink = Color::rgb255(34, 118, 161);

} // namespace

// The glide calls back into updateUIMacro(false), which decides whether another step is needed.
// The wheels get a function for the layer rather than a pointer, so they follow a later change of
// layer.
BramelFlatVAViewController::BramelFlatVAViewController(
    orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(BramelInstrumentVA, true, {}, center),
      m_glide(lifetime(), [this] { updateUIMacro(false); }),
      m_wheels(
          lifetime(), [this] { return uilayer(); },
          [this](View* control, const std::string& text, const std::string& desc) {
              presentBubble(control, text, desc);
          }) {}

BramelFlatVAViewController::~BramelFlatVAViewController() = default;

// --- macros ---

int BramelFlatVAViewController::getMacroParameterResolution(int index) const {
    // Reading, writing and step count all go through knobsteps with the current layer, so the
    // three agree on the scale of a macro.
    return knobsteps::Resolution(uilayer(), index);
}

int BramelFlatVAViewController::getMacroParameter(int index) const {
    return knobsteps::Get(uilayer(), index);
}

void BramelFlatVAViewController::setMacroParameter(int index, int value) {
    knobsteps::Set(uilayer(), index, value);
}

// Gives an empty name while no track UI layer is set.
std::string BramelFlatVAViewController::retrieveParameterName(int index) const {
    return uilayer() ? uilayer()->GetKnobInfo(index).name : std::string();
}

// Slots count from 0. The variation name comes from the cached descriptor, so the result is only
// as fresh as the last updateVariationDisplay().
std::string BramelFlatVAViewController::retrieveEditParameterName(int slot) const {
    return BramelAssignableParameterLibrary::getParameterName(
        BramelInstrumentVA, m_currentDescriptor.Program.VariationName, slot);
}

// Macros 1 to 8 map to edit slots 0 to 7: macro 3 asks for slot 2. Macro 9, the level, takes its
// name from the knob descriptor instead.
std::string BramelFlatVAViewController::parameterNameDisplay(int index) const {
    return index >= 1 && index <= 8 ? retrieveEditParameterName(index - 1) : retrieveParameterName(index);
}

int BramelFlatVAViewController::knobParameterIndex(const View* control) const {
    for (std::size_t i = 0; i < m_knobs.size(); ++i)
        if (m_knobs[i].get() == control)
            return static_cast<int>(i) + 1;
    return 0;
}

// One step of the glide. While GlideKnobs() reports movement the timer is started again and its
// callback returns here; once nothing moves, it stops. An immediate update stops it in either
// case, so no leftover step follows.
void BramelFlatVAViewController::updateUIMacro(bool immediate) {
    const int elapsed = m_glide.takeElapsedMilliseconds();
    if (!isViewLoaded())
        return;
    const bool moved = GlideKnobs(m_glideKnobs, uilayer(), immediate, elapsed);
    if (moved && !immediate)
        m_glide.start();
    else
        m_glide.stop();
}

// The descriptor has to be fetched before the loop, because the edit names depend on its variation
// name. Without a program layer the labels are written again from the descriptor kept last.
void BramelFlatVAViewController::updateVariationDisplay() {
    if (auto* layer = programLayer())
        m_currentDescriptor = layer->GetCurrentProgramDescriptor();
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        // Labels are null until setupOutlets() has run.
        if (!m_labels[i])
            continue;
        const int index = static_cast<int>(i) + 1;
        m_labels[i]->setText(parameterNameDisplay(index));
        m_labels[i]->setHidden(false);
    }
}

// --- knobs ---

void BramelFlatVAViewController::knobTouchDown(PXSliderButton& knob) {
    const int index = knobParameterIndex(&knob);
    presentEditKnobTooltip(&knob, index, getMacroParameter(index));
}

// The highest step is one below the count: with 5 steps the value is held within 0 to 4, so a
// quantised 5 would become 4. The tooltip shows this stored step, not the knob's raw position.
void BramelFlatVAViewController::knobValueChanged(PXSliderButton& knob) {
    const int index = knobParameterIndex(&knob);
    const int steps = getMacroParameterResolution(index);
    const int value = std::clamp(CParameter::QuantizeToInt(knob.value(), steps, 0), 0, steps - 1);
    setMacroParameter(index, value);
    presentEditKnobTooltip(&knob, index, value);
}

// The knob can be let go between two steps; a gliding update then brings it to the value the
// instrument holds.
void BramelFlatVAViewController::knobTouchUp(PXSliderButton&) {
    updateUIMacro(false);
}

// Serves the wheels, whose callback leads here; a bubble with an empty description is dropped.
void BramelFlatVAViewController::presentBubble(View* control, const std::string& text,
                                               const std::string& desc) {
    if (!control || desc.empty())
        return;
    presentTooltip(control, text, &desc);
}

TooltipStyle BramelFlatVAViewController::tooltipStyle() const {
    TooltipStyle style;
    style.textColor = sm_ink;
    style.textBackgroundColor = Color::white(1);
    style.borderColor = sm_ink;
    return style;
}

// --- view ---

void BramelFlatVAViewController::setupOutlets() {
    setupFlatBody("VA_Flat_Background");
    keepFlatPlateProportions("VA_Flat_Background");
    // All labels are added before the first knob, so no label can lie over a knob and take its
    // place in front.
    for (std::size_t i = 0; i < sm_knobs.size(); ++i) {
        const Rect knob(sm_knobs[i].x, sm_knobs[i].y, kKnobSize, kKnobSize);
        // The label is 68 points wide, centred 4 points below its knob. For the first knob, at
        // (146, 53) and 37.33 wide, the centre is 164.67 and the label starts at (130.67, 94.33).
        auto label = std::make_shared<Label>(Rect(knob.midX() - 34, knob.maxY() + 4, 68, 14));
        label->setFont(Font::system(7));
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(sm_ink);
        label->setLineBreakMode(LineBreakMode::TruncateTail);
        // A long name first shrinks from 7 points to no less than 5.25, and is cut off at the end
        // only if it still doesn't fit.
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.75);
        m_baseView->addSubview(label);
        m_labels[i] = label;
    }
    for (std::size_t i = 0; i < sm_knobs.size(); ++i) {
        auto knob =
            std::make_shared<PXSliderButton>(Rect(sm_knobs[i].x, sm_knobs[i].y, kKnobSize, kKnobSize));
        knob->setAnimatingImages(Image::named(sm_knobs[i].strip));
        knob->setImageResolution(128);
        knob->setKnobResolution(128);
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
        // The glide entry holds a plain pointer, which m_knobs keeps alive. Anyone replacing a
        // knob must renew its entry too, with the same macro index i + 1.
        m_glideKnobs[i] = {knob.get(), static_cast<int>(i) + 1};
    }
    const Image wheel = Image::named("VA_Flat_Wheel");
    m_baseView->addSubview(m_wheels.makePitchBendWheel(Rect(46, 96, 50.0 / 3.0, 358.0 / 3.0), wheel));
    m_baseView->addSubview(m_wheels.makeModWheel(Rect(83, 96, 50.0 / 3.0, 358.0 / 3.0), wheel));
    setupFlatKeyboard();
    // The octave buttons come after the keyboard so that they lie above its full-size view.
    m_octaveDown = std::make_shared<Button>(Rect(21.5, 319.5, 94.0 / 3.0, 32));
    m_octaveDown->setBackgroundImage(Image::named("VA_Flat_Button_Octave_Minus"), ControlState::Normal);
    m_octaveDown->setBackgroundImage(Image::named("VA_Flat_Button_Octave_Minus_Down"),
                                     ControlState::Highlighted);
    m_octaveUp = std::make_shared<Button>(Rect(53, 319.5, 94.0 / 3.0, 32));
    m_octaveUp->setBackgroundImage(Image::named("VA_Flat_Button_Octave_Plus"), ControlState::Normal);
    m_octaveUp->setBackgroundImage(Image::named("VA_Flat_Button_Octave_Plus_Down"),
                                   ControlState::Highlighted);
    m_baseView->addSubview(m_octaveDown);
    m_baseView->addSubview(m_octaveUp);
}

void BramelFlatVAViewController::viewDidLoad() {
    BramelMacroPanel::viewDidLoad();
    // The program screen shows a loaded panel without an appearance call.
    m_wheels.startPolling();
}

// A load followed by an appearance calls startPolling() twice with no stop in between, so it has
// to tolerate being called while already running.
void BramelFlatVAViewController::viewWillAppear(bool animated) {
    BramelMacroPanel::viewWillAppear(animated);
    m_wheels.startPolling();
}

// Neither timer should run for a hidden panel. The next appearance restarts the wheels here, while
// a glide starts again only from updateUIMacro().
void BramelFlatVAViewController::viewDidDisappear(bool animated) {
    BramelMacroPanel::viewDidDisappear(animated);
    m_glide.stop();
    m_wheels.stopPolling();
}

void BramelFlatVAViewController::didReceiveMemoryWarning() {
    m_wheels.didReceiveMemoryWarning();
    // The knobs are null before the outlets exist, and a warning can come that early.
    for (auto& knob : m_knobs)
        if (knob)
            knob->didReceiveMemoryWarning();
}

} // namespace vesk::bramel
