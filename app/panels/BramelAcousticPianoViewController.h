// The acoustic piano's front panels, 3D and flat: a three-band equaliser, release, damper resonance and
// level knobs, the variation name (shortened for some names) with its popover and minus/plus buttons,
// and on the 3D form the sound maker's logo. A turned knob writes its macro and the panel refreshes.
#pragma once

#include "app/panels/BramelMacroPanel.h"
#include "controls/VYControl.h"

#include <array>

class PXSliderButton;

namespace vesk::bramel {

class BramelAcousticPianoViewController : public BramelMacroPanel {
public:
    static constexpr const char* kPartnerWord = "ELSMERE";
    static constexpr int kPartnerCompany = 2;
    // The text that marks the variation names of the partner's piano package.
    static constexpr const char* kPartnerMarker = "Aria ELSM";

    explicit BramelAcousticPianoViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());

    // The label the variation button shows for a variation name.
    static std::string VariationLabel(const std::string& variationName);
    // The macro of a knob of this panel, -1 for another control.
    int knobParameterIndex(const orvane::platform::ui::View* control) const;

    void updateVariationDisplay() override;
    void variationButtonPushed() {
        BramelMacroPanel::variationButtonPushed(*m_variationButton,
                                                orvane::platform::ui::ArrowDirection::Left);
    }
    void knobValueChanged(VYControl& control) {
        controlValueChanged(control, knobParameterIndex(&control), true);
    }

    // Knobs by macro index 1..6.
    const std::shared_ptr<PXSliderButton>& knobOfMacro(int index) const {
        return m_knobs[static_cast<std::size_t>(index - 1)];
    }
    const std::shared_ptr<orvane::platform::ui::Button>& variationButton() const { return m_variationButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& minusButton() const { return m_minus; }
    const std::shared_ptr<orvane::platform::ui::Button>& plusButton() const { return m_plus; }
    const std::string& logoImageName() const { return m_logoName; }

protected:
    BramelAcousticPianoViewController(bool flat, orvane::platform::foundation::NotificationCenter& center);

    void setupOutlets() override;
    void showMacros(const std::vector<std::pair<int, int>>& changed) override;
    std::string bubbleText(int index, int value) const override;
    std::string macroName(int index) const override;
    TooltipStyle tooltipStyle() const override;
    bool observesMacroParameterUpdated() const override { return false; }

private:
    void setupFlatOutlets_();

    std::array<std::shared_ptr<PXSliderButton>, 6> m_knobs;
    std::shared_ptr<orvane::platform::ui::Button> m_minus;
    std::shared_ptr<orvane::platform::ui::Button> m_plus;
    std::shared_ptr<orvane::platform::ui::Button> m_variationButton;
    std::shared_ptr<orvane::platform::ui::Layer> m_logo;
    std::string m_logoName;
};

// The flat form over the wood floor, with the mini keyboard.
class BramelFlatAcousticPianoViewController : public BramelAcousticPianoViewController {
public:
    explicit BramelFlatAcousticPianoViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter())
        : BramelAcousticPianoViewController(true, center) {}
};

} // namespace vesk::bramel
