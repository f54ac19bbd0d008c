// One card of the package page: the package's box and demo songs, its company, title, "NEW" badge,
// description, contents and size texts, and its one command. A discontinued card dims its texts, hides
// its demo songs and stills its box.
#pragma once

#include "app/store/BramelDemoSongViewController.h"
#include "app/store/BramelShopItemViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vesk::morv {

// The card's one command, from what the catalogue and the container say of the package.
struct StoreItemCommand {
    std::uint32_t messageId = 0; // "Download", "Installed" or "Discontinued"
    bool enabled = false;
};
StoreItemCommand StoreItemCommandFor(bool discontinued, bool essential, bool hasSoundData,
                                     bool soundDataInstalled);

class BramelStoreItemCell;
class BramelStoreItemCellDelegate {
public:
    virtual ~BramelStoreItemCellDelegate() = default;
    virtual void didDownloadButtonPushed(BramelStoreItemCell& cell) = 0;
};

class BramelStoreItemCell : public orvane::platform::ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "StoreCell";
    static constexpr double kTextAlphaDiscontinued = 0.7;

    BramelStoreItemCell();
    ~BramelStoreItemCell() override;

    void setItemName(const std::string& name) { itemName_ = name; }
    const std::string& itemName() const { return itemName_; }
    void setDiscontinued(bool discontinued);
    bool discontinued() const { return discontinued_; }
    void setDelegate(BramelStoreItemCellDelegate* delegate) { delegate_ = delegate; }
    // Sets the command's title and state without animation.
    void setCommand(const StoreItemCommand& command);

    BramelShopItemViewController& packageImage() { return *packageImage_; }
    BramelDemoSongViewController& demoSongView() { return *demoSongView_; }
    orvane::platform::ui::Label& companyLabel() { return *companyLabel_; }
    orvane::platform::ui::Label& titleLabel() { return *titleLabel_; }
    orvane::platform::ui::Label& latestItemLabel() { return *latestItemLabel_; }
    orvane::platform::ui::Label& descView() { return *descView_; }
    orvane::platform::ui::Label& contentsLabel() { return *contentsLabel_; }
    orvane::platform::ui::Label& fileSizeLabel() { return *fileSizeLabel_; }
    orvane::platform::ui::Button& downloadButton() { return *downloadButton_; }

    void layoutSubviews() override;

private:
    void applyDiscontinued_();
    void placeBox_(const orvane::platform::ui::Rect& inner, double side);

    bool discontinued_ = false;
    BramelStoreItemCellDelegate* delegate_ = nullptr;
    std::shared_ptr<orvane::platform::ui::GradientLayer> gradient_;
    std::shared_ptr<BramelShopItemViewController> packageImage_;
    std::shared_ptr<BramelDemoSongViewController> demoSongView_;
    std::shared_ptr<orvane::platform::ui::Label> companyLabel_, titleLabel_, latestItemLabel_, descView_,
        contentsLabel_, fileSizeLabel_;
    std::shared_ptr<orvane::platform::ui::Button> downloadButton_;
    std::string itemName_;
};

} // namespace vesk::morv
