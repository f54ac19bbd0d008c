// A push button: a title, an image and a background image per control state (normal, highlighted,
// disabled, selected), falling back to the normal state's. A button may carry a menu: shown when it is
// touched (as its primary action) or after a long press.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class Button : public Control {
public:
    using Control::Control;
    // How much of its colour's opacity a disabled button's title keeps when no colour is set for that state.
    static constexpr double kDisabledTitleAlpha = 0.35;

    void setTitle(const std::string& title, ControlState state = ControlState::Normal);
    void setTitleColor(const Color& color, ControlState state = ControlState::Normal);
    void setImage(const Image& image, ControlState state = ControlState::Normal);
    void setBackgroundImage(const Image& image, ControlState state = ControlState::Normal);
    void setTitleFont(const Font& font) {
        m_font = font;
        setNeedsDisplay();
    }
    const Font& titleFont() const { return m_font; }
    // A title too wide for the bounds is drawn smaller, down to `minimumScale` of the font (0: off).
    void setTitleShrinksToFit(double minimumScale) {
        m_minimumTitleScale = minimumScale;
        setNeedsDisplay();
    }
    // How far the title keeps inside the bounds (it shrinks, wraps and is cut within the rest).
    void setTitleInsets(const EdgeInsets& insets) {
        m_titleInsets = insets;
        setNeedsDisplay();
    }
    const EdgeInsets& titleInsets() const { return m_titleInsets; }
    // The bounds less the title insets.
    Rect titleRect() const { return bounds().inset(m_titleInsets); }
    // The font the current title is drawn with in the current width.
    Font fittedTitleFont() const;
    // Lines the title may take (1, the default: one line, cut at its tail; 0: as many as the height
    // holds, wrapped at words and at its own line breaks).
    void setTitleNumberOfLines(long lines) {
        m_titleLines = lines;
        setNeedsDisplay();
    }
    // The title's lines as drawn in the current bounds.
    std::vector<std::string> titleLines() const;

    // What the button shows in its current state.
    std::string currentTitle() const;
    Image currentImage() const;
    Image currentBackgroundImage() const;
    Color currentTitleColor() const;

    // The menu, and whether a touch up inside opens it (else a long press does); none: no menu.
    void setMenu(std::optional<MenuElement> menu, bool showsAsPrimaryAction = true);
    const std::optional<MenuElement>& menu() const { return *m_menu; }

    std::string displayedText() const override { return currentTitle(); }
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    // The state key used for lookups: selected, then highlighted, then disabled, then normal.
    template <class Map> auto lookup_(const Map& map) const -> typename Map::mapped_type;

    std::map<std::uint32_t, std::string> m_titles;
    std::map<std::uint32_t, Color> m_titleColors;
    std::map<std::uint32_t, Image> m_images;
    std::map<std::uint32_t, Image> m_backgrounds;
    Font m_font = Font::system(15);
    double m_minimumTitleScale = 0;
    EdgeInsets m_titleInsets;
    long m_titleLines = 1;
    std::shared_ptr<std::optional<MenuElement>> m_menu = std::make_shared<std::optional<MenuElement>>();
    bool m_menuInstalled = false;
    bool m_menuPrimary = true;
};

} // namespace orvane::platform::ui
