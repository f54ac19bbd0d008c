/*
 * Runs the package page from category choice to the end of a download. A category button changes
 * the filter, and the collection view then asks this class, as its data source, for cards built
 * from the descriptor's data. A Download push checks container and space, then hands the title to
 * the store list; from there notifications drive the page: update reports build and feed the
 * overlay, and a finished or failed report takes it down and shows an alert. qMode_ ties these
 * steps together, being 0 when no download is being followed. Work meant for a later turn of the
 * main loop goes through later_, whose timers end with the page.
 */
#include "app/store/BramelShopViewController.h"

#include "app/content/OrvaneAssetPackStore.h"
#include "app/content/PXStoreItemList.h"
#include "app/content/StoreItemReports.h"
#include "controls/BramelPalette.h"
#include "core/container/OrvaneAppGroupContainer.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "core/content/BramelStoreItemDescriptor.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace vesk::morv {

namespace ui = orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::net::DownloadTask;

namespace {

// Ids into the localized message table, turned into strings by text() below.
constexpr std::uint32_t kMessageCancel = 15, kMessageAccessDenied = 23, kMessageUpgrade = 24,
                        kMessageNoSpace = 30, kMessageCompleted = 40;
// Bar heights and card sizes are in points before scaling; viewWillLayoutSubviews scales the cards
// to the height that is left, but not the bar.
constexpr double kPhoneBarHeight = 34, kPadBarHeight = 44;
constexpr ui::Size kPhoneItem{484, 343}, kPadItem{484, 670};
constexpr double kItemSpacing = 10, kContentMargin = 10;
const ui::Color kTopGrey = ui::Color::white(0.04);

std::string text(std::uint32_t id) {
    return std::string(OrvaneLocalizedMessage::getText(id));
}

} // namespace

// ---- Page
// ---------------------------------------------------------------------------------------------------

BramelShopViewController::BramelShopViewController(StorePageServices services)
    : services_(std::move(services)), isiPhone_(ui::Device::isPhone()) {}

// The demo song is stopped only if the view was loaded. The pending timers are invalidated because
// their tasks hold a plain pointer to this page.
BramelShopViewController::~BramelShopViewController() {
    if (isViewLoaded())
        BramelDemoSongViewController::stopDemoSongPlaying();
    for (auto& timer : pending_)
        timer->invalidate();
}

bool BramelShopViewController::isDiscontinuedItem(const std::string& title) {
    return BramelStoreItemDescriptor::isDiscontinuedItem(title);
}
bool BramelShopViewController::isEssentialItem(const std::string& title) {
    return BramelStoreItemDescriptor::isEssentialItem(title);
}
// A negative id means that the package has no PCM; id 0 counts as included.
bool BramelShopViewController::isStoreItemPCMIncluded(const std::string& title) {
    return BramelStoreItemDescriptor::retrievePCMId(title) >= 0;
}
// Id 0 is included but never removable, so the test starts at 1. It also has to come before the
// cast: -1 turned into an unsigned number would be a huge index.
bool BramelShopViewController::isStoreItemPCMRemovable(const std::string& title) {
    const std::int32_t index = BramelStoreItemDescriptor::retrievePCMId(title);
    return index >= 1 && OrvanePCMFileManager::isSharedPCMInstalled(std::uint64_t(index));
}
// The four answers are all bools, so a swapped pair would still compile; the order is
// discontinued, essential, included, removable.
StoreItemCommand BramelShopViewController::commandForItem(const std::string& title) {
    return StoreItemCommandFor(isDiscontinuedItem(title), isEssentialItem(title),
                               isStoreItemPCMIncluded(title), isStoreItemPCMRemovable(title));
}

// An injected list wins; otherwise the shared item state's list is fetched anew on each call.
PXStoreItemList& BramelShopViewController::storeKit_() {
    return services_.storeKit != nullptr ? *services_.storeKit
                                         : BramelStoreItemState::sharedInstance().storeKit();
}

double BramelShopViewController::barHeight_() const {
    return isiPhone_ ? kPhoneBarHeight : kPadBarHeight;
}
ui::Size BramelShopViewController::itemSize_() const {
    return isiPhone_ ? kPhoneItem : kPadItem;
}

// Builds the view tree without frames; viewWillLayoutSubviews places everything through the layout
// hook set near the end. The page must already be owned by a shared_ptr when this runs, since
// shared_from_this is used below.
void BramelShopViewController::loadView() {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(ui::Color::white(0.0));
    gradient_ = ui::GradientLayer::make();
    gradient_->setColors({kTopGrey, BramelColor::backgroundColorWithAlpha(1.0)});
    // Index 0 keeps the gradient behind the layers of the buttons and the content view added
    // later.
    view->layer().insertSublayer(gradient_, 0);
    setView(view);

    for (const std::string& name : filter_.filters()) {
        auto button = std::make_shared<ui::Button>();
        // The size is read before the push_back, so the tags count 0, 1, 2 in filter order.
        button->setTag(long(filterButtons_.size()));
        // The title is also the key: filterButtonPushed passes it to the filter and
        // refreshFilterButtonState compares it with the current one. A translated or shortened
        // title would break both.
        button->setTitle(name);
        for (auto state :
             {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected})
            button->setTitleColor(BramelColor::normalLabelColor(), state);
        button->setTitleFont(ui::Font::system(15));
        button->addTarget(
            this,
            [this](ui::Control& sender, std::uint32_t) {
                filterButtonPushed(static_cast<ui::Button&>(sender));
            },
            ui::ControlEvent::TouchDown);
        view->addSubview(button);
        filterButtons_.push_back(button);
    }

    content_ = std::make_shared<ui::View>();
    content_->setBackgroundColor(ui::Color::clear());
    content_->setClipsToBounds(true);
    ui::FlowLayout layout;
    layout.itemSize = itemSize_();
    layout.minimumInteritemSpacing = kItemSpacing;
    layout.minimumLineSpacing = kItemSpacing;
    layout.scrollDirection = ui::ScrollDirection::Horizontal;
    collection_ = std::make_shared<ui::CollectionView>(ui::Rect{}, layout);
    collection_->setBackgroundColor(ui::Color::clear());
    // This pointer shares ownership with the page's existing shared_ptr but has the page's own
    // type, which the casts to the two collection interfaces need.
    const std::shared_ptr<BramelShopViewController> self(shared_from_this(), this);
    collection_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collection_->setCollectionDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    content_->addSubview(collection_);
    view->addSubview(content_);
    view->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    refreshFilterButtonState();
    // The main window makes the page when it shows it and drops it when another page comes: a page
    // whose view exists is in view.
    startObserving_();
}

void BramelShopViewController::viewWillAppear(bool) {
    startObserving_();
    refreshFilterButtonState();
}

// Runs from both loadView and viewWillAppear. Each call puts a new observer set in place of the
// old one instead of adding to it, so that a report is not handled twice.
void BramelShopViewController::startObserving_() {
    observers_ = std::make_unique<ui::NotificationObservers>(
        services_.center != nullptr ? *services_.center : NotificationCenter::defaultCenter());
    // The handlers hold a plain pointer to the page, so each checks this lifetime token first and
    // does nothing once the page is gone.
    std::weak_ptr<const void> alive = lifetime();
    auto on = [this, alive](void (BramelShopViewController::*handler)(const Notification&)) {
        return [this, alive, handler](const Notification& n) {
            if (!alive.expired())
                (this->*handler)(n);
        };
    };
    observers_->add(kBramelStoreItemDownloadUpdated, [this](const Notification& n) {
        // Handed on at the next turn of the main loop, as every report.
        Notification copy = n;
        // The notification is copied because the reference is only good during the call, while the
        // update runs later.
        later_(0.0, [this, copy] { updateDownloadView(copy); });
    });
    observers_->add(kBramelStoreItemDownloadFinished, on(&BramelShopViewController::downloadFinished_));
    observers_->add(kBramelStoreItemDownloadFailed, on(&BramelShopViewController::downloadFailed_));
    observers_->add(kBramelStoreItemInstalling, on(&BramelShopViewController::installing_));
    observers_->add(kBramelStoreItemInstallProgress, on(&BramelShopViewController::installProgress_));
}

// Without observers, reports posted while the page is away are not seen; viewWillAppear registers
// again.
void BramelShopViewController::viewDidDisappear(bool) {
    BramelDemoSongViewController::stopDemoSongPlaying();
    observers_.reset();
}

// Sets every frame from the view's bounds and safe area, and brings the visible cards' commands up
// to date, which is why updateButtons only has to ask for a layout pass.
void BramelShopViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    gradient_->setFrame(b);
    const ui::Rect safe = view()->safeAreaRect();
    const double bar = barHeight_();
    // The content view holds exactly one card plus 10 points above and below, scaled to its height.
    const ui::Rect frame{b.minX() + kContentMargin, safe.minY() + bar, b.width() - 2 * kContentMargin,
                         std::max(1.0, safe.maxY() - safe.minY() - bar)};
    // On a phone a card needs 343 + 20 = 363 points. A frame of 1000 by 726 gives scale 2 and
    // bounds of 500 by 363, which the transform draws at 1000 by 726 again. The lower limit of 1
    // on the frame's height keeps the scale above zero for the divisions below.
    const double scale = frame.height() / (itemSize_().height + 2 * kContentMargin);
    // The old transform is cleared first, so that bounds and centre are set on an unscaled view
    // when layout runs again.
    content_->setTransform(ui::AffineTransform());
    content_->setBounds({0, 0, frame.width() / scale, frame.height() / scale});
    content_->setCenter(frame.center());
    content_->setTransform(ui::AffineTransform::scale(scale, scale));
    collection_->setFrame(content_->bounds());
    updateVisibleCellButtons();
    layoutOverlay_();
    // Buttons run from left to right, each as wide as its title plus half the bar's height: on a
    // phone a title of 60 points gives 60 + 17 = 77. The font must match the one set in loadView,
    // or the titles will not fit their buttons.
    double x = b.minX();
    for (const auto& button : filterButtons_) {
        const double width = ui::Font::system(15).measure(button->currentTitle()).width + bar / 2;
        button->setFrame({x, safe.minY(), width, bar});
        x += width;
    }
}

long BramelShopViewController::numberOfItems(ui::CollectionView&, long) {
    return long(filter_.numOfItems());
}

std::shared_ptr<ui::CollectionViewCell> BramelShopViewController::cellForItem(ui::CollectionView& view,
                                                                              const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<BramelStoreItemCell>(
        view.dequeueReusableCell(BramelStoreItemCell::kReuseIdentifier));
    // Covers both an empty reuse queue and a cell of another type, as the cast yields null for
    // either.
    if (!cell)
        cell = std::make_shared<BramelStoreItemCell>();
    configureCell_(*cell, filter_.titleWithItemOrder(std::size_t(path.row)));
    return cell;
}

// Cells are reused, so every field is written each time, even an empty company label; a skipped
// one would keep the text of the card shown before.
void BramelShopViewController::configureCell_(BramelStoreItemCell& cell, const std::string& title) {
    cell.setItemName(title);
    cell.setDelegate(this);
    cell.demoSongView().setItemName(title);
    cell.packageImage().setPackageName(title);
    const std::array<float, 4> box = BramelStoreItemDescriptor::packageBoxSize(title);
    cell.packageImage().setPackageBoxSize({box[0], box[1], box[2], box[3]});
    const BramelStoreItemDescription description = BramelStoreItemDescriptor::retrieveDescriptions(title);
    if (isiPhone_) {
        // The phone card puts company and title on one line and leaves the company label empty.
        cell.titleLabel().setText(description.companyName + " " + title);
        cell.companyLabel().setText("");
    } else {
        cell.titleLabel().setText(title);
        cell.companyLabel().setText(description.companyName);
    }
    cell.descView().setText(description.description);
    cell.fileSizeLabel().setText(description.sizeText);
    cell.contentsLabel().setText(description.contents);
    cell.latestItemLabel().setHidden(!BramelStoreItemDescriptor::isNewItem(title));
    cell.setDiscontinued(isDiscontinuedItem(title));
    cell.setCommand(commandForItem(title));
    // Called by hand on each configuration, and last, so that the package image already has its
    // new name and box size.
    cell.packageImage().viewDidAppear(false);
}

// The filter changes before the reload because numberOfItems and cellForItem read it. The offset
// goes back to the start since the new category may have fewer cards than the old one.
void BramelShopViewController::filterButtonPushed(ui::Button& button) {
    filter_.setCurrentFilter(button.currentTitle());
    collection_->setContentOffset({0, 0});
    collection_->reloadData();
    refreshFilterButtonState();
}

void BramelShopViewController::refreshFilterButtonState() {
    for (const auto& button : filterButtons_) {
        button->setSelected(button->currentTitle() == filter_.currentFilter());
        // The selected category stands on the tint, as a system button's selected state does.
        button->setBackgroundColor(button->isSelected() ? BramelColor::buttonTintColor()
                                                        : ui::Color::clear());
        button->layer().setCornerRadius(4);
    }
}

// Does not touch the cards itself: the layout pass it requests calls updateVisibleCellButtons.
// Before the view is loaded it does nothing.
void BramelShopViewController::updateButtons() {
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void BramelShopViewController::updateVisibleCellButtons() {
    for (const ui::IndexPath& path : collection_->indexPathsForVisibleItems()) {
        if (auto cell = std::dynamic_pointer_cast<BramelStoreItemCell>(collection_->cellForItem(path)))
            cell->setCommand(commandForItem(cell->itemName()));
    }
}

// Returns true if the download may start; otherwise an alert has already been queued and the
// caller just stops. The container comes first because the space measured next is that of the
// shared container.
bool BramelShopViewController::checkAvailability(const std::string& title) {
    const bool container = services_.hasContainer ? services_.hasContainer()
                                                  : OrvaneAppGroupContainer::orvaneContainer() != nullptr;
    if (!container) {
        showAlert(text(kMessageAccessDenied), text(kMessageUpgrade));
        return false;
    }
    const float free = services_.freeSpaceInGBs ? services_.freeSpaceInGBs()
                                                : OrvanePCMFileManager::availableSharedContainerSpaceInGBs();
    // Exactly the required space is enough: with 2.0 required, 2.0 free passes and 1.9 is refused.
    if (free < BramelStoreItemDescriptor::retrieveLeastRequiredStorageSize(title)) {
        showAlert(text(kMessageNoSpace), BramelStoreItemDescriptor::retrieveWarningMessage(title));
        return false;
    }
    return true;
}

// Starts a download for the card's package. Nothing on the page changes before the availability
// check passes, apart from the demo song, which stops in any case.
void BramelShopViewController::didDownloadButtonPushed(BramelStoreItemCell& cell) {
    BramelDemoSongViewController::stopDemoSongPlaying();
    const std::string title = cell.itemName();
    if (!checkAvailability(title))
        return;
    // All visible cards are disabled, not just the pushed one, so that no second download starts
    // from another card.
    for (const ui::IndexPath& path : collection_->indexPathsForVisibleItems()) {
        if (auto visible = std::dynamic_pointer_cast<BramelStoreItemCell>(collection_->cellForItem(path)))
            visible->downloadButton().setEnabled(false);
    }
    // Dropping any old overlay makes the next update report build a new one and clear the progress
    // and handles of the previous download.
    removeOverlay_();
    // Set before the store is asked, so that a report arriving during the call already finds a
    // followed download; the finished and failed handlers ignore mode 0.
    qMode_ = 2;
    if (!storeKit_().downloadPackageArchive(title))
        updateButtons();
}

// Works with either part missing, so both the layout pass and updateDownloadView can call it.
void BramelShopViewController::layoutOverlay_() {
    const ui::Rect safe = view()->safeAreaRect();
    if (auto overlay = indicator_.lock())
        overlay->setFrame(safe);
    if (cancelButton_) {
        const ui::Size size = isiPhone_ ? ui::Size{100, 16} : ui::Size{160, 26};
        // The button's centre lies 100 points below the middle on a phone and 180 on a pad. With
        // the middle at 200, the phone button's top is 200 - 8 + 100 = 292 and its centre 300.
        cancelButton_->setFrame({safe.midX() - size.width / 2,
                                 safe.midY() - size.height / 2 + (isiPhone_ ? 100 : 180), size.width,
                                 size.height});
    }
}

// Takes the overlay away at once, without the fade of fadeOutIndicatorView, and forgets it, so a
// new download can follow immediately.
void BramelShopViewController::removeOverlay_() {
    if (auto overlay = indicator_.lock()) {
        overlay->stopAnimation();
        overlay->removeFromSuperview();
    }
    indicator_.reset();
    if (cancelButton_)
        cancelButton_->removeFromSuperview();
    cancelButton_.reset();
}

// Handles one progress report: brings up the overlay if there is none running, remembers the
// handle needed for Cancel, stores the package's progress and shows the lowest of all.
void BramelShopViewController::updateDownloadView(const Notification& notification) {
    auto overlay = indicator_.lock();
    if (!overlay || !overlay->animated()) {
        if (!overlay) {
            // Mode 1 marks a download that was not started by a push here; mode 2, set by the
            // push, is kept.
            if (qMode_ == 0)
                qMode_ = 1;
            progresses_.clear();
            downloadTasks_.clear();
            downloadRequests_.clear();
            hostedDownloads_.clear();
            const ui::Rect safe = view()->safeAreaRect();
            overlay = std::make_shared<PXDownloadProgressView>(safe);
            overlay->setBackgroundColor(ui::Color::white(0.0, kOverlayDim));
            overlay->setAlpha(0.0);
            view()->addSubview(overlay);
            // indicator_ is weak, so once this function returns the overlay lives through the view
            // tree; removing it from its superview lets it go.
            indicator_ = overlay;
            cancelButton_ = std::make_shared<ui::Button>();
            cancelButton_->setTitle(text(kMessageCancel));
            cancelButton_->setTitleFont(ui::Font::system(isiPhone_ ? 16 : 26));
            cancelButton_->setTitleColor(BramelColor::normalLabelColor());
            // Needs indicator_ and cancelButton_ to be set already, as it places only what it
            // finds there.
            layoutOverlay_();
            cancelButton_->addTarget(
                this, [this](ui::Control&, std::uint32_t) { onCancelButtonPushed(); },
                ui::ControlEvent::TouchUpInside);
            view()->addSubview(cancelButton_);
            std::weak_ptr<ui::View> weak = overlay;
            ui::View::animate(kFadeInSeconds, [weak] {
                if (auto v = weak.lock())
                    v->setAlpha(1.0);
            });
        }
        overlay->startAnimation();
        overlay->setTitle(OrvaneLocalizedMessage::isPreferredLanguageJapanese() ? "ダウンロード中"
                                                                                : "Downloading...");
    }
    const std::string* name = notification.value<std::string>(kBramelStoreItemName);
    // The handle comes as one of three types, tried in turn. Repeated reports can carry the same
    // handle, so each list takes it once; hosted content is kept by identifier only.
    if (auto it = notification.userInfo.find(kBramelStoreItemSKDownload); it != notification.userInfo.end()) {
        const std::any& download = it->second;
        if (const auto* task = std::any_cast<std::shared_ptr<DownloadTask>>(&download)) {
            if (std::find(downloadTasks_.begin(), downloadTasks_.end(), *task) == downloadTasks_.end())
                downloadTasks_.push_back(*task);
        } else if (const auto* request = std::any_cast<std::shared_ptr<AssetPackRequest>>(&download)) {
            if (std::find(downloadRequests_.begin(), downloadRequests_.end(), *request) ==
                downloadRequests_.end())
                downloadRequests_.push_back(*request);
        } else if (const auto* hosted = std::any_cast<HostedContentDownload>(&download)) {
            if (std::find(hostedDownloads_.begin(), hostedDownloads_.end(), hosted->identifier) ==
                hostedDownloads_.end())
                hostedDownloads_.push_back(hosted->identifier);
        }
    }
    const float* progress = notification.value<float>(kBramelStoreItemProgress);
    if (name != nullptr && progress != nullptr) {
        // The finite test is needed because clamping does not remove NaN, which would upset the
        // comparisons below. So 1.2 is stored as 1 and NaN as 0.
        progresses_[*name] = std::isfinite(*progress) ? std::clamp(*progress, 0.0f, 1.0f) : 0.0f;
    }
    // Stored values are at most 1, so the first entry replaces this start value. With packages at
    // 0.8 and 0.3 the overlay gets 0.3.
    float least = 100.0f;
    for (const auto& [_, value] : progresses_)
        least = std::min(least, value);
    overlay->setProgress(least);
}

// Cancels what was collected from the reports and forgets it. Overlay and qMode_ stay as they are;
// the finished and failed handlers are what end them.
void BramelShopViewController::onCancelButtonPushed() {
    // Hosted-content downloads are the store's own and cannot be cancelled from here.
    for (const auto& task : downloadTasks_)
        task->cancel();
    for (const auto& request : downloadRequests_)
        request->cancel();
    downloadTasks_.clear();
    downloadRequests_.clear();
    hostedDownloads_.clear();
    updateButtons();
}

// Removes Cancel at once but fades the overlay, which leaves the view tree only when the animation
// completes. A call without an overlay ends after the button.
void BramelShopViewController::fadeOutIndicatorView() {
    auto overlay = indicator_.lock();
    if (cancelButton_)
        cancelButton_->removeFromSuperview();
    cancelButton_.reset();
    if (!overlay)
        return;
    overlay->stopAnimation();
    std::weak_ptr<PXDownloadProgressView> weak = overlay;
    ui::View::animate(
        kFadeOutSeconds, 0, ui::TimingFunction::EaseOut,
        [weak] {
            if (auto v = weak.lock())
                v->setAlpha(0.0);
        },
        [this, weak, alive = lifetime()](bool) {
            auto v = weak.lock();
            if (!v)
                return;
            v->removeFromSuperview();
            // A new download may have put up another overlay during the fade; indicator_ is
            // cleared only if it still points to the one that faded.
            if (!alive.expired() && indicator_.lock() == v)
                indicator_.reset();
        });
}

void BramelShopViewController::downloadFinished_(const Notification& notification) {
    if (qMode_ != 1 && qMode_ != 2)
        return;
    // Back to 0 at once, so a second finished or failed report for the same download is ignored.
    qMode_ = 0;
    fadeOutIndicatorView();
    const std::string* name = notification.value<std::string>(kBramelStoreItemName);
    const std::string title = name != nullptr ? *name : std::string();
    // The alert waits 0.35 + 1.0 = 1.35 seconds, so it comes one second after the overlay has
    // faded. The title is copied because the notification will be gone by then.
    later_(kFadeOutSeconds + kCompletedAlertDelay, [this, title] {
        updateButtons();
        showAlert(title, text(kMessageCompleted));
    });
}

void BramelShopViewController::downloadFailed_(const Notification& notification) {
    // Every route reports its failure, so a download the page did not start ends here too.
    if (qMode_ != 1 && qMode_ != 2)
        return;
    const std::string* error = notification.value<std::string>(kBramelStoreItemError);
    const std::string* name = notification.value<std::string>(kBramelStoreItemName);
    // showAlert queues its work too, so the alert's turn is requested before that of the fade
    // below. A missing name or error becomes an empty string.
    showAlert(name != nullptr ? *name : std::string(), error != nullptr ? *error : std::string());
    qMode_ = 0;
    later_(0.0, [this] {
        fadeOutIndicatorView();
        updateButtons();
    });
}

// Only changes the title of an overlay that is up; it never creates one.
void BramelShopViewController::installing_(const Notification&) {
    if (auto overlay = indicator_.lock())
        overlay->setTitle(OrvaneLocalizedMessage::isPreferredLanguageJapanese() ? "インストール中"
                                                                                : "Installing...");
}

// Once installation reports progress, Cancel is taken away for good, as the collected handles only
// stop downloads.
void BramelShopViewController::installProgress_(const Notification& notification) {
    if (cancelButton_)
        cancelButton_->removeFromSuperview();
    cancelButton_.reset();
    const std::string* name = notification.value<std::string>(kBramelStoreItemName);
    const float* progress = notification.value<float>(kBramelStoreItemProgress);
    if (name != nullptr && progress != nullptr)
        progresses_[*name] = std::isfinite(*progress) ? std::clamp(*progress, 0.0f, 1.0f) : 0.0f;
}

void BramelShopViewController::showAlert(const std::string& title, const std::string& message) {
    later_(0.0, [this, title, message] {
        auto alert = ui::AlertController::plain(title, message);
        // Checked when the task runs, not when it is queued: if another controller is already
        // presented, this alert is dropped, not kept for later.
        if (presentedViewController() == nullptr)
            present(alert, true);
    });
}

// Runs the task on the main queue after the delay, unless the page has gone. Timers that are no
// longer valid are cleared out first to keep the list short; the rest stay listed so that the
// destructor can invalidate them.
void BramelShopViewController::later_(double seconds, std::function<void()> task) {
    std::erase_if(pending_, [](const std::shared_ptr<ui::Timer>& t) { return !t->isValid(); });
    std::weak_ptr<const void> alive = lifetime();
    pending_.push_back(ui::MainQueue::after(seconds, [alive, task = std::move(task)] {
        if (!alive.expired())
            task();
    }));
}

} // namespace vesk::morv
