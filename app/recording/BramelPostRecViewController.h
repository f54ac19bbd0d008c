// The take editor: the waveform of a recording with two draggable markers for the range to keep, a
// preview of that range, a title and Save, which writes the range as a new WAVE or AAC file into
// Documents under a free name made from the title. A fresh take (removeFileAfterOperation) is deleted
// when the screen is done with it; a recording opened from the list is never touched.
#pragma once

#include "app/recording/AudioFileUtilities.h"
#include "app/recording/BramelRecordingViewController.h"
#include "platform/dispatch/BackgroundWork.h"
#include "platform/ui/Control.h"

#include <cstdint>
#include <ctime>
#include <optional>

namespace orvane::platform::ui {
class ImageView;
class TextField;
} // namespace orvane::platform::ui

namespace vesk::bramel {

// Maps frames to x inside the bounds inset by 11 points on both sides.
struct SampleMarkerGeometry {
    static constexpr double kInset = 11;
    static double xOfFrame(const orvane::platform::ui::Rect& bounds, std::int64_t frames, std::int64_t frame);
};

// The two markers under the waveform; a drag moves one and sends ValueChanged.
class WQRSampleMarker final : public orvane::platform::ui::Control {
public:
    static constexpr double kGrabReach = 20;
    using Control::Control;
    void setSampleFrames(std::int64_t v);
    void setSampleStart(std::int64_t v);
    void setSampleEnd(std::int64_t v);
    std::int64_t sampleFrames() const { return frames_; }
    std::int64_t sampleStart() const { return start_; }
    std::int64_t sampleEnd() const { return end_; }
    bool trackingStart() const { return trackingStart_; }
    bool trackingEnd() const { return trackingEnd_; }
    double startX() const;
    double endX() const;

    // A touch at x (this view's coordinates) begins, moves and ends.
    void beginTracking(orvane::platform::ui::Point p);
    void continueTracking(orvane::platform::ui::Point p);
    void endTracking();

    void touchesBegan(const orvane::platform::ui::TouchSet& t,
                      const orvane::platform::ui::TouchEvent& e) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& t,
                      const orvane::platform::ui::TouchEvent& e) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& t,
                      const orvane::platform::ui::TouchEvent& e) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& t,
                          const orvane::platform::ui::TouchEvent& e) override;
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    std::int64_t frames_ = 0, start_ = 0, end_ = 0;
    bool trackingStart_ = false, trackingEnd_ = false;
};

// The shaded range and the play position over the waveform; takes no touches.
class WQRSampleMarkerRegionDisplay final : public orvane::platform::ui::View {
public:
    using View::View;
    void setSampleFrames(std::int64_t v);
    void setSampleStart(std::int64_t v);
    void setSampleEnd(std::int64_t v);
    void setCurrentPosition(std::int64_t v);
    std::int64_t sampleStart() const { return start_; }
    std::int64_t sampleEnd() const { return end_; }
    std::int64_t currentPosition() const { return position_; }
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    std::int64_t frames_ = 0, start_ = 0, end_ = 0, position_ = -1;
};

// A turning wheel's still picture: twelve spokes fading round (Save's overlay; the sharing pages).
class ActivityIndicator final : public orvane::platform::ui::View {
public:
    explicit ActivityIndicator(const orvane::platform::ui::Rect& frame, double lineWidth = 3)
        : View(frame), lineWidth_(lineWidth) {}
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    double lineWidth_;
};

class BramelPostRecViewController final : public RecordingStackScreen {
public:
    static constexpr double kTimeObserverPeriod = 1.0 / 60.0;
    static constexpr double kOverlayFadeSeconds = 0.2;
    static constexpr const char* kSaveErrorMessage = "Could not create a file.";
    // The alert's message for a save that failed with the system's error `error` (0: unknown): the
    // message above, followed by the cause where it is known.
    static std::string saveErrorMessage(int error);

    BramelPostRecViewController(BramelRecordingViewController& panel, RecordingServices services);
    ~BramelPostRecViewController() override;

    void setExportedFilePath(std::filesystem::path p) { exportedFilePath_ = std::move(p); }
    void setInitialName(std::optional<std::string> n) { initialName_ = std::move(n); }
    void setRemoveFileAfterOperation(bool v) { removeFileAfterOperation_ = v; }
    void setRevertAvailable(bool v) { revertAvailable_ = v; }
    const std::filesystem::path& exportedFilePath() const { return exportedFilePath_; }
    bool removeFileAfterOperation() const { return removeFileAfterOperation_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void okButtonPushed();
    void retryButtonPushed();
    void previewButtonPushed();
    void markerChanged();
    void disposeMaterial() override;
    // The player goes; an unsaved take stays in the take folder.
    void applicationWillTerminate() override;
    bool isPlaying() const;
    void cancelPlaying();

    // The range from `start` to `end` of `source` into a private temporary folder ('aac ' or WAVE); none
    // when the file has no frames, the range is empty or the copy failed.
    std::optional<std::filesystem::path> trim(const std::filesystem::path& source, std::int64_t start,
                                              std::int64_t end, std::uint32_t format) const;
    static std::optional<std::filesystem::path> trimRange(const std::filesystem::path& source,
                                                          std::uint64_t frames, std::int64_t start,
                                                          std::int64_t end, std::uint32_t format);
    // Where Save puts a title: illegal characters replaced, "Untitled" for none, a free " - N" name.
    static std::filesystem::path destinationForTitle(const std::filesystem::path& documents,
                                                     const std::string& title, bool aac);
    // "Recording at" the date and time `when` (now when not given).
    static std::string datedTitle(std::optional<std::time_t> when = std::nullopt);

    const AudioFileUtilities& converter() const { return converter_; }
    WQRSampleMarker& soundMarker() { return *soundMarker_; }
    WQRSampleMarkerRegionDisplay& soundMarkerRegion() { return *soundMarkerRegion_; }
    orvane::platform::ui::TextField& titleField() { return *titleField_; }
    orvane::platform::ui::Button& okButton() { return *okButton_; }
    orvane::platform::ui::Button* backButton() { return backButton_.get(); }
    orvane::platform::ui::ImageView& previewView() { return *previewView_; }
    bool isSaving() const { return overlay_ != nullptr; }
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }
    RecordingPreviewPlayer* player() { return player_.get(); }

private:
    void tick_();
    void removeExportedAudio_();
    void disposePlayer_();
    void showOverlay_();
    void saveFinished_(bool ok, const std::filesystem::path& destination, int error);

    std::weak_ptr<orvane::platform::ui::ViewController> panel_;
    RecordingServices services_;
    std::filesystem::path exportedFilePath_;
    std::optional<std::string> initialName_;
    bool removeFileAfterOperation_ = true;
    bool revertAvailable_ = true;
    bool optionAAC_ = true;
    AudioFileUtilities converter_;
    std::shared_ptr<orvane::platform::ui::ImageView> previewView_;
    std::shared_ptr<orvane::platform::ui::Button> previewSampleButton_;
    std::shared_ptr<WQRSampleMarkerRegionDisplay> soundMarkerRegion_;
    std::shared_ptr<WQRSampleMarker> soundMarker_;
    std::shared_ptr<orvane::platform::ui::TextField> titleField_;
    std::shared_ptr<orvane::platform::ui::Button> okButton_, backButton_;
    std::shared_ptr<orvane::platform::ui::Control> backgroundView_;
    std::shared_ptr<orvane::platform::ui::View> overlay_;
    std::unique_ptr<RecordingPreviewPlayer> player_;
    std::shared_ptr<orvane::platform::ui::Timer> periodicTimeObserver_;
    bool wasPlaying_ = false;
    double startTime_ = 0, endTime_ = 0;
    // The save of the take: the screen waits for it when it goes, so the file is written whole.
    orvane::platform::dispatch::BackgroundWork saving_;
};

} // namespace vesk::bramel
