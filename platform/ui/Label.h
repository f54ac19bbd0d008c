// A text view: font, colour, alignment, one line (truncated or clipped) or several (wrapped at words,
// the last one truncated when text is left over), and shrink-to-fit down to a minimum scale of the font.
// Text insets keep the text that far inside the label's edges (fitting and wrapping use what is left).
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace orvane::platform::ui {

class Label : public View {
public:
    using View::View;

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_color; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a);
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a);
    double minimumScaleFactor() const { return m_minimumScale; }
    void setMinimumScaleFactor(double s);
    // Lines at most (0: as many as the height holds).
    long numberOfLines() const { return m_lines; }
    void setNumberOfLines(long n);
    const EdgeInsets& textInsets() const { return m_insets; }
    void setTextInsets(const EdgeInsets& insets);
    // The bounds less the text insets: where the text is drawn.
    Rect textRect() const { return bounds().inset(m_insets); }

    // The lines as drawn in the current bounds (cut, wrapped and truncated).
    std::vector<std::string> visibleLines() const;
    // The size the text needs within `limit` (several lines wrap at the limit's width).
    Size sizeThatFits(Size limit) const;

    // The font the text is drawn with in the current width (smaller than font() when shrunk to fit).
    Font fittedFont() const;
    // The size the text needs on one line.
    Size intrinsicSize() const;
    void sizeToFit();

    std::string displayedText() const override { return m_text; }
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    std::string m_text;
    Font m_font = Font::system(17);
    Color m_color{0, 0, 0, 1};
    TextAlignment m_alignment = TextAlignment::Left;
    LineBreakMode m_lineBreak = LineBreakMode::TruncateTail;
    bool m_adjusts = false;
    double m_minimumScale = 0;
    long m_lines = 1;
    EdgeInsets m_insets;
};

} // namespace orvane::platform::ui
