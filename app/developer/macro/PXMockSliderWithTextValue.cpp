/*
 * Builds one macro row and carries values between its widgets and the macro. A slider move, a
 * typed value and a step button all end in setValue(), which hands the value to the macro delegate
 * and refreshes the display; the caller then sends ValueChanged. Name and step count edits go to
 * the editor instead and send no event. The macro is looked up by paramId_ at each use, so the
 * editor and the id have to be set before updateValue() can show more than the number.
 */
#include "app/developer/macro/PXMockSliderWithTextValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/developer/macro/DeveloperTableKit.h"
#include "core/param/CParameter.h"
#include "platform/dispatch/HostClock.h"
#include "platform/ui/ImageRenderer.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

// Layout, points (W = the row's width).
constexpr double kNumberWidth = 30;
constexpr double kGap = 5;
// Two columns scale with the row and the others are fixed, so the value field gets what is left:
// at W = 1000 the title takes 300, the slider 360, the fixed widths and gaps 215, which leaves
// 125.
constexpr double kTitleShare = 0.3;
constexpr double kStepWidth = 64;
constexpr double kSliderShare = 0.36;
constexpr double kWideGap = 10;
constexpr double kButtonWidth = 36;
constexpr double kButtonGap = 4;
constexpr double kRightMargin = 10;
constexpr double kFontSize = 13;
constexpr double kValueFontSize = 14;
constexpr double kSmallestValueFontSize = 9;
constexpr double kTitleGrey = 0.85;
constexpr double kStepGrey = 0.95;
constexpr double kButtonGrey = 0.95;
constexpr double kButtonPressedGrey = 0.75;

Image createButtonImage(bool pressed) {
    const Color grey = Color::white(pressed ? kButtonPressedGrey : kButtonGrey);
    return renderImage(Size{1, 1}, 1, [&](GraphicsContext& context) {
        context.fillRect({0, 0, 1, 1}, grey);
    });
}

// Empty when the generator has no description for the parameter. The strnlen bound keeps the read
// inside the array when a name fills it without a terminator.
std::string parameterName(AppPluginControllable& plugin, std::int32_t parameter) {
    ParameterDescription description{};
    if (!plugin.generator->getParameterDescription(parameter, description)) {
        return {};
    }
    return std::string(description.name, strnlen(description.name, sizeof description.name));
}

} // namespace

// One delegate serves all three fields and tells them apart by address; whatever is neither title
// nor step field counts as the value field. It holds a plain reference to the row, so the row has
// to detach it before going away.
class PXMockSliderWithTextValue::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(PXMockSliderWithTextValue& row) : row_(row) {}
    // With the old text selected, the first key typed replaces it.
    void didBeginEditing(TextField& field) override { field.selectAll(); }
    bool shouldReturn(TextField& field) override {
        // Return only gives up the focus; the text is committed in didEndEditing, so leaving the
        // field another way takes the same path.
        field.resignFirstResponder();
        return true;
    }
    void didEndEditing(TextField& field) override {
        if (&field == row_.title_.get()) {
            row_.titleEditingEnded(field.text());
        } else if (&field == row_.stepField_.get()) {
            row_.stepEditingEnded(field.text());
        } else {
            row_.valueEditingEnded(field.text());
        }
    }

private:
    PXMockSliderWithTextValue& row_;
};

PXMockSliderWithTextValue::PXMockSliderWithTextValue() : Control(Rect{}) {
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    numberLabel_ = std::make_shared<Label>();
    numberLabel_->setFont(Font::system(kFontSize));
    numberLabel_->setBackgroundColor(Color::clear());
    title_ = std::make_shared<TextField>();
    title_->setFont(Font::system(kFontSize));
    title_->setBackgroundColor(Color::white(kTitleGrey));
    title_->setTextAlignment(TextAlignment::Left);
    title_->setBorderStyle(TextBorderStyle::RoundedRect);
    stepField_ = std::make_shared<TextField>();
    stepField_->setFont(Font::system(kFontSize));
    stepField_->setBackgroundColor(Color::white(kStepGrey));
    stepField_->setTextAlignment(TextAlignment::Right);
    stepField_->setBorderStyle(TextBorderStyle::RoundedRect);
    slider_ = std::make_shared<Slider>();
    slider_->addTarget(
        this, [this](Control&, std::uint32_t) { sliderValueChanged(); }, ControlEvent::ValueChanged);
    decButton_ = std::make_shared<Button>();
    incButton_ = std::make_shared<Button>();
    // The tag is the direction: the handler passes it on as the number of steps to move, so "<"
    // has to carry -1 and ">" +1.
    for (auto& [button, title, tag] : {std::tuple{decButton_, "<", -1L}, std::tuple{incButton_, ">", 1L}}) {
        button->setTitle(title);
        button->setTitleColor(Color::white(0));
        button->setTag(tag);
        button->setBackgroundImage(createButtonImage(false));
        button->setBackgroundImage(createButtonImage(true), ControlState::Highlighted);
        // Acts on the press, not on the release, so one touch moves one step at once.
        button->addTarget(
            this, [this](Control& c, std::uint32_t) { incDecButtonPushed(static_cast<int>(c.tag())); },
            ControlEvent::TouchDown);
    }
    textField_ = std::make_shared<TextField>();
    textField_->setFont(Font::system(kValueFontSize));
    textField_->setBackgroundColor(Color::white(kTitleGrey));
    textField_->setTextAlignment(TextAlignment::Right);
    textField_->setBorderStyle(TextBorderStyle::RoundedRect);
    for (const auto& field : {title_, stepField_, textField_}) {
        field->setDelegate(fieldDelegate_);
    }
    // This order is only the order of adding; positions come from layoutSubviews(). The row and
    // its view list share ownership of each widget.
    for (View* v : {static_cast<View*>(numberLabel_.get()), static_cast<View*>(title_.get()),
                    static_cast<View*>(stepField_.get()), static_cast<View*>(slider_.get()),
                    static_cast<View*>(decButton_.get()), static_cast<View*>(incButton_.get()),
                    static_cast<View*>(textField_.get())}) {
        addSubview(v->shared_from_this());
    }
}

// The fields are shared and may outlive the row, while the delegate's reference to the row may
// not, so the link is cut here.
PXMockSliderWithTextValue::~PXMockSliderWithTextValue() {
    for (const auto& field : {title_, stepField_, textField_}) {
        field->setDelegate({});
    }
}

// Null when there is no editor, no controller or no such control; callers then leave the macro
// alone. The sign is tested before the cast, since a negative id would turn into a huge index. A
// non-null result also means editor_ is set, which is why callers use it without a test.
DeveloperMacro* PXMockSliderWithTextValue::control_() const {
    DeveloperController* macros = editor_ ? editor_->controller() : nullptr;
    if (macros == nullptr || paramId_ < 0 || static_cast<std::size_t>(paramId_) >= macros->getNumControls()) {
        return nullptr;
    }
    return &macros->getControl(static_cast<std::size_t>(paramId_));
}

void PXMockSliderWithTextValue::updateValue() {
    if (DeveloperMacro* c = control_()) {
        const MacroEditor::Bounds bounds = MacroEditor::bounds(*c);
        // The range goes in before the value, so that the slider takes the new value against the
        // new range and not the previous one.
        slider_->setMinimumValue(bounds.lower);
        slider_->setMaximumValue(bounds.upper);
    }
    updateValue(false);
}

// Reads everything back from the control, not from value_. Without a control only the number
// changes and the other widgets keep their last content.
void PXMockSliderWithTextValue::updateValue(bool flag) {
    (void)flag;
    numberLabel_->setText(std::to_string(paramId_));
    DeveloperMacro* c = control_();
    if (c == nullptr) {
        return;
    }
    AppPluginControllable& plugin = *editor_->plugin();
    // A macro with exactly one curve stands for that parameter: it shows the parameter's name,
    // which cannot be edited here. With no curve or several it shows its own name, or kNoName
    // while that is empty. Both branches set all four title properties, because the curve count
    // can change between refreshes.
    const bool oneCurve = c->getNumCurves() == 1;
    if (oneCurve) {
        title_->setText(parameterName(plugin, c->getCurve(0).getIndex()));
        title_->setEnabled(false);
        title_->setBackgroundColor(Color::white(1));
        title_->setBorderStyle(TextBorderStyle::None);
    } else {
        const std::string name = c->getName();
        title_->setText(name.empty() ? kNoName : name);
        title_->setEnabled(true);
        title_->setBackgroundColor(Color::white(kTitleGrey));
        title_->setBorderStyle(TextBorderStyle::RoundedRect);
    }
    stepField_->setText(std::to_string(c->getStepCount()));
    const MacroEditor::Bounds bounds = MacroEditor::bounds(*c);
    slider_->setValue(c->getValue());
    // With equal bounds there is nothing to choose, so slider and value field are locked.
    const bool movable = bounds.lower < bounds.upper;
    slider_->setEnabled(movable);
    textField_->setEnabled(movable);
    if (oneCurve) {
        // This macro control keeps no value names: one curve shows the parameter's own text.
        textField_->setText(plugin.generator->getParameterDisplay(c->getCurve(0).getIndex()));
    } else {
        // A step count of 0 is replaced for the text alone; the control itself keeps 0.
        const std::int32_t steps = c->getStepCount() != 0 ? c->getStepCount() : kDefaultSteps;
        textField_->setText(std::to_string(CParameter::QuantizeToInt(c->getValue(), steps, 0)));
    }
    devtable::shrinkToFit(*textField_, kValueFontSize, kSmallestValueFontSize);
}

// Stores and forwards the value but sends no event, so code that sets a value does not trigger the
// row's own listeners. value_ is updated even when there is no delegate to take it.
void PXMockSliderWithTextValue::setValue(float value) {
    value_ = value;
    AppPluginControllable* instance = plugin();
    DeveloperController* macros = editor_ ? editor_->controller() : nullptr;
    if (instance != nullptr && macros != nullptr && instance->macroDelegate != nullptr) {
        const auto& blacklist = macros->automationBlacklist();
        // True unless this id is on the controller's blacklist; the delegate gets it along with
        // the current host time.
        const bool automation = std::find(blacklist.begin(), blacklist.end(), paramId_) == blacklist.end();
        instance->macroDelegate->macroValueChanged(
            *instance, paramId_, value, orvane::platform::dispatch::HostClock::nowNanoseconds(), automation);
    }
    updateValue(false);
}

void PXMockSliderWithTextValue::sliderValueChanged() {
    setValue(slider_->value());
    sendActions(ControlEvent::ValueChanged);
}

// Text that does not start with a number counts as 0, and trailing text is ignored: "0.5x" sends
// 0.5.
void PXMockSliderWithTextValue::valueEditingEnded(const std::string& text) {
    // Typed values go as typed: the bounds are the slider's, not the macro's.
    setValue(std::strtof(text.c_str(), nullptr));
    sendActions(ControlEvent::ValueChanged);
}

void PXMockSliderWithTextValue::titleEditingEnded(const std::string& text) {
    if (DeveloperMacro* c = control_()) {
        editor_->setMacroName(*c, text);
        // The refresh shows the name as the macro now holds it, with kNoName in place of an empty
        // one.
        updateValue(false);
    }
}

void PXMockSliderWithTextValue::stepEditingEnded(const std::string& text) {
    if (DeveloperMacro* c = control_()) {
        // Text without leading digits gives 0, the count of a continuous control.
        editor_->setStepCount(*c, static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10)));
    }
}

// Turns the current value into a step index, moves it by the tag and turns it back into a value.
void PXMockSliderWithTextValue::incDecButtonPushed(int tag) {
    DeveloperMacro* c = control_();
    if (c == nullptr) {
        return;
    }
    auto steps = static_cast<std::int32_t>(static_cast<float>(c->getStepCount()) + 0.5f);
    // A continuous macro with one curve borrows the parameter's own step size. A step of 0.25
    // gives 1 / 0.25 + 0.5 = 4.5, cut to 4 intervals, plus 1 = 5 positions (0, 0.25, 0.5, 0.75,
    // 1). The added 0.5 keeps a quotient just under a whole number from losing an interval.
    if (steps == 0 && c->getNumCurves() == 1) {
        ParameterDescription description{};
        if (editor_->plugin()->generator->getParameterDescription(c->getCurve(0).getIndex(), description) &&
            description.step > 0.0f) {
            steps = static_cast<std::int32_t>(1.0f / description.step + 0.5f) + 1;
        }
    }
    const std::int32_t index = CParameter::QuantizeToInt(c->getValue(), steps, 0);
    float value = CParameter::RegulateFromInt(index + tag, steps, 0);
    // NaN is tested first because std::clamp would pass it through; it becomes 1. The clamp keeps
    // a press at either end within 0..1.
    value = std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f);
    setValue(value);
    sendActions(ControlEvent::ValueChanged);
}

void PXMockSliderWithTextValue::layoutSubviews() {
    const double w = bounds().width(), h = bounds().height();
    double x = 0;
    // Lays the views left to right. The frame's width is kept from going negative, but x advances
    // by the width asked for.
    const auto place = [&](View& view, double width, double gapAfter) {
        view.setFrame({x, 0, std::max(0.0, width), h});
        x += width + gapAfter;
    };
    place(*numberLabel_, kNumberWidth, kGap);
    place(*title_, std::trunc(kTitleShare * w), kGap);
    place(*stepField_, kStepWidth, kGap);
    place(*slider_, std::trunc(kSliderShare * w), kWideGap);
    place(*decButton_, kButtonWidth, kButtonGap);
    place(*incButton_, kButtonWidth, kWideGap);
    // Takes the rest up to the right margin. In a narrow row nothing is left: at W = 600, x is
    // already 601, so the width of -11 becomes 0.
    place(*textField_, w - kRightMargin - x, 0);
    // The fitting font size depends on the width just set, so it is worked out again here as well
    // as after a text change.
    devtable::shrinkToFit(*textField_, kValueFontSize, kSmallestValueFontSize);
}

} // namespace vesk::morv
