// One row of the developer macro page: a macro control's number, name, step count, value on a slider
// and as text, and "<" ">" step buttons. Value edits go to the instance's macro delegate (the engine
// queues them for the render thread); name and step edits go through the macro editor. Sends
// value-changed after a value edit. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/developer/macro/MacroEditor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace vesk::morv {

class PXMockSliderWithTextValue : public orvane::platform::ui::Control {
public:
    static constexpr const char* kNoName = "no name";
    static constexpr int kDefaultSteps = 128; // the quantisation of a continuous control's text

    PXMockSliderWithTextValue();
    ~PXMockSliderWithTextValue() override;

    // The editor of the instance (not owned by the row; shared with the page).
    void setEditor(std::shared_ptr<MacroEditor> editor) { editor_ = std::move(editor); }
    AppPluginControllable* plugin() const { return editor_ ? editor_->plugin() : nullptr; }
    void setParamId(int id) { paramId_ = id; }
    int paramId() const { return paramId_; }
    float value() const { return value_; }

    // Bounds of the slider, then the display.
    void updateValue();
    // The display only.
    void updateValue(bool flag);
    // Stores the value, posts it to the instance's macro delegate and refreshes.
    void setValue(float value);
    // The step buttons (tag -1 or +1).
    void incDecButtonPushed(int tag);
    void sliderValueChanged();
    // Ends of editing of the three fields (what the field delegates call).
    void titleEditingEnded(const std::string& text);
    void stepEditingEnded(const std::string& text);
    void valueEditingEnded(const std::string& text);

    orvane::platform::ui::Label& numberLabel() { return *numberLabel_; }
    orvane::platform::ui::TextField& title() { return *title_; }
    orvane::platform::ui::TextField& stepField() { return *stepField_; }
    orvane::platform::ui::Slider& slider() { return *slider_; }
    orvane::platform::ui::Button& decButton() { return *decButton_; }
    orvane::platform::ui::Button& incButton() { return *incButton_; }
    orvane::platform::ui::TextField& textField() { return *textField_; }

    void layoutSubviews() override;

private:
    class FieldDelegate;
    DeveloperMacro* control_() const;

    std::shared_ptr<MacroEditor> editor_;
    int paramId_ = 0;
    float value_ = 0.0f;
    std::shared_ptr<orvane::platform::ui::Label> numberLabel_;
    std::shared_ptr<orvane::platform::ui::TextField> title_;
    std::shared_ptr<orvane::platform::ui::TextField> stepField_;
    std::shared_ptr<orvane::platform::ui::Slider> slider_;
    std::shared_ptr<orvane::platform::ui::Button> decButton_;
    std::shared_ptr<orvane::platform::ui::Button> incButton_;
    std::shared_ptr<orvane::platform::ui::TextField> textField_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
};

} // namespace vesk::morv
