// What the settings popovers of the app and of the plug-in share: the grid their rows sit in (cells of
// a label and a control, two columns) and the look of a row of the control-change lists.
#pragma once

#include "platform/ui/Geometry.h"

#include <string>

namespace orvane::platform::ui {
class TableViewCell;
}

namespace bramel::settings {

inline constexpr double kGridColumnWidth = 220.0;
inline constexpr double kGridRowHeight = 52.0;
inline constexpr double kGridLabelWidth = 84.0;
inline constexpr double kGridControlHeight = 40.0;
inline constexpr double kGridControlGap = 10.0;
inline constexpr double kGridControlWidth = 100.0;

// The label frame of the cell (column, row) inside the content insets.
inline orvane::platform::ui::Rect GridLabelFrame(int column, int row,
                                                 const orvane::platform::ui::EdgeInsets& insets) {
    return {double(column) * kGridColumnWidth + insets.left, double(row) * kGridRowHeight + insets.top,
            kGridLabelWidth, kGridControlHeight};
}

// The control frame beside the label frame of the same cell.
inline orvane::platform::ui::Rect GridControlFrame(int column, int row,
                                                   const orvane::platform::ui::EdgeInsets& insets) {
    const orvane::platform::ui::Rect label = GridLabelFrame(column, row, insets);
    return {label.maxX() + kGridControlGap, label.minY(), kGridControlWidth, label.height()};
}

// A row of a control-change list: the parameter's name, the assignment text beside it (bright on the
// row that is learning, dimmed elsewhere) and the learning row's highlight.
void ConfigureCCCell(orvane::platform::ui::TableViewCell& cell, const std::string& name,
                     const std::string& detail, bool learning);

} // namespace bramel::settings
