/*
 * Shows the songs of the set list as a table and turns taps, drags, deletions and title edits into
 * calls on the song manager. A row's number is the song's order; it is turned into a song ID
 * through the manager when the row is acted on. datasource_ caches the row texts and must be
 * renewed, as syncWithSongRecord does, before the table reloads. Selecting a row makes its song
 * current, and while the view is on screen notifications about programs and layer modes rebuild
 * the rows. In edit mode fillCell_ equips the cells with delete buttons, a grip and a title field.
 */
#include "app/setlists/BramelSetListTableViewController.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/setlists/SetListConstants.h"
#include "controls/BramelPalette.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using SongID = BramelSetListDataManager::SongID;

namespace {

// textFrame leaves room by the same widths that layoutSubviews uses for the icon, the delete
// control and the grip, so both must keep to these constants.
constexpr double kIconSide = 40;
constexpr double kDeleteControlWidth = 34;
constexpr double kGripWidth = 40;
constexpr double kDeleteConfirmWidth = 74;

// The grip of a row in edit mode: dragged up or down, it reports how far it went when let go.
class RowGrip final : public Control {
public:
    // Set anew when fillCell_ fills the row in edit mode, so that a reused cell does not report
    // for its former song.
    std::function<void(double dy)> dropped;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        // Three bars of 20 by 2, at -6, 0 and 6 around the middle; the - 1 centres a bar on its
        // line.
        for (int i = -1; i <= 1; ++i)
            context.fillRect(Rect(b.midX() - 10, b.midY() + 6.0 * i - 1, 20, 2), Color::white(0.8, 1));
    }
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        // Window coordinates, so the distance does not depend on where the row itself lies.
        if (!touches.empty())
            start_ = touches.front()->windowLocation.y;
        Control::touchesBegan(touches, event);
    }
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override {
        // A release at the starting height, or one that brings no touch, counts as 0 and reports
        // nothing.
        const double dy = touches.empty() ? 0 : touches.front()->windowLocation.y - start_;
        Control::touchesEnded(touches, event);
        if (dropped && dy != 0)
            dropped(dy);
    }

private:
    double start_ = 0;
};

// Layer setting 0 of a song: 0 Single, 1 Layer, 2 Split.
long layerModeOf(const BramelSetListDataManager& manager, SongID id) {
    // A mode stored as 1.4 rounds to 1; a missing one, or one that gives no number, reads as 0.
    const auto mode = manager.layerSettingWithSongID(id, 0);
    const auto real = mode ? mode->toReal() : std::nullopt;
    return real ? std::lround(*real) : 0;
}

} // namespace

// ---- Cell -----------------------------------------------------------------------------------------------

BramelSetListTableCell::BramelSetListTableCell()
    : TableViewCell(TableViewCellStyle::Subtitle, BramelSetListTableViewController::kCellIdentifier),
      icon_(std::make_shared<ImageView>()) {
    icon_->setContentMode(ContentMode::ScaleAspectFit);
    addSubview(icon_);
}

void BramelSetListTableCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessory_ == view)
        return;
    // The program button is one view shared by the rows. Another cell may have taken it already,
    // and removing it then would strip it from that cell.
    if (accessory_ && accessory_->superview() == this)
        accessory_->removeFromSuperview();
    accessory_ = std::move(view);
    if (accessory_)
        addSubview(accessory_);
    setNeedsLayout();
}

void BramelSetListTableCell::setEditControls(bool editing, bool deletable) {
    editing_ = editing;
    if (editing && deletable) {
        // Both buttons are made together on first need and kept, so one check on deleteControl_
        // stands for both.
        if (!deleteControl_) {
            deleteControl_ = std::make_shared<Button>();
            deleteControl_->setTitle("\u2212");
            deleteControl_->setTitleFont(Font::named("System-Bold", 20));
            deleteControl_->setTitleColor(Color::white(1, 1));
            deleteControl_->setBackgroundColor(Color::rgb255(255, 59, 48));
            // Half of the 22 points layoutSubviews gives the button's side, which makes it round.
            deleteControl_->layer().setCornerRadius(11);
            deleteConfirm_ = std::make_shared<Button>();
            deleteConfirm_->setTitle("Delete");
            deleteConfirm_->setTitleColor(Color::white(1, 1));
            deleteConfirm_->setBackgroundColor(Color::rgb255(255, 59, 48));
        }
        addSubview(deleteControl_);
        addSubview(deleteConfirm_);
        // Hidden again on each such call, so a reused row does not start with the confirmation
        // open.
        deleteConfirm_->setHidden(true);
    } else if (deleteControl_) {
        deleteControl_->removeFromSuperview();
        deleteConfirm_->removeFromSuperview();
    }
    // The grip does not depend on `deletable`: a single remaining song cannot be deleted but still
    // shows one.
    if (editing) {
        if (!grip_)
            grip_ = std::make_shared<RowGrip>();
        addSubview(grip_);
    } else if (grip_) {
        grip_->removeFromSuperview();
    }
    setNeedsLayout();
}

void BramelSetListTableCell::setTitleEditor(std::shared_ptr<TextField> editor) {
    if (titleEditor_)
        titleEditor_->removeFromSuperview();
    titleEditor_ = std::move(editor);
    if (titleEditor_)
        contentView().addSubview(titleEditor_);
    setNeedsLayout();
}

Rect BramelSetListTableCell::textFrame() const {
    const Rect b = bounds();
    // The text starts after the icon at 10 + 40 + 10 = 60, or at 94 with a delete control. In a
    // row 320 wide, with a 46-wide accessory and no editing, the right edge is 310 - 54 = 256,
    // which leaves 196 for the text.
    double left = 10 + kIconSide + 10;
    double right = b.width() - 10;
    if (editing_) {
        left += deleteControl_ && deleteControl_->superview() == this ? kDeleteControlWidth : 0;
        right -= kGripWidth;
    }
    if (accessory_)
        right -= accessory_->bounds().width() + 8;
    return {left, 0, std::max(0.0, right - left), b.height()};
}

void BramelSetListTableCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // The accessory is left alone here, because fillCell_ sets it for each row, null included.
    setTitleEditor(nullptr);
    setEditControls(false, false);
}

void BramelSetListTableCell::layoutSubviews() {
    // The base class lays out first, so the frames set below have the last word over the labels.
    TableViewCell::layoutSubviews();
    const Rect b = bounds();
    double x = 10;
    if (editing_ && deleteControl_ && deleteControl_->superview() == this) {
        deleteControl_->setFrame({x, b.midY() - 11, 22, 22});
        deleteConfirm_->setFrame(
            {b.maxX() - kGripWidth - kDeleteConfirmWidth, 0, kDeleteConfirmWidth, b.height()});
        x += kDeleteControlWidth;
    }
    const Size image = icon_->image().isNull() ? Size{kIconSide, kIconSide} : icon_->image().size();
    // The width is fixed and the height follows the picture: a combined icon of 100 by 50 becomes
    // 40 by 20. The check keeps a zero width out of the division.
    const double iconHeight = image.width > 0 ? kIconSide * image.height / image.width : kIconSide;
    icon_->setFrame({x, b.midY() - iconHeight / 2, kIconSide, iconHeight});
    const Rect text = textFrame();
    // The first line takes the upper half and the detail line the lower: in a row 60 high they
    // span 6 to 32 and 30 to 54.
    textLabel().setFrame({text.minX(), 6, text.width(), b.height() * 0.5 - 4});
    detailTextLabel().setFrame({text.minX(), b.height() * 0.5, text.width(), b.height() * 0.5 - 6});
    if (titleEditor_) {
        // From the text label's left and bottom edges to 10 short of the right and 4 above the bottom.
        const Rect label = textLabel().frame();
        titleEditor_->setFrame({label.minX(), label.maxY(),
                                std::max(0.0, text.maxX() - 10 - label.minX() + 10),
                                std::max(0.0, b.height() - 4 - label.maxY())});
    }
    if (accessory_) {
        const Size s = accessory_->bounds().size;
        // The accessory keeps its own size and ends 10 short of the right edge, or against the
        // grip in edit mode.
        accessory_->setFrame(
            {b.maxX() - (editing_ ? kGripWidth : 10) - s.width, b.midY() - s.height / 2, s.width, s.height});
    }
    if (editing_ && grip_)
        grip_->setFrame({b.maxX() - kGripWidth, 0, kGripWidth, b.height()});
}

// ---- Data source and delegates ------------------------------------------------------------------------

class BramelSetListTableViewController::Source final : public TableViewDataSource, public TableViewDelegate {
public:
    // The controller is held by plain reference, so it must outlive the table's calls.
    explicit Source(BramelSetListTableViewController& owner) : owner_(owner) {}
    // Counts the cached texts, not the manager's songs, so the table and datasource_ agree even
    // while the manager is being changed.
    long numberOfRows(TableView&, long) override { return static_cast<long>(owner_.datasource_.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& path) override {
        return owner_.fillCell_(path.row);
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.didSelectRow(path.row); }

private:
    BramelSetListTableViewController& owner_;
};

// One delegate serves the title fields of all rows; a field's tag tells which song it belongs to.
class BramelSetListTableViewController::EditorDelegate final : public TextFieldDelegate {
public:
    explicit EditorDelegate(BramelSetListTableViewController& owner) : owner_(owner) {}
    // Return ends editing; no line break goes into the title.
    bool shouldReturn(TextField&) override { return true; }
    void didEndEditing(TextField& field) override { owner_.titleEditorDidEnd(field); }

private:
    BramelSetListTableViewController& owner_;
};

// ---- Controller -----------------------------------------------------------------------------------------

BramelSetListTableViewController::BramelSetListTableViewController(BramelSetListDataManager& manager,
                                                                   NotificationCenter& center)
    : manager_(manager), center_(center),
      isiPhone_(Device::isPhone()), lastSelectedIndexPath_{
                                        0, std::max<std::int64_t>(0, manager.currentSongOrder())} {}

// The observers capture `this`, so their registration has to end here if the view did not
// disappear before.
BramelSetListTableViewController::~BramelSetListTableViewController() {
    stopObserving_();
}

// Orders count from 0, the shown numbers from 1. A song with order 2, mode Layer and the program
// names A and B reads "3. A & B"; in Single it reads "3. A". A mode outside the three leaves the
// names empty.
std::string BramelSetListTableViewController::rowText(const BramelSetListDataManager& manager, SongID id) {
    const std::string number =
        std::to_string(static_cast<std::uint64_t>(manager.songOrderWithSongID(id) + 1));
    const std::string first = manager.programNameWithSongID(id, 0).value_or("");
    std::string names;
    const long value = layerModeOf(manager, id);
    if (value == 0)
        names = first;
    else if (value == 1 || value == 2)
        names = first + " & " + manager.programNameWithSongID(id, 1).value_or("");
    return number + ". " + names;
}

// The stored instrument type is the index into the names, so their order matters. From 6 on the
// result is a null image, which iconForSong and the cell's layout allow for.
Image BramelSetListTableViewController::instrumentIcon(std::uint64_t type) {
    static const std::array<const char*, 6> names{"AP_Setlist_Icon",    "EP_Setlist_Icon",
                                                  "Clav_Setlist_Icon",  "Organ_Setlist_Icon",
                                                  "Multi_Setlist_Icon", "VA_Setlist_Icon"};
    return type < names.size() ? Image::named(names[type]) : Image();
}

Image BramelSetListTableViewController::imageByCombiningImage(const Image& first, const Image& second) {
    // Draws both images side by side at half size: a first image of 100 by 100 gives a picture of
    // 100 by 50 with two squares of 50. The second is fitted to the measures of the first.
    const Size s = first.size();
    return renderImage({s.width, s.height / 2}, Device::scale(), [&](GraphicsContext& context) {
        context.drawImage(first, Rect(0, 0, s.width / 2, s.height / 2));
        context.drawImage(second, Rect(s.width / 2, 0, s.width / 2, s.height / 2));
    });
}

Image BramelSetListTableViewController::iconForSong(SongID id) const {
    const long value = layerModeOf(manager_, id);
    const Image first = instrumentIcon(manager_.instrumentTypeWithSongID(id, 0));
    if (value != 1 && value != 2)
        return first;
    const Image second = instrumentIcon(manager_.instrumentTypeWithSongID(id, 1));
    if (!first.isNull() && !second.isNull())
        return imageByCombiningImage(first, second);
    // With one image missing the other stands alone; with both missing the result is a null image.
    return first.isNull() ? second : first;
}

long BramelSetListTableViewController::numberOfRowsInSection(long section) const {
    return table_ ? table_->numberOfRows(section) : 0;
}

std::shared_ptr<BramelSetListTableCell> BramelSetListTableViewController::cellForRow(long row) const {
    return table_ ? std::dynamic_pointer_cast<BramelSetListTableCell>(table_->cellForRow({0, row})) : nullptr;
}

void BramelSetListTableViewController::syncWithSongRecord() {
    std::vector<std::string> texts;
    for (SongID id : manager_.songIDsSortedWithSongOrder())
        texts.push_back(rowText(manager_, id));
    // Replaced before the reload, since numberOfRows and fillCell_ read it. Without a table this
    // is all that happens; viewDidLoad calls the method again.
    datasource_ = std::move(texts);
    if (!table_)
        return;
    table_->reloadData();
    // A negative order falls back to row 0.
    lastSelectedIndexPath_ = {0, std::max<std::int64_t>(0, manager_.currentSongOrder())};
    selectRowAtIndexPath(lastSelectedIndexPath_, ScrollPosition::None);
}

void BramelSetListTableViewController::syncWithCurrentSongRecord() {
    // Moves the selection and leaves the cached texts, so a change of names, mode or order needs
    // syncWithSongRecord instead.
    lastSelectedIndexPath_ = {0, std::max<std::int64_t>(0, manager_.currentSongOrder())};
    selectRowAtIndexPath(lastSelectedIndexPath_, ScrollPosition::None);
}

void BramelSetListTableViewController::selectRowAtIndexPath(const IndexPath& path, ScrollPosition position) {
    // Also stops the row -1 that addNewSongAtLastIndex makes from an empty list.
    if (path.section == 0 && (path.row < 0 || path.row >= static_cast<long>(datasource_.size())))
        return;
    if (table_) {
        // Scrolled by hand, so that a row at the top never pulls the last rows up from the bottom edge.
        table_->selectRow(path, true, ScrollPosition::None);
        if (position != ScrollPosition::None) {
            const Rect row = table_->rectForRow(path);
            const double height = table_->bounds().height();
            double y = position == ScrollPosition::Top      ? row.minY()
                       : position == ScrollPosition::Bottom ? row.maxY() - height
                                                            : row.midY() - height / 2;
            // Keeps the offset inside the content: with 500 of content in a table 300 high, a row
            // whose top is at 440 asks for 440 and gets 200.
            y = std::clamp(y, 0.0, std::max(0.0, table_->contentSize().height - height));
            table_->setContentOffset({table_->contentOffset().x, y}, true);
        }
    }
    // Set before the manager is called, because a change of song can post a notification that
    // leads through syncWithSongRecord back into this method. That nested call chooses the song
    // already current, so it goes no deeper.
    lastSelectedIndexPath_ = path;
    manager_.setCurrentSongID(manager_.searchSongIDWithSongOrder(path.row));
    // The program button follows the current row.
    if (table_)
        table_->reloadData();
}

// A row scrolled to the top never pulls the last rows up from the bottom edge.
void BramelSetListTableViewController::clampOffset_() {
    if (!table_)
        return;
    const double most = std::max(0.0, table_->contentSize().height - table_->bounds().height());
    if (table_->contentOffset().y > most)
        table_->setContentOffset({table_->contentOffset().x, most}, false);
}

void BramelSetListTableViewController::selectRowAutoScrollAtIndexPath(const IndexPath& requested) {
    const long count = static_cast<long>(datasource_.size());
    if (count == 0)
        return;
    // A row past either end is taken as the end: with 5 songs, 7 becomes 4 and -1 becomes 0.
    const IndexPath target{lastSelectedIndexPath_.section, std::clamp<long>(requested.row, 0, count - 1)};
    ScrollPosition position = ScrollPosition::None;
    const auto visible = table_ ? table_->indexPathsForVisibleRows() : std::vector<IndexPath>{};
    // The first and last rows in sight count as outside, as they may be partly cut off.
    const bool inside =
        !visible.empty() && target.row > visible.front().row && target.row < visible.back().row;
    // The song-ID notification comes first and has already moved the selection to the new row, so
    // the way to scroll is told by where the row lies against the rows in sight.
    if (!inside && !visible.empty()) {
        // With rows 3 to 8 in sight, 8 or 10 scrolls to the bottom edge, 3 or 1 to the top, and 5
        // not at all.
        if (target.row >= visible.back().row)
            position = ScrollPosition::Bottom;
        else if (target.row <= visible.front().row)
            position = ScrollPosition::Top;
    }
    selectRowAtIndexPath(target, position);
}

BramelSetListTableViewController::IndexPath BramelSetListTableViewController::addNewSongAtLastIndex() {
    // Edit mode ends first, so the new row is filled as a plain one.
    if (editing_)
        setEditing(false, false);
    manager_.addNewSongRecord();
    syncWithSongRecord();
    const IndexPath last{0, static_cast<long>(datasource_.size()) - 1};
    // The offset is limited to the end of the content, so in a list longer than the table the new
    // row lands at the bottom edge.
    selectRowAtIndexPath(last, ScrollPosition::Top);
    return last;
}

void BramelSetListTableViewController::setEditing(bool editing, bool animated) {
    // Kept even without a table, so the rows come up in the right mode once it is loaded.
    editing_ = editing;
    if (!table_)
        return;
    // Straight on the table: the manager is not asked.
    table_->selectRow(lastSelectedIndexPath_, animated, ScrollPosition::None);
    // fillCell_ reads editing_, so this reload is what puts the edit controls and title fields
    // into the rows or takes them out.
    table_->reloadData();
}

bool BramelSetListTableViewController::canDeleteRow(long row) const {
    // One song has to remain, so two are needed to delete. fillCell_ asks this to show the
    // control, and commitDeleteRow asks again at the tap.
    return editing_ && manager_.numOfSongs() >= 2 && row >= 0 && row < static_cast<long>(datasource_.size());
}

void BramelSetListTableViewController::didSelectRow(long row) {
    if (row < 0 || row >= static_cast<long>(datasource_.size()))
        return;
    // Unlike selectRowAtIndexPath, this does not select in the table, which has itself reported
    // the selection.
    lastSelectedIndexPath_ = {0, row};
    manager_.setCurrentSongID(manager_.searchSongIDWithSongOrder(row));
    if (table_)
        table_->reloadData();
}

void BramelSetListTableViewController::commitDeleteRow(long row) {
    if (!canDeleteRow(row))
        return;
    // Both IDs are read before the removal, which can change the current song and the orders.
    const SongID removed = manager_.searchSongIDWithSongOrder(row);
    const SongID current = manager_.currentSongID();
    manager_.removeSongRecordWithSongID(removed);
    if (removed == current) {
        // The manager made order 0 current; the rows are rebuilt below.
        datasource_.erase(datasource_.begin() + row);
        // The row is already out of datasource_, so the count the table asks for fits the songs
        // left.
        if (table_)
            table_->reloadData();
        selectRowAtIndexPath({0, 0}, ScrollPosition::Top);
        if (table_)
            table_->setContentOffset({0, 0}, true);
    }
    // The rows behind the removed one have new numbers, so the texts are built again.
    syncWithSongRecord();
}

void BramelSetListTableViewController::moveRow(long from, long to) {
    const long count = static_cast<long>(datasource_.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // A move from 1 to 3 in [A, B, C, D] takes B out, giving [A, C, D], and inserts it at 3,
    // giving [A, C, D, B]. So `to` is the final position in either direction.
    const std::string text = datasource_[static_cast<std::size_t>(from)];
    datasource_.erase(datasource_.begin() + from);
    datasource_.insert(datasource_.begin() + to, text);
    // Looked up before the shift, since a neighbour takes over order `from` in the first step.
    const SongID moved = manager_.searchSongIDWithSongOrder(from);
    if (from < to) {
        // Goes from the gap towards `to`, so an order is looked up before a second song gets it.
        // From 1 to 3, the song at 2 becomes 1, the one at 3 becomes 2, and the moved song gets 3
        // at the end. In the opposite direction two songs would share an order still to be looked
        // up.
        for (long k = from + 1; k <= to; ++k)
            manager_.setSongOrderWithSongID(manager_.searchSongIDWithSongOrder(k), k - 1);
    } else {
        for (long k = from - 1; k >= to; --k)
            manager_.setSongOrderWithSongID(manager_.searchSongIDWithSongOrder(k), k + 1);
    }
    manager_.setSongOrderWithSongID(moved, to);
    selectRowAtIndexPath({0, static_cast<long>(std::max<std::int64_t>(0, manager_.currentSongOrder()))},
                         ScrollPosition::None);
    // The moved texts still carry their old numbers; this builds them from the new orders.
    syncWithSongRecord();
}

void BramelSetListTableViewController::titleEditorDidEnd(TextField& editor) {
    // The tag holds the song's ID, not its row, so the title reaches the right song even after a
    // move. Song IDs start at 1, so 0 means none.
    const SongID id = static_cast<SongID>(editor.tag());
    if (id == 0)
        return;
    manager_.setSongTitle(id, editor.text());
}

std::shared_ptr<TableViewCell> BramelSetListTableViewController::fillCell_(long row) {
    // A reused cell may come from another row, so content and controls are set on each call and
    // just the fixed look once, on creation.
    auto cell =
        std::dynamic_pointer_cast<BramelSetListTableCell>(table_->dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<BramelSetListTableCell>();
        cell->setBackgroundColor(BramelColor::touchViewColor());
        cell->setSelectionStyle(TableViewCellSelectionStyle::Default);
        cell->setSelectedBackgroundColor(BramelColor::touchViewHiliteColor());
        cell->textLabel().setTextColor(BramelColor::normalLabelColor());
        cell->detailTextLabel().setTextColor(BramelColor::normalLabelColor());
    }
    const SongID id = manager_.searchSongIDWithSongOrder(row);
    // The null for the other rows takes the program button away from a cell that had it while its
    // row was current.
    cell->setAccessoryView(row == manager_.currentSongOrder() ? buttonProgram_ : nullptr);
    cell->iconView().setImage(iconForSong(id));
    cell->setTitleEditor(nullptr);
    // Has to come before the wiring below, because it makes the buttons and the grip that are
    // wired there.
    cell->setEditControls(editing_, canDeleteRow(row));
    const std::string text = row < static_cast<long>(datasource_.size())
                                 ? datasource_[static_cast<std::size_t>(row)]
                                 : std::string();
    const std::string title = manager_.songTitleWithSongID(id).value_or("");
    cell->textLabel().setText(text);
    if (!editing_) {
        cell->textLabel().setFont(BramelFont::defaultFontOfSize(18));
        cell->detailTextLabel().setFont(BramelFont::defaultFontOfSize(16));
        cell->detailTextLabel().setText(title);
    } else {
        cell->textLabel().setFont(BramelFont::defaultFontOfSize(14));
        // The title stands in the editor, so the label gets a space instead of the same text.
        cell->detailTextLabel().setText(" ");
        auto editor = std::make_shared<TextField>();
        editor->setText(title);
        editor->setBorderStyle(TextBorderStyle::None);
        editor->setBackgroundColor(Color::white(1, 0.3));
        editor->setFont(BramelFont::defaultFontOfSize(16));
        editor->setTextColor(BramelColor::normalLabelColor());
        editor->setTag(static_cast<long>(id));
        editor->setDelegate(editorDelegate_);
        cell->setTitleEditor(editor);
        std::weak_ptr<const void> alive = lifetime();
        if (cell->deleteControl()) {
            // The control shows the row's "Delete" button; that one deletes.
            cell->deleteControl()->removeTarget(this, ControlEvent::TouchUpInside);
            // The target of an earlier filling is removed above; with both in place, two toggles
            // per tap would cancel each other. The cell is held weakly because it owns the button
            // that keeps this closure.
            cell->deleteControl()->addTarget(
                this,
                [weak = std::weak_ptr<BramelSetListTableCell>(cell)](Control&, std::uint32_t) {
                    if (auto c = weak.lock())
                        c->deleteConfirmation()->setHidden(!c->deleteConfirmation()->isHidden());
                },
                ControlEvent::TouchUpInside);
            cell->deleteConfirmation()->removeTarget(this, ControlEvent::TouchUpInside);
            // Keeps the song's ID and looks its row up at the tap, since moves may have changed
            // it. The former target is removed first, or the song of an earlier filling would be
            // deleted as well.
            cell->deleteConfirmation()->addTarget(
                this,
                [this, id](Control&, std::uint32_t) {
                    commitDeleteRow(static_cast<long>(manager_.songOrderWithSongID(id)));
                },
                ControlEvent::TouchUpInside);
        }
        if (auto* grip = dynamic_cast<RowGrip*>(cell->grip().get())) {
            const double height = table_->rowHeight();
            grip->dropped = [this, id, height, alive](double dy) {
                if (alive.expired())
                    return;
                const long from = static_cast<long>(manager_.songOrderWithSongID(id));
                // Rounds to whole rows: with rows 60 high, a drag of 100 is 1.67 rows and moves
                // the song by 2, while one of 20 is 0.33 and gives `from` again, which moveRow
                // ignores. The clamp stops at the first and last row.
                moveRow(from, std::clamp<long>(from + std::lround(dy / height), 0,
                                               static_cast<long>(datasource_.size()) - 1));
            };
        }
    }
    // The frames depend on the edit mode and the accessory, which may have changed for this cell.
    cell->setNeedsLayout();
    return cell;
}

void BramelSetListTableViewController::loadView() {
    table_ = std::make_shared<TableView>();
    setView(table_);
}

void BramelSetListTableViewController::viewDidLoad() {
    source_ = std::make_shared<Source>(*this);
    editorDelegate_ = std::make_shared<EditorDelegate>(*this);
    table_->setBackgroundColor(Color::clear());
    // The table is the controller's whole view, so its layout hook is the place from which
    // viewWillLayoutSubviews runs.
    table_->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    table_->setRowHeight(isiPhone_ ? kPhoneRowHeight : kPadRowHeight);
    table_->setSeparatorColor(Color::white(1, 0.5));
    table_->setDataSource(source_);
    table_->setTableDelegate(source_);
    buttonProgram_ = std::make_shared<Button>();
    buttonProgram_->setBackgroundImage(Image::named("Setlist_Program_Button_White"));
    // 62 is the width of 46 and a margin of 16. The size matters later too, as the cell keeps it
    // for its accessory.
    buttonProgram_->setFrame({table_->bounds().width() - 62, isiPhone_ ? 11.0 : 16.0, 46, 37});
    buttonProgram_->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            if (auto d = delegate_.lock())
                d->editButtonTouched(*this);
        },
        ControlEvent::TouchUpInside);
    // Comes last, because filling rows needs the data source, the title delegate and the program
    // button.
    syncWithSongRecord();
}

void BramelSetListTableViewController::stopObserving_() {
    for (auto token : tokens_)
        center_.removeObserver(token);
    // Emptied, so a second call does not remove the same tokens again.
    tokens_.clear();
}

void BramelSetListTableViewController::viewWillAppear(bool) {
    // Drops earlier registrations, so appearing twice without a disappearance does not rebuild the
    // rows twice per notification.
    stopObserving_();
    std::weak_ptr<const void> alive = lifetime();
    // Both change what a row shows: the program names, or the mode that decides between one name
    // and icon or two.
    for (const char* name :
         {BramelEventMacroProgramChanged, BramelSetListDidChnageLayerModeSettingsNotification}) {
        tokens_.push_back(center_.addObserver(name, [this, alive](const Notification&) {
            if (!alive.expired())
                syncWithSongRecord();
        }));
    }
}

void BramelSetListTableViewController::viewDidAppear(bool) {
    selectRowAtIndexPath(lastSelectedIndexPath_, ScrollPosition::None);
}

void BramelSetListTableViewController::viewDidDisappear(bool) {
    stopObserving_();
}

void BramelSetListTableViewController::viewWillLayoutSubviews() {
    // A layout can follow a change of the table's height, which moves the last allowed offset.
    clampOffset_();
    // Until the current row takes it as its accessory view.
    if (buttonProgram_ && buttonProgram_->superview() == nullptr)
        buttonProgram_->setFrame({table_->bounds().width() - 62, isiPhone_ ? 11.0 : 16.0, 46, 37});
}

} // namespace vesk::bramel
