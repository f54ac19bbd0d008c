// The synthesizer's flat front panel: nine macro knobs whose step counts and names come from the
// instrument (eight assignable edit knobs and the level), gliding to values changed elsewhere, the
// pitch-bend and modulation wheels, the octave buttons and the scaled mini keyboard on a flat body.
#pragma once

#include "app/panels/BramelKnobGlide.h"
#include "app/panels/BramelMacroPanel.h"
#include "app/panels/BramelPitchModWheels.h"
#include "core/program/TotalDescriptor.h"
#include "platform/ui/Label.h"

#include <array>

class BramelObliqueSlider;
class PXSliderButton;

namespace vesk::bramel {

class BramelFlatVAViewController : public BramelMacroPanel {
public:
    static constexpr int kKnobCount = 9;

    explicit BramelFlatVAViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());
    ~BramelFlatVAViewController() override;

    // --- macros: step counts from the instrument's knob descriptors ---
    int getMacroParameterResolution(int index) const;
    int getMacroParameter(int index) const;
    void setMacroParameter(int index, int value);
    // Knob descriptor `index`'s name; the edit names of macros 1..8 come from the name library.
    std::string retrieveParameterName(int index) const;
    std::string retrieveEditParameterName(int slot) const;
    std::string parameterNameDisplay(int index) const;
    // The macro index of a knob of this panel, 0 for another control.
    int knobParameterIndex(const orvane::platform::ui::View* control) const;

    // Knobs glide towards the instrument's values unless `immediate`.
    void updateUIMacro(bool immediate) override;
    void updateVariationDisplay() override;

    BramelKnobGlide& glide() { return m_glide; }
    BramelPitchModWheels& wheels() { return m_wheels; }
    const std::array<std::shared_ptr<PXSliderButton>, kKnobCount>& knobs() const { return m_knobs; }
    const std::array<std::shared_ptr<orvane::platform::ui::Label>, kKnobCount>& knobLabels() const {
        return m_labels;
    }
    const vesk::uilayer::TotalDescriptor& currentDescriptor() const { return m_currentDescriptor; }

    void knobTouchDown(PXSliderButton& knob);
    void knobValueChanged(PXSliderButton& knob);
    void knobTouchUp(PXSliderButton& knob);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning();

protected:
    void setupOutlets() override;
    void showMacros(const std::vector<std::pair<int, int>>&) override {}
    std::string macroName(int index) const override { return parameterNameDisplay(index); }
    TooltipStyle tooltipStyle() const override;

private:
    // A bubble needs a description.
    void presentBubble(orvane::platform::ui::View* control, const std::string& text, const std::string& desc);

    vesk::uilayer::TotalDescriptor m_currentDescriptor{};
    std::array<std::shared_ptr<PXSliderButton>, kKnobCount> m_knobs;
    std::array<std::shared_ptr<orvane::platform::ui::Label>, kKnobCount> m_labels;
    std::array<BramelGlideKnob, kKnobCount> m_glideKnobs{};
    BramelKnobGlide m_glide;
    BramelPitchModWheels m_wheels;
};

} // namespace vesk::bramel
