/*
 * Shows a list of labelled values as a grid of square cells and reports the one that is touched.
 * Loading the view creates the grid and makes this controller its data source and delegate; each
 * layout pass then fits the grid to the safe area and works out the cell size again. On appearing,
 * the stored value is looked up to find the row to mark. A touch goes the other way, from row to
 * value and on to the delegate.
 */
#include "app/widgets/IZTCollectionViewController.h"

#include "app/widgets/CustomPresentationController.h"
#include "controls/BramelPalette.h"

#include <algorithm>

using namespace orvane::platform::ui;

namespace {

constexpr double kTitleFontSize = 14.0;
constexpr long kTitleLines = 2;
constexpr double kMinimumScale = 0.5;

} // namespace

IZTCollectionViewCell::IZTCollectionViewCell()
    : CollectionViewCell(IZTCollectionViewController::kReuseIdentifier) {
    m_titleLabel = std::make_shared<Label>(bounds());
    m_titleLabel->setFont(BramelFont::defaultFontOfSize(kTitleFontSize));
    m_titleLabel->setTextColor(BramelColor::normalLabelColor());
    m_titleLabel->setNumberOfLines(kTitleLines);
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumScaleFactor(kMinimumScale);
    m_titleLabel->setUserInteractionEnabled(false);
    contentView().addSubview(m_titleLabel);
    setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1));
}

void IZTCollectionViewCell::setSelected(bool selected) {
    CollectionViewCell::setSelected(selected);
    // The background colour is what shows the selection, so it is set in both directions; a cell
    // that is deselected gets its dark colour back.
    setBackgroundColor(selected ? BramelColor::touchViewHiliteColor()
                                : BramelColor::darkerBackgroundColorWithAlpha(1));
}

void IZTCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    m_titleLabel->setFrame(contentView().bounds());
}

IZTCollectionViewController::IZTCollectionViewController(std::vector<IZTCollectionItem> datasource, long tag)
    : m_datasource(std::move(datasource)), m_tag(tag), m_numberOfItemsInRow(6) {}

Rect IZTCollectionViewController::safeArea() const {
    // view() cannot be called on a const object, so the const is cast away for this read.
    auto* self = const_cast<IZTCollectionViewController*>(this);
    return self->view()->safeAreaRect();
}

void IZTCollectionViewController::viewDidLoad() {
    FlowLayout layout;
    layout.minimumLineSpacing = kSpacing;
    layout.minimumInteritemSpacing = kSpacing;
    m_collectionView = std::make_shared<CollectionView>(safeArea(), layout);
    m_collectionView->setBackgroundColor(BramelColor::backgroundColor());
    // shared_from_this needs the controller to be owned by a shared_ptr already; otherwise it
    // throws. The grid gets weak references, so it does not keep its own controller alive.
    auto self = std::static_pointer_cast<IZTCollectionViewController>(shared_from_this());
    m_collectionView->setDataSource(std::weak_ptr<CollectionViewDataSource>(self));
    m_collectionView->setCollectionDelegate(std::weak_ptr<CollectionViewDelegate>(self));
    view()->addSubview(m_collectionView);
    orvane::app::widgets::runWillLayoutWithView(*this);
}

void IZTCollectionViewController::viewWillLayoutSubviews() {
    if (!m_collectionView)
        return;
    const Rect safe = safeArea();
    m_collectionView->setFrame(safe);
    // Treats zero or a negative count as one, which avoids dividing by zero below.
    const long perRow = std::max(1L, m_numberOfItemsInRow);
    // Takes off one spacing per cell, although a row has one gap fewer. At width 300 with 6 per
    // row the side is (300 - 6) / 6 = 49; six cells and five gaps take 299, so the sixth still
    // fits.
    const double side = (safe.width() - kSpacing * static_cast<double>(perRow)) / static_cast<double>(perRow);
    FlowLayout layout = m_collectionView->layout();
    layout.itemSize = {side, side};
    m_collectionView->setLayout(layout);
}

std::shared_ptr<CollectionViewCell> IZTCollectionViewController::cellForItem(CollectionView& view,
                                                                             const IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<IZTCollectionViewCell>(view.dequeueReusableCell(kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<IZTCollectionViewCell>();
    if (path.row >= 0 && path.row < static_cast<long>(m_datasource.size()))
        cell->titleLabel().setText(m_datasource[static_cast<std::size_t>(path.row)].title);
    return cell;
}

void IZTCollectionViewController::viewDidAppear(bool) {
    if (!m_collectionView)
        return;
    // The grid is laid out before the current item is marked and scrolled to.
    viewWillLayoutSubviews();
    m_collectionView->layoutIfNeeded();
    // If several items share the value, the first one is marked.
    const auto found = std::find_if(m_datasource.begin(), m_datasource.end(),
                                    [this](const IZTCollectionItem& item) { return item.value == m_value; });
    if (found == m_datasource.end()) {
        // The value is not in the list, so any earlier mark is cleared.
        m_collectionView->selectItem(std::nullopt, false, CollectionScrollPosition::None);
        return;
    }
    m_collectionView->selectItem(IndexPath{0, found - m_datasource.begin()}, true,
                                 CollectionScrollPosition::CenteredVertically);
}

void IZTCollectionViewController::didSelectItem(CollectionView&, const IndexPath& path) {
    if (path.row < 0 || path.row >= static_cast<long>(m_datasource.size()))
        return;
    // Stored before the delegate is called, because the delegate reads the new value from the
    // picker. Without a delegate the value is still kept.
    m_value = m_datasource[static_cast<std::size_t>(path.row)].value;
    if (auto d = m_delegate.lock())
        d->iztCollectionViewControllerValueSelected(*this);
}
