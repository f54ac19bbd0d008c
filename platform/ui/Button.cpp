/*
 * Draws a button from contents stored per control state and opens its menu. The setters store a
 * value under the state's bits and ask for a redraw; draw then paints background, image and title
 * in that order, so the title lies on top. The lines and the drawing both take their font from
 * fittedTitleFont, so wrapping and painting agree. The menu runs on handlers that setMenu installs
 * once.
 */
#include "platform/ui/Button.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

namespace {
std::uint32_t key(ControlState s) {
    return static_cast<std::uint32_t>(s);
}
} // namespace

void Button::setTitle(const std::string& t, ControlState s) {
    m_titles[key(s)] = t;
    setNeedsDisplay();
}
void Button::setTitleColor(const Color& c, ControlState s) {
    m_titleColors[key(s)] = c;
    setNeedsDisplay();
}
void Button::setImage(const Image& i, ControlState s) {
    m_images[key(s)] = i;
    setNeedsDisplay();
}
void Button::setBackgroundImage(const Image& i, ControlState s) {
    m_backgrounds[key(s)] = i;
    setNeedsDisplay();
}

template <class Map> auto Button::lookup_(const Map& map) const -> typename Map::mapped_type {
    const std::uint32_t s = state();
    // The exact combined state first, then each single state in the order of precedence, then normal.
    for (std::uint32_t k : {s, s & key(ControlState::Selected), s & key(ControlState::Highlighted),
                            s & key(ControlState::Disabled), key(ControlState::Normal)}) {
        if (k == 0 && s != 0 && k != key(ControlState::Normal))
            continue;
        if (auto it = map.find(k); it != map.end())
            return it->second;
    }
    return {};
}

std::string Button::currentTitle() const {
    return lookup_(m_titles);
}
Image Button::currentImage() const {
    return lookup_(m_images);
}
Image Button::currentBackgroundImage() const {
    return lookup_(m_backgrounds);
}
Color Button::currentTitleColor() const {
    // White unless a colour was set for the state or for the normal state; a disabled button without a
    // colour of its own for that state shows its title faded, so that it does not read as one to press.
    const std::uint32_t s = state();
    // A zero key stands for a state the button is not in and is skipped. A colour found here is
    // returned as it is, without the fade, even when the button is disabled.
    for (std::uint32_t k : {s, s & key(ControlState::Selected), s & key(ControlState::Highlighted),
                            s & key(ControlState::Disabled)})
        if (k != 0)
            if (auto it = m_titleColors.find(k); it != m_titleColors.end())
                return it->second;
    Color colour{1, 1, 1, 1};
    if (auto it = m_titleColors.find(key(ControlState::Normal)); it != m_titleColors.end())
        colour = it->second;
    // Only the fallback colour fades: white goes to alpha 0.35, a normal colour with alpha 0.5 to
    // 0.175.
    if (!isEnabled())
        colour = colour.withAlpha(colour.alpha * kDisabledTitleAlpha);
    return colour;
}

Font Button::fittedTitleFont() const {
    if (m_minimumTitleScale <= 0)
        return m_font;
    return m_font.shrunkToFit(currentTitle(), titleRect().width(), m_minimumTitleScale);
}

std::vector<std::string> Button::titleLines() const {
    const std::string title = currentTitle();
    if (title.empty())
        return {};
    const Font font = fittedTitleFont();
    // The default setting returns the title unwrapped, even when it is too wide for the area.
    if (m_titleLines == 1)
        return {title};
    const Rect area = titleRect();
    std::vector<std::string> lines = font.wrapped(title, area.width());
    const double lineH = font.lineHeight();
    long limit = lineH > 0 ? std::max(1L, static_cast<long>(std::floor(area.height() / lineH + 1e-6))) : 1;
    if (m_titleLines > 0)
        limit = std::min(limit, m_titleLines);
    if (static_cast<long>(lines.size()) > limit)
        lines.resize(static_cast<std::size_t>(limit));
    return lines;
}

void Button::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    if (auto bg = currentBackgroundImage(); !bg.isNull())
        ctx.drawImage(bg, b);
    if (auto img = currentImage(); !img.isNull()) {
        const Size s = img.size();
        ctx.drawImage(img, {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height});
    }
    const std::vector<std::string> lines = titleLines();
    if (lines.empty())
        return;
    const Font font = fittedTitleFont();
    const Rect area = titleRect();
    if (lines.size() == 1) {
        ctx.drawText(lines.front(), area, font, currentTitleColor(), TextAlignment::Center);
        return;
    }
    // Several lines: centred as a block.
    const double lineH = font.lineHeight();
    // Three lines of 20 around a middle of 50 are drawn at 20, 40 and 60.
    double y = area.midY() - lineH * static_cast<double>(lines.size()) / 2;
    for (const std::string& line : lines) {
        ctx.drawText(line, Rect(area.minX(), y, area.width(), lineH), font, currentTitleColor(),
                     TextAlignment::Center);
        y += lineH;
    }
}

// Later calls only change the stored menu and the flag. Both handlers read these when they run, so
// a button can switch between touch and long press, or lose its menu, without new handlers. The
// menu is assigned into the existing shared optional because the handlers hold a weak pointer to
// that very object.
void Button::setMenu(std::optional<MenuElement> menu, bool showsAsPrimaryAction) {
    *m_menu = std::move(menu);
    m_menuPrimary = showsAsPrimaryAction;
    if (m_menuInstalled)
        return;
    m_menuInstalled = true;
    std::weak_ptr<std::optional<MenuElement>> weakMenu = m_menu;
    addTarget(
        this,
        [this, weakMenu](Control&, std::uint32_t) {
            auto menu = weakMenu.lock();
            // When the root view is not a Window there is nowhere to show the menu, and the touch
            // opens nothing.
            auto* window = dynamic_cast<Window*>(const_cast<View*>(rootView()));
            if (m_menuPrimary && menu && *menu && window)
                ContextMenu::show(*window, convertRect(bounds(), nullptr), **menu);
        },
        ControlEvent::TouchUpInside);
    ContextMenu::install(*this, [this, weakMenu](Point) -> std::optional<MenuElement> {
        auto menu = weakMenu.lock();
        return !m_menuPrimary && menu ? *menu : std::nullopt;
    });
}

} // namespace orvane::platform::ui
