/*
 * Shows a table with one curve row per plug-in parameter for the macro at a fixed index, and turns
 * a tap on a row's type button into a change of that parameter's curve. The tap runs
 * activityChanged, which presents the type list in a popover; the choice comes back through
 * mockMacroTypeSelect, where the editor changes the curve, the row is refreshed and the popover
 * closes. The screen keeps no copy of the curves: its rows read the macro itself. The popover and
 * its list are held weakly, so both must be locked before use.
 */
#include "app/developer/macro/PXMockMacroAssignedParameterViewController.h"

#include "app/developer/macro/DeveloperTableKit.h"
#include "app/developer/macro/PXMockMacroCellView.h"
#include "app/widgets/RangeSlider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

constexpr const char* kTitle = "Assigned Parameters";

} // namespace

// Feeds the table from the controller it refers to, so it must not be called once that controller
// is gone.
class PXMockMacroAssignedParameterViewController::Rows : public TableViewDataSource,
                                                         public TableViewDelegate {
public:
    explicit Rows(PXMockMacroAssignedParameterViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override {
        AppPluginControllable* plugin = owner_.editor_->plugin();
        // A macro index outside the list gives an empty table, so no row is built without a macro.
        return plugin != nullptr && owner_.macro_() != nullptr ? plugin->generator->numParameters() : 0;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<PXMockMacroCellViewRow>(
            table.dequeueReusableCell(PXMockMacroCellViewRow::kReuseIdentifier));
        if (!cell) {
            cell = std::make_shared<PXMockMacroCellViewRow>();
            // The handler is attached once, when the cell is made, yet the cell is later reused
            // for other parameters. It therefore asks the row for its parameter at the time of the
            // tap; a captured path.row would stay that of the first use.
            PXMockMacroAssignedParameterViewController* owner = &owner_;
            PXMockMacroCellView* row = &cell->row();
            cell->row().modeButton().addTarget(
                this, [owner, row](Control&, std::uint32_t) { owner->activityChanged(row->paramId_()); },
                ControlEvent::TouchUpInside);
        }
        PXMockMacroCellView& row = cell->row();
        // The editor and the macro must be set before setParamId_, which uses both to find the
        // curve and the parameter name and then redraws the row.
        row.setEditor(owner_.editor_);
        row.setControl(owner_.macro_());
        row.setViewController(&owner_);
        row.setParamId_(static_cast<int>(path.row));
        row.modeButton().setTag(path.row);
        return cell;
    }

private:
    PXMockMacroAssignedParameterViewController& owner_;
};

PXMockMacroAssignedParameterViewController::PXMockMacroAssignedParameterViewController(
    std::shared_ptr<MacroEditor> editor, int targetMacroIndex)
    : editor_(std::move(editor)), targetMacroIndex_(targetMacroIndex) {
    setTitle(kTitle);
}

PXMockMacroAssignedParameterViewController::~PXMockMacroAssignedParameterViewController() = default;

// Looks the macro up by index at each call, so this screen stores no macro pointer across edits of
// the list. Null without a controller or when the index is outside the list.
DeveloperMacro* PXMockMacroAssignedParameterViewController::macro_() const {
    DeveloperController* macros = editor_->controller();
    if (macros == nullptr || targetMacroIndex_ < 0 ||
        static_cast<std::size_t>(targetMacroIndex_) >= macros->getNumControls()) {
        return nullptr;
    }
    return &macros->getControl(static_cast<std::size_t>(targetMacroIndex_));
}

PXMockMacroTypeSelectViewController* PXMockMacroAssignedParameterViewController::popover() const {
    return list_.lock().get();
}

// Null before loadView has made the table, or when the table returns no curve cell for the row;
// callers need a fallback.
PXMockMacroCellView* PXMockMacroAssignedParameterViewController::rowView(int parameter) const {
    if (!table_) {
        return nullptr;
    }
    auto cell = std::dynamic_pointer_cast<PXMockMacroCellViewRow>(table_->cellForRow({0, parameter}));
    return cell ? &cell->row() : nullptr;
}

void PXMockMacroAssignedParameterViewController::activityChanged(int parameter) {
    DeveloperMacro* macro = macro_();
    if (macro == nullptr) {
        return;
    }
    auto list = std::make_shared<PXMockMacroTypeSelectViewController>(macro, parameter, this);
    auto navigation = std::make_shared<NavigationController>(list);
    // The bar height is added on top, so the list keeps a square of kPreferredSide under the
    // navigation bar.
    navigation->setPreferredContentSize(
        Size{PXMockMacroTypeSelectViewController::kPreferredSide,
             PXMockMacroTypeSelectViewController::kPreferredSide + NavigationController::kBarHeight});
    navigation->setModalPresentationStyle(PresentationStyle::Popover);
    PopoverPresentation& popover = navigation->popoverPresentation();
    // The popover points at the type button of the row, or at the whole table when the row view
    // cannot be had.
    if (PXMockMacroCellView* row = rowView(parameter)) {
        popover.sourceView = std::static_pointer_cast<View>(row->modeButton().shared_from_this());
        popover.sourceRect = row->modeButton().bounds();
    } else if (table_) {
        popover.sourceView = table_;
    }
    popover.permittedArrowDirections = ArrowDirection::Any;
    // Remembered only when the presentation succeeded, because a live popover_ is later taken as
    // the sign that there is something to dismiss.
    if (present(navigation, true)) {
        popover_ = navigation;
        list_ = list;
    }
}

void PXMockMacroAssignedParameterViewController::mockMacroTypeSelect(
    PXMockMacroTypeSelectViewController& list, int type) {
    DeveloperMacro* macro = macro_();
    // The parameter comes from the list, not from a row, so the choice still applies when the row
    // is out of sight; the range is then 0..1 and no row is refreshed.
    const int parameter = list.parameterIndex();
    if (macro != nullptr) {
        // A new linear-family curve takes the range the row's slider holds.
        float low = 0.0f, high = 1.0f;
        if (PXMockMacroCellView* row = rowView(parameter)) {
            low = static_cast<float>(row->slider().min());
            high = static_cast<float>(row->slider().max());
        }
        // After a change setParamId_ looks the curve's position up again, as it may have moved,
        // for example from -1 to a valid position when the parameter gets its first curve.
        if (editor_->chooseCurveType(*macro, parameter, type, low, high)) {
            if (PXMockMacroCellView* row = rowView(parameter)) {
                row->setParamId_(parameter);
            }
        }
    }
    // The popover closes whatever the outcome, also when the same type was chosen or the macro is
    // no longer there.
    if (popover_.lock()) {
        dismiss(true);
    }
    popover_.reset();
    list_.reset();
}

void PXMockMacroAssignedParameterViewController::viewWillDisappear(bool animated) {
    (void)animated;
    // Closes a popover that is still open along with the screen. The references are then dropped,
    // so popover() gives null afterwards.
    if (popover_.lock() && presentedViewController() != nullptr) {
        dismiss(false);
    }
    popover_.reset();
    list_.reset();
}

void PXMockMacroAssignedParameterViewController::loadView() {
    // The rows object must exist before the table is made, since it is passed both as data source
    // and as delegate.
    rows_ = std::make_shared<Rows>(*this);
    table_ = devtable::makeTable(Rect{0, 0, 1024, 724}, rows_, rows_, kRowHeight, false);
    setView(table_);
}

} // namespace vesk::morv
