// A row of a table: a content view over the cell's bounds, a text label (and a detail label for the
// styles that have one), a selected state shown with a background colour, and a hook before reuse.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace orvane::platform::ui {

class Label;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Default };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    TableViewCellStyle style() const { return m_style; }
    View& contentView() { return *m_content; }
    // The title, and the detail text of the Value1, Value2 and Subtitle styles (made on first use).
    Label& textLabel();
    Label& detailTextLabel();
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { m_selectionStyle = s; }
    // The colour behind a selected cell (Default selection style).
    void setSelectedBackgroundColor(const Color& c) { m_selectedColor = c; }
    // Called when the table hands the cell out again: clears the selection; subclasses reset more.
    virtual void prepareForReuse() { setSelected(false, false); }

    void layoutSubviews() override;

    // In a value cell: the space between text and detail, and the share of the row the text keeps when
    // both do not fit.
    static constexpr double kValueGap = 8.0;
    static constexpr double kValueTextShare = 0.4;

private:
    double valueDetailWidth_(double rowWidth) const;

    std::string m_reuseIdentifier;
    TableViewCellStyle m_style;
    std::shared_ptr<View> m_content;
    std::shared_ptr<Label> m_text;
    std::shared_ptr<Label> m_detail;
    bool m_selected = false;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    Color m_selectedColor = Color::rgb255(0, 122, 255, 0.35);
    Color m_normalColor;
};

} // namespace orvane::platform::ui
