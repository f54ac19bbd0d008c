// The parameter assignments of one macro: one curve row view per plug-in parameter; the type button of
// a row opens the curve type list, whose choice creates, replaces or removes that parameter's curve.
// Main thread only.
#pragma once

#include <memory>

#include "app/developer/macro/MacroEditor.h"
#include "app/developer/macro/PXMockMacroTypeSelectViewController.h"
#include "platform/ui/ViewController.h"

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::morv {

class PXMockMacroCellView;

class PXMockMacroAssignedParameterViewController : public orvane::platform::ui::ViewController,
                                                   public PXMockMacroTypeSelectDelegate {
public:
    static constexpr double kRowHeight = 44.0;

    PXMockMacroAssignedParameterViewController(std::shared_ptr<MacroEditor> editor, int targetMacroIndex);
    ~PXMockMacroAssignedParameterViewController() override;

    AppPluginControllable* plugin() const { return editor_->plugin(); }
    int targetMacroIndex() const { return targetMacroIndex_; }
    // The type button of parameter row `parameter`.
    void activityChanged(int parameter);
    void mockMacroTypeSelect(PXMockMacroTypeSelectViewController& list, int type) override;
    PXMockMacroTypeSelectViewController* popover() const;
    // The row view showing `parameter` when it is in sight.
    PXMockMacroCellView* rowView(int parameter) const;
    orvane::platform::ui::TableView& tableView() const { return *table_; }

    void loadView() override;
    void viewWillDisappear(bool animated) override;

private:
    class Rows;
    DeveloperMacro* macro_() const;

    std::shared_ptr<MacroEditor> editor_;
    int targetMacroIndex_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::weak_ptr<orvane::platform::ui::ViewController> popover_;
    std::weak_ptr<PXMockMacroTypeSelectViewController> list_;
};

} // namespace vesk::morv
