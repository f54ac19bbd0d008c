/*
 * Lists one track's plug-ins and opens the developer screen of the one picked. Rows passes the
 * table's questions to the controller, which asks the track each time and caches nothing.
 * selectRow carries the main path: it flags the track, records the placement in the instance,
 * creates the edit controller and pushes the screen that controller supplies. Changes go to the
 * track or the engine, and the observers that live between viewWillAppear and viewDidDisappear
 * reload the table; a move without an engine reloads it directly. Row 0 is shut out of deleting
 * and moving throughout.
 */
#include "app/developer/PXMockTrackViewController.h"

#include "app/developer/PXMockPluginBaseViewController.h"
#include "app/developer/macro/MacroEditor.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;
using vesk::bramel::Engine;
using vesk::bramel::Track;

namespace {
constexpr const char* kAddTitle = "Add";
constexpr const char* kEditTitle = "Edit";
constexpr const char* kDoneTitle = "Done";
} // namespace

// Refers back to the controller that owns it through rows_, and must not be used after that
// controller is gone.
class PXMockTrackViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockTrackViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override { return owner_.numberOfRows(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        return developer::listCell(table, kCellIdentifier, owner_.rowText(path.row));
    }
    void didSelectRow(TableView& table, const IndexPath& path) override {
        table.deselectRow(path, false);
        owner_.selectRow(path.row);
    }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        // Row 0 offers no swipe at all; deleteRow and moveRow repeat the test because they are
        // public and can be called without a swipe.
        if (!owner_.canEditRow(path.row))
            return {};
        // Outside edit mode this stays an empty function, so the swipe has no path to moveRow. The
        // mode is read when the actions are requested, which is why setEditing needs no reload.
        std::function<void(long, long)> move;
        if (owner_.isEditing())
            move = [this](long from, long to) { owner_.moveRow(from, to); };
        return developer::editActions(
            path.row, owner_.numberOfRows(), 1, [this](long row) { owner_.deleteRow(row); }, move);
    }

private:
    PXMockTrackViewController& owner_;
};

// The track is borrowed, not owned, and may be null; the methods that use it then report no rows
// or do nothing.
PXMockTrackViewController::PXMockTrackViewController(DeveloperHostContext context, Track* track)
    : context_(std::move(context)), track_(track) {
    setTitle(kTitle);
}

PXMockTrackViewController::~PXMockTrackViewController() = default;

long PXMockTrackViewController::numberOfRows() const {
    return track_ != nullptr ? track_->GetPluginCount() : 0;
}

// A null track or a position without a plug-in gives an empty label.
std::string PXMockTrackViewController::rowText(long row) const {
    vesk::bramel::EnginePlugin* plugin =
        track_ != nullptr ? track_->GetPluginAt(static_cast<int>(row)) : nullptr;
    return plugin != nullptr ? plugin->name : std::string();
}

// The track flags are set before the plug-in is examined, so a false result can still leave this
// track marked as the edited one.
bool PXMockTrackViewController::selectRow(long row) {
    if (track_ == nullptr || context_.engine == nullptr)
        return false;
    // The flags are set by comparing each track with this one pointer, so at most one track ends
    // up marked; if the name is not found, all flags are cleared.
    Track* found = context_.engine->FindTrackByName(track_->GetName());
    {
        // The inner scope releases the result of ReadTracks before any edit screen is created.
        auto tracks = context_.engine->ReadTracks();
        for (const auto* list : {&tracks->instrumentTracks, &tracks->busTracks}) {
            for (const auto& track : *list)
                track->SetFlag(track.get() == found);
        }
        // The master is a single pointer outside the two lists and may be absent, so it needs its
        // own step.
        if (tracks->masterTrack)
            tracks->masterTrack->SetFlag(tracks->masterTrack.get() == found);
    }
    // The cast gives null both for a position without a plug-in and for a plug-in that is not a
    // HostedPlugin, so one test covers both.
    auto* hosted = dynamic_cast<vesk::bramel::HostedPlugin*>(track_->GetPluginAt(static_cast<int>(row)));
    if (hosted == nullptr || !hosted->component().editInterface)
        return false;
    // The developer screens find the instance's track (the keyboard plays it) and its id (the updates
    // the macro page takes) in the instance.
    setDeveloperPlacement(hosted->controllable(), track_->GetName(),
                          track_->GetPluginIdAt(static_cast<int>(row)));
    // The edit controller is local and is destroyed on return; only what screen() hands to the
    // navigation controller stays in use.
    std::unique_ptr<EditViewController> edit = hosted->component().editInterface->createEditViewController();
    // An edit controller that is not also a DeveloperEditScreen counts as having no screen, and
    // the result is false.
    auto* screen = dynamic_cast<DeveloperEditScreen*>(edit.get());
    if (screen == nullptr || navigationController() == nullptr)
        return false;
    return navigationController()->push(screen->screen(), false);
}

// With three plug-ins, rows 1 and 2 can be removed; row 0 and row 3 are ignored.
void PXMockTrackViewController::deleteRow(long row) {
    if (track_ != nullptr && canEditRow(row) && row < numberOfRows())
        track_->RemovePlugin(static_cast<int>(row), true);
}

void PXMockTrackViewController::moveRow(long from, long to) {
    // Both ends are tested: a move from 2 to 0 would push the first plug-in out of its place just
    // as moving row 0 itself would.
    if (track_ == nullptr || !canEditRow(from) || !canEditRow(to))
        return;
    if (context_.engine != nullptr) {
        // The render core reads the track's plug-in list while it renders: the engine moves the plug-in
        // between blocks, and its reordered event reloads the rows.
        context_.engine->MovePlugin(*track_, static_cast<int>(from), static_cast<int>(to));
        // Leaving here keeps the direct move below from shifting the plug-in a second time.
        return;
    }
    // With no engine to schedule the move, the track is changed at once and the rows are reloaded
    // here.
    track_->MovePlugin(static_cast<int>(from), static_cast<int>(to));
    reloadTableView();
}

// Can be called before loadView: the mode is stored even though there is no button to retitle yet.
void PXMockTrackViewController::setEditing(bool editing) {
    editing_ = editing;
    if (editButton_)
        editButton_->setTitle(editing ? kDoneTitle : kEditTitle);
}

void PXMockTrackViewController::itemAdded() {
    PXMockInstumentsSelectController::toggle(*this, addPopup_, addButton_, false, context_.factory,
                                             context_.engine, this);
}

// Ownership passes from the picker through the HostedPlugin to the track. Unlike the studio's
// handler this needs no engine, only a track.
void PXMockTrackViewController::mockInstrumentsSelectPluginSelected(
    PXMockInstumentsSelectController&, std::unique_ptr<AppPluginComponent> plugin) {
    if (track_ == nullptr || plugin == nullptr)
        return;
    track_->SetInstrumentPlugin(std::make_unique<vesk::bramel::HostedPlugin>(std::move(plugin)), true);
}

void PXMockTrackViewController::reloadTableView() {
    if (table_)
        table_->reloadData();
}

void PXMockTrackViewController::loadView() {
    auto root = std::make_shared<View>();
    rows_ = std::make_shared<Rows>(*this);
    toolbar_ = std::make_shared<developer::DeveloperToolbar>();
    table_ = developer::makeListTable(*root, rows_, rows_, toolbar_);
    // The controller holds these buttons, so a strong reference in their callbacks would form a
    // cycle and keep it alive for good. weak_from_this needs the controller to be owned by a
    // shared_ptr already; otherwise the lock yields null and the buttons do nothing. While a
    // callback runs, the locked pointer keeps the controller alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto call = [weak](auto member) {
        return [weak, member] {
            if (auto self = std::static_pointer_cast<PXMockTrackViewController>(weak.lock()))
                member(*self);
        };
    };
    addButton_ =
        developer::makeBarButton(kAddTitle, call([](PXMockTrackViewController& self) { self.itemAdded(); }));
    editButton_ = developer::makeBarButton(
        kDoneTitle, call([](PXMockTrackViewController& self) { self.setEditing(!self.isEditing()); }));
    // Has to agree with editing_, which starts out false; from then on setEditing changes both
    // together.
    editButton_->setTitle(kEditTitle);
    navigationItem().rightItem = editButton_;
    toolbar_->setItems({nullptr, addButton_});
    setView(root);
    table_->reloadData();
}

void PXMockTrackViewController::viewWillAppear(bool) {
    // Replaces any earlier set, so repeated appearances do not stack up observers. The callbacks
    // hold a plain this, and the set is dropped on disappearing.
    observers_ = std::make_unique<NotificationObservers>(context_.notificationCenter());
    for (const char* name :
         {vesk::bramel::BramelEventPluginAdded, vesk::bramel::BramelEventPluginReplaced,
          vesk::bramel::BramelEventPluginDeleted, vesk::bramel::BramelEventPluginReordered}) {
        observers_->add(name,
                        [this](const orvane::platform::foundation::Notification&) { reloadTableView(); });
    }
    setTitle(kTitle);
}

// Catches up with plug-in changes made while no observers were registered.
void PXMockTrackViewController::viewDidAppear(bool) {
    reloadTableView();
}

void PXMockTrackViewController::viewDidDisappear(bool) {
    observers_.reset();
}

} // namespace vesk::morv
