// The electric piano's front panels, 3D and flat: key-off noise and amplifier switches with their
// LEDs, release, two EQ faders, a three-position tremolo selector with depth and speed, drive and
// level, and the variation name with its list and minus/plus buttons. The 3D form also shows the
// sound maker's logo. Both forms share the controls and their values; only the layout differs.
#pragma once

#include "app/panels/BramelMacroPanel.h"
#include "controls/VYControl.h"

#include <array>

class PXSlider;
class PXSliderButton;
class PXToggleSwitch;
class PXToggleSwitchLeds;

namespace vesk::bramel {

class BramelElectricPianoViewController : public BramelMacroPanel {
public:
    // The content partner whose variations show its own logo.
    static constexpr int kPartnerCompany = 4;
    static constexpr const char* kPartnerWord = "CORVANT";

    explicit BramelElectricPianoViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());

    // The label the variation button shows for a variation name.
    static std::string VariationLabel(const std::string& variationName);
    // The tremolo position a macro value shows: 0 up to 31, 1 up to 95, 2 above.
    static int TremoloPosition(int value);

    void updateVariationDisplay() override;
    void variationButtonPushed() {
        BramelMacroPanel::variationButtonPushed(*m_variationButton,
                                                orvane::platform::ui::ArrowDirection::Left);
    }
    void tremoloButtonPushed();
    void toggleSwitchChanged(VYControl& sender);
    int tremoloSelectValue() const { return m_tremolo; }

    // Controls by macro index: knobs 2, 6, 7, 9, 10; faders 3, 4; switches 1, 8.
    PXSliderButton* knobOfMacro(int index) const;
    PXSlider* sliderOfMacro(int index) const;
    const std::shared_ptr<PXToggleSwitch>& keyoffSwitch() const { return m_keyoffSwitch; }
    const std::shared_ptr<PXToggleSwitch>& ampSwitch() const { return m_ampSwitch; }
    const std::shared_ptr<PXToggleSwitchLeds>& keyoffLed() const { return m_keyoffLed; }
    const std::shared_ptr<PXToggleSwitchLeds>& ampSwitchLed() const { return m_ampLed; }
    const std::shared_ptr<orvane::platform::ui::Button>& tremoloButton() const { return m_tremoloButton; }
    const std::shared_ptr<orvane::platform::ui::Label>& keyoffLabel() const { return m_keyoffLabel; }
    // Whether the "on" light of a tremolo position shows.
    bool tremoloLedLit(int position) const;
    const std::shared_ptr<orvane::platform::ui::Button>& variationButton() const { return m_variationButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& minusButton() const { return m_minus; }
    const std::shared_ptr<orvane::platform::ui::Button>& plusButton() const { return m_plus; }
    const std::string& logoImageName() const { return m_logoName; }

protected:
    BramelElectricPianoViewController(bool flat, orvane::platform::foundation::NotificationCenter& center);

    void setupOutlets() override;
    void showMacros(const std::vector<std::pair<int, int>>& changed) override;
    std::string bubbleText(int index, int value) const override;
    std::string macroName(int index) const override;
    TooltipStyle tooltipStyle() const override;

private:
    void updateTremoloLEDs();

    std::array<std::shared_ptr<PXSliderButton>, 5> m_knobs; // release, depth, speed, drive, level
    std::shared_ptr<PXSlider> m_highSlider;
    std::shared_ptr<PXSlider> m_lowSlider;
    std::shared_ptr<PXToggleSwitch> m_keyoffSwitch;
    std::shared_ptr<PXToggleSwitch> m_ampSwitch;
    std::shared_ptr<PXToggleSwitchLeds> m_keyoffLed;
    std::shared_ptr<PXToggleSwitchLeds> m_ampLed;
    std::shared_ptr<orvane::platform::ui::Button> m_tremoloButton;
    std::array<std::shared_ptr<orvane::platform::ui::Layer>, 3> m_tremoloOffLeds;
    std::array<std::shared_ptr<orvane::platform::ui::Layer>, 3> m_tremoloOnLeds;
    int m_tremolo = 0;
    std::shared_ptr<orvane::platform::ui::Label> m_keyoffLabel;
    std::shared_ptr<orvane::platform::ui::Layer> m_logo;
    std::string m_logoName;
    std::shared_ptr<orvane::platform::ui::Button> m_minus;
    std::shared_ptr<orvane::platform::ui::Button> m_plus;
    std::shared_ptr<orvane::platform::ui::Button> m_variationButton;
};

// The flat form over the wood floor, with the mini keyboard.
class BramelFlatElectricPianoViewController : public BramelElectricPianoViewController {
public:
    explicit BramelFlatElectricPianoViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter())
        : BramelElectricPianoViewController(true, center) {}
};

} // namespace vesk::bramel
