// The organ's front panels, 3D and flat: a three-position rotary-speaker switch, a vibrato on/off
// switch and a six-position vibrato/chorus selector (pictures worked through transparent touch
// surfaces), drive and level knobs, the variation name with its popover and minus/plus buttons, and on
// the 3D form the sound maker's logo.
#pragma once

#include "app/panels/BramelMacroPanel.h"
#include "controls/BramelTouchPanel.h"

#include <array>

class PXSliderButton;

namespace vesk::bramel {

class BramelOrganViewController : public BramelMacroPanel, public BramelTouchPanelDelegate {
public:
    // The maker's word shown for the content partner's organ programs.
    static constexpr const char* kPartnerWord = "TARNWELL";
    static constexpr int kPartnerCompany = 3;

    explicit BramelOrganViewController(orvane::platform::foundation::NotificationCenter& center =
                                           orvane::platform::foundation::NotificationCenter::defaultCenter());

    // Macro values written by the touch surfaces, from a touch location in the surface.
    static int RotaryValue(double x);
    static int VibratoValue(double y, double height);
    static int SelectorValue(double x, double y, double width, double height);
    // The picture of a switch with n positions for a macro value.
    static int PictureIndex(int value, int positions);
    // Flat form: the pictures found for each switch (rotary, vibrato, selector), in position order; a
    // switch shows pictures only while all of its positions have one.
    void loadImages();

    void touchPanelTouched(BramelTouchPanel& panel, orvane::platform::ui::Point location,
                           std::uint32_t touchType) override;
    void updateVariationDisplay() override;
    void variationButtonPushed() {
        BramelMacroPanel::variationButtonPushed(*m_variationButton,
                                                orvane::platform::ui::ArrowDirection::Right);
    }

    const std::shared_ptr<PXSliderButton>& driveKnob() const { return m_driveKnob; }
    const std::shared_ptr<PXSliderButton>& levelKnob() const { return m_levelKnob; }
    const std::shared_ptr<BramelTouchPanel>& rotationControl() const { return m_rotationControl; }
    const std::shared_ptr<BramelTouchPanel>& vibratoControl() const { return m_vibratoControl; }
    const std::shared_ptr<BramelTouchPanel>& presetControl() const { return m_presetControl; }
    const std::shared_ptr<orvane::platform::ui::Layer>& rotationSwitch() const { return m_rotationSwitch; }
    const std::shared_ptr<orvane::platform::ui::Layer>& vibratoSwitch() const { return m_vibratoSwitch; }
    const std::shared_ptr<orvane::platform::ui::Layer>& presetSwitch() const { return m_presetSwitch; }
    const std::shared_ptr<orvane::platform::ui::Layer>& companyLogo() const { return m_logo; }
    const std::shared_ptr<orvane::platform::ui::Button>& variationButton() const { return m_variationButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& minusButton() const { return m_minus; }
    const std::shared_ptr<orvane::platform::ui::Button>& plusButton() const { return m_plus; }
    // The image shown by each switch (rotary, vibrato, selector) and the logo, by name.
    std::string rotationImageName() const { return m_shown[0]; }
    std::string vibratoImageName() const { return m_shown[1]; }
    std::string presetImageName() const { return m_shown[2]; }
    const std::string& logoImageName() const { return m_logoName; }

protected:
    BramelOrganViewController(bool flat, orvane::platform::foundation::NotificationCenter& center);

    void setupOutlets() override;
    void showMacros(const std::vector<std::pair<int, int>>& changed) override;
    std::string macroName(int index) const override;
    TooltipStyle tooltipStyle() const override;

private:
    void setupFlatOutlets_();
    // A clear touch surface on the body that reports to this panel.
    std::shared_ptr<BramelTouchPanel> makeSurface_(const orvane::platform::ui::Rect& frame);

    std::shared_ptr<PXSliderButton> m_driveKnob;
    std::shared_ptr<PXSliderButton> m_levelKnob;
    std::shared_ptr<orvane::platform::ui::Layer> m_rotationSwitch;
    std::shared_ptr<orvane::platform::ui::Layer> m_vibratoSwitch;
    std::shared_ptr<orvane::platform::ui::Layer> m_presetSwitch;
    std::shared_ptr<BramelTouchPanel> m_rotationControl;
    std::shared_ptr<BramelTouchPanel> m_vibratoControl;
    std::shared_ptr<BramelTouchPanel> m_presetControl;
    std::shared_ptr<orvane::platform::ui::Button> m_minus;
    std::shared_ptr<orvane::platform::ui::Button> m_plus;
    std::shared_ptr<orvane::platform::ui::Button> m_variationButton;
    std::shared_ptr<orvane::platform::ui::Layer> m_logo;
    std::array<std::string, 3> m_shown;
    std::array<std::vector<std::string>, 3> m_loaded;
    std::string m_logoName;
};

// The flat form over the wood floor, with the mini keyboard.
class BramelFlatOrganViewController : public BramelOrganViewController {
public:
    explicit BramelFlatOrganViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter())
        : BramelOrganViewController(true, center) {}
};

} // namespace vesk::bramel
