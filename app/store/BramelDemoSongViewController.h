// The demo songs of one content package inside its card on the package page: one full-height row per
// song (the MP3 files of the package's asset pack, tagged with the package's name), each with its
// waveform, title and duration, and while it plays its position. A tap plays the song, the next pauses
// it, the next resumes it. One demo song plays in the whole program at a time, through one process-wide
// player beside the instrument's output.
#pragma once

#include "app/engine/IPhoneAudioIO.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::audio {
class AudioDevice;
class AudioFilePlayer;
}

namespace vesk::morv {

// ---- Sound files ------------------------------------------------------------------------------------------

// The file's length in frames ÷ its sample rate; 0 when it cannot be opened or reads as empty.
double DemoSongDuration(const std::filesystem::path& path);
// "mm:ss" of the seconds rounded to whole seconds (minutes are not wrapped at 60).
std::string DemoSongTimeText(double seconds);
// The MP3 files of a folder (extension in any case), full paths in ascending order of their names.
std::vector<std::filesystem::path> ScanDemoSongFolder(const std::filesystem::path& folder);

// A waveform: one bar per column of a `width` × `height` point picture, heights as drawn (after the
// gain that lifts a quiet file). `opened` is false when the file could not be read.
struct DemoSongWaveform {
    bool opened = false;
    std::vector<double> bars;
};
DemoSongWaveform ComputeDemoSongWaveform(const std::filesystem::path& path, int width, int height);
// The waveform's picture (transparent, at `scale` pixels a point); an empty picture for an unreadable
// file.
orvane::platform::ui::Image DrawDemoSongWaveform(const std::filesystem::path& path, int width, int height,
                                                 const orvane::platform::ui::Color& color, double scale);
// The placeholder: a 1-point line across the width at half the height.
orvane::platform::ui::Image DemoSongPlaceholderWaveform(int width, int height, const orvane::platform::ui::Color& color,
                                                        double scale);

// ---- The process-wide player -------------------------------------------------------------------------------

class DemoSongPlayer : public IPhoneAudioIO::MixSource {
public:
    static constexpr double kSampleRate = 44100.0;
    static constexpr const char* kClientName = "orvane-demo-songs";

    // The program's player: the one mixed into the app's output once attachToOutput ran, else one over
    // an output device of its own that the settings choose (made on first use).
    static DemoSongPlayer& shared();
    // Makes the program's player one that the app's output mixes in after the recorder's tap.
    static DemoSongPlayer& attachToOutput(IPhoneAudioIO& output);
    // Replaces the program's player with one over `device` (tests: an offline device).
    static DemoSongPlayer& install(std::unique_ptr<orvane::platform::audio::AudioDevice> device);

    // A player over an output device of its own.
    explicit DemoSongPlayer(std::unique_ptr<orvane::platform::audio::AudioDevice> device);
    // A player that another output mixes in (mixInto) at `sampleRate`.
    explicit DemoSongPlayer(double sampleRate);
    ~DemoSongPlayer() override;

    // The song it was made for (empty: none).
    const std::filesystem::path& path() const { return path_; }
    bool hasSong() const { return !path_.empty(); }
    // Loads and plays from 0; false (and nothing loaded) when the file cannot be decoded.
    bool start(const std::filesystem::path& path);
    void pause();
    void resume();
    bool isPlaying() const;
    double currentTime() const;
    void stop();
    orvane::platform::audio::AudioFilePlayer& filePlayer() { return *player_; }
    orvane::platform::audio::AudioDevice* device() { return device_.get(); }

    // Audio thread: adds the song to the first two of the planar channels.
    void mixInto(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) override;

private:
    std::unique_ptr<orvane::platform::audio::AudioDevice> device_;
    std::unique_ptr<orvane::platform::audio::AudioFilePlayer> player_;
    std::vector<float> scratch_; // interleaved stereo, for mixInto
    std::filesystem::path path_;
};

// ---- The list -------------------------------------------------------------------------------------------

class BramelDemoSongCell : public orvane::platform::ui::TableViewCell {
public:
    static constexpr double kInset = 4.0;
    static constexpr double kLabelHeight = 20.0;
    static constexpr double kDurationWidth = 80.0;

    BramelDemoSongCell();
    void setDuration(double seconds);
    void setCurrentTime(double seconds);
    void setPositionVisible(bool visible);
    void setPlaying(bool playing);
    double duration() const { return duration_; }
    double currentTime() const { return currentTime_; }
    bool positionVisible() const { return positionVisible_; }
    bool playing() const { return playing_; }
    orvane::platform::ui::ImageView& waveformView() { return *waveform_; }
    orvane::platform::ui::View& curPosView() { return *line_; }
    orvane::platform::ui::Label& songTitleLabel() { return *title_; }
    orvane::platform::ui::Label& songDurationLabel() { return *time_; }
    orvane::platform::ui::ImageView& playButton() { return *play_; }

    void layoutSubviews() override;
    void layoutLine();
    void updateCurrentTime();

private:
    std::shared_ptr<orvane::platform::ui::ImageView> waveform_;
    std::shared_ptr<orvane::platform::ui::View> line_;
    std::shared_ptr<orvane::platform::ui::Label> title_;
    std::shared_ptr<orvane::platform::ui::Label> time_;
    std::shared_ptr<orvane::platform::ui::ImageView> play_;
    double duration_ = 0.0;
    double currentTime_ = 0.0;
    bool positionVisible_ = false;
    bool playing_ = false;
};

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
    bool hasCachedWaveform(const std::filesystem::path& path) const { return cache_.count(path.string()) != 0; }
    std::size_t cachedWaveformCount() const { return cache_.size(); }

    orvane::platform::ui::TableView* tableView() const { return table_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long numberOfRows(orvane::platform::ui::TableView&, long) override { return long(demoSongs_.size()); }
    std::shared_ptr<orvane::platform::ui::TableViewCell> cellForRow(orvane::platform::ui::TableView& table,
                                                                   const orvane::platform::ui::IndexPath& path) override;
    void didSelectRow(orvane::platform::ui::TableView& table, const orvane::platform::ui::IndexPath& path) override;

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
};

} // namespace vesk::morv
