/*
 * Builds the sheet that sets how the current song combines its two programs: single, layered or
 * split across the keyboard. The container owns the mode control and one body at a time, which it
 * replaces when the mode changes; a two-program body in turn holds two parts. Bodies and parts go
 * through the container's layerParameter() and parameterChanged(), so the song's settings are the
 * one source of values. A control's handler writes the setting and refreshes its own text, while
 * updateOutlets() reads everything again, for instance when a program changes.
 */
#include "app/mainwindow/BramelLayerEditorController.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "controls/BramelPalette.h"
#include "controls/KnobValueFormatter.h"
#include "controls/PXHovastoKnob.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::PropertyValue;

namespace vesk::bramel {

namespace {

// Indexed by instrument type, so the order has to match the numbers GetCurrentInstrument()
// returns.
constexpr std::array<const char*, 6> sm_icons{"apiano_icon", "epiano_icon", "clav_icon",
                                              "organ_icon",  "synth_icon",  "va_icon"};
// Reported for a layer that is not there; as an index into sm_icons it selects "synth_icon".
constexpr int kNoLayerInstrument = 4;
// Stored channel values are 0 for Omni, 1 to 16 for a fixed channel and 17 for Global.
constexpr int kGlobalChannel = 17;
// How far the channel button's title may shrink to fit its 44 points ("Global" needs about 47).
constexpr double kChannelTitleMinimumScale = 0.5;

Image iconOf(int type) {
    // A type without a picture yields an empty image, which placeIcon() can handle.
    if (type < 0 || type >= static_cast<int>(sm_icons.size()))
        return {};
    return Image::named(sm_icons[static_cast<std::size_t>(type)]);
}

std::shared_ptr<ImageView> createPackageImageView() {
    auto view = std::make_shared<ImageView>();
    view->setAlpha(0.2);
    view->setClipsToBounds(true);
    return view;
}

std::shared_ptr<Button> createProgramButton() {
    auto button = std::make_shared<Button>();
    button->setBackgroundColor(BramelColor::touchViewColor());
    button->setTitleColor(BramelColor::normalLabelColor());
    button->setTitleFont(BramelFont::defaultMediumFontOfSize(16));
    button->layer().setCornerRadius(4);
    return button;
}

std::shared_ptr<Label> createParameterLabel(const std::string& text = {}) {
    auto label = std::make_shared<Label>();
    label->setBackgroundColor(Color::clear());
    label->setFont(BramelFont::defaultFontOfSize(14));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(BramelColor::normalLabelColor());
    label->setText(text);
    return label;
}

std::shared_ptr<Button> createSquareButton(const std::string& title) {
    auto button = std::make_shared<Button>();
    button->setBackgroundColor(Color::white(1, 0.2));
    button->layer().setCornerRadius(8);
    button->layer().setBorderWidth(2);
    button->layer().setBorderColor(Color::white(0.85));
    button->setTitle(title);
    button->setTitleColor(Color::white(0.85));
    button->setTitleFont(BramelFont::defaultMediumFontOfSize(30));
    return button;
}

std::string nameOrDashes(const std::string& name) {
    return name.empty() ? "----" : name;
}

std::string channelTitle(int channel) {
    if (channel == 0)
        return "Omni";
    if (channel == kGlobalChannel)
        return "Global";
    return std::to_string(channel);
}

// The icon in the middle of an area, as high as the picture allows.
// Room a part's drawing keeps below the value texts, and the height of the split point's row (its title
// and slider) along the bottom of the layer controller.
constexpr double kPartIconGap = 6;
// The split title begins 60 points above the bottom edge, so a row of 64 leaves 4 points between
// it and a part's drawing.
constexpr double kSplitRowHeight = 64;

void placeIcon(ImageView& icon, const Rect& area, double margin) {
    // Fits by height only and never enlarges the picture; the width follows its proportions. The
    // margin is the total taken off the height, not an amount per side. A 200 x 100 picture in an
    // area 80 high with margin 20 becomes 120 x 60. An empty image gets a square frame, and an
    // area lower than the margin gives height 0 instead of a negative one.
    const Size image = icon.image().size();
    const double h = std::max(0.0, image.height > 0 ? std::min(image.height, area.height() - margin)
                                                    : area.height() - margin);
    const double w = image.height > 0 ? h * image.width / image.height : h;
    icon.setFrame(Rect(area.midX() - w / 2, area.midY() - h / 2, w, h));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Container

BramelLayerEditorController::BramelLayerEditorController(
    BramelSetListDataManager& setLists, orvane::platform::foundation::NotificationCenter& center)
    : m_setLists(setLists), m_center(center), m_isiPhone(Device::isPhone()) {}

// Returns numbers of any kind as a double, and nothing when the song has no such setting. Callers
// in this code fall back to 0, which means Single for the mode, Omni for a channel and silence for
// a level.
std::optional<double> BramelLayerEditorController::layerParameter(int number) const {
    auto value = m_setLists.layerSettingWithSongID(m_setLists.currentSongID(), number);
    if (!value)
        return std::nullopt;
    return value->toReal();
}

// The song is looked up at each call, so an edit goes to the song that is current at that moment.
// Nothing is redrawn from here; the calling control updates its own display.
void BramelLayerEditorController::parameterChanged(int number, const PropertyValue& value) {
    m_setLists.setLayerSettingWithSongID(m_setLists.currentSongID(), number, value);
}

// Any layer number but 1 means the first layer. An absent layer gives an empty name, which the
// buttons show as "----".
std::string BramelLayerEditorController::programNameForLayer(int layer) const {
    const auto& l = m_layers[layer == 1 ? 1 : 0];
    return l ? l->GetCurrentProgramDescriptor().Program.ProgramName : std::string();
}

int BramelLayerEditorController::programTypeForLayer(int layer) const {
    const auto& l = m_layers[layer == 1 ? 1 : 0];
    return l ? l->GetCurrentInstrument() : kNoLayerInstrument;
}

void BramelLayerEditorController::programBrowserRequested(int layer) {
    if (auto d = m_delegate.lock())
        d->layerEditorProgramBrowserRequested(*this, layer);
}

// The sheet's place in the view's coordinates: centred across, at a fixed distance from the top.
// The left edge is cut to whole points: in a view 1025 wide a pad's sheet starts at 512.5 - 400 =
// 112.5, cut to 112.
Rect BramelLayerEditorController::contentFrame() const {
    const Rect b = const_cast<BramelLayerEditorController*>(this)->view()->bounds();
    const Size size = m_isiPhone ? Size{660, 330} : Size{800, 480};
    return Rect(std::trunc(b.midX() - size.width / 2), b.minY() + (m_isiPhone ? 24 : 32), size.width,
                size.height);
}

void BramelLayerEditorController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // Added before the content view so that it lies underneath: a touch reaches it where the sheet
    // does not cover it, and the delegate decides what follows.
    m_backgroundView = std::make_shared<Control>();
    m_backgroundView->setBackgroundColor(Color::white(0, 0.7));
    m_backgroundView->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            if (auto d = m_delegate.lock())
                d->layerEditorViewBackgroundTouched(*this);
        },
        ControlEvent::TouchDown);
    view()->addSubview(m_backgroundView);
    m_contentView = std::make_shared<View>();
    m_contentView->setBackgroundColor(BramelColor::sheetBackgroundColor());
    m_contentView->layer().setCornerRadius(6);
    view()->addSubview(m_contentView);
    m_modeLabel = createParameterLabel("Mode");
    m_modeLabel->setTextAlignment(TextAlignment::Left);
    m_contentView->addSubview(m_modeLabel);
    m_modeControl = std::make_shared<SegmentedControl>(std::vector<std::string>{"Single", "Layer", "Split"});
    m_modeControl->addTarget(
        this, [this](Control&, std::uint32_t) { layerButtonPushed(); }, ControlEvent::ValueChanged);
    m_contentView->addSubview(m_modeControl);
    // Has to come after the controls exist, as it selects the mode's segment and puts the body
    // into the content view.
    updateOutlets();
}

// Lets the body go when the sheet leaves the screen. From then on m_body is null, which is why the
// layout checks it.
void BramelLayerEditorController::viewDidDisappear(bool) {
    if (!m_body)
        return;
    // Asking first avoids calling view() on a body whose view was never loaded.
    if (m_body->isViewLoaded())
        m_body->view()->removeFromSuperview();
    m_body->removeFromParent();
    m_body.reset();
}

void BramelLayerEditorController::viewWillLayoutSubviews() {
    m_backgroundView->setFrame(view()->bounds());
    // Set before the rest because everything below is measured from the content view's bounds. On
    // a phone the 660 x 330 sheet leaves 604 x 274 inside the margins; the mode row takes 34 and a
    // gap of 10, so the body gets 604 x 230.
    m_contentView->setFrame(contentFrame());
    const Rect inset = m_contentView->bounds().inset(EdgeInsets{28, 28, 28, 28});
    m_modeLabel->setFrame(Rect(inset.minX(), inset.minY(), 60, 34));
    const double x = m_modeLabel->frame().maxX();
    m_modeControl->setFrame(Rect(x, inset.minY(), std::min(205.0, inset.maxX() - x), 34));
    if (m_body) {
        const double top = m_modeControl->frame().maxY() + 10;
        m_body->view()->setFrame(Rect(inset.minX(), top, inset.width(), inset.maxY() - top));
    }
}

// Rebuilds the body from the stored mode, even if the mode is the same as before. The old body is
// detached from both the view tree and the controller tree before it is released.
void BramelLayerEditorController::updateOutlets() {
    const int mode = static_cast<int>(layerParameter(kLayerMode).value_or(0));
    m_modeControl->setSelectedSegmentIndex(mode);
    if (m_body) {
        if (m_body->isViewLoaded())
            m_body->view()->removeFromSuperview();
        m_body->removeFromParent();
        m_body.reset();
    }
    // A stored mode outside the three known ones leaves the sheet with the mode control alone.
    if (mode < 0 || mode > 2)
        return;
    if (mode == 0)
        m_body = std::make_shared<BramelSingleLayerEditorController>(*this);
    else
        m_body = std::make_shared<BramelDualLayerEditorController>(*this, mode - 1);
    addChild(m_body);
    m_contentView->addSubview(m_body->view());
    // The new body has no frame yet; the next layout pass gives it one.
    view()->setNeedsLayout();
}

void BramelLayerEditorController::layerButtonPushed() {
    const long index = m_modeControl->selectedSegmentIndex();
    // Choosing the stored mode again changes nothing, so the body and any split learning in
    // progress are left as they are.
    if (index == static_cast<long>(layerParameter(kLayerMode).value_or(0)))
        return;
    // Stored first, because updateOutlets() takes the mode from the settings and not from the
    // control.
    parameterChanged(kLayerMode, static_cast<int>(index));
    updateOutlets();
}

// ---------------------------------------------------------------------------------------------------
// Bodies

BramelLayerController::BramelLayerController(BramelLayerEditorController& editor, int type)
    : m_editor(editor), m_type(type), m_observers(editor.center()), m_learning(editor.center()) {}

// The handlers capture this object, so they are removed before its members are destroyed.
BramelLayerController::~BramelLayerController() {
    m_learning.removeAll();
    m_observers.removeAll();
}

void BramelLayerController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // A negative type is the single-program body: one program button over a faint picture, with no
    // parts and no split controls. Methods shared by both kinds must test the type before touching
    // m_parts or the slider.
    if (m_type < 0) {
        m_packageView = createPackageImageView();
        view()->addSubview(m_packageView);
        m_programButton = createProgramButton();
        m_programButton->addTarget(
            this, [this](Control&, std::uint32_t) { m_editor.programBrowserRequested(0); },
            ControlEvent::TouchUpInside);
        view()->addSubview(m_programButton);
        updateOutlets();
        return;
    }
    for (int i = 0; i < 2; ++i) {
        auto part = std::make_shared<BramelDualLayerPartViewController>(m_editor, i);
        m_parts[static_cast<std::size_t>(i)] = part;
        addChild(part);
        // Asking for the part's view has to precede the colouring below: the part makes its
        // program button in viewDidLoad().
        view()->addSubview(part->view());
        if (m_type == 1) {
            part->programButton()->setBackgroundColor(i == 0 ? BramelColor::splitPart1KeyColor()
                                                             : BramelColor::splitPart2KeyColor());
            part->programButton()->setTitleColor(Color::white(0.15));
        }
    }
    // The split controls are made for the Layer type too and only hidden there, so updateOutlets()
    // and the layout need no null checks for them.
    m_splitLabel = createParameterLabel("Split Point");
    view()->addSubview(m_splitLabel);
    m_traveler = std::make_shared<OVSlider>();
    m_traveler->setFormatter(std::make_shared<KeyKnobValueFormatter>());
    m_traveler->valueLabel().setFont(BramelFont::defaultFontOfSize(14));
    // The slider repeats the colours of the two program buttons, so each side of the split point
    // can be matched to its part.
    m_traveler->setSliderColor(BramelColor::splitPart2KeyColor());
    m_traveler->setSliderBackgroundColor(BramelColor::splitPart1KeyColor());
    // One step for each of the 128 MIDI note numbers.
    m_traveler->setResolution(128);
    m_traveler->setMinValue(0);
    m_traveler->setSliderInsets(EdgeInsets{14, 0, 14, 0});
    m_traveler->addTarget(
        this, [this](Control&, std::uint32_t) { travelerValueChanged(); }, ControlEvent::ValueChanged);
    view()->addSubview(m_traveler);
    m_splitButton = createProgramButton();
    m_splitButton->setTitle("Set via MIDI");
    m_splitButton->setTitle("Send Note-on / Click to Cancel", ControlState::Selected);
    m_splitButton->setTitleColor(Color::white(1));
    m_splitButton->setTitleColor(Color::white(1), ControlState::Selected);
    m_splitButton->setTitleFont(BramelFont::defaultMediumFontOfSize(12));
    m_splitButton->addTarget(
        this, [this](Control&, std::uint32_t) { splitButtonPushed(); }, ControlEvent::TouchUpInside);
    view()->addSubview(m_splitButton);
    updateOutlets();
}

void BramelLayerController::viewWillAppear(bool) {
    // Cleared first so that appearing twice without disappearing does not register the handler
    // twice.
    m_observers.removeAll();
    m_observers.add(BramelEventMacroProgramChanged, [this](const Notification&) { updateOutlets(); });
}

void BramelLayerController::viewDidDisappear(bool) {
    m_observers.removeAll();
    // Learning must not outlast the screen, or a note played later would move the split point
    // unseen.
    stopLearning_();
}

void BramelLayerController::updateOutlets() {
    if (m_type < 0) {
        m_programButton->setTitle(nameOrDashes(m_editor.programNameForLayer(0)));
        m_packageView->setImage(iconOf(m_editor.programTypeForLayer(0)));
        return;
    }
    // Parts watch no notifications themselves; this call is what refreshes them after a program
    // change.
    for (auto& part : m_parts)
        part->updateOutlets();
    const bool split = m_type == 1;
    m_traveler->setHidden(!split);
    m_splitLabel->setHidden(!split);
    m_splitButton->setHidden(!split);
    // A song without a stored split point shows note 0.
    m_traveler->setLowerValue(static_cast<int>(m_editor.layerParameter(kSplitPoint).value_or(0)));
}

void BramelLayerController::travelerValueChanged() {
    m_editor.parameterChanged(kSplitPoint, m_traveler->lowerValue());
}

// Works as a switch: the first tap waits for a note, a second tap cancels. The selected state also
// changes the title to the instruction for the player.
void BramelLayerController::splitButtonPushed() {
    const bool armed = !m_splitButton->isSelected();
    m_splitButton->setSelected(armed);
    if (!armed) {
        m_learning.removeAll();
        return;
    }
    // Removes a handler still registered from an earlier round, so one note is never handled
    // twice.
    m_learning.removeAll();
    m_learning.add(BramelEventTrackNoteTriggered, [this](const Notification& n) {
        // The handler can stay registered for a moment after learning ended, since stopLearning_()
        // removes it later from the main queue.
        if (!isLearningSplit())
            return;
        const int* packed = n.value<int>(BramelEventInfoNoteAndVelocity);
        // Only a key going down sets the split point; the release of a key held while arming does not.
        if (packed == nullptr || (*packed & 0x7F) == 0)
            return;
        // The note sits in the second byte and the velocity in the lowest. Note 60 at velocity 100
        // arrives as 60 * 256 + 100 = 15460, and 15460 >> 8 gives 60 again. A release of the same
        // key is 15360, whose low bits are 0, so it was turned away above.
        const int note = (*packed >> 8) & 0x7F;
        m_editor.parameterChanged(kSplitPoint, note);
        m_traveler->setValue(note, true);
        stopLearning_();
    });
}

void BramelLayerController::stopLearning_() {
    // Null in the single-program body and before the view is loaded.
    if (m_splitButton)
        m_splitButton->setSelected(false);
    // The removal waits for the main queue because this method is also called from inside the
    // learning handler; removing it right here could destroy the closure while it runs. The guard
    // covers a controller that is gone before its turn comes.
    MainQueue::async([guard = lifetime(), this] {
        if (!guard.expired())
            m_learning.removeAll();
    });
}

void BramelLayerController::viewWillLayoutSubviews() {
    const Rect b = view()->bounds();
    if (m_type < 0) {
        m_programButton->setFrame(Rect(b.minX(), b.minY(), b.width(), 44));
        placeIcon(*m_packageView, b, 20);
        return;
    }
    const double w = b.width();
    // Each part gets half the width less 10 points, which leaves a gap of 20 in the middle: with
    // 604 points the parts cover 0 to 292 and 312 to 604. They run the full height, so each part
    // keeps its drawing clear of the split row itself.
    for (int i = 0; i < 2; ++i)
        m_parts[static_cast<std::size_t>(i)]->view()->setFrame(
            Rect(b.minX() + i * (w / 2 + 10), b.minY(), w / 2 - 10, b.height()));
    m_splitLabel->setFrame(Rect(b.midX() - 200, b.maxY() - 60, 400, 20));
    m_traveler->setFrame(Rect(b.midX() - 200, b.maxY() - 28, 400, 30));
    m_splitButton->setFrame(Rect(m_traveler->frame().maxX() + 20, m_traveler->frame().minY() - 10, 100, 44));
}

// ---------------------------------------------------------------------------------------------------
// Parts

BramelDualLayerPartViewController::BramelDualLayerPartViewController(BramelLayerEditorController& editor,
                                                                     int index)
    : m_editor(editor), m_index(index) {}

void BramelDualLayerPartViewController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    m_packageView = createPackageImageView();
    view()->addSubview(m_packageView);
    m_programButton = createProgramButton();
    m_programButton->addTarget(
        this, [this](Control&, std::uint32_t) { m_editor.programBrowserRequested(m_index); },
        ControlEvent::TouchUpInside);
    view()->addSubview(m_programButton);
    m_levelKnob = std::make_shared<PXHovastoKnob>(Rect(0, 0, 44, 44));
    m_levelKnob->setHoleRadius(22);
    m_levelKnob->setKnobBackgroundColor(Color::rgb255(0, 122, 255));
    m_levelKnob->setKnobColor(Color::white(1));
    m_levelKnob->setKnobResolution(128);
    m_levelKnob->addTarget(
        this, [this](Control&, std::uint32_t) { knobValueChanged(); }, ControlEvent::ValueChanged);
    view()->addSubview(m_levelKnob);
    m_octaveIncButton = createSquareButton("+");
    m_octaveDecButton = createSquareButton("-");
    m_octaveIncButton->addTarget(
        this, [this](Control&, std::uint32_t) { octaveButtonPushed(+1); }, ControlEvent::TouchUpInside);
    m_octaveDecButton->addTarget(
        this, [this](Control&, std::uint32_t) { octaveButtonPushed(-1); }, ControlEvent::TouchUpInside);
    // The dot stands for a damper that gets through; the empty title for the selected state
    // removes it when the pedal is filtered.
    m_damperSwitch = createSquareButton("\u25CF");
    m_damperSwitch->setTitle("", ControlState::Selected);
    m_damperSwitch->addTarget(
        this, [this](Control&, std::uint32_t) { damperSwitchPushed(); }, ControlEvent::TouchUpInside);
    m_channelButton = createProgramButton();
    m_channelButton->setTitleFont(BramelFont::defaultFontOfSize(14));
    m_channelButton->setTitleShrinksToFit(kChannelTitleMinimumScale);
    m_channelButton->addTarget(
        this, [this](Control&, std::uint32_t) { midiChannelButtonPushed(); }, ControlEvent::TouchUpInside);
    // Pointers are used so the loop does not copy the shared pointers.
    for (auto* b : {&m_octaveIncButton, &m_octaveDecButton, &m_damperSwitch, &m_channelButton})
        view()->addSubview(*b);
    const std::array<const char*, 3> captions{"Level", "Octave", "Damper"};
    for (std::size_t i = 0; i < 3; ++i) {
        m_captions[i] = createParameterLabel(captions[i]);
        view()->addSubview(m_captions[i]);
    }
    m_levelValueLabel = createParameterLabel();
    m_octaveValueLabel = createParameterLabel();
    m_damperActivityLabel = createParameterLabel();
    for (auto* l : {&m_levelValueLabel, &m_octaveValueLabel, &m_damperActivityLabel})
        view()->addSubview(*l);
    // Fills the controls just made; updateOutlets() returns early as long as they do not exist.
    updateOutlets();
}

void BramelDualLayerPartViewController::updateOutlets() {
    // The owner may refresh a part whose view is not loaded yet.
    if (!m_programButton)
        return;
    m_programButton->setTitle(nameOrDashes(m_editor.programNameForLayer(m_index)));
    // Adding the index to the first layer's number selects this part's setting. Each pair of
    // settings must therefore keep consecutive numbers, here and in the calls below.
    m_channelButton->setTitle(
        channelTitle(static_cast<int>(m_editor.layerParameter(kLayer1MidiChannel + m_index).value_or(0))));
    const float level = static_cast<float>(m_editor.layerParameter(kLayer1Level + m_index).value_or(0));
    // While a finger turns the knob its own value stands, so a refresh in the middle of the
    // gesture does not pull it back.
    if (!m_levelKnob->isTracking())
        m_levelKnob->setValue(level);
    // Levels are stored as fractions and shown on the MIDI scale: 0.5 * 127 = 63.5 is rounded to
    // 64.
    m_levelValueLabel->setText(std::to_string(static_cast<int>(std::lround(level * 127.0f))));
    m_octaveValueLabel->setText(
        std::to_string(static_cast<int>(m_editor.layerParameter(kLayer1Octave + m_index).value_or(0))));
    // The setting is a filter, so its sense is the reverse of the text: on means the damper is
    // "Disabled".
    const bool filter = m_editor.layerParameter(kLayer1MidiFilter + m_index).value_or(0) != 0;
    m_damperSwitch->setSelected(filter);
    m_damperActivityLabel->setText(filter ? "Disabled" : "Enabled");
    m_packageView->setImage(iconOf(m_editor.programTypeForLayer(m_index)));
}

// Stores the exact knob value; only the text is rounded to the 0 to 127 scale.
void BramelDualLayerPartViewController::knobValueChanged() {
    const float level = m_levelKnob->value();
    m_editor.parameterChanged(kLayer1Level + m_index, static_cast<double>(level));
    m_levelValueLabel->setText(std::to_string(static_cast<int>(std::lround(level * 127.0f))));
}

void BramelDualLayerPartViewController::octaveButtonPushed(int step) {
    // Starts from the stored octave rather than the label. The result is held between -2 and 2, so
    // "+" at 2 stores 2 again.
    const int stored = static_cast<int>(m_editor.layerParameter(kLayer1Octave + m_index).value_or(0));
    const int octave = std::clamp(stored + step, -2, 2);
    m_editor.parameterChanged(kLayer1Octave + m_index, octave);
    m_octaveValueLabel->setText(std::to_string(octave));
}

void BramelDualLayerPartViewController::damperSwitchPushed() {
    // The button's selected state is the filter itself. Button, text and setting are changed
    // together, as no refresh follows the write.
    const bool filter = !m_damperSwitch->isSelected();
    m_damperSwitch->setSelected(filter);
    m_damperActivityLabel->setText(filter ? "Disabled" : "Enabled");
    m_editor.parameterChanged(kLayer1MidiFilter + m_index, filter);
}

void BramelDualLayerPartViewController::midiChannelButtonPushed() {
    // The picker's values are the stored channel numbers, so the choice can be written back
    // without conversion.
    std::vector<IZTCollectionItem> items{{"Global", kGlobalChannel}, {"Omni", 0}};
    for (int ch = 1; ch <= 16; ++ch) {
        char title[16];
        std::snprintf(title, sizeof title, "Ch.%2d", ch);
        items.push_back({title, ch});
    }
    auto picker = std::make_shared<IZTCollectionViewController>(items, 0);
    picker->setValue(static_cast<long>(m_editor.layerParameter(kLayer1MidiChannel + m_index).value_or(0)));
    picker->setTitle("MIDI Channel");
    auto self = std::static_pointer_cast<BramelDualLayerPartViewController>(shared_from_this());
    // The picker refers to this part weakly, so an open picker does not keep it alive.
    picker->setDelegate(std::weak_ptr<IZTCollectionViewControllerDelegate>(self));
    // Eighteen items in rows of six make three rows; 300 x 150 points leave 50 x 50 for each.
    picker->setNumberOfItemsInRow(6);
    picker->setPreferredContentSize(Size{300, 150});
    auto nav = std::make_shared<NavigationController>(picker);
    // The navigation bar's height is added on top so that it takes nothing from the items.
    nav->setPreferredContentSize(Size{300, 150 + NavigationController::kBarHeight});
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    auto& popover = nav->popoverPresentation();
    popover.sourceView = m_channelButton;
    popover.sourceRect = m_channelButton->bounds();
    popover.permittedArrowDirections = ArrowDirection::Any;
    popover.backgroundColor = BramelColor::darkerBackgroundColorWithAlpha(1.0);
    present(nav, true);
}

void BramelDualLayerPartViewController::iztCollectionViewControllerValueSelected(
    IZTCollectionViewController& picker) {
    const int channel = static_cast<int>(picker.value());
    m_editor.parameterChanged(kLayer1MidiChannel + m_index, channel);
    // Set by hand because writing a setting does not trigger updateOutlets().
    m_channelButton->setTitle(channelTitle(channel));
    if (presentedViewController())
        dismiss(true);
}

void BramelDualLayerPartViewController::viewWillLayoutSubviews() {
    const Rect b = view()->bounds();
    const double w = b.width();
    const double col = w / 3;
    // The program button gives up 46 points: 44 for the channel button and 2 for the gap between
    // them.
    m_programButton->setFrame(Rect(b.minX(), b.minY(), w - 46, 44));
    m_channelButton->setFrame(Rect(b.maxX() - 44, b.minY(), 44, 44));
    const double captionY = m_programButton->frame().maxY() + 10;
    for (std::size_t i = 0; i < 3; ++i)
        m_captions[i]->setFrame(Rect(b.minX() + col * static_cast<double>(i), captionY, col, 20));
    const double knobY = captionY + 20;
    m_levelKnob->setFrame(Rect(b.minX() + col / 2 - 22, knobY, 44, 44));
    const double valueY = m_levelKnob->frame().maxY() + 2;
    m_levelValueLabel->setFrame(Rect(b.minX() + col / 2 - 22, valueY, 44, 20));
    const double c2 = b.minX() + col * 1.5;
    // Centres the 32-point buttons on the 44-point knob, so all three columns line up: with the
    // part at y 0 the knob spans 74 to 118 and the buttons 80 to 112.
    const double buttonY = m_levelKnob->frame().midY() - 16;
    // The two octave buttons lie 2 points either side of the column's centre, and the value below
    // spans both: 32 + 4 + 32 = 68.
    m_octaveDecButton->setFrame(Rect(c2 - 34, buttonY, 32, 32));
    m_octaveIncButton->setFrame(Rect(c2 + 2, buttonY, 32, 32));
    m_octaveValueLabel->setFrame(Rect(c2 - 34, valueY, 68, 20));
    const double c3 = b.minX() + col * 2.5;
    m_damperSwitch->setFrame(Rect(c3 - 16, buttonY, 32, 32));
    m_damperActivityLabel->setFrame(Rect(b.minX() + col * 2, valueY, col, 20));
    // The instrument's drawing stands below the controls and their values, clear of the split point's
    // slider along the editor's bottom.
    const double iconTop = valueY + 20 + kPartIconGap;
    // What is left depends on the sheet. In a phone's body, 230 high, the drawing has 146 to 166;
    // in a pad's, 380 high, it has 146 to 316. If the controls already reach the split row, the
    // height becomes 0.
    const double iconBottom = b.maxY() - kSplitRowHeight;
    placeIcon(*m_packageView, Rect(b.minX(), iconTop, b.width(), std::max(0.0, iconBottom - iconTop)), 0);
}

} // namespace vesk::bramel
