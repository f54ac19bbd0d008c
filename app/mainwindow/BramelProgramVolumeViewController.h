// The set-list screen's program volume pane: a volume slider in decibels (mute, then -29.5 to +6.0 dB
// in 0.5 dB steps) and a "Boost" toggle for the current song. Every value is read from and written to
// the set-list manager's current song, which applies it to the engine at once; the pane keeps no copy.
#pragma once

#include "app/widgets/BramelTouchableSlider.h"
#include "platform/ui/Button.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class TooltipView;

namespace vesk::bramel {

class BramelSetListDataManager;

class BramelProgramVolumeViewController : public orvane::platform::ui::ViewController {
public:
    explicit BramelProgramVolumeViewController(
        BramelSetListDataManager& setLists,
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());
    ~BramelProgramVolumeViewController() override;

    // Slider value and decibels: dB = 36 v - 30; the minimum is mute (-200 dB).
    static float SliderValueOfDecibels(float decibels);
    static float SnappedSliderValue(float value);
    static std::string VolumeText(float value);

    void updateAllUIWithSetListRecord();
    void onVolumeSliderValueChanged();
    void onBoostButtonTouchUp();
    orvane::platform::ui::Rect frameButtonBoost() const;
    orvane::platform::ui::Rect frameSliderVolume() const;

    const std::shared_ptr<BramelTouchableSlider>& sliderVolume() const { return m_slider; }
    const std::shared_ptr<orvane::platform::ui::Button>& buttonBoost() const { return m_boost; }
    TooltipView* tooltip() const { return m_tooltip.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    BramelSetListDataManager& m_setLists;
    orvane::platform::ui::NotificationObservers m_observers;
    bool m_isiPhone;
    bool m_isBoost = false;
    std::shared_ptr<BramelTouchableSlider> m_slider;
    std::shared_ptr<orvane::platform::ui::Button> m_boost;
    std::unique_ptr<TooltipView> m_tooltip;
};

} // namespace vesk::bramel
