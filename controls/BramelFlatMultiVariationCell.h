// The table cell of the program and variation lists of the flat sample-instrument panel: a framed
// background and a glowing digital-looking label, coloured by the selected state.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class BramelFlatMultiVariationCell : public orvane::platform::ui::TableViewCell {
public:
    BramelFlatMultiVariationCell(orvane::platform::ui::TableViewCellStyle style, std::string reuseIdentifier);

    orvane::platform::ui::View& cellView() { return *m_cellView; }
    orvane::platform::ui::Label& cellLabel() { return *m_cellLabel; }
    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;

private:
    std::shared_ptr<orvane::platform::ui::View> m_cellView;
    std::shared_ptr<orvane::platform::ui::Label> m_cellLabel;
};
