// The list of the nine curve types ("None" and the eight curves) for one parameter of one macro, each
// row in its type colour, the current type checked; a choice goes to the delegate, which closes the
// list. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/developer/macro/MacroEditor.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::morv {

class PXMockMacroTypeSelectViewController;

class PXMockMacroTypeSelectDelegate {
public:
    virtual ~PXMockMacroTypeSelectDelegate() = default;
    virtual void mockMacroTypeSelect(PXMockMacroTypeSelectViewController& list, int type) = 0;
};

class PXMockMacroTypeSelectViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr double kPreferredSide = 300.0;

    PXMockMacroTypeSelectViewController(DeveloperMacro* control, int parameterIndex,
                                        PXMockMacroTypeSelectDelegate* delegate);
    ~PXMockMacroTypeSelectViewController() override;

    DeveloperMacro* control() const { return control_; }
    int parameterIndex() const { return parameterIndex_; }
    static std::string setTypeTitle(int type);
    static orvane::platform::ui::Color setTypeColor(int type);
    // The row that carries the checkmark (type + 1).
    long checkedRow() const;
    void selectRow(long row);
    orvane::platform::ui::TableView& tableView() const { return *table_; }
    void loadView() override;

private:
    class Rows;
    DeveloperMacro* control_;
    int parameterIndex_;
    PXMockMacroTypeSelectDelegate* delegate_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

} // namespace vesk::morv
