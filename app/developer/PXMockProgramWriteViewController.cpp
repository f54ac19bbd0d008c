/*
 * Lists the programs of one bank and lets the user overwrite, add, delete and reorder them. Bank
 * edits run inside runStructuralEdit with pause_, and the program change and table work follow
 * once the edit is done. A tap goes to selectRow, which marks the row and asks for confirmation;
 * OK leads to writeProgram. Writing and adding end with a program change to the affected row,
 * while removing and moving correct the controller's current index themselves. Before loadView
 * there is no table, and the edits then skip the display steps.
 */
#include "app/developer/PXMockProgramWriteViewController.h"

#include "app/developer/PXMockProgramViewController.h"
#include "app/hosting/MacroProgramWriter.h"
#include "app/hosting/ProgramChange.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;

class PXMockProgramWriteViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockProgramWriteViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override { return owner_.numberOfRows(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = developer::listCell(table, kCellIdentifier, owner_.rowText(path.row));
        // The colour is set in both cases, so a cell that comes back for another row can't keep
        // the selected colour. Cells that scroll into view after markRow_ get their colour here.
        const auto selected = table.indexPathForSelectedRow();
        cell->textLabel().setTextColor(selected && selected->row == path.row ? look::selectedText()
                                                                             : look::text());
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.selectRow(path.row); }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        return developer::editActions(
            path.row, owner_.numberOfRows(), 0, [this](long row) { owner_.itemRemoved(row); },
            [this](long from, long to) { owner_.moveRow(from, to); });
    }

private:
    PXMockProgramWriteViewController& owner_;
};

PXMockProgramWriteViewController::PXMockProgramWriteViewController(AppPluginControllable* plugin,
                                                                   developer::StructuralEdit pause)
    : plugin_(plugin), pause_(std::move(pause)) {
    setTitle(kTitle);
}

PXMockProgramWriteViewController::~PXMockProgramWriteViewController() = default;

// Dereferences plugin_ unchecked. numberOfRows() tests for null first, and its count of 0 makes
// the range checks in selectRow, writeProgram, itemRemoved and moveRow turn away a null instance.
MacroProgramDatabase& PXMockProgramWriteViewController::bank_() const {
    return plugin_->macroController->getBank(static_cast<std::size_t>(target_));
}

long PXMockProgramWriteViewController::numberOfRows() const {
    return plugin_ != nullptr ? static_cast<long>(bank_().getNumPrograms()) : 0;
}

std::string PXMockProgramWriteViewController::rowText(long row) const {
    return programRowText(bank_(), row);
}

void PXMockProgramWriteViewController::sendProgramChange_(long row) {
    postProgramChange(
        *plugin_, makeProgramSelection(static_cast<std::uint32_t>(target_), static_cast<std::uint32_t>(row)));
}

// Moves the selection, or clears it for nullopt. Selecting alone would leave the text colours as
// they were, because cellForRow picks them when a cell is built, so the cells on screen are
// recoloured here.
void PXMockProgramWriteViewController::markRow_(std::optional<long> row) {
    if (!table_)
        return;
    table_->selectRow(row ? std::optional<IndexPath>(IndexPath{0, *row}) : std::nullopt, false,
                      ScrollPosition::None);
    for (const auto& path : table_->indexPathsForVisibleRows()) {
        if (auto cell = table_->cellForRow(path)) {
            cell->textLabel().setTextColor(row && path.row == *row ? look::selectedText() : look::text());
        }
    }
}

void PXMockProgramWriteViewController::selectRow(long row) {
    if (row < 0 || row >= numberOfRows())
        return;
    markRow_(row);
    auto alert = std::make_shared<AlertController>(kConfirmTitle, kConfirmMessage);
    // The alert's action holds the page weakly, so an OK that comes after the page is gone does
    // nothing. The static cast is valid because the pointer was taken from this very object.
    std::weak_ptr<ViewController> weak = weak_from_this();
    alert->addAction({"OK", AlertActionStyle::Default, [weak, row] {
                          if (auto self =
                                  std::static_pointer_cast<PXMockProgramWriteViewController>(weak.lock())) {
                              // writeProgram checks the range again, since the bank may have
                              // shrunk while the alert was open.
                              self->writeProgram(row);
                          }
                      }});
    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    developer::presentAbove(*this, alert);
}

void PXMockProgramWriteViewController::slideInRow_(long row) {
    if (!table_)
        return;
    auto cell = table_->cellForRow(IndexPath{0, row});
    // A row without a cell gets no animation; the record has already been written by then.
    if (!cell)
        return;
    // The written row comes in from the right edge: what tells the user the record was replaced.
    View& content = cell->contentView();
    const Rect rest = content.frame();
    // With a 320 wide cell resting at x = 0, the content jumps to x = 320 and the animation brings
    // it back to 0.
    content.setFrame(rest.offsetBy(rest.width(), 0));
    View::animate(kSlideInSeconds, [&content, rest] { content.setFrame(rest); });
}

void PXMockProgramWriteViewController::writeProgram(long row) {
    if (row < 0 || row >= numberOfRows())
        return;
    // The record is stored before the program change goes out, so the change selects the new
    // content. The table is then reloaded before the row is marked and animated, so both work on
    // the rebuilt cells.
    developer::runStructuralEdit(pause_, [&] { bank_().storeProgram(static_cast<std::size_t>(row)); });
    sendProgramChange_(row);
    if (table_) {
        table_->reloadData();
        markRow_(row);
        slideInRow_(row);
    }
}

void PXMockProgramWriteViewController::addButtonPushed() {
    developer::runStructuralEdit(pause_, [&] {
        // A bank never given a record size takes the controls' size before its first record.
        auto& controller = *plugin_->macroController;
        // This also covers a bank emptied by removals: its next first record takes the number of
        // controls at that moment.
        if (bank_().getNumPrograms() == 0)
            bank_().resizePrograms(static_cast<std::uint32_t>(controller.getNumControls()));
        bank_().addProgram();
    });
    // The new program is taken to be the last one: a bank of 4 becomes 5, and row 4 is selected.
    // The count must therefore be read after the edit.
    const long row = numberOfRows() - 1;
    sendProgramChange_(row);
    if (table_) {
        table_->reloadData();
        markRow_(row);
        table_->scrollToRow(IndexPath{0, row}, ScrollPosition::Middle, true);
        slideInRow_(row);
    }
}

void PXMockProgramWriteViewController::itemRemoved(long row) {
    if (row < 0 || row >= numberOfRows())
        return;
    auto& controller = *plugin_->macroController;
    developer::runStructuralEdit(pause_, [&] {
        bank_().removeProgram(static_cast<std::size_t>(row));
        const long current = currentProgramIndex(controller);
        // Indexes at or after the removed row move down by one: with 5 current, removing row 2
        // gives 4. If the current program itself is removed, the one before it becomes current;
        // for row 0 that is 0 - 1, which wraps to 0xFFFFFFFF and is what currentProgramIndex reads
        // as -1. Earlier indexes stay as they are.
        if (current >= row) {
            controller.setCurrentProgramLocation(static_cast<std::uint32_t>(current - 1),
                                                 controller.getCurrentProgramBank());
        }
    });
    if (table_)
        table_->reloadData();
}

void PXMockProgramWriteViewController::moveRow(long from, long to) {
    const long count = numberOfRows();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    auto& controller = *plugin_->macroController;
    developer::runStructuralEdit(pause_, [&] {
        bank_().moveProgram(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        // Keeps the current index on the same program after the move. With 3 current, moving 1 to
        // 4 closes a gap before it and gives 2, moving 5 to 2 inserts before it and gives 4, and
        // moving 3 to 0 gives 0. An index of -1 matches no case and is written back unchanged.
        long current = currentProgramIndex(controller);
        if (current == from) {
            current = to;
        } else if (from < current && current <= to) {
            current -= 1;
        } else if (to <= current && current < from) {
            current += 1;
        }
        controller.setCurrentProgramLocation(static_cast<std::uint32_t>(current),
                                             controller.getCurrentProgramBank());
    });
    if (table_)
        table_->reloadData();
}

void PXMockProgramWriteViewController::loadView() {
    auto root = std::make_shared<View>();
    rows_ = std::make_shared<Rows>(*this);
    table_ = developer::makeListTable(*root, rows_, rows_);
    setView(root);
    // The button belongs to this page's navigation item, so a strong pointer in its handler would
    // form a cycle and keep the page alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto add = developer::makeBarButton(kAddTitle, [weak] {
        if (auto self = std::static_pointer_cast<PXMockProgramWriteViewController>(weak.lock()))
            self->addButtonPushed();
    });
    // The list writes: its bar's tint is red.
    add->setTitleColor(look::selectedText());
    navigationItem().rightItem = add;
}

void PXMockProgramWriteViewController::viewWillAppear(bool) {
    table_->reloadData();
    const long current = currentProgramIndex(*plugin_->macroController);
    // An index of -1, or one past the end of the list, marks nothing, and viewDidAppear scrolls
    // only if a row is selected.
    if (current >= 0 && current < numberOfRows())
        markRow_(current);
}

void PXMockProgramWriteViewController::viewDidAppear(bool) {
    // Scrolled once the list has its size.
    const_cast<View*>(view()->rootView())->layoutIfNeeded();
    if (const auto selected = table_->indexPathForSelectedRow())
        table_->scrollToRow(*selected, ScrollPosition::Middle, false);
}

} // namespace vesk::morv
