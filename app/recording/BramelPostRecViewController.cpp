/*
 * Lets the user trim one audio file and save the chosen range under a title. viewDidLoad measures
 * the file, sets the markers to its full length and loads the player; dragging a marker leads to
 * markerChanged, which turns frames into the seconds at which tick_ stops playback. Saving copies
 * the range in the background into a private folder and moves it to its destination, then
 * saveFinished_ runs on the main queue and goes on to the share screen or back to the root. While
 * overlay_ is set a save is under way, and a second one is refused.
 */
#include "app/recording/BramelPostRecViewController.h"

#include "app/engine/RecordingTakeFolder.h"
#include "app/recording/VQAudioImageCache.h"
#include "app/shell/VeskUtil.h"
#include "controls/BramelPalette.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::dispatch::BackgroundWork;
using orvane::platform::dispatch::DispatchQueue;

// ---- Markers ----------------------------------------------------------------------------------------------

double SampleMarkerGeometry::xOfFrame(const ui::Rect& b, std::int64_t frames, std::int64_t frame) {
    const double inner = b.width() - 2 * kInset;
    // With fewer than two frames the division below would be by zero or less, so the marker rests
    // on the left inset.
    if (frames < 2)
        return b.minX() + kInset;
    // Frame 0 falls on the left inset and the last frame, frames - 1, on the right one. With 101
    // frames, frame 25 gives 25 / 100, a quarter of the inner width.
    return b.minX() + kInset + inner * double(frame) / double(frames - 1);
}

// A changed value asks for a redraw but sends no ValueChanged, here and in the two setters below,
// so the starting values set by viewDidLoad do not run markerChanged.
void WQRSampleMarker::setSampleFrames(std::int64_t v) {
    if (v != frames_) {
        frames_ = v;
        setNeedsDisplay();
    }
}
void WQRSampleMarker::setSampleStart(std::int64_t v) {
    if (v != start_) {
        start_ = v;
        setNeedsDisplay();
    }
}
void WQRSampleMarker::setSampleEnd(std::int64_t v) {
    if (v != end_) {
        end_ = v;
        setNeedsDisplay();
    }
}
double WQRSampleMarker::startX() const {
    return SampleMarkerGeometry::xOfFrame(bounds(), frames_, start_);
}
double WQRSampleMarker::endX() const {
    return SampleMarkerGeometry::xOfFrame(bounds(), frames_, end_);
}

// Decides which marker the drag will move, or neither, and moves nothing yet.
void WQRSampleMarker::beginTracking(ui::Point p) {
    trackingStart_ = trackingEnd_ = false;
    if (!bounds().contains(p) || frames_ < 2)
        return;
    const double xs = startX(), xe = endX();
    // Between the markers each one reaches at most half the gap, so their areas do not overlap
    // when they stand close. With markers at 50 and 60 and a reach of 5 or more, 50 to 55 takes
    // the start and the rest up to 60 the end.
    const double g = std::min((xe - xs) / 2, kGrabReach);
    if (p.x >= xs - kGrabReach && p.x <= xs + g)
        trackingStart_ = true;
    else if (p.x >= xe - g && p.x <= xe + kGrabReach)
        trackingEnd_ = true;
}

void WQRSampleMarker::continueTracking(ui::Point p) {
    if ((!trackingStart_ && !trackingEnd_) || frames_ < 2)
        return;
    const double inner = bounds().width() - 2 * SampleMarkerGeometry::kInset;
    if (inner <= 0)
        return;
    // The reverse of xOfFrame: points from the left inset become a frame number. With an inner
    // width of 100 and 1001 frames, a touch 25.5 points in gives 25.5 * 1000 / 100 = 255.
    const auto d = std::int64_t(
        std::trunc((p.x - bounds().minX() - SampleMarkerGeometry::kInset) * double(frames_ - 1) / inner));
    if (trackingStart_) {
        // The start stays at 0 or above and at least one frame before the end: with the end at
        // 200, a drag to 255 leaves it at 199.
        const std::int64_t v = d < 0 ? 0 : d < end_ ? d : end_ - 1;
        if (v != start_) {
            setSampleStart(v);
            sendActions(ui::ControlEvent::ValueChanged);
        }
    } else {
        // The end stays at least one frame after the start and at most on the last frame, so start
        // < end holds through a drag.
        const std::int64_t v = d <= start_ ? start_ + 1 : d < frames_ ? d : frames_ - 1;
        // A drag within the same frame sends nothing, which spares the listener a needless stop
        // and seek.
        if (v != end_) {
            setSampleEnd(v);
            sendActions(ui::ControlEvent::ValueChanged);
        }
    }
}

void WQRSampleMarker::endTracking() {
    trackingStart_ = trackingEnd_ = false;
}

void WQRSampleMarker::touchesBegan(const ui::TouchSet& t, const ui::TouchEvent&) {
    // Only the front touch is followed, in this view's own coordinates, which bounds() and the
    // marker positions use too.
    if (!t.empty())
        beginTracking(t.front()->locationInView(this));
}
void WQRSampleMarker::touchesMoved(const ui::TouchSet& t, const ui::TouchEvent&) {
    if (!t.empty())
        continueTracking(t.front()->locationInView(this));
}
void WQRSampleMarker::touchesEnded(const ui::TouchSet&, const ui::TouchEvent&) {
    endTracking();
}
// A cancelled touch ends the drag like a normal one; the marker stays where it got to.
void WQRSampleMarker::touchesCancelled(const ui::TouchSet&, const ui::TouchEvent&) {
    endTracking();
}

void WQRSampleMarker::draw(ui::GraphicsContext& c, const ui::Rect&) {
    if (frames_ < 2 || start_ >= end_)
        return;
    for (double x : {startX(), endX()}) {
        c.drawLine({x, 0}, {x, 4}, ui::Color::white(0.0, 1.0), 1);
        // The dot is 10 points wide and centred on the marker's x, hanging below the 4-point tick.
        const ui::Rect dot{x - 5, 4, 10, 10};
        c.fillEllipse(dot, ui::Color::white(1.0, 0.9));
        c.strokeEllipse(dot, ui::Color::white(0.0, 1.0), 1);
    }
}

void WQRSampleMarkerRegionDisplay::setSampleFrames(std::int64_t v) {
    if (v != frames_) {
        frames_ = v;
        setNeedsDisplay();
    }
}
void WQRSampleMarkerRegionDisplay::setSampleStart(std::int64_t v) {
    if (v != start_) {
        start_ = v;
        setNeedsDisplay();
    }
}
void WQRSampleMarkerRegionDisplay::setSampleEnd(std::int64_t v) {
    if (v != end_) {
        end_ = v;
        setNeedsDisplay();
    }
}
// tick_ calls this at each timer step, also while paused, so the comparison saves a redraw when
// the position has not moved.
void WQRSampleMarkerRegionDisplay::setCurrentPosition(std::int64_t v) {
    if (v != position_) {
        position_ = v;
        setNeedsDisplay();
    }
}

void WQRSampleMarkerRegionDisplay::draw(ui::GraphicsContext& c, const ui::Rect&) {
    if (frames_ < 2 || start_ >= end_)
        return;
    const ui::Rect b = bounds();
    // Uses the same mapping as WQRSampleMarker, so the region's edges meet the marker dots as long
    // as both views have the same left edge and width.
    const double xs = SampleMarkerGeometry::xOfFrame(b, frames_, start_);
    const double xe = SampleMarkerGeometry::xOfFrame(b, frames_, end_);
    c.fillRect({xs, b.minY(), xe - xs, b.height()}, ui::Color::rgb255(16, 60, 83, 0.258));
    const ui::Color black = ui::Color::white(0.0, 1.0);
    c.drawLine({xs, b.minY()}, {xs, b.maxY()}, black, 1);
    c.drawLine({xe, b.minY()}, {xe, b.maxY()}, black, 1);
    // A negative position means that no play line is drawn.
    if (position_ >= 0) {
        const double x = SampleMarkerGeometry::xOfFrame(b, frames_, position_);
        c.drawLine({x, b.minY()}, {x, b.maxY()}, black, 1);
    }
}

// ---- Activity indicator ---------------------------------------------------------------------------------

void ActivityIndicator::draw(ui::GraphicsContext& c, const ui::Rect&) {
    const ui::Rect b = bounds();
    const ui::Point m{b.midX(), b.midY()};
    const double r = std::min(b.width(), b.height()) / 2;
    // Twelve spokes 30 degrees apart, their opacity rising from 0.25 for the first to 1.0 for the
    // last, which gives the look of a wheel caught in motion.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        c.drawLine({m.x + std::cos(a) * r * 0.45, m.y + std::sin(a) * r * 0.45},
                   {m.x + std::cos(a) * r * 0.95, m.y + std::sin(a) * r * 0.95},
                   ui::Color::white(1.0, 0.25 + 0.75 * i / 11.0), lineWidth_);
    }
}

// ---- Editor -----------------------------------------------------------------------------------------------

namespace {

constexpr double kSideMargin = 48;

} // namespace

BramelPostRecViewController::BramelPostRecViewController(BramelRecordingViewController& panel,
                                                         RecordingServices services)
    : panel_(panel.shared_from_this()), services_(std::move(services)) {}

// The screen may go without disposeMaterial, so the timer and the player are released here too.
// The audio file is not touched.
BramelPostRecViewController::~BramelPostRecViewController() {
    disposePlayer_();
}

void BramelPostRecViewController::viewDidLoad() {
    auto& v = *view();
    v.setBackgroundColor(ui::Color{0, 0, 0, 0});
    // Fills the screen behind the other views; a touch beside them ends the editing of the title.
    backgroundView_ = std::make_shared<ui::Control>(ui::Rect{});
    backgroundView_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { titleField_->resignFirstResponder(); },
        ui::ControlEvent::TouchDown, lifetime());
    v.addSubview(backgroundView_);

    auto titleBox = std::make_shared<ui::View>(ui::Rect{});
    titleBox->setBackgroundColor(BramelColor::touchViewColor());
    v.addSubview(titleBox);
    titleField_ = std::make_shared<ui::TextField>(ui::Rect{});
    titleField_->setFont(BramelFont::defaultFontOfSize(24));
    titleField_->setTextColor(ui::Color::white(1.0, 1.0));
    titleField_->setBorderStyle(ui::TextBorderStyle::None);
    titleField_->setBackgroundColor(ui::Color{0, 0, 0, 0});
    titleField_->setText("Title");
    // The whole title is selected when editing begins, so typing replaces the suggested name.
    titleField_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { titleField_->selectAll(); },
        ui::ControlEvent::EditingDidBegin, lifetime());
    titleBox->addSubview(titleField_);

    previewView_ = std::make_shared<ui::ImageView>();
    v.addSubview(previewView_);
    soundMarkerRegion_ = std::make_shared<WQRSampleMarkerRegionDisplay>(ui::Rect{});
    // The region lies over the preview button's area and must let touches through.
    soundMarkerRegion_->setUserInteractionEnabled(false);
    v.addSubview(soundMarkerRegion_);
    previewSampleButton_ = std::make_shared<ui::Button>(ui::Rect{});
    previewSampleButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { previewButtonPushed(); }, ui::ControlEvent::TouchDown,
        lifetime());
    v.addSubview(previewSampleButton_);
    soundMarker_ = std::make_shared<WQRSampleMarker>(ui::Rect{});
    soundMarker_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { markerChanged(); }, ui::ControlEvent::ValueChanged,
        lifetime());
    v.addSubview(soundMarker_);

    okButton_ = MakeRecordingPanelButton("Save");
    okButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { okButtonPushed(); }, ui::ControlEvent::TouchUpInside,
        lifetime());
    v.addSubview(okButton_);
    // The back button exists only when going back is allowed, so revertAvailable_ must be set
    // before the view loads; the layout below tests for the button.
    if (revertAvailable_) {
        backButton_ = MakeRecordingPanelButton("Back");
        backButton_->addTarget(
            this, [this](ui::Control&, std::uint32_t) { retryButtonPushed(); },
            ui::ControlEvent::TouchUpInside, lifetime());
        v.addSubview(backButton_);
    }
    // The hook's copy of titleBox is needed because no member holds that view.
    v.setLayoutHooks({}, [this, titleBox] {
        const ui::Rect b = view()->bounds();
        backgroundView_->setFrame(b);
        okButton_->setFrame({b.maxX() - 168, b.maxY() - 66, 120, 50});
        if (backButton_)
            backButton_->setFrame({b.minX() + kSideMargin, b.maxY() - 66, 120, 50});
        titleBox->setFrame({b.minX() + kSideMargin, b.minY() + 16, b.width() - 2 * kSideMargin, 32});
        titleField_->setFrame({5, 0, b.width() - 2 * kSideMargin - 5, 32});
        const ui::Rect wave{b.minX() + kSideMargin, b.minY() + 64, b.width() - 2 * kSideMargin,
                            b.height() - 160};
        previewView_->setFrame(wave);
        previewSampleButton_->setFrame(wave);
        // The region and the markers get the same left edge and width, 10 points beyond the
        // picture on both sides. That keeps their frame positions in line; change the two
        // together.
        soundMarkerRegion_->setFrame({wave.minX() - 10, wave.minY(), wave.width() + 20, wave.height()});
        soundMarker_->setFrame({wave.minX() - 10, wave.maxY(), wave.width() + 20, 30});
        // The overlay is there only during a save, and a change of size then must still leave it
        // covering the whole view.
        if (overlay_)
            overlay_->setFrame(b);
    });

    // The file, its picture, the markers over all of it, and the player.
    converter_ = AudioFileUtilities(exportedFilePath_);
    if (services_.images != nullptr) {
        // The picture may arrive after this screen has gone, so the callback tests the token
        // before it uses `this`.
        auto guard = lifetime();
        services_.images->imageForAudio(exportedFilePath_,
                                        [this, guard](const ui::Image& image, bool failed) {
                                            if (!guard.expired() && !failed)
                                                previewView_->setImage(image);
                                        });
    }
    // An unreadable or empty file has 0 frames. The markers and times are then left alone, which
    // also avoids dividing by a rate of 0.
    const auto n = std::int64_t(converter_.frames);
    if (n > 0) {
        soundMarker_->setSampleFrames(n);
        soundMarker_->setSampleStart(0);
        soundMarker_->setSampleEnd(n - 1);
        soundMarkerRegion_->setSampleFrames(n);
        soundMarkerRegion_->setSampleStart(0);
        soundMarkerRegion_->setSampleEnd(n - 1);
        startTime_ = 0;
        // The end is the time of the last frame, not the length: 44100 frames at a rate of 44100
        // give 44099 / 44100, just under one second.
        endTime_ = double(n - 1) / converter_.samplingRate;
    }
    if (services_.players) {
        player_ = services_.players();
        if (player_ && !player_->load(exportedFilePath_))
            player_.reset();
    }
    // Without a loaded player there is nothing to watch, so no timer is made. Saving still works,
    // as it does not use the player.
    if (player_) {
        auto guard = lifetime();
        periodicTimeObserver_ = ui::Timer::schedule(kTimeObserverPeriod, true, [this, guard](ui::Timer&) {
            if (!guard.expired())
                tick_();
        });
    }
    // A given name comes from the list of recordings; a fresh take is titled with the present
    // time.
    titleField_->setText(initialName_ ? *initialName_ : datedTitle());
}

// Makes the title from `when`, or from the current time without it, in local time. The padding for
// one-digit days and hours is cut, so "Mar  5" becomes "Mar 5"; the loop goes on until no double
// blank is left.
std::string BramelPostRecViewController::datedTitle(std::optional<std::time_t> when) {
    const std::time_t now = when ? *when : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[96];
    std::strftime(text, sizeof text, "Recording at %b %e, %Y, %l:%M:%S %p", &local);
    std::string s = text;
    // "%e" and "%l" pad with a blank.
    for (auto pos = s.find("  "); pos != std::string::npos; pos = s.find("  "))
        s.erase(pos, 1);
    return s;
}

// One timer step: stops at the end marker, returns a stopped player to the start marker and moves
// the play line. The order matters, as a pause made here must show in isPlaying just below.
void BramelPostRecViewController::tick_() {
    if (!player_)
        return;
    const bool ended = player_->takeReachedEnd();
    // The player knows nothing of the end marker, so the stop happens at the first step at or past
    // endTime_ and can come up to one timer period late.
    if (player_->isPlaying() && player_->currentTime() >= endTime_)
        player_->pause();
    const bool playing = player_->isPlaying();
    // The rate fell to 0 (paused or at the end): back to the start marker.
    if ((wasPlaying_ || ended) && !playing)
        player_->seek(startTime_);
    wasPlaying_ = playing;
    // Seconds become a frame number for the region: 0.5 s at a rate of 44100 is frame 22050.
    if (converter_.samplingRate > 0)
        soundMarkerRegion_->setCurrentPosition(
            std::int64_t(std::trunc(player_->currentTime() * converter_.samplingRate)));
}

bool BramelPostRecViewController::isPlaying() const {
    return player_ && player_->isPlaying();
}

// Does nothing when nothing plays, so callers need not ask first.
void BramelPostRecViewController::cancelPlaying() {
    if (!isPlaying())
        return;
    player_->pause();
    player_->seek(startTime_);
    // Cleared so that the next tick_ does not take this stop for a new one and seek again.
    wasPlaying_ = false;
}

void BramelPostRecViewController::previewButtonPushed() {
    if (!player_)
        return;
    if (isPlaying()) {
        cancelPlaying();
    } else {
        // Plays from where the player stands; cancelPlaying, markerChanged and tick_ put it back
        // at the start marker beforehand.
        player_->play();
        wasPlaying_ = true;
    }
}

void BramelPostRecViewController::markerChanged() {
    // A preview is ended first, since its range is about to change; the player then waits at the
    // new start.
    cancelPlaying();
    soundMarkerRegion_->setSampleStart(soundMarker_->sampleStart());
    soundMarkerRegion_->setSampleEnd(soundMarker_->sampleEnd());
    if (converter_.samplingRate > 0) {
        // The player works in seconds and the markers in frames: a start at frame 22050 with a
        // rate of 44100 is 0.5 s.
        startTime_ = double(soundMarker_->sampleStart()) / converter_.samplingRate;
        endTime_ = double(soundMarker_->sampleEnd()) / converter_.samplingRate;
    }
    if (player_)
        player_->seek(startTime_);
}

fs::path BramelPostRecViewController::destinationForTitle(const fs::path& documents, const std::string& title,
                                                          bool aac) {
    // The extension is added after the replacement, so its dot and the folder's separators are not
    // run through it. An empty title starts from "Untitled".
    const std::string name =
        vesk::morv::VeskUtil::stringByReplacingIllegalPathCharacters(title.empty() ? "Untitled" : title, "_");
    return vesk::morv::VeskUtil::getGoodPath(documents / (name + (aac ? ".m4a" : ".wav")));
}

// Uses the frame count measured in viewDidLoad, so it gives nothing before the view has loaded.
std::optional<fs::path> BramelPostRecViewController::trim(const fs::path& source, std::int64_t start,
                                                          std::int64_t end, std::uint32_t format) const {
    return trimRange(source, converter_.frames, start, end, format);
}

// Copies the frames from `start` to `end`, both included, into a file in a new folder and returns
// its path. It needs no screen, so the background save can call it after the editor has gone. On
// success the caller must remove the file's parent folder.
std::optional<fs::path> BramelPostRecViewController::trimRange(const fs::path& source, std::uint64_t frames,
                                                               std::int64_t start, std::int64_t end,
                                                               std::uint32_t format) {
    const auto n = std::int64_t(frames);
    if (n < 1)
        return std::nullopt;
    // Both bounds are pulled into 0 to n - 1: with 1000 frames, an end of 5000 becomes 999. A
    // range that is still reversed is refused below.
    start = std::clamp<std::int64_t>(start, 0, n - 1);
    end = std::clamp<std::int64_t>(end, 0, n - 1);
    if (end < start)
        return std::nullopt;
    // A private folder of its own beside the takes (gone with the run's take folder if the run is cut
    // short): an earlier failure never leaves a name that blocks this one.
    const fs::path takes = vesk::morv::RecordingTakeFolder::own();
    // mkdtemp writes the unique name over the six X characters, so this must be a changeable
    // string that ends in them. Without a take folder the system's temporary one is used.
    std::string folder = ((takes.empty() ? fs::temp_directory_path() : takes) /
                          (std::string(vesk::morv::RecordingTakeFolder::kScratchPrefix) + "XXXXXX"))
                             .string();
    if (::mkdtemp(folder.data()) == nullptr)
        return std::nullopt;
    const fs::path target =
        fs::path(folder) / (source.stem().string() + "-trimmed" + source.extension().string());
    // The end frame counts as well, hence the + 1: frames 100 to 199 make a length of 100.
    if (!AudioFileUtilities::save(source, target, std::uint64_t(start), std::uint64_t(end - start + 1),
                                  format)) {
        std::error_code ec;
        // The folder was made for this copy alone, so it goes with the failed copy; the error code
        // form keeps a failed removal from throwing.
        fs::remove_all(folder, ec);
        return std::nullopt;
    }
    return target;
}

// Dims the whole view and lies above the controls during the save. Its presence in overlay_ is
// also the mark that a save is running.
void BramelPostRecViewController::showOverlay_() {
    overlay_ = std::make_shared<ui::View>(view()->bounds());
    overlay_->setBackgroundColor(ui::Color{0, 0, 0, 0.4});
    auto indicator = std::make_shared<ActivityIndicator>(ui::Rect{400 - 18.5, 140 - 18.5, 37, 37});
    overlay_->addSubview(indicator);
    // The start at 0 is set outside any animation, so the fade in begins from a fully clear
    // overlay.
    ui::View::performWithoutAnimation([&] { overlay_->setAlpha(0); });
    view()->addSubview(overlay_);
    ui::View::animate(kOverlayFadeSeconds, [this] { overlay_->setAlpha(1); });
}

void BramelPostRecViewController::okButtonPushed() {
    // A second push during a save ends here; otherwise two saves could run for the same take.
    if (overlay_)
        return;
    cancelPlaying();
    titleField_->resignFirstResponder();
    showOverlay_();
    // AAC is the choice when there are no defaults or the flag is false; only a true flag selects
    // 16-bit WAVE.
    optionAAC_ =
        !(services_.defaults != nullptr && services_.defaults->boolForKey(kRecordingFormatDefaultsKey));
    // The title, markers and path are read here on the calling thread and passed on as copies, so
    // the background work does not touch the views.
    const fs::path destination = destinationForTitle(services_.documents, titleField_->text(), optionAAC_);
    const fs::path source = exportedFilePath_;
    const std::int64_t start = soundMarker_->sampleStart(), end = soundMarker_->sampleEnd();
    const std::uint32_t format = optionAAC_ ? kAudioFormatMPEG4AAC : kAudioFormatLinearPCM;
    // A move function given by the services takes precedence over the normal one.
    auto move = services_.move ? services_.move : &MoveFileWithoutReplacing;
    // The overlay holds the markers and the title still until the answer comes back on the main queue.
    std::weak_ptr<BramelPostRecViewController> weak =
        std::static_pointer_cast<BramelPostRecViewController>(shared_from_this());
    const std::uint64_t frames = converter_.frames;
    // The save runs to its end also when the screen goes meanwhile (the stop flag is not looked at).
    saving_.run(
        [weak, frames, source, start, end, format, destination, move](const BackgroundWork::StopFlag&) {
            bool ok = false;
            int error = 0; // why it failed, as the system said it
            errno = 0;
            if (auto trimmed = trimRange(source, frames, start, end, format)) {
                std::error_code ec;
                fs::create_directories(destination.parent_path(), ec);
                // Cleared again because making the folders may have left a code behind, and a
                // failed move should report its own.
                errno = 0;
                ok = move(*trimmed, destination);
                // Read before the clean-up, whose own system calls could change errno.
                error = errno;
                // The parent is the private folder from trimRange; it is removed whether the move
                // worked or not.
                fs::remove_all(trimmed->parent_path(), ec);
            } else {
                error = errno;
            }
            // Views may be touched only on the main queue. The screen is looked up there, and if
            // it has gone the result is dropped while the saved file stays.
            DispatchQueue::main().async([weak, ok, error, destination] {
                if (auto screen = weak.lock())
                    screen->saveFinished_(ok, destination, error);
            });
        });
}

// Turns an errno value into the text of the alert. 0 means no reason is known and gives the plain
// message; a full disk or quota and an overlong name get their own sentence.
std::string BramelPostRecViewController::saveErrorMessage(int error) {
    switch (error) {
    case 0:
        return kSaveErrorMessage;
    case ENOSPC:
    case EDQUOT:
        return std::string(kSaveErrorMessage) + " The disk is full.";
    case ENAMETOOLONG:
        return std::string(kSaveErrorMessage) + " The title is too long for a file name.";
    default:
        // Other codes add the system's own words in brackets, for example "(Permission denied)"
        // for EACCES.
        return std::string(kSaveErrorMessage) + " (" + std::generic_category().message(error) + ")";
    }
}

void BramelPostRecViewController::saveFinished_(bool ok, const fs::path& destination, int error) {
    // After a failure the take, the player, the title and the markers are kept, so lifting the
    // overlay lets the user try again.
    if (!ok) {
        if (overlay_)
            overlay_->removeFromSuperview();
        overlay_.reset();
        present(ui::AlertController::plain("Error", saveErrorMessage(error)), true);
        return;
    }
    auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock());
    // Stays null when the panel has gone or there is no share screen; that decides below who
    // disposes of the take and where to go next.
    std::shared_ptr<RecordingStackScreen> share;
    if (panel && services_.shareScreen) {
        // The share screen takes the take over: Back there returns here with it, Close deletes it.
        share = services_.shareScreen(*panel, exportedFilePath_, destination, removeFileAfterOperation_);
    }
    if (!share) {
        // Without sharing the saved file stays in Documents and the take is done with.
        removeExportedAudio_();
        disposePlayer_();
    }
    // The next screen comes only after the overlay has faded out. The token is tested first,
    // because the editor may go during the animation.
    auto guard = lifetime();
    ui::View::animate(
        kOverlayFadeSeconds, [this] { overlay_->setAlpha(0); },
        [this, guard, share](bool) {
            if (guard.expired())
                return;
            if (overlay_)
                overlay_->removeFromSuperview();
            overlay_.reset();
            // Locked anew, not captured, so the animation does not keep the panel alive; it may
            // have closed meanwhile.
            auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock());
            if (!panel)
                return;
            if (share)
                panel->push(share);
            else
                panel->popToRootAfterSlide();
        });
}

// Deletes the source file only when the editor was told to; files opened from the recordings list
// are set to stay. A file that is already gone is no error.
void BramelPostRecViewController::removeExportedAudio_() {
    if (!removeFileAfterOperation_)
        return;
    std::error_code ec;
    fs::remove(exportedFilePath_, ec);
}

// The timer goes before the player, so no further tick_ is due. Every part is tested and then
// reset, so repeated calls do no harm.
void BramelPostRecViewController::disposePlayer_() {
    if (periodicTimeObserver_)
        periodicTimeObserver_->invalidate();
    periodicTimeObserver_.reset();
    if (player_) {
        player_->pause();
        player_->unload();
    }
    player_.reset();
}

// Going back gives up the take: its file is removed, if it is the editor's to remove, before the
// screen is popped.
void BramelPostRecViewController::retryButtonPushed() {
    removeExportedAudio_();
    disposePlayer_();
    if (auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock()))
        panel->pop();
}

void BramelPostRecViewController::disposeMaterial() {
    removeExportedAudio_();
    disposePlayer_();
}

// Unlike disposeMaterial, this leaves the audio file where it is and only releases the player and
// its timer.
void BramelPostRecViewController::applicationWillTerminate() {
    disposePlayer_();
}

void BramelPostRecViewController::viewWillDisappear(bool) {
    // Only stops the sound. The player stays loaded, because the user can come back here from the
    // share screen.
    cancelPlaying();
}

} // namespace vesk::bramel
