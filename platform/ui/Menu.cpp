/*
 * Turns a tree of menu elements into an overlay across the window that holds a box of buttons, one
 * for each row. show() makes the overlay, and showList() flattens the elements, places the box and
 * records the rows. A tap on a submenu row calls showList() again on the same overlay, while a tap
 * on an action hides the overlay and then runs the handler. The window's view tree owns the
 * overlay, and a weak global finds it again. install() registers a provider for a view, which the
 * view's long press and openAt() both ask for a menu.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace orvane::platform::ui {

MenuElement MenuElement::action(std::string title, std::function<void()> handler, Image image) {
    MenuElement e;
    e.kind = Kind::Action;
    e.title = std::move(title);
    e.handler = std::move(handler);
    e.image = std::move(image);
    return e;
}

MenuElement MenuElement::menu(std::string title, std::vector<MenuElement> children, bool displayInline) {
    MenuElement e;
    e.kind = Kind::Menu;
    e.title = std::move(title);
    e.children = std::move(children);
    e.displayInline = displayInline;
    return e;
}

MenuElement MenuElement::deferred(std::function<std::vector<MenuElement>()> provider) {
    MenuElement e;
    e.kind = Kind::Deferred;
    e.provider = std::move(provider);
    return e;
}

namespace {

constexpr double kRowHeight = 40.0;
constexpr double kMenuWidth = 250.0;
constexpr double kGap = 8.0;
constexpr double kMargin = 4.0;

// One shown row: an action or a submenu, with whether a separator goes above it.
struct Entry {
    const MenuElement* element;
    bool separatorAbove;
};

class MenuOverlay : public View {
public:
    void touchesBegan(const TouchSet&, const TouchEvent&) override { ContextMenu::hide(); }
    std::vector<ContextMenu::Row> rows;
    // The menus shown, kept alive while they show (deferred entries are made when a list opens).
    std::vector<std::shared_ptr<std::vector<MenuElement>>> lists;
    // Kept so that a submenu is placed beside the same rectangle as the list it replaces.
    Rect target;
    std::weak_ptr<View> window;
};

// The menu's box: touches on it (a disabled row, a separator) do nothing.
class MenuBox : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet&, const TouchEvent&) override {}
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}
};

std::weak_ptr<MenuOverlay> g_overlay;

// The views with a menu installed, for secondary clicks.
struct Installed {
    View* view;
    // Expires with the view. `view` is a bare pointer, so expired entries are dropped before it is
    // compared.
    std::weak_ptr<const void> alive;
    std::shared_ptr<ContextMenu::Provider> provider;
    std::function<std::optional<Rect>(Point)> anchor;
};
std::vector<Installed>& installed() {
    static std::vector<Installed> list;
    return list;
}

// The entries of `elements` in order: deferred elements made now, inline menus in place after a
// separator (and one after them, before what follows).
void flatten(const std::vector<MenuElement>& elements, std::vector<MenuElement>& out,
             std::vector<bool>& separators, bool& pendingSeparator) {
    for (const MenuElement& e : elements) {
        if (e.kind == MenuElement::Kind::Deferred) {
            // The separator flag is passed on by reference, so the entries a provider makes join
            // the group around them.
            if (e.provider)
                flatten(e.provider(), out, separators, pendingSeparator);
            continue;
        }
        if (e.kind == MenuElement::Kind::Menu && e.displayInline) {
            // With A, an inline group of B and C, then D, separators go above B and D. A group
            // that starts the list gets none above it.
            pendingSeparator = !out.empty();
            flatten(e.children, out, separators, pendingSeparator);
            pendingSeparator = true;
            continue;
        }
        // Copied, because the vector a provider returns lasts only for the recursive call that
        // reads it.
        out.push_back(e);
        // The size test keeps the top row free of a separator when an empty inline group came
        // first and left the flag set.
        separators.push_back(pendingSeparator && out.size() > 1);
        pendingSeparator = false;
    }
}

void showList(MenuOverlay& overlay, const std::vector<MenuElement>& elements) {
    // Goes over a copy, since removing a view changes the overlay's own list of subviews during
    // the loop.
    for (auto& s : std::vector(overlay.subviews()))
        s->removeFromSuperview();
    overlay.rows.clear();
    auto list = std::make_shared<std::vector<MenuElement>>();
    std::vector<bool> separators;
    bool pending = false;
    flatten(elements, *list, separators, pending);
    // When a submenu opens, `elements` lies inside an earlier list whose buttons have just been
    // removed. The overlay keeps the earlier lists too, so those elements do not depend on the
    // buttons' handlers to stay alive.
    overlay.lists.push_back(list);
    const Rect area = overlay.bounds();
    const double height = kRowHeight * static_cast<double>(list->size());
    const Rect t = overlay.target;
    // Below the target, or above it when there is no room below; inside the window.
    double y = t.maxY() + kGap;
    // In a window 600 high with a target from 500 to 540, five rows need 200. Starting at 548 they
    // would pass 596, so y becomes 500 - 8 - 200 = 292. A list too tall for the room above starts
    // at the top margin instead.
    if (y + height > area.maxY() - kMargin)
        y = std::max(area.minY() + kMargin, t.minY() - kGap - height);
    // Centered on the target, then held inside the side margins: a target centered at 30 gives
    // -95, which becomes 4. The inner max matters in a window narrower than 258, where the upper
    // limit would fall below the lower one, which std::clamp does not allow.
    const double x = std::clamp(t.midX() - kMenuWidth / 2, area.minX() + kMargin,
                                std::max(area.minX() + kMargin, area.maxX() - kMenuWidth - kMargin));
    auto box = std::make_shared<MenuBox>(Rect(x, y, kMenuWidth, height));
    box->setBackgroundColor(Color::white(0.96, 0.97));
    box->layer().setCornerRadius(12);
    box->setClipsToBounds(true);
    // The overlay owns the box and the box owns the buttons, so a strong pointer in their handlers
    // would form a cycle and keep the overlay alive.
    std::weak_ptr<MenuOverlay> weak = std::static_pointer_cast<MenuOverlay>(overlay.shared_from_this());
    for (std::size_t i = 0; i < list->size(); ++i) {
        const MenuElement& e = (*list)[i];
        const bool submenu = e.kind == MenuElement::Kind::Menu;
        const bool enabled = !e.disabled;
        auto b =
            std::make_shared<Button>(Rect(0, kRowHeight * static_cast<double>(i), kMenuWidth, kRowHeight));
        b->setTitle(submenu ? e.title + "  \u203A" : e.title);
        b->setTitleFont(Font::system(15));
        b->setTitleColor(!enabled        ? Color::white(0.6, 1)
                         : e.destructive ? Color::rgb255(255, 59, 48)
                                         : Color::white(0.05, 1));
        b->setTitleColor(Color::white(0.5, 1), ControlState::Highlighted);
        b->setEnabled(enabled);
        if (e.checked) {
            auto mark = std::make_shared<Label>(Rect(kMenuWidth - kRowHeight, 0, kRowHeight, kRowHeight));
            mark->setText("\u2713");
            mark->setFont(Font::system(16));
            mark->setTextAlignment(TextAlignment::Center);
            mark->setTextColor(enabled ? Color::white(0.05, 1) : Color::white(0.6, 1));
            // Keeps the mark from taking touches meant for the button under it.
            mark->setUserInteractionEnabled(false);
            b->addSubview(mark);
        }
        if (!e.image.isNull()) {
            auto icon = std::make_shared<ImageView>(
                e.image, Rect(kRowHeight / 4, kRowHeight / 4, kRowHeight / 2, kRowHeight / 2));
            icon->setContentMode(ContentMode::ScaleAspectFit);
            icon->setUserInteractionEnabled(false);
            icon->setAlpha(enabled ? 1.0 : 0.4);
            b->addSubview(icon);
        }
        if (separators[i]) {
            auto line = std::make_shared<View>(Rect(0, 0, kMenuWidth, 6));
            line->setBackgroundColor(Color::white(0.85, 1));
            line->setUserInteractionEnabled(false);
            b->addSubview(line);
        }
        // Points into `list`, which the handler captures as well to keep the entry alive.
        const MenuElement* element = &e;
        b->addTarget(
            nullptr,
            [weak, list, element](Control&, std::uint32_t) {
                auto self = weak.lock();
                if (!self)
                    return;
                if (element->kind == MenuElement::Kind::Menu) {
                    showList(*self, element->children);
                    return;
                }
                auto handler = element->handler;
                // Hiding comes before the handler, which may show a menu of its own; hiding
                // afterwards would take that one away.
                ContextMenu::hide();
                if (handler)
                    handler();
            },
            ControlEvent::TouchUpInside);
        box->addSubview(b);
        // A button's frame is relative to the box, so the recorded one adds the box's origin.
        overlay.rows.push_back(
            {e.title, Rect(x, y + kRowHeight * static_cast<double>(i), kMenuWidth, kRowHeight), enabled,
             e.destructive, submenu, separators[i], e.checked, !e.image.isNull()});
    }
    overlay.addSubview(box);
}

} // namespace

namespace ContextMenu {

void show(Window& window, const Rect& target, const MenuElement& menu) {
    hide();
    auto overlay = std::make_shared<MenuOverlay>();
    overlay->setFrame(window.bounds());
    overlay->target = target;
    // A menu shows its entries; a single action or deferred element shows as a menu of its own.
    if (menu.kind == MenuElement::Kind::Menu)
        showList(*overlay, menu.children);
    else
        showList(*overlay, {menu});
    // The overlay joins the window only when it has rows. An empty menu therefore shows nothing,
    // though the menu that was up before has already been hidden.
    if (overlay->rows.empty())
        return;
    window.addSubview(overlay);
    g_overlay = overlay;
}

void hide() {
    if (auto overlay = g_overlay.lock())
        overlay->removeFromSuperview();
    g_overlay.reset();
}

bool isVisible() {
    auto overlay = g_overlay.lock();
    // An overlay removed by something other than hide() may still be alive, so it must also have a
    // superview to count as visible.
    return overlay && overlay->superview();
}

std::vector<Row> rows() {
    auto overlay = g_overlay.lock();
    return overlay && overlay->superview() ? overlay->rows : std::vector<Row>{};
}

bool openAt(Window& window, Point windowPoint) {
    auto& list = installed();
    // Done before the search, since a new view can have the address of a destroyed one and would
    // match its entry.
    std::erase_if(list, [](const Installed& i) { return i.alive.expired(); });
    for (View* v = window.hitTest(windowPoint, nullptr); v != nullptr; v = v->superview()) {
        for (const Installed& i : list) {
            if (i.view != v)
                continue;
            const Point p = v->convertPointFrom(windowPoint, nullptr);
            auto menu = (*i.provider)(p);
            // The innermost view with an entry decides alone: if it has no menu for this point,
            // the views around it are not asked.
            if (!menu)
                return false;
            std::optional<Rect> at = i.anchor ? i.anchor(p) : std::nullopt;
            show(window, v->convertRect(at ? *at : v->bounds(), nullptr), *menu);
            // A menu without entries does not show, so the result can be false even though the
            // provider gave one.
            return isVisible();
        }
    }
    return false;
}

void install(View& view, Provider provider, std::function<std::optional<Rect>(Point)> anchor) {
    auto shared = std::make_shared<Provider>(std::move(provider));
    std::erase_if(installed(), [](const Installed& i) { return i.alive.expired(); });
    installed().push_back({&view, view.lifetime(), shared, anchor});
    auto press = std::make_shared<LongPressGestureRecognizer>([shared, anchor](GestureRecognizer& g) {
        View* v = g.view();
        if (g.state() != GestureState::Began || !v)
            return;
        // Null when the view is not in a window, in which case nothing opens.
        auto* window = dynamic_cast<Window*>(const_cast<View*>(v->rootView()));
        const Point p = g.locationInView(v);
        auto menu = (*shared)(p);
        if (!window || !menu)
            return;
        std::optional<Rect> at = anchor ? anchor(p) : std::nullopt;
        show(*window, v->convertRect(at ? *at : v->bounds(), nullptr), *menu);
    });
    // Only where there is a menu does the press begin (and take the touch from the view).
    press->setShouldBegin([shared](GestureRecognizer& g) {
        // The provider is asked here and again by the handler above, so it should be cheap, free
        // of side effects and give the same answer both times.
        View* v = g.view();
        return v && (*shared)(g.locationInView(v)).has_value();
    });
    view.addGestureRecognizer(press);
}

} // namespace ContextMenu

} // namespace orvane::platform::ui
