#include "app/developer/macro/PXMockMacroListViewController.h"

#include "app/developer/macro/PXMockMacroCellView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kTitle = "Macro List";
constexpr double kInsetX = 12;
constexpr double kInsetY = 5;
constexpr double kRowHeight = 44;

class CurveCell : public TableViewCell {
public:
    CurveCell() : TableViewCell(TableViewCellStyle::Default, kCellIdentifier), row(std::make_shared<PXMockMacroCellView>()) {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        contentView().addSubview(row);
    }
    void layoutSubviews() override {
        TableViewCell::layoutSubviews();
        row->setFrame(contentView().bounds().insetBy(kInsetX, kInsetY));
    }
    std::shared_ptr<PXMockMacroCellView> row;
};

} // namespace

class PXMockMacroListViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockMacroListViewController& owner) : owner_(owner) {}
    long numberOfSections(TableView&) override {
        DeveloperController* macros = owner_.editor_->controller();
        return macros != nullptr ? static_cast<long>(macros->getNumControls()) : 0;
    }
    long numberOfRows(TableView&, long section) override {
        return static_cast<long>(macro_(section).getNumCurves());
    }
    std::string titleForHeader(TableView&, long section) override {
        return sectionTitle(static_cast<std::size_t>(section), macro_(section));
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<CurveCell>(table.dequeueReusableCell(kCellIdentifier));
        if (!cell) {
            cell = std::make_shared<CurveCell>();
        }
        DeveloperMacro& macro = macro_(path.section);
        PXMockMacroCellView& row = *cell->row;
        row.setEditor(owner_.editor_);
        row.setControl(&macro);
        row.setViewController(&owner_);
        const int parameter = macro.getCurve(static_cast<std::size_t>(path.row)).getIndex();
        row.modeButton().setTag(parameter); // a display only here
        row.setParamId_(parameter);
        row.setNeedsLayout();
        return cell;
    }

private:
    DeveloperMacro& macro_(long section) const {
        return owner_.editor_->controller()->getControl(static_cast<std::size_t>(section));
    }
    PXMockMacroListViewController& owner_;
};

PXMockMacroListViewController::PXMockMacroListViewController(std::shared_ptr<MacroEditor> editor)
    : editor_(std::move(editor)) {
    setTitle(kTitle);
}

PXMockMacroListViewController::~PXMockMacroListViewController() = default;

std::string PXMockMacroListViewController::sectionTitle(std::size_t index, const DeveloperMacro& macro) {
    return std::to_string(index) + " : " + macro.getName();
}

void PXMockMacroListViewController::loadView() {
    table_ = std::make_shared<TableView>(Rect{0, 0, 1024, 724});
    table_->setRowHeight(kRowHeight);
    table_->setBackgroundColor(Color::white(1));
    table_->setAllowsSelection(false);
    rows_ = std::make_shared<Rows>(*this);
    table_->setDataSource(rows_);
    table_->setTableDelegate(rows_);
    table_->reloadData();
    setView(table_);
}

void PXMockMacroListViewController::viewWillAppear(bool animated) {
    (void)animated;
    if (table_) {
        table_->reloadData();
    }
}

} // namespace vesk::morv
