/*
 * Shared building blocks for the developer screens: bar buttons, list tables and cells, swipe
 * actions, a bottom toolbar, and ways to present above the current screen. A button gets its width
 * when it is made, the toolbar later spaces its items by those widths, and ToolbarScreen::layout
 * divides the root between content and bar. Popovers are tracked through a weak pointer owned by
 * the caller, which lets the same call open and close them.
 */
#include "app/developer/DeveloperScreenKit.h"

#include "app/developer/macro/DeveloperTableKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <algorithm>

namespace vesk::morv::developer {

using namespace orvane::platform::ui;

// A non-empty `pause` is responsible for calling the edit itself; an empty one means the edit runs
// directly.
void runStructuralEdit(const StructuralEdit& pause, const std::function<void()>& edit) {
    if (pause) {
        pause(edit);
    } else {
        edit();
    }
}

std::shared_ptr<Button> makeBarButton(const std::string& title, std::function<void()> action) {
    auto button = std::make_shared<Button>(Rect(0, 0, 0, look::kToolbarHeight));
    button->setTitle(title);
    button->setTitleColor(look::tint());
    button->setTitleColor(look::headerText(), ControlState::Disabled);
    button->setTitleFont(look::barFont());
    // Leaves 8 points on each side of the title, so a title 50 wide gives a button of 66. The
    // toolbar reads this width back, so a title changed later does not widen the button by itself.
    const double width = look::barFont().measure(title).width + 2 * 8.0;
    button->setFrame({0, 0, width, look::kToolbarHeight});
    button->addTarget(
        nullptr, [action = std::move(action)](Control&, std::uint32_t) { action(); },
        ControlEvent::TouchUpInside);
    return button;
}

std::shared_ptr<TableViewCell> listCell(TableView& table, const std::string& identifier,
                                        const std::string& text) {
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    // Set on reused cells too, since a dequeued cell still carries the text of its earlier row.
    cell->setBackgroundColor(look::background());
    cell->textLabel().setText(text);
    cell->textLabel().setTextColor(look::text());
    return cell;
}

std::shared_ptr<TableView> makeListTable(View& root, const std::shared_ptr<TableViewDataSource>& source,
                                         const std::shared_ptr<TableViewDelegate>& delegate,
                                         const std::shared_ptr<View>& toolbar) {
    root.setBackgroundColor(look::background());
    auto table = std::make_shared<TableView>();
    table->setBackgroundColor(look::background());
    table->setSeparatorColor(look::separator());
    table->setDataSource(source);
    if (delegate)
        table->setTableDelegate(delegate);
    root.addSubview(table);
    if (toolbar)
        root.addSubview(toolbar);
    // The layout hook holds raw pointers and owns nothing, so the table and the toolbar must live
    // for as long as the root can be laid out.
    View* r = &root;
    TableView* t = table.get();
    View* bar = toolbar.get();
    root.setLayoutHooks({}, [r, t, bar] {
        if (bar != nullptr) {
            ToolbarScreen::layout(*r, *t, *bar);
        } else {
            t->setFrame(r->bounds());
        }
    });
    return table;
}

std::vector<ContextualAction> editActions(long row, long count, long firstMovable,
                                          std::function<void(long)> remove,
                                          std::function<void(long, long)> move) {
    // The macro tables' actions; which moves are offered counts the movable rows only (the actions
    // themselves take the row they are swiped on).
    const bool movable = static_cast<bool>(move);
    // Row and count are shifted past the fixed rows: row 3 of 6 with firstMovable 1 is passed as
    // row 2 of 5, so the first movable row counts as the top one.
    std::vector<ContextualAction> actions =
        devtable::editActions(row - firstMovable, count - firstMovable, std::move(remove),
                              movable ? std::move(move) : std::function<void(long, long)>([](long, long) {}));
    // Without a move callback only the first action is kept, which relies on devtable::editActions
    // putting the remove action first. The do-nothing move passed above is then never offered.
    if (!movable)
        actions.resize(1);
    return actions;
}

DeveloperToolbar::DeveloperToolbar() {
    setBackgroundColor(look::barBackground());
}

// A null entry stands for a flexible space: it stays in the list for layout but adds no view. Old
// items leave the bar before the new ones are added, so a button may appear in both lists.
void DeveloperToolbar::setItems(std::vector<std::shared_ptr<Button>> items) {
    for (const auto& item : items_) {
        if (item)
            item->removeFromSuperview();
    }
    items_ = std::move(items);
    for (const auto& item : items_) {
        if (item)
            addSubview(item);
    }
    setNeedsLayout();
}

// Flexible spaces share whatever width the buttons leave. If the inset were 10 and the gap 5, a
// 320-wide bar with buttons of 60 and 40 around one space would have 130 fixed and 190 to share,
// putting the second button at 265. When the buttons need more than the bar has, the share is 0
// and they run past the right edge.
void DeveloperToolbar::layoutSubviews() {
    double fixed = 2 * look::kBarEdgeInset;
    int flexible = 0;
    for (const auto& item : items_) {
        if (item) {
            fixed += item->frame().width() + look::kBarItemGap;
        } else {
            ++flexible;
        }
    }
    const double share = flexible > 0 ? std::max(0.0, bounds().width() - fixed) / flexible : 0.0;
    double x = look::kBarEdgeInset;
    for (const auto& item : items_) {
        if (!item) {
            x += share;
            continue;
        }
        const double width = item->frame().width();
        item->setFrame({x, 0, width, bounds().height()});
        x += width + look::kBarItemGap;
    }
}

// A hidden toolbar also gets zero height, so the content takes the full height of the root.
void ToolbarScreen::layout(View& root, View& content, View& toolbar, bool toolbarShown) {
    const Rect b = root.bounds();
    const double bar = toolbarShown ? look::kToolbarHeight : 0.0;
    toolbar.setHidden(!toolbarShown);
    toolbar.setFrame({0, b.height() - bar, b.width(), bar});
    content.setFrame({0, 0, b.width(), b.height() - bar});
}

// Returns true only when a new popover was presented; closing the shown one and failing to present
// both give false.
bool togglePopover(ViewController& presenter, std::weak_ptr<ViewController>& remembered,
                   const std::shared_ptr<View>& anchor,
                   const std::function<std::shared_ptr<ViewController>()>& makeScreen, Size size,
                   bool barHidden) {
    if (auto shown = remembered.lock()) {
        // A remembered controller that is no longer presented does not count as open, so a new
        // popover is made.
        if (shown->presentingViewController() != nullptr) {
            shown->dismiss(false);
            remembered.reset();
            return false;
        }
    }
    auto nav = std::make_shared<NavigationController>(makeScreen());
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    nav->setNavigationBarHidden(barHidden);
    nav->setPreferredContentSize(
        {size.width, size.height + (barHidden ? 0.0 : NavigationController::kBarHeight)});
    // A page wider than the window's room is cut at the popover's edge.
    nav->view()->setClipsToBounds(true);
    PopoverPresentation& popover = nav->popoverPresentation();
    popover.sourceView = anchor;
    popover.sourceRect = anchor ? anchor->bounds() : Rect{};
    popover.permittedArrowDirections = ArrowDirection::Any;
    popover.backgroundColor = look::background();
    ViewController* top = &presenter;
    while (top->parent() != nullptr)
        top = top->parent();
    if (!top->present(nav, false))
        return false;
    // Stored only after presenting succeeded, so a refused popover is not remembered.
    remembered = nav;
    return true;
}

// Climbs to the outermost container, then follows the chain of presented controllers to its end,
// so the new screen also lands above an open popover. togglePopover stops at the outermost
// container instead.
void presentAbove(ViewController& from, std::shared_ptr<ViewController> vc) {
    ViewController* top = &from;
    while (top->parent() != nullptr)
        top = top->parent();
    while (top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    top->present(std::move(vc), false);
}

} // namespace vesk::morv::developer
