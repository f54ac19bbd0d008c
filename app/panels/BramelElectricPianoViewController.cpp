/*
 * Builds the electric piano's panel in a 3D and a flat form from one routine, with a Layout table
 * supplying the frames and picture names of each. Control changes go out as macros by index: knobs
 * and sliders through the base class, the tremolo button and the two toggles through
 * setMacroParameterSafely. Values come back through showMacros, which moves the controls and sets
 * the lamps. m_tremolo is shared by both directions: the button steps it and an incoming tremolo
 * macro replaces it. setupOutlets has to run before showMacros, which uses the toggle rows without
 * a null test.
 */
#include "app/panels/BramelElectricPianoViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"
#include "controls/PXToggleLeds.h"
#include "controls/PXToggleSwitch.h"
#include "core/param/CParameter.h"
#include "core/program/BramelInstrumentType.h"
#include "platform/ui/Label.h"

#include <cmath>
#include <cstdio>
#include <utility>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

enum Macro {
    kKeyoff = 1,
    kRelease = 2,
    kHigh = 3,
    kLow = 4,
    kTremolo = 5,
    kDepth = 6,
    kSpeed = 7,
    kAmp = 8,
    kDrive = 9,
    kLevel = 10
};

// Knob macros in the order of `m_knobs`, with their bubble names.
constexpr std::array<std::pair<int, const char*>, 5> sm_knobMacros{
    {{kRelease, "Release"}, {kDepth, "Depth"}, {kSpeed, "Speed"}, {kDrive, "Drive"}, {kLevel, "Level"}}};

// Full variation names with their short button labels. The comparison is exact, so a name that
// differs in one character is shown unshortened.
const std::array<std::pair<const char*, const char*>, 9> sm_labels{{
    {"Normal Reed EP", "Normal Reed"},
    {"Hard Reed EP", "Hard Reed"},
    {"Soft Reed EP", "Soft Reed"},
    {"Synth Reed EP", "Synth Reed"},
    {"Basic FM E.Piano", "Basic FM"},
    {"Bright FM E.Piano", "Bright FM"},
    {"Twinkle FM E.Piano", "Twinkle FM"},
    {"Soft FM E.Piano", "Soft FM"},
    {"Dynamic FM EP", "Dynamic FM"},
}};

// Where each form puts its controls, in its own design points, and the pictures it uses.
struct Layout {
    Rect tremoloButton;
    const char* tremoloButtonImage; // + "_Up" / "_Down"
    std::array<double, 3> ledX;
    double ledY, ledSize;
    const char* led;           // + "_Off" / "_On"
    // This order is tied to sm_knobMacros: setupOutlets pairs frame, picture strip and macro by
    // the same array index, so a row moved in one place must move in all three.
    std::array<Rect, 5> knobs; // release, depth, speed, drive, level
    std::array<const char*, 5> knobStrips;
    Rect high, low;
    const char* sliderThumb;
    Rect keyoffLed, keyoffSwitch, ampLed, ampSwitch;
    std::array<const char*, 2> keyoffImages, ampImages; // state 0, state 1
    Rect minus, plus;
    const char* variationPrefix; // + "Minus_Button_Up" and so on
    Point labelCentre;
    double labelSize, labelAlpha;
    Rect variationButton;
    double variationFont;
    // The widest the key-off legend may be (its font shrinks to fit); 0: its own width.
    double labelMaxWidth = 0;
};

// The values are matched to the Layout fields by position, so a new field must be added at the
// same place in both tables. labelMaxWidth is left out here and stays 0, which keeps the key-off
// legend at its own width.
const Layout sm_3d{
    Rect(578, 446, 40, 20),
    "EP_Tremolo_Button",
    {612, 640, 675},
    444,
    20,
    "EP_LED",
    {Rect(312, 390, 56, 56), Rect(572, 370, 56, 56), Rect(669, 370, 56, 56), Rect(808, 370, 56, 56),
     Rect(902, 370, 56, 56)},
    {"EP_Release_Time_Knob", "EP_Depth_Knob", "EP_Speed_Knob", "EP_Drive_Knob", "EP_Instrument_Level_Knob"},
    Rect(389, 356, 160, 69),
    Rect(389, 419, 160, 69),
    "EP_Slider",
    Rect(263, 394, 20, 20),
    Rect(244, 423, 49, 51),
    Rect(766, 378, 20, 20),
    Rect(752, 416, 49, 51),
    {"EP_Keyoff_Noise_Toggle_Down", "EP_Keyoff_Noise_Toggle_Up"},
    {"EP_Amp_Toggle_Down", "EP_Amp_Toggle_Up"},
    Rect(323, 356, 22, 20),
    Rect(350, 356, 22, 20),
    "EP_Variation_",
    {274, 421},
    8,
    1.0,
    Rect(254, 348, 59, 36),
    10};

// The high slider's frame comes before the low one's, as in the struct, although the low slider
// stands further left in this form (x 296 against 445).
const Layout sm_flat{Rect(237, 199, 42, 24),
                     "EP_Flat_Tremolo_Button",
                     {274, 304, 343},
                     199,
                     22,
                     "EP_Flat_LED",
                     {Rect(156, 139.5, 46, 46), Rect(253, 139.5, 46, 46), Rect(332, 139.5, 46, 46),
                      Rect(483, 139.5, 46, 46), Rect(586, 139.5, 46, 46)},
                     {"EP_Flat_Knob", "EP_Flat_Knob", "EP_Flat_Knob", "EP_Flat_Knob", "EP_Flat_Knob"},
                     Rect(445, 56, 142, 48),
                     Rect(296, 56, 142, 48),
                     "EP_Flat_Slider",
                     Rect(105, 128, 22, 22),
                     Rect(97, 149, 38, 46),
                     Rect(436, 128, 22, 22),
                     Rect(428, 149, 38, 46),
                     {"EP_Flat_Toggle_Down", "EP_Flat_Toggle_Up"},
                     {"EP_Flat_Toggle_Down", "EP_Flat_Toggle_Up"},
                     Rect(226, 62, 24, 30),
                     Rect(254, 62, 24, 30),
                     "EP_Flat_Variation_",
                     {118, 202},
                     8.8,
                     0.85,
                     Rect(138, 62, 70, 26),
                     11,
                     // Its first line stands level with the release knob's legend, centred at x 179: at most
                     // 68 wide it ends 8 points before that legend instead of running into it.
                     68};

// One scale for all incoming macro values, so knobs, sliders, toggle rows and the tremolo position
// read the same value alike.
float regulate(int v) {
    return CParameter::RegulateFromInt(v, 128, 0);
}

} // namespace

BramelElectricPianoViewController::BramelElectricPianoViewController(
    orvane::platform::foundation::NotificationCenter& center)
    : BramelElectricPianoViewController(false, center) {}

BramelElectricPianoViewController::BramelElectricPianoViewController(
    bool flat, orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(
          BramelInstrumentEPiano, flat,
          {{1, 64}, {2, 64}, {3, 64}, {4, 64}, {5, 64}, {6, 64}, {7, 64}, {8, 64}, {9, 64}, {10, 127}},
          center) {}

// Searches the table from the top and returns the label of the first equal name: "Hard Reed EP"
// gives "Hard Reed". A name that is not listed, or an empty one, comes back unchanged.
std::string BramelElectricPianoViewController::VariationLabel(const std::string& name) {
    for (const auto& [full, label] : sm_labels)
        if (name == full)
            return label;
    return name;
}

// Reduces a macro value to one of the three tremolo positions; showMacros stores the result in
// m_tremolo, where it picks the LED to light.
int BramelElectricPianoViewController::TremoloPosition(int value) {
    return CParameter::QuantizeToInt(regulate(value), 3, 0);
}

// The knobs' macros have gaps (2, 6, 7, 9, 10), so the slot is searched for and not computed:
// macro 7 is found at slot 2, the speed knob. Macros without a knob give null, as does each knob
// before setupOutlets has made it.
PXSliderButton* BramelElectricPianoViewController::knobOfMacro(int index) const {
    for (std::size_t i = 0; i < sm_knobMacros.size(); ++i)
        if (sm_knobMacros[i].first == index)
            return m_knobs[i].get();
    return nullptr;
}

// Gives null for a macro other than the two EQ bands, so showMacros can ask for every index
// without sorting them first.
PXSlider* BramelElectricPianoViewController::sliderOfMacro(int index) const {
    return index == kHigh ? m_highSlider.get() : index == kLow ? m_lowSlider.get() : nullptr;
}

// The position is used directly as an array index, so it must be 0 to 2. Before the LEDs are made
// the answer is false.
bool BramelElectricPianoViewController::tremoloLedLit(int position) const {
    const auto& on = m_tremoloOnLeds[static_cast<std::size_t>(position)];
    return on && !on->isHidden();
}

void BramelElectricPianoViewController::setupOutlets() {
    const Layout& l = isFlat() ? sm_flat : sm_3d;
    if (isFlat()) {
        setupFlatBody("Electric_Piano_Flat_Background");
        keepFlatPlateProportions("Electric_Piano_Flat_Background");
    } else
        m_baseView->layer().setContents(Image::named("Electric_Piano_Background_Universal"));

    const std::string tremolo = l.tremoloButtonImage;
    m_tremoloButton = makeImageButton(l.tremoloButton, tremolo + "_Up", tremolo + "_Down");
    m_tremoloButton->addTarget(
        this, [this](Control&, std::uint32_t) { tremoloButtonPushed(); }, ControlEvent::TouchDown);
    m_baseView->addSubview(m_tremoloButton);
    const std::string led = l.led;
    // Each position gets two layers on the same frame. The off picture is never hidden; lighting a
    // position means showing its on picture.
    for (std::size_t i = 0; i < 3; ++i) {
        const Rect frame(l.ledX[i], l.ledY, l.ledSize, l.ledSize);
        m_tremoloOffLeds[i] = makeSwitchLayer(frame);
        m_tremoloOffLeds[i]->setContents(Image::named(led + "_Off"));
        m_tremoloOnLeds[i] = makeSwitchLayer(frame);
        m_tremoloOnLeds[i]->setContents(Image::named(led + "_On"));
    }
    // Gives the LEDs a defined start: position 0 is lit until showMacros brings the program's
    // value.
    m_tremolo = 0;
    updateTremoloLEDs();

    for (std::size_t i = 0; i < m_knobs.size(); ++i)
        m_knobs[i] = makeKnob(l.knobs[i], l.knobStrips[i], sm_knobMacros[i].first);
    // The outer lambda borrows the layout by reference, as it is used only during setup. The
    // handlers inside outlive this call, so they copy the index and must not capture the frame or
    // layout by reference.
    auto slider = [&](const Rect& frame, int index) {
        auto s = std::make_shared<PXSlider>(frame, Image::named(l.sliderThumb));
        s->setStyle(0);
        // The same 128 steps that regulate uses to place the slider.
        s->setResolution(128);
        s->setCenterDeadZone(16);
        s->addTarget(
            this,
            [this, index](Control& c, std::uint32_t) {
                controlValueChanged(static_cast<VYControl&>(c), index, false);
            },
            ControlEvent::ValueChanged);
        s->addTarget(
            this,
            [this, index](Control& c, std::uint32_t) { controlTouched(static_cast<VYControl&>(c), index); },
            ControlEvent::TouchDown);
        m_baseView->addSubview(s);
        return s;
    };
    m_highSlider = slider(l.high, kHigh);
    m_lowSlider = slider(l.low, kLow);

    // A switch with its one LED: the LED is added just before the switch; the row itself stays off screen.
    auto toggle = [&](const Rect& ledFrame, const Rect& frame, const std::array<const char*, 2>& images,
                      std::shared_ptr<PXToggleSwitchLeds>& row) {
        // A button serves as the lamp because it can hold one picture for the normal and one for
        // the selected state. User interaction is switched off, so it does not act as a control.
        auto light = std::make_shared<Button>(ledFrame);
        light->setBackgroundColor(Color::clear());
        light->setImage(Image::named(led + "_Off"), ControlState::Normal);
        light->setImage(Image::named(led + "_On"), ControlState::Selected);
        light->setUserInteractionEnabled(false);
        m_baseView->addSubview(light);
        auto sw = std::make_shared<PXToggleSwitch>(frame);
        sw->setToggleImages({Image::named(images[0]), Image::named(images[1])});
        sw->addTarget(
            this, [this](Control& c, std::uint32_t) { toggleSwitchChanged(static_cast<VYControl&>(c)); },
            ControlEvent::ValueChanged);
        m_baseView->addSubview(sw);
        // The row ties switch and lamp together, and showMacros sets its value instead of the
        // switch's. It is not a subview, so the member passed in as row is what keeps it for
        // later.
        row = std::make_shared<PXToggleSwitchLeds>(frame);
        row->setButton(sw);
        row->setLeds({light});
        return sw;
    };
    // toggleSwitchChanged tells the two switches apart by comparing addresses with these members,
    // so each must be stored here for its changes to be written.
    m_keyoffSwitch = toggle(l.keyoffLed, l.keyoffSwitch, l.keyoffImages, m_keyoffLed);
    m_ampSwitch = toggle(l.ampLed, l.ampSwitch, l.ampImages, m_ampLed);

    const std::string prefix = l.variationPrefix;
    m_minus = addStepButton(l.minus, prefix + "Minus_Button_Up", prefix + "Minus_Button_Down", -1);
    m_plus = addStepButton(l.plus, prefix + "Plus_Button_Up", prefix + "Plus_Button_Down", 1);

    m_keyoffLabel = std::make_shared<Label>();
    m_keyoffLabel->setText("KEYOFF NOISE/\nLAYER");
    m_keyoffLabel->setFont(Font::named("HelveticaNeue-Medium", l.labelSize));
    m_keyoffLabel->setTextColor(Color::white(0, l.labelAlpha));
    m_keyoffLabel->setTextAlignment(TextAlignment::Center);
    m_keyoffLabel->setNumberOfLines(0);
    m_keyoffLabel->setLineBreakMode(LineBreakMode::WordWrap);
    // The font has to be set before this measurement, because the frame is built from the measured
    // size.
    Size size = m_keyoffLabel->sizeThatFits(Size{200, 100});
    // Shrinks the font in proportion to the excess width. If the flat legend measured 80 wide at
    // size 8.8, the new size would be 8.8 * 68 / 80 = 7.48. The text is then measured again, since
    // the old size would put it off centre.
    if (l.labelMaxWidth > 0 && size.width > l.labelMaxWidth) {
        m_keyoffLabel->setFont(
            Font::named("HelveticaNeue-Medium", l.labelSize * l.labelMaxWidth / size.width));
        size = m_keyoffLabel->sizeThatFits(Size{200, 100});
    }
    // Centres the legend on labelCentre and cuts the origin to whole design points. In the flat
    // form, a size of 68 by 21 around (118, 202) gives x 84 and y 191, cut from 191.5.
    m_keyoffLabel->setFrame(Rect(std::trunc(l.labelCentre.x - size.width / 2),
                                 std::trunc(l.labelCentre.y - size.height / 2), size.width, size.height));
    m_baseView->addSubview(m_keyoffLabel);

    // The logo and the 3D keyboard section belong to this form alone. m_logo therefore stays null
    // in the flat form, which gets its keyboard and octave buttons at the end.
    if (!isFlat()) {
        m_logo = makeSwitchLayer(Rect(512.5, 289.5, 197, 35));
        setup3DKeyboardSection(
            {1, Rect(179, 480, 941, 188), Rect(151, 530, 29, 23), Rect(179, 530, 29, 23), "EP"});
    }
    m_variationButton = std::make_shared<BramelVariationButton>(
        l.variationButton, Font::named("HelveticaNeue", l.variationFont), LineBreakMode::TruncateTail,
        Point{1, 1}, 0.2);
    m_variationButton->addTarget(
        this, [this](Control&, std::uint32_t) { variationButtonPushed(); }, ControlEvent::TouchUpInside);
    m_baseView->addSubview(m_variationButton);
    if (isFlat()) {
        setupFlatKeyboard();
        setupFlatOctaveButtons(Rect(21, 329, 29, 24), Rect(50, 329, 29, 24), "Organ_Flat");
    }
}

// Shows the on picture whose index equals m_tremolo and hides the others, so at most one is lit.
// Call it after each change of m_tremolo; nothing else refreshes these layers.
void BramelElectricPianoViewController::updateTremoloLEDs() {
    for (std::size_t i = 0; i < m_tremoloOnLeds.size(); ++i)
        if (m_tremoloOnLeds[i])
            m_tremoloOnLeds[i]->setHidden(static_cast<int>(i) != m_tremolo);
}

// Steps 0, 1, 2 and back to 0. The step starts from the position last shown, so after a program
// sets position 1, the next push goes to 2. The LEDs change before the macro is written and do not
// wait for it to come back.
void BramelElectricPianoViewController::tremoloButtonPushed() {
    m_tremolo = (m_tremolo + 1) % 3;
    updateTremoloLEDs();
    setMacroParameterSafely(kTremolo, m_tremolo * 64);
}

// Finds the macro from the sender's address. A sender that is neither switch is ignored, so index
// never reaches the write as 0.
void BramelElectricPianoViewController::toggleSwitchChanged(VYControl& sender) {
    int index = 0;
    if (&sender == m_keyoffSwitch.get())
        index = kKeyoff;
    else if (&sender == m_ampSwitch.get())
        index = kAmp;
    else
        return;
    // The clamp keeps the written value within 0 to 127 even if quantising the switch's value
    // lands outside that range.
    setMacroParameterSafely(index, std::clamp(CParameter::QuantizeToInt(sender.value(), 128, 0), 0, 127));
}

// The list may hold some of the macros or all of them; controls whose macro is not in it keep
// their state. If an index occurs twice, the later entry wins.
void BramelElectricPianoViewController::showMacros(const std::vector<std::pair<int, int>>& changed) {
    for (const auto& [index, value] : changed) {
        if (auto* knob = knobOfMacro(index))
            knob->setValue(regulate(value));
        if (auto* slider = sliderOfMacro(index))
            slider->setValue(regulate(value));
    }
    for (const auto& [index, value] : changed) {
        if (index == kKeyoff)
            m_keyoffLed->setValue(regulate(value));
        if (index == kAmp)
            m_ampLed->setValue(regulate(value));
    }
    for (const auto& [index, value] : changed) {
        if (index != kTremolo)
            continue;
        // Sets the position directly and does not go through tremoloButtonPushed, which would step
        // on by one and write the macro back.
        m_tremolo = TremoloPosition(value);
        updateTremoloLEDs();
    }
}

// Without a program layer, the name, title and logo already shown are kept. m_variationName holds
// the full name, while the button gets the shortened label.
void BramelElectricPianoViewController::updateVariationDisplay() {
    auto* layer = programLayer();
    if (!layer)
        return;
    m_variationName = layer->GetCurrentProgramDescriptor().Program.VariationName;
    if (m_variationButton)
        m_variationButton->setTitle(VariationLabel(m_variationName));
    // The flat form has no logo layer, so its logo name is left untouched.
    if (isFlat())
        return;
    // The picture name is built from the word logoWord returns, so an image must exist for each
    // word it can give.
    m_logoName = "EP_" + logoWord(kPartnerCompany, kPartnerWord) + "_Logo";
    if (m_logo)
        m_logo->setContents(Image::named(m_logoName));
}

// Knobs show the bubble value as it is, with one decimal. The two EQ bands show 2 * d - 10, which
// puts zero in the middle: d of 0 reads -10.0, 5 reads 0.0 and 10 reads 10.0.
std::string BramelElectricPianoViewController::bubbleText(int index, int value) const {
    const double d = BubbleValue(value);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", index == kHigh || index == kLow ? 2 * d - 10 : d);
    return text;
}

// The EQ names are given here because sm_knobMacros lists knobs only. Key-off, tremolo and amp
// have no name and give an empty string.
std::string BramelElectricPianoViewController::macroName(int index) const {
    if (index == kHigh)
        return "EQ High";
    if (index == kLow)
        return "EQ Low";
    for (const auto& [macro, name] : sm_knobMacros)
        if (macro == index)
            return name;
    return {};
}

TooltipStyle BramelElectricPianoViewController::tooltipStyle() const {
    TooltipStyle style;
    // Color::white is given a fraction here, hence the division by 255, while rgb255 below is
    // given its channels as whole numbers.
    style.textColor = Color::white(40.0 / 255.0, 1);
    style.textBackgroundColor = Color::rgb255(210, 211, 214, 0.9);
    style.borderColor = Color::white(40.0 / 255.0, 0.95);
    return style;
}

} // namespace vesk::bramel
