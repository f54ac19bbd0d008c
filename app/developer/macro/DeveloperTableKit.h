// Small pieces the developer macro tables share: bar buttons (one, or two side by side in the bar's one
// slot), the edit mode's row actions (delete, move up, move down, shown by a swipe while editing) and a
// row's checkmark. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

namespace vesk::morv::devtable {

inline constexpr const char* kEditTitle = "Edit";
inline constexpr const char* kDoneTitle = "Done";
inline constexpr const char* kAddTitle = "+";

// A white table of `frame` over `rows` (its data source and delegate), loaded.
std::shared_ptr<orvane::platform::ui::TableView>
makeTable(const orvane::platform::ui::Rect& frame,
          const std::shared_ptr<orvane::platform::ui::TableViewDataSource>& source,
          const std::shared_ptr<orvane::platform::ui::TableViewDelegate>& delegate, double rowHeight = 44,
          bool selectable = true);

std::shared_ptr<orvane::platform::ui::Button> barButton(const std::string& title,
                                                        std::function<void()> action);
// Two buttons sharing one bar slot, `first` at the left.
std::shared_ptr<orvane::platform::ui::Button>
barButtonPair(std::shared_ptr<orvane::platform::ui::Button> first,
              std::shared_ptr<orvane::platform::ui::Button> second);
// The row actions of edit mode: "Delete", and "Up" / "Down" where the row can move that way.
std::vector<orvane::platform::ui::ContextualAction>
editActions(long row, long rows, std::function<void(long)> remove, std::function<void(long, long)> move);
// The field's font (system face) shrunk from `largest` down to `smallest` points until its text fits.
void shrinkToFit(orvane::platform::ui::TextField& field, double largest, double smallest);

// A default-style cell with a checkmark at its right end.
class CheckCell : public orvane::platform::ui::TableViewCell {
public:
    explicit CheckCell(std::string reuseIdentifier);
    void setChecked(bool checked);
    bool isChecked() const;
    void layoutSubviews() override;

private:
    std::shared_ptr<orvane::platform::ui::Label> mark_;
};

} // namespace vesk::morv::devtable
