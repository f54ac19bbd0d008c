/*
 * Shows the scale host's five parameters as lists side by side, with a chord-mode switch in the
 * navigation bar, and writes each picked row back to the host. The controller is data source and
 * delegate of all five lists and tells them apart by address in listOf_. selectedRow_ turns host
 * values into rows and didSelectRow turns rows into host values, so the two have to stay inverse
 * to each other. Host notifications lead to a reload and a new selection, which also picks up
 * changes made elsewhere; they are heard from viewWillAppear to viewDidDisappear.
 */
#include "app/widgets/ZX9ScaleChooserViewController.h"

#include "app/widgets/ScaleHost.h"
#include "controls/BramelPalette.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

#include <algorithm>

namespace orvane::app::widgets {

using namespace platform::ui;
using namespace vesk::zx9app::scale;

namespace {

// The order is shared with the list arrays in setUpOutlets and layoutTableViews, which pair header
// and list by index. Reordering one means reordering all.
const char* const kHeaderTexts[5] = {"Scale Type", "Key", "Oct Position", "Oct Range", "Scale Step"};

// The system background of the chooser and its headers.
Color chooserBackground() {
    return Color::white(1.0);
}

} // namespace

ScaleParamTableHeaderView::ScaleParamTableHeaderView(const Rect& frame) : View(frame) {
    m_title = std::make_shared<Label>(bounds());
    m_title->setTextAlignment(TextAlignment::Center);
    addSubview(m_title);
}

// Detaches the label explicitly, since a shared pointer held elsewhere could keep it alive after
// its parent is gone.
ScaleParamTableHeaderView::~ScaleParamTableHeaderView() {
    m_title->removeFromSuperview();
}

void ScaleParamTableHeaderView::layoutSubviews() {
    m_title->setFrame(bounds());
}

ZX9ScaleChooserViewController::ZX9ScaleChooserViewController() {
    setTitle("Scale");
}

// The observers go first because their callbacks work on the lists that tearDownOutlets then
// releases.
ZX9ScaleChooserViewController::~ZX9ScaleChooserViewController() {
    removeObserver();
    tearDownOutlets();
}

// Before the view loads the pointer is only stored, and the first layout fills the lists. With
// null the step list becomes empty, while the other four keep their fixed rows.
void ZX9ScaleChooserViewController::setScale(ScaleHost* scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    if (isViewLoaded())
        scaleParamDidChange();
}

void ZX9ScaleChooserViewController::viewDidLoad() {
    setUpOutlets();
    // The navigation bar takes its items when it first shows this screen.
    buildChordSwitchItem_();
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
}

void ZX9ScaleChooserViewController::setUpOutlets() {
    auto& root = view();
    root->setBackgroundColor(chooserBackground());
    root->setClipsToBounds(true);
    // shared_from_this throws when no shared_ptr owns the controller, so it has to be created
    // through one, as with make_shared, before its view loads.
    auto self = std::shared_ptr<ZX9ScaleChooserViewController>(shared_from_this(), this);
    // Pointers to the members let one loop build the lists and still store each in its own field.
    std::shared_ptr<TableView>* lists[5] = {&m_type, &m_key, &m_position, &m_range, &m_steps};
    for (int i = 0; i < 5; ++i) {
        auto table = std::make_shared<TableView>();
        table->setDataSource(std::shared_ptr<TableViewDataSource>(self, self.get()));
        table->setTableDelegate(std::shared_ptr<TableViewDelegate>(self, self.get()));
        table->setBackgroundColor(Color::clear());
        table->setSeparatorColor(Color::clear());
        table->setRowHeight(kRowHeight);
        // The list's title stands over it as a header of its own (below).
        table->setSectionHeaderHeight(0);
        root->addSubview(table);
        *lists[i] = table;
        auto header = std::make_shared<ScaleParamTableHeaderView>();
        header->setBackgroundColor(chooserBackground().withAlpha(0.9));
        header->title()->setFont(BramelFont::defaultFontOfSize(11));
        header->title()->setTextColor(Color::white(0.25));
        header->title()->setText(kHeaderTexts[i]);
        root->addSubview(header);
        m_headers[i] = header;
    }
}

// Skips what was not built, so it also works when the view never loaded, and leaves the fields
// null for the checks elsewhere.
void ZX9ScaleChooserViewController::tearDownOutlets() {
    for (auto* list : {&m_type, &m_key, &m_position, &m_range, &m_steps}) {
        if (*list)
            (*list)->removeFromSuperview();
        list->reset();
    }
    for (auto& header : m_headers) {
        if (header)
            header->removeFromSuperview();
        header.reset();
    }
}

void ZX9ScaleChooserViewController::buildChordSwitchItem_() {
    // The width is the sum of its parts: 51 for the switch and 80 for the label make 131.
    auto item = std::make_shared<Button>(Rect(0, 0, 131, 31));
    m_chordSwitch = std::make_shared<Switch>(Rect(0, 0, 51, 31));
    // The switch is drawn at 38.25 by 23.25, but the label is still placed after its full width of
    // 51.
    m_chordSwitch->setTransform(AffineTransform::scale(0.75, 0.75));
    m_chordSwitch->addTarget(
        this, [this](Control&, std::uint32_t) { chordButtonPushed(); }, ControlEvent::ValueChanged);
    m_chordLabel = std::make_shared<Label>(Rect(51, 0, 80, 31));
    m_chordLabel->setTextAlignment(TextAlignment::Left);
    m_chordLabel->setFont(BramelFont::defaultFontOfSize(16));
    m_chordLabel->setAdjustsFontSizeToFitWidth(true);
    m_chordLabel->setTextColor(BramelColor::normalLabelColor());
    item->addSubview(m_chordSwitch);
    item->addSubview(m_chordLabel);
    navigationItem().leftItem = item;
}

void ZX9ScaleChooserViewController::viewWillAppear(bool) {
    setPreferredContentSize(kPreferredSize);
    // The strip presents the navigation controller, not this screen, so the size has to be set
    // there as well for the popover to take it.
    if (auto* nav = navigationController())
        nav->setPreferredContentSize(kPreferredSize);
    // The chord mode may have changed while no observer was registered, so it is read afresh.
    updateChordButton();
    addObserver();
}

void ZX9ScaleChooserViewController::viewDidDisappear(bool) {
    removeObserver();
}

void ZX9ScaleChooserViewController::viewWillLayoutSubviews() {
    layoutTableViews();
    // Runs on the first layout only, and after the frames are set, because centring the selected
    // rows needs lists that have a height. Repeating it on later layouts would pull the lists back
    // from where the user scrolled them.
    if (!m_layouted) {
        reloadAllTableViews();
        selectAllRows(ScrollPosition::Middle);
        m_layouted = true;
    }
    setPreferredContentSize(kPreferredSize);
    if (auto* nav = navigationController())
        nav->setPreferredContentSize(kPreferredSize);
}

void ZX9ScaleChooserViewController::layoutTableViews() {
    if (!m_type)
        return;
    // Top to bottom in the safe area; across from the left edge of the view: a popover lies inside the
    // window's safe area already, and the lists fill its preferred width exactly.
    const Rect safe = view()->safeAreaRect();
    double x = view()->bounds().minX();
    TableView* lists[5] = {m_type.get(), m_key.get(), m_position.get(), m_range.get(), m_steps.get()};
    for (int i = 0; i < 5; ++i) {
        // The type list has its own width and the other four share one. The key list therefore
        // starts at scaleTableWidth + tableViewInterval from the left edge.
        const double w = i == 0 ? scaleTableWidth : keyTableWidth;
        m_headers[i]->setFrame({x, safe.minY(), w, kHeaderHeight});
        // A safe area lower than the header gives a list of height 0, not a negative one.
        lists[i]->setFrame({x, safe.minY() + kHeaderHeight, w, std::max(0.0, safe.height() - kHeaderHeight)});
        x += w + tableViewInterval;
    }
}

void ZX9ScaleChooserViewController::reloadAllTableViews() {
    for (auto* list : {&m_type, &m_key, &m_position, &m_range, &m_steps})
        if (*list)
            (*list)->reloadData();
}

// The row that stands for the host's present value, or -1 without a host. Type, key and position
// are row numbers already; range and steps count from 1, so a range of 3 octaves is row 2.
long ZX9ScaleChooserViewController::selectedRow_(List list) const {
    if (!m_scale)
        return -1;
    switch (list) {
    case List::Type:
        return m_scale->scaleType();
    case List::Key:
        return m_scale->key();
    case List::Position:
        return m_scale->octavePosition();
    case List::Range:
        return m_scale->octaveRange() - 1;
    case List::Steps:
        // The step list has only as many rows as the scale has notes. With 9 steps set and a scale
        // of 7 notes, min(9, 7) - 1 gives row 6, the last one.
        return std::min(m_scale->scaleSteps(), m_scale->GetNotesPerOctave()) - 1;
    case List::None:
        break;
    }
    return -1;
}

void ZX9ScaleChooserViewController::selectAllRows(ScrollPosition position) {
    if (!m_scale || !m_type)
        return;
    const std::pair<TableView*, List> lists[5] = {{m_type.get(), List::Type},
                                                  {m_key.get(), List::Key},
                                                  {m_position.get(), List::Position},
                                                  {m_range.get(), List::Range},
                                                  {m_steps.get(), List::Steps}};
    for (auto& [table, list] : lists)
        table->selectRow(IndexPath{0, selectedRow_(list)}, false, position);
}

// The mode is read back after it is set, so the switch and its caption show what the host holds
// and not merely what was tapped.
void ZX9ScaleChooserViewController::chordButtonPushed() {
    if (!m_scale || !m_chordSwitch)
        return;
    m_scale->SetChordMode(m_chordSwitch->isOn());
    updateChordButton();
}

void ZX9ScaleChooserViewController::updateChordButton() {
    if (!m_chordSwitch)
        return;
    // Without a host the switch stands at off.
    m_chordSwitch->setOn(m_scale && m_scale->chordMode());
    m_chordSwitch->setHidden(false);
    m_chordLabel->setHidden(false);
    m_chordLabel->setText(m_chordSwitch->isOn() ? "Chord On" : "Chord Off");
}

// The reload has to come before the selection, since a new scale type can change the number of
// step rows: from 7 notes to 5 the list shrinks from 7 rows to 5. ScrollPosition::None leaves the
// lists where the user has scrolled them.
void ZX9ScaleChooserViewController::scaleParamDidChange() {
    reloadAllTableViews();
    selectAllRows(ScrollPosition::None);
}

void ZX9ScaleChooserViewController::addObserver() {
    // Drops earlier registrations, so that appearing again does not make each callback run twice.
    removeObserver();
    for (const char* name :
         {kScaleScaleChangedNotification, kScaleKeyChangedNotification, kScaleScaleStepChangedNotification,
          kScaleOctRangeChangedNotification, kScaleOctPositionChangedNotification})
        m_observers.add(name, [this](const auto&) { scaleParamDidChange(); });
    m_observers.add(kScaleChordModeChangedNotification, [this](const auto&) { modeDidChange(); });
}

void ZX9ScaleChooserViewController::removeObserver() {
    m_observers.removeAll();
}

// A table that is none of the five gives List::None, which the callers turn into no rows, an empty
// text or no action.
ZX9ScaleChooserViewController::List ZX9ScaleChooserViewController::listOf_(const TableView& table) const {
    if (&table == m_type.get())
        return List::Type;
    if (&table == m_key.get())
        return List::Key;
    if (&table == m_position.get())
        return List::Position;
    if (&table == m_range.get())
        return List::Range;
    if (&table == m_steps.get())
        return List::Steps;
    return List::None;
}

long ZX9ScaleChooserViewController::numberOfRows(TableView& table, long) {
    switch (listOf_(table)) {
    case List::Type:
        return kScaleCount;
    case List::Key:
        return 12;
    case List::Position:
        return 8;
    case List::Range:
        return 4;
    case List::Steps:
        // Follows the current scale, so this count can change between reloads.
        return m_scale ? m_scale->GetNotesPerOctave() : 0;
    case List::None:
        break;
    }
    return 0;
}

std::string ZX9ScaleChooserViewController::rowText(const TableView& table, long row) const {
    const int r = static_cast<int>(row);
    switch (listOf_(table)) {
    case List::Type:
        return GetScaleName(r);
    case List::Key:
        return GetNoteName(r);
    case List::Position:
        // Positions are shown one lower than their row: row 0 reads -1 and row 7 reads 6. The host
        // still gets the plain row number.
        return std::to_string(r - 1);
    case List::Range:
    case List::Steps:
        return std::to_string(r + 1);
    case List::None:
        break;
    }
    return {};
}

std::shared_ptr<TableViewCell> ZX9ScaleChooserViewController::cellForRow(TableView& table,
                                                                         const IndexPath& path) {
    // The look is set only when a cell is made. The text is set on every call, because a reused
    // cell still carries that of its former row.
    auto cell = table.dequeueReusableCell("ScaleCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "ScaleCell");
        cell->setBackgroundColor(Color::clear());
        cell->textLabel().setFont(BramelFont::defaultFontOfSize(13));
        cell->textLabel().setTextAlignment(TextAlignment::Center);
        cell->textLabel().setTextColor(Color::white(0.1));
    }
    cell->textLabel().setText(rowText(table, path.row));
    return cell;
}

// The reverse of selectedRow_: picking row 2 of the range list sets 3 octaves, which selectedRow_
// maps to row 2 again. The lists are not refreshed here; that is left to the host's notifications.
void ZX9ScaleChooserViewController::didSelectRow(TableView& table, const IndexPath& path) {
    if (!m_scale)
        return;
    const int r = static_cast<int>(path.row);
    switch (listOf_(table)) {
    case List::Type:
        m_scale->SetScaleType(r);
        break;
    case List::Key:
        m_scale->SetKey(r);
        break;
    case List::Position:
        m_scale->SetOctavePosition(r);
        break;
    case List::Range:
        m_scale->SetOctaveRange(r + 1);
        break;
    case List::Steps:
        m_scale->SetScaleSteps(r + 1);
        break;
    case List::None:
        break;
    }
}

} // namespace orvane::app::widgets
