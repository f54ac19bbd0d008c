/*
 * Shows a layer's variations in a table and loads the one that is tapped. Row numbers are indices
 * into the variation filter throughout, from counting and naming rows to selecting and loading
 * them. Layer and view may arrive in either order: setProgramLayer works without a table, and the
 * first layout with a real size loads the rows and selects the current one.
 */
#include "app/panels/BramelVariationViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/BramelPalette.h"
#include "controls/BramelTouchPanel.h"
#include "core/program/ProgramQuery.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {
constexpr const char* kCellIdentifier = "Cell";
}

BramelVariationViewController::BramelVariationViewController() {
    setTitle("Variation");
    setPreferredContentSize(Size{kWidth, retrieveTableViewRowHeight()});
}

BramelVariationViewController::~BramelVariationViewController() {
    m_programLayer = nullptr;
    m_tableView.reset();
}

Color BramelVariationViewController::retrieveBackgroundColor() {
    return Color::rgb255(28, 28, 30);
}

void BramelVariationViewController::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    if (layer == m_programLayer)
        return;
    m_programLayer = layer;
    // A filter given through setFilter beforehand wins over the layer's own.
    if (m_programLayer && !m_filter)
        m_filter = m_programLayer->GetVariationProgramFilter();
    // The height is held between one and eight rows of 42: an empty list gives 42, five variations
    // give 210 and twenty give 336.
    const int rows = std::clamp(rowCount_(), 1, kVisibleRows);
    setPreferredContentSize(Size{kWidth, rows * retrieveTableViewRowHeight()});
    updateVariationSelection();
}

int BramelVariationViewController::rowCount_() const {
    if (!m_programLayer || !m_filter)
        return 0;
    return m_programLayer->GetProgramCount(m_filter);
}

// A result of 0 can mean the first row, no match, or no layer or filter at all, so callers can't
// use it to tell whether something was found.
std::int64_t BramelVariationViewController::findVariationIndex() const {
    if (!m_programLayer || !m_filter)
        return 0;
    const std::string name = m_programLayer->GetCurrentProgramDescriptor().Program.VariationName;
    const int found = m_programLayer->FindProgram(m_filter, vesk::uilayer::VariationNameQuery(name));
    return found < 0 ? 0 : found;
}

void BramelVariationViewController::updateVariationSelection() {
    m_variationIndex = findVariationIndex();
    // Before viewDidLoad only the index is stored. An empty table also stops here, as index 0 is
    // not below a row count of 0.
    if (!m_tableView || m_variationIndex >= m_tableView->numberOfRows(0))
        return;
    m_tableView->selectRow(IndexPath{0, static_cast<long>(m_variationIndex)}, false, ScrollPosition::Middle);
}

void BramelVariationViewController::loadView() {
    setView(std::make_shared<BramelPopoverRootView>());
}

void BramelVariationViewController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    view()->setBackgroundColor(retrieveBackgroundColor());
    m_tableView = std::make_shared<TableView>();
    m_tableView->setRowHeight(retrieveTableViewRowHeight());
    // shared_from_this needs the controller to be held by a shared_ptr already. The table gets
    // weak pointers because the controller owns the table, and strong ones would keep both alive
    // forever.
    auto self = std::static_pointer_cast<BramelVariationViewController>(shared_from_this());
    m_tableView->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_tableView->setTableDelegate(std::weak_ptr<TableViewDelegate>(self));
    view()->addSubview(m_tableView);
}

void BramelVariationViewController::viewWillLayoutSubviews() {
    const Rect frame = view()->safeAreaRect();
    m_tableView->setFrame(frame);
    // Rows are loaded before the selection, which checks the table's row count. The flag limits
    // this to the first layout with a real size, so later layouts only resize the table and leave
    // the user's scroll position alone.
    if (!m_layouted && frame.width() > 0 && frame.height() > 0) {
        m_tableView->reloadData();
        updateVariationSelection();
        m_layouted = true;
    }
}

long BramelVariationViewController::numberOfRows(TableView&, long section) {
    return section == 0 ? rowCount_() : 0;
}

std::shared_ptr<TableViewCell> BramelVariationViewController::cellForRow(TableView& table,
                                                                         const IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel().setFont(BramelFont::defaultFontOfSize(18));
    cell->textLabel().setTextColor(BramelColor::normalLabelColor());
    std::string name;
    // A positive row count also proves that layer and filter are set. A row past the end gets an
    // empty text, which clears whatever a reused cell showed before.
    if (rowCount_() > 0 && path.row < rowCount_())
        name = m_programLayer->GetProgramDescriptor(m_filter, static_cast<std::int32_t>(path.row))
                   .Program.VariationName;
    cell->textLabel().setText(name);
    return cell;
}

void BramelVariationViewController::didSelectRow(TableView&, const IndexPath& path) {
    if (m_programLayer && m_filter)
        m_programLayer->LoadProgram(m_filter, static_cast<std::int32_t>(path.row));
}

} // namespace vesk::bramel
