/*
 * Lays out a grid and keeps cells only for the items in sight. Reloading reads the counts from the
 * data source into m_counts, computeSections_ turns them and the layout into m_sections and the
 * content size, and layoutItems_ recycles cells that left the view and shows those that came in.
 * Scrolling runs only the last step, a new size the last two, new data or a new layout all three.
 * Item frames come from m_sections, so it must be computed again whenever counts or layout change.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : View(Rect(0, 0, 50, 50)), m_reuseIdentifier(std::move(reuseIdentifier)),
      m_content(std::make_shared<View>()) {
    addSubview(m_content);
}

void CollectionViewCell::layoutSubviews() {
    m_content->setFrame(bounds());
}

CollectionView::CollectionView(const Rect& frame, FlowLayout layout) : ScrollView(frame), m_layout(layout) {
    ContextMenu::installForItems<IndexPath>(
        *this, [this](Point p) { return indexPathForItem(p); },
        [this](const IndexPath& path) { return frameForItem(path); },
        [this](const IndexPath& path, Point p) -> std::optional<MenuElement> {
            auto d = m_collectionDelegate.lock();
            return d ? d->contextMenuForItem(*this, path, p) : std::nullopt;
        });
}

// Before the first load the layout is only stored, as layoutSubviews will load with it; afterwards
// the sections and headers depend on it and are built anew.
void CollectionView::setLayout(const FlowLayout& layout) {
    m_layout = layout;
    if (m_loaded)
        reloadData();
}

void CollectionView::setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    // Kept here as well for the item calls, which the base class's delegate type does not have;
    // copied before `d` is moved away.
    m_collectionDelegate = d;
    setDelegate(std::move(d));
}

long CollectionView::numberOfItems(long section) const {
    return section >= 0 && section < numberOfSections() ? m_counts[static_cast<std::size_t>(section)] : 0;
}

// Walks `at` along the flow, one entry per section. layoutItems_ indexes m_sections by the section
// count unchecked, so both must stay equal in length.
void CollectionView::computeSections_() {
    m_sections.clear();
    if (m_layout.variableItemSizes && m_layout.scrollDirection == ScrollDirection::Vertical) {
        const EdgeInsets& in = m_layout.sectionInset;
        const double right = bounds().width() - in.right;
        auto d = m_collectionDelegate.lock();
        double at = 0;
        for (long s = 0; s < numberOfSections(); ++s) {
            // The header position is taken before `at` moves past the header and the top inset.
            Section sec{0, 1, 0, {}, at};
            at += m_layout.headerHeight + in.top;
            sec.start = at;
            double x = in.left, lineTop = at, lineHeight = 0;
            for (long i = 0; i < numberOfItems(s); ++i) {
                Size size = m_layout.itemSize;
                if (d)
                    if (auto given = d->sizeForItem(*this, {s, i}))
                        size = *given;
                // Half a unit of slack absorbs rounding. With a width of 320, no insets, spacing
                // 10 and items 100 wide, the third item ends at 320 and stays; the fourth would
                // end at 430 and wraps. The section's first item never wraps, so a too wide one
                // leaves no empty line above it.
                if (i > 0 && x + size.width > right + 0.5) {
                    x = in.left;
                    lineTop += lineHeight + m_layout.minimumLineSpacing;
                    lineHeight = 0;
                    ++sec.lines;
                }
                if (i == 0)
                    sec.lines = 1;
                sec.frames.emplace_back(x, lineTop, size.width, size.height);
                x += size.width + m_layout.minimumInteritemSpacing;
                lineHeight = std::max(lineHeight, size.height);
            }
            at = lineTop + lineHeight + in.bottom;
            m_sections.push_back(std::move(sec));
        }
        setContentSize({bounds().width(), at});
        m_laidOutFor = bounds().size;
        return;
    }
    const bool vertical = m_layout.scrollDirection == ScrollDirection::Vertical;
    const EdgeInsets& in = m_layout.sectionInset;
    const double across =
        vertical ? bounds().width() - in.left - in.right : bounds().height() - in.top - in.bottom;
    const double item = vertical ? m_layout.itemSize.width : m_layout.itemSize.height;
    const double itemAlong = vertical ? m_layout.itemSize.height : m_layout.itemSize.width;
    // The last item needs no gap, hence the spacing added to `across`: width 320, items 50,
    // spacing 10 give 330 / 60 = 5.5, so 5 per line. At least 1, as lines are found by dividing by
    // it; 1e-9 avoids a zero divisor.
    const long perLine =
        std::max(1L, static_cast<long>(std::floor((across + m_layout.minimumInteritemSpacing) /
                                                  std::max(1e-9, item + m_layout.minimumInteritemSpacing))));
    double at = 0;
    for (long s = 0; s < numberOfSections(); ++s) {
        const long n = numberOfItems(s);
        const long lines = (n + perLine - 1) / perLine;
        at += vertical ? in.top : in.left;
        m_sections.push_back({at, perLine, lines, {}, at});
        // Spacing lies between lines only: 3 lines of 50 with spacing 10 take 150 + 20 = 170.
        at += lines > 0 ? static_cast<double>(lines) * itemAlong +
                              static_cast<double>(lines - 1) * m_layout.minimumLineSpacing
                        : 0;
        at += vertical ? in.bottom : in.right;
    }
    setContentSize(vertical ? Size{bounds().width(), at} : Size{at, bounds().height()});
    m_laidOutFor = bounds().size;
}

// Empty for a section not yet in m_sections, as before the first load.
Rect CollectionView::frameForItem(const IndexPath& p) const {
    if (p.section < 0 || p.section >= static_cast<long>(m_sections.size()))
        return {};
    const Section& s = m_sections[static_cast<std::size_t>(p.section)];
    if (m_layout.variableItemSizes && m_layout.scrollDirection == ScrollDirection::Vertical)
        return p.row >= 0 && p.row < static_cast<long>(s.frames.size())
                   ? s.frames[static_cast<std::size_t>(p.row)]
                   : Rect{};
    const long line = p.row / s.perLine, index = p.row % s.perLine;
    const bool vertical = m_layout.scrollDirection == ScrollDirection::Vertical;
    const EdgeInsets& in = m_layout.sectionInset;
    const Size is = m_layout.itemSize;
    // Items of a full line spread over the width, as a flow layout justifies them.
    const double across =
        vertical ? bounds().width() - in.left - in.right : bounds().height() - in.top - in.bottom;
    const double itemAcross = vertical ? is.width : is.height;
    // Space left over widens the gaps: 320 across with 5 items of 50 gives (320 - 250) / 4 = 17.5,
    // so items begin at 0, 67.5, 135 and so on. A short last line keeps the same columns.
    const double gap = s.perLine > 1 ? std::max(m_layout.minimumInteritemSpacing,
                                                (across - itemAcross * static_cast<double>(s.perLine)) /
                                                    static_cast<double>(s.perLine - 1))
                                     : 0.0;
    const double a = (vertical ? in.left : in.top) + static_cast<double>(index) * (itemAcross + gap);
    const double b = s.start + static_cast<double>(line) *
                                   ((vertical ? is.height : is.width) + m_layout.minimumLineSpacing);
    return vertical ? Rect(a, b, is.width, is.height) : Rect(b, a, is.width, is.height);
}

std::optional<IndexPath> CollectionView::indexPathForItem(Point p) const {
    for (long s = 0; s < numberOfSections(); ++s) {
        const long n = numberOfItems(s);
        // Only the lines near the point need a look.
        for (long i = 0; i < n; ++i) {
            const Rect f = frameForItem({s, i});
            if (f.contains(p))
                return IndexPath{s, i};
            const bool vertical = m_layout.scrollDirection == ScrollDirection::Vertical;
            // Items follow the flow, so the rest of this section begins beyond the point too; the
            // next section is still tried.
            if ((vertical ? f.minY() : f.minX()) > (vertical ? p.y : p.x))
                break;
        }
    }
    return std::nullopt;
}

Rect CollectionView::frameForHeader(long section) const {
    if (section < 0 || section >= static_cast<long>(m_sections.size()) || m_layout.headerHeight <= 0)
        return {};
    return {0, m_sections[static_cast<std::size_t>(section)].header, bounds().width(), m_layout.headerHeight};
}

std::shared_ptr<View> CollectionView::headerView(long section) const {
    return section >= 0 && section < static_cast<long>(m_headers.size())
               ? m_headers[static_cast<std::size_t>(section)]
               : nullptr;
}

// The cell is fetched first because recycling drops its path. The delegate hears of it once the
// cell is in the pool.
void CollectionView::recycle_(const IndexPath& path) {
    auto cell = cellForItem(path);
    m_cells.recycle(path);
    if (cell)
        if (auto d = m_collectionDelegate.lock())
            d->didEndDisplayingCell(*this, *cell, path);
}

// Order matters: cells go back under their old paths before the counts change, and sections are
// computed before headers and cells are placed. Without a data source the grid ends up empty.
void CollectionView::reloadData() {
    for (const auto& path : m_cells.visiblePaths())
        recycle_(path);
    m_cells.recycleAll();
    for (auto& h : m_headers)
        if (h)
            h->removeFromSuperview();
    m_headers.clear();
    m_counts.clear();
    if (auto source = m_dataSource.lock()) {
        const long sections = std::max(0L, source->numberOfSections(*this));
        for (long s = 0; s < sections; ++s)
            m_counts.push_back(std::max(0L, source->numberOfItems(*this, s)));
    }
    // A selection outside the new counts is dropped; one that still fits keeps its index path,
    // whatever item is there now.
    if (m_selected &&
        (m_selected->section >= numberOfSections() || m_selected->row >= numberOfItems(m_selected->section)))
        m_selected.reset();
    m_loaded = true;
    computeSections_();
    if (auto source = m_dataSource.lock(); source && m_layout.headerHeight > 0) {
        for (long s = 0; s < numberOfSections(); ++s) {
            auto header = source->headerForSection(*this, s);
            if (header)
                addSubview(header);
            // Null headers are stored too, so that the index in m_headers stays the section
            // number.
            m_headers.push_back(std::move(header));
        }
    }
    layoutItems_();
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier) {
    return m_cells.dequeue(identifier);
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& path) const {
    return m_cells.visible(path);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    return m_cells.visiblePaths();
}

std::size_t CollectionView::liveCellCount() const {
    return m_cells.liveCount();
}

// The first pass loads the data; later ones act only on a new size, since items per line depend on
// it.
void CollectionView::layoutSubviews() {
    if (!m_loaded)
        reloadData();
    else if (!(m_laidOutFor == bounds().size)) {
        computeSections_();
        layoutItems_();
    }
}

// Recycles before it shows, so that cells just freed are in the pool when the data source wants
// one for an item coming into sight.
void CollectionView::layoutItems_() {
    if (!m_loaded)
        return;
    const Rect view = bounds();
    auto inSight = [&](const Rect& f) { return !view.intersection(f).isEmpty(); };
    // visiblePaths returns a copy, so recycle_ may erase from the map during the loop. Paths the
    // counts no longer cover go as well.
    for (auto& path : m_cells.visiblePaths())
        if (path.section >= numberOfSections() || path.row >= numberOfItems(path.section) ||
            !inSight(frameForItem(path)))
            recycle_(path);
    for (long s = 0; s < static_cast<long>(m_headers.size()); ++s)
        if (m_headers[static_cast<std::size_t>(s)])
            m_headers[static_cast<std::size_t>(s)]->setFrame(frameForHeader(s));
    auto source = m_dataSource.lock();
    if (!source)
        return;
    if (m_layout.variableItemSizes && vertical_()) {
        for (long s = 0; s < numberOfSections(); ++s) {
            for (long i = 0; i < numberOfItems(s); ++i) {
                const IndexPath path{s, i};
                const Rect f = frameForItem(path);
                // Frames run line by line downwards, so nothing later in this section can be in
                // sight.
                if (f.minY() > view.maxY())
                    break;
                if (!inSight(f))
                    continue;
                showCell_(*source, path, f);
            }
        }
        return;
    }
    const bool vertical = m_layout.scrollDirection == ScrollDirection::Vertical;
    const double lineStep =
        (vertical ? m_layout.itemSize.height : m_layout.itemSize.width) + m_layout.minimumLineSpacing;
    for (long s = 0; s < numberOfSections(); ++s) {
        const Section& sec = m_sections[static_cast<std::size_t>(s)];
        const double lo = vertical ? view.minY() : view.minX(), hi = vertical ? view.maxY() : view.maxX();
        // Lines in sight, one either side; items without a size (all lines in one place) are all in sight.
        long firstLine = 0, lastLine = sec.lines - 1;
        if (lineStep > 0 && std::isfinite(lo) && std::isfinite(hi)) {
            const double lines = static_cast<double>(sec.lines);
            firstLine =
                static_cast<long>(std::clamp(std::floor((lo - sec.start) / lineStep) - 1, 0.0, lines));
            lastLine =
                std::min(sec.lines - 1,
                         static_cast<long>(std::clamp(std::ceil((hi - sec.start) / lineStep), -1.0, lines)));
        }
        for (long line = firstLine; line <= lastLine; ++line) {
            for (long i = line * sec.perLine; i < std::min(numberOfItems(s), (line + 1) * sec.perLine); ++i) {
                const IndexPath path{s, i};
                const Rect f = frameForItem(path);
                if (!inSight(f))
                    continue;
                showCell_(*source, path, f);
            }
        }
    }
}

// A cell already shown is only moved. A new one is entered in m_cells, marked and placed before
// the delegate is told, so cellForItem finds it by then. If the source gives none, the place stays
// empty and the next pass asks again.
void CollectionView::showCell_(CollectionViewDataSource& source, const IndexPath& path, const Rect& f) {
    auto cell = cellForItem(path);
    if (!cell) {
        cell = source.cellForItem(*this, path);
        if (!cell)
            return;
        m_cells.show(path, cell);
        addSubview(cell);
        cell->setSelected(m_selected && *m_selected == path);
        cell->setFrame(f);
        if (auto d = m_collectionDelegate.lock())
            d->willDisplayCell(*this, *cell, path);
    }
    cell->setFrame(f);
}

// Does not tell the delegate; tapped does that. A path outside the counts ends with no selection,
// and an item out of sight is marked when showCell_ brings in its cell.
void CollectionView::selectItem(const std::optional<IndexPath>& path, bool animated,
                                CollectionScrollPosition position) {
    if (m_selected)
        if (auto c = cellForItem(*m_selected))
            c->setSelected(false);
    m_selected = path;
    if (!path)
        return;
    if (path->section < 0 || path->section >= numberOfSections() || path->row < 0 ||
        path->row >= numberOfItems(path->section)) {
        m_selected.reset();
        return;
    }
    if (auto c = cellForItem(*path))
        c->setSelected(true);
    if (position != CollectionScrollPosition::None)
        scrollToItem(*path, position, animated);
}

// Each position but None changes one axis and keeps the other. Centred, an item with midY 500 in a
// view 400 high gives y = 300, before clamping.
void CollectionView::scrollToItem(const IndexPath& path, CollectionScrollPosition position, bool animated) {
    const Rect f = frameForItem(path);
    const Rect b = bounds();
    Point o = contentOffset();
    switch (position) {
    case CollectionScrollPosition::Top:
        o.y = f.minY();
        break;
    case CollectionScrollPosition::CenteredVertically:
        o.y = f.midY() - b.height() / 2;
        break;
    case CollectionScrollPosition::Bottom:
        o.y = f.maxY() - b.height();
        break;
    case CollectionScrollPosition::Left:
        o.x = f.minX();
        break;
    case CollectionScrollPosition::CenteredHorizontally:
        o.x = f.midX() - b.width() / 2;
        break;
    case CollectionScrollPosition::Right:
        o.x = f.maxX() - b.width();
        break;
    case CollectionScrollPosition::None:
        scrollRectToVisible(f, animated);
        return;
    }
    setContentOffset(clampedOffset(o), animated);
}

void CollectionView::tapped(Point p) {
    const auto path = indexPathForItem(p);
    if (!path)
        return;
    // Selected before the delegate is called, so the delegate already sees the new selection. A
    // repeated tap is reported again.
    selectItem(path, false, CollectionScrollPosition::None);
    if (auto d = m_collectionDelegate.lock())
        d->didSelectItem(*this, *path);
}

} // namespace orvane::platform::ui
