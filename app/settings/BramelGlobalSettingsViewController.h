// The global settings popover of the header's settings button: Bluetooth MIDI pairing, the MIDI channel,
// the sync mode, the tempo, the CC assignments, the organ pedal, the master tune, the transpose, stereo or
// mono output and smooth sound transition, and the page of the program's own switches. Every change goes
// at once through the settings manager, which applies it; the screen reads the settings when it is set
// up and after each of its own changes. Shown inside a navigation controller, which the CC screen and
// the Advanced page are pushed onto. Main thread only.
#pragma once

#include "app/shell/BramelSettingDataManager.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

class BramelSlideValueButton;
class BramelSlideValueStepper;
class PXToggleButton;

namespace orvane::platform::foundation {
class UserDefaults;
}
namespace orvane::platform::ui {
class Button;
class Label;
class ScrollView;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelGlobalSettingsViewController : public orvane::platform::ui::ViewController {
public:
    using Rect = orvane::platform::ui::Rect;
    using Size = orvane::platform::ui::Size;
    using AssignableLayerSource = BramelSettingDataManager::AssignableLayerSource;

    // `layer` finds the assignable control layer the CC screen learns with (null while there is none);
    // `defaults` holds the program's own switches of the Advanced page.
    BramelGlobalSettingsViewController(BramelSettingDataManager& settings, AssignableLayerSource layer,
                                       orvane::platform::foundation::UserDefaults& defaults);
    ~BramelGlobalSettingsViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // The grid (shared with the plug-in's settings popover) inside these insets.
    static orvane::platform::ui::EdgeInsets contentEdgeInsets() { return {16, 20, 16, 20}; }
    static Rect calcLabelFrame(int column, int row);
    static Rect calcButtonFrame(int column, int row);
    static Size scrollViewContentSize();

    // Actions.
    void btMIDICentralButtonPushed();
    void midiChannelSliderChanged();
    void syncModeButtonPushed();
    void tempoValueChanged();
    void ccLearnButtonPushed();
    void organPedalButtonPushed();
    void masterTuneValueChanged();
    void transposeSliderChanged();
    void monoMixButtonPushed();
    void sstButtonPushed();
    void advancedSettingsButtonPushed();

    // Readings of the settings manager.
    int getMidiChannel() const { return m_settings.getMidiChannel(); }
    int getMasterTune() const { return m_settings.getMasterTune(); }
    // The stored mode as it is (a mode outside 0..2 shows an empty title until the next press).
    int getSyncMode() const;
    // The stored tempo in tenths of a beat per minute (multiplied in single precision, then truncated:
    // every value the field can set reads back unchanged).
    int getTempo() const;
    int getTranspose() const { return m_settings.getTranspose(); }

    void updateMidiChannelDisplay();
    void updateMasterTuneDisplay();
    void updateSyncModeButton();
    void updateTempoDisplay();
    void updateTransposeDisplay();
    void updateMonoMixButton();
    void updateSSTButton();
    void updateOrganPedalButton();

    // The texts the rows show for a value.
    static std::string midiChannelText(int channel);
    static std::string transposeText(int semitones);
    static std::string syncModeTitle(int mode);

    orvane::platform::ui::ScrollView& scrollView() const { return *m_scrollView; }
    orvane::platform::ui::Button& bleMIDICentralButton() const { return *m_bleMIDICentralButton; }
    BramelSlideValueStepper& midiChannelSlider() const { return *m_midiChannelSlider; }
    orvane::platform::ui::Label& channelValueDisplay() const { return *m_channelValueDisplay; }
    orvane::platform::ui::Button& syncModeButton() const { return *m_syncModeButton; }
    BramelSlideValueButton& tempoButton() const { return *m_tempoButton; }
    orvane::platform::ui::Button& ccLearnButton() const { return *m_ccLearnButton; }
    PXToggleButton& organPedalButton() const { return *m_organPedalButton; }
    BramelSlideValueButton& masterTuneButton() const { return *m_masterTuneButton; }
    BramelSlideValueStepper& transposeSlider() const { return *m_transposeSlider; }
    orvane::platform::ui::Label& transposeValueDisplay() const { return *m_transposeValueDisplay; }
    PXToggleButton& monoMixButton() const { return *m_monoMixButton; }
    PXToggleButton& sstButton() const { return *m_sstButton; }
    orvane::platform::ui::Button& advancedSettingsButton() const { return *m_advancedSettingsButton; }

private:
    void setupOutlets_();
    void fitNavigation_();

    BramelSettingDataManager& m_settings;
    AssignableLayerSource m_layer;
    orvane::platform::foundation::UserDefaults& m_defaults;
    bool m_isMono = false;
    bool m_isOrganPedalRotary = false;
    bool m_sstEnabled = false;

    std::shared_ptr<orvane::platform::ui::ScrollView> m_scrollView;
    std::shared_ptr<orvane::platform::ui::Label> m_btMIDILabel, m_midiChannelLabel, m_syncModeLabel,
        m_tempoLabel, m_ccLearnLabel, m_organPedalLabel, m_masterTuneLabel, m_transposeLabel, m_monoMixLabel,
        m_sstLabel;
    std::shared_ptr<orvane::platform::ui::Button> m_bleMIDICentralButton, m_syncModeButton, m_ccLearnButton,
        m_advancedSettingsButton;
    std::shared_ptr<BramelSlideValueStepper> m_midiChannelSlider, m_transposeSlider;
    std::shared_ptr<orvane::platform::ui::Label> m_channelValueDisplay, m_transposeValueDisplay;
    std::shared_ptr<BramelSlideValueButton> m_tempoButton, m_masterTuneButton;
    std::shared_ptr<PXToggleButton> m_organPedalButton, m_monoMixButton, m_sstButton;
};

// The system's Bluetooth MIDI pairing screen: there is none here, so nothing is made.
class BramelBTMIDICentralViewController {
public:
    static bool existClass() { return false; }
    static std::shared_ptr<orvane::platform::ui::ViewController> createInstance() { return nullptr; }
    static bool isAvailable() { return existClass(); }
};

// Sizes a navigation controller shown as a popover to a page of `page` below its bar.
void FitSettingsPopover(orvane::platform::ui::NavigationController& navigation,
                        orvane::platform::ui::Size page);

} // namespace vesk::bramel
