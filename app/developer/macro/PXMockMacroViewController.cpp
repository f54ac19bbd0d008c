/*
 * Builds the table page on which a developer edits the macros of one plug-in instance. Changes go
 * through the shared MacroEditor, which is also handed to the rows and to the screens pushed from
 * here, so they work on the same macros. The nested Rows object answers the callbacks of the table
 * and the title field and forwards them to the page. Notifications lead to a full reload once
 * their plug-in id has been matched, while deletes and moves refresh the table themselves.
 */
#include "app/developer/macro/PXMockMacroViewController.h"

#include <any>

#include "app/developer/macro/DeveloperProgramName.h"
#include "app/developer/macro/DeveloperTableKit.h"
#include "app/developer/macro/PXMockMacroAssignedParameterViewController.h"
#include "app/developer/macro/PXMockMacroListViewController.h"
#include "app/developer/macro/PXMockSliderWithTextValue.h"
#include "app/engine/BramelEventNotifier.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

using namespace orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;

namespace vesk::morv {

namespace {

constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kListTitle = "List";
constexpr double kBackgroundGrey = 0.7;
constexpr Size kTitleFieldSize{300, 34};
constexpr double kInsetX = 12;
constexpr double kInsetY = 5;
constexpr double kDetailWidth = 44;
constexpr double kTitleFontSize = 13;
constexpr double kWidth = 1024;
constexpr double kHeight = 724;
// The detail disclosure button: an "i" in a ring.
constexpr const char* kDetailMark = "i";
constexpr double kDetailRing = 22;

// A row holding one macro row and the detail disclosure button.
class MacroCell : public TableViewCell {
public:
    MacroCell()
        : TableViewCell(TableViewCellStyle::Default, kCellIdentifier),
          row(std::make_shared<PXMockSliderWithTextValue>()), detail(std::make_shared<Button>()) {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        row->title().setFont(Font::system(kTitleFontSize));
        detail->setTitle(kDetailMark);
        detail->setTitleColor(Color::rgb255(0, 122, 255));
        detail->setTitleFont(Font::boldSystem(kTitleFontSize));
        detail->layer().setBorderWidth(1.5);
        detail->layer().setBorderColor(Color::rgb255(0, 122, 255));
        detail->layer().setCornerRadius(kDetailRing / 2);
        contentView().addSubview(row);
        contentView().addSubview(detail);
    }
    void layoutSubviews() override {
        TableViewCell::layoutSubviews();
        const Rect b = contentView().bounds();
        // With a content area of 1024 by 44 the ring sits at x = 1024 - 33 = 991 and y = 11,
        // centred in the 44-point strip on the right. The macro row gets the 980 points to the
        // left of it, less the insets; the max keeps that width from going negative in a narrow
        // cell.
        detail->setFrame({b.width() - (kDetailWidth + kDetailRing) / 2, (b.height() - kDetailRing) / 2,
                          kDetailRing, kDetailRing});
        const Rect rowArea{0, 0, std::max(0.0, b.width() - kDetailWidth), b.height()};
        row->setFrame(rowArea.insetBy(kInsetX, kInsetY));
    }
    std::shared_ptr<PXMockSliderWithTextValue> row;
    std::shared_ptr<Button> detail;
};

// any_cast matches only the exact stored type, so an id posted as int, long or long long needs its
// own attempt. A missing key or another type gives nullopt, which isOwnPlugin_() treats as not
// ours.
std::optional<long> pluginIdOf(const Notification& note) {
    const auto found = note.userInfo.find(vesk::bramel::BramelEventInfoPluginIDShort);
    if (found == note.userInfo.end()) {
        return std::nullopt;
    }
    if (const int* value = std::any_cast<int>(&found->second)) {
        return *value;
    }
    if (const long* value = std::any_cast<long>(&found->second)) {
        return *value;
    }
    if (const long long* value = std::any_cast<long long>(&found->second)) {
        return static_cast<long>(*value);
    }
    return std::nullopt;
}

} // namespace

class PXMockMacroViewController::Rows : public TableViewDataSource,
                                        public TableViewDelegate,
                                        public TextFieldDelegate {
public:
    explicit Rows(PXMockMacroViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override {
        DeveloperController* macros = owner_.editor_->controller();
        return macros != nullptr ? static_cast<long>(macros->getNumControls()) : 0;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<MacroCell>(table.dequeueReusableCell(kCellIdentifier));
        if (!cell) {
            cell = std::make_shared<MacroCell>();
            PXMockMacroViewController* owner = &owner_;
            Button* detail = cell->detail.get();
            // The handler is added once, when the cell is created, and reads the tag at the moment
            // of the tap. A reused cell thus reports the row it shows now, not the one it was made
            // for. The button is captured as a raw pointer because a shared one held in its own
            // handler would keep it alive for good.
            cell->detail->addTarget(
                this,
                [owner, detail](Control&, std::uint32_t) { owner->accessoryButtonTapped(detail->tag()); },
                ControlEvent::TouchUpInside);
        }
        // Must be renewed on every pass, because a dequeued cell still carries the tag of its
        // former row.
        cell->detail->setTag(path.row);
        cell->row->setEditor(owner_.editor_);
        cell->row->setParamId(static_cast<int>(path.row));
        cell->row->updateValue();
        return cell;
    }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        if (!owner_.editing_) {
            return {};
        }
        DeveloperController* macros = owner_.editor_->controller();
        const long rows = macros != nullptr ? static_cast<long>(macros->getNumControls()) : 0;
        return devtable::editActions(
            path.row, rows, [this](long row) { owner_.itemRemoved(row); },
            [this](long from, long to) { owner_.moveRow(from, to); });
    }
    // The title field.
    void didBeginEditing(TextField& field) override { field.selectAll(); }
    bool shouldReturn(TextField& field) override {
        field.resignFirstResponder();
        return true;
    }
    void didEndEditing(TextField& field) override { owner_.titleEditingEnded(field.text()); }

private:
    PXMockMacroViewController& owner_;
};

PXMockMacroViewController::PXMockMacroViewController(AppPluginControllable* plugin,
                                                     std::shared_ptr<MacroEditGate> gate)
    : editor_(std::make_shared<MacroEditor>(plugin, std::move(gate))) {}

// Rows keeps a plain reference to this page. The observers are removed and the title field loses
// its delegate first, so neither can call back into a page that is going away.
PXMockMacroViewController::~PXMockMacroViewController() {
    stopObserving();
    if (titleField_) {
        titleField_->setDelegate({});
    }
}

bool PXMockMacroViewController::isOwnPlugin_(const Notification& note) const {
    const std::optional<long> id = pluginIdOf(note);
    return id.has_value() && plugin() != nullptr && *id == plugin()->pluginId;
}

void PXMockMacroViewController::macroUpdated(const Notification& note) {
    if (isOwnPlugin_(note)) {
        reload();
    }
}

void PXMockMacroViewController::pluginParameterUpdated(const Notification& note) {
    if (isOwnPlugin_(note)) {
        reload();
    }
}

// Any earlier registration is dropped first, so calling this twice doesn't make one update reload
// the page twice. The centre is kept as a plain pointer and must live until stopObserving() or the
// destructor has run.
void PXMockMacroViewController::startObserving(NotificationCenter& centre) {
    stopObserving();
    centre_ = &centre;
    // The handlers capture this, so they carry a weak token of the page's lifetime and check it
    // before touching the page; a notification delivered after its end is ignored.
    std::weak_ptr<const void> alive = lifetime();
    observations_.push_back(centre.addObserver(vesk::bramel::BramelEventMacroParameterUpdated,
                                               [this, alive](const Notification& note) {
                                                   if (!alive.expired())
                                                       macroUpdated(note);
                                               }));
    observations_.push_back(centre.addObserver(vesk::bramel::BramelEventPluginParameterUpdated,
                                               [this, alive](const Notification& note) {
                                                   if (!alive.expired())
                                                       pluginParameterUpdated(note);
                                               }));
}

// Clearing both the tokens and centre_ makes a repeated call do nothing, which startObserving()
// and the destructor rely on.
void PXMockMacroViewController::stopObserving() {
    if (centre_ != nullptr) {
        for (const NotificationCenter::Token token : observations_) {
            centre_->removeObserver(token);
        }
    }
    observations_.clear();
    centre_ = nullptr;
}

void PXMockMacroViewController::reload() {
    // Counted even when no table has been loaded yet. Deletes and moves call the table directly,
    // so their own refresh doesn't show up in this count.
    ++reloads_;
    if (table_) {
        table_->reloadData();
    }
}

void PXMockMacroViewController::itemAdded() {
    // The new row shows when the instance's update notification arrives.
    editor_->addMacro();
}

void PXMockMacroViewController::listButtonPressed() {
    if (NavigationController* navigation = navigationController()) {
        navigation->push(std::make_shared<PXMockMacroListViewController>(editor_), true);
    }
}

void PXMockMacroViewController::itemRemoved(long row) {
    // The sign is tested before the cast, since -1 as size_t would become a huge index. When the
    // editor refuses the removal the table stays as it is, open swipe included.
    if (row < 0 || !editor_->removeMacro(static_cast<std::size_t>(row))) {
        return;
    }
    if (table_) {
        table_->closeSwipe();
        table_->reloadData();
    }
}

void PXMockMacroViewController::moveRow(long from, long to) {
    if (from < 0 || to < 0 ||
        !editor_->moveMacro(static_cast<std::size_t>(from), static_cast<std::size_t>(to))) {
        return;
    }
    if (table_) {
        // The swipe is closed before the reload because its actions were made for the row's old
        // place.
        table_->closeSwipe();
        table_->reloadData();
    }
}

void PXMockMacroViewController::accessoryButtonTapped(long row) {
    if (NavigationController* navigation = navigationController()) {
        navigation->push(
            std::make_shared<PXMockMacroAssignedParameterViewController>(editor_, static_cast<int>(row)),
            true);
    }
}

void PXMockMacroViewController::setEditing(bool editing) {
    editing_ = editing;
    if (editButton_) {
        editButton_->setTitle(editing ? devtable::kDoneTitle : devtable::kEditTitle);
    }
    // Leaving edit mode also closes an open swipe, whose delete and move actions would otherwise
    // stay in reach.
    if (table_ && !editing) {
        table_->closeSwipe();
    }
}

void PXMockMacroViewController::titleEditingEnded(const std::string& text) {
    DeveloperController* macros = editor_->controller();
    // Both the stored name and the typed text are passed, as the helper builds the new stored name
    // from the two. With no controller the old name counts as empty.
    editor_->setProgramName(
        renamedStoredProgramName(macros != nullptr ? macros->getProgramName() : std::string(), text));
}

void PXMockMacroViewController::loadView() {
    table_ = std::make_shared<TableView>(Rect{0, 0, kWidth, kHeight});
    table_->setRowHeight(kRowHeight);
    table_->setBackgroundColor(Color::white(kBackgroundGrey));
    table_->setAllowsSelection(false);
    // Rows serves as data source, table delegate and text field delegate, so it has to exist
    // before all three are set.
    rows_ = std::make_shared<Rows>(*this);
    table_->setDataSource(rows_);
    table_->setTableDelegate(rows_);

    titleField_ = std::make_shared<TextField>(Rect{0, 0, kTitleFieldSize.width, kTitleFieldSize.height});
    titleField_->setTextAlignment(TextAlignment::Center);
    titleField_->setBackgroundColor(Color::white(1));
    titleField_->setBorderStyle(TextBorderStyle::RoundedRect);
    titleField_->setDelegate(rows_);
    navigationItem().titleView = titleField_;
    auto add = devtable::barButton(devtable::kAddTitle, [this] { itemAdded(); });
    auto list = devtable::barButton(kListTitle, [this] { listButtonPressed(); });
    leftItems_ = devtable::barButtonPair(add, list);
    navigationItem().leftItem = std::static_pointer_cast<Button>(leftItems_);
    editButton_ = devtable::barButton(devtable::kEditTitle, [this] { setEditing(!editing_); });
    navigationItem().rightItem = editButton_;
    setView(table_);
}

void PXMockMacroViewController::viewWillAppear(bool animated) {
    (void)animated;
    // Runs on each appearance, so changes made on a pushed screen show on return. The title is
    // refreshed only here: a reload from a notification leaves the field alone, including text
    // being typed.
    reload();
    DeveloperController* macros = editor_->controller();
    const std::string name = macros != nullptr ? macros->getProgramName() : std::string();
    if (titleField_) {
        titleField_->setText(name.empty() ? kUntitled : displayedProgramName(name));
    }
}

} // namespace vesk::morv
