// What the developer screens share: their look (one table of colours, fonts and sizes), a bottom bar of
// buttons and flexible spaces (the screens' toolbar), bar buttons, and the toggling of a popover that a
// bar button opens (a second press dismisses it). Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class TableView;
class TableViewDataSource;
class TableViewDelegate;
struct ContextualAction;
} // namespace orvane::platform::ui

namespace vesk::morv::developer {

namespace look {
inline orvane::platform::ui::Color background() {
    return orvane::platform::ui::Color::rgb255(28, 28, 30);
}
inline orvane::platform::ui::Color barBackground() {
    return orvane::platform::ui::Color::rgb255(44, 44, 46);
}
inline orvane::platform::ui::Color text() {
    return orvane::platform::ui::Color::white(1.0);
}
inline orvane::platform::ui::Color headerText() {
    return orvane::platform::ui::Color::rgb255(235, 235, 245, 0.6);
}
inline orvane::platform::ui::Color separator() {
    return orvane::platform::ui::Color::rgb255(84, 84, 88, 0.6);
}
inline orvane::platform::ui::Color tint() {
    return orvane::platform::ui::Color::rgb255(10, 132, 255);
}
inline orvane::platform::ui::Color selectedText() {
    return orvane::platform::ui::Color::rgb255(255, 59, 48);
}
inline orvane::platform::ui::Font barFont() {
    return orvane::platform::ui::Font::system(17);
}
inline constexpr double kToolbarHeight = 44.0;
inline constexpr double kBarItemGap = 16.0;
inline constexpr double kBarEdgeInset = 16.0;
inline constexpr double kPopoverListWidth = 320.0;
inline constexpr double kPopoverListHeight = 480.0;
} // namespace look

// Runs a structural edit of an instance's macro controls or banks (records added, removed, moved or
// replaced) while the instance does not render; the host that knows the engine installs it. Without one
// the edit runs at once.
using StructuralEdit = std::function<void(const std::function<void()>& edit)>;
void runStructuralEdit(const StructuralEdit& pause, const std::function<void()>& edit);

// A bar button with a title in the tint colour, sized to its title.
std::shared_ptr<orvane::platform::ui::Button> makeBarButton(const std::string& title,
                                                            std::function<void()> action);

// A cell of a plain list (the screens' "Cell" rows): light text on the dark list.
std::shared_ptr<orvane::platform::ui::TableViewCell>
listCell(orvane::platform::ui::TableView& table, const std::string& identifier, const std::string& text);

// A plain dark list filling `root` (above `toolbar` when given), fed by `rows`.
std::shared_ptr<orvane::platform::ui::TableView>
makeListTable(orvane::platform::ui::View& root,
              const std::shared_ptr<orvane::platform::ui::TableViewDataSource>& source,
              const std::shared_ptr<orvane::platform::ui::TableViewDelegate>& delegate,
              const std::shared_ptr<orvane::platform::ui::View>& toolbar = nullptr);

// The swipe actions of an editable row of a reorderable list: "Delete", then "Up" and "Down" where the
// row can move (rows before `firstMovable` stay where they are).
std::vector<orvane::platform::ui::ContextualAction> editActions(long row, long count, long firstMovable,
                                                                std::function<void(long)> remove,
                                                                std::function<void(long, long)> move);

// A bottom bar: its items from left to right, a null item being a flexible space that takes an equal
// share of the room left.
class DeveloperToolbar : public orvane::platform::ui::View {
public:
    DeveloperToolbar();
    void setItems(std::vector<std::shared_ptr<orvane::platform::ui::Button>> items);
    const std::vector<std::shared_ptr<orvane::platform::ui::Button>>& items() const { return items_; }
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<orvane::platform::ui::Button>> items_;
};

// A screen with a toolbar at its bottom edge and its content above it.
class ToolbarScreen {
public:
    // Lays out `content` and `toolbar` in `root`: the toolbar along the bottom, the content above.
    static void layout(orvane::platform::ui::View& root, orvane::platform::ui::View& content,
                       orvane::platform::ui::View& toolbar, bool toolbarShown = true);
};

// Presents `screen` inside a navigation controller as a popover of `presenter`, anchored to `anchor`
// (any arrow direction), its bar hidden when asked. `remembered` keeps the popover weakly; when it is still
// shown the call dismisses it instead and forgets it. True when a popover was presented.
bool togglePopover(orvane::platform::ui::ViewController& presenter,
                   std::weak_ptr<orvane::platform::ui::ViewController>& remembered,
                   const std::shared_ptr<orvane::platform::ui::View>& anchor,
                   const std::function<std::shared_ptr<orvane::platform::ui::ViewController>()>& makeScreen,
                   orvane::platform::ui::Size size = {look::kPopoverListWidth, look::kPopoverListHeight},
                   bool barHidden = false);

// Presents `vc` above the screen `from` belongs to (its outermost container).
void presentAbove(orvane::platform::ui::ViewController& from,
                  std::shared_ptr<orvane::platform::ui::ViewController> vc);

} // namespace vesk::morv::developer
