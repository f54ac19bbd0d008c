/*
 * Draws a list cell as a framed view with one label inside it, both placed in the cell's content
 * view. The constructor sets what stays fixed, such as frame, font and glow colour;
 * layoutSubviews() fits both views to the cell's current size, and setSelected() switches fill,
 * text colour and glow. Until the first setSelected() call the fill stays clear.
 */
#include "controls/BramelFlatMultiVariationCell.h"

using namespace orvane::platform::ui;

namespace {
const Color kFrameColor = Color::rgb255(34, 91, 124, 1);
const Color kLabelColor = Color::rgb255(31, 91, 124, 1);
const Color kGlowColor = Color::rgb255(16, 60, 83, 1);
const Color kSelectedFill = Color::rgb255(34, 91, 124, 1);
const Color kNormalFill = Color::rgb255(94, 172, 204, 1);
const Color kSelectedText = Color::rgb255(152, 228, 238, 1);
constexpr double kGlowOpacity = 0.6;
// Takes over from the constructor's 0.6 once setSelected(false) has run.
constexpr double kGlowOpacityUnselected = 0.9;
constexpr double kGlowRadius = 4.0;
} // namespace

BramelFlatMultiVariationCell::BramelFlatMultiVariationCell(TableViewCellStyle style,
                                                           std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setBackgroundColor(Color::clear());
    m_cellView = std::make_shared<View>(bounds());
    m_cellView->setBackgroundColor(Color::clear());
    m_cellView->layer().setBorderWidth(1);
    m_cellView->layer().setBorderColor(kFrameColor);
    m_cellView->layer().setCornerRadius(1.5);
    // The label is shifted by 10 points but not narrowed, so clipping cuts off what passes the
    // right edge.
    m_cellView->setClipsToBounds(true);
    m_cellLabel = std::make_shared<Label>(m_cellView->bounds().offsetBy(10, 0));
    m_cellLabel->setFont(Font::named("New X Digital tfb", 8));
    m_cellLabel->setTextColor(kLabelColor);
    m_cellLabel->setBackgroundColor(Color::clear());
    m_cellLabel->layer().setShadow(kGlowColor, kGlowOpacity, {0, 0}, kGlowRadius);
    m_cellView->addSubview(m_cellLabel);
    contentView().addSubview(m_cellView);
}

void BramelFlatMultiVariationCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect b = bounds();
    // Leaves 2 points free above and below: a cell 44 points high gets a frame of 40, and
    // neighbouring frames stand 4 points apart.
    m_cellView->setFrame({b.minX(), b.minY() + 2, b.width(), b.height() - 4});
    // The label grows with the cell.
    m_cellLabel->setFrame(m_cellView->bounds().offsetBy(10, 0));
}

void BramelFlatMultiVariationCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    m_cellView->setBackgroundColor(selected ? kSelectedFill : kNormalFill);
    m_cellLabel->setTextColor(selected ? kSelectedText : kLabelColor);
    // Opacity 0 hides the glow but leaves its colour and radius in place for the next deselection.
    m_cellLabel->layer().setShadowOpacity(selected ? 0 : kGlowOpacityUnselected);
}
