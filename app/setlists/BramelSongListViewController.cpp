/*
 * Reacts to set-list notifications by syncing, selecting or scrolling a child song table and by
 * refreshing the buttons above it. Loading the view builds the table and buttons, and layout then
 * places them and sets the buttons' real state. Observers are registered as the pane appears and
 * dropped once it has disappeared or is destroyed. The child table's appearance calls are
 * forwarded by hand from this controller's own.
 */
#include "app/setlists/BramelSongListViewController.h"

#include "app/midi/ci/MidiCiAppState.h"
#include "app/setlists/SetListConstants.h"
#include "controls/BramelPalette.h"

namespace vesk::bramel {

using namespace orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;

BramelSongListViewController::BramelSongListViewController(BramelSetListDataManager& manager,
                                                           NotificationCenter& center)
    : manager_(manager), center_(center),
      table_(std::make_shared<BramelSetListTableViewController>(manager, center)) {}

BramelSongListViewController::~BramelSongListViewController() {
    stopObserving_();
}

void BramelSongListViewController::editButtonTouched(BramelSetListTableViewController&) {
    if (auto d = delegate_.lock())
        d->presentLayerEditor(*this);
}

// Returns early until viewDidLoad has made the buttons. With no songs, Edit is disabled and dimmed
// to 0.2, while Add stays usable so that a first song can be made.
void BramelSongListViewController::updateAllButtonState() {
    if (!buttonEdit_)
        return;
    const bool songs = manager_.numOfSongs() > 0;
    buttonEdit_->setEnabled(songs);
    buttonEdit_->setAlpha(songs ? 1.0 : 0.2);
    buttonAdd_->setEnabled(true);
    buttonAdd_->setAlpha(1.0);
}

void BramelSongListViewController::onEditButtonTouchUp() {
    table_->setEditing(!table_->isEditing(), false);
    // The selected row is read after the mode switch and selected again in place, without
    // scrolling.
    table_->selectRowAtIndexPath(table_->indexPathForSelectedRow(), ScrollPosition::None);
}

void BramelSongListViewController::onAddButtonTouchUp() {
    table_->addNewSongAtLastIndex();
}

void BramelSongListViewController::viewDidLoad() {
    view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    // viewWillLayoutSubviews uses both buttons without a null check, so no layout may run before
    // this method has made them.
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    addChild(table_);
    view()->addSubview(table_->view());
    // shared_from_this needs this controller to be owned by a shared_ptr by the time its view
    // loads.
    table_->setDelegate(
        std::dynamic_pointer_cast<BramelSetListTableViewControllerDelegate>(shared_from_this()));
    auto makeButton = [this](const char* image, void (BramelSongListViewController::*action)()) {
        auto button = std::make_shared<Button>();
        button->setBackgroundImage(Image::named(image));
        button->setBackgroundColor(Color::clear());
        button->addTarget(
            this, [this, action](Control&, std::uint32_t) { (this->*action)(); },
            ControlEvent::TouchUpInside);
        button->setEnabled(false);
        button->setAlpha(0.2);
        view()->addSubview(button);
        return button;
    };
    buttonEdit_ = makeButton("Setlist_Edit_Button", &BramelSongListViewController::onEditButtonTouchUp);
    buttonAdd_ = makeButton("Setlist_Add_Button", &BramelSongListViewController::onAddButtonTouchUp);
}

void BramelSongListViewController::viewWillLayoutSubviews() {
    const Rect b = view()->bounds();
    // With bounds of 400 by 600 at the origin, Add starts at x 357 and Edit at 314. Both end at y
    // 43, so the table starts at 51 and is 384 wide and 541 high. A pane too small for this gives
    // the table size 0, not a negative one.
    buttonAdd_->setFrame({b.maxX() - 43, b.minY() + 8, kButtonSide, kButtonSide});
    buttonEdit_->setFrame({buttonAdd_->frame().minX() - 43, b.minY() + 8, kButtonSide, kButtonSide});
    const double top = buttonEdit_->frame().maxY() + 8;
    table_->view()->setFrame({8, top, std::max(0.0, b.width() - 16), std::max(0.0, b.maxY() - 8 - top)});
    updateAllButtonState();
}

void BramelSongListViewController::stopObserving_() {
    for (auto token : tokens_)
        center_.removeObserver(token);
    tokens_.clear();
}

void BramelSongListViewController::viewWillAppear(bool animated) {
    // Two appearances in a row without a disappearance would otherwise register the reactions
    // twice.
    stopObserving_();
    std::weak_ptr<const void> alive = lifetime();
    auto observe = [&](const char* name, std::function<void()> reaction) {
        tokens_.push_back(
            center_.addObserver(name, [alive, reaction = std::move(reaction)](const Notification&) {
                // The reactions capture a plain this, so they run only while the controller's
                // lifetime token is still held.
                if (!alive.expired())
                    reaction();
            }));
    };
    observe(BramelSetListDidChangeCurrentSetListNotification, [this] {
        table_->syncWithSongRecord();
        updateAllButtonState();
    });
    observe(BramelSetListDidChangeCurrentSongIDNotification, [this] {
        table_->syncWithCurrentSongRecord();
        updateAllButtonState();
    });
    observe(BramelSetListDidChangeCurrentSongOrderNotification, [this] {
        table_->selectRowAutoScrollAtIndexPath({0, static_cast<long>(manager_.currentSongOrder())});
    });
    observe(BramelSetListDidChangeAudioFileTitleNotification, [this] {
        const auto id = manager_.currentSongID();
        // A linked file without a title leaves the song's own title alone.
        const std::string title = manager_.audioFileTitleWithSongID(id).value_or("");
        if (title.empty() || title == kUnknownAudioFileTitle)
            return;
        manager_.setSongTitle(id, title);
        table_->syncWithSongRecord();
    });
    observe(BramelSetListDidChangeNumOfSongsNotification, [this] { updateAllButtonState(); });
    table_->viewWillAppear(animated);
}

void BramelSongListViewController::viewDidAppear(bool animated) {
    table_->viewDidAppear(animated);
    // An order below 0 becomes row 0, so -1 selects the first row and 3 selects row 3.
    table_->selectRowAtIndexPath(
        {0, static_cast<long>(std::max<std::int64_t>(0, manager_.currentSongOrder()))}, ScrollPosition::Top);
}

void BramelSongListViewController::viewWillDisappear(bool animated) {
    table_->viewWillDisappear(animated);
}

void BramelSongListViewController::viewDidDisappear(bool animated) {
    // Observers stay active through viewWillDisappear, so changes posted during the transition
    // still reach the table.
    stopObserving_();
    table_->viewDidDisappear(animated);
}

} // namespace vesk::bramel
