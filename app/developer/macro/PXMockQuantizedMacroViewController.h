// The value list of a macro's quantized curve for one parameter: one row per value (number, slider
// 0..1, value field), add, delete and move. Typed values are stored as typed (not clamped); the slider
// shows them clamped. Edits go through the macro editor and send no change notice. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/developer/macro/MacroEditor.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace orvane::platform::ui {
class Button;
class TableView;
} // namespace orvane::platform::ui

namespace vesk::morv {

class PXMockQuantizedMacroCell : public orvane::platform::ui::TableViewCell {
public:
    PXMockQuantizedMacroCell();
    orvane::platform::ui::Label& label() { return *label_; }
    orvane::platform::ui::Slider& slider() { return *slider_; }
    orvane::platform::ui::TextField& valueField() { return *valueField_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<orvane::platform::ui::Label> label_;
    std::shared_ptr<orvane::platform::ui::Slider> slider_;
    std::shared_ptr<orvane::platform::ui::TextField> valueField_;
};

class PXMockQuantizedMacroViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr double kPreferredWidth = 480.0;
    static constexpr double kPreferredHeight = 240.0;
    static constexpr double kRowHeight = 44.0;

    PXMockQuantizedMacroViewController(int paramId, DeveloperMacro* control,
                                       std::shared_ptr<MacroEditor> editor);
    ~PXMockQuantizedMacroViewController() override;

    int paramId() const { return paramId_; }
    int parameterIndex() const { return parameterIndex_; }
    DeveloperMacro* control() const { return control_; }
    // The curve's list (empty when the macro has no quantized curve for the parameter).
    std::vector<float> values() const;

    void addButtonPushed();
    void sliderValueChanged(long row, float value);
    void valueEditingEnded(long row, const std::string& text);
    void deleteRow(long row);
    void swapData(long from, long to);
    void setEditing(bool editing);
    bool isEditing() const { return editing_; }
    orvane::platform::ui::TableView& tableView() const { return *table_; }

    void loadView() override;

private:
    class Rows;
    std::shared_ptr<MacroEditor> editor_;
    int paramId_;
    DeveloperMacro* control_;
    int parameterIndex_;
    bool editing_ = false;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<orvane::platform::ui::View> barItems_;
    // Held while a value slider is dragged: one pause per drag.
    std::optional<MacroEditGate::Pause> dragPause_;
};

class PXMockMacroParameterViewController : public orvane::platform::ui::ViewController {
public:
    PXMockMacroParameterViewController(std::shared_ptr<MacroEditor> editor, int targetMacroIndex);
    ~PXMockMacroParameterViewController() override;
    int targetMacroIndex() const { return targetMacroIndex_; }
    bool isChecked(int parameter) const;
    void selectRow(long row);
    orvane::platform::ui::TableView& tableView() const { return *table_; }
    void loadView() override;

private:
    class Rows;
    std::shared_ptr<MacroEditor> editor_;
    int targetMacroIndex_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

} // namespace vesk::morv
