/*
 * Provides two table screens for one macro: an editor for the list of quantized values of a
 * parameter, and a picker that gives the macro a curve for a further parameter. In the value
 * editor each slider and text field carries its row as a tag, and its events go through Rows to
 * the controller, which writes to the MacroEditor. Values are read afresh from the macro whenever
 * rows are built, so structural changes end with a reload that renumbers the tags. Neither screen
 * keeps a copy of the data.
 */
#include "app/developer/macro/PXMockQuantizedMacroViewController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/developer/macro/DeveloperTableKit.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetLinear.h"
#include "platform/ui/TableView.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

// Row layout: label 18 % of the width, a gap, slider 50 %, a gap, the field up to the right margin.
constexpr double kLabelShare = 0.18;
constexpr double kSliderShare = 0.50;
constexpr double kGap = 10;
constexpr double kRightMargin = 10;
constexpr double kInset = 5;
constexpr double kLeftMargin = 10; // the row number keeps clear of the popover's edge
constexpr double kFieldGrey = 0.85;
constexpr const char* kCellIdentifier = "PXMockQuantizedMacroCell";
constexpr const char* kParameterCellIdentifier = "Cell";

// 0.5 becomes 0.500000. The largest finite float, about 3.4e38, has 39 digits; with sign, point
// and six decimals that makes 47 characters, so the buffer of 64 holds it with its closing zero.
std::string sixDigits(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return text;
}

} // namespace

PXMockQuantizedMacroCell::PXMockQuantizedMacroCell()
    : TableViewCell(TableViewCellStyle::Default, kCellIdentifier) {
    label_ = std::make_shared<Label>();
    slider_ = std::make_shared<Slider>();
    slider_->setMinimumValue(0);
    slider_->setMaximumValue(1);
    valueField_ = std::make_shared<TextField>();
    valueField_->setBackgroundColor(Color::white(kFieldGrey));
    valueField_->setBorderStyle(TextBorderStyle::RoundedRect);
    valueField_->setTextAlignment(TextAlignment::Right);
    contentView().addSubview(label_);
    contentView().addSubview(slider_);
    contentView().addSubview(valueField_);
    setSelectionStyle(TableViewCellSelectionStyle::None);
}

void PXMockQuantizedMacroCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // For a width of 400 the label runs from 10 to 72, the slider from 82 to 282 and the field
    // from 292 to 390. The field gets what is left, 0.32 w - 30, which falls below zero under a
    // width of about 94; the max then holds it at zero.
    const double w = contentView().bounds().width(), h = contentView().bounds().height();
    label_->setFrame({kLeftMargin, kInset, kLabelShare * w - kLeftMargin, h - 2 * kInset});
    slider_->setFrame({label_->frame().maxX() + kGap, kInset, kSliderShare * w, h - 2 * kInset});
    const double fieldX = slider_->frame().maxX() + kGap;
    valueField_->setFrame({fieldX, kInset, std::max(0.0, w - kRightMargin - fieldX), h - 2 * kInset});
}

// The rows: one per value; the slider and field of a row act on the value at the row's current place.
class PXMockQuantizedMacroViewController::Rows : public TableViewDataSource,
                                                 public TableViewDelegate,
                                                 public TextFieldDelegate {
public:
    explicit Rows(PXMockQuantizedMacroViewController& owner) : owner_(owner) {}

    long numberOfRows(TableView&, long) override { return static_cast<long>(owner_.values().size()); }

    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell =
            std::dynamic_pointer_cast<PXMockQuantizedMacroCell>(table.dequeueReusableCell(kCellIdentifier));
        if (!cell) {
            cell = std::make_shared<PXMockQuantizedMacroCell>();
            // Targets are added only when a cell is made, never on reuse, or one drag would report
            // several times. They take the row from the control's tag, so they follow the cell to
            // its new place.
            cell->slider().addTarget(
                this,
                [this](Control& c, std::uint32_t) {
                    owner_.sliderValueChanged(c.tag(), static_cast<Slider&>(c).value());
                },
                ControlEvent::ValueChanged);
            cell->slider().addTarget(
                this,
                [this](Control&, std::uint32_t) {
                    // Takes one pause from the gate on touch down and holds it in dragPause_
                    // during the drag, so the value changes in between fall inside it. The test
                    // for an existing pause keeps a second touch from replacing it.
                    if (!owner_.dragPause_ && owner_.editor_)
                        owner_.dragPause_.emplace(owner_.editor_->gate()->pause());
                },
                ControlEvent::TouchDown);
            // Covers release inside, release outside and cancel; a touch ending left out of this
            // list would keep the pause in force after the drag.
            cell->slider().addTarget(
                this, [this](Control&, std::uint32_t) { owner_.dragPause_.reset(); },
                ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel);
            cell->valueField().setDelegate(owner_.rows_);
        }
        const std::vector<float> values = owner_.values();
        const float value = values[static_cast<std::size_t>(path.row)];
        cell->label().setText(std::to_string(path.row));
        // The clamp is for show: a stored 1.5 puts the slider at 1 and stays 1.5 in the macro. The
        // field's text is taken from the slider, so the two agree when the row is built.
        cell->slider().setValue(std::clamp(value, 0.0f, 1.0f));
        cell->valueField().setText(sixDigits(cell->slider().value()));
        cell->slider().setTag(path.row);
        cell->valueField().setTag(path.row);
        return cell;
    }

    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        if (!owner_.editing_) {
            return {};
        }
        return devtable::editActions(
            path.row, static_cast<long>(owner_.values().size()), [this](long row) { owner_.deleteRow(row); },
            [this](long from, long to) { owner_.swapData(from, to); });
    }

    void didBeginEditing(TextField& field) override { field.selectAll(); }
    bool shouldReturn(TextField& field) override {
        field.resignFirstResponder();
        return true;
    }
    void didEndEditing(TextField& field) override { owner_.valueEditingEnded(field.tag(), field.text()); }

private:
    PXMockQuantizedMacroViewController& owner_;
};

PXMockQuantizedMacroViewController::PXMockQuantizedMacroViewController(int paramId, DeveloperMacro* control,
                                                                       std::shared_ptr<MacroEditor> editor)
    : editor_(std::move(editor)), paramId_(paramId), control_(control),
      parameterIndex_(control != nullptr ? MacroEditor::curvePosition(*control, paramId) : -1) {
    setPreferredContentSize(Size{kPreferredWidth, kPreferredHeight});
}

PXMockQuantizedMacroViewController::~PXMockQuantizedMacroViewController() {
    // Runs before the members are destroyed, so a pause left from an unfinished drag ends while
    // the editor and its gate are still held.
    dragPause_.reset();
}

// Returns a copy, so changing it doesn't touch the macro; edits go through the editor. No macro,
// or no value list for the parameter, gives an empty vector and so an empty table.
std::vector<float> PXMockQuantizedMacroViewController::values() const {
    const std::vector<float>* list =
        control_ != nullptr ? MacroEditor::quantizedValues(*control_, paramId_) : nullptr;
    return list != nullptr ? *list : std::vector<float>{};
}

void PXMockQuantizedMacroViewController::loadView() {
    rows_ = std::make_shared<Rows>(*this);
    table_ =
        devtable::makeTable(Rect{0, 0, kPreferredWidth, kPreferredHeight}, rows_, rows_, kRowHeight, false);
    std::shared_ptr<Button> edit;
    edit = devtable::barButton(devtable::kEditTitle, [this] { setEditing(!editing_); });
    auto add = devtable::barButton(devtable::kAddTitle, [this] { addButtonPushed(); });
    // The order counts: setEditing() finds the edit button as the second subview of this pair to
    // change its title.
    navigationItem().rightItem = devtable::barButtonPair(add, edit);
    barItems_ = navigationItem().rightItem;
    setView(table_);
}

void PXMockQuantizedMacroViewController::setEditing(bool editing) {
    editing_ = editing;
    if (barItems_ && barItems_->subviews().size() == 2) {
        static_cast<Button&>(*barItems_->subviews()[1])
            .setTitle(editing ? devtable::kDoneTitle : devtable::kEditTitle);
    }
    if (table_ && !editing) {
        table_->closeSwipe();
    }
}

void PXMockQuantizedMacroViewController::addButtonPushed() {
    if (control_ != nullptr && editor_) {
        editor_->appendQuantizedValue(*control_, paramId_, 0.0f);
    }
    if (table_) {
        table_->reloadData();
    }
}

void PXMockQuantizedMacroViewController::sliderValueChanged(long row, float value) {
    if (control_ == nullptr || !editor_ || row < 0) {
        return;
    }
    editor_->setQuantizedValue(*control_, paramId_, static_cast<std::size_t>(row), value);
    // Only the text of this row's field is rewritten. A reload here would rebuild the cells,
    // including the one being dragged.
    if (table_) {
        if (auto cell = std::dynamic_pointer_cast<PXMockQuantizedMacroCell>(table_->cellForRow({0, row}))) {
            cell->valueField().setText(sixDigits(value));
        }
    }
}

// strtof reads the leading number and ignores the rest: "0.25x" gives 0.25, and text without a
// number gives 0.
void PXMockQuantizedMacroViewController::valueEditingEnded(long row, const std::string& text) {
    if (control_ == nullptr || !editor_ || row < 0) {
        return;
    }
    // Stored as typed; the slider shows it within its range.
    const float value = std::strtof(text.c_str(), nullptr);
    editor_->setQuantizedValue(*control_, paramId_, static_cast<std::size_t>(row), value);
    if (table_) {
        if (auto cell = std::dynamic_pointer_cast<PXMockQuantizedMacroCell>(table_->cellForRow({0, row}))) {
            cell->slider().setValue(std::clamp(value, 0.0f, 1.0f));
        }
    }
}

void PXMockQuantizedMacroViewController::deleteRow(long row) {
    if (control_ != nullptr && editor_ && row >= 0) {
        editor_->removeQuantizedValue(*control_, paramId_, static_cast<std::size_t>(row));
    }
    if (table_) {
        table_->closeSwipe();
        table_->reloadData(); // every row's controls take their new place
    }
}

// Negative places are turned away before the casts, where -1 would become a huge index. Rows other
// than the two may shift too, hence the full reload.
void PXMockQuantizedMacroViewController::swapData(long from, long to) {
    if (control_ != nullptr && editor_ && from >= 0 && to >= 0) {
        editor_->moveQuantizedValue(*control_, paramId_, static_cast<std::size_t>(from),
                                    static_cast<std::size_t>(to));
    }
    if (table_) {
        table_->closeSwipe();
        table_->reloadData();
    }
}

// ---- Parameter picker ----------------------------------------------------------------------------------

class PXMockMacroParameterViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockMacroParameterViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override {
        // Returning 0 without a plug-in also covers cellForRow(), which uses the plug-in without a
        // test and relies on not being asked for a row then.
        AppPluginControllable* plugin = owner_.editor_->plugin();
        return plugin != nullptr ? plugin->generator->numParameters() : 0;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<devtable::CheckCell>(
            table.dequeueReusableCell(kParameterCellIdentifier));
        if (!cell) {
            cell = std::make_shared<devtable::CheckCell>(kParameterCellIdentifier);
        }
        ParameterDescription description{};
        const auto parameter = static_cast<std::int32_t>(path.row);
        // strnlen stops at the size of the array, so a name that fills it without a closing zero
        // is not read past its end. The other branch clears the text, as a reused cell still shows
        // its former parameter's name.
        if (owner_.editor_->plugin()->generator->getParameterDescription(parameter, description)) {
            cell->textLabel().setText(
                std::string(description.name, strnlen(description.name, sizeof description.name)));
        } else {
            cell->textLabel().setText({});
        }
        cell->setChecked(owner_.isChecked(parameter));
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.selectRow(path.row); }

private:
    PXMockMacroParameterViewController& owner_;
};

PXMockMacroParameterViewController::PXMockMacroParameterViewController(std::shared_ptr<MacroEditor> editor,
                                                                       int targetMacroIndex)
    : editor_(std::move(editor)), targetMacroIndex_(targetMacroIndex) {}

PXMockMacroParameterViewController::~PXMockMacroParameterViewController() = default;

// A parameter is checked when the macro has a curve for it. The index is tested against the
// current number of macros on each call, since the list may have changed after construction; an
// index beyond its end means unchecked.
bool PXMockMacroParameterViewController::isChecked(int parameter) const {
    DeveloperController* macros = editor_->controller();
    if (macros == nullptr || targetMacroIndex_ < 0 ||
        static_cast<std::size_t>(targetMacroIndex_) >= macros->getNumControls()) {
        return false;
    }
    return MacroEditor::curvePosition(macros->getControl(static_cast<std::size_t>(targetMacroIndex_)),
                                      parameter) >= 0;
}

void PXMockMacroParameterViewController::selectRow(long row) {
    DeveloperController* macros = editor_->controller();
    if (macros != nullptr && targetMacroIndex_ >= 0 &&
        static_cast<std::size_t>(targetMacroIndex_) < macros->getNumControls()) {
        editor_->addLinearCurve(macros->getControl(static_cast<std::size_t>(targetMacroIndex_)),
                                static_cast<std::int32_t>(row));
    }
    if (table_) {
        // Deselecting leaves no highlight, and the reload runs isChecked() again so that the new
        // curve's mark appears.
        table_->deselectRow({0, row}, true);
        table_->reloadData();
    }
}

void PXMockMacroParameterViewController::loadView() {
    rows_ = std::make_shared<Rows>(*this);
    table_ = devtable::makeTable(Rect{0, 0, 480, 600}, rows_, rows_);
    setView(table_);
}

} // namespace vesk::morv
