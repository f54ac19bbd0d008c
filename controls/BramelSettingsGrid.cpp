/*
 * Fills a table cell with a name and a detail text, and brightens it while it is learning.
 */
#include "controls/BramelSettingsGrid.h"

#include "controls/BramelPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace bramel::settings {

using namespace orvane::platform::ui;

void ConfigureCCCell(TableViewCell& cell, const std::string& name, const std::string& detail, bool learning) {
    cell.textLabel().setText(name);
    cell.detailTextLabel().setText(detail);
    // Both states set both colours, so a reused cell cannot keep the learning look.
    cell.detailTextLabel().setTextColor(BramelColor::normalLabelColor().withAlpha(learning ? 1.0 : 0.5));
    cell.setBackgroundColor(learning ? Color::white(1, 0.16) : Color::clear());
}

} // namespace bramel::settings
