// The program write list of the developer plug-in screen: the programs of one bank; a row is
// overwritten with the instance's current state after "Write Program" / "Are you sure?", "Add" appends
// a program, rows are deleted by a swipe and reordered, the current program index following the record
// it names. Every change of the bank runs as a structural edit (the instance paused). Main thread only.
#pragma once

#include "app/developer/DeveloperScreenKit.h"
#include "app/hosting/PluginMacroControllable.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::morv {

class PXMockProgramWriteViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kTitle = "Write to ...";
    // The written or added row slides in from the right over this time.
    static constexpr double kSlideInSeconds = 0.3;
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kAddTitle = "Add";
    static constexpr const char* kConfirmTitle = "Write Program";
    static constexpr const char* kConfirmMessage = "Are you sure?";

    explicit PXMockProgramWriteViewController(AppPluginControllable* plugin,
                                              developer::StructuralEdit pause = {});
    ~PXMockProgramWriteViewController() override;

    AppPluginControllable* plugin() const { return plugin_; }
    int target() const { return target_; }

    long numberOfRows() const;
    std::string rowText(long row) const;
    // Picking a row: marks it and asks for confirmation ("OK" calls writeProgram).
    void selectRow(long row);
    // "OK": program `row` takes the current state (name, creator, time, values; kind and UUID kept) and
    // the instance is sent a program change to it.
    void writeProgram(long row);
    // "Add": a new program with the current state at the end, selected, and a program change to it.
    void addButtonPushed();
    // A committed delete of row `row`; the current index follows (down by one from `row` on).
    void itemRemoved(long row);
    // Moves the record at `from` to `to`; the current index keeps naming the same record.
    void moveRow(long from, long to);
    orvane::platform::ui::TableView& tableView() const { return *table_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    class Rows;
    MacroProgramDatabase& bank_() const;
    void sendProgramChange_(long row);
    void markRow_(std::optional<long> row);
    void slideInRow_(long row);

    AppPluginControllable* plugin_;
    developer::StructuralEdit pause_;
    int target_ = 0;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

} // namespace vesk::morv
