/*
 * Shows the MIDI-file player's panel with its position bar, and the popover list from which a file
 * is chosen. A row tapped in the list goes through the weak delegate to the panel's fileChanged,
 * which hands it to the player model and then renews the title. Play state and position come back
 * by two routes: an event recolours the play button, and a repeating timer polls the position for
 * the bar. Both run while the panel is on screen and end when it disappears, whereas playback
 * itself goes on. The tracks to play on must be set before the view loads, because loading it
 * already fills the sequencer.
 */
#include "app/setlists/BramelMidiPlayerViewController.h"

#include "app/content/PopoverSizing.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/hosting/BramelProgramLayer.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListAppBinding.h"
#include "controls/BramelPalette.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Touch.h"

#include <cmath>
#include <filesystem>

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

namespace {

// The bar is polled, so this is also its step in time: ten positions a second.
constexpr double kTimerSeconds = 0.1;
constexpr double kArtistSlideSeconds = 0.3;
constexpr double kListWidth = 380.0;

// The player's area: transparent, it reports a touch-down that falls outside the panel.
class PlayerBackgroundView final : public ui::View {
public:
    // Receives the point in this view's own coordinates; while it is empty, touches are ignored.
    std::function<void(ui::Point)> touchedAt;
    // Reports the first touch of the set and leaves it to the handler to sort out points that lie
    // on the panel.
    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent&) override {
        if (!touches.empty() && touchedAt)
            touchedAt(touches.front()->locationInView(this));
    }
};

} // namespace

// ---- Position bar ----------------------------------------------------------------------------------

SeqProgressBar::SeqProgressBar() : indicator_(std::make_shared<ui::View>()) {
    setBackgroundColor(BramelColor::touchViewColor());
    indicator_->setBackgroundColor(BramelColor::touchViewHiliteColor());
    indicator_->setUserInteractionEnabled(false);
    setUserInteractionEnabled(false);
    addSubview(indicator_);
}

// The timer calls this on every tick, so an unchanged value returns before any frame is set. NaN
// has to be caught first: std::clamp would let it through, and as it never equals value_ it would
// end up as the indicator's width.
void SeqProgressBar::setValue(float value) {
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (clamped == value_)
        return;
    value_ = clamped;
    indicator_->setFrame(calcSliderRect());
}

// Rounds the filled width to whole device pixels so that its edge stays sharp. With a width of
// 101, a value of 0.5 and a scale of 2, 101 * 0.5 * 2 = 101 pixels, which gives 50.5 points; at
// scale 1 the same value gives 51.
ui::Rect SeqProgressBar::calcSliderRect() const {
    const ui::Rect b = bounds();
    // Keeps the divisor below at 1 or more, even if the device reports a scale of 0.
    const double scale = std::max(1.0, ui::Device::scale());
    return {b.minX(), b.minY(), std::round(b.width() * value_ * scale) / scale, b.height()};
}

// A new size needs its own pass here, since setValue does nothing as long as the value stays the
// same.
void SeqProgressBar::layoutSubviews() {
    indicator_->setFrame(calcSliderRect());
}

// ---- File list -------------------------------------------------------------------------------------

class BramelMidiPlayerPopupViewController::Source final : public ui::TableViewDataSource,
                                                          public ui::TableViewDelegate {
public:
    // Keeps a plain reference, so the source must not be asked for rows once its controller is
    // gone.
    explicit Source(BramelMidiPlayerPopupViewController& owner) : owner_(owner) {}

    // Section 0 is the demo songs and section 1 the documents; the row count, header, cell,
    // selection and delete code all rely on these numbers.
    long numberOfSections(ui::TableView&) override { return 2; }
    long numberOfRows(ui::TableView&, long section) override {
        return long(section == 0 ? owner_.files_->demoSongs().size() : owner_.files_->documents().size());
    }
    std::string titleForHeader(ui::TableView&, long section) override {
        return section == 0 ? "Demo Songs" : "Documents";
    }
    // A reused cell still carries its former row's text, so the label is set up in full each time.
    // A row past the end of the entries gets an empty text instead of reading outside the vector.
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override {
        auto cell = table.dequeueReusableCell(kCellIdentifier);
        if (cell == nullptr)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        const auto& entries = path.section == 0 ? owner_.files_->demoSongs() : owner_.files_->documents();
        ui::Label& label = cell->textLabel();
        label.setFont(BramelFont::defaultFontOfSize(16));
        label.setAdjustsFontSizeToFitWidth(true);
        label.setMinimumScaleFactor(0.5);
        label.setTextColor(BramelColor::normalLabelColor());
        label.setText(std::size_t(path.row) < entries.size() ? entries[std::size_t(path.row)].name
                                                             : std::string());
        return cell;
    }
    void didSelectRow(ui::TableView&, const ui::IndexPath& path) override { owner_.selectRow(path); }
    std::vector<ui::ContextualAction> trailingSwipeActions(ui::TableView&,
                                                           const ui::IndexPath& path) override {
        // The demo songs get no swipe action, so deleteRow can take a bare row number and mean the
        // documents section.
        if (path.section != 1)
            return {};
        ui::ContextualAction remove;
        remove.title = "Delete";
        BramelMidiPlayerPopupViewController* owner = &owner_;
        // The action is handed to the table and may outlive the controller; the handler tests this
        // token before it touches the raw owner pointer.
        std::weak_ptr<const void> alive = owner_.lifetime();
        remove.handler = [owner, alive](const ui::IndexPath& row) {
            if (!alive.expired())
                owner->deleteRow(row.row);
        };
        return {remove};
    }

private:
    BramelMidiPlayerPopupViewController& owner_;
};

// The source is given *this while the controller is still being built, which works because its
// constructor just stores the reference.
BramelMidiPlayerPopupViewController::BramelMidiPlayerPopupViewController(
    std::unique_ptr<BramelMidiPlayerFileList> files)
    : files_(std::move(files)), source_(std::make_shared<Source>(*this)) {
    setTitle("MIDI Files");
}

BramelMidiPlayerPopupViewController::~BramelMidiPlayerPopupViewController() = default;

// The table itself is the controller's view, and one Source object serves it as both data source
// and delegate.
void BramelMidiPlayerPopupViewController::loadView() {
    table_ = std::make_shared<ui::TableView>();
    table_->setBackgroundColor(BramelColor::backgroundColor());
    table_->setDataSource(source_);
    table_->setTableDelegate(source_);
    setView(table_);
}

// Reads the folders on each showing, so files added or removed since the last one are taken into
// account.
void BramelMidiPlayerPopupViewController::viewWillAppear(bool) {
    fetchData();
}

// The files are read before the table reloads, because the table takes its row counts and names
// from files_. Before loadView there is no table, and the entries are simply kept for it.
void BramelMidiPlayerPopupViewController::fetchData() {
    files_->fetchData();
    if (table_ != nullptr)
        table_->reloadData();
}

void BramelMidiPlayerPopupViewController::selectRow(const ui::IndexPath& path) {
    const auto& entries = path.section == 0 ? files_->demoSongs() : files_->documents();
    // The sign is tested before the cast: -1 as a std::size_t would be a huge number.
    if (path.row < 0 || std::size_t(path.row) >= entries.size())
        return;
    // A copy, so that the path and name stay valid during the delegate's call even if the lists
    // are read again meanwhile.
    const BramelMidiPlayerFileList::Entry entry = entries[std::size_t(path.row)];
    // If the panel is already gone, the tap has no effect. The list is not closed here, so another
    // file can be picked straight away.
    if (auto delegate = delegate_.lock())
        delegate->fileChanged(entry.path, entry.name);
}

void BramelMidiPlayerPopupViewController::deleteRow(long row) {
    if (row < 0)
        return;
    // The section is read again either way: a file that could not be removed keeps its row.
    files_->deleteDocument(std::size_t(row));
    if (table_ != nullptr) {
        // Closed whether or not the file was removed, so a row that stays does not keep its Delete
        // button open.
        table_->closeSwipe();
        table_->reloadData();
    }
}

// ---- Player panel ----------------------------------------------------------------------------------

BramelMidiPlayerViewController::BramelMidiPlayerViewController(SequencerHost& sequencer,
                                                               BramelMidiPlayer::HostClock hostClock,
                                                               FileListFactory files)
    : player_(
          sequencer, std::move(hostClock),
          [](double seconds, std::function<void()> task) { ui::MainQueue::after(seconds, std::move(task)); }),
      files_(std::move(files)) {}

// Ends the repeating timer with the panel; the lifetime test in its callback covers a tick that
// still arrives later.
BramelMidiPlayerViewController::~BramelMidiPlayerViewController() {
    stopTimer();
}

void BramelMidiPlayerViewController::loadView() {
    auto background = std::make_shared<PlayerBackgroundView>();
    background->setBackgroundColor(ui::Color{0, 0, 0, 0});
    std::weak_ptr<const void> alive = lifetime();
    // The panel is a direct subview of this background, so its frame and the point share one
    // coordinate space. Until viewDidLoad has made the panel, touches are dropped.
    background->touchedAt = [this, alive](ui::Point point) {
        if (alive.expired() || panel_ == nullptr || panel_->frame().contains(point))
            return;
        backgroundViewTouched();
    };
    setView(background);
}

// Builds the controls first, then shows the present state in them, and at the end starts the
// polling and offers the current file to the sequencer. The update methods use the controls, so
// they cannot come earlier.
void BramelMidiPlayerViewController::viewDidLoad() {
    const ui::Font font15 = BramelFont::defaultFontOfSize(15);
    panel_ = std::make_shared<ui::View>();
    panel_->setBackgroundColor(BramelColor::backgroundColor());
    panel_->layer().setCornerRadius(6);
    panel_->setClipsToBounds(true);

    header_ = std::make_shared<ui::Label>();
    header_->setText("MIDI Player");
    header_->setFont(font15);
    header_->setTextColor(BramelColor::normalLabelColor());
    header_->setAdjustsFontSizeToFitWidth(true);
    header_->setMinimumScaleFactor(0.5);

    titleButton_ = std::make_shared<ui::Button>();
    titleButton_->setBackgroundColor(BramelColor::touchViewColor());
    titleButton_->setTitleFont(BramelFont::defaultFontOfSize(18));
    titleButton_->setTitleColor(BramelColor::normalLabelColor());
    titleButton_->setClipsToBounds(true);

    artist_ = std::make_shared<ui::Label>();
    artist_->setFont(BramelFont::defaultFontOfSize(12));
    artist_->setTextAlignment(ui::TextAlignment::Right);
    artist_->setTextColor(BramelColor::normalLabelColor());
    artist_->setAdjustsFontSizeToFitWidth(true);
    artist_->setMinimumScaleFactor(0.5);
    // The label lies on top of the title button; without this, it could take touches meant for the
    // button.
    artist_->setUserInteractionEnabled(false);
    titleButton_->addSubview(artist_);

    bar_ = std::make_shared<SeqProgressBar>();
    start_ = std::make_shared<ui::Button>();
    start_->setBackgroundImage(ui::Image::named("Player_Play_Button"));
    start_->setBackgroundColor(BramelColor::touchViewColor());
    stop_ = std::make_shared<ui::Button>();
    stop_->setBackgroundImage(ui::Image::named("Player_Stop_Button"));
    stop_->setBackgroundColor(BramelColor::touchViewColor());

    titleButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { titleButtonPushed(); }, ui::ControlEvent::TouchDown);
    start_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { startButtonPushed(); }, ui::ControlEvent::TouchDown);
    stop_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { stopButtonPushed(); }, ui::ControlEvent::TouchDown);

    for (const auto& part :
         std::initializer_list<std::shared_ptr<ui::View>>{header_, titleButton_, bar_, start_, stop_}) {
        panel_->addSubview(part);
    }
    view()->addSubview(panel_);
    // Frames are set in layout_ alone, so the panel follows each change of the view's size.
    view()->setLayoutHooks({}, [this] { layout_(); });

    updatePlayButtonColor();
    // Not animated, because the artist label has no frame to slide to before the first layout.
    updateTitleArtist(CurrentMidiPlayerFile().name, false);
    updateMarker();
    // Opening the player hands the current file (or empty lists) to the sequencer again, unless it plays.
    startTimer();
    player_.reloadSequence();
}

void BramelMidiPlayerViewController::viewWillAppear(bool) {
    // Cleared first, so that appearing twice without disappearing does not leave two observers.
    observers_.removeAll();
    observers_.add(BramelEventSeqPlayingStateChanged, [this](const auto&) { updatePlayButtonColor(); });
    // Catches a start or stop that happened while no observer was registered.
    updatePlayButtonColor();
    // On the first showing viewDidLoad has already started the timer; this starts it again after
    // viewWillDisappear.
    if (timer_ == nullptr)
        startTimer();
}

// Stops watching but not playing: the song runs on, and viewWillAppear picks up its state again.
void BramelMidiPlayerViewController::viewWillDisappear(bool) {
    observers_.removeAll();
    stopTimer();
}

void BramelMidiPlayerViewController::layout_() {
    const ui::Rect b = view()->bounds();
    panel_->setFrame({b.maxX() - kPanelWidth, b.minY(), kPanelWidth, kPanelHeight});
    const ui::Rect inner = panel_->bounds().insetBy(kInset, kInset);
    // Two square buttons share the height with a gap of at least 12 between them. An inner height
    // of 100 gives 50 - 6 = 44 each and a gap of 12; 101 gives 44.5, cut to 44, and a gap of 13.
    const double side = std::trunc(inner.height() / 2 - 6);
    start_->setFrame({inner.maxX() - side, inner.minY(), side, side});
    stop_->setFrame({inner.maxX() - side, inner.maxY() - side, side, side});
    // The left column takes what the buttons leave, less one inset as the space between them.
    const double width = inner.width() - side - kInset;
    constexpr double kRowHeight = 28;
    header_->setFrame({inner.minX(), inner.minY(), width, kRowHeight});
    bar_->setFrame({inner.minX(), inner.maxY() - kRowHeight, width, kRowHeight});
    const double titleTop = inner.minY() + kRowHeight;
    // Fills the space from the header's lower edge to one inset above the position bar.
    titleButton_->setFrame({inner.minX(), titleTop, width, inner.maxY() - kRowHeight - kInset - titleTop});
    const ui::Rect title = titleButton_->bounds();
    // In the title button's own coordinates: a strip 16 high along its lower edge, 9 in from
    // either side.
    artist_->setFrame({9, title.maxY() - 16, title.width() - 18, 16});
}

void BramelMidiPlayerViewController::fileChanged(const std::string& path, const std::string& name) {
    // Returning here keeps the title from changing to a name for which no file was loaded.
    if (path.empty())
        return;
    // A non-empty answer means the file was refused; the title is then left alone, so it still
    // matches the current file.
    if (const std::string error = player_.fileChanged(path, name); !error.empty()) {
        // The file playing before stays.
        vesk::morv::presentFromTop(
            *this, ui::AlertController::plain(kUnreadableFileTitle, unreadableFileMessage(path, error)));
        return;
    }
    updateTitleArtist(name, true);
}

// Shows the file name without its folders: "/Documents/Waltz.mid" with the error "no header"
// becomes "Waltz.mid" is not a MIDI file that can be played (no header).
std::string BramelMidiPlayerViewController::unreadableFileMessage(const std::string& path,
                                                                  const std::string& error) {
    return "\"" + std::filesystem::path(path).filename().string() +
           "\" is not a MIDI file that can be played (" + error + ").";
}

void BramelMidiPlayerViewController::updateTitleArtist(const std::string& name, bool animated) {
    // Before loading there are no labels to set; viewDidLoad takes the name from the current file
    // by itself.
    if (!isViewLoaded())
        return;
    const MidiPlayerTitle shown = SplitMidiPlayerName(name);
    titleButton_->setTitle(shown.title);
    // Two songs by the same artist change the title alone, without sliding the same text in again.
    if (shown.artistText == artist_->text())
        return;
    artist_->setText(shown.artistText);
    if (!animated)
        return;
    // Pushed in from the top.
    const ui::Rect to = artist_->frame();
    // The start position is set without animation, so that the slide begins there. A label at y 40
    // with height 16 starts at y 24, fully transparent, and moves down to 40.
    ui::View::performWithoutAnimation([&] {
        artist_->setFrame(to.offsetBy(0, -to.height()));
        artist_->setAlpha(0);
    });
    ui::View::animate(kArtistSlideSeconds, 0, ui::TimingFunction::EaseInEaseOut, [&] {
        artist_->setFrame(to);
        artist_->setAlpha(1);
    });
}

// The button handlers do not colour the button themselves; the colour follows the sequencer's
// state when its change event arrives.
void BramelMidiPlayerViewController::updatePlayButtonColor() {
    if (!isViewLoaded())
        return;
    start_->setBackgroundColor(player_.sequencerPlayState() ? BramelColor::touchViewHiliteColor()
                                                            : BramelColor::touchViewColor());
}

void BramelMidiPlayerViewController::updateMarker() {
    if (bar_ != nullptr)
        bar_->setValue(player_.markerValue());
}

// Stops any earlier timer first, so there is at most one at a time.
void BramelMidiPlayerViewController::startTimer() {
    stopTimer();
    std::weak_ptr<const void> alive = lifetime();
    timer_ = ui::Timer::schedule(kTimerSeconds, true, [this, alive](ui::Timer& timer) {
        // Tested before any member is used, as the callback holds a bare this; a timer left over
        // after the controller ends itself here.
        if (alive.expired()) {
            timer.invalidate();
            return;
        }
        updateMarker();
    });
}

void BramelMidiPlayerViewController::stopTimer() {
    if (timer_ != nullptr)
        timer_->invalidate();
    // The null pointer is what tells viewWillAppear to start a new timer, so invalidating alone
    // would leave the bar standing still.
    timer_.reset();
}

void BramelMidiPlayerViewController::titleButtonPushed(bool animated) {
    // Refuses a second list while something is presented. The factory makes a new file list for
    // each opening.
    if (!files_ || presentedViewController() != nullptr)
        return;
    auto list = std::make_shared<BramelMidiPlayerPopupViewController>(files_());
    // shared_from_this requires the panel to be owned by a shared_ptr, as MakeMidiFilePlayer
    // creates it.
    list->setDelegate(std::static_pointer_cast<BramelMidiPlayerViewController>(shared_from_this()));
    list->setPreferredContentSize({kListWidth, ui::Device::screenSize(ui::Device::idiom()).height});
    auto navigation = std::make_shared<ui::NavigationController>(list);
    navigation->setPreferredContentSize(list->preferredContentSize());
    navigation->setModalPresentationStyle(ui::PresentationStyle::Popover);
    ui::PopoverPresentation& popover = navigation->popoverPresentation();
    popover.sourceView = titleButton_;
    popover.sourceRect = titleButton_->bounds();
    popover.permittedArrowDirections = ui::ArrowDirection::Right;
    popover.backgroundColor = BramelColor::backgroundColor();
    popup_ = list;
    present(navigation, animated);
}

// The shared_ptr from lock() ends with this statement, so the pointer is good just as long as the
// presentation keeps the list alive. Null when no list exists.
BramelMidiPlayerPopupViewController* BramelMidiPlayerViewController::filesPopup() const {
    return popup_.lock().get();
}

void BramelMidiPlayerViewController::startButtonPushed() {
    // The play button is a toggle: pushed during playback, it stops the song as the stop button
    // does.
    if (player_.sequencerPlayState()) {
        player_.stopSequence();
    } else {
        player_.startSequence();
    }
}

void BramelMidiPlayerViewController::stopButtonPushed() {
    player_.stopSequence();
}

void BramelMidiPlayerViewController::backgroundViewTouched() {
    // A delegate takes over the closing entirely, so none of the steps below run when there is
    // one.
    if (auto delegate = delegate_.lock()) {
        delegate->midiPlayerViewBackgroundTouched(*this);
        return;
    }
    // No one placed a delegate: the player takes itself off the screen.
    auto self = shared_from_this();
    if (presentedViewController() != nullptr)
        dismiss(false);
    // The parent may hold the last other reference to this controller; self keeps it alive for the
    // view call that follows.
    if (parent() != nullptr)
        removeFromParent();
    view()->removeFromSuperview();
}

// ---- The app's player ------------------------------------------------------------------------------

std::shared_ptr<BramelMidiPlayerViewController> MakeMidiFilePlayer(const BramelAppContext& context) {
    // Without an engine there is no sequencer to play on, so the caller gets null and must allow
    // for it.
    if (context.engine == nullptr)
        return nullptr;
    // Kept by the player and run at each opening of the list, so it captures nothing, least of all
    // the context.
    auto files = [] {
        namespace foundation = orvane::platform::foundation;
        return std::make_unique<BramelMidiPlayerFileList>(
            foundation::Paths::bundleResourceDirectory() / kMidiPlayerDemoFolder,
            std::make_unique<FolderMidiPlayerDocuments>(foundation::Paths::documentsDirectory()));
    };
    auto player = std::make_shared<BramelMidiPlayerViewController>(
        context.engine->GetSequencerHost(),
        [] { return orvane::platform::dispatch::HostClock::nowNanoseconds(); }, files);
    // The keyboard layers' tracks: the main window's program layers, or those the set lists play (the
    // window may have been made before the engine announced its tracks).
    auto layerOf = [&context](std::size_t i) -> vesk::uilayer::BramelProgramLayer* {
        // The window's own layer comes first; the set lists' layer is the fallback for an empty
        // slot.
        if (context.programLayers[i] != nullptr)
            return context.programLayers[i];
        if (context.setLists == nullptr)
            return nullptr;
        auto* played =
            i == 0 ? context.setLists->firstProgramLayer() : context.setLists->secondProgramLayer();
        // The cast gives null both for no layer and for one that is not this adapter, and layerOf
        // then returns null.
        auto* adapter = dynamic_cast<ProgramLayerSetListAdapter*>(played);
        return adapter != nullptr ? &adapter->layer() : nullptr;
    };
    // Set before the view is loaded, since viewDidLoad gives the song to these tracks. A layer
    // that is not found leaves its key map empty, and the song then gets no tracks from it.
    if (auto* layer = layerOf(0))
        player->setFirstLayerTrackKeys(layer->GetTrackKeys());
    if (auto* layer = layerOf(1))
        player->setSecondLayerTrackKeys(layer->GetTrackKeys());
    return player;
}

// Stores a maker instead of a player: each call builds a new panel from the context it is given,
// or returns null when that has no engine.
void RegisterMidiFilePlayer(BramelAppScreens& screens) {
    screens.midiFilePlayer = [](const BramelAppContext& context) -> std::shared_ptr<ui::ViewController> {
        return MakeMidiFilePlayer(context);
    };
}

} // namespace vesk::bramel
