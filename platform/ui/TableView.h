// A list of rows in sections over a scroll view: a data source tells the counts and makes each row's
// cell (taking one back from the reuse pool when it can), a delegate hears selections and offers the
// actions a row shows when swiped to the left. Only the rows in sight have cells; a cell that scrolls
// out goes to the pool of its reuse identifier. Rows have one fixed height. Main thread only.
#pragma once

#include "platform/ui/CellReuse.h"
#include "platform/ui/Color.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class Button;
class Label;
class TableView;

struct IndexPath {
    long section = 0;
    long row = 0; // the row, or the item of a collection
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class ScrollPosition { None, Top, Middle, Bottom };

// One action of a swiped row: a button with a title and a colour; the handler runs when it is tapped
// (the row closes first).
struct ContextualAction {
    std::string title;
    Color backgroundColor = Color::rgb255(255, 59, 48);
    std::function<void(const IndexPath&)> handler;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSections(TableView&) { return 1; }
    virtual long numberOfRows(TableView&, long section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
    // A section header's title; empty for none.
    virtual std::string titleForHeader(TableView&, long /*section*/) { return {}; }
    // A section header's own view; null: a label with the header's title.
    virtual std::shared_ptr<View> viewForHeader(TableView&, long /*section*/) { return nullptr; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
    virtual std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath&) { return {}; }
    // The menu a long press on a row opens (at `point`, content coordinates); none: no menu.
    virtual std::optional<MenuElement> contextMenuForRow(TableView&, const IndexPath&, Point /*point*/) {
        return std::nullopt;
    }
};

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {});

    void setDataSource(std::weak_ptr<TableViewDataSource> source) { m_dataSource = std::move(source); }
    void setTableDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(double h);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& c) { m_separatorColor = c; }

    // Asks the data source again for everything; the selection stays when its row still exists.
    void reloadData();
    // A cell of `identifier` from the pool, or null (the data source then makes a new one).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    long numberOfSections() const { return static_cast<long>(m_rowCounts.size()); }
    long numberOfRows(long section) const;
    Rect rectForRow(const IndexPath& path) const;
    Rect rectForHeader(long section) const;
    std::optional<IndexPath> indexPathForRow(Point contentPoint) const;
    // The cell of a row in sight, or null.
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& path) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // Cells in sight plus cells waiting in the pools.
    std::size_t liveCellCount() const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Selects a row (no delegate call) and scrolls it to `position`.
    void selectRow(const std::optional<IndexPath>& path, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath& path, bool animated);
    void scrollToRow(const IndexPath& path, ScrollPosition position, bool animated);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) { m_allowsSelection = a; }

    // The row whose actions show, and the action buttons (for tests and screenshots).
    std::optional<IndexPath> swipedRow() const { return m_swipeRow; }
    void closeSwipe();
    std::vector<std::shared_ptr<Button>> swipeActionButtons() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;

protected:
    void tapped(Point contentPoint) override;
    void didScroll() override { layoutRows_(); }

private:
    void layoutRows_();
    double sectionTop_(long section) const;
    double headerHeightOf_(long section) const;
    void openSwipe_(const IndexPath& path);
    void placeSwipe_(double reveal);

    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight = 44;
    double m_headerHeight = 28;
    Color m_separatorColor = Color::white(0.5, 0.3);
    std::vector<long> m_rowCounts;
    std::vector<std::string> m_headerTitles;
    CellReuse<IndexPath, TableViewCell> m_cells;
    std::map<long, std::shared_ptr<View>> m_headers;
    std::optional<IndexPath> m_selected;
    bool m_allowsSelection = true;
    bool m_loaded = false;
    // Swiping.
    enum class Gesture { None, Undecided, Scroll, Swipe };
    Gesture m_gesture = Gesture::None;
    Point m_swipeStart;
    double m_swipeBase = 0;
    double m_reveal = 0;
    std::optional<IndexPath> m_swipeRow;
    std::shared_ptr<View> m_swipeView;
    std::vector<ContextualAction> m_swipeActions;
    static constexpr double kActionWidth = 74.0;
};

} // namespace orvane::platform::ui
