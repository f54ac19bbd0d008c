/*
 * Shows one plugin parameter as a row of label, slider, two step buttons and text field, and sends
 * edits back to the plugin. Slider, buttons and typed text all end in setValue, which pushes a
 * parameter event into the plugin's ring instead of writing the parameter directly. After each
 * attempt updateValue reads the plugin again, so the controls show what the plugin reports and not
 * what was entered. Values are normalised to 0..1.
 */
#include "app/widgets/UISliderWithTextValue.h"

#include "app/hosting/PluginEvent.h"
#include "platform/dispatch/HostClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace orvane::platform::ui;

namespace {

constexpr double kLabelShare = 0.23; // of the width
constexpr double kSliderShare = 0.36;
constexpr double kGap = 10.0;
constexpr double kSliderGap = 5.0;
constexpr double kButtonWidth = 20.0;
constexpr double kFieldInset = 5.0;

} // namespace

class UISliderWithTextValue::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(UISliderWithTextValue& row) : m_row(row) {}
    void didBeginEditing(TextField& field) override { field.selectAll(); }
    bool shouldReturn(TextField& field) override {
        // Giving up focus ends the editing, and didEndEditing then enters the text, so Return and
        // leaving the field share one path.
        field.resignFirstResponder();
        return true;
    }
    void didEndEditing(TextField& field) override { m_row.enterText(field.text()); }

private:
    UISliderWithTextValue& m_row;
};

UISliderWithTextValue::UISliderWithTextValue() : Control(Rect{}) {
    m_label = std::make_shared<Label>();
    m_label->setTextAlignment(TextAlignment::Left);
    m_slider = std::make_shared<Slider>();
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(1);
    m_slider->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            setValue(m_slider->value());
            sendActions(ControlEvent::ValueChanged);
        },
        ControlEvent::ValueChanged);
    m_decButton = std::make_shared<Button>();
    m_incButton = std::make_shared<Button>();
    for (auto& [button, title, tag] : {std::tuple{m_decButton, "<", -1L}, std::tuple{m_incButton, ">", 1L}}) {
        button->setTitle(title);
        button->setTitleColor(Color::white(0));
        button->setTitleColor(Color{1, 0, 0, 1}, ControlState::Highlighted);
        // The tag is the direction, -1 or 1, by which incDecButtonPushed_ multiplies the step.
        button->setTag(tag);
        button->addTarget(
            this, [this](Control& c, std::uint32_t) { incDecButtonPushed_(static_cast<Button&>(c)); },
            ControlEvent::TouchUpInside);
    }
    m_textField = std::make_shared<TextField>();
    m_fieldDelegate = std::make_shared<FieldDelegate>(*this);
    m_textField->setDelegate(m_fieldDelegate);
    m_textField->setBorderStyle(TextBorderStyle::RoundedRect);
    m_textField->setTextAlignment(TextAlignment::Right);
    m_textField->setBackgroundColor(Color::white(0.5));
    for (View* v : {static_cast<View*>(m_label.get()), static_cast<View*>(m_slider.get()),
                    static_cast<View*>(m_decButton.get()), static_cast<View*>(m_incButton.get()),
                    static_cast<View*>(m_textField.get())})
        addSubview(v->shared_from_this());
}

UISliderWithTextValue::~UISliderWithTextValue() {
    // The delegate refers back to this row by reference, and the field is shared and could outlive
    // it, so the link is cut here.
    m_textField->setDelegate({});
}

void UISliderWithTextValue::setDatasource(std::shared_ptr<void> datasource) {
    m_datasource = std::move(datasource);
    updateValue();
}

void UISliderWithTextValue::updateValue() {
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(1);
    if (m_plugin == nullptr)
        return;
    vesk::morv::ParameterDescription description{};
    // strnlen bounds the read, because a name that fills the whole array has no terminating zero.
    if (m_plugin->getParameterDescription(m_paramId, description))
        m_label->setText(std::string(description.name, strnlen(description.name, sizeof description.name)));
    m_slider->setValue(m_plugin->getParameter(m_paramId));
    m_textField->setText(m_plugin->getParameterDisplay(m_paramId));
}

// Returns whether the event got into the ring. Without a plugin, or with a value that is not
// finite, nothing is pushed, and the refresh puts the plugin's current value back where there is
// one.
bool UISliderWithTextValue::setValue(float value) {
    // A typed "nan" or "inf" must not reach the render thread, nor a number outside the normalised range.
    if (m_plugin == nullptr || !std::isfinite(value)) {
        updateValue();
        return false;
    }
    value = std::clamp(value, 0.0f, 1.0f);
    const bool posted = m_plugin->plugin->eventRing->push(
        vesk::morv::PluginEvent{vesk::morv::kPluginEventParameter, m_paramId, value, 0,
                                orvane::platform::dispatch::HostClock::nowNanoseconds()});
    updateValue();
    return posted;
}

void UISliderWithTextValue::enterText(const std::string& text) {
    // strtof stops at the first character that does not belong to a number, so "0.5x" reads as
    // 0.5. A typed "7" ends as 1 in setValue, while "1e40" overflows to infinity and is refused
    // there.
    const float value = std::strtof(text.c_str(), nullptr); // no number reads as 0
    if (setValue(value))
        sendActions(ControlEvent::ValueChanged);
    m_textField->resignFirstResponder();
}

void UISliderWithTextValue::incDecButtonPushed_(const Button& button) {
    if (m_plugin == nullptr)
        return;
    // Zeroed first, so that a step left unset moves the value by nothing.
    vesk::morv::ParameterDescription description{};
    m_plugin->getParameterDescription(m_paramId, description);
    const float value =
        m_plugin->getParameter(m_paramId) + static_cast<float>(button.tag()) * description.step;
    // At 0.98 with a step of 0.1 the ">" button gives 1.08, which becomes 1.
    setValue(std::clamp(value, 0.0f, 1.0f));
    sendActions(ControlEvent::ValueChanged);
}

// Each frame starts from the right edge of the one before, so the order of these lines matters. At
// 500 x 30 the label ends at 115, the slider covers 120 to 300, the buttons start at 310 and 340,
// and the field gets 130 from x 370.
void UISliderWithTextValue::layoutSubviews() {
    const double w = bounds().width(), h = bounds().height();
    m_label->setFrame({0, 0, kLabelShare * w, h});
    m_slider->setFrame({m_label->frame().maxX() + kSliderGap, 0, kSliderShare * w, h});
    m_decButton->setFrame({m_slider->frame().maxX() + kGap, 0, kButtonWidth, h});
    m_incButton->setFrame({m_decButton->frame().maxX() + kGap, 0, kButtonWidth, h});
    const double fieldX = m_incButton->frame().maxX() + kGap;
    // Label and slider take 59 percent of the width and gaps and buttons a fixed 75, so below a
    // width of about 183 nothing is left for the field; the max keeps its size from going
    // negative.
    m_textField->setFrame(
        {fieldX, kFieldInset, std::max(0.0, w - fieldX), std::max(0.0, h - 2 * kFieldInset)});
}
