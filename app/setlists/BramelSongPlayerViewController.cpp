/*
 * Plays the audio track linked to the current song and lets the user pick another. A load looks
 * the track up in the music library, hands it to the player manager, then fills the controls from
 * the player and from the song's stored mark, volume and rate; without a playable track an import
 * button covers the pane. Control changes go to the player, and the song's settings are stored
 * through the set-list manager, for the sliders when the finger lifts. The picker and the
 * full-size artwork view report back through delegates, and the pane closes them.
 */
#include "app/setlists/BramelSongPlayerViewController.h"

#include "app/engine/BramelAudioSession.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListConstants.h"
#include "app/widgets/BramelTouchableSlider.h"
#include "controls/BramelPalette.h"
#include "controls/TooltipView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <QImage>

#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

using SongID = BramelSetListDataManager::SongID;

// ---- Layout and look (points, seconds) --------------------------------------------------------------------
constexpr double kButtonSize = 38, kLibraryWidth = 43, kSliderHeight = 20, kLabelHeight = 30;
constexpr double kTitleFontSize = 18, kTimeFontSize = 20, kImportFontSize = 32, kCornerRadius = 8;
// Tablet.
constexpr double kPadButtonsTop = 15, kPadStopOffset = -100, kPadPlayOffset = -30, kPadMarkOffset = 40;
constexpr double kPadTextLeft = 150, kPadTitleTop = 5, kPadArtistTop = 30, kPadTitleWidth = 250;
// kPadTimesFromRight runs from the pane's right edge to the left edge of the time labels, so in a
// pane 1000 wide they start at x 630. The other FromRight values are measured in the same way.
constexpr double kPadTimesFromRight = 370, kPadSegmentWidth = 180, kPadSegmentRight = 10,
                 kPadVolumeWidth = 170, kPadVolumeTop = 40;
constexpr double kPadSliderRightInset = 200, kPadTimeSliderBottom = 55, kPadMarkSliderBottom = 30;
constexpr double kPadLibraryFromRight = 123, kPadLibraryBottom = 56;
// Phone.
constexpr double kPhoneArtwork = 60, kPhoneArtworkInset = 10, kPhoneTitleWidth = 220, kPhoneTitleTop = 11,
                 kPhoneArtistTop = 36;
constexpr double kPhoneLibraryFromRight = 53, kPhoneLibraryTop = 19, kPhoneRowTop = 88,
                 kPhoneSegmentWidth = 175, kPhoneVolumeWidth = 150;
constexpr double kPhoneMarkRowTop = 128, kPhoneTimeRowTop = 153, kPhoneButtonsTop = 137,
                 kPhoneButtonStep = 56, kPhoneMarkFromRight = 48, kPhoneTimeSliderBottom = 60,
                 kPhoneMarkSliderBottom = 35;
constexpr double kMarkLabelWidth = 60, kTimeLabelWidth = 82, kSlashWidth = 12;
constexpr double kFadeIn = 0.4, kFadeOut = 0.3;
constexpr double kSegmentFontSize = 11, kSegmentTintAlpha = 0.35;

constexpr const char* kPlayImage = "Setlist_Play_Button";
constexpr const char* kPauseImage = "Setlist_Pause_Button";
constexpr const char* kStopImage = "Setlist_Stop_Button";
constexpr const char* kLibraryImage = "Setlist_Library_Button";
constexpr const char* kThumbImage = "Setlist_Program_Volume_Slider";
constexpr const char* kMarkThumbImage = "Setlist_Mark_Position_Slider";
constexpr const char* kMoveToMarkImage = "Setlist_MoveToMark_Button";
// The song list pane compares a new audio title with this same constant and then leaves the song's
// own title alone, so both must keep using one definition.
constexpr std::string_view kUnknownTitle = kUnknownAudioFileTitle;
constexpr const char* kUnknownArtist = "Unknown Artist";
constexpr const char* kImportText = "Tap here to import a song";
constexpr const char* kImportTextPhone = "Tap here to\nimport a song";
constexpr const char* kFolderAlertTitle = "The music folder cannot be read.";
constexpr const char* kFolderAlertMessage =
    "Choose a folder of music files in the setting \"music_folder\". Open the settings?";
constexpr const char* kVolumeDescription = "Volume";
constexpr const char* kUnplayableAlertTitle = "The song cannot be played.";

// The labels may shrink their text to half the given size, which helps long titles fit their fixed
// width.
std::shared_ptr<Label> makeLabel(const std::string& text, double size) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(BramelFont::defaultFontOfSize(size));
    label->setTextColor(BramelColor::normalLabelColor());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    return label;
}

std::shared_ptr<Button> makeButton(const char* image) {
    auto button = std::make_shared<Button>();
    button->setBackgroundImage(Image::named(image));
    return button;
}

// Missing bytes and bytes that QImage cannot decode both give a null image, which the pane treats
// as a track without artwork.
Image imageOfArtwork(const std::vector<unsigned char>& bytes) {
    if (bytes.empty())
        return {};
    QImage pixels = QImage::fromData(bytes.data(), int(bytes.size()));
    return pixels.isNull() ? Image() : Image(std::move(pixels));
}

// Climbs to the topmost view; a view without a superview is its own root.
View& rootOf(View& view) {
    View* v = &view;
    while (v->superview() != nullptr)
        v = v->superview();
    return *v;
}

} // namespace

// ---- Picker ----------------------------------------------------------------------------------------------

class OrvaneMPMediaPickerController::Source final : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Source(OrvaneMPMediaPickerController& owner) : owner_(owner) {}
    // Rows are read straight from the picker's shown_ list, so a change to that list has to be
    // followed by reloadData.
    long numberOfRows(TableView&, long) override { return long(owner_.shown_.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCell("MusicTrack");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "MusicTrack");
        const MusicLibraryItem& item = owner_.shown_[std::size_t(path.row)];
        // A track without a title tag is listed under its file name.
        cell->textLabel().setText(item.title.empty() ? item.path.filename().string() : item.title);
        std::string detail = item.artist;
        // An artist "A" and an album "B" give "A — B". Without an artist the dash is left out and
        // the line is just "B".
        if (item.album)
            detail += (detail.empty() ? "" : " \u2014 ") + *item.album;
        cell->detailTextLabel().setText(detail);
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.pickRow(path.row); }

private:
    // The picker owns this source and the list it reads, so the source must not be used after the
    // picker is gone.
    OrvaneMPMediaPickerController& owner_;
};

OrvaneMPMediaPickerController::OrvaneMPMediaPickerController(
    std::shared_ptr<const AudioPlayerMusicLibrary> library)
    : library_(std::move(library)) {
    // Without a library the list is simply empty. The full list is taken here, so it is ready
    // before the view loads.
    shown_ = library_ ? library_->items() : std::vector<MusicLibraryItem>{};
    setPreferredContentSize(Device::isPhone() ? Size{kPhoneWidth, kPhoneHeight}
                                              : Size{kPadWidth, kPadHeight});
    setTitle("Music");
}

OrvaneMPMediaPickerController::~OrvaneMPMediaPickerController() = default;

void OrvaneMPMediaPickerController::viewDidLoad() {
    view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    // layout_ uses the four subviews without null checks, so layout must not run until they have
    // been made below.
    view()->setLayoutHooks([this] { layout_(); }, {});
    search_ = std::make_shared<TextField>();
    search_->setPlaceholder("Search");
    search_->addTarget(
        this, [this](Control&, std::uint32_t) { setSearchText(search_->text()); },
        ControlEvent::EditingChanged);
    cancel_ = std::make_shared<Button>();
    cancel_->setTitle("Cancel");
    cancel_->setTitleColor(BramelColor::normalLabelColor());
    cancel_->addTarget(
        this, [this](Control&, std::uint32_t) { cancel(); }, ControlEvent::TouchUpInside);
    table_ = std::make_shared<TableView>();
    table_->setRowHeight(kRowHeight);
    source_ = std::make_shared<Source>(*this);
    table_->setDataSource(source_);
    table_->setTableDelegate(source_);
    empty_ = makeLabel("No music files in the music folder", kTitleFontSize);
    empty_->setTextAlignment(TextAlignment::Center);
    empty_->setHidden(!shown_.empty());
    view()->addSubview(search_);
    view()->addSubview(cancel_);
    view()->addSubview(table_);
    view()->addSubview(empty_);
    table_->reloadData();
}

// At width 420 the search field runs from x 10 to 320 and Cancel from 330 to 420. The table takes
// what is left below the bar, and the empty message lies over its first row.
void OrvaneMPMediaPickerController::layout_() {
    const Rect b = view()->bounds();
    cancel_->setFrame({b.maxX() - 90, 0, 90, kBarHeight});
    search_->setFrame({10, 6, b.width() - 110, kBarHeight - 12});
    table_->setFrame({0, kBarHeight, b.width(), b.height() - kBarHeight});
    empty_->setFrame({0, kBarHeight, b.width(), kRowHeight});
}

// Serves both typing and calls from code. The field is written only when its text differs, so
// typing does not set it again. The null checks allow a search before the view is loaded; the
// table then starts with the filtered list.
void OrvaneMPMediaPickerController::setSearchText(const std::string& text) {
    shown_ = library_ ? library_->search(text) : std::vector<MusicLibraryItem>{};
    if (search_ && search_->text() != text)
        search_->setText(text);
    if (table_)
        table_->reloadData();
    if (empty_)
        empty_->setHidden(!shown_.empty());
}

void OrvaneMPMediaPickerController::pickRow(long row) {
    // A row outside the current list is ignored.
    if (row < 0 || std::size_t(row) >= shown_.size())
        return;
    // The item is copied into a local list because the delegate releases the picker, and shown_
    // with it, while it still reads the items.
    const std::vector<MusicLibraryItem> picked{shown_[std::size_t(row)]};
    if (auto d = delegate_.lock())
        d->mediaPickerDidPickMediaItems(*this, picked);
}

// Only reports the wish to cancel; the delegate dismisses the picker.
void OrvaneMPMediaPickerController::cancel() {
    if (auto d = delegate_.lock())
        d->mediaPickerDidCancel(*this);
}

// ---- Artwork view -----------------------------------------------------------------------------------------

BramelArtworkViewController::BramelArtworkViewController(Image artwork) : artwork_(std::move(artwork)) {}

void BramelArtworkViewController::viewDidLoad() {
    view()->setBackgroundColor(Color::clear());
    view()->setLayoutHooks([this] { layout_(); }, {});
    blur_ = std::make_shared<BlurView>(BlurStyle::Dark);
    imageView_ = std::make_shared<ImageView>(artwork_);
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    imageView_->setUserInteractionEnabled(true);
    imageView_->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { imageTapped(); }));
    view()->addSubview(blur_);
    view()->addSubview(imageView_);
}

void BramelArtworkViewController::layout_() {
    const Rect b = view()->bounds();
    blur_->setFrame(b);
    const Size s = artwork_.size();
    // The picture fills the height and keeps its proportions: 600 by 300 in a view 1000 wide and
    // 400 high becomes 800 wide and starts at x 100. An image without height gets a square frame.
    const double w = s.height > 0 ? b.height() * s.width / s.height : b.height();
    imageView_->setFrame({(b.width() - w) / 2, 0, w, b.height()});
}

// The view does not remove itself; the pane fades it out and releases it.
void BramelArtworkViewController::imageTapped() {
    if (auto d = delegate_.lock())
        d->didCloseArtworkView();
}

// ---- Pane: tables and texts -------------------------------------------------------------------------------

const std::vector<std::pair<std::string, float>>& BramelSongPlayerViewController::RateTable() {
    // The order is the order of the segments, and index 3 (x1.0) is used as the default elsewhere,
    // so a new entry must not shift it unnoticed. These rates are exact binary fractions, which
    // lets showRate_ compare them with ==.
    static const std::vector<std::pair<std::string, float>> table = {
        {"x1/4", 0.25f}, {"x1/2", 0.5f}, {"x3/4", 0.75f}, {"x1.0", 1.0f}, {"x1.5", 1.5f}};
    return table;
}

// Gives hours, minutes and seconds with fractions cut off: for 3725.9, whole is 3725, hours 1,
// minutes 62 - 60 = 2 and seconds 5, so the text is "01:02:05". Negative times show as zeros, and
// infinite or NaN times as the unknown text.
std::string BramelSongPlayerViewController::TimeText(double t) {
    if (!std::isfinite(t))
        return kUnknownTime;
    const long whole = long(t);
    const long hours = std::max(0L, whole / 3600);
    const long minutes = std::max(0L, whole / 60 - 60 * hours);
    const long seconds = std::max(0L, long(t - 60.0 * double(whole / 60)));
    char text[64]; // room for three longs of any size
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", hours, minutes, seconds);
    return text;
}

float BramelSongPlayerViewController::SnappedVolumeValue(float value) {
    // Doubling, rounding and halving snaps to steps of 0.5 dB, and dividing by 30 and adding 1
    // turns that back into a slider value. A level of -6.2 dB becomes -12.4, then -12, then -6.0,
    // which gives 0.8; 0 dB gives 1.0.
    return float(std::round(double(DecibelsOfVolumeValue(value)) * 2.0) * 0.5) / 30.0f + 1.0f;
}

// ---- Pane -------------------------------------------------------------------------------------------------

BramelSongPlayerViewController::BramelSongPlayerViewController(
    SongAudioPlayerManager& player, BramelSetListDataManager& dataManager,
    orvane::platform::foundation::NotificationCenter& center, LibraryFactory library,
    std::function<void()> openSettings)
    : playerManager_(player), dataManager_(dataManager), observers_(center), library_(std::move(library)),
      openSettings_(std::move(openSettings)), isiPhone_(Device::isPhone()) {}

// The observers and the pending release timer capture this, so both are cancelled before the
// members go away.
BramelSongPlayerViewController::~BramelSongPlayerViewController() {
    observers_.removeAll();
    if (releaseWait_)
        releaseWait_->invalidate();
}

void BramelSongPlayerViewController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // The controls must exist before updateOutlets_, because loading a song writes straight into
    // them.
    setupOutlets_();
    updateOutlets_();
}

void BramelSongPlayerViewController::viewWillAppear(bool) {
    // Clearing first keeps a repeated appearance from registering the reactions twice.
    observers_.removeAll();
    observers_.add(kApplicationWillEnterForegroundNotification,
                   [this](const auto&) { updatePlayPauseImage_(); });
    // Both a new set list and a new current song lead to a full reload, which replaces the player.
    for (const char* name :
         {BramelSetListDidChangeCurrentSetListNotification, BramelSetListDidChangeCurrentSongIDNotification})
        observers_.add(name, [this](const auto&) { updateCurrentSong(); });
}

void BramelSongPlayerViewController::viewWillDisappear(bool) {
    observers_.removeAll();
}

void BramelSongPlayerViewController::setupOutlets_() {
    view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    view()->layer().setBorderColor(Color::white(1, 0.6));
    view()->layer().setBorderWidth(0);
    view()->layer().setCornerRadius(kCornerRadius);
    view()->setClipsToBounds(true);

    buttonPlayPause_ = makeButton(kPlayImage);
    // Play and Stop stay disabled until a track has been loaded and setTransportEnabled_ turns
    // them on.
    buttonPlayPause_->setEnabled(false);
    buttonPlayPause_->addTarget(
        this, [this](Control&, std::uint32_t) { playPauseButtonPushed_(); }, ControlEvent::TouchUpInside);
    buttonStop_ = makeButton(kStopImage);
    buttonStop_->setEnabled(false);
    buttonStop_->addTarget(
        this, [this](Control&, std::uint32_t) { stopButtonPushed_(); }, ControlEvent::TouchUpInside);
    buttonLibrary_ = makeButton(kLibraryImage);
    buttonLibrary_->addTarget(
        this, [this](Control&, std::uint32_t) { openPicker(*buttonLibrary_); }, ControlEvent::TouchUpInside);
    buttonMoveToMark_ = makeButton(kMoveToMarkImage);
    buttonMoveToMark_->setBackgroundColor(Color::clear());
    buttonMoveToMark_->addTarget(
        this, [this](Control&, std::uint32_t) { moveToMarkButtonPushed_(); }, ControlEvent::TouchUpInside);

    sliderTime_ = std::make_shared<BramelTouchableSlider>();
    sliderTime_->setThumbImage(Image::named(kThumbImage));
    sliderTime_->setThumbImage(Image::named(kThumbImage), ControlState::Highlighted);
    sliderTime_->addTarget(
        this, [this](Control&, std::uint32_t) { timeSliderValueChanged_(); }, ControlEvent::ValueChanged);
    sliderTime_->addTarget(
        this, [this](Control&, std::uint32_t) { timeSliderTouchDown_(); }, ControlEvent::TouchDown);
    // A finger lifted outside the slider must also end the drag. Otherwise the dragging flag would
    // stay set and the slider would no longer follow the player.
    sliderTime_->addTarget(
        this, [this](Control&, std::uint32_t) { timeSliderTouchUp_(); },
        ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside);
    sliderVolume_ = std::make_shared<BramelTouchableSlider>();
    sliderVolume_->setValue(1.0f);
    sliderVolume_->setThumbImage(Image::named(kThumbImage));
    sliderVolume_->setThumbImage(Image::named(kThumbImage), ControlState::Highlighted);
    // While the thumb moves, the level goes to the player and the tooltip; it is stored in the
    // song when the finger lifts. The mark slider below is split in the same way between its label
    // and the song.
    sliderVolume_->addTarget(
        this, [this](Control&, std::uint32_t) { volumeSliderValueChanged_(); }, ControlEvent::ValueChanged);
    sliderVolume_->addTarget(
        this, [this](Control&, std::uint32_t) { volumeSliderTouchUp_(); },
        ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside);
    sliderMarkPosition_ = std::make_shared<BramelTouchableSlider>();
    sliderMarkPosition_->setValue(0.0f);
    sliderMarkPosition_->setThumbImage(Image::named(kMarkThumbImage));
    sliderMarkPosition_->setThumbImage(Image::named(kMarkThumbImage), ControlState::Highlighted);
    sliderMarkPosition_->addTarget(
        this, [this](Control&, std::uint32_t) { markSliderValueChanged_(); }, ControlEvent::ValueChanged);
    sliderMarkPosition_->addTarget(
        this, [this](Control&, std::uint32_t) { markSliderTouchUp_(); },
        ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside);

    labelSongTitle_ = makeLabel("Title", kTitleFontSize);
    labelSongArtist_ = makeLabel("Artist", kTitleFontSize);
    labelCurrentTime_ = makeLabel("00:00:00", kTimeFontSize);
    labelTimeSlash_ = makeLabel("/", kTimeFontSize);
    labelTotalTime_ = makeLabel(kUnknownTime, kTimeFontSize);
    labelMark_ = makeLabel("Mark:", kTimeFontSize);
    labelMarkTime_ = makeLabel(kUnknownTime, kTimeFontSize);

    imageViewArtwork_ = std::make_shared<ImageView>();
    imageViewArtwork_->setContentMode(ContentMode::ScaleToFill);
    imageViewArtwork_->setUserInteractionEnabled(true);
    imageViewArtwork_->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { artworkTapped(); }));

    std::vector<std::string> titles;
    for (const auto& [title, rate] : RateTable())
        titles.push_back(title);
    segmentTimePitchRate_ = std::make_shared<SegmentedControl>(titles);
    segmentTimePitchRate_->setSelectedSegmentTintColor(Color::white(1, kSegmentTintAlpha));
    segmentTimePitchRate_->setTitleFont(BramelFont::defaultFontOfSize(kSegmentFontSize));
    segmentTimePitchRate_->setSelectedSegmentIndex(3);
    segmentTimePitchRate_->addTarget(
        this, [this](Control&, std::uint32_t) { rateChanged_(); }, ControlEvent::ValueChanged);

    // Subviews are drawn in the order they are added, so the artwork comes first and lies beneath
    // the controls. The import button is added later and therefore covers them.
    for (const std::shared_ptr<View>& v : std::vector<std::shared_ptr<View>>{
             imageViewArtwork_, buttonStop_, buttonPlayPause_, buttonMoveToMark_, labelSongTitle_,
             labelSongArtist_, labelMark_, labelMarkTime_, labelCurrentTime_, labelTimeSlash_,
             labelTotalTime_, segmentTimePitchRate_, sliderVolume_, sliderTime_, sliderMarkPosition_,
             buttonLibrary_})
        view()->addSubview(v);
}

void BramelSongPlayerViewController::viewWillLayoutSubviews() {
    // The layout hook is installed before the controls are made, so a layout that early has
    // nothing to place.
    if (!buttonPlayPause_)
        return;
    const Rect b = view()->bounds();
    const double w = b.width(), h = b.height();
    // Places the mark and time rows for both device layouts. With x = 630 the current time starts
    // at 630, the slash at 712 and the total at 724, with no gaps between them.
    auto timesRow = [&](double x, double markTop, double timeTop) {
        labelMark_->setFrame({x, markTop, kMarkLabelWidth, kLabelHeight});
        labelMarkTime_->setFrame({x + kMarkLabelWidth, markTop, kTimeLabelWidth, kLabelHeight});
        labelCurrentTime_->setFrame({x, timeTop, kTimeLabelWidth, kLabelHeight});
        labelTimeSlash_->setFrame({x + kTimeLabelWidth, timeTop, kSlashWidth, kLabelHeight});
        labelTotalTime_->setFrame(
            {x + kTimeLabelWidth + kSlashWidth, timeTop, kTimeLabelWidth, kLabelHeight});
    };
    if (isiPhone_) {
        imageViewArtwork_->setFrame({kPhoneArtworkInset, kPhoneArtworkInset, kPhoneArtwork, kPhoneArtwork});
        const double textLeft = kPhoneArtworkInset + kPhoneArtwork + 10;
        labelSongTitle_->setFrame({textLeft, kPhoneTitleTop, kPhoneTitleWidth, kLabelHeight});
        labelSongArtist_->setFrame({textLeft, kPhoneArtistTop, kPhoneTitleWidth, kLabelHeight});
        buttonLibrary_->setFrame({w - kPhoneLibraryFromRight, kPhoneLibraryTop, kLibraryWidth, kButtonSize});
        segmentTimePitchRate_->setFrame({10, kPhoneRowTop, kPhoneSegmentWidth, 28});
        sliderVolume_->setFrame(
            {w - 10 - kPhoneVolumeWidth, kPhoneRowTop + 4, kPhoneVolumeWidth, kSliderHeight});
        timesRow(10, kPhoneMarkRowTop, kPhoneTimeRowTop);
        // The three buttons are placed from the right edge inwards, 56 apart: at width 375 they
        // start at 327 for the mark, 271 for play and 215 for stop.
        const double markX = w - kPhoneMarkFromRight;
        buttonMoveToMark_->setFrame({markX, kPhoneButtonsTop, kButtonSize, kButtonSize});
        buttonPlayPause_->setFrame({markX - kPhoneButtonStep, kPhoneButtonsTop, kButtonSize, kButtonSize});
        buttonStop_->setFrame({markX - 2 * kPhoneButtonStep, kPhoneButtonsTop, kButtonSize, kButtonSize});
        sliderTime_->setFrame({10, h - kPhoneTimeSliderBottom, w - 20, kSliderHeight});
        sliderMarkPosition_->setFrame({10, h - kPhoneMarkSliderBottom, w - 20, kSliderHeight});
    } else {
        imageViewArtwork_->setFrame({0, 0, h, h});
        // The buttons are set out from the pane's centre, 70 apart: at width 1000, Stop starts at
        // 400, Play at 470 and the mark button at 540.
        const double c = w / 2;
        buttonStop_->setFrame({c + kPadStopOffset, kPadButtonsTop, kButtonSize, kButtonSize});
        buttonPlayPause_->setFrame({c + kPadPlayOffset, kPadButtonsTop, kButtonSize, kButtonSize});
        buttonMoveToMark_->setFrame({c + kPadMarkOffset, kPadButtonsTop, kButtonSize, kButtonSize});
        labelSongTitle_->setFrame({kPadTextLeft, kPadTitleTop, kPadTitleWidth, kLabelHeight});
        labelSongArtist_->setFrame({kPadTextLeft, kPadArtistTop, kPadTitleWidth, kLabelHeight});
        timesRow(w - kPadTimesFromRight, kPadTitleTop, kPadArtistTop);
        segmentTimePitchRate_->setFrame(
            {w - kPadSegmentRight - kPadSegmentWidth, kPadTitleTop + 5, kPadSegmentWidth, 28});
        sliderVolume_->setFrame(
            {w - kPadSegmentRight - kPadVolumeWidth, kPadVolumeTop + 5, kPadVolumeWidth, kSliderHeight});
        // At width 1000 the sliders run from 150 to 800. The 200 points kept free on the right
        // hold the library button, which starts at 877.
        const double sliderWidth = w - kPadTextLeft - kPadSliderRightInset;
        sliderTime_->setFrame({kPadTextLeft, h - kPadTimeSliderBottom, sliderWidth, kSliderHeight});
        sliderMarkPosition_->setFrame({kPadTextLeft, h - kPadMarkSliderBottom, sliderWidth, kSliderHeight});
        buttonLibrary_->setFrame(
            {w - kPadLibraryFromRight, h - kPadLibraryBottom, kLibraryWidth, kButtonSize});
    }
    // Replaces the square artwork frame set above with one that has the picture's proportions, so
    // it has to come after both branches.
    layoutArtwork_();
    if (buttonImportSong_)
        buttonImportSong_->setFrame(b);
}

// Keeps the square's height and centre and adapts the width to the picture. On a phone, a 300 by
// 200 picture becomes 90 wide and starts at 10 + (60 - 90) / 2 = -5. The image view stretches its
// content, so this frame is what prevents distortion. Without a picture the full square is used.
void BramelSongPlayerViewController::layoutArtwork_() {
    const Rect square = isiPhone_ ? Rect{kPhoneArtworkInset, kPhoneArtworkInset, kPhoneArtwork, kPhoneArtwork}
                                  : Rect{0, 0, view()->bounds().height(), view()->bounds().height()};
    const Size s = artwork_.size();
    const double width =
        (!artwork_.isNull() && s.height > 0) ? square.width() * s.width / s.height : square.width();
    imageViewArtwork_->setFrame(
        {square.minX() + (square.width() - width) / 2, square.minY(), width, square.height()});
}

// ---- Loading the song -------------------------------------------------------------------------------------

std::uint64_t BramelSongPlayerViewController::songPID_() const {
    // Returns 0 for a song without a linked track, and loadCurrentSong_ treats 0 as nothing to
    // load. The stored value may be unsigned, signed or another number, so each form is tried in
    // turn.
    const auto* value = dataManager_.audioFilePIDWithSongID(dataManager_.currentSongID());
    if (value == nullptr)
        return 0;
    if (const auto* u = value->getIf<std::uint64_t>())
        return *u;
    // The cast keeps the 64-bit pattern, so an ID above the signed range that was stored as a
    // negative number comes back unchanged; -1, for example, becomes 18446744073709551615.
    if (const auto* i = value->getIf<std::int64_t>())
        return std::uint64_t(*i);
    // Zero, negative and NaN values give 0, because converting a negative real to an unsigned
    // integer is undefined.
    if (const auto r = value->toReal())
        return *r > 0 ? std::uint64_t(*r) : 0;
    return 0;
}

// Used on view load, when a player that already holds a track may be adopted as it is.
void BramelSongPlayerViewController::updateOutlets_() {
    loadCurrentSong_(false);
}

// Used when the song or set list changes, when the player's present track belongs to the previous
// song.
void BramelSongPlayerViewController::updateCurrentSong() {
    loadCurrentSong_(true);
}

void BramelSongPlayerViewController::becomeDelegate_() {
    // Needs this pane to be owned by a shared_ptr. The newest pane takes over the player's
    // callbacks.
    playerManager_.setDelegate(std::static_pointer_cast<BramelSongPlayerViewController>(shared_from_this()));
}

void BramelSongPlayerViewController::loadCurrentSong_(bool reload) {
    // Adopting leaves out pushVolumeAndRate_, unlike the full load below, so the player's volume
    // and rate are not set again while it may be playing.
    if (!reload && playerManager_.hasPlayer() && playerManager_.currentMediaItem()) {
        // The player already holds a track (the pane was made again): adopt it.
        becomeDelegate_();
        removeImportButton_();
        refreshFromPlayer_();
        refreshFromSong_();
        return;
    }
    // The old player goes first, so a song without a usable track does not keep the previous
    // song's audio.
    if (reload && playerManager_.hasPlayer())
        playerManager_.removePlayer();
    // Shared exit for the cases without a track to play. On a reload the controls still show the
    // previous song and are cleared; on the first load they still have their starting values.
    const auto showImport = [&] {
        if (reload)
            resetAllUI_();
        setupImportButton_();
    };
    const std::uint64_t pid = songPID_();
    if (pid == 0)
        return showImport();
    // The library is fetched anew through the factory for each load and may be null.
    const auto library = library_ ? library_() : nullptr;
    if (!library)
        return showImport();
    std::optional<MusicLibraryItem> item = library->itemWithPersistentID(pid);
    if (!item) {
        const SongID song = dataManager_.currentSongID();
        // When the ID is no longer in the library, the track is looked for by its stored title,
        // album and artist. The first match is taken, and its ID is saved so that the next load
        // finds it directly.
        const auto found = library->itemsMatching(dataManager_.audioFileTitleWithSongID(song).value_or(""),
                                                  dataManager_.audioFileAlbumWithSongID(song).value_or(""),
                                                  dataManager_.audioFileArtistWithSongID(song).value_or(""));
        if (!found.empty()) {
            item = found.front();
            dataManager_.setAudioFilePID(song, item->persistentID);
        }
    }
    if (!item)
        return showImport();
    if (!playerManager_.setPlayerWithMediaItem(*item)) {
        // Gone or not decodable: the song keeps its fields, and the user hears why nothing plays.
        presentUnplayableAlert_(item->path, playerManager_.lastError());
        return showImport();
    }
    // The order matters: the player's values are shown first, the song's stored volume and rate
    // then replace them in the controls, and the last call sends those control values to the
    // player.
    becomeDelegate_();
    removeImportButton_();
    refreshFromPlayer_();
    refreshFromSong_();
    pushVolumeAndRate_();
}

// Reads the player into the controls, but also writes to the song: updateUIWithPlayerMetaData_
// stores the track's ID and tags there.
void BramelSongPlayerViewController::refreshFromPlayer_() {
    sliderVolume_->setValue(VolumeValueOfDecibels(playerManager_.volumedB()));
    showRate_(float(playerManager_.rate()));
    updateUIWithPlayerMetaData_();
    updatePosition_();
}

// Reads the song's stored settings into the controls without changing the player. The mark is a
// fraction of the track, so a track must be loaded for its time: 0.25 of 240 seconds shows
// "00:01:00".
void BramelSongPlayerViewController::refreshFromSong_() {
    const SongID song = dataManager_.currentSongID();
    const float mark = dataManager_.markPositionWithSongID(song);
    sliderMarkPosition_->setValue(mark);
    labelMarkTime_->setText(TimeText(double(mark) * playerManager_.totalTimeSec()));
    sliderVolume_->setValue(VolumeValueOfDecibels(dataManager_.playerVolumeWithSongID(song)));
    showRate_(dataManager_.playerTimePitchRateWithSongID(song));
}

void BramelSongPlayerViewController::pushVolumeAndRate_() {
    // Runs the slider's own handler, so a loaded level is snapped and muted just like a dragged
    // one. The handler also brings up the tooltip, which is hidden again because the user did not
    // touch the slider.
    volumeSliderValueChanged_();
    if (tooltip_)
        tooltip_->hide();
    const long selected = segmentTimePitchRate_->selectedSegmentIndex();
    if (selected >= 0 && std::size_t(selected) < RateTable().size())
        playerManager_.setTimePitchRate(RateTable()[std::size_t(selected)].second);
}

void BramelSongPlayerViewController::showRate_(float rate) {
    const auto& table = RateTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // An exact match is required; a rate that is not in the table leaves the selected segment
        // as it was.
        if (table[i].second == rate) {
            segmentTimePitchRate_->setSelectedSegmentIndex(long(i));
            return;
        }
    }
}

void BramelSongPlayerViewController::updateUIWithPlayerMetaData_() {
    const auto& item = playerManager_.currentMediaItem();
    if (!item)
        return;
    const std::string title = item->title.empty() ? std::string(kUnknownTitle) : item->title;
    const std::string artist = item->artist.empty() ? kUnknownArtist : item->artist;
    artwork_ = imageOfArtwork(item->artwork);
    labelSongTitle_->setText(title);
    labelSongArtist_->setText(artist);
    const SongID song = dataManager_.currentSongID();
    dataManager_.setAudioFilePID(song, item->persistentID);
    dataManager_.setAudioFileArtist(song, artist);
    if (item->album) {
        dataManager_.setAudioFileAlbum(song, *item->album);
    } else {
        // Without this, the album of a track linked earlier would stay in the song and mislead the
        // later search by tags.
        dataManager_.removeAudioFileAlbum(song);
    }
    dataManager_.setAudioFileTitle(song, title);
    imageViewArtwork_->setImage(artwork_);
    // The new picture may have other proportions, and no layout pass need follow, so the frame is
    // adapted here.
    layoutArtwork_();
    labelTotalTime_->setText(TimeText(playerManager_.totalTimeSec()));
    setTransportEnabled_(true);
    updatePlayPauseImage_();
}

void BramelSongPlayerViewController::updatePosition_() {
    const double total = playerManager_.totalTimeSec();
    const double now = playerManager_.currentTimeSec();
    // With 60 of 240 seconds played, the slider goes to 0.25. A total of 0 would divide by zero,
    // so the slider then stays at the start.
    sliderTime_->setValue(total > 0 ? float(now / total) : 0.0f, true);
    labelCurrentTime_->setText(TimeText(now));
}

void BramelSongPlayerViewController::updatePlayPauseImage_() {
    if (!buttonPlayPause_)
        return;
    // The image shows the next action and is derived from the player's state, so callers must
    // change the player before they call this.
    buttonPlayPause_->setBackgroundImage(Image::named(playerManager_.isPlaying() ? kPauseImage : kPlayImage));
}

// The library button is switched too: without a track, the import button covering the pane opens
// the picker instead.
void BramelSongPlayerViewController::setTransportEnabled_(bool enabled) {
    for (auto* b : {buttonPlayPause_.get(), buttonStop_.get(), buttonMoveToMark_.get(), buttonLibrary_.get()})
        b->setEnabled(enabled);
}

void BramelSongPlayerViewController::setupImportButton_() {
    // Removing an earlier button first means at most one lies over the pane, even after several
    // failed loads.
    removeImportButton_();
    buttonImportSong_ = std::make_shared<Button>();
    buttonImportSong_->setTitle(isiPhone_ ? kImportTextPhone : kImportText);
    buttonImportSong_->setTitleFont(BramelFont::defaultFontOfSize(kImportFontSize));
    buttonImportSong_->setTitleColor(Color::white(1, 1));
    buttonImportSong_->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    if (isiPhone_) {
        buttonImportSong_->setTitleNumberOfLines(0);
        buttonImportSong_->layer().setCornerRadius(kCornerRadius);
    }
    // Takes the pane's present size at once, because a layout pass may not follow; later layouts
    // keep it covering the whole pane.
    buttonImportSong_->setFrame(view()->bounds());
    buttonImportSong_->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            if (buttonImportSong_)
                openPicker(*buttonImportSong_);
        },
        ControlEvent::TouchUpInside);
    view()->addSubview(buttonImportSong_);
}

void BramelSongPlayerViewController::removeImportButton_() {
    if (buttonImportSong_)
        buttonImportSong_->removeFromSuperview();
    buttonImportSong_.reset();
}

// Clears what is displayed without writing to the set-list manager, so the song keeps its stored
// values. Slider value 1.0 stands for 0 dB, and segment 3 for normal speed.
void BramelSongPlayerViewController::resetAllUI_() {
    buttonPlayPause_->setBackgroundImage(Image::named(kPlayImage));
    setTransportEnabled_(false);
    sliderTime_->setValue(0.0f, true);
    sliderMarkPosition_->setValue(0.0f, true);
    sliderVolume_->setValue(1.0f, true);
    artwork_ = {};
    imageViewArtwork_->setImage({});
    segmentTimePitchRate_->setSelectedSegmentIndex(3);
    labelSongTitle_->setText("");
    labelSongArtist_->setText("");
    labelCurrentTime_->setText(kUnknownTime);
    labelTotalTime_->setText(kUnknownTime);
    labelMarkTime_->setText(kUnknownTime);
}

// ---- Player callbacks -------------------------------------------------------------------------------------

void BramelSongPlayerViewController::didChangeCurrentTimeSec(double) {
    // During a drag the thumb belongs to the finger, and updates from playback would pull it back.
    // The time is read from the player, not from the argument.
    if (!isDraggingTimeSlider_)
        updatePosition_();
}

void BramelSongPlayerViewController::didPlayerReachEnd() {
    // Stopping comes first because both refreshes below read the player's state and position.
    playerManager_.stop();
    updatePlayPauseImage_();
    updatePosition_();
}

// ---- Transport and sliders --------------------------------------------------------------------------------

void BramelSongPlayerViewController::playPauseButtonPushed_() {
    if (playerManager_.isPlaying()) {
        playerManager_.pause();
    } else {
        playerManager_.play();
    }
    updatePlayPauseImage_();
}

void BramelSongPlayerViewController::stopButtonPushed_() {
    playerManager_.stop();
    updatePlayPauseImage_();
    updatePosition_();
}

void BramelSongPlayerViewController::moveToMarkButtonPushed_() {
    const auto& s = *sliderMarkPosition_;
    // Scales the thumb's place within the slider's range to seconds: in a range of 0 to 1, a mark
    // at 0.25 of a 240-second track moves playback to second 60. An empty range would divide by
    // zero and is skipped.
    const double range = double(s.maximumValue() - s.minimumValue());
    if (range <= 0)
        return;
    playerManager_.setCurrentTimeSec(double(s.value() - s.minimumValue()) * playerManager_.totalTimeSec() /
                                     range);
    updatePosition_();
}

// Opens the drag: the flag turns value changes into a preview, and the player's time observer is
// paused. Both are undone together by the timer that timeSliderTouchUp_ starts.
void BramelSongPlayerViewController::timeSliderTouchDown_() {
    isDraggingTimeSlider_ = true;
    playerManager_.disableTimeObserver(true);
}

void BramelSongPlayerViewController::timeSliderValueChanged_() {
    const auto& s = *sliderTime_;
    const double total = playerManager_.totalTimeSec();
    // While dragging, only the time label follows the thumb, and the seek waits for the release. A
    // value change outside a drag seeks at once.
    if (isDraggingTimeSlider_) {
        labelCurrentTime_->setText(TimeText(double(s.value()) * total));
        return;
    }
    const double range = double(s.maximumValue() - s.minimumValue());
    if (range > 0)
        playerManager_.setCurrentTimeSec(double(s.value() - s.minimumValue()) * total / range);
}

void BramelSongPlayerViewController::timeSliderTouchUp_() {
    const auto& s = *sliderTime_;
    // Releasing the thumb at the far right counts as the end of the track: playback stops and goes
    // back to 0 instead of seeking to the last moment.
    if (s.value() >= s.maximumValue()) {
        playerManager_.stop();
        playerManager_.setCurrentTimeSec(0.0);
    } else {
        const double range = double(s.maximumValue() - s.minimumValue());
        if (range > 0)
            playerManager_.setCurrentTimeSec(double(s.value() - s.minimumValue()) *
                                             playerManager_.totalTimeSec() / range);
    }
    // Cancels the timer of an earlier release, so that only the latest one ends the waiting state.
    if (releaseWait_)
        releaseWait_->invalidate();
    std::weak_ptr<const void> alive = lifetime();
    // The dragging flag and the paused observer are kept for kReleaseWaitSeconds after the seek,
    // so time updates do not move the thumb during that time. The position is then refreshed once
    // before normal updates resume.
    releaseWait_ = MainQueue::after(kReleaseWaitSeconds, [this, alive] {
        if (alive.expired())
            return;
        updatePosition_();
        updatePlayPauseImage_();
        playerManager_.disableTimeObserver(false);
        isDraggingTimeSlider_ = false;
    });
}

void BramelSongPlayerViewController::volumeSliderValueChanged_() {
    auto& s = *sliderVolume_;
    float v = s.value();
    // The lowest slider position means silence, not just a low level, so it sets the volume to 0
    // and skips the snapping.
    const bool mute = v <= s.minimumValue();
    if (!mute) {
        v = SnappedVolumeValue(v);
        // Writing the snapped value back makes the thumb move in steps of 0.5 dB, so it agrees
        // with the level the player gets.
        s.setValue(v);
        playerManager_.setVolumedB(DecibelsOfVolumeValue(v));
    } else {
        playerManager_.setVolume(0.0f);
    }
    if (!tooltip_) {
        // The pane clips its subviews, so the tooltip is placed in the superview, where it can
        // extend past the pane's edge. A pane without a superview hosts it itself.
        View* host = view()->superview() ? view()->superview() : view().get();
        tooltip_ = std::make_unique<TooltipView>(host->shared_from_this());
        tooltip_->setTextColor(Color::white(1, 1));
        tooltip_->setTextBackgroundColor(Color::rgb255(16, 60, 82, 0.9));
        tooltip_->setBorderColor(Color::white(1, 0.8));
    }
    // The frame is worked out anew on each change from the slider, since the pane may have been
    // laid out again since the last one.
    tooltip_->setFrame(tooltip_->convertFrame(s).integral());
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", double(DecibelsOfVolumeValue(v)));
    tooltip_->setValueDisplay(mute ? "Mute" : text, kVolumeDescription);
}

// Storing on release gives one write per drag instead of one per step. The song holds decibels,
// not the slider value.
void BramelSongPlayerViewController::volumeSliderTouchUp_() {
    dataManager_.setPlayerVolume(dataManager_.currentSongID(), DecibelsOfVolumeValue(sliderVolume_->value()));
}

void BramelSongPlayerViewController::rateChanged_() {
    const long selected = segmentTimePitchRate_->selectedSegmentIndex();
    // An index outside the table, such as -1 for no selection, changes neither the player nor the
    // song.
    if (selected < 0 || std::size_t(selected) >= RateTable().size())
        return;
    const float rate = RateTable()[std::size_t(selected)].second;
    playerManager_.setTimePitchRate(rate);
    dataManager_.setPlayerTimePitchRate(dataManager_.currentSongID(), rate);
}

// Only previews the time of the new mark; playback does not move. markSliderTouchUp_ stores the
// mark as a slider value, not in seconds.
void BramelSongPlayerViewController::markSliderValueChanged_() {
    labelMarkTime_->setText(TimeText(double(sliderMarkPosition_->value()) * playerManager_.totalTimeSec()));
}

void BramelSongPlayerViewController::markSliderTouchUp_() {
    dataManager_.setMarkPosition(dataManager_.currentSongID(), sliderMarkPosition_->value());
}

// ---- Picker -----------------------------------------------------------------------------------------------

void BramelSongPlayerViewController::openPicker(View& anchor) {
    auto library = library_ ? library_() : nullptr;
    // The picker is opened only for a folder that can be read. Otherwise the user is offered the
    // settings, where the folder is chosen.
    if (!library || library->folderState() != AudioPlayerMusicLibrary::FolderState::Readable) {
        presentMusicFolderAlert_();
        return;
    }
    // A new picker is made each time, so it starts with the unfiltered list. The popover points at
    // the button that was tapped, either the library or the import button.
    picker_ = std::make_shared<OrvaneMPMediaPickerController>(std::move(library));
    picker_->setDelegate(std::static_pointer_cast<BramelSongPlayerViewController>(shared_from_this()));
    picker_->setModalPresentationStyle(PresentationStyle::Popover);
    picker_->popoverPresentation().sourceView = anchor.shared_from_this();
    picker_->popoverPresentation().sourceRect = anchor.bounds();
    picker_->popoverPresentation().permittedArrowDirections = ArrowDirection::Any;
    present(picker_, true);
}

// Shows just the file name, not its folder, followed by the player's reason; the full stop is
// added here, so the reason should come without one.
void BramelSongPlayerViewController::presentUnplayableAlert_(const std::filesystem::path& file,
                                                             const std::string& reason) {
    present(AlertController::plain(kUnplayableAlertTitle,
                                   "\"" + file.filename().string() + "\": " + reason + "."),
            true);
}

void BramelSongPlayerViewController::presentMusicFolderAlert_() {
    auto alert = std::make_shared<AlertController>(kFolderAlertTitle, kFolderAlertMessage);
    // The alert keeps its actions, so an action holding a strong pointer to it would form a cycle
    // and the alert would never be freed.
    std::weak_ptr<AlertController> weakAlert = alert;
    alert->addAction({"Open", AlertActionStyle::Default, [this, weakAlert] {
                          if (auto a = weakAlert.lock())
                              a->dismiss(true);
                          if (openSettings_)
                              openSettings_();
                      }});
    alert->addAction({"Cancel", AlertActionStyle::Cancel, [weakAlert] {
                          if (auto a = weakAlert.lock())
                              a->dismiss(true);
                      }});
    present(alert, true);
}

void BramelSongPlayerViewController::mediaPickerDidPickMediaItems(
    OrvaneMPMediaPickerController& picker, const std::vector<MusicLibraryItem>& items) {
    bool unplayable = false;
    // An empty selection just closes the picker. When several items arrive, the last one is used.
    if (!items.empty()) {
        // A file that cannot be played leaves the track linked before in the player and in the song.
        if (!playerManager_.setPlayerWithMediaItem(items.back())) {
            unplayable = true;
        } else {
            becomeDelegate_();
            removeImportButton_();
            const SongID song = dataManager_.currentSongID();
            // A newly picked track starts with fresh settings. They are stored before
            // refreshFromSong_ reads them back into the controls, and pushVolumeAndRate_ then
            // passes them to the player.
            dataManager_.setMarkPosition(song, 0.0f);
            dataManager_.setPlayerVolume(song, kPickVolumedB);
            dataManager_.setPlayerTimePitchRate(song, 1.0f);
            refreshFromSong_();
            pushVolumeAndRate_();
            // This is the step that links the track to the song, because it stores the ID and
            // tags.
            updateUIWithPlayerMetaData_();
            updatePosition_();
        }
    }
    picker.dismiss(true);
    // May release the last reference to the picker, so the picker parameter is not used after this
    // line. The items are still valid, because pickRow holds them in its own list.
    picker_.reset();
    // The alert waits until the picker has been dismissed, so that the two are not presented over
    // each other.
    if (unplayable)
        presentUnplayableAlert_(items.back().path, playerManager_.lastError());
}

void BramelSongPlayerViewController::mediaPickerDidCancel(OrvaneMPMediaPickerController& picker) {
    picker.dismiss(true);
    picker_.reset();
}

// ---- Artwork ----------------------------------------------------------------------------------------------

void BramelSongPlayerViewController::artworkTapped(bool animated) {
    // A track without artwork has nothing to enlarge, and a second tap while the view is open must
    // not stack another one.
    if (artwork_.isNull() || artworkViewController_)
        return;
    artworkViewController_ = std::make_shared<BramelArtworkViewController>(artwork_);
    artworkViewController_->setDelegate(
        std::static_pointer_cast<BramelSongPlayerViewController>(shared_from_this()));
    // The view goes into the topmost view so that it covers the whole window; inside the pane it
    // would be clipped to the pane's bounds.
    View& root = rootOf(*view());
    const auto& artworkView = artworkViewController_->view();
    artworkView->setFrame(root.bounds());
    artworkView->setAlpha(animated ? 0.0 : 1.0);
    root.addSubview(artworkView);
    if (animated)
        View::animate(kFadeIn, [artworkView] { artworkView->setAlpha(1.0); });
}

void BramelSongPlayerViewController::didCloseArtworkView() {
    if (!artworkViewController_)
        return;
    // The member is cleared at once, so further taps during the fade return early. The local
    // pointer, held by the completion block, keeps the controller alive until its view is removed,
    // since the tap handler captures it as a plain this.
    auto closing = artworkViewController_;
    artworkViewController_.reset();
    const auto artworkView = closing->view();
    View::animate(
        kFadeOut, [artworkView] { artworkView->setAlpha(0.0); },
        [closing, artworkView](bool) { artworkView->removeFromSuperview(); });
}

} // namespace vesk::bramel
