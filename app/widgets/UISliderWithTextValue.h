// A developer row that edits one parameter of a plug-in instance directly: the parameter's name, a
// slider, "<" and ">" step buttons and a text field. Every edit is posted to the instance's parameter
// ring with the current host time; the render thread takes it up before its next block, and the row
// shows what the instance reports. Main thread only.
#pragma once

#include "app/hosting/PluginComponent.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <string>

class UISliderWithTextValue : public orvane::platform::ui::Control {
public:
    UISliderWithTextValue();
    ~UISliderWithTextValue() override;

    // Not owned; the instance outlives the row.
    void setPlugin(vesk::morv::AppPluginComponent* plugin) { m_plugin = plugin; }
    vesk::morv::AppPluginComponent* plugin() const { return m_plugin; }
    void setParamId(int id) { m_paramId = id; }
    int paramId() const { return m_paramId; }
    void setDatasource(std::shared_ptr<void> datasource);

    // Reads name, value and text back from the instance.
    void updateValue();
    // Posts a normalised value, kept within 0..1; a value that is not a finite number is not posted.
    // False when nothing was posted (ignored or the ring is full).
    bool setValue(float value);
    // The text field's entry: a text that is no number counts as 0.
    void enterText(const std::string& text);

    orvane::platform::ui::Label& label() { return *m_label; }
    orvane::platform::ui::Slider& slider() { return *m_slider; }
    orvane::platform::ui::TextField& textField() { return *m_textField; }
    orvane::platform::ui::Button& decButton() { return *m_decButton; }
    orvane::platform::ui::Button& incButton() { return *m_incButton; }

    void layoutSubviews() override;

private:
    class FieldDelegate;
    void incDecButtonPushed_(const orvane::platform::ui::Button& button);
    vesk::morv::AppPluginComponent* m_plugin = nullptr;
    int m_paramId = 0;
    std::shared_ptr<void> m_datasource;
    std::shared_ptr<orvane::platform::ui::Label> m_label;
    std::shared_ptr<orvane::platform::ui::Slider> m_slider;
    std::shared_ptr<orvane::platform::ui::TextField> m_textField;
    std::shared_ptr<orvane::platform::ui::Button> m_decButton;
    std::shared_ptr<orvane::platform::ui::Button> m_incButton;
    std::shared_ptr<FieldDelegate> m_fieldDelegate;
};
