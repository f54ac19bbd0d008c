/*
 * Lists the macros of an instance as table sections, with a row for each curve they have.
 * Sections, headers and rows are read from the editor's controller when the table asks, so the
 * screen stores no list of its own and reloads whenever it is about to appear. Ranges and
 * quantized values can be edited here through the shared row view, but the type button gets no
 * handler.
 */
#include "app/developer/macro/PXMockMacroListViewController.h"

#include "app/developer/macro/DeveloperTableKit.h"
#include "app/developer/macro/PXMockMacroCellView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

constexpr const char* kTitle = "Macro List";
constexpr double kRowHeight = 44;

} // namespace

// Each method takes the section number as the macro's index. Without a controller there are no
// sections, and the other methods count on that.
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
        auto cell = std::dynamic_pointer_cast<PXMockMacroCellViewRow>(
            table.dequeueReusableCell(PXMockMacroCellViewRow::kReuseIdentifier));
        if (!cell) {
            cell = std::make_shared<PXMockMacroCellViewRow>();
        }
        DeveloperMacro& macro = macro_(path.section);
        PXMockMacroCellView& row = cell->row();
        row.setEditor(owner_.editor_);
        row.setControl(&macro);
        row.setViewController(&owner_);
        // The row view is addressed by parameter, not by the curve's position, so the table row is
        // first translated: a curve in row 0 may belong to parameter 7. setParamId_ comes after
        // the editor and macro are set, as it reads both.
        const int parameter = macro.getCurve(static_cast<std::size_t>(path.row)).getIndex();
        row.modeButton().setTag(parameter); // a display only here
        row.setParamId_(parameter);
        row.setNeedsLayout();
        return cell;
    }

private:
    // Checks neither the controller nor the index, so it must be called only for sections that
    // numberOfSections has reported.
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

// The index is shown as it is, counting from 0, so the first macro is headed "0 : " and its name.
std::string PXMockMacroListViewController::sectionTitle(std::size_t index, const DeveloperMacro& macro) {
    return std::to_string(index) + " : " + macro.getName();
}

void PXMockMacroListViewController::loadView() {
    rows_ = std::make_shared<Rows>(*this);
    table_ = devtable::makeTable(Rect{0, 0, 1024, 724}, rows_, rows_, kRowHeight, false);
    setView(table_);
}

void PXMockMacroListViewController::viewWillAppear(bool animated) {
    (void)animated;
    // The macro list or its curves may have changed while another screen was in front; reloading
    // also gives the visible rows fresh macro pointers.
    if (table_) {
        table_->reloadData();
    }
}

} // namespace vesk::morv
