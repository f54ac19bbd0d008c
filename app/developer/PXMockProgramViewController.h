// The program list of the developer plug-in screen: the programs of one bank of the instance ("%d : %s"
// rows); picking a program other than the current one sends the instance a program change. Main thread
// only; a change made elsewhere shows when the list is opened again.
#pragma once

#include "app/developer/macro/MacroEditGate.h"

#include "app/hosting/PluginComponent.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::morv {

class PXMockProgramViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kTitle = "Program";
    static constexpr const char* kCellIdentifier = "Cell";

    explicit PXMockProgramViewController(AppPluginComponent* plugin);
    ~PXMockProgramViewController() override;

    AppPluginComponent* plugin() const { return plugin_; }
    int target() const { return target_; }
    void setTarget(int target) { target_ = target; }

    long numberOfRows() const;
    // "%d : %s": the row and the program's name.
    std::string rowText(long row) const;
    // The row selected when the list appears: the current program's, when the current bank is the
    // list's and the index names a row.
    std::optional<long> currentRow() const;
    // Picking a row: a program change (target, row) unless it is the current program already. False
    // when nothing was sent.
    bool selectRow(long row);
    orvane::platform::ui::TableView& tableView() const { return *table_; }

    // What pauses the instance's rendering around a structural edit (nothing by default).
    void setGate(std::shared_ptr<MacroEditGate> gate) { gate_ = std::move(gate); }
    // Pushes a macro page for the instance onto the list's navigation stack; the page, or null without
    // a stack or an instance.
    std::shared_ptr<orvane::platform::ui::ViewController> showMacro();
    // Removes the instance's macro control `row` (with its value in every program), as the macro page
    // does; false for a row that names no control.
    bool itemRemoved(long row);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    class Rows;
    AppPluginComponent* plugin_;
    int target_ = 0;
    std::shared_ptr<MacroEditGate> gate_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

// "%d : %s" of a bank's program, shared by both program lists.
std::string programRowText(const MacroProgramDatabase& bank, long row);
// The controller's current program index as the lists count it (-1 when it names no program).
long currentProgramIndex(const MacroController<Generator<float>>& controller);

} // namespace vesk::morv
