// The row view of one curve of one macro: the type button (in the curve type's colour), the parameter
// name, and either the linear-family range (low field, two-thumb slider, high field) or the quantized
// list (value count, values button that opens the quantized value editor). Range edits go through the
// macro editor; sends value-changed after each. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/developer/macro/MacroEditor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class RangeSlider;

namespace vesk::morv {

class PXMockQuantizedMacroViewController;

class PXMockMacroCellView : public orvane::platform::ui::Control {
public:
    PXMockMacroCellView();
    ~PXMockMacroCellView() override;

    void setEditor(std::shared_ptr<MacroEditor> editor) { editor_ = std::move(editor); }
    const std::shared_ptr<MacroEditor>& editor() const { return editor_; }
    void setControl(DeveloperMacro* control) { control_ = control; }
    DeveloperMacro* control() const { return control_; }
    // The screen that presents the values popover (not owned).
    void setViewController(orvane::platform::ui::ViewController* controller) { viewController_ = controller; }

    int paramId_() const { return paramId_value_; }
    void setParamId_(int parameter);
    int parameterIndex_() const { return parameterIndex_value_; }
    void updateValue();

    // The user's edits (what the controls and field delegates call).
    void rangeSliderValueChanged();
    void minEditingEnded(const std::string& text);
    void maxEditingEnded(const std::string& text);
    void stepButtonPushed();
    // The values popover is going away.
    void popoverDismissed();

    bool sliderGroupVisible() const;
    bool listGroupVisible() const;
    orvane::platform::ui::Button& modeButton() { return *modeButton_; }
    orvane::platform::ui::Label& label() { return *label_; }
    orvane::platform::ui::TextField& textFieldMin() { return *textFieldMin_; }
    RangeSlider& slider() { return *slider_; }
    orvane::platform::ui::TextField& textFieldMax() { return *textFieldMax_; }
    orvane::platform::ui::TextField& stepLabel() { return *stepLabel_; }
    orvane::platform::ui::Button& stepButton() { return *stepButton_; }
    PXMockQuantizedMacroViewController* popover() const;

    void layoutSubviews() override;

private:
    class FieldDelegate;
    void showSliderGroup_(const MacroSetBase& curve);
    void showListGroup_(const MacroSetBase& curve);
    void applyRange_();

    std::shared_ptr<MacroEditor> editor_;
    DeveloperMacro* control_ = nullptr;
    orvane::platform::ui::ViewController* viewController_ = nullptr;
    int paramId_value_ = 0;
    int parameterIndex_value_ = -1;
    std::shared_ptr<orvane::platform::ui::Button> modeButton_;
    std::shared_ptr<orvane::platform::ui::Label> label_;
    std::shared_ptr<orvane::platform::ui::TextField> textFieldMin_;
    std::shared_ptr<RangeSlider> slider_;
    std::shared_ptr<orvane::platform::ui::TextField> textFieldMax_;
    std::shared_ptr<orvane::platform::ui::TextField> stepLabel_;
    std::shared_ptr<orvane::platform::ui::Button> stepButton_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::weak_ptr<orvane::platform::ui::ViewController> popover_;
    // Held from the first change of a drag of the range slider to its end: one pause per drag.
    std::optional<MacroEditGate::Pause> dragPause_;
};

// A table row holding one curve row view, inset 12 pt left and right and 5 pt top and bottom, not
// highlighting (the overview list and the assignment screen).
class PXMockMacroCellViewRow : public orvane::platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "Cell";
    PXMockMacroCellViewRow();
    PXMockMacroCellView& row() { return *row_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<PXMockMacroCellView> row_;
};

} // namespace vesk::morv
