// The bar across the top of the main window: on phones the battery, the icon buttons (settings, info,
// velocity, file menu, master effect on phones, MIDI player, recording), the velocity and stereo output
// meters, the 2D/3D toggle and the three page buttons "Set List", "Orvane" and "Store". It tells its
// delegate (the main window) about page changes, the 2D/3D state and button presses. Its meters read
// the engine 30 times a second while it is on screen. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <string>

class BRMLHorizontalLevelMeter;
class BRMLHorizontalVelocityMeter;

namespace vesk::uilayer {
class BramelProgramLayer;
}

namespace vesk::bramel {

class Engine;

class BramelHeaderViewControllerDelegate {
public:
    virtual ~BramelHeaderViewControllerDelegate() = default;
    virtual void headerPageChanged(int pageType) = 0;
    virtual void headerSettingsButtonPushed(orvane::platform::ui::Button& sender) = 0;
    virtual void headerInfoButtonPushed(orvane::platform::ui::Button& sender) = 0;
    virtual void headerVelocityButtonPushed(orvane::platform::ui::Button& sender) = 0;
    virtual void headerPlayerButtonPushed(orvane::platform::ui::Button& sender) = 0;
    virtual void headerRecordingButtonPushed(orvane::platform::ui::Button& sender) = 0;
    virtual void headerMasterFXButtonPushed(orvane::platform::ui::Button& sender) = 0;
    virtual void headerFileButtonPushed(orvane::platform::ui::Button& sender) = 0;
    virtual void headerFlatStateChanged(bool isFlat) = 0;
};

// What the battery display shows: its text and the icon's bucket (0, 10 .. 100).
struct BatteryDisplay {
    std::string text;
    int bucket = 0;
    bool charging = false;
};
BatteryDisplay BatteryDisplayFor(const orvane::platform::ui::BatteryStatus& status);

class BramelHeaderViewController final : public orvane::platform::ui::ViewController {
public:
    using Rect = orvane::platform::ui::Rect;
    using Button = orvane::platform::ui::Button;

    static constexpr double kPhoneHeight = 36.0;
    static constexpr double kPadHeight = 43.0;
    static constexpr double kMeterInterval = 1.0 / 30.0;
    // After a 2D/3D tap: the delegate hears of it this much later, the toggle takes touches again
    // after a further pause.
    static constexpr double kFlatNotifyDelay = 0.010;
    static constexpr double kFlatReenableDelay = 0.050;

    explicit BramelHeaderViewController(Engine* engine);
    ~BramelHeaderViewController() override;

    void setDelegate(std::weak_ptr<BramelHeaderViewControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    int pageType() const { return m_pageType; }
    // Selection only; the icons follow at the next layout.
    void setPageType(int pageType);
    // From a page button: selection, the delegate, and an animated relayout.
    void resetPageType(int pageType);
    bool isFlat() const { return m_isFlat; }
    void setIsFlat(bool flat);
    const std::string& trackKey() const { return m_trackKey; }
    void setTrackKey(const std::string& key) { m_trackKey = key; }
    // The first one enables the page buttons.
    void setFirstProgramLayer(vesk::uilayer::BramelProgramLayer* layer) { m_firstProgramLayer = layer; }
    void setSecondProgramLayer(vesk::uilayer::BramelProgramLayer* layer) { m_secondProgramLayer = layer; }

    // Geometry in the header's coordinates (for the layout and the tests).
    Rect safeArea() const;
    bool useSmallSizeUI() const;
    double interval() const { return useSmallSizeUI() ? 5.0 : 10.0; }
    Rect iconButtonFrame(int slot) const;
    Rect pageButtonFrame(int tag) const;
    Rect flatButtonFrame() const;
    Rect meterArea() const;
    double meterWidth() const;
    int playerSlot() const;

    // One meter update `dt` seconds after the previous one (the timer's work).
    void updateMeters(double dt);
    // The gain a peak of the master channel strip is multiplied by before the meter shows it.
    float levelGain() const;
    void updateBatteryLevel();

    // The controls (for the main window and the tests).
    const std::shared_ptr<Button>& infoButton() const { return m_infoButton; }
    const std::shared_ptr<Button>& settingsButton() const { return m_settingsButton; }
    const std::shared_ptr<Button>& fileButton() const { return m_fileButton; }
    const std::shared_ptr<Button>& flatButton() const { return m_flatButton; }
    const std::shared_ptr<Button>& pageButton(int tag) const { return m_pageButtons[std::size_t(tag)]; }
    const std::shared_ptr<orvane::platform::ui::Label>& batteryLabel() const { return m_batteryLabel; }
    BRMLHorizontalLevelMeter& levelMeter(int channel) const {
        return channel == 0 ? *m_levelMeterL : *m_levelMeterR;
    }
    BRMLHorizontalVelocityMeter& velocityMeter() const { return *m_velocityMeter; }
    bool isMeterTimerRunning() const { return m_timer != nullptr && m_timer->isValid(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    std::shared_ptr<Button> makeIconButton_(const std::string& mark,
                                            void (BramelHeaderViewController::*pushed)(Button&));
    void pageButtonPushed_(Button& sender);
    void flatButtonPushed_(Button& sender);
    void settingsPushed_(Button& b);
    void infoPushed_(Button& b);
    void velocityPushed_(Button& b);
    void filePushed_(Button& b);
    void playerPushed_(Button& b);
    void recordingPushed_(Button& b);
    void masterFXPushed_(Button& b);
    void refreshPageButtonState_();
    void layoutForPage_(int page);
    void startTimer_();
    void stopTimer_();
    void readAndClearPeaks_(float& left, float& right) const;

    Engine* m_engine;
    bool m_isiPhone;
    bool m_isFlat = false;
    int m_pageType = 1;
    std::string m_trackKey;
    vesk::uilayer::BramelProgramLayer* m_firstProgramLayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_secondProgramLayer = nullptr;
    std::weak_ptr<BramelHeaderViewControllerDelegate> m_delegate;
    std::shared_ptr<orvane::platform::ui::Timer> m_timer;
    double m_lastTimeForLevelUpdate = 0;
    std::shared_ptr<Button> m_settingsButton, m_infoButton, m_velocityButton, m_fileButton, m_playerButton,
        m_recordingButton, m_masterFXButton, m_flatButton;
    std::array<std::shared_ptr<Button>, 3> m_pageButtons;
    std::shared_ptr<orvane::platform::ui::Label> m_velocityLabel, m_levelLabel, m_batteryLabel;
    std::shared_ptr<orvane::platform::ui::ImageView> m_batteryIcon;
    std::shared_ptr<BRMLHorizontalLevelMeter> m_levelMeterL, m_levelMeterR;
    std::shared_ptr<BRMLHorizontalVelocityMeter> m_velocityMeter;
    std::shared_ptr<orvane::platform::ui::Timer> m_flatNotify, m_flatReenable;
};

} // namespace vesk::bramel
