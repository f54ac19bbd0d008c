// The song player pane of the set lists: links one track of the music library to the current song and
// plays it through the shared song audio player, with a volume, a rate and a mark stored in the song; shows
// the track's title, artist, artwork, position and length, seeks, jumps to the mark and opens the artwork
// over the whole window. Beside it: the music-library picker (a searchable list of the music folder's
// tracks, one pick) and the full-window artwork view. Main thread only.
#pragma once

#include "app/setlists/AudioPlayerMusicLibrary.h"
#include "app/setlists/SongAudioPlayerManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BramelTouchableSlider;
class TooltipView;

namespace orvane::platform::foundation {
class NotificationCenter;
}
namespace orvane::platform::ui {
class Button;
class ImageView;
class Label;
class SegmentedControl;
class TextField;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelSetListDataManager;
class OrvaneMPMediaPickerController;

class OrvaneMPMediaPickerControllerDelegate {
public:
    virtual ~OrvaneMPMediaPickerControllerDelegate() = default;
    virtual void mediaPickerDidPickMediaItems(OrvaneMPMediaPickerController& picker,
                                              const std::vector<MusicLibraryItem>& items) = 0;
    virtual void mediaPickerDidCancel(OrvaneMPMediaPickerController& picker) = 0;
};

// The music-library picker: the folder's tracks (title over artist and album), a search field, one pick.
class OrvaneMPMediaPickerController : public orvane::platform::ui::ViewController {
public:
    static constexpr double kPadWidth = 768.0, kPadHeight = 512.0;
    static constexpr double kPhoneWidth = 480.0, kPhoneHeight = 300.0;
    static constexpr double kRowHeight = 52.0, kBarHeight = 44.0;

    explicit OrvaneMPMediaPickerController(std::shared_ptr<const AudioPlayerMusicLibrary> library);
    ~OrvaneMPMediaPickerController() override;
    void setDelegate(std::weak_ptr<OrvaneMPMediaPickerControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void viewDidLoad() override;
    // The search text; the list shows the tracks that contain it.
    void setSearchText(const std::string& text);
    const std::vector<MusicLibraryItem>& shownItems() const { return shown_; }
    // A tap on a row: the delegate hears the pick.
    void pickRow(long row);
    void cancel();
    orvane::platform::ui::TableView& tableView() { return *table_; }

private:
    class Source;
    void layout_();
    std::shared_ptr<const AudioPlayerMusicLibrary> library_;
    std::weak_ptr<OrvaneMPMediaPickerControllerDelegate> delegate_;
    std::vector<MusicLibraryItem> shown_;
    std::shared_ptr<Source> source_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<orvane::platform::ui::TextField> search_;
    std::shared_ptr<orvane::platform::ui::Button> cancel_;
    std::shared_ptr<orvane::platform::ui::Label> empty_;
};

class BramelArtworkViewControllerDelegate {
public:
    virtual ~BramelArtworkViewControllerDelegate() = default;
    virtual void didCloseArtworkView() = 0;
};

// The artwork over the whole window on a dark blur; a tap on the picture closes it.
class BramelArtworkViewController : public orvane::platform::ui::ViewController {
public:
    explicit BramelArtworkViewController(orvane::platform::ui::Image artwork);
    void setDelegate(std::weak_ptr<BramelArtworkViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void viewDidLoad() override;
    void imageTapped();
    orvane::platform::ui::ImageView& imageView() { return *imageView_; }

private:
    void layout_();
    orvane::platform::ui::Image artwork_;
    std::weak_ptr<BramelArtworkViewControllerDelegate> delegate_;
    std::shared_ptr<orvane::platform::ui::View> blur_;
    std::shared_ptr<orvane::platform::ui::ImageView> imageView_;
};

class BramelSongPlayerViewController : public orvane::platform::ui::ViewController,
                                       public AudioPlayerManagerDelegate,
                                       public OrvaneMPMediaPickerControllerDelegate,
                                       public BramelArtworkViewControllerDelegate {
public:
    using LibraryFactory = std::function<std::shared_ptr<const AudioPlayerMusicLibrary>()>;

    static constexpr double kReleaseWaitSeconds = 0.1;
    static constexpr float kPickVolumedB = -6.0f;
    static constexpr float kLowestVolumedB = -30.0f;
    static constexpr const char* kUnknownTime = "--:--:--";

    // The rate table: segment titles and their rates.
    static const std::vector<std::pair<std::string, float>>& RateTable();
    // "%02d:%02d:%02d" of a time in seconds.
    static std::string TimeText(double seconds);
    static float DecibelsOfVolumeValue(float value) { return 30.0f * value - 30.0f; }
    static float VolumeValueOfDecibels(float decibels) { return decibels / 30.0f + 1.0f; }
    // A slider value above the minimum snapped to 0.5 dB.
    static float SnappedVolumeValue(float value);

    // `library` makes a snapshot of the music library at each lookup and pick; `openSettings` opens the
    // app's settings (the alert's "Open").
    BramelSongPlayerViewController(SongAudioPlayerManager& player, BramelSetListDataManager& dataManager,
                                   orvane::platform::foundation::NotificationCenter& center,
                                   LibraryFactory library, std::function<void()> openSettings = {});
    ~BramelSongPlayerViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // AudioPlayerManagerDelegate
    void didChangeCurrentTimeSec(double seconds) override;
    void didPlayerReachEnd() override;
    // OrvaneMPMediaPickerControllerDelegate
    void mediaPickerDidPickMediaItems(OrvaneMPMediaPickerController& picker,
                                      const std::vector<MusicLibraryItem>& items) override;
    void mediaPickerDidCancel(OrvaneMPMediaPickerController& picker) override;
    // BramelArtworkViewControllerDelegate
    void didCloseArtworkView() override;

    // The song's lookup again (a set-list or song change): the player's track is dropped first.
    void updateCurrentSong();
    // Opens the picker from `anchor` (or the alert when the music folder cannot be read).
    void openPicker(orvane::platform::ui::View& anchor);
    // Opens the artwork over the window (fading in unless `animated` is false).
    void artworkTapped(bool animated = true);

    // The pane's parts, for tests and the screenshots.
    orvane::platform::ui::Button& buttonPlayPause() { return *buttonPlayPause_; }
    orvane::platform::ui::Button& buttonStop() { return *buttonStop_; }
    orvane::platform::ui::Button& buttonLibrary() { return *buttonLibrary_; }
    orvane::platform::ui::Button& buttonMoveToMark() { return *buttonMoveToMark_; }
    orvane::platform::ui::Button* buttonImportSong() const { return buttonImportSong_.get(); }
    BramelTouchableSlider& sliderTime() { return *sliderTime_; }
    BramelTouchableSlider& sliderVolume() { return *sliderVolume_; }
    BramelTouchableSlider& sliderMarkPosition() { return *sliderMarkPosition_; }
    orvane::platform::ui::SegmentedControl& segmentTimePitchRate() { return *segmentTimePitchRate_; }
    orvane::platform::ui::Label& labelSongTitle() { return *labelSongTitle_; }
    orvane::platform::ui::Label& labelSongArtist() { return *labelSongArtist_; }
    orvane::platform::ui::Label& labelCurrentTime() { return *labelCurrentTime_; }
    orvane::platform::ui::Label& labelTotalTime() { return *labelTotalTime_; }
    orvane::platform::ui::Label& labelMarkTime() { return *labelMarkTime_; }
    orvane::platform::ui::ImageView& imageViewArtwork() { return *imageViewArtwork_; }
    TooltipView* tooltip() const { return tooltip_.get(); }
    BramelArtworkViewController* artworkViewController() const { return artworkViewController_.get(); }
    OrvaneMPMediaPickerController* picker() const { return picker_.get(); }
    bool isDraggingTimeSlider() const { return isDraggingTimeSlider_; }

private:
    void setupOutlets_();
    void updateOutlets_();
    void loadCurrentSong_(bool reload);
    void setupImportButton_();
    void removeImportButton_();
    void resetAllUI_();
    void becomeDelegate_();
    void refreshFromPlayer_();
    void refreshFromSong_();
    void pushVolumeAndRate_();
    void updateUIWithPlayerMetaData_();
    void updatePosition_();
    void updatePlayPauseImage_();
    void showRate_(float rate);
    void setTransportEnabled_(bool enabled);
    void layoutArtwork_();
    void presentMusicFolderAlert_();
    // The file a song links to or a pick gave cannot be played: which file, and why.
    void presentUnplayableAlert_(const std::filesystem::path& file, const std::string& reason);
    std::uint64_t songPID_() const;

    void playPauseButtonPushed_();
    void stopButtonPushed_();
    void moveToMarkButtonPushed_();
    void timeSliderTouchDown_();
    void timeSliderValueChanged_();
    void timeSliderTouchUp_();
    void volumeSliderValueChanged_();
    void volumeSliderTouchUp_();
    void rateChanged_();
    void markSliderValueChanged_();
    void markSliderTouchUp_();

    SongAudioPlayerManager& playerManager_;
    BramelSetListDataManager& dataManager_;
    orvane::platform::ui::NotificationObservers observers_;
    LibraryFactory library_;
    std::function<void()> openSettings_;
    bool isiPhone_ = false;
    bool isDraggingTimeSlider_ = false;
    orvane::platform::ui::Image artwork_;
    std::shared_ptr<BramelArtworkViewController> artworkViewController_;
    std::shared_ptr<OrvaneMPMediaPickerController> picker_;
    std::unique_ptr<TooltipView> tooltip_;
    std::shared_ptr<orvane::platform::ui::Timer> releaseWait_;

    std::shared_ptr<orvane::platform::ui::Button> buttonPlayPause_, buttonStop_, buttonLibrary_,
        buttonMoveToMark_, buttonImportSong_;
    std::shared_ptr<BramelTouchableSlider> sliderTime_, sliderVolume_, sliderMarkPosition_;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> segmentTimePitchRate_;
    std::shared_ptr<orvane::platform::ui::Label> labelSongTitle_, labelSongArtist_, labelCurrentTime_,
        labelTotalTime_, labelTimeSlash_, labelMark_, labelMarkTime_;
    std::shared_ptr<orvane::platform::ui::ImageView> imageViewArtwork_;
};

} // namespace vesk::bramel
