/*
 * Lists the curve types as rows of a table and reports the chosen one to a delegate. Rows is both
 * data source and table delegate, and it asks the controller which row to check as each cell is
 * built. Row numbers run one ahead of type numbers, so both directions of the mapping, row to type
 * and type to row, must change together.
 */
#include "app/developer/macro/PXMockMacroTypeSelectViewController.h"

#include "app/developer/macro/DeveloperTableKit.h"
#include "app/developer/macro/MacroCurveTypes.h"
#include "platform/ui/TableView.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {
constexpr const char* kCellIdentifier = "Cell";
}

class PXMockMacroTypeSelectViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockMacroTypeSelectViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override { return macrocurves::kTypeCount; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell =
            std::dynamic_pointer_cast<devtable::CheckCell>(table.dequeueReusableCell(kCellIdentifier));
        if (!cell) {
            cell = std::make_shared<devtable::CheckCell>(kCellIdentifier);
        }
        // Type numbers start at -1, so row 0 is type -1 and row 4 is type 3. checkedRow() adds the
        // 1 back and selectRow() takes it off again.
        const int type = static_cast<int>(path.row) - 1;
        cell->textLabel().setText(setTypeTitle(type));
        cell->setBackgroundColor(setTypeColor(type));
        cell->contentView().setBackgroundColor(setTypeColor(type));
        cell->setChecked(path.row == owner_.checkedRow());
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.selectRow(path.row); }

private:
    PXMockMacroTypeSelectViewController& owner_;
};

PXMockMacroTypeSelectViewController::PXMockMacroTypeSelectViewController(
    DeveloperMacro* control, int parameterIndex, PXMockMacroTypeSelectDelegate* delegate)
    : control_(control), parameterIndex_(parameterIndex), delegate_(delegate) {
    setPreferredContentSize(Size{kPreferredSide, kPreferredSide});
}

PXMockMacroTypeSelectViewController::~PXMockMacroTypeSelectViewController() = default;

std::string PXMockMacroTypeSelectViewController::setTypeTitle(int type) {
    return macrocurves::typeTitle(type);
}

Color PXMockMacroTypeSelectViewController::setTypeColor(int type) {
    return macrocurves::typeColor(type);
}

// With no macro, or no curve for the parameter, row 0 is checked. Otherwise a curve of type 3
// checks row 4.
long PXMockMacroTypeSelectViewController::checkedRow() const {
    if (control_ == nullptr) {
        return 0;
    }
    const int position = MacroEditor::curvePosition(*control_, parameterIndex_);
    return position < 0 ? 0 : control_->getCurve(static_cast<std::size_t>(position)).getType() + 1;
}

void PXMockMacroTypeSelectViewController::selectRow(long row) {
    // A row outside the table is dropped here, so the delegate gets types from -1 to kTypeCount -
    // 2.
    if (delegate_ != nullptr && row >= 0 && row < macrocurves::kTypeCount) {
        delegate_->mockMacroTypeSelect(*this, static_cast<int>(row) - 1);
    }
}

void PXMockMacroTypeSelectViewController::loadView() {
    rows_ = std::make_shared<Rows>(*this);
    table_ = devtable::makeTable(Rect{0, 0, kPreferredSide, kPreferredSide}, rows_, rows_);
    setView(table_);
}

} // namespace vesk::morv
