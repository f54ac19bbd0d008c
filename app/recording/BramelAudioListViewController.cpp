/*
 * Shows the recordings as table rows, previews one file at a time and hands a tapped file to the
 * editor. viewDidLoad fetches the file list, which the row methods rely on; cellForRow gives a
 * cell its path, and the cell then loads its own waveform and length. A push on a cell's play
 * button comes back through the delegate to the controller, which owns the one player and tells
 * the visible cells what to show. A timer polls that player for the end of the file. Callbacks
 * that may outlive their object test a lifetime token first.
 */
#include "app/recording/BramelAudioListViewController.h"

#include "app/recording/AudioFileUtilities.h"
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/VQAudioImageCache.h"
#include "controls/BramelPalette.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;

namespace {

constexpr double kSideMargin = 48;

// Both symbols share one 32-point frame, so the play status view can swap them through its
// highlighted state without a new layout.
ui::Image symbolImage(bool stop) {
    return ui::renderImage({32, 32}, ui::Device::scale(), [stop](ui::GraphicsContext& c) {
        const ui::Color ink = ui::Color::rgb255(35, 35, 35);
        ui::Path path;
        if (stop) {
            path.addRect({8 - 2, 8, 16, 16});
        } else {
            // With h = 22 the width is 17.6 and x is 7.2, so the triangle spans 7.2 to 24.8,
            // centred in the 32 points, with its tip at half height, 16.
            const double h = 22, w = 0.8 * h, x = (32 - w) / 2;
            path.addPolygon({{x, 5}, {x + w, 16}, {x, 5 + h}});
            path.close();
        }
        c.fillPath(path, ink);
        c.strokePath(path, ink, 1);
    });
}

} // namespace

// ---- Cell -------------------------------------------------------------------------------------------------

WQRSampleFileCell::WQRSampleFileCell(std::string reuseIdentifier, VQAudioImageCache* images)
    : TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)), images_(images) {
    setBackgroundColor(ui::Color{0, 0, 0, 0});
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto& content = contentView();
    content.setBackgroundColor(ui::Color{0, 0, 0, 0});
    previewImageView_ = std::make_shared<ui::ImageView>();
    // The pictures and labels take no touches, so a tap on them still counts as a tap on the row.
    previewImageView_->setUserInteractionEnabled(false);
    content.addSubview(previewImageView_);
    progressView_ = std::make_shared<ui::View>(ui::Rect{});
    // Clipping lets the narrow progress view cut the full-width picture inside it, where resizing
    // would squeeze the waveform.
    progressView_->setClipsToBounds(true);
    progressView_->setHidden(true);
    progressView_->setUserInteractionEnabled(false);
    previewImageView2_ = std::make_shared<ui::ImageView>();
    progressView_->addSubview(previewImageView2_);
    content.addSubview(progressView_);
    playStatusView_ = std::make_shared<ui::ImageView>(symbolImage(false));
    // The highlighted image is the stop symbol; setPlaying switches between the two by the
    // highlighted flag alone.
    playStatusView_->setHighlightedImage(symbolImage(true));
    playStatusView_->setUserInteractionEnabled(false);
    content.addSubview(playStatusView_);
    timeLabel_ = std::make_shared<ui::Label>(ui::Rect{});
    timeLabel_->setFont(BramelFont::defaultFontOfSize(13));
    timeLabel_->setTextColor(ui::Color::rgb255(210, 208, 205));
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    timeLabel_->setUserInteractionEnabled(false);
    content.addSubview(timeLabel_);
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect{});
    nameLabel_->setFont(BramelFont::defaultFontOfSize(18));
    nameLabel_->setTextColor(ui::Color::white(1.0, 1.0));
    nameLabel_->setUserInteractionEnabled(false);
    content.addSubview(nameLabel_);
    playButton_ = std::make_shared<ui::Button>(ui::Rect{});
    playButton_->addTarget(
        this,
        [this](ui::Control&, std::uint32_t) {
            if (auto d = delegate.lock())
                d->sampleFileCellPlayButtonPushed(*this);
        },
        ui::ControlEvent::TouchDown, lifetime());
    content.addSubview(playButton_);
}

std::string WQRSampleFileCell::lengthText(float s) {
    // Written as a negated test so that NaN, too, becomes 0 and not just negative lengths.
    if (!(s > 0))
        s = 0;
    // Minutes are counted whole first and then split: 3725.9 s gives 62 minutes, so 1 hour and 2
    // minutes, and 3725 % 60 = 5, which reads "01:02:05". Fractions of a second are cut, not
    // rounded.
    const long minutesTotal = long(std::trunc(s / 60.0f));
    char text[48];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", minutesTotal / 60, minutesTotal % 60,
                  long(std::trunc(s)) % 60);
    return text;
}

void WQRSampleFileCell::setSampleName(const std::string& name) {
    nameLabel_->setText(name);
}

// An unchanged path returns early, so a reused cell that gets the same file again neither measures
// it nor asks for its picture a second time.
void WQRSampleFileCell::setFilePath(const std::string& path) {
    if (path == filePath_)
        return;
    filePath_ = path;
    updatePreviewImage();
}

// Progress is a share from 0 to 1, and values outside are clamped. The symbol follows `playing`
// alone, while the progress view also needs a progress above 0.
void WQRSampleFileCell::setPlaying(bool playing, float progress) {
    progress = std::clamp(progress, 0.0f, 1.0f);
    const bool changed = progress != progress_;
    progress_ = progress;
    playing_ = playing;
    const bool shown = playing && progress > 0;
    progressView_->setHidden(!shown);
    if (changed && shown)
        layout_();
    playStatusView_->setHighlighted(playing);
}

void WQRSampleFileCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    setPlaying(false, 0);
}

// Places the subviews from the content view's size and progress_. The waveform has 48 points on
// its left and 10 on its right; the max calls keep the widths and the wave's height from going
// negative in a cell not sized yet.
void WQRSampleFileCell::layout_() {
    const ui::Rect b = contentView().bounds();
    const double W = b.width(), H = b.height();
    const ui::Rect wave{48, 10, std::max(W - 58, 0.0), std::max(H - 20, 0.0)};
    previewImageView_->setFrame(wave);
    progressView_->setFrame({wave.minX(), wave.minY(), wave.width() * progress_, wave.height()});
    // This picture keeps the whole wave width inside the clipping view: at width 300 and progress
    // 0.25 the clip is 75 points wide and shows the first quarter, in line with the picture
    // beneath.
    previewImageView2_->setFrame({0, 0, wave.width(), wave.height()});
    playStatusView_->setFrame({10, std::trunc((H - 32) / 2), 32, 32});
    // The button covers the left 50 points over the full height, so the touch target is larger
    // than the 32-point symbol.
    playButton_->setFrame({0, 0, 50, H});
    timeLabel_->setFrame({0, 20, std::max(W - 10, 0.0), 18});
    nameLabel_->setFrame({50, 18, std::max(W - 110, 0.0), 24});
}

void WQRSampleFileCell::layoutSubviews() {
    // The base class goes first, then layout_ sets the new frames; the size comparison below must
    // see those, not the old ones.
    TableViewCell::layoutSubviews();
    layout_();
    const ui::Size size = previewImageView_->frame().size;
    if (size.width != previewImageSize_.width || size.height != previewImageSize_.height)
        updatePreviewImage();
}

void WQRSampleFileCell::updatePreviewImage() {
    previewImageSize_ = previewImageView_->frame().size;
    // The old pictures go at once, so a reused cell does not show another file's waveform while
    // the new one is awaited, or for good if it fails.
    previewImageView_->setImage({});
    previewImageView2_->setImage({});
    if (filePath_.empty())
        return;
    if (images_ != nullptr) {
        const std::string asked = filePath_;
        // The callback holds a bare `this`, so it must test this token before it touches filePath_
        // or the image views; the cell may be gone when the picture arrives.
        auto guard = lifetime();
        images_->imageForAudio(asked, [this, guard, asked](const ui::Image& image, bool failed) {
            // A reused cell takes the picture only while it still shows that file.
            if (guard.expired() || failed || asked != filePath_)
                return;
            previewImageView_->setImage(image);
            previewImageView2_->setImage(image);
        });
    }
    // The length is measured here on the calling thread, apart from the picture. 441000 frames at
    // a rate of 44100 give 10 seconds; an unreadable file has rate 0, which would divide by zero,
    // and is shown as zero length.
    const AudioFileUtilities measured(filePath_);
    const float seconds = measured.samplingRate > 0 ? float(measured.frames) / measured.samplingRate : 0.0f;
    timeLabel_->setText(lengthText(seconds));
}

// ---- List -------------------------------------------------------------------------------------------------

BramelAudioListViewController::BramelAudioListViewController(BramelRecordingViewController& panel,
                                                             RecordingServices services)
    : panel_(panel.shared_from_this()), services_(std::move(services)) {}

// Ends the poll timer and unloads the player even when the screen goes without viewWillDisappear
// or disposeMaterial.
BramelAudioListViewController::~BramelAudioListViewController() {
    stopPreview_();
}

void BramelAudioListViewController::viewDidLoad() {
    auto& v = *view();
    v.setBackgroundColor(ui::Color{0, 0, 0, 0});
    datasource_ = std::make_unique<vesk::morv::FileInDocumentsManagedContext>(
        std::vector<std::string>{"wav", "m4a"}, services_.documents);
    datasource_->fetch("", vesk::morv::FileInDocumentsManagedContext::kSortByDate);
    tableView_ = std::make_shared<ui::TableView>();
    tableView_->setRowHeight(kRowHeight);
    tableView_->setBackgroundColor(ui::Color::rgb255(16, 60, 83, 0.258));
    // shared_from_this needs a controller already held by a shared_ptr. The table gets weak
    // pointers, since this controller owns the table and strong ones would keep both alive.
    auto self = std::static_pointer_cast<BramelAudioListViewController>(shared_from_this());
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    tableView_->setTableDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    v.addSubview(tableView_);
    backButton_ = MakeRecordingPanelButton("Back");
    backButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { backButtonPushed(); }, ui::ControlEvent::TouchUpInside,
        lifetime());
    v.addSubview(backButton_);
    v.setLayoutHooks({}, [this] {
        const ui::Rect b = view()->bounds();
        // The list leaves 100 points of height, 20 above and 80 below, and the 50-point button is
        // centred in the lower gap. In a view 300 high the list ends at 220, and the button starts
        // at 220 + 40 - 25 = 235.
        const ui::Rect list{b.minX() + kSideMargin, b.minY() + 20, b.width() - 2 * kSideMargin,
                            b.height() - 100};
        tableView_->setFrame(list);
        const double y = std::trunc(list.maxY() + (b.maxY() - list.maxY()) / 2 - 25);
        backButton_->setFrame({b.minX() + kSideMargin, y, 120, 50});
    });
    tableView_->reloadData();
}

long BramelAudioListViewController::numberOfRows(ui::TableView&, long) {
    return datasource_->count();
}

std::shared_ptr<ui::TableViewCell> BramelAudioListViewController::cellForRow(ui::TableView& table,
                                                                             const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<WQRSampleFileCell>(
        table.dequeueReusableCell(WQRSampleFileCell::kReuseIdentifier));
    // The cast also gives null when nothing could be reused, so a new cell is made in both cases.
    if (!cell)
        cell = std::make_shared<WQRSampleFileCell>(WQRSampleFileCell::kReuseIdentifier, services_.images);
    // The delegate and the file are set on every pass, for new and reused cells alike.
    cell->delegate = std::static_pointer_cast<BramelAudioListViewController>(shared_from_this());
    cell->setSampleName(datasource_->fileNameAt(path.row));
    cell->setFilePath(datasource_->fileUrlAt(path.row).string());
    cell->setPlaying(false, 0);
    return cell;
}

void BramelAudioListViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock());
    if (!panel || path.row < 0 || path.row >= datasource_->count())
        return;
    auto editor = std::make_shared<BramelPostRecViewController>(*panel, services_);
    editor->setExportedFilePath(datasource_->fileUrlAt(path.row));
    // The file belongs to the list and not to a fresh take, so the editor must leave it in place
    // after saving or going back.
    editor->setRemoveFileAfterOperation(false);
    editor->setInitialName(datasource_->fileNameAt(path.row));
    panel->push(editor);
}

// The action gets its row when it runs, not when it is built, and deleteRow checks that row
// against the current count.
std::vector<ui::ContextualAction> BramelAudioListViewController::trailingSwipeActions(ui::TableView&,
                                                                                      const ui::IndexPath&) {
    auto guard = lifetime();
    return {{"Delete", ui::Color::rgb255(255, 59, 48), [this, guard](const ui::IndexPath& p) {
                 if (!guard.expired())
                     deleteRow(p.row);
             }}};
}

// The steps keep the table and the data source in step: the row is checked, a preview of the file
// is stopped, the file is removed, and the table reloads only when that worked.
bool BramelAudioListViewController::deleteRow(long row) {
    if (row < 0 || row >= datasource_->count())
        return false;
    // Stopping first unloads the player before the file beneath it is deleted.
    if (currentPlayingFilePath_ && *currentPlayingFilePath_ == datasource_->fileUrlAt(row).string())
        stopPreview_();
    if (!datasource_->removeFileAt(row))
        return false;
    tableView_->reloadData();
    return true;
}

// A push on the row that is sounding stops it; a push on another row, or on one that has ended,
// starts that file from its beginning. In both cases the old player is unloaded before a new one
// is made.
void BramelAudioListViewController::sampleFileCellPlayButtonPushed(WQRSampleFileCell& cell) {
    const std::string path = cell.filePath();
    bool start = true;
    // The path alone does not decide, because it stays set after a preview has run to its end; the
    // player must also still be playing for the push to mean stop.
    if (currentPlayingFilePath_ && *currentPlayingFilePath_ == path)
        start = !(previewPlayer_ && previewPlayer_->isPlaying());
    if (previewPlayer_) {
        previewPlayer_->pause();
        previewPlayer_->unload();
        cell.setPlaying(false, 0);
        previewPlayer_.reset();
    }
    if (!start) {
        currentPlayingFilePath_.reset();
        for (auto& c : tableView_->visibleCells())
            if (auto* s = dynamic_cast<WQRSampleFileCell*>(c.get()))
                s->setPlaying(false, 0);
        return;
    }
    currentPlayingFilePath_ = path;
    if (services_.players)
        previewPlayer_ = services_.players();
    // An empty player factory, a null player and a failed load end alike, with no player and no
    // current path.
    if (!previewPlayer_ || !previewPlayer_->load(path)) {
        previewPlayer_.reset();
        currentPlayingFilePath_.reset();
        return;
    }
    previewPlayer_->seek(0);
    previewPlayer_->play();
    // One pass marks the pushed row and clears the other visible ones, so the symbols follow the
    // single player.
    for (auto& c : tableView_->visibleCells())
        if (auto* s = dynamic_cast<WQRSampleFileCell*>(c.get()))
            s->setPlaying(s->filePath() == path, 0);
    // The timer is kept from one preview to the next, so repeated pushes do not add more of them;
    // stopPreview_ clears it, and the next start makes a new one.
    if (!endPoll_) {
        auto guard = lifetime();
        endPoll_ = ui::Timer::schedule(kEndPollPeriod, true, [this, guard](ui::Timer&) {
            if (!guard.expired())
                pollEnd_();
        });
    }
}

void BramelAudioListViewController::pollEnd_() {
    // At the end only the symbol changes. The player and the path stay, and the next push replaces
    // them.
    if (!previewPlayer_ || !previewPlayer_->takeReachedEnd())
        return;
    for (auto& c : tableView_->visibleCells())
        if (auto* s = dynamic_cast<WQRSampleFileCell*>(c.get()))
            if (currentPlayingFilePath_ && s->filePath() == *currentPlayingFilePath_)
                s->setPlaying(false, 0);
}

// May be called repeatedly or with nothing playing, as each part is tested and then reset. The
// timer ends before the player it polls is released.
void BramelAudioListViewController::stopPreview_() {
    if (endPoll_)
        endPoll_->invalidate();
    endPoll_.reset();
    if (previewPlayer_) {
        previewPlayer_->pause();
        previewPlayer_->unload();
    }
    previewPlayer_.reset();
}

void BramelAudioListViewController::viewWillDisappear(bool) {
    stopPreview_();
    // The table is made in viewDidLoad, so it can still be null here.
    if (tableView_)
        for (auto& c : tableView_->visibleCells())
            if (auto* s = dynamic_cast<WQRSampleFileCell*>(c.get()))
                s->setPlaying(false, 0);
}

void BramelAudioListViewController::disposeMaterial() {
    stopPreview_();
}

void BramelAudioListViewController::backButtonPushed() {
    if (auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock()))
        panel->pop();
}

} // namespace vesk::bramel
