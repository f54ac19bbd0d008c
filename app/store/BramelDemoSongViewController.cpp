/*
 * Lists the songs found in a package's asset folder and mirrors the shared player's state into the
 * visible rows. A new item name empties the list and asks the asset store for the folder; the
 * folder is scanned and the table reloaded. Rows start with a placeholder waveform, and a
 * background drawing replaces it later through the main queue. Playback is polled: a repeating
 * timer compares the player's path with each visible row's song. Callbacks that can outlive the
 * controller hold a weak pointer to alive_ and check it before they touch members.
 */
#include "app/store/BramelDemoSongViewController.h"

#include "app/content/OrvaneAssetPackStore.h"
#include "controls/BramelPalette.h"
#include "platform/dispatch/BackgroundWork.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Device.h"

#include <algorithm>

namespace vesk::morv {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::dispatch::BackgroundWork;
using orvane::platform::dispatch::DispatchQueue;

// ---- List
// ---------------------------------------------------------------------------------------------------

BramelDemoSongViewController::~BramelDemoSongViewController() {
    *alive_ = false;
    stopTimer();
}

void BramelDemoSongViewController::loadView() {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(ui::Color::clear());
    table_ = std::make_shared<ui::TableView>();
    table_->setBackgroundColor(ui::Color::clear());
    table_->setSeparatorColor(ui::Color::white(1.0, 0.3));
    view->addSubview(table_);
    setView(view);
    // Shares ownership with shared_from_this() but points at this class, so that it can be cast to
    // both table interfaces. The controller must already be owned by a shared_ptr here, or
    // shared_from_this() throws.
    const std::shared_ptr<BramelDemoSongViewController> self(shared_from_this(), this);
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // Row height follows the view height, so one song fills the card. The minimum of 1 keeps the
    // height positive while the view still has no size.
    view->setLayoutHooks({}, [this] {
        table_->setFrame(this->view()->bounds());
        table_->setRowHeight(std::max(1.0, this->view()->bounds().height()));
    });
}

void BramelDemoSongViewController::viewWillAppear(bool) {
    rebuildTableView();
}

void BramelDemoSongViewController::viewDidAppear(bool) {
    startTimer();
}
// Only the polling ends here; the player is left as it is.
void BramelDemoSongViewController::viewDidDisappear(bool) {
    stopTimer();
}

void BramelDemoSongViewController::setItemName(const std::string& name) {
    // The same name must not go through again: a second scan would append the same songs once
    // more.
    if (name == itemName_)
        return;
    itemName_ = name;
    // The old songs leave the table before the request starts, so they don't stay on screen while
    // the new pack is fetched.
    demoSongs_.clear();
    rebuildTableView();
    updateDemoSongsInfo();
}

void BramelDemoSongViewController::updateDemoSongsInfo() {
    if (itemName_.empty() || !OrvaneAssetPackStore::isAcceptableTag(itemName_))
        return;
    OrvaneAssetPackStore& store = OrvaneAssetPackStore::shared();
    const std::string name = itemName_;
    // A pack that is already present is applied at once, without a request or a trip through the
    // main queue.
    if (const auto folder = store.conditionallyAvailable(name)) {
        applyOnDemandResources(*folder, name);
        return;
    }
    // The callback touches no member itself. It passes the folder to the main queue, where the
    // weak pointer tells whether the controller still exists.
    std::weak_ptr<bool> alive = alive_;
    auto request = std::make_shared<AssetPackRequest>(name);
    store.beginAccessing(request, {},
                         [this, alive, name](const std::optional<fs::path>& folder, const std::string&) {
                             if (!folder)
                                 return;
                             const fs::path path = *folder;
                             DispatchQueue::main().async([this, alive, path, name] {
                                 if (!alive.expired())
                                     applyOnDemandResources(path, name);
                             });
                         });
}

void BramelDemoSongViewController::applyOnDemandResources(const fs::path& folder, const std::string& name) {
    // The item may have changed while the request ran: a folder that arrives for "A" after the
    // name became "B" is dropped.
    if (name != itemName_)
        return;
    scanSongFolder(folder);
    rebuildTableView();
}

void BramelDemoSongViewController::scanSongFolder(const fs::path& folder) {
    // Appends to the list and does not clear it; setItemName() has emptied it beforehand.
    for (fs::path& song : ScanDemoSongFolder(folder))
        demoSongs_.push_back(std::move(song));
}

void BramelDemoSongViewController::rebuildTableView() {
    // The name may be set before the view is loaded. There is no table yet then, and
    // viewWillAppear() reloads it later.
    if (table_)
        table_->reloadData();
}

std::shared_ptr<ui::TableViewCell> BramelDemoSongViewController::cellForRow(ui::TableView& table,
                                                                            const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<BramelDemoSongCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = std::make_shared<BramelDemoSongCell>();
    setupDemoSongTableCell_(*cell, path.row);
    return cell;
}

void BramelDemoSongViewController::setupDemoSongTableCell_(BramelDemoSongCell& cell, long row) {
    // The tag is the link from a cell back to its song: timerFired() and waveformImageCreated()
    // look up demoSongs_ by it.
    cell.setTag(row);
    if (row < 0 || std::size_t(row) >= demoSongs_.size())
        return;
    const fs::path& song = demoSongs_[std::size_t(row)];
    cell.setDuration(DemoSongDuration(song));
    cell.waveformView().setImage(generateWaveformImageAsync(song));
    cell.songTitleLabel().setText(song.stem().string());
    // A reused cell may still show another song's playback. If this song is the current one, the
    // next timer tick puts its position back.
    cell.setCurrentTime(0.0);
    cell.setPositionVisible(false);
    cell.setPlaying(false);
}

void BramelDemoSongViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, false);
    songCellSelected(path.row);
}

void BramelDemoSongViewController::songCellSelected(long row) {
    // A row outside the list has no song to play and just stops the current one.
    if (row < 0 || std::size_t(row) >= demoSongs_.size()) {
        stopDemoSongPlaying();
        return;
    }
    const fs::path& song = demoSongs_[std::size_t(row)];
    DemoSongPlayer& player = DemoSongPlayer::shared();
    // Another song is stopped before the check below, which pauses or resumes a loaded song and
    // otherwise falls through to start this one.
    if (player.path() != song)
        stopDemoSongPlaying();
    if (player.hasSong()) {
        if (player.isPlaying()) {
            player.pause();
        } else {
            player.resume();
        }
        return;
    }
    player.start(song);
}

void BramelDemoSongViewController::stopDemoSongPlaying() {
    if (DemoSongPlayer* player = DemoSongPlayer::existing())
        player->stop();
}

void BramelDemoSongViewController::startTimer() {
    // Ends a timer that is still running, so two starts in a row don't leave two timers polling.
    stopTimer();
    std::weak_ptr<bool> alive = alive_;
    timer_ = ui::Timer::schedule(kRefreshSeconds, true, [this, alive](ui::Timer& timer) {
        if (alive.expired()) {
            timer.invalidate();
            return;
        }
        timerFired();
    });
}

void BramelDemoSongViewController::stopTimer() {
    // Invalidated before the pointer is dropped, since afterwards it could not be reached from
    // here.
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

void BramelDemoSongViewController::timerFired() {
    if (!table_)
        return;
    DemoSongPlayer* player = DemoSongPlayer::existing();
    for (const std::shared_ptr<ui::TableViewCell>& visible : table_->visibleCells()) {
        auto* cell = dynamic_cast<BramelDemoSongCell*>(visible.get());
        if (cell == nullptr)
            continue;
        const long row = cell->tag();
        // The range check comes before the lookup because a visible cell's tag can lie outside the
        // present list.
        const bool current = player != nullptr && player->hasSong() && row >= 0 &&
                             std::size_t(row) < demoSongs_.size() &&
                             demoSongs_[std::size_t(row)] == player->path();
        if (current) {
            // A paused song is still current: it keeps its line and time while the play button
            // comes back.
            cell->setCurrentTime(player->currentTime());
            cell->setPositionVisible(true);
            cell->setPlaying(player->isPlaying());
        } else {
            cell->setCurrentTime(0.0);
            cell->setPositionVisible(false);
            cell->setPlaying(false);
        }
    }
}

ui::Image BramelDemoSongViewController::generateWaveformImageAsync(const fs::path& path) {
    const ui::Color colour = BramelColor::touchLabelColor();
    const double scale = ui::Device::scale();
    if (path.empty())
        return DemoSongPlaceholderWaveform(kWaveformWidth, kWaveformHeight, colour, scale);
    // A hit returns the finished picture without starting a drawing.
    if (auto it = cache_.find(path.string()); it != cache_.end())
        return it->second;
    std::weak_ptr<bool> alive = alive_;
    // The drawing works on copies of path, colour and scale and touches no member. The cache and
    // the cells are changed in the main-queue step.
    drawing_.run([this, alive, path, colour, scale](const BackgroundWork::StopFlag& stop) {
        ui::Image image = DrawDemoSongWaveform(path, kWaveformWidth, kWaveformHeight, colour, scale, &stop);
        // A stopped drawing may be incomplete, so it is neither cached nor shown.
        if (stop)
            return;
        DispatchQueue::main().async([this, alive, path, image] {
            if (alive.expired())
                return;
            remember_(path.string(), image);
            waveformImageCreated(path, image);
        });
    });
    return DemoSongPlaceholderWaveform(kWaveformWidth, kWaveformHeight, colour, scale);
}

void BramelDemoSongViewController::remember_(const std::string& key, const ui::Image& image) {
    // The key enters the order list only once, so list and map hold the same keys. Eviction goes
    // by first insertion, and a cache hit does not renew an entry: with 16 pictures stored, a
    // seventeenth removes the one added first.
    if (cache_.count(key) == 0) {
        cacheOrder_.push_back(key);
    }
    cache_[key] = image;
    while (cache_.size() > kCacheLimit && !cacheOrder_.empty()) {
        cache_.erase(cacheOrder_.front());
        cacheOrder_.pop_front();
    }
}

void BramelDemoSongViewController::waveformImageCreated(const fs::path& path, const ui::Image& image) {
    if (!table_)
        return;
    // The cell that asked may show another song by now, so the picture goes to the visible rows
    // whose current song has this path.
    for (const std::shared_ptr<ui::TableViewCell>& visible : table_->visibleCells()) {
        auto* cell = dynamic_cast<BramelDemoSongCell*>(visible.get());
        const long row = cell != nullptr ? cell->tag() : -1;
        if (row >= 0 && std::size_t(row) < demoSongs_.size() && demoSongs_[std::size_t(row)] == path)
            cell->waveformView().setImage(image);
    }
}

} // namespace vesk::morv
