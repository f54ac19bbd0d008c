/*
 * Lists the names of one effect library in a single-section table and reports the tapped row. The
 * presenter sets library, mode, index and delegate first, and the library also decides the
 * popover's size. Loading builds the table, and the first layout with a real size fills it and
 * scrolls to the chosen row. A tap stores the row before the delegate is called, so the delegate
 * reads the choice back from the list.
 */
#include "app/mainwindow/BramelMasterFxTypeViewController.h"

#include "controls/BramelPalette.h"
#include "controls/BramelTouchPanel.h"
#include "effects/catalogue/SampleLibrary.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {
constexpr const char* kCellIdentifier = "MasterFxCell";
}

std::shared_ptr<BramelMasterFxTypeViewController> BramelMasterFxTypeViewController::create() {
    return std::make_shared<BramelMasterFxTypeViewController>();
}

void BramelMasterFxTypeViewController::setLibrary(vesk::morv::SampleLibrary* library) {
    m_library = library;
    // One row per effect, so the height follows the library: 23 effects give 23 * 42 = 966 points,
    // a null library gives 0.
    setPreferredContentSize(Size{kWidth, kRowHeight * retrieveNumberOfEffects()});
}

int BramelMasterFxTypeViewController::retrieveNumberOfEffects() const {
    if (m_library == nullptr)
        return 0;
    int count = 0;
    // The categories are added up because the table shows them as one flat run of rows; the row
    // number goes to getSampleName unchanged.
    for (int c = 0; c < m_library->numberOfSampleCategories(); ++c)
        count += m_library->numberOfSamples(c);
    return count;
}

void BramelMasterFxTypeViewController::loadView() {
    setView(std::make_shared<BramelPopoverRootView>());
}

void BramelMasterFxTypeViewController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    view()->setBackgroundColor(BramelColor::backgroundColor());
    m_tableView = std::make_shared<TableView>();
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setSeparatorColor(Color::clear());
    // The table is owned here and gets weak pointers back, so the two do not keep each other
    // alive. shared_from_this needs an object held by a shared_ptr, as create() makes it.
    auto self = std::static_pointer_cast<BramelMasterFxTypeViewController>(shared_from_this());
    m_tableView->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_tableView->setTableDelegate(std::weak_ptr<TableViewDelegate>(self));
    view()->addSubview(m_tableView);
}

void BramelMasterFxTypeViewController::viewWillLayoutSubviews() {
    const Rect frame = view()->safeAreaRect();
    m_tableView->setFrame(frame);
    // Later layouts just resize the table; reloading there would throw the user's scroll position
    // back to the chosen row.
    if (!m_layouted && frame.width() > 0 && frame.height() > 0) {
        m_tableView->reloadData();
        updateFxSelection();
        m_layouted = true;
    }
}

void BramelMasterFxTypeViewController::updateFxSelection() {
    if (!m_tableView || m_fxIndex < 0 || m_fxIndex >= retrieveNumberOfEffects())
        return;
    m_tableView->selectRow(IndexPath{0, m_fxIndex}, false, ScrollPosition::Middle);
}

long BramelMasterFxTypeViewController::numberOfRows(TableView&, long) {
    return retrieveNumberOfEffects();
}

std::shared_ptr<TableViewCell> BramelMasterFxTypeViewController::cellForRow(TableView& table,
                                                                            const IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->textLabel().setFont(BramelFont::defaultFontOfSize(18));
        cell->textLabel().setTextAlignment(TextAlignment::Center);
        cell->textLabel().setAdjustsFontSizeToFitWidth(true);
    }
    cell->textLabel().setText(m_library ? m_library->getSampleName(static_cast<int>(path.row))
                                        : std::string());
    return cell;
}

void BramelMasterFxTypeViewController::didSelectRow(TableView&, const IndexPath& path) {
    m_fxIndex = static_cast<int>(path.row);
    if (auto d = m_delegate.lock())
        d->fxChanged(*this);
}

} // namespace vesk::bramel
