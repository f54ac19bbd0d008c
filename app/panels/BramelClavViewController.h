// The clav's 3D front panel: four tone switches written as macros, the two pickup switches that load
// the variation carrying the chosen pickup pair, level and key-off noise knobs, the oblique mute fader,
// and a light or dark skin chosen by the program's package. One touch surface covers all six switches.
#pragma once

#include "app/panels/BramelMacroPanel.h"
#include "controls/BramelTouchPanel.h"

#include <array>

class BramelObliqueSlider;
class PXSliderButton;

namespace vesk::bramel {

class BramelClavViewController : public BramelMacroPanel, public BramelTouchPanelDelegate {
public:
    explicit BramelClavViewController(
        orvane::platform::foundation::NotificationCenter& center = orvane::platform::foundation::NotificationCenter::defaultCenter());

    // A touch at (x, y) in the touch surface: tone switches write their macros, pickup switches load
    // a variation when their half changes.
    void touchPanelTouched(BramelTouchPanel& panel, orvane::platform::ui::Point location, std::uint32_t touchType) override;
    void updateVariationDisplay() override;

    // The pickup positions of the current variation (false without a program layer).
    bool isABDown() const;
    bool isCDDown() const;
    bool isLastABDown() const { return m_lastABDown; }
    bool isLastCDDown() const { return m_lastCDDown; }
    virtual bool isLightAppearance() const;
    // Loads the variation of the current program's company and package with this pickup pair.
    void loadVariation(bool ab, bool cd);

    const std::shared_ptr<BramelTouchPanel>& touchPanel() const { return m_touchPanel; }
    const std::shared_ptr<PXSliderButton>& levelKnob() const { return m_levelKnob; }
    const std::shared_ptr<PXSliderButton>& noiseKnob() const { return m_noiseKnob; }
    const std::shared_ptr<BramelObliqueSlider>& muteSlider() const { return m_muteSlider; }
    // The picture names shown by the tone switches (macros 1..4), the pickups and the body.
    const std::string& toneImageName(int macro) const { return m_toneShown[static_cast<std::size_t>(macro - 1)]; }
    const std::string& cdImageName() const { return m_cdShown; }
    const std::string& abImageName() const { return m_abShown; }
    const std::string& backgroundImageName() const { return m_backgroundShown; }

protected:
    void setupOutlets() override;
    void showMacros(const std::vector<std::pair<int, int>>& changed) override;
    std::string macroName(int index) const override;
    TooltipStyle tooltipStyle() const override;
    bool removesObserversOnWillDisappear() const override { return true; }

private:
    void updateSwitchImage_();
    void updateSkin_();

public:
    // Shows the skin of the current program again.
    void updateSkin() { updateSkin_(); }

private:

    bool m_lastABDown = false;
    bool m_lastCDDown = false;
    std::shared_ptr<PXSliderButton> m_levelKnob;
    std::shared_ptr<PXSliderButton> m_noiseKnob;
    std::shared_ptr<BramelObliqueSlider> m_muteSlider;
    std::array<std::shared_ptr<orvane::platform::ui::Layer>, 4> m_toneSwitches;
    std::shared_ptr<orvane::platform::ui::Layer> m_cdSwitch;
    std::shared_ptr<orvane::platform::ui::Layer> m_abSwitch;
    std::shared_ptr<BramelTouchPanel> m_touchPanel;
    std::array<std::string, 4> m_toneShown;
    std::string m_cdShown;
    std::string m_abShown;
    std::string m_backgroundShown;
};

}  // namespace vesk::bramel
