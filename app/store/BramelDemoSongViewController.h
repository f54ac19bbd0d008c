// The demo songs of one content package inside its card on the package page: one full-height row per
// song (the MP3 files of the package's asset pack, tagged with the package's name), each with its
// waveform, title and duration, and while it plays its position. A tap plays the song, the next pauses
// it, the next resumes it. One demo song plays in the whole program at a time, through one process-wide
// player beside the instrument's output.
#pragma once

#include "app/store/BramelDemoSongCell.h"
#include "app/store/DemoSongAudio.h"
#include "app/store/DemoSongPlayer.h"
#include "platform/dispatch/BackgroundWork.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::morv {

class BramelDemoSongViewController : public orvane::platform::ui::ViewController,
                                     public orvane::platform::ui::TableViewDataSource,
                                     public orvane::platform::ui::TableViewDelegate {
public:
    static constexpr int kWaveformWidth = 500;
    static constexpr int kWaveformHeight = 80;
    static constexpr std::size_t kCacheLimit = 16;
    static constexpr double kRefreshSeconds = 1.0 / 12.0;
    static constexpr const char* kCellIdentifier = "DemoSongCell";

    BramelDemoSongViewController() = default;
    ~BramelDemoSongViewController() override;

    void setItemName(const std::string& name);
    const std::string& itemName() const { return itemName_; }
    const std::vector<std::filesystem::path>& demoSongs() const { return demoSongs_; }
    std::size_t numberOfDemoSongs() const { return demoSongs_.size(); }
    void updateDemoSongsInfo();
    void applyOnDemandResources(const std::filesystem::path& folder, const std::string& name);
    void scanSongFolder(const std::filesystem::path& folder);
    void rebuildTableView();

    void songCellSelected(long row);
    static void stopDemoSongPlaying();

    void startTimer();
    void stopTimer();
    void timerFired();

    // The waveform to show now: the cached picture, or the placeholder while it is drawn.
    orvane::platform::ui::Image generateWaveformImageAsync(const std::filesystem::path& path);
    void waveformImageCreated(const std::filesystem::path& path, const orvane::platform::ui::Image& image);
    bool hasCachedWaveform(const std::filesystem::path& path) const {
        return cache_.count(path.string()) != 0;
    }
    std::size_t cachedWaveformCount() const { return cache_.size(); }
    // Waveforms still being drawn.
    int waveformsBeingDrawn() const { return drawing_.outstanding(); }

    orvane::platform::ui::TableView* tableView() const { return table_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long numberOfRows(orvane::platform::ui::TableView&, long) override { return long(demoSongs_.size()); }
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView& table, const orvane::platform::ui::IndexPath& path) override;
    void didSelectRow(orvane::platform::ui::TableView& table,
                      const orvane::platform::ui::IndexPath& path) override;

private:
    void setupDemoSongTableCell_(BramelDemoSongCell& cell, long row);
    void remember_(const std::string& key, const orvane::platform::ui::Image& image);

    std::string itemName_;
    std::vector<std::filesystem::path> demoSongs_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<orvane::platform::ui::Timer> timer_;
    std::map<std::string, orvane::platform::ui::Image> cache_;
    std::list<std::string> cacheOrder_; // oldest first
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The waveforms being drawn: stopped and waited for when the screen goes (last member, so it goes
    // first).
    orvane::platform::dispatch::BackgroundWork drawing_;
};

} // namespace vesk::morv
