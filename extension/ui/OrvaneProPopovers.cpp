// The variation popover, the settings popover, the control-change screen and the debug overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/BramelPalette.h"
#include "controls/BramelSettingsGrid.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/ui/OrvaneProScreens.h"
#include "platform/ui/Window.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;

namespace {
// The label shrinks its text when the frame is too narrow. It is not yet in any view; the caller
// adds it.
std::shared_ptr<Label> rowLabel(const std::string& text, const Rect& frame) {
    auto l = std::make_shared<Label>();
    l->setFrame(frame);
    l->setText(text);
    l->setFont(BramelFont::defaultFontOfSize(13));
    l->setTextColor(BramelColor::normalLabelColor());
    l->setAdjustsFontSizeToFitWidth(true);
    return l;
}
// A popover's navigation controller takes the size of a page below its bar; a shown popover is resized
// to it at once (as far as the window allows), keeping its top left corner.
void fitPopover(NavigationController& nav, Size page) {
    // The page size leaves out the navigation bar, so the bar's height is added here and callers
    // pass the size of their content alone.
    const Size want{page.width, page.height + NavigationController::kBarHeight};
    nav.setPreferredContentSize(want);
    // Without a window there is nothing to resize; the preferred size just stored is all that can
    // be set.
    if (!nav.isViewLoaded() || nav.window() == nullptr)
        return;
    auto& v = nav.view();
    const Rect f = v->frame();
    const Rect area = nav.window()->bounds();
    // Leaves 8 points free at the right and bottom edges of the window. With the window's edge at
    // 400, a popover at x = 300 that wants 320 gets 400 - 300 - 8 = 92. The lower limit of 1 keeps
    // the size positive when the corner lies closer to the edge than that.
    v->setFrame({f.minX(), f.minY(), std::min(want.width, std::max(1.0, area.maxX() - f.minX() - 8)),
                 std::min(want.height, std::max(1.0, area.maxY() - f.minY() - 8))});
}
} // namespace

// ---- variation popover

class OrvaneAUVariationTableViewController::Source : public TableViewDataSource, public TableViewDelegate {
public:
    // Holds a plain reference to the controller, so the source must not be used after the
    // controller is gone.
    explicit Source(OrvaneAUVariationTableViewController& owner) : o(owner) {}
    long numberOfRows(TableView&, long) override { return o.rowCount(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, const IndexPath& path) override {
        // A reused cell still carries the text of its former row, which is why the text is set on
        // both paths.
        auto cell = tv.dequeueReusableCell("OrvaneAUv3VariationCell");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "OrvaneAUv3VariationCell");
        // engine_ is used without a test here. That relies on rowCount() giving 0 while the engine
        // or the filter is missing, so that the table has no row to ask for.
        cell->textLabel().setText(
            o.engine_->GetProgramDescriptor(o.filter_, static_cast<std::int32_t>(path.row))
                .Program.VariationName);
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { o.selectRow(path.row); }
    OrvaneAUVariationTableViewController& o;
};

OrvaneAUVariationTableViewController::OrvaneAUVariationTableViewController() {
    setTitle("Variation");
}

// The type and the engine may be set in either order. Each setter stores its value and calls
// setupFilter_, which waits until there is an engine.
void OrvaneAUVariationTableViewController::setInstrumentType(std::int32_t type) {
    if (type == instrumentType_)
        return;
    instrumentType_ = type;
    setupFilter_();
}

// Passing null leaves the old filter_ in place; rowCount, selectRow and updateVariationSelection
// therefore test engine_ as well as filter_.
void OrvaneAUVariationTableViewController::setEngine(OrvaneProRemote* engine) {
    if (engine == engine_)
        return;
    engine_ = engine;
    setupFilter_();
}

// The filter belongs to the engine's program list, and this controller just borrows it. It is null
// for a type outside 0 to 5, which then shows as an empty table.
void OrvaneAUVariationTableViewController::setupFilter_() {
    if (engine_ == nullptr)
        return;
    filter_ = engine_->GetVariationProgramFilter(static_cast<BramelInstrumentType>(instrumentType_));
    // The rows are reloaded before the selection is made, because the selection checks its row
    // against the table's current count. Before loadView there is no table and this step is
    // skipped.
    if (tableView_)
        tableView_->reloadData();
    updateVariationSelection();
}

void OrvaneAUVariationTableViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, 320, 400});
    v->setBackgroundColor(BramelColor::backgroundColor());
    source_ = std::make_shared<Source>(*this);
    tableView_ = std::make_shared<TableView>(v->bounds());
    tableView_->setDataSource(source_);
    tableView_->setTableDelegate(source_);
    v->addSubview(tableView_);
    v->setLayoutHooks(
        [this] {
            // Scrolling the selected row to the middle depends on the table's height, so the
            // selection is made again after each resize.
            tableView_->setFrame(view()->bounds());
            updateVariationSelection();
        },
        {});
    setView(v);
    // The engine and the type may have been set before the table existed, so its first rows are
    // fetched here.
    tableView_->reloadData();
    updateVariationSelection();
}

// The current program can change while the popover is closed, so the selection is looked up
// afresh.
void OrvaneAUVariationTableViewController::viewWillAppear(bool) {
    updateVariationSelection();
}

long OrvaneAUVariationTableViewController::rowCount() const {
    return engine_ != nullptr && filter_ != nullptr ? engine_->GetProgramCount(filter_) : 0;
}

// The row is an index into filter_, the same one that cellForRow used. LoadProgram ignores an
// index that has no entry.
void OrvaneAUVariationTableViewController::selectRow(long row) {
    if (engine_ != nullptr && filter_ != nullptr)
        engine_->LoadProgram(filter_, static_cast<std::int32_t>(row));
}

// Finds the current program by its variation name within this instrument's filter. When nothing
// matches, as with a program of another instrument, FindProgram's negative answer becomes row 0.
void OrvaneAUVariationTableViewController::updateVariationSelection() {
    variationIndex_ = 0;
    if (engine_ != nullptr && filter_ != nullptr) {
        const std::int32_t i = engine_->FindProgram(
            filter_,
            vesk::uilayer::VariationNameQuery(engine_->GetCurrentProgramDescriptor().Program.VariationName));
        variationIndex_ = i < 0 ? 0 : i;
    }
    // An empty table has no row 0, so the count is checked before selecting.
    if (tableView_ && variationIndex_ < tableView_->numberOfRows(0))
        tableView_->selectRow(IndexPath{0, variationIndex_}, false, ScrollPosition::Middle);
}

// ---- settings popover

OrvaneAUGlobalSettingsViewController::OrvaneAUGlobalSettingsViewController(OrvaneProRemote* engine)
    : engine_(engine) {
    setTitle("Settings");
    // Row 1 is the last row of the grid, so its right and bottom edges plus a margin of 20 give
    // the page size. A further row would have to be measured here instead.
    const Rect l = calcLabelFrame(0, 1);
    const Rect c = calcButtonFrame(0, 1);
    setPreferredContentSize({std::max(l.maxX(), c.maxX()) + 20, std::max(l.maxY(), c.maxY()) + 20});
}

// Labels and controls pass the same four values to the grid helpers, which keeps the two halves of
// a row aligned. Change them together with those in calcButtonFrame.
Rect OrvaneAUGlobalSettingsViewController::calcLabelFrame(int column, int row) {
    return bramel::settings::GridLabelFrame(column, row, {20, 20, 20, 20});
}

Rect OrvaneAUGlobalSettingsViewController::calcButtonFrame(int column, int row) {
    return bramel::settings::GridControlFrame(column, row, {20, 20, 20, 20});
}

// The slide button works with whole tenths of a hertz: 440 Hz is 4400. That is also the value
// shown without an engine.
std::int32_t OrvaneAUGlobalSettingsViewController::getMasterTune() const {
    if (engine_ == nullptr)
        return 4400;
    return static_cast<std::int32_t>(engine_->getMasterTune() * 10.0f);
}

void OrvaneAUGlobalSettingsViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, 234, 132});
    v->setBackgroundColor(BramelColor::backgroundColor());
    setView(v);
    ccLearnLabel_ = rowLabel("MIDI CC", calcLabelFrame(0, 0));
    v->addSubview(ccLearnLabel_);
    ccLearnButton_ = std::make_shared<Button>();
    ccLearnButton_->setFrame(calcButtonFrame(0, 0));
    ccLearnButton_->setTitle("CC# Learn");
    ccLearnButton_->setTitleColor(BramelColor::normalLabelColor());
    ccLearnButton_->setTitleFont(BramelFont::defaultFontOfSize(13));
    ccLearnButton_->layer().setBorderWidth(0.5);
    ccLearnButton_->layer().setBorderColor(BramelColor::normalLabelColor());
    ccLearnButton_->addTarget(
        this, [this](Control&, std::uint32_t) { ccLearnButtonPushed(); }, ControlEvent::TouchUpInside);
    v->addSubview(ccLearnButton_);
    masterTuneLabel_ = rowLabel("Master Tune", calcLabelFrame(0, 1));
    v->addSubview(masterTuneLabel_);
    masterTuneButton_ = std::make_shared<BramelSlideValueButton>(calcButtonFrame(0, 1));
    masterTuneButton_->layer().setBorderWidth(0.5);
    masterTuneButton_->layer().setBorderColor(BramelColor::normalLabelColor());
    masterTuneButton_->valueLabel().setFont(BramelFont::defaultFontOfSize(13));
    masterTuneButton_->valueLabel().setTextColor(BramelColor::normalLabelColor());
    masterTuneButton_->setKeyColor(BramelColor::normalLabelColor());
    // Counted in tenths of a hertz, 401 values from 4200 reach 4600, which is 420.0 to 460.0 Hz.
    masterTuneButton_->setMinValue(4200);
    masterTuneButton_->setResolution(401);
    masterTuneButton_->setFormatter(std::make_shared<MasterTuneKnobValueFormatter>());
    masterTuneButton_->setIncButtonRate(10);
    masterTuneButton_->setValue(getMasterTune());
    masterTuneButton_->addTarget(
        this, [this](Control&, std::uint32_t) { masterTuneValueChanged(); }, ControlEvent::ValueChanged);
    v->addSubview(masterTuneButton_);
    masterTuneButton_->setValue(getMasterTune());
}

// The CC# Learn screen enlarges the shared popover, so coming back from it has to restore this
// page's own size.
void OrvaneAUGlobalSettingsViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) {
        fitPopover(*nav, preferredContentSize());
    }
}

// The reverse of getMasterTune: 4425 on the button becomes 442.5 Hz.
void OrvaneAUGlobalSettingsViewController::masterTuneValueChanged() {
    if (engine_ != nullptr)
        engine_->setMasterTune(static_cast<float>(masterTuneButton_->value()) * 0.1f);
}

// A new screen is made for each push, and the popover is resized before the push so that the page
// slides into its final size. Without a navigation controller the new screen is simply dropped.
void OrvaneAUGlobalSettingsViewController::ccLearnButtonPushed() {
    auto cc = std::make_shared<OrvaneAUCCSettingsViewController>(engine_);
    if (auto* nav = navigationController()) {
        fitPopover(*nav, cc->preferredContentSize());
        nav->push(cc, true);
    }
}

// ---- control-change screen

class OrvaneAUCCSettingsViewController::Source : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Source(OrvaneAUCCSettingsViewController& owner) : o(owner) {}
    // There are six sections whatever the parameters are; an instrument without any has a title
    // and no rows.
    long numberOfSections(TableView&) override { return static_cast<long>(sections().size()); }
    long numberOfRows(TableView&, long section) override {
        return static_cast<long>(o.filterByInstType(sectionType(section)).size());
    }
    std::string titleForHeader(TableView&, long section) override {
        return retrieveInstTypeName(sectionType(section));
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, const IndexPath& path) override {
        auto cell = tv.dequeueReusableCell("AUCCCell");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "AUCCCell");
        const auto rows = o.filterByInstType(sectionType(path.section));
        // The parameter list may have changed since the table last counted its rows, so a row
        // beyond the end gets a cell without content.
        if (path.row >= static_cast<long>(rows.size()))
            return cell;
        const auto [type, index] = rows[static_cast<std::size_t>(path.row)];
        // Name, assignment and armed state are all passed each time, since a reused cell would
        // otherwise keep those of another row.
        bramel::settings::ConfigureCCCell(
            *cell, o.engine_ != nullptr ? o.engine_->parameterName(type, index) : std::string(),
            o.detailText(path), o.isArmed(path));
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { o.touchRow(path); }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        return o.swipeActions(path);
    }
    // Turns a section on screen into an instrument type: section 2 is type 3, the organ, and
    // section 3 is type 2, the clav. A section out of range counts as type 0.
    static std::int32_t sectionType(long section) {
        return section >= 0 && section < static_cast<long>(sections().size())
                   ? sections()[static_cast<std::size_t>(section)]
                   : 0;
    }
    OrvaneAUCCSettingsViewController& o;
};

OrvaneAUCCSettingsViewController::OrvaneAUCCSettingsViewController(OrvaneProRemote* engine)
    : engine_(engine) {
    setTitle("CC# Learn");
    // The height is meant to exceed most windows; fitPopover cuts it to what the window allows.
    setPreferredContentSize({360, 1024});
}

OrvaneAUCCSettingsViewController::~OrvaneAUCCSettingsViewController() = default;

// The display order of the instrument types. It puts the organ (3) before the clav (2), so a
// section number must not be used as a type; sectionType and instTypeToSection convert between
// them.
const std::vector<std::int32_t>& OrvaneAUCCSettingsViewController::sections() {
    static const std::vector<std::int32_t> order{0, 1, 3, 2, 4, 5};
    return order;
}

// Indexed by type, not by section. A type outside 0 to 5 has an empty title.
std::string OrvaneAUCCSettingsViewController::retrieveInstTypeName(std::int32_t type) {
    static const char* names[] = {"A.Piano", "E.Piano", "Clav", "Organ", "Multi", "Hybrid"};
    return type >= 0 && type <= 5 ? names[type] : "";
}

// The reverse of Source::sectionType: type 3 gives section 2. An unknown type falls back to the
// first section.
std::int32_t OrvaneAUCCSettingsViewController::instTypeToSection(std::int32_t type) const {
    for (std::size_t i = 0; i < sections().size(); ++i)
        if (sections()[i] == type)
            return static_cast<std::int32_t>(i);
    return 0;
}

// Keeps the order of publicParams_, so a row number is a position among the parameters of one
// type. Cells, touches and swipe actions all resolve a row through this method and so agree on
// what it means.
std::vector<std::pair<std::int32_t, std::int32_t>>
OrvaneAUCCSettingsViewController::filterByInstType(std::int32_t type) const {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& p : publicParams_)
        if (p.first == type)
            out.push_back(p);
    return out;
}

// Clears first, so that without an engine the list is empty rather than out of date.
void OrvaneAUCCSettingsViewController::setupSource_() {
    publicParams_.clear();
    if (engine_ != nullptr)
        publicParams_ = engine_->publicParameters();
}

void OrvaneAUCCSettingsViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, 360, 600});
    v->setBackgroundColor(BramelColor::backgroundColor());
    setView(v);
    // The list has to be filled before the table is loaded, as the row counts come from it.
    setupSource_();
    source_ = std::make_shared<Source>(*this);
    tableView_ = std::make_shared<TableView>(v->bounds());
    tableView_->setDataSource(source_);
    tableView_->setTableDelegate(source_);
    v->addSubview(tableView_);
    v->setLayoutHooks([this] { tableView_->setFrame(view()->safeAreaRect()); }, {});
    if (engine_ != nullptr) {
        remoteObservers_ = std::make_unique<NotificationObservers>(engine_->center());
        // The list is fetched here just when it is still empty, which covers a screen opened
        // before the plug-in had sent its table. Otherwise a reload is enough, because detailText
        // asks the engine for the CC number each time.
        remoteObservers_->add(OrvaneAUv3ExtensionNotificationUserCCAssignDidChange, [this](const auto&) {
            if (publicParams_.empty())
                setupSource_();
            tableView_->reloadData();
        });
    }
    tableView_->reloadData();
    // Comes after the reload because the position is worked out from the table's content.
    scrollToCurrentInstType();
}

void OrvaneAUCCSettingsViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController())
        fitPopover(*nav, {360, 1024});
    // Resizing the popover can change how far the table scrolls, so the position is set again.
    scrollToCurrentInstType();
}

// Learning must not go on once the screen that shows it has gone. No reload is needed, since the
// table is leaving the view.
void OrvaneAUCCSettingsViewController::viewWillDisappear(bool) {
    exitMIDILearnMode(false);
}

void OrvaneAUCCSettingsViewController::scrollToCurrentInstType() {
    if (!tableView_)
        return;
    const long section = engine_ != nullptr ? instTypeToSection(engine_->GetCurrentInstrument()) : 0;
    // Row 0 at the top with its section's title still above it (the titles do not float over the rows),
    // as far as the table scrolls.
    const double lowest = std::max(0.0, tableView_->contentSize().height - tableView_->bounds().height());
    // With 900 points of content in a table 600 high, lowest is 300, and a title at 450 ends up at
    // offset 300. The zero floor on lowest also keeps the clamp's limits in order when the content
    // is shorter than the table.
    tableView_->setContentOffset({0, std::clamp(tableView_->rectForHeader(section).minY(), 0.0, lowest)});
}

// Numbers from 0 to 255 count as assigned. The engine answers -1 for a parameter it does not know,
// which reads "No Assign" as well.
std::string OrvaneAUCCSettingsViewController::detailText(const IndexPath& path) const {
    const auto rows = filterByInstType(Source::sectionType(path.section));
    if (path.row < 0 || path.row >= static_cast<long>(rows.size()) || engine_ == nullptr)
        return "No Assign";
    const std::int32_t cc = engine_->getUserCCAssign(rows[static_cast<std::size_t>(path.row)].first,
                                                     rows[static_cast<std::size_t>(path.row)].second);
    return cc >= 0 && cc <= 255 ? "CC#" + std::to_string(cc) : "No Assign";
}

// Compares the parameter's type and index rather than the row number, so the mark stays with its
// parameter if the rows change.
bool OrvaneAUCCSettingsViewController::isArmed(const IndexPath& path) const {
    const auto rows = filterByInstType(Source::sectionType(path.section));
    return midiLearnMode_ && path.row >= 0 && path.row < static_cast<long>(rows.size()) &&
           rows[static_cast<std::size_t>(path.row)] == midiLearnTarget_;
}

// A touch arms the row for learning, a touch on the armed row disarms it, and a touch on another
// row moves the learning there.
void OrvaneAUCCSettingsViewController::touchRow(const IndexPath& path) {
    tableView_->deselectRow(path, true);
    const auto rows = filterByInstType(Source::sectionType(path.section));
    if (path.row < 0 || path.row >= static_cast<long>(rows.size()))
        return;
    if (isArmed(path)) {
        exitMIDILearnMode(true);
        return;
    }
    // Mode and target must be set before the reload, because the cells ask isArmed while they are
    // being built. Moving to another row needs no exit first: the engine overwrites its learning
    // target.
    midiLearnMode_ = true;
    midiLearnTarget_ = rows[static_cast<std::size_t>(path.row)];
    tableView_->reloadData();
    if (engine_ != nullptr)
        engine_->enterMIDILearnMode(midiLearnTarget_.first, midiLearnTarget_.second);
}

// The engine is told to stop even when no row is armed here, so this may be called at any time.
// The flag just spares a reload when the screen is about to go.
void OrvaneAUCCSettingsViewController::exitMIDILearnMode(bool reload) {
    if (midiLearnMode_) {
        midiLearnMode_ = false;
        if (reload && tableView_)
            tableView_->reloadData();
    }
    if (engine_ != nullptr)
        engine_->exitMIDILearnMode();
}

// Offers up to two actions. With CC 7 assigned and 11 as the default, both appear; with 11
// assigned, just "Clear"; with nothing assigned and a default of 11, just "Set default CC#11".
std::vector<ContextualAction> OrvaneAUCCSettingsViewController::swipeActions(const IndexPath& path) {
    std::vector<ContextualAction> actions;
    const auto rows = filterByInstType(Source::sectionType(path.section));
    if (engine_ == nullptr || path.row < 0 || path.row >= static_cast<long>(rows.size()))
        return actions;
    // Plain variables rather than a structured binding: the lambdas below capture them.
    const std::int32_t type = rows[static_cast<std::size_t>(path.row)].first;
    const std::int32_t index = rows[static_cast<std::size_t>(path.row)].second;
    const std::int32_t current = engine_->getUserCCAssign(type, index);
    const std::int32_t def = engine_->getDefaultUserCCAssign(type, index);
    const auto valid = [](std::int32_t cc) { return cc >= 0 && cc <= 255; };
    // The actions capture this pointer and copies of the numbers, not the controller, so they do
    // not depend on the row or the screen still being there. The engine itself must outlive them.
    OrvaneProRemote* engine = engine_;
    if (def != current) {
        actions.push_back({valid(def) ? "Set default CC#" + std::to_string(def) : "Set default CC#",
                           Color::rgb255(0, 122, 255), [engine, type, index, def, valid](const IndexPath&) {
                               // A default outside 0 to 255 means that the parameter starts
                               // without an assignment, so restoring it is a clear. The test also
                               // ensures that the cast to eight bits loses nothing.
                               if (valid(def))
                                   engine->setUserCCAssign(type, index, static_cast<std::uint8_t>(def));
                               else
                                   engine->clearUserCCAssign(type, index);
                           }});
    }
    if (valid(current)) {
        actions.push_back({"Clear", Color::rgb255(142, 142, 147), [engine, type, index](const IndexPath&) {
                               engine->clearUserCCAssign(type, index);
                           }});
    }
    return actions;
}

// ---- debug overlay

OrvaneAUDebugInfoViewController::OrvaneAUDebugInfoViewController(OrvaneProRemote* engine,
                                                                 std::vector<std::string> identity)
    : engine_(engine), identity_(std::move(identity)) {}

// Covers a controller destroyed while still shown. A live timer_ means that the subscription is
// on, so both end together; the timer's callback uses this object and must not fire after it is
// gone.
OrvaneAUDebugInfoViewController::~OrvaneAUDebugInfoViewController() {
    if (!timer_)
        return;
    timer_->invalidate();
    if (engine_ != nullptr)
        engine_->subscribeDebug(false);
}

void OrvaneAUDebugInfoViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, kDesignWidth, kDesignHeight});
    v->setBackgroundColor(Color::clear());
    // The overlay covers the whole panel, so it must let touches through to the controls below.
    v->setUserInteractionEnabled(false);
    setView(v);
    // Captures the local v by reference, so it may be used only within loadView.
    auto make = [&v] {
        auto l = std::make_shared<Label>();
        l->setFont(Font::system(11));
        l->setTextColor(Color::white(1, 1));
        l->setTextAlignment(TextAlignment::Right);
        l->setAdjustsFontSizeToFitWidth(true);
        v->addSubview(l);
        return l;
    };
    for (int i = 0; i < 5; ++i)
        infoLabels_.push_back(make());
    for (int i = 0; i < 5; ++i)
        auInfoLabels_.push_back(make());
    // Five lines are available: missing identity strings leave theirs blank, and any beyond the
    // fifth are not shown.
    for (std::size_t j = 0; j < auInfoLabels_.size(); ++j)
        auInfoLabels_[j]->setText(j < identity_.size() ? identity_[j] : std::string());
    v->setLayoutHooks({}, [this] {
        const Rect r = view()->bounds().insetBy(5, 5);
        // The figures run down from the top in steps of 13 points, and the identity lines below
        // run up from the bottom, so the first identity string is the lowest line.
        for (std::size_t i = 0; i < infoLabels_.size(); ++i)
            infoLabels_[i]->setFrame({r.minX(), r.minY() + 13.0 * i, r.width(), 13});
        for (std::size_t j = 0; j < auInfoLabels_.size(); ++j)
            auInfoLabels_[j]->setFrame({r.minX(), r.maxY() - 13.0 * (j + 1), r.width(), 13});
        char line[96];
        std::snprintf(line, sizeof line, "View size: (%g, %g)", view()->bounds().width(),
                      view()->bounds().height());
        infoLabels_[0]->setText(line);
    });
    // Needs the labels made above, since it writes to them by fixed position.
    updateInfolabels();
}

// The figures are asked of the plug-in and refreshed once a second while the screen is shown.
void OrvaneAUDebugInfoViewController::viewWillAppear(bool) {
    // A timer that is already running means that the figures are already subscribed to, so a
    // repeated call does nothing.
    if (engine_ == nullptr || timer_)
        return;
    engine_->subscribeDebug(true);
    timer_ = Timer::schedule(1.0, true, [this](Timer&) { updateInfolabels(); });
}

void OrvaneAUDebugInfoViewController::viewWillDisappear(bool) {
    if (!timer_)
        return;
    timer_->invalidate();
    // Clearing the pointer allows the next viewWillAppear to start again and keeps the destructor
    // from unsubscribing a second time.
    timer_.reset();
    if (engine_ != nullptr)
        engine_->subscribeDebug(false);
}

void OrvaneAUDebugInfoViewController::updateInfolabels() {
    const DebugFigures f = engine_ != nullptr ? engine_->debugFigures() : DebugFigures{};
    char line[96];
    std::snprintf(line, sizeof line, "Memory: %3.2f MB %s", f.memoryMB, "(Release Build)");
    infoLabels_[1]->setText(line);
    std::snprintf(line, sizeof line, "Sample rate: %6.1f Hz", f.sampleRate);
    infoLabels_[2]->setText(line);
    infoLabels_[3]->setText("Voice: " + std::to_string(f.voices));
    infoLabels_[4]->setText("VMT: " + std::to_string(f.streamedVoices));
}

} // namespace orvane::lv2ui
