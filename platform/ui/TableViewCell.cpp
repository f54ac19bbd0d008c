#include "platform/ui/TableViewCell.h"

namespace orvane::platform::ui {

TableViewCell::TableViewCell(TableViewCellStyle, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), m_reuseIdentifier(std::move(reuseIdentifier)), m_content(std::make_shared<View>()) {
    m_content->setFrame(bounds());
    addSubview(m_content);
}

void TableViewCell::setSelected(bool selected, bool) { m_selected = selected; }

void TableViewCell::layoutSubviews() { m_content->setFrame(bounds()); }

}  // namespace orvane::platform::ui
