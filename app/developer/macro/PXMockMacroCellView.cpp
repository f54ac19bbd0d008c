/*
 * Draws and edits one curve of a macro in a row that can be pointed at another parameter at any
 * time. setParamId_ chooses the parameter, and updateValue reads the macro afresh and shows the
 * range controls, the quantized list or the type button and name alone. Slider moves and both
 * number fields meet in applyRange_, which writes the slider's range to the curve through the
 * editor, redraws and sends value-changed. The values button opens a popover editor, whose
 * dismissal redraws the row. The macro pointer is borrowed, so it must stay valid while the row
 * can still be drawn or edited.
 */
#include "app/developer/macro/PXMockMacroCellView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/developer/macro/MacroCurveTypes.h"
#include "app/developer/macro/PXMockQuantizedMacroViewController.h"
#include "app/widgets/RangeSlider.h"
#include "core/macro/MacroSetLinear.h"
#include "platform/ui/Image.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

// Layout, points, left to right with kGap between the items.
constexpr double kGap = 10;
constexpr double kModeWidth = 70;
constexpr double kModeCornerRadius = 5;
constexpr double kModeFontSize = 14;
constexpr double kModeSmallestFontSize = 9;
constexpr double kModeTitlePadding = 4;
constexpr double kFieldFontSize = 12;
// The shares are fractions of the row's width; the other sizes here are fixed points.
constexpr double kLabelShare = 0.18;
constexpr double kFieldWidth = 70;
// Room for the high field and the gap before it: 70 + 10 = 80. It has to follow kFieldWidth and
// kGap, or the slider runs under the field.
constexpr double kSliderRightMargin = 80;
constexpr double kCountShare = 0.10;
constexpr double kValuesShare = 0.50;
constexpr double kFieldInset = 5;
constexpr double kFieldGrey = 0.85;
constexpr double kLabelFontSize = 11;
constexpr double kRowInsetX = 12;
constexpr double kRowInsetY = 5;

// Text beyond 63 characters is cut off. A float always fits: the largest negative one in "%.6f"
// takes 47 characters (sign, 39 digits, point, 6 decimals).
std::string formatFloat(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void styleField(TextField& field) {
    field.setFont(Font::system(kFieldFontSize));
    field.setBackgroundColor(Color::white(kFieldGrey));
    field.setTextAlignment(TextAlignment::Right);
    field.setBorderStyle(TextBorderStyle::RoundedRect);
}

// The type button's title, its bold font shrunk (down to 9 pt) until it fits the button.
void setModeTitle(Button& button, const std::string& title) {
    // Each call starts again at 14 pt, so a reused row gets the full size back for a short title.
    // The text may take 70 - 2 * 4 = 62 pt; the 0.5 pt steps end at 9 pt, and a title still too
    // wide there keeps that size.
    double size = kModeFontSize;
    while (size > kModeSmallestFontSize &&
           Font::boldSystem(size).measure(title).width > kModeWidth - 2 * kModeTitlePadding) {
        size -= 0.5;
    }
    button.setTitleFont(Font::boldSystem(size));
    button.setTitle(title);
}

} // namespace

// Connects the low and high fields to the row's edit methods. It refers to the row, which detaches
// it from both fields in its destructor.
class PXMockMacroCellView::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(PXMockMacroCellView& row) : row_(row) {}
    // With all the text selected, typing replaces the old number instead of adding to it.
    void didBeginEditing(TextField& field) override { field.selectAll(); }
    bool shouldReturn(TextField& field) override {
        // Return only gives up the focus; the number is taken in didEndEditing, so leaving the
        // field in another way commits it too.
        field.resignFirstResponder();
        return true;
    }
    void didEndEditing(TextField& field) override {
        if (&field == row_.textFieldMin_.get()) {
            row_.minEditingEnded(field.text());
        } else if (&field == row_.textFieldMax_.get()) {
            row_.maxEditingEnded(field.text());
        }
    }

private:
    PXMockMacroCellView& row_;
};

PXMockMacroCellView::PXMockMacroCellView() : Control(Rect{}) {
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    modeButton_ = std::make_shared<Button>();
    modeButton_->layer().setCornerRadius(kModeCornerRadius);
    modeButton_->setTitleFont(Font::boldSystem(kModeFontSize));
    label_ = std::make_shared<Label>();
    label_->setFont(Font::system(kLabelFontSize));
    label_->setTextAlignment(TextAlignment::Left);
    textFieldMin_ = std::make_shared<TextField>();
    textFieldMax_ = std::make_shared<TextField>();
    stepLabel_ = std::make_shared<TextField>();
    for (const auto& field : {textFieldMin_, textFieldMax_, stepLabel_}) {
        styleField(*field);
    }
    textFieldMin_->setDelegate(fieldDelegate_);
    textFieldMax_->setDelegate(fieldDelegate_);
    // A text field used as a display of the value count: it takes no touches and gets no delegate.
    stepLabel_->setUserInteractionEnabled(false);
    slider_ = std::make_shared<RangeSlider>();
    slider_->setMinThumbImage(Image::named("rangethumb"));
    slider_->setMaxThumbImage(Image::named("rangethumb"));
    slider_->setTrackImage(Image::named("fullrange"));
    slider_->setInRangeTrackImage(Image::named("fillrange"));
    slider_->addTarget(
        this, [this](Control&, std::uint32_t) { rangeSliderValueChanged(); }, ControlEvent::ValueChanged);
    // Ends the rendering pause that rangeSliderValueChanged took. All three endings of a touch are
    // needed: if one were left out, a drag ending that way would keep the pause held.
    slider_->addTarget(
        this, [this](Control&, std::uint32_t) { dragPause_.reset(); },
        ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel);
    stepButton_ = std::make_shared<Button>();
    stepButton_->setTitleColor(Color::rgb255(0, 122, 255));
    stepButton_->setTitleFont(Font::system(kLabelFontSize));
    stepButton_->addTarget(
        this, [this](Control&, std::uint32_t) { stepButtonPushed(); }, ControlEvent::TouchUpInside);
    for (View* v : {static_cast<View*>(modeButton_.get()), static_cast<View*>(label_.get()),
                    static_cast<View*>(textFieldMin_.get()), static_cast<View*>(slider_.get()),
                    static_cast<View*>(textFieldMax_.get()), static_cast<View*>(stepLabel_.get()),
                    static_cast<View*>(stepButton_.get())}) {
        addSubview(v->shared_from_this());
    }
}

// The fields are shared objects and may outlive the row, while the delegate refers to the row;
// clearing it keeps a late editing event from reaching a destroyed row.
PXMockMacroCellView::~PXMockMacroCellView() {
    dragPause_.reset();
    textFieldMin_->setDelegate({});
    textFieldMax_->setDelegate({});
}

// Points the row at a parameter and redraws it. Call it after setControl and setEditor: without a
// macro the row shows no curve, and without an editor or a description the name is empty.
void PXMockMacroCellView::setParamId_(int parameter) {
    paramId_value_ = parameter;
    parameterIndex_value_ = control_ != nullptr ? MacroEditor::curvePosition(*control_, parameter) : -1;
    AppPluginControllable* plugin = editor_ ? editor_->plugin() : nullptr;
    ParameterDescription description{};
    if (plugin != nullptr && plugin->generator->getParameterDescription(parameter, description)) {
        // The name may fill its whole array without a terminating zero, so its length is bounded
        // by the array size.
        label_->setText(std::string(description.name, strnlen(description.name, sizeof description.name)));
    } else {
        label_->setText({});
    }
    updateValue();
}

// Visibility is read from one control of each group, which works because updateValue hides and
// shows a group as a whole. Both methods return false for a parameter without a curve.
bool PXMockMacroCellView::sliderGroupVisible() const {
    return !slider_->isHidden();
}
bool PXMockMacroCellView::listGroupVisible() const {
    return !stepButton_->isHidden();
}

// The cast holds because stepButtonPushed stores nothing but a quantized editor screen in
// popover_. The pointer returned does not keep the screen alive, and it is null once the screen is
// gone.
PXMockQuantizedMacroViewController* PXMockMacroCellView::popover() const {
    return static_cast<PXMockQuantizedMacroViewController*>(popover_.lock().get());
}

// The curve's position is searched again at each redraw, as edits may have added, removed or
// replaced curves since the last one; a stale position could reach another curve or run past the
// end.
void PXMockMacroCellView::updateValue() {
    parameterIndex_value_ = control_ != nullptr ? MacroEditor::curvePosition(*control_, paramId_value_) : -1;
    const bool none = parameterIndex_value_ < 0;
    // Both groups are hidden first, so a reused row cannot keep controls of the curve type it
    // showed before.
    for (View* v : {static_cast<View*>(textFieldMin_.get()), static_cast<View*>(slider_.get()),
                    static_cast<View*>(textFieldMax_.get()), static_cast<View*>(stepLabel_.get()),
                    static_cast<View*>(stepButton_.get())}) {
        v->setHidden(true);
    }
    if (none) {
        setModeTitle(*modeButton_, macrocurves::typeButtonText(macrocurves::kNoCurve));
        modeButton_->setBackgroundColor(macrocurves::systemGray());
        modeButton_->setTitleColor(Color::white(0));
        return;
    }
    const MacroSetBase& curve = control_->getCurve(static_cast<std::size_t>(parameterIndex_value_));
    if (curve.getType() == macrocurves::kQuantizedType) {
        showListGroup_(curve);
    } else {
        showSliderGroup_(curve);
    }
}

void PXMockMacroCellView::showSliderGroup_(const MacroSetBase& curve) {
    textFieldMin_->setHidden(false);
    slider_->setHidden(false);
    textFieldMax_->setHidden(false);
    setModeTitle(*modeButton_, curve.getTypeName());
    modeButton_->setBackgroundColor(macrocurves::typeColor(curve.getType()));
    modeButton_->setTitleColor(Color::white(1));
    // Kept in a local because the range pointer below points into it; a temporary would be gone
    // before its values are read.
    const any shape = curve.getParameter();
    // If the curve's shape holds no such range, the slider and the fields keep what they showed
    // before.
    if (const tmm* range = shape.get<tmm>()) {
        slider_->setMin(range->low);
        slider_->setMax(range->high);
        textFieldMin_->setText(formatFloat("%.6f", range->low));
        textFieldMax_->setText(formatFloat("%.6f", range->high));
    }
}

void PXMockMacroCellView::showListGroup_(const MacroSetBase& curve) {
    stepLabel_->setHidden(false);
    stepButton_->setHidden(false);
    setModeTitle(*modeButton_, curve.getTypeName());
    modeButton_->setBackgroundColor(macrocurves::quantizedButtonColor());
    modeButton_->setTitleColor(Color::white(1));
    // A missing list is treated like an empty one, giving the count 0 and the title "0 : ".
    const std::vector<float>* values = MacroEditor::quantizedValues(*control_, paramId_value_);
    const std::size_t count = values != nullptr ? values->size() : 0;
    stepLabel_->setText(std::to_string(count));
    std::string title = std::to_string(count) + " : ";
    if (values != nullptr) {
        // The values 0, 0.5 and 1 give "3 : 0.000, 0.500, 1.000, ", with the separator also after
        // the last one.
        for (const float value : *values) {
            title += formatFloat("%.3f, ", value);
        }
    }
    stepButton_->setTitle(title);
}

// The common end of the range edits. The slider is the source: its two ends are read back and
// stored, then updateValue sets slider and fields from the curve, so the row shows what was really
// stored. Value-changed is sent even when there was no curve to change.
void PXMockMacroCellView::applyRange_() {
    if (control_ != nullptr && editor_ && MacroEditor::curvePosition(*control_, paramId_value_) >= 0) {
        editor_->setCurveRange(*control_, paramId_value_, static_cast<float>(slider_->min()),
                               static_cast<float>(slider_->max()));
    }
    updateValue();
    sendActions(ControlEvent::ValueChanged);
}

void PXMockMacroCellView::rangeSliderValueChanged() {
    // Taken before applyRange_, so the first edit of a drag already runs inside the pause. Later
    // changes of the same drag find it set, and a change without a touch on the slider takes none,
    // since no touch end would release it.
    if (slider_->isTracking() && !dragPause_ && editor_) {
        dragPause_.emplace(editor_->gate()->pause());
    }
    applyRange_();
}

// The number goes through the slider, so applyRange_ stores it together with the current high end.
// strtod reads as far as the text is a number: "0.25x" gives 0.25, while an empty text or "abc"
// gives 0.
void PXMockMacroCellView::minEditingEnded(const std::string& text) {
    slider_->setMin(std::strtod(text.c_str(), nullptr));
    applyRange_();
}

void PXMockMacroCellView::maxEditingEnded(const std::string& text) {
    slider_->setMax(std::strtod(text.c_str(), nullptr));
    applyRange_();
}

// Opens the value editor for the current parameter. Nothing happens until the owner has set the
// presenting screen, the macro and the editor.
void PXMockMacroCellView::stepButtonPushed() {
    if (viewController_ == nullptr || control_ == nullptr || !editor_) {
        return;
    }
    auto editorScreen =
        std::make_shared<PXMockQuantizedMacroViewController>(paramId_value_, control_, editor_);
    auto navigation = std::make_shared<NavigationController>(editorScreen);
    navigation->setPreferredContentSize(
        Size{PXMockQuantizedMacroViewController::kPreferredWidth,
             PXMockQuantizedMacroViewController::kPreferredHeight + NavigationController::kBarHeight});
    navigation->setModalPresentationStyle(PresentationStyle::Popover);
    PopoverPresentation& popover = navigation->popoverPresentation();
    // shared_from_this requires that the row view is itself owned by a shared_ptr, as
    // PXMockMacroCellViewRow does.
    popover.sourceView = std::static_pointer_cast<View>(shared_from_this());
    popover.sourceRect = bounds();
    popover.permittedArrowDirections = ArrowDirection::Any;
    // The popover's callback can run after this row has been destroyed. It holds a weak lifetime
    // token and tests it before touching the row; a shared pointer would instead keep the row
    // alive as long as the callback.
    std::weak_ptr<const void> alive = lifetime();
    popover.didDismiss = [this, alive] {
        if (!alive.expired()) {
            popoverDismissed();
        }
    };
    if (viewController_->present(navigation, true)) {
        // This is the editor screen, not the navigation controller around it, because popover()
        // casts it back to that type.
        popover_ = editorScreen;
    }
}

// The list may have been edited in the popover, so the count and the values title are built again.
void PXMockMacroCellView::popoverDismissed() {
    popover_.reset();
    updateValue();
}

PXMockMacroCellViewRow::PXMockMacroCellViewRow()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier),
      row_(std::make_shared<PXMockMacroCellView>()) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    contentView().addSubview(row_);
}

// The base class lays out first, so that the content view has its size when the row view is inset
// in it. A content view 44 pt high leaves 44 - 2 * 5 = 34 pt for the row.
void PXMockMacroCellViewRow::layoutSubviews() {
    TableViewCell::layoutSubviews();
    row_->setFrame(contentView().bounds().insetBy(kRowInsetX, kRowInsetY));
}

// Both groups start at the same x and overlap, so only one may be visible at a time. At a width of
// 1000 the label spans 80..260 and the groups start at 270: low field 270..340, slider 350..920,
// high field 930..1000; or the count 270..370 and the values button 380..880.
void PXMockMacroCellView::layoutSubviews() {
    const double w = bounds().width(), h = bounds().height();
    modeButton_->setFrame({0, 0, kModeWidth, h});
    const double labelX = kModeWidth + kGap;
    label_->setFrame({labelX, 0, kLabelShare * w, h});
    const double groupX = label_->frame().maxX() + kGap;
    const double fieldHeight = std::max(0.0, h - 2 * kFieldInset);
    textFieldMin_->setFrame({groupX, kFieldInset, kFieldWidth, fieldHeight});
    const double sliderX = textFieldMin_->frame().maxX() + kGap;
    const double sliderEnd = w - kSliderRightMargin;
    // The slider takes what is left between the fields. Below a width of about 305 pt nothing is
    // left, and the limit at 0 prevents a negative width.
    slider_->setFrame(
        {sliderX, (h - RangeSlider::kHeight) / 2, std::max(0.0, sliderEnd - sliderX), RangeSlider::kHeight});
    textFieldMax_->setFrame({w - kFieldWidth, kFieldInset, kFieldWidth, fieldHeight});
    stepLabel_->setFrame({groupX, kFieldInset, kCountShare * w, fieldHeight});
    stepButton_->setFrame({stepLabel_->frame().maxX() + kGap, 0, kValuesShare * w, h});
}

} // namespace vesk::morv
