/*
 * Shows the engine's track lists as a three-section table and turns row actions into engine calls.
 * The nested Rows adapter keeps no data of its own: the table's questions go through it to the
 * controller, which reads the engine afresh, so there is no copy of the lists to keep in step.
 * Edits run the other way and leave the table alone; the observers set up in viewWillAppear reload
 * it once the engine reports the change. The table, its adapter and the toolbar exist only after
 * loadView.
 */
#include "app/developer/PXMockStudioViewController.h"

#include "app/developer/PXMockTrackViewController.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <array>

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;
using vesk::bramel::Engine;
using vesk::bramel::Track;

namespace {

// Indexed by section number, so the order must match the cases in numberOfRows, rowText and
// trackAt, and the length must match numberOfSections().
constexpr std::array<const char*, 3> kSectionHeaders{"Tracks", "Bus", "Master"};
// Indexed by row position, not tied to a track: after a reorder the suffix stays with the position
// while the track moves.
constexpr std::array<const char*, 12> kTrackSuffixes{" (Acoustic Piano)",
                                                     " (Electric Piano)",
                                                     " (Clav)",
                                                     " (Organ)",
                                                     " (Multi)",
                                                     " (VA)",
                                                     " (Acoustic Piano Sub)",
                                                     " (Electric Piano Sub)",
                                                     " (Clav Sub)",
                                                     " (Organ Sub)",
                                                     " (Multi Sub)",
                                                     " (VA Sub)"};

} // namespace

// Row 2 gives "Track 2 (Clav)"; row 12 is past the twelve suffixes and gives plain "Track 12". The
// track itself is not consulted, so its own name does not show here.
std::string studioTrackTitle(long row) {
    std::string title = "Track " + std::to_string(row);
    if (row >= 0 && row < static_cast<long>(kTrackSuffixes.size()))
        title += kTrackSuffixes[static_cast<std::size_t>(row)];
    return title;
}

// Holds only a reference to its controller, which in turn owns it through rows_, so it is of use
// only while that controller lives.
class PXMockStudioViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockStudioViewController& owner) : owner_(owner) {}
    long numberOfSections(TableView&) override { return owner_.numberOfSections(); }
    long numberOfRows(TableView&, long section) override { return owner_.numberOfRows(section); }
    std::string titleForHeader(TableView&, long section) override { return owner_.titleForHeader(section); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        return developer::listCell(table, kCellIdentifier, owner_.rowText(path.section, path.row));
    }
    void didSelectRow(TableView& table, const IndexPath& path) override {
        // A row acts as a button, not as a lasting choice, so the highlight is cleared before the
        // next screen is pushed.
        table.deselectRow(path, false);
        owner_.selectRow(path.section, path.row);
    }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        // Bus and master rows get no swipe actions, which is why deleteRow and moveRow can take a
        // bare row number and mean section 0.
        if (path.section != 0)
            return {};
        return developer::editActions(
            path.row, owner_.numberOfRows(0), 0, [this](long row) { owner_.deleteRow(row); },
            [this](long from, long to) { owner_.moveRow(from, to); });
    }

private:
    PXMockStudioViewController& owner_;
};

PXMockStudioViewController::PXMockStudioViewController(DeveloperHostContext context)
    : context_(std::move(context)) {
    setTitle(kTitle);
}

PXMockStudioViewController::~PXMockStudioViewController() = default;

// Counts from the engine's present lists on each call. The master section has one row or none, and
// an unknown section or a null engine counts as empty.
long PXMockStudioViewController::numberOfRows(long section) const {
    if (context_.engine == nullptr)
        return 0;
    auto tracks = context_.engine->ReadTracks();
    switch (section) {
    case 0:
        return static_cast<long>(tracks->instrumentTracks.size());
    case 1:
        return static_cast<long>(tracks->busTracks.size());
    case 2:
        return tracks->masterTrack != nullptr ? 1 : 0;
    default:
        return 0;
    }
}

// The range check comes before the array access, so an unknown section yields an empty header
// instead of an out-of-range read.
std::string PXMockStudioViewController::titleForHeader(long section) const {
    return section >= 0 && section < numberOfSections() ? kSectionHeaders[static_cast<std::size_t>(section)]
                                                        : "";
}

// Labels are built from the position alone and do not check that the row exists; the second bus
// reads "Bus 1". The default case serves the master section.
std::string PXMockStudioViewController::rowText(long section, long row) const {
    switch (section) {
    case 0:
        return studioTrackTitle(row);
    case 1:
        return "Bus " + std::to_string(row);
    default:
        return "Master " + std::to_string(row);
    }
}

// The result is a borrowed pointer: the track stays owned by the engine's list, and the caller
// must not delete it. Negative rows are turned away at the top and rows past the end by pick, so
// an index is used only when it is in range.
Track* PXMockStudioViewController::trackAt(long section, long row) const {
    if (context_.engine == nullptr || row < 0)
        return nullptr;
    auto tracks = context_.engine->ReadTracks();
    const auto pick = [row](const std::vector<std::unique_ptr<Track>>& list) {
        return row < static_cast<long>(list.size()) ? list[static_cast<std::size_t>(row)].get() : nullptr;
    };
    switch (section) {
    case 0:
        return pick(tracks->instrumentTracks);
    case 1:
        return pick(tracks->busTracks);
    case 2:
        return row == 0 ? context_.engine->GetMasterTrack() : nullptr;
    default:
        return nullptr;
    }
}

// A row whose track is gone, or a controller outside a navigation stack, makes this do nothing.
// The pushed screen receives the same context and the borrowed track pointer.
void PXMockStudioViewController::selectRow(long section, long row) {
    Track* track = trackAt(section, row);
    if (track == nullptr || navigationController() == nullptr)
        return;
    navigationController()->push(std::make_shared<PXMockTrackViewController>(context_, track), false);
}

void PXMockStudioViewController::deleteRow(long row) {
    // The count is read again here because the list can have changed between opening the swipe and
    // tapping delete. There is no reload at this point; the track-deleted event brings it.
    if (context_.engine != nullptr && row >= 0 && row < numberOfRows(0))
        context_.engine->RemoveTrackAt(static_cast<int>(row));
}

// Like deleteRow, this leaves the table as it is until the engine's reordered event arrives.
void PXMockStudioViewController::moveRow(long from, long to) {
    if (context_.engine != nullptr)
        context_.engine->MoveTrack(static_cast<int>(from), static_cast<int>(to));
}

// Passing this as the delegate is what brings the chosen instance back to
// mockInstrumentsSelectPluginSelected. The popup is remembered through a weak pointer, so this
// controller does not keep it alive.
void PXMockStudioViewController::addButtonPushed() {
    PXMockInstumentsSelectController::toggle(*this, addPopup_, addButton_, true, context_.factory,
                                             context_.engine, this);
}

// Takes over the instance and passes ownership on, first into a HostedPlugin and then to the
// engine. On the early return the instance is destroyed with the parameter.
void PXMockStudioViewController::mockInstrumentsSelectPluginSelected(
    PXMockInstumentsSelectController&, std::unique_ptr<AppPluginComponent> plugin) {
    if (context_.engine == nullptr || plugin == nullptr)
        return;
    context_.engine->AddInstrumentTrack(Track::kInstrument,
                                        std::make_unique<vesk::bramel::HostedPlugin>(std::move(plugin)));
}

void PXMockStudioViewController::reloadTableView() {
    // The table is null until loadView has run, so a reload asked for earlier is dropped; loadView
    // does its own first reload.
    if (table_)
        table_->reloadData();
}

void PXMockStudioViewController::loadView() {
    auto root = std::make_shared<View>();
    // The adapter and the toolbar have to exist before makeListTable, which takes the adapter
    // twice, as data source and as delegate.
    rows_ = std::make_shared<Rows>(*this);
    toolbar_ = std::make_shared<developer::DeveloperToolbar>();
    table_ = developer::makeListTable(*root, rows_, rows_, toolbar_);
    // The toolbar shows; none of its items opens the picker (a host may call addButtonPushed).
    toolbar_->setItems({});
    setView(root);
    table_->reloadData();
}

void PXMockStudioViewController::viewWillAppear(bool) {
    // Assigning a new set destroys any older one, so appearing twice in a row does not leave two
    // reloads per event.
    observers_ = std::make_unique<NotificationObservers>(context_.notificationCenter());
    for (const char* name : {vesk::bramel::BramelEventTrackAdded, vesk::bramel::BramelEventTrackDeleted,
                             vesk::bramel::BramelEventTrackReordered}) {
        observers_->add(name,
                        [this](const orvane::platform::foundation::Notification&) { reloadTableView(); });
    }
}

// Track events posted while the screen was hidden had no observer here, so the rows are read again
// on return.
void PXMockStudioViewController::viewDidAppear(bool) {
    reloadTableView();
}

void PXMockStudioViewController::viewDidDisappear(bool) {
    observers_.reset();
}

} // namespace vesk::morv
