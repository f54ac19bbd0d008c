#include "app/developer/PXMockTrackViewController.h"

#include "app/developer/PXMockPluginBaseViewController.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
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
        if (!owner_.canEditRow(path.row)) return {};
        std::vector<ContextualAction> actions;
        actions.push_back({"Delete", Color::rgb255(255, 59, 48), [this](const IndexPath& p) { owner_.deleteRow(p.row); }});
        if (owner_.isEditing() && path.row > 1) {
            actions.push_back({"Up", Color::rgb255(99, 99, 102), [this](const IndexPath& p) { owner_.moveRow(p.row, p.row - 1); }});
        }
        if (owner_.isEditing() && path.row + 1 < owner_.numberOfRows()) {
            actions.push_back({"Down", Color::rgb255(72, 72, 74), [this](const IndexPath& p) { owner_.moveRow(p.row, p.row + 1); }});
        }
        return actions;
    }

private:
    PXMockTrackViewController& owner_;
};

PXMockTrackViewController::PXMockTrackViewController(DeveloperHostContext context, Track* track)
    : context_(std::move(context)), track_(track) {
    setTitle(kTitle);
}

PXMockTrackViewController::~PXMockTrackViewController() = default;

long PXMockTrackViewController::numberOfRows() const { return track_ != nullptr ? track_->GetPluginCount() : 0; }

std::string PXMockTrackViewController::rowText(long row) const {
    vesk::bramel::EnginePlugin* plugin = track_ != nullptr ? track_->GetPluginAt(static_cast<int>(row)) : nullptr;
    return plugin != nullptr ? plugin->name : std::string();
}

bool PXMockTrackViewController::selectRow(long row) {
    if (track_ == nullptr || context_.engine == nullptr) return false;
    Track* found = context_.engine->FindTrackByName(track_->GetName());
    {
        auto tracks = context_.engine->ReadTracks();
        for (const auto* list : {&tracks->instrumentTracks, &tracks->busTracks}) {
            for (const auto& track : *list) track->SetFlag(track.get() == found);
        }
        if (tracks->masterTrack) tracks->masterTrack->SetFlag(tracks->masterTrack.get() == found);
    }
    auto* hosted = dynamic_cast<vesk::bramel::HostedPlugin*>(track_->GetPluginAt(static_cast<int>(row)));
    if (hosted == nullptr || !hosted->component().editInterface) return false;
    std::unique_ptr<EditViewController> edit = hosted->component().editInterface->createEditViewController();
    auto* screen = dynamic_cast<DeveloperEditScreen*>(edit.get());
    if (screen == nullptr || navigationController() == nullptr) return false;
    return navigationController()->push(screen->screen(), true);
}

void PXMockTrackViewController::deleteRow(long row) {
    if (track_ != nullptr && canEditRow(row) && row < numberOfRows()) track_->RemovePlugin(static_cast<int>(row), true);
}

void PXMockTrackViewController::moveRow(long from, long to) {
    if (track_ == nullptr || !canEditRow(from) || !canEditRow(to)) return;
    if (context_.engine != nullptr) {
        // The render core reads the track's plug-in list under the track-list lock.
        auto hold = context_.engine->ReadTracks();
        track_->MovePlugin(static_cast<int>(from), static_cast<int>(to));
    } else {
        track_->MovePlugin(static_cast<int>(from), static_cast<int>(to));
    }
    reloadTableView();
}

void PXMockTrackViewController::setEditing(bool editing) {
    editing_ = editing;
    if (editButton_) editButton_->setTitle(editing ? kDoneTitle : kEditTitle);
}

void PXMockTrackViewController::itemAdded() {
    PXPindleFactory* factory = context_.factory;
    vesk::bramel::Engine* engine = context_.engine;
    PXMockInstumentsSelectDelegate* delegate = this;
    developer::togglePopover(*this, addPopup_, addButton_, [factory, engine, delegate] {
        auto picker = std::make_shared<PXMockInstumentsSelectController>();
        picker->setInstrumentOnly(false);
        picker->setFactory(factory);
        picker->setEngine(engine);
        picker->setDelegate(delegate);
        return picker;
    });
}

void PXMockTrackViewController::mockInstrumentsSelectPluginSelected(PXMockInstumentsSelectController&,
                                                                    std::unique_ptr<AppPluginComponent> plugin) {
    if (track_ == nullptr || plugin == nullptr) return;
    track_->SetInstrumentPlugin(std::make_unique<vesk::bramel::HostedPlugin>(std::move(plugin)), true);
}

void PXMockTrackViewController::reloadTableView() {
    if (table_) table_->reloadData();
}

void PXMockTrackViewController::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(look::background());
    rows_ = std::make_shared<Rows>(*this);
    table_ = std::make_shared<TableView>();
    table_->setBackgroundColor(look::background());
    table_->setSeparatorColor(look::separator());
    table_->setDataSource(rows_);
    table_->setTableDelegate(rows_);
    toolbar_ = std::make_shared<developer::DeveloperToolbar>();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto call = [weak](auto member) {
        return [weak, member] {
            if (auto self = std::static_pointer_cast<PXMockTrackViewController>(weak.lock())) member(*self);
        };
    };
    addButton_ = developer::makeBarButton(kAddTitle, call([](PXMockTrackViewController& self) { self.itemAdded(); }));
    editButton_ = developer::makeBarButton(kDoneTitle, call([](PXMockTrackViewController& self) { self.setEditing(!self.isEditing()); }));
    editButton_->setTitle(kEditTitle);
    navigationItem().rightItem = editButton_;
    toolbar_->setItems({nullptr, addButton_});
    root->addSubview(table_);
    root->addSubview(toolbar_);
    root->setLayoutHooks({}, [this, r = root.get()] { developer::ToolbarScreen::layout(*r, *table_, *toolbar_); });
    setView(root);
    table_->reloadData();
}

void PXMockTrackViewController::viewWillAppear(bool) {
    observers_ = std::make_unique<NotificationObservers>(context_.notificationCenter());
    for (const char* name : {vesk::bramel::BramelEventPluginAdded, vesk::bramel::BramelEventPluginReplaced,
                             vesk::bramel::BramelEventPluginDeleted, vesk::bramel::BramelEventPluginReordered}) {
        observers_->add(name, [this](const orvane::platform::foundation::Notification&) { reloadTableView(); });
    }
    setTitle(kTitle);
}

void PXMockTrackViewController::viewDidAppear(bool) { reloadTableView(); }

void PXMockTrackViewController::viewDidDisappear(bool) { observers_.reset(); }

} // namespace vesk::morv
