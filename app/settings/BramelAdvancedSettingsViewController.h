// The Advanced page of the settings popover: the program's own switches, kept as plain user defaults
// and written at once: MIDI-CI, audio in the background, the knob gesture, the voice limit (which
// takes effect from the next start) and the folder the song player's music library is read from.
// Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class BramelSlideValueStepper;
class PXToggleButton;

namespace orvane::platform::foundation {
class UserDefaults;
}
namespace orvane::platform::ui {
class Button;
class Label;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelAdvancedSettingsViewController : public orvane::platform::ui::ViewController {
public:
    explicit BramelAdvancedSettingsViewController(orvane::platform::foundation::UserDefaults& defaults);
    ~BramelAdvancedSettingsViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    static orvane::platform::ui::Size contentSize();

    // The voice limits offered, in stepper order: 0 (the device's own) and 32 to 112 in steps of 8.
    static std::int64_t voiceLimitForStep(std::int64_t step);
    static std::int64_t stepForVoiceLimit(std::int64_t voices);
    static std::string voiceLimitText(std::int64_t voices);

    void midiCiButtonPushed();
    void backgroundAudioButtonPushed();
    void knobGestureButtonPushed();
    void voiceLimitChanged();
    // Opens the folder picker (within the home folder) that sets the music folder.
    void musicFolderButtonPushed();

    PXToggleButton& midiCiButton() const { return *m_midiCiButton; }
    PXToggleButton& backgroundAudioButton() const { return *m_backgroundAudioButton; }
    PXToggleButton& knobGestureButton() const { return *m_knobGestureButton; }
    BramelSlideValueStepper& voiceLimitStepper() const { return *m_voiceLimitStepper; }
    orvane::platform::ui::Label& voiceLimitDisplay() const { return *m_voiceLimitDisplay; }
    orvane::platform::ui::Button& musicFolderButton() const { return *m_musicFolderButton; }

private:
    void update_();
    bool boolSetting_(const char* key, bool absent) const;
    void write_(const char* key, bool value);

    orvane::platform::foundation::UserDefaults& m_defaults;
    std::shared_ptr<orvane::platform::ui::View> m_content;
    std::shared_ptr<PXToggleButton> m_midiCiButton, m_backgroundAudioButton, m_knobGestureButton;
    std::shared_ptr<BramelSlideValueStepper> m_voiceLimitStepper;
    std::shared_ptr<orvane::platform::ui::Label> m_voiceLimitDisplay, m_note;
    std::shared_ptr<orvane::platform::ui::Button> m_musicFolderButton;
};

} // namespace vesk::bramel
