// A grid with one cell per sound-generator parameter of an instance, each cell a parameter row
// (UISliderWithTextValue); and the empty developer classes kept with it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/hosting/PluginComponent.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

// Declared in the global namespace, outside vesk::morv, where the widget's own header defines it;
// inside the namespace this would name a different class.
class UISliderWithTextValue;

namespace vesk::morv {

// Fills its whole content area with one slider widget. setPlugin() has to be called on each reuse,
// as the widget keeps the last plug-in and parameter it was given.
class PXMockPluginParameterViewCell : public orvane::platform::ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CollectionViewCell";
    PXMockPluginParameterViewCell();
    void setPlugin(AppPluginComponent* plugin, int parameterId);
    // Borrowed pointer: the cell holds the widget, so don't keep this beyond the life of the cell.
    UISliderWithTextValue* content() const { return content_.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<UISliderWithTextValue> content_;
};

class PXMockPluginParameterViewController : public orvane::platform::ui::ViewController {
public:
    explicit PXMockPluginParameterViewController(AppPluginComponent* plugin);
    ~PXMockPluginParameterViewController() override;
    AppPluginComponent* plugin() const { return plugin_; }
    // Dereferences collection_, which is null until loadView() has run, so load the view first.
    orvane::platform::ui::CollectionView& collectionView() const { return *collection_; }
    void loadView() override;

private:
    class Source;
    // Not owned; it must outlive the controller, since cells ask for it whenever the grid is
    // filled.
    AppPluginComponent* plugin_;
    std::shared_ptr<Source> source_;
    std::shared_ptr<orvane::platform::ui::CollectionView> collection_;
};

// Empty classes of the developer kit.
class PXMockPluginParameterCell : public orvane::platform::ui::CollectionViewCell {
public:
    PXMockPluginParameterCell() : CollectionViewCell("PXMockPluginParameterCell") {}
};
class PXMockTransportViewDelegate {
public:
    virtual ~PXMockTransportViewDelegate() = default;
};
class PXMockTransportView : public orvane::platform::ui::View {
public:
    // Weak, so the view doesn't keep its delegate alive; lock it before use.
    std::weak_ptr<PXMockTransportViewDelegate> delegate;
};

class PXMockHorizontalTableCell : public orvane::platform::ui::TableViewCell {
public:
    PXMockHorizontalTableCell()
        : TableViewCell(orvane::platform::ui::TableViewCellStyle::Default, "PXMockHorizontalTableCell") {}
    std::shared_ptr<orvane::platform::ui::View> horizontalTableView;
    std::vector<std::string> articles;
};

} // namespace vesk::morv
