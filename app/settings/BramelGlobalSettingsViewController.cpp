/*
 * Builds the settings page as a two-column scrolling grid and wires each control to a handler that
 * writes to the settings manager. viewDidLoad makes the controls once and then runs the update
 * methods, which fill them with the stored values. After a change, the handlers for the channel,
 * sync mode, transpose and toggles read the value back and show what the manager holds, while the
 * tempo and master tune fields keep what they already display. The update methods use the controls
 * unchecked, so they must not run before the view is loaded. A free function fits the surrounding
 * popover to a page's size.
 */
#include "app/settings/BramelGlobalSettingsViewController.h"

#include "app/settings/BramelAdvancedSettingsViewController.h"
#include "app/settings/BramelCCSettingsViewController.h"
#include "app/settings/SettingsControls.h"
#include "app/widgets/BramelSlideValueStepper.h"
#include "app/widgets/PXToggleButton.h"
#include "controls/BramelPalette.h"
#include "controls/BramelSettingsGrid.h"
#include "controls/BramelSlideValueButton.h"
#include "controls/BramelTouchPanel.h"
#include "controls/KnobValueFormatter.h"
#include "platform/midi/BluetoothMidi.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace vesk::bramel {

using namespace orvane::platform::ui;

using namespace settingsui;

namespace {

// Channel 0 is shown as Omni, so the stepper runs from 0 to 16 and not from 1.
constexpr int kChannelStepperMax = 16;
constexpr int kTransposeStepperLimit = 24;
constexpr int kTempoFieldMin = 200;         // tenths of a beat per minute
// Counts the values with both ends included: 3000 - 200 + 1 = 2801.
constexpr int kTempoFieldResolution = 2801; // 20.0 .. 300.0
constexpr int kMasterTuneFieldMin = 4200;   // tenths of a hertz
constexpr int kMasterTuneFieldResolution = 401;

} // namespace

// Sets the preferred size first, which is all that happens for a navigation controller not yet on
// screen; one already in a window also has its frame changed at once. The new frame keeps its left
// edge and either its top or its bottom edge, and is cut to the room between those edges and the
// window's border.
void FitSettingsPopover(NavigationController& navigation, Size page) {
    const Size want{page.width, page.height + NavigationController::kBarHeight};
    navigation.setPreferredContentSize(want);
    if (!navigation.isViewLoaded() || navigation.window() == nullptr)
        return;
    auto& v = navigation.view();
    const Rect f = v->frame();
    const Rect area = navigation.window()->bounds();
    // A popover above its source (arrow down) keeps its lower edge at the arrow as its height changes.
    if (navigation.popoverPresentation().arrowDirection == orvane::platform::ui::ArrowDirection::Down) {
        // The lower edge is the fixed one, so the room is what lies between it and the window's
        // top. With that edge at 500, a window starting at 0 and a wanted height of 600, the
        // height becomes 500 and the top lands at 0. The floor of 1 keeps the size positive when
        // the edge lies outside the window.
        const double height = std::min(want.height, std::max(1.0, f.maxY() - area.minY()));
        v->setFrame({f.minX(), f.maxY() - height, std::min(want.width, std::max(1.0, area.maxX() - f.minX())),
                     height});
        return;
    }
    // Other arrow directions keep the top edge: the height is limited by the room below it and the
    // width by the room to its right.
    v->setFrame({f.minX(), f.minY(), std::min(want.width, std::max(1.0, area.maxX() - f.minX())),
                 std::min(want.height, std::max(1.0, area.maxY() - f.minY()))});
}

// The preferred size comes from static grid arithmetic, so it is known before a view exists. The
// settings manager and the defaults are kept as references and must outlive the screen.
BramelGlobalSettingsViewController::BramelGlobalSettingsViewController(
    BramelSettingDataManager& settings, AssignableLayerSource layer,
    orvane::platform::foundation::UserDefaults& defaults)
    : m_settings(settings), m_layer(std::move(layer)), m_defaults(defaults) {
    setTitle("Settings");
    setPreferredContentSize(scrollViewContentSize());
}

BramelGlobalSettingsViewController::~BramelGlobalSettingsViewController() = default;

Rect BramelGlobalSettingsViewController::calcLabelFrame(int column, int row) {
    return ::bramel::settings::GridLabelFrame(column, row, contentEdgeInsets());
}

Rect BramelGlobalSettingsViewController::calcButtonFrame(int column, int row) {
    return ::bramel::settings::GridControlFrame(column, row, contentEdgeInsets());
}

// Measures the grid by its last cell, column 1 of row 5, which holds the Advanced Settings button.
// A row added below it has to raise these indices, or the scroll view will not reach it.
Size BramelGlobalSettingsViewController::scrollViewContentSize() {
    const Rect label = calcLabelFrame(1, 5);
    const Rect control = calcButtonFrame(1, 5);
    return {std::max(label.maxX(), control.maxX()) + contentEdgeInsets().right,
            std::max(label.maxY(), control.maxY()) + contentEdgeInsets().top};
}

// A missing or non-integer setting counts as mode 0. The clamp to -1..3 leaves one value free on
// each side of the real modes, so a number out of range fits an int and still reads as unknown: a
// stored 7 becomes 3, which has an empty title and goes to 0 on the next press.
int BramelGlobalSettingsViewController::getSyncMode() const {
    const auto stored = m_settings.settingRecord().getSettingInformation(BramelSettingMidiSyncMode);
    const std::int64_t mode = stored ? stored->toInteger().value_or(0) : 0;
    return static_cast<int>(std::clamp<std::int64_t>(mode, -1, 3));
}

// Truncation drops digits finer than the field's step: a stored 120.57 gives 1205, that is 120.5.
int BramelGlobalSettingsViewController::getTempo() const {
    return static_cast<int>(m_settings.getTempo() * 10.0f);
}

void BramelGlobalSettingsViewController::loadView() {
    setView(std::make_shared<BramelPopoverRootView>());
}

void BramelGlobalSettingsViewController::viewDidLoad() {
    // Laid out as a page of a navigation controller or a child as well as at the window's root.
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // The layout hook is already set here, so a layout pass may come before the scroll view
    // exists; viewWillLayoutSubviews checks for that.
    setupOutlets_();
    fitNavigation_();
}

// Coming back from a pushed page also passes here, so the popover returns to this page's size if
// the other page had changed it.
void BramelGlobalSettingsViewController::viewWillAppear(bool) {
    fitNavigation_();
}

// Does nothing when the screen is shown without a navigation controller.
void BramelGlobalSettingsViewController::fitNavigation_() {
    if (auto* navigation = navigationController())
        FitSettingsPopover(*navigation, scrollViewContentSize());
}

// The scroll view alone follows the safe area. The grid inside it has fixed positions, so a
// smaller area means scrolling and not a new layout of the rows.
void BramelGlobalSettingsViewController::viewWillLayoutSubviews() {
    if (m_scrollView)
        m_scrollView->setFrame(view()->safeAreaRect());
}

void BramelGlobalSettingsViewController::setupOutlets_() {
    auto& root = *view();
    root.setBackgroundColor(backgroundColor());
    m_scrollView = std::make_shared<ScrollView>(root.safeAreaRect());
    m_scrollView->setContentSize(scrollViewContentSize());
    m_scrollView->setUserInteractionEnabled(true);
    root.addSubview(m_scrollView);
    auto& scroll = *m_scrollView;
    auto add = [&scroll](const std::shared_ptr<View>& v) { scroll.addSubview(v); };
    // Turns a member function without arguments into a control handler. The handler copies the
    // this pointer and the member pointer, so it stays valid after these local helpers are gone.
    auto on = [this](std::uint32_t event, auto action) {
        return std::make_pair(event, [this, action](Control&, std::uint32_t) { (this->*action)(); });
    };
    auto connect = [this, &on](Control& control, std::uint32_t event,
                               void (BramelGlobalSettingsViewController::*action)()) {
        auto [mask, handler] = on(event, action);
        control.addTarget(this, handler, mask);
    };

    m_btMIDILabel = rowLabel("Bluetooth MIDI", calcLabelFrame(0, 0));
    add(m_btMIDILabel);
    m_bleMIDICentralButton = pushButton("Scan", calcButtonFrame(0, 0));
    connect(*m_bleMIDICentralButton, ControlEvent::TouchUpInside,
            &BramelGlobalSettingsViewController::btMIDICentralButtonPushed);
    add(m_bleMIDICentralButton);

    m_midiChannelLabel = rowLabel("MIDI Channel", calcLabelFrame(1, 0));
    add(m_midiChannelLabel);
    m_midiChannelSlider = stepper(calcButtonFrame(1, 0), 0, kChannelStepperMax, getMidiChannel());
    connect(*m_midiChannelSlider, ControlEvent::ValueChanged,
            &BramelGlobalSettingsViewController::midiChannelSliderChanged);
    add(m_midiChannelSlider);
    // Shares the stepper's frame: the stepper changes the number, and this label shows it as text,
    // such as Omni for 0.
    m_channelValueDisplay = valueLabel(calcButtonFrame(1, 0));
    add(m_channelValueDisplay);

    m_syncModeLabel = rowLabel("Sync Mode", calcLabelFrame(0, 1));
    add(m_syncModeLabel);
    // Starts without a title; updateSyncModeButton puts in the name of the stored mode at the end
    // of the setup.
    m_syncModeButton = pushButton("", calcButtonFrame(0, 1));
    // Acts on touch down, so the mode steps as soon as the button is pressed, while the buttons
    // that open something wait for the release inside them.
    connect(*m_syncModeButton, ControlEvent::TouchDown,
            &BramelGlobalSettingsViewController::syncModeButtonPushed);
    add(m_syncModeButton);

    m_tempoLabel = rowLabel("Tempo", calcLabelFrame(1, 1));
    add(m_tempoLabel);
    // The field counts in tenths: getTempo supplies the start value in that unit, and
    // tempoValueChanged converts back.
    m_tempoButton = valueField(calcButtonFrame(1, 1), kTempoFieldMin, kTempoFieldResolution,
                               std::make_shared<TempoKnobValueFormatter>(), getTempo());
    connect(*m_tempoButton, ControlEvent::ValueChanged,
            &BramelGlobalSettingsViewController::tempoValueChanged);
    add(m_tempoButton);

    m_ccLearnLabel = rowLabel("MIDI CC", calcLabelFrame(0, 2));
    add(m_ccLearnLabel);
    m_ccLearnButton = pushButton("CC# Learn", calcButtonFrame(0, 2));
    connect(*m_ccLearnButton, ControlEvent::TouchUpInside,
            &BramelGlobalSettingsViewController::ccLearnButtonPushed);
    add(m_ccLearnButton);

    m_organPedalLabel = rowLabel("Organ Pedal", calcLabelFrame(1, 2));
    add(m_organPedalLabel);
    m_organPedalButton = toggle(calcButtonFrame(1, 2), true);
    connect(*m_organPedalButton, ControlEvent::ValueChanged,
            &BramelGlobalSettingsViewController::organPedalButtonPushed);
    add(m_organPedalButton);

    m_masterTuneLabel = rowLabel("Master Tune", calcLabelFrame(0, 3));
    add(m_masterTuneLabel);
    m_masterTuneButton = valueField(calcButtonFrame(0, 3), kMasterTuneFieldMin, kMasterTuneFieldResolution,
                                    std::make_shared<MasterTuneKnobValueFormatter>(), getMasterTune());
    connect(*m_masterTuneButton, ControlEvent::ValueChanged,
            &BramelGlobalSettingsViewController::masterTuneValueChanged);
    add(m_masterTuneButton);

    m_transposeLabel = rowLabel("Transpose", calcLabelFrame(1, 3));
    add(m_transposeLabel);
    m_transposeSlider =
        stepper(calcButtonFrame(1, 3), -kTransposeStepperLimit, kTransposeStepperLimit, getTranspose());
    connect(*m_transposeSlider, ControlEvent::ValueChanged,
            &BramelGlobalSettingsViewController::transposeSliderChanged);
    add(m_transposeSlider);
    m_transposeValueDisplay = valueLabel(calcButtonFrame(1, 3));
    add(m_transposeValueDisplay);

    m_monoMixLabel = rowLabel("Stereo/Mono", calcLabelFrame(0, 4));
    add(m_monoMixLabel);
    m_monoMixButton = toggle(calcButtonFrame(0, 4), false);
    connect(*m_monoMixButton, ControlEvent::ValueChanged,
            &BramelGlobalSettingsViewController::monoMixButtonPushed);
    add(m_monoMixButton);

    m_sstLabel = rowLabel("SST", calcLabelFrame(1, 4));
    add(m_sstLabel);
    m_sstButton = toggle(calcButtonFrame(1, 4), false);
    connect(*m_sstButton, ControlEvent::ValueChanged, &BramelGlobalSettingsViewController::sstButtonPushed);
    add(m_sstButton);

    m_advancedSettingsButton = pushButton("Advanced Settings", calcButtonFrame(1, 5));
    connect(*m_advancedSettingsButton, ControlEvent::TouchUpInside,
            &BramelGlobalSettingsViewController::advancedSettingsButtonPushed);
    add(m_advancedSettingsButton);

    // The stored values are filled in last, because each of these calls uses its control without a
    // null check. The toggles and the two value labels get their texts here as well.
    updateMidiChannelDisplay();
    updateMasterTuneDisplay();
    updateSyncModeButton();
    updateTransposeDisplay();
    updateTempoDisplay();
    updateMonoMixButton();
    updateSSTButton();
    updateOrganPedalButton();
}

// ---- Texts ---------------------------------------------------------------------------------------------

std::string BramelGlobalSettingsViewController::midiChannelText(int channel) {
    return channel == 0 ? "Omni" : std::to_string(channel);
}

std::string BramelGlobalSettingsViewController::transposeText(int semitones) {
    // A positive value needs its sign added: 3 gives +3, while -3 already carries its minus and 0
    // stays plain.
    return semitones > 0 ? "+" + std::to_string(semitones) : std::to_string(semitones);
}

std::string BramelGlobalSettingsViewController::syncModeTitle(int mode) {
    // Modes outside 0..2, such as the -1 and 3 that getSyncMode lets through, fall to the empty
    // title.
    switch (mode) {
    case 0:
        return "Internal";
    case 1:
        return "External";
    case 2:
        return "Auto";
    default:
        return "";
    }
}

// ---- Actions -------------------------------------------------------------------------------------------

void BramelGlobalSettingsViewController::btMIDICentralButtonPushed() {
    // Returns null here, so a press ends in the alert below; the push at the end is reached when
    // createInstance supplies a screen.
    auto pairing = BramelBTMIDICentralViewController::createInstance();
    if (pairing == nullptr) {
        // No pairing screen here: the scan says what this computer offers instead of doing nothing.
        namespace midi = orvane::platform::midi;
        auto alert = AlertController::plain(midi::kBluetoothMidiTitle,
                                            midi::BluetoothMidiMessage(midi::FindBluetoothMidiSupport()));
        // Shown above the popover: from the outermost container, over whatever it already shows.
        ViewController* presenter = this;
        while (presenter->parent() != nullptr)
            presenter = presenter->parent();
        while (presenter->presentedViewController() != nullptr)
            presenter = presenter->presentedViewController();
        presenter->present(alert, true);
        return;
    }
    if (auto* navigation = navigationController())
        navigation->push(pairing, true);
}

void BramelGlobalSettingsViewController::midiChannelSliderChanged() {
    // The mask keeps the low byte, which leaves the stepper's 0 to 16 as they are. The display
    // then reads the channel back from the manager, so it shows the stored value and not the
    // requested one.
    m_settings.setMidiChannel(static_cast<int>(m_midiChannelSlider->value() & 0xFF));
    updateMidiChannelDisplay();
}

void BramelGlobalSettingsViewController::syncModeButtonPushed() {
    const int mode = getSyncMode();
    // Steps through 0, 1, 2 and back to 0. An unknown mode (-1 or 3 from getSyncMode) also goes to
    // 0, which gives the button a title again.
    m_settings.setSyncMode(mode >= 0 && mode < 2 ? mode + 1 : 0);
    updateSyncModeButton();
}

void BramelGlobalSettingsViewController::tempoValueChanged() {
    // Converts tenths back to beats per minute: 1205 is passed on as 120.5. No refresh follows,
    // since the field itself is the source of the value.
    m_settings.setTempo(static_cast<float>(m_tempoButton->value()) * 0.1f);
}

void BramelGlobalSettingsViewController::ccLearnButtonPushed() {
    auto* navigation = navigationController();
    if (navigation == nullptr)
        return;
    // Each press makes a new CC screen that works on the same settings manager. The layer source
    // is copied and not moved, so later presses still have it.
    navigation->push(std::make_shared<BramelCCSettingsViewController>(m_settings, m_layer), true);
}

void BramelGlobalSettingsViewController::organPedalButtonPushed() {
    // On means Rotary and off means Damper. The button is then redrawn from the manager's answer,
    // not from its own state.
    m_settings.setOrganPedalRotary(m_organPedalButton->on());
    updateOrganPedalButton();
}

void BramelGlobalSettingsViewController::masterTuneValueChanged() {
    // Passed on unscaled, unlike the tempo: the field and the manager both count in tenths of a
    // hertz, so 4400 is 440.0 Hz.
    m_settings.setMasterTune(m_masterTuneButton->value());
}

void BramelGlobalSettingsViewController::transposeSliderChanged() {
    // The value is signed, so there is no byte mask as for the channel: -5 has to reach the
    // manager as -5.
    m_settings.setTranspose(static_cast<int>(m_transposeSlider->value()));
    updateTransposeDisplay();
}

void BramelGlobalSettingsViewController::monoMixButtonPushed() {
    m_settings.setMonoMix(m_monoMixButton->on());
    updateMonoMixButton();
}

void BramelGlobalSettingsViewController::sstButtonPushed() {
    m_settings.setSmoothSoundTransitionEnabled(m_sstButton->on());
    updateSSTButton();
}

void BramelGlobalSettingsViewController::advancedSettingsButtonPushed() {
    auto* navigation = navigationController();
    if (navigation == nullptr)
        return;
    // This page is given the user defaults and not the settings manager, so its switches do not
    // pass through the handlers here.
    navigation->push(std::make_shared<BramelAdvancedSettingsViewController>(m_defaults), true);
}

// ---- Refreshes -----------------------------------------------------------------------------------------

void BramelGlobalSettingsViewController::updateMidiChannelDisplay() {
    // Read once and used twice, so the stepper and its label agree.
    const int channel = getMidiChannel();
    m_midiChannelSlider->setValue(channel);
    m_channelValueDisplay->setText(midiChannelText(channel));
}

void BramelGlobalSettingsViewController::updateMasterTuneDisplay() {
    m_masterTuneButton->setValue(getMasterTune());
}

void BramelGlobalSettingsViewController::updateSyncModeButton() {
    m_syncModeButton->setTitle(syncModeTitle(getSyncMode()));
}

void BramelGlobalSettingsViewController::updateTempoDisplay() {
    m_tempoButton->setValue(getTempo());
}

void BramelGlobalSettingsViewController::updateTransposeDisplay() {
    const int semitones = getTranspose();
    m_transposeSlider->setValue(semitones);
    m_transposeValueDisplay->setText(transposeText(semitones));
}

void BramelGlobalSettingsViewController::updateMonoMixButton() {
    // Keeps the state last read. The text names the output mode itself, Mono or Stereo, where the
    // SST toggle says On or Off.
    m_isMono = m_settings.isMonoMix();
    showToggle(*m_monoMixButton, m_isMono, m_isMono ? "Mono" : "Stereo", false);
}

void BramelGlobalSettingsViewController::updateSSTButton() {
    m_sstEnabled = m_settings.isSmoothSoundTransitionEnabled();
    showToggle(*m_sstButton, m_sstEnabled, m_sstEnabled ? "On" : "Off", false);
}

void BramelGlobalSettingsViewController::updateOrganPedalButton() {
    m_isOrganPedalRotary = m_settings.isOrganPedalRotary();
    showToggle(*m_organPedalButton, m_isOrganPedalRotary, m_isOrganPedalRotary ? "Rotary" : "Damper", true);
}

} // namespace vesk::bramel
