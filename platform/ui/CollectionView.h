// A grid of items over a scroll view, placed by a flow layout (item size, spacing, section insets,
// vertical or horizontal flow). As with tables, only the items in sight have cells, which go back to
// a reuse pool when they leave; a tap selects the item under it. Main thread only.
#pragma once

#include "platform/ui/CellReuse.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class CollectionView;

class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(std::string reuseIdentifier);
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView() { return *m_content; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }
    virtual void prepareForReuse() { setSelected(false); }
    void layoutSubviews() override;

private:
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_content;
    bool m_selected = false;
};

enum class ScrollDirection { Vertical, Horizontal };

struct FlowLayout {
    Size itemSize{50, 50};
    double minimumInteritemSpacing = 10; // between items of a line
    double minimumLineSpacing = 10;      // between lines
    EdgeInsets sectionInset;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    // Vertical flow only: each item takes the size its delegate gives (items fill a line left to right
    // and wrap), and each section starts with a header of this height from its data source (0: none).
    bool variableItemSizes = false;
    double headerHeight = 0;
};

enum class CollectionScrollPosition {
    None,
    Top,
    CenteredVertically,
    Bottom,
    Left,
    CenteredHorizontally,
    Right
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSections(CollectionView&) { return 1; }
    virtual long numberOfItems(CollectionView&, long section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath&) = 0;
    // The header of a section (layouts with a header height); none leaves the space empty.
    virtual std::shared_ptr<View> headerForSection(CollectionView&, long /*section*/) { return nullptr; }
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void didSelectItem(CollectionView&, const IndexPath&) {}
    // The menu a long press on an item opens (at `point`, content coordinates); none: no menu.
    virtual std::optional<MenuElement> contextMenuForItem(CollectionView&, const IndexPath&,
                                                          Point /*point*/) {
        return std::nullopt;
    }
    // The size of an item in a layout with variable item sizes; none takes the layout's item size.
    virtual std::optional<Size> sizeForItem(CollectionView&, const IndexPath&) { return std::nullopt; }
    // A cell comes into sight, or has left it (or the grid reloads).
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(const Rect& frame = {}, FlowLayout layout = {});

    const FlowLayout& layout() const { return m_layout; }
    void setLayout(const FlowLayout& layout);
    void setDataSource(std::weak_ptr<CollectionViewDataSource> s) { m_dataSource = std::move(s); }
    void setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d);

    void reloadData();
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier);
    long numberOfSections() const { return static_cast<long>(m_counts.size()); }
    long numberOfItems(long section) const;
    // Where an item sits in content coordinates.
    Rect frameForItem(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForItem(Point contentPoint) const;
    std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& path) const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::size_t liveCellCount() const;
    // The header of a section in sight (null when the layout has none).
    std::shared_ptr<View> headerView(long section) const;
    Rect frameForHeader(long section) const;

    std::optional<IndexPath> selectedItem() const { return m_selected; }
    void selectItem(const std::optional<IndexPath>& path, bool animated, CollectionScrollPosition position);
    void scrollToItem(const IndexPath& path, CollectionScrollPosition position, bool animated);

    void layoutSubviews() override;

protected:
    void tapped(Point contentPoint) override;
    void didScroll() override { layoutItems_(); }

private:
    struct Section {
        double start; // along the flow
        long perLine;
        long lines;
        std::vector<Rect> frames; // variable item sizes: every item's frame
        double header = 0;        // where the header begins
    };
    void recycle_(const IndexPath& path);
    void showCell_(CollectionViewDataSource& source, const IndexPath& path, const Rect& frame);
    bool vertical_() const { return m_layout.scrollDirection == ScrollDirection::Vertical; }
    void computeSections_();
    void layoutItems_();

    FlowLayout m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_collectionDelegate;
    std::vector<long> m_counts;
    std::vector<Section> m_sections;
    std::vector<std::shared_ptr<View>> m_headers;
    CellReuse<IndexPath, CollectionViewCell> m_cells;
    std::optional<IndexPath> m_selected;
    bool m_loaded = false;
    Size m_laidOutFor;
};

} // namespace orvane::platform::ui
