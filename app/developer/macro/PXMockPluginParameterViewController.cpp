/*
 * Shows a collection view with one item per parameter of a sound generator. Source maps the item's
 * row straight to the parameter id and hands it, with the plug-in, to a cell whose slider widget
 * does the display. The plug-in is a plain pointer held by the controller, and cells are set up
 * anew whenever they are asked for.
 */
#include "app/developer/macro/PXMockPluginParameterViewController.h"

#include "app/widgets/UISliderWithTextValue.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

constexpr double kLabelFontSize = 11;
constexpr double kWidth = 1024;
constexpr double kHeight = 768;
constexpr Size kItemSize{320, 44};

} // namespace

PXMockPluginParameterViewCell::PXMockPluginParameterViewCell() : CollectionViewCell(kReuseIdentifier) {
    content_ = std::make_shared<UISliderWithTextValue>();
    content_->label().setFont(Font::system(kLabelFontSize));
    contentView().addSubview(content_);
}

// Order matters in a reused cell: updateValue() comes after the new plug-in and id are set, so it
// doesn't refresh for the former parameter.
void PXMockPluginParameterViewCell::setPlugin(AppPluginComponent* plugin, int parameterId) {
    content_->setPlugin(plugin);
    content_->setParamId(parameterId);
    content_->updateValue();
}

void PXMockPluginParameterViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    content_->setFrame(contentView().bounds()); // flexible width and height
}

class PXMockPluginParameterViewController::Source : public CollectionViewDataSource {
public:
    explicit Source(PXMockPluginParameterViewController& owner) : owner_(owner) {}
    long numberOfItems(CollectionView&, long) override {
        // Either pointer may be null, which gives an empty grid; the generator must exist once
        // both are set.
        AppPluginComponent* plugin = owner_.plugin_;
        return plugin != nullptr && plugin->plugin != nullptr ? plugin->plugin->generator->numParameters()
                                                              : 0;
    }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<PXMockPluginParameterViewCell>(
            view.dequeueReusableCell(PXMockPluginParameterViewCell::kReuseIdentifier));
        if (!cell) {
            cell = std::make_shared<PXMockPluginParameterViewCell>();
        }
        cell->setPlugin(owner_.plugin_, static_cast<int>(path.row));
        return cell;
    }

private:
    PXMockPluginParameterViewController& owner_;
};

PXMockPluginParameterViewController::PXMockPluginParameterViewController(AppPluginComponent* plugin)
    : plugin_(plugin) {}

PXMockPluginParameterViewController::~PXMockPluginParameterViewController() = default;

void PXMockPluginParameterViewController::loadView() {
    FlowLayout layout;
    layout.itemSize = kItemSize;
    collection_ = std::make_shared<CollectionView>(Rect{0, 0, kWidth, kHeight}, layout);
    collection_->setBackgroundColor(Color::white(1));
    // The controller keeps the source alive and the source only refers back to it, so the two form
    // no ownership cycle.
    source_ = std::make_shared<Source>(*this);
    collection_->setDataSource(source_);
    collection_->reloadData();
    setView(collection_);
}

} // namespace vesk::morv
