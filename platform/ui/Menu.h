// Menus of commands: actions (title, optional image, disabled or destructive), submenus,
// inline groups (shown in place, set apart by a separator) and deferred elements that make their
// entries afresh each time the menu opens. A context menu shows one beside a rectangle of a window:
// a touch on an enabled action hides the menu and runs the action, a submenu opens in its place, a
// touch anywhere else hides it. A long press on a view can open one (views that offer menus install it).
// Main thread only.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class View;
class Window;

struct MenuElement {
    enum class Kind { Action, Menu, Deferred };
    Kind kind = Kind::Action;
    std::string title;
    Image image; // a symbol or icon of the named-image registry, left of the title
    bool disabled = false;
    bool destructive = false;
    bool checked = false;                               // actions: shown with a check mark (the on state)
    std::function<void()> handler;                      // actions
    std::vector<MenuElement> children;                  // menus
    bool displayInline = false;                         // menus: in place rather than as a submenu
    std::function<std::vector<MenuElement>()> provider; // deferred elements

    static MenuElement action(std::string title, std::function<void()> handler, Image image = {});
    static MenuElement menu(std::string title, std::vector<MenuElement> children, bool displayInline = false);
    static MenuElement deferred(std::function<std::vector<MenuElement>()> provider);
    MenuElement& withDisabled(bool d = true) {
        disabled = d;
        return *this;
    }
    MenuElement& withDestructive(bool d = true) {
        destructive = d;
        return *this;
    }
    MenuElement& withChecked(bool c = true) {
        checked = c;
        return *this;
    }
};

namespace ContextMenu {
// Shows the entries of `menu` beside `target` (window coordinates), replacing a menu already shown.
void show(Window& window, const Rect& target, const MenuElement& menu);
void hide();
bool isVisible();
// The rows shown, top to bottom (for tests and screenshots).
struct Row {
    std::string title;
    Rect frame; // window coordinates
    bool enabled = true;
    bool destructive = false;
    bool submenu = false;
    bool separatorAbove = false;
    bool checked = false;
    bool hasImage = false;
};
std::vector<Row> rows();
// Finds the menu to show for a point of `view` (its coordinates); none: the long press does nothing.
using Provider = std::function<std::optional<MenuElement>(Point)>;
// A long press on `view` opens the menu `provider` gives, beside the view (or beside `anchor`, a
// rectangle of the view, when it gives one).
void install(View& view, Provider provider, std::function<std::optional<Rect>(Point)> anchor = {});
// A secondary (right) click at a point of `window` (window coordinates): opens the menu of the
// innermost view under it that has one installed, as a long press there would. Whether one opened.
bool openAt(Window& window, Point windowPoint);
// The same for a view of items (rows, cells): `itemAt` finds the item under a point, `frameOf` its
// rectangle (the menu's anchor), `menuFor` its menu.
template <class Item>
void installForItems(View& view, std::function<std::optional<Item>(Point)> itemAt,
                     std::function<Rect(const Item&)> frameOf,
                     std::function<std::optional<MenuElement>(const Item&, Point)> menuFor) {
    install(
        view,
        [itemAt, menuFor](Point p) -> std::optional<MenuElement> {
            auto item = itemAt(p);
            return item ? menuFor(*item, p) : std::nullopt;
        },
        [itemAt, frameOf](Point p) -> std::optional<Rect> {
            auto item = itemAt(p);
            return item ? std::optional<Rect>(frameOf(*item)) : std::nullopt;
        });
}
} // namespace ContextMenu

} // namespace orvane::platform::ui
