// A row of a table: a content view over the cell's bounds and a selected state that subclasses colour.
#pragma once

#include "platform/ui/View.h"

#include <string>

namespace orvane::platform::ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Default };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView() { return *m_content; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { m_selectionStyle = s; }

    void layoutSubviews() override;

private:
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_content;
    bool m_selected = false;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
};

}  // namespace orvane::platform::ui
