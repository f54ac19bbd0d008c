// The synthesizer's 3D front panel: nine macro knobs whose step counts and names come from the
// instrument (eight assignable edit knobs and the level), gliding to values changed elsewhere, each
// with its name under it; the pitch-bend and modulation wheels; the perspective keyboard and the octave
// buttons.
#pragma once

#include "app/panels/BramelKnobGlide.h"
#include "app/panels/BramelMacroPanel.h"
#include "app/panels/BramelPitchModWheels.h"
#include "core/program/TotalDescriptor.h"
#include "platform/ui/Label.h"

#include <array>

class PXSliderButton;

namespace vesk::bramel {

class BramelVAViewController : public BramelMacroPanel {
public:
    static constexpr int kKnobCount = 9;

    explicit BramelVAViewController(orvane::platform::foundation::NotificationCenter& center =
                                        orvane::platform::foundation::NotificationCenter::defaultCenter());
    ~BramelVAViewController() override;

    void setUilayer(vesk::dspif::TrackUILayer* layer) override;
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) override;

    // --- macros: step counts from the instrument's knob descriptors ---
    int getMacroParameterResolution(int index) const;
    int getMacroParameter(int index) const;
    void setMacroParameter(int index, int value);
    std::string retrieveParameterName(int index) const;
    std::string retrieveEditParameterName(int slot) const;
    // Macros 1..8 show their edit names from the name library, macro 9 its knob descriptor's name.
    std::string parameterNameDisplay(int index) const;
    // The macro index of a knob of this panel, 0 for another control.
    int knobParameterIndex(const orvane::platform::ui::View* control) const;

    // Knobs glide towards the instrument's values unless `force`.
    void updateUIMacro(bool force) override;
    void updateVariationDisplay() override;

    BramelKnobGlide& glide() { return m_glide; }
    BramelPitchModWheels& wheels() { return m_wheels; }
    // Knobs in the order of the macro indices they show, 1..9.
    PXSliderButton* knobOfMacro(int index) const;
    orvane::platform::ui::Label* labelOfMacro(int index) const;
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
    void programChanged() override;

private:
    void presentBubble(orvane::platform::ui::View* control, const std::string& text, const std::string& desc);

    vesk::uilayer::TotalDescriptor m_currentDescriptor{};
    // In the order of the knob table (the white level knob first).
    std::array<std::shared_ptr<PXSliderButton>, kKnobCount> m_knobs;
    std::array<std::shared_ptr<orvane::platform::ui::Label>, kKnobCount> m_labels;
    std::array<BramelGlideKnob, kKnobCount> m_glideKnobs{};
    BramelKnobGlide m_glide;
    BramelPitchModWheels m_wheels;
};

} // namespace vesk::bramel
