/*
 * Lays out rows and headers by arithmetic over cached counts and titles, and keeps cells just for
 * what is in sight. reloadData fills the caches from the data source; layoutRows_ then runs on
 * each layout and scroll, recycling cells that left and asking for those that came in. Touches are
 * sorted into scrolling or swiping once they have moved far enough, and a swipe slides one row
 * aside over a strip of action buttons. The geometry is only as fresh as the last reload, so
 * changed data needs reloadData before rows are addressed.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

TableView::TableView(const Rect& frame) : ScrollView(frame) {
    // The callbacks look up the delegate at the time of the press, so it may be set, replaced or
    // gone after construction.
    ContextMenu::installForItems<IndexPath>(
        *this, [this](Point p) { return indexPathForRow(p); },
        [this](const IndexPath& path) { return rectForRow(path); },
        [this](const IndexPath& path, Point p) -> std::optional<MenuElement> {
            auto d = m_tableDelegate.lock();
            return d ? d->contextMenuForRow(*this, path, p) : std::nullopt;
        });
}

// One object serves both roles: it is kept here for the row calls and handed to the scroll view
// for the scrolling calls.
void TableView::setTableDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    m_tableDelegate = delegate;
    setDelegate(std::move(delegate));
}

void TableView::setRowHeight(double h) {
    // Zero is refused because indexPathForRow and layoutRows_ divide by the row height. Before the
    // first load the height is just stored, and the first layout uses it.
    if (h <= 0 || h == m_rowHeight)
        return;
    m_rowHeight = h;
    if (m_loaded)
        reloadData();
}

void TableView::setSectionHeaderHeight(double h) {
    if (h < 0 || h == m_headerHeight)
        return;
    m_headerHeight = h;
    if (m_loaded)
        reloadData();
}

long TableView::numberOfRows(long section) const {
    return section >= 0 && section < numberOfSections() ? m_rowCounts[static_cast<std::size_t>(section)] : 0;
}

// A section with an empty title has no header space, so layoutRows_ does not ask for its header
// view either.
double TableView::headerHeightOf_(long section) const {
    return section >= 0 && section < numberOfSections() &&
                   !m_headerTitles[static_cast<std::size_t>(section)].empty()
               ? m_headerHeight
               : 0.0;
}

// With rows of 44 and headers of 28, a titled first section of 3 rows puts section 1 at 28 + 132 =
// 160. Passing numberOfSections() gives the height of the whole content.
double TableView::sectionTop_(long section) const {
    double y = 0;
    for (long s = 0; s < section && s < numberOfSections(); ++s)
        y += headerHeightOf_(s) + m_rowHeight * static_cast<double>(numberOfRows(s));
    return y;
}

Rect TableView::rectForHeader(long section) const {
    return {0, sectionTop_(section), bounds().width(), headerHeightOf_(section)};
}

Rect TableView::rectForRow(const IndexPath& p) const {
    return {0, sectionTop_(p.section) + headerHeightOf_(p.section) + m_rowHeight * static_cast<double>(p.row),
            bounds().width(), m_rowHeight};
}

// A point on a header or below the last row gives none. With a 28 high header, y = 100 falls in
// row (100 - 28) / 44 = 1.6, cut to row 1.
std::optional<IndexPath> TableView::indexPathForRow(Point p) const {
    if (p.x < 0 || p.x >= bounds().width() || p.y < 0)
        return std::nullopt;
    double y = 0;
    for (long s = 0; s < numberOfSections(); ++s) {
        y += headerHeightOf_(s);
        const double rows = m_rowHeight * static_cast<double>(numberOfRows(s));
        if (p.y >= y && p.y < y + rows)
            return IndexPath{s, static_cast<long>((p.y - y) / m_rowHeight)};
        y += rows;
    }
    return std::nullopt;
}

void TableView::reloadData() {
    auto source = m_dataSource.lock();
    // Closing a swipe lays the rows out again, so it must come before the counts are cleared,
    // while the old paths still match them.
    closeSwipe();
    m_cells.recycleAll();
    m_rowCounts.clear();
    m_headerTitles.clear();
    if (source) {
        const long sections = std::max(0L, source->numberOfSections(*this));
        for (long s = 0; s < sections; ++s) {
            // Negative counts become zero, so the sums and loops over rows never run backwards.
            m_rowCounts.push_back(std::max(0L, source->numberOfRows(*this, s)));
            m_headerTitles.push_back(source->titleForHeader(*this, s));
        }
    }
    for (auto& [s, header] : m_headers)
        header->removeFromSuperview();
    m_headers.clear();
    // The selection is kept by position, not by content: after an insertion above it, the same
    // path names another row.
    if (m_selected &&
        (m_selected->section >= numberOfSections() || m_selected->row >= numberOfRows(m_selected->section)))
        m_selected.reset();
    // Must be set before layoutRows_, which does nothing until the table is loaded.
    m_loaded = true;
    setContentSize({bounds().width(), sectionTop_(numberOfSections())});
    layoutRows_();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    return m_cells.dequeue(identifier);
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& path) const {
    return m_cells.visible(path);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [p, c] : m_cells.visibleCells())
        cells.push_back(c);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    return m_cells.visiblePaths();
}

std::size_t TableView::liveCellCount() const {
    return m_cells.liveCount();
}

// The first layout loads the data. Later ones reuse the cached counts and refresh the content
// size, as the width may have changed.
void TableView::layoutSubviews() {
    if (!m_loaded)
        reloadData();
    else {
        setContentSize({bounds().width(), sectionTop_(numberOfSections())});
        layoutRows_();
    }
}

void TableView::layoutRows_() {
    if (!m_loaded)
        return;
    auto source = m_dataSource.lock();
    const Rect b = bounds();
    const double top = b.minY(), bottom = b.maxY();
    // Rows out of sight go to the pools first, so the rows coming in can take their cells.
    for (auto& path : m_cells.visiblePaths()) {
        const Rect r = rectForRow(path);
        // The swiped row keeps its cell even out of sight, so that closing the swipe can still put
        // that cell back in place.
        if (r.maxY() <= top || r.minY() >= bottom || path.section >= numberOfSections() ||
            path.row >= numberOfRows(path.section))
            if (!(m_swipeRow && *m_swipeRow == path))
                m_cells.recycle(path);
    }
    for (long s = 0; s < numberOfSections(); ++s) {
        const Rect h = rectForHeader(s);
        const bool headerInSight = h.height() > 0 && h.maxY() > top && h.minY() < bottom;
        if (headerInSight) {
            // The reference creates an empty entry that is filled just below. The view stays in
            // the map until its header leaves the sight, so the source is asked again when it
            // returns.
            auto& label = m_headers[s];
            if (!label && source)
                label = source->viewForHeader(*this, s);
            if (!label) {
                auto title = std::make_shared<Label>();
                title->setText(m_headerTitles[static_cast<std::size_t>(s)]);
                title->setFont(Font::boldSystem(14));
                title->setTextColor(Color::white(0.85, 1));
                title->setBackgroundColor(Color::white(0.2, 0.9));
                label = title;
            }
            if (label->superview() != this)
                addSubview(label);
            label->setFrame({h.minX(), h.minY(), h.width(), h.height()});
        } else if (auto it = m_headers.find(s); it != m_headers.end()) {
            it->second->removeFromSuperview();
            m_headers.erase(it);
        }
        const double rowsTop = h.maxY();
        const long count = numberOfRows(s);
        if (count == 0 || !source)
            continue;
        // Narrows the loop to the rows near the sight, so its cost does not grow with the section.
        // With rows starting at 28 and a sight of 100 to 300, first is 1 and last is 7; row 7
        // starts at 336 and is dropped by the exact check below.
        const long first = std::max(0L, static_cast<long>(std::floor((top - rowsTop) / m_rowHeight)));
        const long last = std::min(count - 1, static_cast<long>(std::ceil((bottom - rowsTop) / m_rowHeight)));
        for (long r = first; r <= last; ++r) {
            const IndexPath path{s, r};
            const Rect rr = rectForRow(path);
            if (rr.maxY() <= top || rr.minY() >= bottom)
                continue;
            auto cell = cellForRow(path);
            if (!cell) {
                cell = source->cellForRow(*this, path);
                if (!cell)
                    continue;
                m_cells.show(path, cell);
                insertSubview(cell, 0);
                // A reused cell may still show the selection of the row it had before, so the
                // state is set either way.
                cell->setSelected(m_selected && *m_selected == path, false);
            }
            // Keeps a swiped row shifted when a layout or scroll happens while its actions show.
            const double shift = m_swipeRow && *m_swipeRow == path ? -m_reveal : 0.0;
            cell->setFrame(rr.offsetBy(shift, 0));
        }
    }
    // Headers stay above the rows.
    for (auto& [s, label] : m_headers)
        bringSubviewToFront(*label);
}

// The old selection is cleared first, also when the new path turns out to be invalid. An empty
// path just deselects, and before the first load each path is out of range.
void TableView::selectRow(const std::optional<IndexPath>& path, bool animated, ScrollPosition position) {
    if (m_selected)
        if (auto c = cellForRow(*m_selected))
            c->setSelected(false, animated);
    m_selected = path;
    if (!path)
        return;
    // A negative section is caught as well, because numberOfRows returns 0 for it.
    if (path->section >= numberOfSections() || path->row >= numberOfRows(path->section) || path->row < 0) {
        m_selected.reset();
        return;
    }
    if (auto c = cellForRow(*path))
        c->setSelected(true, animated);
    if (position != ScrollPosition::None)
        scrollToRow(*path, position, animated);
}

void TableView::deselectRow(const IndexPath& path, bool animated) {
    if (!m_selected || !(*m_selected == path))
        return;
    if (auto c = cellForRow(path))
        c->setSelected(false, animated);
    m_selected.reset();
}

void TableView::scrollToRow(const IndexPath& path, ScrollPosition position, bool animated) {
    const Rect r = rectForRow(path);
    const double h = bounds().height();
    Point o = contentOffset();
    switch (position) {
    case ScrollPosition::Top:
        o.y = r.minY();
        break;
    case ScrollPosition::Middle:
        o.y = r.midY() - h / 2;
        break;
    case ScrollPosition::Bottom:
        o.y = r.maxY() - h;
        break;
    // In a view 400 high at offset 0, a row from 440 to 484 moves the offset to 84; a row already
    // fully in sight leaves it alone.
    case ScrollPosition::None:
        // Just enough to bring it into sight.
        if (r.minY() < o.y)
            o.y = r.minY();
        else if (r.maxY() > o.y + h)
            o.y = r.maxY() - h;
        break;
    }
    setContentOffset(clampedOffset(o), animated);
}

void TableView::tapped(Point p) {
    // While actions show, a tap only closes them and selects nothing.
    if (m_swipeRow) {
        closeSwipe();
        return;
    }
    if (!m_allowsSelection)
        return;
    const auto path = indexPathForRow(p);
    if (!path)
        return;
    // Copied before selectRow overwrites it. The delegate hears the deselection first, and tapping
    // the selected row again reports only a selection.
    const auto previous = m_selected;
    selectRow(path, false, ScrollPosition::None);
    auto d = m_tableDelegate.lock();
    if (!d)
        return;
    if (previous && !(*previous == *path))
        d->didDeselectRow(*this, *previous);
    d->didSelectRow(*this, *path);
}

// --- swiping a row to the left ---

void TableView::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (!touches.empty()) {
        m_gesture = Gesture::Undecided;
        m_swipeStart = touches.front()->locationInView(this);
        // A drag that starts on an open row continues from its present width instead of from zero.
        m_swipeBase = m_reveal;
    }
    ScrollView::touchesBegan(touches, event);
}

void TableView::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    const double dx = p.x - m_swipeStart.x, dy = p.y - m_swipeStart.y;
    // Decided once per touch, when it has moved kDragSlop. A mostly sideways drag becomes a swipe
    // if it goes left, or in either direction when a row is already open, wherever the finger
    // started; the rest scrolls.
    if (m_gesture == Gesture::Undecided && std::hypot(dx, dy) >= kDragSlop) {
        m_gesture = Gesture::Scroll;
        if (std::fabs(dx) > std::fabs(dy)) {
            const auto path = m_swipeRow ? m_swipeRow : indexPathForRow(m_swipeStart);
            if (path && (m_swipeRow || dx < 0)) {
                if (!m_swipeRow)
                    openSwipe_(*path);
                // openSwipe_ leaves m_swipeRow empty when the row has no actions, and the touch
                // then stays a scroll.
                if (m_swipeRow)
                    m_gesture = Gesture::Swipe;
            }
        }
    }
    if (m_gesture == Gesture::Swipe) {
        // Moving left makes dx negative and widens the strip. Two actions are 148 wide when open
        // and can be pulled to 222.
        placeSwipe_(std::clamp(m_swipeBase - dx, 0.0,
                               kActionWidth * static_cast<double>(m_swipeActions.size()) * 1.5));
        return;
    }
    ScrollView::touchesMoved(touches, event);
}

void TableView::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (m_gesture == Gesture::Swipe) {
        m_gesture = Gesture::None;
        const double full = kActionWidth * static_cast<double>(m_swipeActions.size());
        // Snaps open from half the full width on: with two actions, from 74 of 148.
        if (m_reveal >= full / 2)
            placeSwipe_(full);
        else
            closeSwipe();
        // The scroll view saw this touch begin, so it must hear of its end, but as a cancel
        // because the swipe has used the touch.
        ScrollView::touchesCancelled(touches, event);
        return;
    }
    m_gesture = Gesture::None;
    ScrollView::touchesEnded(touches, event);
}

void TableView::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (m_gesture == Gesture::Swipe)
        closeSwipe();
    m_gesture = Gesture::None;
    ScrollView::touchesCancelled(touches, event);
}

void TableView::openSwipe_(const IndexPath& path) {
    auto d = m_tableDelegate.lock();
    auto actions = d ? d->trailingSwipeActions(*this, path) : std::vector<ContextualAction>{};
    if (actions.empty())
        return;
    m_swipeRow = path;
    m_swipeActions = std::move(actions);
    m_swipeView = std::make_shared<View>();
    m_swipeView->setClipsToBounds(true);
    for (std::size_t i = 0; i < m_swipeActions.size(); ++i) {
        auto b = std::make_shared<Button>();
        b->setTitle(m_swipeActions[i].title);
        b->setBackgroundColor(m_swipeActions[i].backgroundColor);
        b->addTarget(
            this,
            [this, i, path](Control&, std::uint32_t) {
                // Copied out first, because closeSwipe clears m_swipeActions. The index check
                // covers a list that has already been emptied.
                auto handler = i < m_swipeActions.size() ? m_swipeActions[i].handler : nullptr;
                closeSwipe();
                if (handler)
                    handler(path);
            },
            ControlEvent::TouchUpInside);
        m_swipeView->addSubview(b);
    }
    // Placed at the back, so the strip does not cover the row's cell.
    insertSubview(m_swipeView, 0);
    m_reveal = 0;
}

// Moves the strip and the cell together, so the strip fills just the gap the cell leaves. A reveal
// of 100 with two actions gives each button 50.
void TableView::placeSwipe_(double reveal) {
    if (!m_swipeRow || !m_swipeView)
        return;
    m_reveal = reveal;
    const Rect r = rectForRow(*m_swipeRow);
    m_swipeView->setFrame({r.maxX() - reveal, r.minY(), reveal, r.height()});
    // The buttons share the revealed width, the last one at the right edge.
    const double w = m_swipeActions.empty() ? 0 : reveal / static_cast<double>(m_swipeActions.size());
    auto& buttons = m_swipeView->subviews();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setFrame({w * static_cast<double>(i), 0, w, r.height()});
    if (auto c = cellForRow(*m_swipeRow))
        c->setFrame(r.offsetBy(-reveal, 0));
}

void TableView::closeSwipe() {
    if (!m_swipeRow)
        return;
    const IndexPath path = *m_swipeRow;
    // Reset before the layout at the end, which would otherwise keep treating the row as swiped
    // and hold its cell when it is out of sight.
    m_swipeRow.reset();
    m_reveal = 0;
    if (m_swipeView)
        m_swipeView->removeFromSuperview();
    m_swipeView.reset();
    m_swipeActions.clear();
    if (auto c = cellForRow(path))
        c->setFrame(rectForRow(path));
    layoutRows_();
}

std::vector<std::shared_ptr<Button>> TableView::swipeActionButtons() const {
    std::vector<std::shared_ptr<Button>> out;
    if (m_swipeView)
        for (auto& v : m_swipeView->subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(v))
                out.push_back(b);
    return out;
}

} // namespace orvane::platform::ui
