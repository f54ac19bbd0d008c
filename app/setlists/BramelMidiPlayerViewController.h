// The MIDI-file player's screens: the panel over the program screen (header "MIDI Player", the title
// button with the file's title and artist, play, stop and the position bar) and the "MIDI Files" list in a
// popover from the title button (the bundle's demo songs and the user's MIDI files in Documents).
// Main thread only.
#pragma once

#include "app/setlists/BramelMidiPlayer.h"
#include "platform/ui/Control.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace orvane::platform::ui {
class Button;
class Label;
class Timer;
} // namespace orvane::platform::ui

namespace vesk::bramel {

struct BramelAppContext;
struct BramelAppScreens;

// The position bar: a filled part as wide as the value (0 to 1) of the bar, on whole device pixels.
class SeqProgressBar : public orvane::platform::ui::View {
public:
    SeqProgressBar();
    float value() const { return value_; }
    // Clamps to 0..1; moves the indicator only when the value changes.
    void setValue(float value);
    orvane::platform::ui::Rect calcSliderRect() const;
    const std::shared_ptr<orvane::platform::ui::View>& indicatorView() const { return indicator_; }
    void layoutSubviews() override;
    bool pointInside(orvane::platform::ui::Point, const orvane::platform::ui::TouchEvent*) const override {
        return false;
    }

private:
    float value_ = 0.0f;
    std::shared_ptr<orvane::platform::ui::View> indicator_;
};

class BramelMidiPlayerPopupViewController;

class BramelMidiPlayerPopupViewControllerDelegate {
public:
    virtual ~BramelMidiPlayerPopupViewControllerDelegate() = default;
    virtual void fileChanged(const std::string& path, const std::string& name) = 0;
};

class BramelMidiPlayerPopupViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kCellIdentifier = "MIDIPlayerCell";
    explicit BramelMidiPlayerPopupViewController(std::unique_ptr<BramelMidiPlayerFileList> files);
    ~BramelMidiPlayerPopupViewController() override;

    void setDelegate(std::weak_ptr<BramelMidiPlayerPopupViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Fills the two sections again.
    void fetchData();
    BramelMidiPlayerFileList& files() { return *files_; }
    orvane::platform::ui::TableView& tableView() { return *table_; }
    // A row chosen (section 0: demo songs, 1: documents); the delegate is told.
    void selectRow(const orvane::platform::ui::IndexPath& path);
    // Deletes a row of the documents section.
    void deleteRow(long row);

private:
    class Source;
    std::unique_ptr<BramelMidiPlayerFileList> files_;
    std::weak_ptr<BramelMidiPlayerPopupViewControllerDelegate> delegate_;
    std::shared_ptr<Source> source_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

class BramelMidiPlayerViewController;

class BramelMidiPlayerViewControllerDelegate {
public:
    virtual ~BramelMidiPlayerViewControllerDelegate() = default;
    virtual void midiPlayerViewBackgroundTouched(BramelMidiPlayerViewController& player) = 0;
};

class BramelMidiPlayerViewController : public orvane::platform::ui::ViewController,
                                       public BramelMidiPlayerPopupViewControllerDelegate {
public:
    // Makes the file list for the title button (a new one each time it is shown).
    using FileListFactory = std::function<std::unique_ptr<BramelMidiPlayerFileList>()>;
    // Panel size and its inset, points.
    static constexpr double kPanelWidth = 320.0, kPanelHeight = 150.0, kInset = 12.0;
    // How high the program screen makes the player's area.
    static constexpr double kPhoneHeight = 250.0, kPadHeight = 512.0, kSlideDistance = 32.0;

    BramelMidiPlayerViewController(SequencerHost& sequencer, BramelMidiPlayer::HostClock hostClock,
                                   FileListFactory files);
    ~BramelMidiPlayerViewController() override;

    // Held weakly. Without one, a touch on the background takes the player off the screen itself.
    void setDelegate(std::weak_ptr<BramelMidiPlayerViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setFirstLayerTrackKeys(const MidiPlayerTrackKeys& keys) { player_.setFirstLayerTrackKeys(keys); }
    void setSecondLayerTrackKeys(const MidiPlayerTrackKeys& keys) { player_.setSecondLayerTrackKeys(keys); }
    BramelMidiPlayer& player() { return player_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // A file that cannot be played is said in an alert; the current file stays.
    void fileChanged(const std::string& path, const std::string& name) override;
    static constexpr const char* kUnreadableFileTitle = "Cannot Play MIDI File";
    static std::string unreadableFileMessage(const std::string& path, const std::string& error);
    void updateTitleArtist(const std::string& name, bool animated);
    void updatePlayButtonColor();
    void updateMarker();
    void startTimer();
    void stopTimer();

    void titleButtonPushed(bool animated = true);
    void startButtonPushed();
    void stopButtonPushed();
    void backgroundViewTouched();

    // The panel's parts, for the program screen's tests and the screenshots.
    orvane::platform::ui::View& panelView() { return *panel_; }
    orvane::platform::ui::Label& headerLabel() { return *header_; }
    orvane::platform::ui::Button& titleButton() { return *titleButton_; }
    orvane::platform::ui::Label& artistLabel() { return *artist_; }
    orvane::platform::ui::Button& startButton() { return *start_; }
    orvane::platform::ui::Button& stopButton() { return *stop_; }
    SeqProgressBar& positionIndicator() { return *bar_; }
    BramelMidiPlayerPopupViewController* filesPopup() const;

private:
    void layout_();

    BramelMidiPlayer player_;
    FileListFactory files_;
    std::weak_ptr<BramelMidiPlayerViewControllerDelegate> delegate_;
    std::shared_ptr<orvane::platform::ui::Timer> timer_;
    orvane::platform::ui::NotificationObservers observers_;
    std::shared_ptr<orvane::platform::ui::View> panel_;
    std::shared_ptr<orvane::platform::ui::Label> header_;
    std::shared_ptr<orvane::platform::ui::Button> titleButton_;
    std::shared_ptr<orvane::platform::ui::Label> artist_;
    std::shared_ptr<orvane::platform::ui::Button> start_;
    std::shared_ptr<orvane::platform::ui::Button> stop_;
    std::shared_ptr<SeqProgressBar> bar_;
    std::weak_ptr<BramelMidiPlayerPopupViewController> popup_;
};

// The player of the app: over the engine's sequencer, with the track keys of both keyboard layers, the
// bundle's demo songs and the files in Documents. Null without an engine.
std::shared_ptr<BramelMidiPlayerViewController> MakeMidiFilePlayer(const BramelAppContext& context);
// Fills the program screen's slot for the player.
void RegisterMidiFilePlayer(BramelAppScreens& screens);

} // namespace vesk::bramel
