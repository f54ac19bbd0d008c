// The list of recordings: the WAVE and AAC files of Documents (any case of the extension, no subfolders),
// newest first, each row with its name, its length and its waveform. A row's play button previews the
// file (one at a time), a tap opens it in the take editor, a swipe deletes it.
#pragma once

#include "app/content/FileInDocuments.h"
#include "app/recording/BramelRecordingViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class ImageView;
}

namespace vesk::bramel {

class WQRSampleFileCell;

// Lets a cell report a push without knowing the controller; the list below implements it.
class WQRSampleFileCellDelegate {
public:
    virtual ~WQRSampleFileCellDelegate() = default;
    // The cell does not change its own symbol on a push. It waits for setPlaying, since the load
    // may fail.
    virtual void sampleFileCellPlayButtonPushed(WQRSampleFileCell& cell) = 0;
};

// One row of the list. It finds its waveform and length by itself from the path, while the play
// state is told to it from outside.
class WQRSampleFileCell final : public orvane::platform::ui::TableViewCell {
public:
    // The list uses this one constant both to ask the table for a used cell and to make a new one;
    // the two must agree or cells are not reused.
    static constexpr const char* kReuseIdentifier = "PellmarSampleCell";
    WQRSampleFileCell(std::string reuseIdentifier, VQAudioImageCache* images);

    // Weak because the controller owns the table with its cells, and a strong pointer back would
    // form a cycle.
    std::weak_ptr<WQRSampleFileCellDelegate> delegate;
    void setSampleName(const std::string& name);
    void setFilePath(const std::string& path);
    const std::string& filePath() const { return filePath_; }
    void setPlaying(bool playing, float progress);
    bool playing() const { return playing_; }
    float progress() const { return progress_; }
    // Asks for the picture again and measures the file; run on a new path and when layout changes
    // the size of the waveform.
    void updatePreviewImage();
    void layoutSubviews() override;
    void prepareForReuse() override;

    // "hh:mm:ss" of a length in seconds.
    static std::string lengthText(float seconds);
    orvane::platform::ui::Label& nameLabel() { return *nameLabel_; }
    orvane::platform::ui::Label& timeLabel() { return *timeLabel_; }
    orvane::platform::ui::ImageView& previewImageView() { return *previewImageView_; }
    orvane::platform::ui::ImageView& playStatusView() { return *playStatusView_; }
    orvane::platform::ui::Button& playButton() { return *playButton_; }

private:
    void layout_();
    // Not owned, and must outlive the cell. May be null: the row then has a length but no
    // waveform.
    VQAudioImageCache* images_;
    std::string filePath_;
    bool playing_ = false;
    float progress_ = 0;
    // previewImageView2_ lies inside the clipping progressView_ and shows the same picture as
    // previewImageView_.
    std::shared_ptr<orvane::platform::ui::ImageView> previewImageView_, previewImageView2_, playStatusView_;
    std::shared_ptr<orvane::platform::ui::View> progressView_;
    std::shared_ptr<orvane::platform::ui::Button> playButton_;
    std::shared_ptr<orvane::platform::ui::Label> nameLabel_, timeLabel_;
    // The waveform's size at the last updatePreviewImage; layoutSubviews compares against it to
    // see whether a new request is due.
    orvane::platform::ui::Size previewImageSize_;
};

class BramelAudioListViewController final : public RecordingStackScreen,
                                            public orvane::platform::ui::TableViewDataSource,
                                            public orvane::platform::ui::TableViewDelegate,
                                            public WQRSampleFileCellDelegate {
public:
    static constexpr double kRowHeight = 60;
    // In seconds, so the end of a preview is looked for 60 times a second.
    static constexpr double kEndPollPeriod = 1.0 / 60.0;

    BramelAudioListViewController(BramelRecordingViewController& panel, RecordingServices services);
    ~BramelAudioListViewController() override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void disposeMaterial() override;
    void backButtonPushed();

    long numberOfRows(orvane::platform::ui::TableView&, long section) override;
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;
    void didSelectRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;
    std::vector<orvane::platform::ui::ContextualAction>
    trailingSwipeActions(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;
    void sampleFileCellPlayButtonPushed(WQRSampleFileCell& cell) override;
    // Deletes the row's file; the row goes only when the file did.
    bool deleteRow(long row);

    // The table, the back button and the data source are made in viewDidLoad, so these three
    // references are valid only after it.
    orvane::platform::ui::TableView& tableView() { return *tableView_; }
    orvane::platform::ui::Button& backButton() { return *backButton_; }
    vesk::morv::FileInDocumentsManagedContext& datasource() { return *datasource_; }
    // Stays set after a preview ends or stopPreview_ runs. It names the file last started, so ask
    // the player whether it still sounds.
    const std::optional<std::string>& currentPlayingFilePath() const { return currentPlayingFilePath_; }
    RecordingPreviewPlayer* previewPlayer() { return previewPlayer_.get(); }

private:
    void stopPreview_();
    void pollEnd_();

    // Weak, so this screen does not keep the panel alive; it is locked before each use and may
    // turn out to be gone.
    std::weak_ptr<orvane::platform::ui::ViewController> panel_;
    RecordingServices services_;
    std::shared_ptr<orvane::platform::ui::TableView> tableView_;
    std::shared_ptr<orvane::platform::ui::Button> backButton_;
    std::unique_ptr<vesk::morv::FileInDocumentsManagedContext> datasource_;
    std::optional<std::string> currentPlayingFilePath_;
    std::unique_ptr<RecordingPreviewPlayer> previewPlayer_;
    // Exists from the first successful preview until stopPreview_.
    std::shared_ptr<orvane::platform::ui::Timer> endPoll_;
};

} // namespace vesk::bramel
