// The overview of every macro of an instance with all its curves: one section per macro headed
// "<index> : <name>", one curve row view per curve. Main thread only.
#pragma once

#include <memory>

#include "app/developer/macro/MacroEditor.h"
#include "platform/ui/ViewController.h"

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::morv {

class PXMockMacroListViewController : public orvane::platform::ui::ViewController {
public:
    explicit PXMockMacroListViewController(std::shared_ptr<MacroEditor> editor);
    ~PXMockMacroListViewController() override;
    AppPluginControllable* plugin() const { return editor_->plugin(); }
    // "%d : %s" of a macro's index and its name (at most 16 characters).
    static std::string sectionTitle(std::size_t index, const DeveloperMacro& macro);
    orvane::platform::ui::TableView& tableView() const { return *table_; }
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    class Rows;
    std::shared_ptr<MacroEditor> editor_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

} // namespace vesk::morv
