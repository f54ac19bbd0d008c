// A grid picker of labelled values (the layer editor's MIDI channel picker): it marks the current value
// once when shown and reports every item the player touches to its delegate, which reads `tag` and
// `value` and closes it. Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

// Declared ahead because the delegate interface refers to the picker and the picker refers to the
// delegate.
class IZTCollectionViewController;

// The picker holds its delegate weakly, so the implementer must be kept alive elsewhere. The
// picker's value is already the new one when the call arrives.
class IZTCollectionViewControllerDelegate {
public:
    virtual ~IZTCollectionViewControllerDelegate() = default;
    virtual void iztCollectionViewControllerValueSelected(IZTCollectionViewController& picker) = 0;
};

// One item: the text shown and the value it stands for.
struct IZTCollectionItem {
    std::string title;
    // Need not match the item's position: rows are found by searching for this number, and the
    // first match wins.
    long value = 0;
};

// A cell whose label fills its content area and whose background colour tells whether it is
// selected.
class IZTCollectionViewCell : public orvane::platform::ui::CollectionViewCell {
public:
    IZTCollectionViewCell();
    orvane::platform::ui::Label& titleLabel() { return *m_titleLabel; }
    void setSelected(bool selected) override;
    void layoutSubviews() override;
    std::string displayedText() const override { return m_titleLabel->displayedText(); }

private:
    std::shared_ptr<orvane::platform::ui::Label> m_titleLabel;
};

class IZTCollectionViewController : public orvane::platform::ui::ViewController,
                                    public orvane::platform::ui::CollectionViewDataSource,
                                    public orvane::platform::ui::CollectionViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "FlowLayoutCell";
    static constexpr double kSpacing = 1.0;

    IZTCollectionViewController(std::vector<IZTCollectionItem> datasource, long tag);

    void setDelegate(std::weak_ptr<IZTCollectionViewControllerDelegate> d) { m_delegate = std::move(d); }
    const std::vector<IZTCollectionItem>& datasource() const { return m_datasource; }
    // Replaces the list without telling the grid to reload.
    void setDatasource(std::vector<IZTCollectionItem> items) { m_datasource = std::move(items); }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    long value() const { return m_value; }
    // Just stores the number; the mark in the grid is set from it in viewDidAppear.
    void setValue(long value) { m_value = value; }
    long numberOfItemsInRow() const { return m_numberOfItemsInRow; }
    // Takes effect at the next layout pass, where anything below 1 counts as 1.
    void setNumberOfItemsInRow(long n) { m_numberOfItemsInRow = n; }
    // The grid is created in viewDidLoad, so the view must be loaded before this is called.
    orvane::platform::ui::CollectionView& collectionView() { return *m_collectionView; }
    orvane::platform::ui::Rect safeArea() const;

    // The section argument is ignored: the whole list is one section.
    long numberOfItems(orvane::platform::ui::CollectionView&, long) override {
        return static_cast<long>(m_datasource.size());
    }
    std::shared_ptr<orvane::platform::ui::CollectionViewCell>
    cellForItem(orvane::platform::ui::CollectionView& view,
                const orvane::platform::ui::IndexPath& path) override;
    void didSelectItem(orvane::platform::ui::CollectionView&,
                       const orvane::platform::ui::IndexPath& path) override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    std::weak_ptr<IZTCollectionViewControllerDelegate> m_delegate;
    std::vector<IZTCollectionItem> m_datasource;
    // Null until viewDidLoad; the layout and appearance steps return early while it is.
    std::shared_ptr<orvane::platform::ui::CollectionView> m_collectionView;
    long m_tag = 0;
    long m_value = 0;
    long m_numberOfItemsInRow = 6;
};
