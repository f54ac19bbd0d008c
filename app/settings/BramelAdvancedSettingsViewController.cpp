/*
 * Shows a page of switches, a voice limit stepper and a folder button whose state lives in the
 * user defaults rather than in the page. A change handler writes its setting, synchronizes the
 * defaults and calls update_, which reads everything back into the controls, so the page follows
 * the store. The stepper counts steps, not voices, and two static conversions map between them.
 * The folder button pushes a picker on the navigation controller and stores the choice in its
 * callback. viewDidLoad has to make the controls before update_ or a handler can run.
 */
#include "app/settings/BramelAdvancedSettingsViewController.h"

#include "app/setlists/AudioPlayerMusicLibrary.h"
#include "app/settings/BramelGlobalSettingsViewController.h"
#include "app/settings/SettingsControls.h"
#include "app/shell/ShellConstants.h"
#include "app/widgets/BramelSlideValueStepper.h"
#include "app/widgets/PXToggleButton.h"
#include "controls/BramelPalette.h"
#include "controls/BramelSettingsGrid.h"
#include "controls/BramelTouchPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using namespace settingsui;
namespace shell = vesk::morv::shell;

namespace {

constexpr EdgeInsets kInsets{16, 20, 16, 20};
constexpr double kFolderPickerHeight = 420;
// Both ends count: (112 - 32) / 8 + 1 gives 11 limits. Step 0 comes on top of these, so the
// stepper runs from 0 to 11.
constexpr std::int64_t kVoiceSteps =
    (shell::kMaxVoices - shell::kMinVoices) / shell::kVoiceStep + 1; // 32 .. 112

// Labels and controls take their frames through this helper and the next, so that they share the
// insets contentSize measures with.
Rect labelFrame(int column, int row) {
    return ::bramel::settings::GridLabelFrame(column, row, kInsets);
}
Rect controlFrame(int column, int row) {
    return ::bramel::settings::GridControlFrame(column, row, kInsets);
}

} // namespace

BramelAdvancedSettingsViewController::BramelAdvancedSettingsViewController(
    orvane::platform::foundation::UserDefaults& defaults)
    : m_defaults(defaults) {
    setTitle("Advanced Settings");
    setPreferredContentSize(contentSize());
}

BramelAdvancedSettingsViewController::~BramelAdvancedSettingsViewController() = default;

// Static, so that the size is known before the view is loaded; the constructor already needs it.
// The height comes from row 3, the line of the note, so a further row of controls means raising
// that index.
Size BramelAdvancedSettingsViewController::contentSize() {
    // The popover keeps the width of the settings page; three rows of cells and a line of text below.
    const Size page = BramelGlobalSettingsViewController::scrollViewContentSize();
    return {page.width, controlFrame(1, 3).maxY() + kInsets.bottom};
}

// Step 0 or below is the device's own limit, stored as 0. Step 1 is the lowest limit and step 3
// gives 32 + 2 * 8 = 48; steps past the last one are held at the highest limit.
std::int64_t BramelAdvancedSettingsViewController::voiceLimitForStep(std::int64_t step) {
    if (step <= 0)
        return 0;
    return shell::kMinVoices + (std::min(step, kVoiceSteps) - 1) * shell::kVoiceStep;
}

// The inverse of voiceLimitForStep for the limits on offer: 48 gives (48 - 32) / 8 + 1 = 3. The
// remainder test works because the lowest limit is itself a multiple of the step; 50 leaves 2 and
// is replaced by the fallback.
std::int64_t BramelAdvancedSettingsViewController::stepForVoiceLimit(std::int64_t voices) {
    if (voices < shell::kMinVoices || voices > shell::kMaxVoices || voices % shell::kVoiceStep != 0) {
        // Any other stored number plays as the fallback limit (0 stays the device's own).
        if (voices == 0)
            return 0;
        voices = shell::kInvalidVoiceFallback;
    }
    return (voices - shell::kMinVoices) / shell::kVoiceStep + 1;
}

std::string BramelAdvancedSettingsViewController::voiceLimitText(std::int64_t voices) {
    return voices == 0 ? "Auto" : std::to_string(voices);
}

void BramelAdvancedSettingsViewController::loadView() {
    setView(std::make_shared<BramelPopoverRootView>());
}

// The order of the add calls is also the stacking order of the views. Handlers are connected as
// each control is made, while the stored values are filled in by update_ at the end.
void BramelAdvancedSettingsViewController::viewDidLoad() {
    // Laid out as a page of a navigation controller or a child as well as at the window's root.
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    auto& root = *view();
    root.setBackgroundColor(backgroundColor());
    m_content = std::make_shared<View>(Rect(0, 0, contentSize().width, contentSize().height));
    root.addSubview(m_content);
    auto add = [this](const std::shared_ptr<View>& v) { m_content->addSubview(v); };
    // The switches and the stepper report through ValueChanged, so one helper can bind a member
    // function to each of them.
    auto connect = [this](Control& control, void (BramelAdvancedSettingsViewController::*action)()) {
        control.addTarget(
            this, [this, action](Control&, std::uint32_t) { (this->*action)(); }, ControlEvent::ValueChanged);
    };
    add(rowLabel("MIDI-CI", labelFrame(0, 0)));
    m_midiCiButton = toggle(controlFrame(0, 0), false);
    connect(*m_midiCiButton, &BramelAdvancedSettingsViewController::midiCiButtonPushed);
    add(m_midiCiButton);
    add(rowLabel("Background Audio", labelFrame(1, 0)));
    m_backgroundAudioButton = toggle(controlFrame(1, 0), false);
    connect(*m_backgroundAudioButton, &BramelAdvancedSettingsViewController::backgroundAudioButtonPushed);
    add(m_backgroundAudioButton);
    add(rowLabel("Knob Gesture", labelFrame(0, 1)));
    m_knobGestureButton = toggle(controlFrame(0, 1), false);
    connect(*m_knobGestureButton, &BramelAdvancedSettingsViewController::knobGestureButtonPushed);
    add(m_knobGestureButton);
    add(rowLabel("Voice Limit", labelFrame(1, 1)));
    m_voiceLimitStepper = stepper(controlFrame(1, 1), 0, static_cast<int>(kVoiceSteps), 0);
    connect(*m_voiceLimitStepper, &BramelAdvancedSettingsViewController::voiceLimitChanged);
    add(m_voiceLimitStepper);
    // Shares the stepper's frame and is added after it, so the text lies on top of the control.
    m_voiceLimitDisplay = valueLabel(controlFrame(1, 1));
    add(m_voiceLimitDisplay);
    // The music folder: its name on a button across the rest of the row.
    add(rowLabel("Music Folder", labelFrame(0, 2)));
    const Rect folderFrame = controlFrame(0, 2);
    m_musicFolderButton =
        pushButton("", {folderFrame.minX(), folderFrame.minY(),
                        controlFrame(1, 2).maxX() - folderFrame.minX(), folderFrame.height()});
    m_musicFolderButton->addTarget(
        this, [this](Control&, std::uint32_t) { musicFolderButtonPushed(); }, ControlEvent::TouchUpInside);
    add(m_musicFolderButton);
    const Rect noteFrame = labelFrame(0, 3);
    m_note = rowLabel("The voice limit takes effect from the next start.",
                      {noteFrame.minX(), noteFrame.minY(), controlFrame(1, 3).maxX() - noteFrame.minX(),
                       noteFrame.height()});
    m_note->setTextColor(BramelColor::dimmedLabelColor());
    add(m_note);
    // Comes last because it dereferences every switch, the stepper, the display and the folder
    // button.
    update_();
}

// Runs again when the folder picker is popped, which brings the popover back from the picker's
// height to the page's own. Reading the settings again also picks up values changed while the page
// was away.
void BramelAdvancedSettingsViewController::viewWillAppear(bool) {
    if (auto* navigation = navigationController())
        FitSettingsPopover(*navigation, contentSize());
    if (isViewLoaded())
        update_();
}

// Moves the content to the safe area's origin but keeps its size, so the grid frames inside stay
// valid. The content is null until viewDidLoad has made it.
void BramelAdvancedSettingsViewController::viewWillLayoutSubviews() {
    if (m_content)
        m_content->setFrame({view()->safeAreaRect().origin, m_content->frame().size});
}

// Tells a missing key from a stored false, which boolForKey alone can't do. MIDI-CI counts as on
// until someone turns it off, so its caller passes true for the missing case.
bool BramelAdvancedSettingsViewController::boolSetting_(const char* key, bool absent) const {
    return m_defaults.objectForKey(key).has_value() ? m_defaults.boolForKey(key) : absent;
}

void BramelAdvancedSettingsViewController::write_(const char* key, bool value) {
    m_defaults.setBool(key, value);
    m_defaults.synchronize();
}

// Reads the store and changes only the controls, so an odd stored number stays as it is until the
// user moves the stepper.
void BramelAdvancedSettingsViewController::update_() {
    const bool midiCi = boolSetting_(shell::kEnableMidiCiKey, true);
    showToggle(*m_midiCiButton, midiCi, midiCi ? "On" : "Off", false);
    const bool background = boolSetting_(shell::kBackgroundAudioKey, false);
    showToggle(*m_backgroundAudioButton, background, background ? "On" : "Off", false);
    // The gesture is stored as a number; any value other than the rotary one shows as Vertical.
    const bool rotary = m_defaults.integerForKey(shell::kKnobGestureKey) == shell::kRotaryKnobGesture;
    showToggle(*m_knobGestureButton, rotary, rotary ? "Rotary" : "Vertical", false);
    // A missing limit is treated like a stored 0, which shows as Auto.
    const std::int64_t voices = m_defaults.objectForKey(shell::kMaxVoiceNumKey).has_value()
                                    ? m_defaults.integerForKey(shell::kMaxVoiceNumKey)
                                    : 0;
    m_voiceLimitStepper->setValue(stepForVoiceLimit(voices));
    // The text is worked out from the stepper's step and not from the stored number. A stored 50
    // therefore shows the fallback limit, in agreement with the stepper.
    m_voiceLimitDisplay->setText(voiceLimitText(voiceLimitForStep(m_voiceLimitStepper->value())));
    m_musicFolderButton->setTitle(AudioPlayerMusicLibrary::MusicFolder(m_defaults).string());
}

// Needs a navigation controller to push on; without one the button does nothing.
void BramelAdvancedSettingsViewController::musicFolderButtonPushed() {
    auto* navigation = navigationController();
    if (navigation == nullptr)
        return;
    // The picker's callback may run after this page is gone, so it holds a weak token and tests it
    // before touching any member.
    std::weak_ptr<const void> alive = lifetime();
    // Any folder the user may read: it opens on the current music folder, or at home while that is missing.
    auto picker = std::make_shared<FileDialogController>(
        FileDialogMode::PickFolder, std::filesystem::path("/"),
        [this, alive](const std::optional<std::filesystem::path>& folder) {
            if (alive.expired())
                return;
            // An empty result leaves the stored folder alone, but the picker is still popped
            // below.
            if (folder) {
                m_defaults.setString(kMusicFolderSetting, folder->string());
                m_defaults.synchronize();
            }
            // Asked for again rather than captured, as the page may have left its navigation
            // controller in the meantime.
            if (auto* nav = navigationController())
                nav->pop(true);
            if (isViewLoaded())
                update_();
        });
    picker->setTitle("Music Folder");
    // An unset or empty HOME is skipped, since neither names a folder to start in.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        picker->setStartFolder(home);
    picker->setStartFolder(AudioPlayerMusicLibrary::MusicFolder(m_defaults));
    // The popover grows for the folder list; the page fits it again when it comes back.
    FitSettingsPopover(*navigation, {contentSize().width, kFolderPickerHeight});
    navigation->push(picker, true);
}

void BramelAdvancedSettingsViewController::midiCiButtonPushed() {
    write_(shell::kEnableMidiCiKey, m_midiCiButton->on());
    update_();
}

void BramelAdvancedSettingsViewController::backgroundAudioButtonPushed() {
    write_(shell::kBackgroundAudioKey, m_backgroundAudioButton->on());
    update_();
}

void BramelAdvancedSettingsViewController::knobGestureButtonPushed() {
    // Off is written as 0 instead of removing the key.
    m_defaults.setInteger(shell::kKnobGestureKey, m_knobGestureButton->on() ? shell::kRotaryKnobGesture : 0);
    m_defaults.synchronize();
    update_();
}

void BramelAdvancedSettingsViewController::voiceLimitChanged() {
    // Stores the number of voices, not the step, so the setting keeps its meaning if the range of
    // steps changes. Step 0 is stored as 0.
    m_defaults.setInteger(shell::kMaxVoiceNumKey, voiceLimitForStep(m_voiceLimitStepper->value()));
    m_defaults.synchronize();
    update_();
}

} // namespace vesk::bramel
