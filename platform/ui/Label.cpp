#include "platform/ui/Label.h"

#include <algorithm>

namespace orvane::platform::ui {

void Label::setText(const std::string& t) { if (t != m_text) { m_text = t; setNeedsDisplay(); } }
void Label::setFont(const Font& f) { m_font = f; setNeedsDisplay(); }
void Label::setTextColor(const Color& c) { m_color = c; setNeedsDisplay(); }
void Label::setTextAlignment(TextAlignment a) { m_alignment = a; setNeedsDisplay(); }
void Label::setLineBreakMode(LineBreakMode m) { m_lineBreak = m; setNeedsDisplay(); }
void Label::setAdjustsFontSizeToFitWidth(bool a) { m_adjusts = a; setNeedsDisplay(); }
void Label::setMinimumScaleFactor(double s) { m_minimumScale = std::clamp(s, 0.0, 1.0); setNeedsDisplay(); }

Font Label::fittedFont() const {
    if (!m_adjusts || m_text.empty()) return m_font;
    const double width = m_font.measure(m_text).width;
    const double available = bounds().width();
    if (width <= available || width <= 0) return m_font;
    const double scale = std::max(m_minimumScale, available / width);
    return m_font.withSize(m_font.pointSize() * scale);
}

Size Label::intrinsicSize() const { return m_text.empty() ? Size{} : m_font.measure(m_text); }

void Label::sizeToFit() {
    const Size s = intrinsicSize();
    const Rect f = frame();
    setFrame({f.origin.x, f.origin.y, std::ceil(s.width), std::ceil(s.height)});
}

void Label::draw(GraphicsContext& ctx, const Rect&) {
    if (m_text.empty()) return;
    ctx.drawText(m_text, bounds(), fittedFont(), m_color, m_alignment, m_lineBreak);
}

}  // namespace orvane::platform::ui
