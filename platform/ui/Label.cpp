#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

void Label::setText(const std::string& t) {
    if (t != m_text) {
        m_text = t;
        setNeedsDisplay();
    }
}
void Label::setFont(const Font& f) {
    m_font = f;
    setNeedsDisplay();
}
void Label::setTextColor(const Color& c) {
    m_color = c;
    setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
    m_alignment = a;
    setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreakMode m) {
    m_lineBreak = m;
    setNeedsDisplay();
}
void Label::setAdjustsFontSizeToFitWidth(bool a) {
    m_adjusts = a;
    setNeedsDisplay();
}
void Label::setMinimumScaleFactor(double s) {
    m_minimumScale = std::clamp(s, 0.0, 1.0);
    setNeedsDisplay();
}
void Label::setNumberOfLines(long n) {
    m_lines = std::max(0L, n);
    setNeedsDisplay();
}
void Label::setTextInsets(const EdgeInsets& e) {
    m_insets = e;
    setNeedsDisplay();
}

std::vector<std::string> Label::visibleLines() const {
    if (m_text.empty())
        return {};
    const Font font = fittedFont();
    const double width = textRect().width();
    if (m_lines == 1)
        return {font.elided(m_text, width, static_cast<int>(m_lineBreak))};
    std::vector<std::string> lines = font.wrapped(m_text, width);
    long limit = m_lines;
    const double lineH = font.lineHeight();
    const long fit =
        lineH > 0 ? std::max(1L, static_cast<long>(std::floor(textRect().height() / lineH + 1e-6))) : 1;
    if (limit == 0 || limit > fit)
        limit = fit;
    if (static_cast<long>(lines.size()) > limit) {
        // The last line shown takes the rest of the text, truncated at its tail (clipped when asked).
        std::string rest = lines[static_cast<std::size_t>(limit - 1)];
        for (std::size_t i = static_cast<std::size_t>(limit); i < lines.size(); ++i)
            rest += " " + lines[i];
        lines.resize(static_cast<std::size_t>(limit));
        const int mode = m_lineBreak == LineBreakMode::Clip       ? 0
                         : m_lineBreak == LineBreakMode::WordWrap ? 1
                                                                  : static_cast<int>(m_lineBreak);
        lines.back() = font.elided(rest, width, mode);
    }
    return lines;
}

Size Label::sizeThatFits(Size limit) const {
    if (m_text.empty())
        return {};
    if (m_lines == 1) {
        const Size s = m_font.measure(m_text);
        return {std::min(s.width, limit.width > 0 ? limit.width : s.width), s.height};
    }
    auto lines = m_font.wrapped(m_text, limit.width);
    if (m_lines > 0 && static_cast<long>(lines.size()) > m_lines)
        lines.resize(static_cast<std::size_t>(m_lines));
    double w = 0;
    for (auto& l : lines)
        w = std::max(w, m_font.measure(l).width);
    return {std::ceil(w), std::ceil(m_font.lineHeight() * static_cast<double>(lines.size()))};
}

namespace {

// Whether every word of `text` (a word may break after each of its slashes) fits on a line of `width`.
bool everyWordFits(const Font& font, const std::string& text, double width) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(" \n/", start);
        if (end == std::string::npos)
            return font.measure(text.substr(start)).width <= width + 1e-6;
        // A slash stays with the piece before it; a space or line break belongs to neither.
        const std::size_t next = text[end] == '/' ? end + 1 : end;
        if (next > start && font.measure(text.substr(start, next - start)).width > width + 1e-6)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

Font Label::fittedFont() const {
    if (!m_adjusts)
        return m_font;
    if (m_lines == 1)
        return m_font.shrunkToFit(m_text, textRect().width(), m_minimumScale);
    // Several lines: smaller until the wrapped text fits the bounds (its lines within the limit, no word
    // wider than the width), but no smaller than the minimum scale.
    const double width = textRect().width(), height = textRect().height();
    auto fits = [&](const Font& f) {
        const auto lines = f.wrapped(m_text, width);
        if (m_lines > 0 && static_cast<long>(lines.size()) > m_lines)
            return false;
        if (f.lineHeight() * static_cast<double>(lines.size()) > height + 1e-6)
            return false;
        // Wrapping breaks a word wider than the width where the line ends: here such a word means a
        // smaller font, as long as one is allowed.
        return std::all_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return f.measure(l).width <= width + 1e-6; }) &&
               everyWordFits(f, m_text, width);
    };
    if (m_text.empty() || fits(m_font))
        return m_font;
    double scale = 1.0;
    Font f = m_font;
    while (scale > m_minimumScale && !fits(f)) {
        scale = std::max(m_minimumScale, scale * 0.95);
        f = m_font.withSize(m_font.pointSize() * scale);
        if (f.pointSize() < 1)
            break;
    }
    return f;
}

Size Label::intrinsicSize() const {
    return m_text.empty() ? Size{} : m_font.measure(m_text);
}

void Label::sizeToFit() {
    const Size s = intrinsicSize();
    const Rect f = frame();
    setFrame({f.origin.x, f.origin.y, std::ceil(s.width), std::ceil(s.height)});
}

void Label::draw(GraphicsContext& ctx, const Rect&) {
    if (m_text.empty())
        return;
    if (m_lines == 1) {
        ctx.drawText(m_text, textRect(), fittedFont(), m_color, m_alignment, m_lineBreak);
        return;
    }
    // Several lines, centred vertically as a block.
    const Font font = fittedFont();
    const auto lines = visibleLines();
    const double lineH = font.lineHeight();
    const Rect b = textRect();
    double y = b.midY() - lineH * static_cast<double>(lines.size()) / 2;
    for (auto& line : lines) {
        ctx.drawText(line, Rect(b.minX(), y, b.width(), lineH), font, m_color, m_alignment,
                     LineBreakMode::Clip);
        y += lineH;
    }
}

} // namespace orvane::platform::ui
