/*
 * Presents one bank of a plug-in instance as a table and turns a tap into a program change posted
 * to the instance. Rows only forwards the table's questions to the controller, which reads the
 * bank through the macro controller on each call and keeps no copy of names or counts. loadView
 * creates the table, so it has to run before the appear callbacks: viewWillAppear reloads and
 * selects the current row, then viewDidAppear scrolls to that selection.
 */
#include "app/developer/PXMockProgramViewController.h"

#include "app/developer/macro/DeveloperProgramName.h"
#include "app/developer/macro/MacroEditor.h"
#include "app/developer/macro/PXMockMacroViewController.h"

#include "app/developer/DeveloperScreenKit.h"
#include "app/hosting/ProgramChange.h"
#include "platform/ui/TableView.h"

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;

std::string programRowText(const MacroProgramDatabase& bank, long row) {
    return std::to_string(row) + " : " +
           displayedProgramName(bank.getProgramName(static_cast<std::size_t>(row)));
}

// The 32-bit signed cast turns an index of 0xFFFFFFFF into -1 even where long has 64 bits;
// otherwise it would read as 4294967295 and the "current < 0" tests would miss it.
long currentProgramIndex(const MacroController<Generator<float>>& controller) {
    return static_cast<std::int32_t>(controller.getCurrentProgramIndex());
}

class PXMockProgramViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockProgramViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override { return owner_.numberOfRows(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        return developer::listCell(table, kCellIdentifier, owner_.rowText(path.row));
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.selectRow(path.row); }

private:
    PXMockProgramViewController& owner_;
};

PXMockProgramViewController::PXMockProgramViewController(AppPluginComponent* plugin) : plugin_(plugin) {
    setTitle(kTitle);
}

PXMockProgramViewController::~PXMockProgramViewController() = default;

long PXMockProgramViewController::numberOfRows() const {
    // Only banks 0 and 1 are listed. With another target or a null instance the count is 0, so
    // currentRow and selectRow return before they touch the macro controller.
    if (plugin_ == nullptr || target_ < 0 || target_ > 1)
        return 0;
    return static_cast<long>(
        plugin_->plugin->macroController->getBank(static_cast<std::size_t>(target_)).getNumPrograms());
}

// Does no checks of its own: the instance must be set, target_ must be 0 or 1, and row must lie
// below numberOfRows().
std::string PXMockProgramViewController::rowText(long row) const {
    return programRowText(plugin_->plugin->macroController->getBank(static_cast<std::size_t>(target_)), row);
}

std::optional<long> PXMockProgramViewController::currentRow() const {
    if (numberOfRows() == 0)
        return std::nullopt;
    const auto& controller = *plugin_->plugin->macroController;
    if (static_cast<int>(controller.getCurrentProgramBank()) != target_)
        return std::nullopt;
    const long current = currentProgramIndex(controller);
    if (current < 0 || current >= numberOfRows())
        return std::nullopt;
    return current;
}

bool PXMockProgramViewController::selectRow(long row) {
    if (row < 0 || row >= numberOfRows())
        return false;
    const auto& controller = *plugin_->plugin->macroController;
    // Index and bank must both match to count as current: with target_ 1, picking row 3 is still
    // sent while program 3 of bank 0 is playing.
    if (row == currentProgramIndex(controller) &&
        static_cast<int>(controller.getCurrentProgramBank()) == target_)
        return false;
    return postProgramChange(*plugin_->plugin, makeProgramSelection(static_cast<std::uint32_t>(target_),
                                                                    static_cast<std::uint32_t>(row)));
}

void PXMockProgramViewController::loadView() {
    auto root = std::make_shared<View>();
    rows_ = std::make_shared<Rows>(*this);
    table_ = developer::makeListTable(*root, rows_, rows_);
    setView(root);
}

void PXMockProgramViewController::viewWillAppear(bool) {
    table_->reloadData();
    if (const auto row = currentRow())
        table_->selectRow(IndexPath{0, *row}, false, ScrollPosition::None);
}

void PXMockProgramViewController::viewDidAppear(bool) {
    // Scrolled once the list has its size.
    const_cast<View*>(view()->rootView())->layoutIfNeeded();
    if (const auto selected = table_->indexPathForSelectedRow())
        table_->scrollToRow(*selected, ScrollPosition::Top, false);
}

std::shared_ptr<orvane::platform::ui::ViewController> PXMockProgramViewController::showMacro() {
    orvane::platform::ui::NavigationController* navigation = navigationController();
    if (navigation == nullptr || plugin_ == nullptr)
        return nullptr;
    auto page = std::make_shared<PXMockMacroViewController>(plugin_->plugin.get(),
                                                            gate_ ? gate_ : MacroEditGate::none());
    navigation->push(page, true);
    return page;
}

bool PXMockProgramViewController::itemRemoved(long row) {
    if (plugin_ == nullptr || row < 0)
        return false;
    MacroEditor editor(plugin_->plugin.get(), gate_ ? gate_ : MacroEditGate::none());
    // The row counts macro controls, not the programs listed here, so numberOfRows() is no bound
    // for it and removeMacro's result decides. The removal also works before loadView; only the
    // reload needs the table.
    const bool removed = editor.removeMacro(static_cast<std::size_t>(row));
    if (removed && table_)
        table_->reloadData();
    return removed;
}

} // namespace vesk::morv
