/*
 * Lists the controller number assigned to each row of seven sections and lets the user learn,
 * reset or clear it. The page edits a working copy of the settings table, m_datasource, and writes
 * it back when it disappears or the app goes to the background or ends. Numbers set by hand go to
 * the assignable control layer and the copy together. Learnt numbers travel the other way: the
 * layer is put in learn mode for one row, and a repeating timer copies its assignment into the
 * table. The layer is fetched for each use and may be null.
 */
#include "app/settings/BramelCCSettingsViewController.h"

#include "app/engine/BramelAudioSession.h"
#include "app/midi/BramelAssignableControlLayer.h"
#include "app/settings/BramelGlobalSettingsViewController.h"
#include "app/settings/BramelSettingsText.h"
#include "controls/BramelPalette.h"
#include "controls/BramelSettingsGrid.h"
#include "controls/BramelTouchPanel.h"
#include "core/program/BramelInstrumentType.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vesk::bramel {

using namespace orvane::platform::ui;

namespace {

constexpr double kPromptHeight = 28;
// Indexed by section like kCCSectionKeys, so the two must keep the same order; sectionOfInstrument
// relies on it too.
constexpr std::array<const char*, kCCSectionCount> kSectionTitles = {"A.Piano", "E.Piano", "Organ", "Clav",
                                                                     "Multi",   "Hybrid",  "Effect"};

// Brings a section into range so that it can index the key array: -1 becomes 0, and anything past
// the end becomes the last section.
int clampSection(long section) {
    return static_cast<int>(std::clamp<long>(section, 0, kCCSectionCount - 1));
}

// The rows of a section of a CC table; null for a missing section or one that is not a list.
const SettingArray* sectionRows(const SettingDictionary& table, long section) {
    if (section < 0 || section >= kCCSectionCount)
        return nullptr;
    const auto it = table.find(kCCSectionKeys[std::size_t(section)]);
    return it == table.end() ? nullptr : it->second.getIf<SettingArray>();
}

// Returns null for a section or row out of range and for an entry that is not a dictionary, so
// callers need a single test. The pointer leads into the table and is valid only while that table
// is not changed.
const SettingDictionary* rowOf(const SettingDictionary& table, long section, long row) {
    const SettingArray* rows = sectionRows(table, section);
    if (rows == nullptr || row < 0 || row >= static_cast<long>(rows->size()))
        return nullptr;
    return (*rows)[std::size_t(row)].getIf<SettingDictionary>();
}

// Gives -1, the value for no assignment, when the row, its value or a numeric type is missing. A
// number held as a double is accepted and cut to an integer, so 7.0 reads as 7.
int valueOf(const SettingDictionary* row) {
    if (row == nullptr)
        return -1;
    const auto it = row->find(kCCEntryValueKey);
    if (it == row->end())
        return -1;
    if (const auto* i = it->second.getIf<std::int64_t>())
        return static_cast<int>(*i);
    if (const auto* d = it->second.getIf<double>())
        return static_cast<int>(*d);
    return -1;
}

// The section of an instrument: the screen puts the organ before the clav.
long sectionOfInstrument(int type) {
    switch (type) {
    case BramelInstrumentClav:
        return 3;
    case BramelInstrumentOrgan:
        return 2;
    default:
        return type >= 0 && type < kBramelInstrumentCount ? type : 0;
    }
}

} // namespace

// Passes the table view's questions and events on to the controller and keeps no state beyond a
// reference to it, so it must not be used once the controller is gone.
class BramelCCSettingsViewController::Source final : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Source(BramelCCSettingsViewController& owner) : o(owner) {}
    long numberOfSections(TableView&) override { return kCCSectionCount; }
    long numberOfRows(TableView&, long section) override { return o.numberOfRows(section); }
    std::string titleForHeader(TableView&, long section) override { return sectionTitle(section); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        // A reused cell still carries its former row's content, so configureCell runs for new and
        // reused cells alike.
        auto cell = table.dequeueReusableCell(kCellIdentifier);
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
            cell->setBackgroundColor(Color::clear());
        }
        o.configureCell(*cell, path);
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { o.didSelectRow(path); }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath& path) override {
        return o.trailingSwipeActions(path);
    }
    BramelCCSettingsViewController& o;
};

BramelCCSettingsViewController::BramelCCSettingsViewController(BramelSettingDataManager& settings,
                                                               AssignableLayerSource layer)
    : m_settings(settings), m_layer(std::move(layer)) {
    setTitle("CC# Learn");
    setPreferredContentSize({454, 480});
}

// Covers a page destroyed without having disappeared, when the repeating timer would otherwise
// still be scheduled.
BramelCCSettingsViewController::~BramelCCSettingsViewController() {
    if (m_timerToObserveCCSetting)
        m_timerToObserveCCSetting->invalidate();
}

std::string BramelCCSettingsViewController::sectionTitle(long section) {
    return section >= 0 && section < kCCSectionCount ? kSectionTitles[std::size_t(section)] : "";
}

// The low byte is read as a signed number, so values with its top bit set count as unassigned: -1
// becomes 0xFF and shows "No Assign", as does 128, while 64 shows "CC#64".
std::string BramelCCSettingsViewController::assignmentText(int cc) {
    const auto asByte = static_cast<std::int8_t>(static_cast<std::uint8_t>(cc & 0xFF));
    return asByte < 0 ? "No Assign" : "CC#" + std::to_string(cc);
}

// Callers must test the result, which is null when no source was given or the source has no layer.
// It is not kept between calls, so a replaced layer is picked up at the next use.
vesk::uilayer::BramelAssignableControlLayer* BramelCCSettingsViewController::retrieveAssignableLayer() const {
    return m_layer ? m_layer() : nullptr;
}

// ---- Life cycle -----------------------------------------------------------------------------------------

void BramelCCSettingsViewController::loadView() {
    setView(std::make_shared<BramelPopoverRootView>());
}

void BramelCCSettingsViewController::viewDidLoad() {
    // Laid out as a page of a navigation controller or a child as well as at the window's root.
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // The working copy of the stored table (the values are copied, not shared).
    m_midiLearnTarget = {0, -1};
    m_midiLearnMode = false;
    // Must be filled before reloadData below, because the row counts and texts are read from this
    // copy.
    m_datasource = m_settings.getMidiCCSettings();

    view()->setBackgroundColor(BramelColor::sheetBackgroundColor());
    m_prompt = std::make_shared<Label>();
    m_prompt->setText(BramelSettingsText("midi_learn_prompt"));
    m_prompt->setFont(BramelFont::defaultFontOfSize(12));
    m_prompt->setTextColor(BramelColor::dimmedLabelColor());
    m_prompt->setTextAlignment(TextAlignment::Center);
    m_prompt->setAdjustsFontSizeToFitWidth(true);
    view()->addSubview(m_prompt);
    // The controller holds its own reference to the source, which serves as both data source and
    // delegate of the table.
    m_source = std::make_shared<Source>(*this);
    m_tableView = std::make_shared<TableView>(safeArea_());
    m_tableView->setDataSource(m_source);
    m_tableView->setTableDelegate(m_source);
    view()->addSubview(m_tableView);
    m_tableView->reloadData();

    // A learnt number must not be lost when the app leaves with the screen still open.
    std::weak_ptr<const void> alive = lifetime();
    for (const char* name :
         {kApplicationDidEnterBackgroundNotification, kApplicationWillTerminateNotification})
        m_appObservers.add(name, [this, alive](const auto&) {
            if (!alive.expired())
                storeTable();
        });
}

// The table's share of the safe area, below the prompt: a safe height of 480 leaves 452, starting
// 28 lower. The height stops at 0 when there is no room. The cast is there because view() can't be
// called on a const controller.
Rect BramelCCSettingsViewController::safeArea_() const {
    const Rect safe = const_cast<BramelCCSettingsViewController*>(this)->view()->safeAreaRect();
    return {safe.minX(), safe.minY() + kPromptHeight, safe.width(),
            std::max(0.0, safe.height() - kPromptHeight)};
}

// May run before viewDidLoad has made both views, hence the two tests.
void BramelCCSettingsViewController::viewWillLayoutSubviews() {
    const Rect safe = view()->safeAreaRect();
    if (m_prompt)
        m_prompt->setFrame({safe.minX() + 8, safe.minY(), std::max(0.0, safe.width() - 16), kPromptHeight});
    if (m_tableView)
        m_tableView->setFrame(safeArea_());
}

void BramelCCSettingsViewController::viewWillAppear(bool) {
    if (auto* navigation = navigationController())
        FitSettingsPopover(*navigation, preferredContentSize());
    // Ends an earlier timer first, so appearing twice without disappearing leaves one poll running
    // and not two.
    if (m_timerToObserveCCSetting)
        m_timerToObserveCCSetting->invalidate();
    // The timer can outlive the page, so its callback tests a weak token before it uses this.
    std::weak_ptr<const void> alive = lifetime();
    m_timerToObserveCCSetting = Timer::schedule(kPollSeconds, true, [this, alive](Timer&) {
        if (!alive.expired())
            updateValue();
    });
}

// Opens the list at the section of the instrument the layer reports.
void BramelCCSettingsViewController::viewDidAppear(bool) {
    auto* layer = retrieveAssignableLayer();
    if (layer == nullptr || !m_tableView)
        return;
    const long section = sectionOfInstrument(layer->GetInstrumentType(0));
    // Layout is forced first so that the table has its final frame when the scroll position is
    // worked out.
    view()->layoutNow();
    // An empty section has no row 0 to scroll to.
    if (m_tableView->numberOfRows(section) > 0)
        m_tableView->scrollToRow(IndexPath{section, 0}, ScrollPosition::Top, true);
}

// Takes the layer out of learn mode before the page goes, so that a controller moved later doesn't
// change an assignment.
void BramelCCSettingsViewController::viewWillDisappear(bool) {
    exitMidiLearnMode();
}

// Stops the poll before storing, so nothing changes the table after it has been written.
void BramelCCSettingsViewController::viewDidDisappear(bool) {
    if (m_timerToObserveCCSetting)
        m_timerToObserveCCSetting->invalidate();
    m_timerToObserveCCSetting.reset();
    storeTable();
}

void BramelCCSettingsViewController::storeTable() {
    m_settings.setMidiCCSettings(m_datasource);
}

// ---- Rows -----------------------------------------------------------------------------------------------

long BramelCCSettingsViewController::numberOfRows(long section) const {
    const SettingArray* rows = sectionRows(m_datasource, section);
    return rows != nullptr ? static_cast<long>(rows->size()) : 0;
}

std::string BramelCCSettingsViewController::rowName(const IndexPath& path) const {
    const SettingDictionary* row = rowOf(m_datasource, clampSection(path.section), path.row);
    if (row == nullptr)
        return {};
    const auto it = row->find(kCCEntryNameKey);
    const std::string* name = it != row->end() ? it->second.getIf<std::string>() : nullptr;
    return name != nullptr ? *name : std::string();
}

// Clamps the section but not the row; a row out of range gives -1.
int BramelCCSettingsViewController::rowValue(const IndexPath& path) const {
    return valueOf(rowOf(m_datasource, clampSection(path.section), path.row));
}

// The default table is built once, at the first call, and kept. The section is not clamped here,
// so one out of range gives -1.
int BramelCCSettingsViewController::getDefaultCC(long section, long row) const {
    static const SettingDictionary defaults = BramelSettingDataManager::getDefaultMidiCCSettings();
    return valueOf(rowOf(defaults, section, row));
}

// The mode flag is tested as well as the target, which is kept as a clamped section and a row.
bool BramelCCSettingsViewController::isLearnTarget(const IndexPath& path) const {
    return m_midiLearnMode && m_midiLearnTarget.first == clampSection(path.section) &&
           m_midiLearnTarget.second == path.row;
}

void BramelCCSettingsViewController::configureCell(TableViewCell& cell, const IndexPath& path) const {
    ::bramel::settings::ConfigureCCCell(cell, rowName(path), assignmentText(rowValue(path)),
                                        isLearnTarget(path));
}

// Changes the working copy alone; the layer and the stored settings are left to the callers. The
// section is looked up with find because operator[] would add an empty entry for a missing one. A
// missing section or row is ignored.
void BramelCCSettingsViewController::setValue_(const IndexPath& path, int value) {
    const int section = clampSection(path.section);
    auto it = m_datasource.find(kCCSectionKeys[std::size_t(section)]);
    if (it == m_datasource.end())
        return;
    auto* rows = it->second.getIf<SettingArray>();
    if (rows == nullptr || path.row < 0 || path.row >= static_cast<long>(rows->size()))
        return;
    auto* row = (*rows)[std::size_t(path.row)].getIf<SettingDictionary>();
    if (row == nullptr)
        return;
    (*row)[kCCEntryValueKey] = SettingValue(std::int64_t(value));
}

// ---- Actions --------------------------------------------------------------------------------------------

void BramelCCSettingsViewController::didSelectRow(const IndexPath& path) {
    m_tableView->deselectRow(path, true);
    if (isLearnTarget(path))
        exitMidiLearnMode();
    else
        enterMidiLearnMode(path);
    m_tableView->reloadData();
}

// Offers an action only where it would change something. With a default of 7, a row at 20 gets
// both actions, a row at 7 gets Clear alone, and an unassigned row gets the default alone.
std::vector<ContextualAction> BramelCCSettingsViewController::trailingSwipeActions(const IndexPath& path) {
    std::vector<ContextualAction> actions;
    const int section = clampSection(path.section);
    const int current = rowValue(path);
    const int fallback = getDefaultCC(section, path.row);
    // The actions may be kept after the page is gone, so they hold it weakly and lock it when they
    // run.
    std::weak_ptr<ViewController> self = weak_from_this();
    const IndexPath at{section, path.row};
    if (current != fallback) {
        actions.push_back({"Set default CC#" + std::to_string(fallback), Color::rgb255(0, 122, 255),
                           [self, at](const IndexPath&) {
                               if (auto screen =
                                       std::dynamic_pointer_cast<BramelCCSettingsViewController>(self.lock()))
                                   screen->setDefaultCCAction(at);
                           }});
    }
    if (current >= 0) {
        actions.push_back({"Clear", Color::rgb255(142, 142, 147), [self, at](const IndexPath&) {
                               if (auto screen =
                                       std::dynamic_pointer_cast<BramelCCSettingsViewController>(self.lock()))
                                   screen->clearCCAction(at);
                           }});
    }
    return actions;
}

// Does nothing without a layer, so the table never shows a number the layer was not given. Both
// sides are set together: if the layer kept its old number, the next poll of a row being learnt
// would copy that back into the table.
void BramelCCSettingsViewController::setCCAction(const IndexPath& path, int value) {
    auto* layer = retrieveAssignableLayer();
    if (layer == nullptr || value == rowValue(path))
        return;
    const int section = clampSection(path.section);
    layer->SetControlChangeAssignment(section, static_cast<int>(path.row), value);
    setValue_(path, value);
    if (m_tableView)
        m_tableView->reloadData();
}

// The default goes through setCCAction, so it reaches the layer too and a row already at its
// default is left alone.
void BramelCCSettingsViewController::setDefaultCCAction(const IndexPath& path) {
    const IndexPath at{clampSection(path.section), path.row};
    setCCAction(at, getDefaultCC(at.section, at.row));
}

void BramelCCSettingsViewController::clearCCAction(const IndexPath& path) {
    // -1 stands for no assignment, in the table as in the layer.
    setCCAction(IndexPath{clampSection(path.section), path.row}, -1);
}

// Without a layer the row is still marked as the target, but updateValue then has nothing to read.
void BramelCCSettingsViewController::enterMidiLearnMode(const IndexPath& path) {
    m_midiLearnMode = true;
    m_midiLearnTarget = {clampSection(path.section), static_cast<int>(path.row)};
    if (auto* layer = retrieveAssignableLayer())
        layer->SetMidiLearnMode(true, m_midiLearnTarget.first, m_midiLearnTarget.second);
}

// Row -1 matches no real row, so no target is left over. Safe to call when no learning is under
// way, as happens whenever the page disappears.
void BramelCCSettingsViewController::exitMidiLearnMode() {
    m_midiLearnMode = false;
    m_midiLearnTarget = {0, -1};
    if (auto* layer = retrieveAssignableLayer())
        layer->SetMidiLearnMode(false, 0, 0);
}

// Called by the timer. The layer is the source here: its assignment for the target row is copied
// into the table when the two differ. Learning goes on afterwards, so a further controller message
// can still replace the number.
void BramelCCSettingsViewController::updateValue() {
    auto* layer = retrieveAssignableLayer();
    if (layer == nullptr || !m_midiLearnMode)
        return;
    const IndexPath target{m_midiLearnTarget.first, m_midiLearnTarget.second};
    const int learnt = layer->GetControlChangeAssignment(target.section, static_cast<int>(target.row));
    if (learnt != rowValue(target))
        setValue_(target, learnt);
    if (!m_tableView)
        return;
    // Refreshes the one cell in place instead of reloading the table at every tick; there may be
    // no cell for the row at the moment.
    if (auto cell = m_tableView->cellForRow(target))
        configureCell(*cell, target);
}

} // namespace vesk::bramel
