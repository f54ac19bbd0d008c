// The clav's 3D front panel: four tone switches written as macros, the two pickup switches that load
// the variation carrying the chosen pickup pair, level and key-off noise knobs, the oblique mute fader,
// and a light or dark skin chosen by the program's package. One touch surface covers all six switches.
#pragma once

#include "app/panels/BramelMacroPanel.h"
#include "controls/BramelTouchPanel.h"

#include <array>

class BramelObliqueSlider;
class PXSliderButton;
class VYControl;

namespace vesk::bramel {

// Where a clav panel draws its switches and which pictures they show (3D and flat forms).
struct BramelClavLook {
    struct Tone {
        int macro;
        orvane::platform::ui::Rect frame;
        const char* on;
        const char* off;
    };
    std::array<Tone, 4> tones;
    orvane::platform::ui::Rect cd, ab, touch;
    // The switch pictures' top and height in the body: a touch's fraction f runs down them.
    double switchTop, switchHeight;
    const char *cdDown, *cdUp, *abDown, *abUp;
    const char *background, *lightBackground;
};

class BramelClavViewController : public BramelMacroPanel, public BramelTouchPanelDelegate {
public:
    explicit BramelClavViewController(orvane::platform::foundation::NotificationCenter& center =
                                          orvane::platform::foundation::NotificationCenter::defaultCenter());

    static const BramelClavLook& Look3D();

    // A touch at (x, y) in the touch surface: tone switches write their macros, pickup switches load
    // a variation when their half changes.
    void touchPanelTouched(BramelTouchPanel& panel, orvane::platform::ui::Point location,
                           std::uint32_t touchType) override;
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
    const std::string& toneImageName(int macro) const {
        return m_toneShown[static_cast<std::size_t>(macro - 1)];
    }
    const std::string& cdImageName() const { return m_cdShown; }
    const std::string& abImageName() const { return m_abShown; }
    const std::string& backgroundImageName() const { return m_backgroundShown; }

protected:
    BramelClavViewController(bool flat, const BramelClavLook& look,
                             orvane::platform::foundation::NotificationCenter& center);
    // The mute control of this form.
    virtual VYControl* muteControl() const;
    // The switch layers and the touch surface over them.
    void setupSwitches();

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

protected:
    const BramelClavLook& m_look;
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

} // namespace vesk::bramel
