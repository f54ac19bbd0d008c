/*
 * Builds a row's labels on demand inside a content view and places them by the cell's style.
 * Asking for a label creates it and requests a layout; layoutSubviews then gives it a frame, and
 * in value styles valueDetailWidth_ divides the row between the two. Selection works apart from
 * layout, by swapping the background colour and keeping the earlier one to put back.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"

namespace orvane::platform::ui {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), m_reuseIdentifier(std::move(reuseIdentifier)), m_style(style),
      m_content(std::make_shared<View>()) {
    m_content->setFrame(bounds());
    addSubview(m_content);
}

Label& TableViewCell::textLabel() {
    if (!m_text) {
        m_text = std::make_shared<Label>();
        m_text->setTextColor(Color::white(0.95, 1));
        m_content->addSubview(m_text);
        // The new label has no frame of its own yet; the layout pass gives it one.
        setNeedsLayout();
    }
    return *m_text;
}

Label& TableViewCell::detailTextLabel() {
    if (!m_detail) {
        m_detail = std::make_shared<Label>();
        m_detail->setFont(Font::system(m_style == TableViewCellStyle::Subtitle ? 12 : 17));
        m_detail->setTextColor(Color::white(0.65, 1));
        if (m_style == TableViewCellStyle::Value1)
            m_detail->setTextAlignment(TextAlignment::Right);
        m_content->addSubview(m_detail);
        setNeedsLayout();
    }
    return *m_detail;
}

void TableViewCell::setSelected(bool selected, bool) {
    if (selected == m_selected)
        return;
    // Saved only on the change to selected. Together with the early return, this keeps a second
    // select from storing the highlight as the normal colour.
    if (selected)
        m_normalColor = backgroundColor();
    m_selected = selected;
    if (m_selectionStyle == TableViewCellSelectionStyle::Default)
        setBackgroundColor(selected ? m_selectedColor : m_normalColor);
}

// A value cell's detail takes the width its text needs; only where the row is too narrow for both does
// it give way, and then the text keeps its own width up to the share kept for it.
double TableViewCell::valueDetailWidth_(double rowWidth) const {
    // With a row of 290, a text of 200 and a detail of 250, the text keeps min(200, 116) = 116 and
    // the detail gets 290 - 8 - 116 = 166. A detail of 150 would fit whole and leave the text 132.
    const double needed = m_detail ? std::ceil(m_detail->font().measure(m_detail->text()).width) : 0.0;
    const double text = m_text ? std::ceil(m_text->font().measure(m_text->text()).width) : 0.0;
    const double kept = std::min(text, rowWidth * kValueTextShare);
    return std::max(0.0, std::min(needed, rowWidth - kValueGap - kept));
}

void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    m_content->setFrame(b);
    const Rect inner = b.inset({0, 15, 0, 15});
    // A Default cell may still own a detail label if someone asked for it; it is hidden below and
    // the text takes the full row.
    const bool detail = m_detail && m_style != TableViewCellStyle::Default;
    if (m_text) {
        if (detail && m_style == TableViewCellStyle::Subtitle)
            m_text->setFrame({inner.minX(), inner.minY() + 4, inner.width(), inner.height() * 0.55 - 4});
        else if (detail)
            m_text->setFrame({inner.minX(), inner.minY(),
                              inner.width() - valueDetailWidth_(inner.width()) - kValueGap, inner.height()});
        else
            m_text->setFrame(inner);
    }
    if (m_detail) {
        m_detail->setHidden(!detail);
        // For a height of 44 the text covers 4 to 24.2 and the detail 24.2 to 40, which leaves 4
        // free at both ends.
        if (m_style == TableViewCellStyle::Subtitle) {
            m_detail->setFrame({inner.minX(), inner.minY() + inner.height() * 0.55, inner.width(),
                                inner.height() * 0.45 - 4});
        } else {
            const double width = valueDetailWidth_(inner.width());
            m_detail->setFrame({inner.maxX() - width, inner.minY(), width, inner.height()});
        }
    }
}

} // namespace orvane::platform::ui
