// The package page: a horizontal row of cards, one per content package of the current category (box,
// demo songs, texts and one command), under a bar of category buttons. A card's Download command checks
// the free space and fetches the package's archive from the content server; while any download reports
// progress, a dimming overlay shows the least advanced one in per cent and offers Cancel, until the
// route's finished or failed report ends it.
#pragma once

#include "app/store/BramelStoreItemCell.h"
#include "app/store/PXDownloadProgressView.h"
#include "core/content/BramelStoreItemDescriptorFilter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
struct Notification;
class NotificationCenter;
} // namespace orvane::platform::foundation
namespace orvane::platform::net {
class DownloadTask;
}

namespace vesk::morv {

class AssetPackRequest;
class PXStoreItemList;

// What the page asks of the device and the store; tests replace parts.
struct StorePageServices {
    PXStoreItemList* storeKit = nullptr;   // null: the program's list
    std::function<bool()> hasContainer;    // empty: the app-group container is reachable
    std::function<float()> freeSpaceInGBs; // empty: the container volume's free space
    orvane::platform::foundation::NotificationCenter* center = nullptr; // null: the default center
};

class BramelShopViewController : public orvane::platform::ui::ViewController,
                                 public orvane::platform::ui::CollectionViewDataSource,
                                 public orvane::platform::ui::CollectionViewDelegate,
                                 public BramelStoreItemCellDelegate {
public:
    static constexpr double kFadeInSeconds = 0.2;
    static constexpr double kFadeOutSeconds = 0.35;
    static constexpr double kCompletedAlertDelay = 1.0;
    static constexpr double kOverlayDim = 0.45;

    explicit BramelShopViewController(StorePageServices services = {});
    ~BramelShopViewController() override;

    // Classification of a package title.
    static bool isDiscontinuedItem(const std::string& title);
    static bool isEssentialItem(const std::string& title);
    static bool isStoreItemPCMIncluded(const std::string& title);
    static bool isStoreItemPCMRemovable(const std::string& title);
    static StoreItemCommand commandForItem(const std::string& title);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    BramelStoreItemDescriptorFilter& filter() { return filter_; }
    const std::vector<std::shared_ptr<orvane::platform::ui::Button>>& itemFilterButtons() const {
        return filterButtons_;
    }
    orvane::platform::ui::CollectionView& collectionTable() { return *collection_; }
    orvane::platform::ui::View& contentView() { return *content_; }
    PXDownloadProgressView* indicatorView() const { return indicator_.lock().get(); }
    orvane::platform::ui::Button* cancelButton() const { return cancelButton_.get(); }
    long qMode() const { return qMode_; }
    const std::map<std::string, float>& currentProgresses() const { return progresses_; }

    void filterButtonPushed(orvane::platform::ui::Button& button);
    void refreshFilterButtonState();
    void updateButtons();
    void updateVisibleCellButtons();
    void didDownloadButtonPushed(BramelStoreItemCell& cell) override;
    bool checkAvailability(const std::string& title);
    void updateDownloadView(const orvane::platform::foundation::Notification& notification);
    void onCancelButtonPushed();
    void fadeOutIndicatorView();
    void showAlert(const std::string& title, const std::string& message);

    long numberOfItems(orvane::platform::ui::CollectionView&, long) override;
    std::shared_ptr<orvane::platform::ui::CollectionViewCell>
    cellForItem(orvane::platform::ui::CollectionView& view,
                const orvane::platform::ui::IndexPath& path) override;

private:
    PXStoreItemList& storeKit_();
    void startObserving_();
    double barHeight_() const;
    orvane::platform::ui::Size itemSize_() const;
    void configureCell_(BramelStoreItemCell& cell, const std::string& title);
    void downloadFinished_(const orvane::platform::foundation::Notification& notification);
    void downloadFailed_(const orvane::platform::foundation::Notification& notification);
    void installing_(const orvane::platform::foundation::Notification& notification);
    void installProgress_(const orvane::platform::foundation::Notification& notification);
    void removeOverlay_();
    void layoutOverlay_();
    void later_(double seconds, std::function<void()> task);

    StorePageServices services_;
    const bool isiPhone_;
    std::shared_ptr<orvane::platform::ui::GradientLayer> gradient_;
    std::shared_ptr<orvane::platform::ui::View> content_;
    std::shared_ptr<orvane::platform::ui::CollectionView> collection_;
    std::weak_ptr<PXDownloadProgressView> indicator_;
    long qMode_ = 0;
    std::shared_ptr<orvane::platform::ui::Button> cancelButton_;
    std::map<std::string, float> progresses_;
    std::vector<std::shared_ptr<orvane::platform::net::DownloadTask>> downloadTasks_;
    std::vector<std::shared_ptr<AssetPackRequest>> downloadRequests_;
    std::vector<std::string> hostedDownloads_; // identifiers of hosted-content downloads
    std::vector<std::shared_ptr<orvane::platform::ui::Button>> filterButtons_;
    BramelStoreItemDescriptorFilter filter_;
    std::unique_ptr<orvane::platform::ui::NotificationObservers> observers_;
    std::vector<std::shared_ptr<orvane::platform::ui::Timer>> pending_;
};

} // namespace vesk::morv
