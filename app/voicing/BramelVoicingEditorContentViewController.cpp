/*
 * Runs a grid of voicing-editor cells and the pickers, name dialogs, alerts and guide label shown
 * around them. Cells report touches and typed text through the veCell callbacks, which choose a
 * handler by the cell's concrete class. A picker reports back as a delegate call, and the source
 * view of its popover tells which cell the answer is for. The editor mode decides cell types, item
 * sizes and header titles, so a mode change goes through reloadAll_. The plugin, UI layer and
 * program layer may be null, and much of the code returns early in that case. Delayed tasks and
 * event callbacks check a lifetime token before they touch the controller.
 */
#include "app/voicing/BramelVoicingEditorContentViewController.h"

#include "app/hosting/VOApplicationPaths.h"
#include "app/voicing/BramelVEWaveCell.h"
#include "app/voicing/KnobNameFile.h"
#include "app/voicing/VoicingContentSupport.h"
#include "core/program/BramelAssignableParameterLibrary.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "core/param/CParameter.h"
#include "core/program/ProgramQuery.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace orvane::platform::ui;

namespace vesk::voicing {

namespace {

// Initial frame of the picker's table. The popover takes its size from the argument of
// presentPicker instead.
constexpr Size kPickerSize{170, 300};
constexpr double kItemHeight = 120;

// The leading integer of a typed text (0 when it has none), limited to the int range.
std::int32_t leadingInteger(const std::string& text) {
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // The clamp comes before the narrowing cast, so "99999999999" becomes 2147483647 instead of
    // wrapping to an unrelated number. "12abc" gives 12, because strtoll stops at the first
    // character that is not a digit.
    return static_cast<std::int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

} // namespace

// Picker.

OVETableViewController::OVETableViewController(std::vector<OVESection> datasource, std::int64_t tag)
    : m_datasource(std::move(datasource)), m_tag(tag) {}

// The table is created in loadView, so view() is called first to have it built; m_table must not
// be dereferenced before that.
TableView& OVETableViewController::tableView() {
    view();
    return *m_table;
}

void OVETableViewController::loadView() {
    m_table = std::make_shared<TableView>(Rect(0, 0, kPickerSize.width, kPickerSize.height));
    setView(m_table);
    // shared_from_this needs a controller already owned by a shared_ptr, so the view cannot be
    // loaded from the constructor. The table gets weak references only: the controller owns the
    // table, and strong ones would form a cycle that keeps both alive.
    auto self = std::dynamic_pointer_cast<OVETableViewController>(shared_from_this());
    m_table->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_table->setTableDelegate(std::weak_ptr<TableViewDelegate>(self));
}

long OVETableViewController::numberOfSections(TableView&) {
    return static_cast<long>(m_datasource.size());
}

// A section outside the data counts as empty rather than indexing past the vector.
long OVETableViewController::numberOfRows(TableView&, long section) {
    return section >= 0 && section < static_cast<long>(m_datasource.size())
               ? static_cast<long>(m_datasource[section].data.size())
               : 0;
}

// The path is used as an index without a check, so it has to lie within the counts reported by
// numberOfSections and numberOfRows.
std::shared_ptr<TableViewCell> OVETableViewController::cellForRow(TableView& table, const IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    // The title is set on reused cells as well, since they still carry the text of the row they
    // showed before.
    cell->textLabel().setText(m_datasource[path.section].data[path.row].title);
    return cell;
}

std::string OVETableViewController::titleForHeader(TableView&, long section) {
    return m_hasHeaderView ? m_datasource[section].title : std::string();
}

// Finds the row to highlight when the picker opens. Only the section at index m_section is
// searched, and the first row with the current value wins if several share it. With no match
// nothing is selected.
std::optional<IndexPath> OVETableViewController::preselectedRow() const {
    if (m_section < 0 || m_section >= static_cast<std::int64_t>(m_datasource.size()))
        return std::nullopt;
    const auto& rows = m_datasource[m_section].data;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].value == m_value)
            return IndexPath{static_cast<long>(m_section), static_cast<long>(r)};
    }
    return std::nullopt;
}

void OVETableViewController::choose(const IndexPath& path) {
    if (path.section < 0 || path.section >= static_cast<long>(m_datasource.size()))
        return;
    const OVESection& s = m_datasource[path.section];
    if (path.row < 0 || path.row >= static_cast<long>(s.data.size()))
        return;
    // Value and section are stored before the delegate is called, because the delegate reads them
    // back from the picker.
    m_value = s.data[path.row].value;
    // The reported section is the number carried by the section's data, not its position in the
    // table. Touching a row in the second section reports 3 if that section carries 3, and 0 if it
    // carries none.
    m_section = s.section.value_or(0);
    if (auto d = m_delegate.lock())
        d->oveTableViewControllerValueSelected(*this);
}

void OVETableViewController::viewWillAppear(bool animated) {
    // A height of 0 leaves no room for headers, matching the empty titles that titleForHeader
    // returns when headers are off.
    tableView().setSectionHeaderHeight(m_hasHeaderView ? 40 : 0);
    // Reloading precedes the selection so that the row to be selected is already part of the
    // table.
    tableView().reloadData();
    if (auto row = preselectedRow())
        tableView().selectRow(row, animated, ScrollPosition::Middle);
}

// Runs for a disappearance of whatever cause, so the delegate hears of it after a choice as well
// as after a dismissal without one.
void OVETableViewController::viewDidDisappear(bool) {
    if (auto d = m_delegate.lock())
        d->oveTableViewControllerWasDismissed(*this);
}

// Grid.

BramelVoicingEditorContentViewController::BramelVoicingEditorContentViewController(FlowLayout layout)
    : m_layout(layout), m_fx2List{{"Bypass", 0},
                                  {"EP Red Comp", 5},
                                  {"2Band EQ", 6},
                                  {"Peaking EQ", 7},
                                  {"LPF", 8},
                                  {"HPF", 9},
                                  {"BPF", 10},
                                  {"EP Tarn Wah", 11},
                                  {"Talking Mod", 12},
                                  {"Decimator", 13},
                                  {"Drive", 14},
                                  {"Distortion", 15},
                                  {"Tube Drive", 16},
                                  {"Chorus/Flanger", 18},
                                  {"EP Chorus", 19},
                                  {"Marquin Chorus", 20},
                                  {"Marquin Phase", 21},
                                  {"Marquin Ensemble", 22},
                                  {"EP Small Phaser", 23},
                                  {"EP Orange Phaser", 24},
                                  {"Tremolo", 25},
                                  {"Auto Pan", 26},
                                  {"Ring Mod", 27}},
      m_fx3List{{"Bypass", 0},     {"Delay", 28},       {"Ping Pong Delay", 29}, {"Mod Delay", 30},
                {"Tape Echo", 31}, {"Room Reverb", 32}, {"Chamber Reverb", 33},  {"Hall Reverb", 34}} {}

// The observer callbacks capture a raw this, so they are removed before the members they use are
// destroyed.
BramelVoicingEditorContentViewController::~BramelVoicingEditorContentViewController() {
    m_observers.removeAll();
}

FlowLayout BramelVoicingEditorContentViewController::editorLayout() {
    FlowLayout layout;
    // Only a starting size: reloadAll_ replaces it with the size that suits the current mode.
    layout.itemSize = {120, 120};
    layout.minimumInteritemSpacing = 1;
    layout.minimumLineSpacing = 1;
    layout.variableItemSizes = true;
    layout.headerHeight = 44;
    return layout;
}

// Moves parameters within the valid list: each pair (a, b) places a directly before b. Pairs are
// applied in order, and later ones see the result of earlier ones. From 1 2 3 4, the pair (4, 2)
// gives 1 4 2 3, and then (3, 4) gives 1 3 4 2. A pair is skipped if either number is absent, for
// instance because the parameter is blacklisted.
void BramelVoicingEditorContentViewController::applyMoves(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& moves) {
    auto& list = m_validParameterList;
    for (const auto& [a, b] : moves) {
        auto ia = std::find(list.begin(), list.end(), a);
        if (ia == list.end() || std::find(list.begin(), list.end(), b) == list.end())
            continue;
        // Both numbers are known to be present by now, so a cannot be lost. The position of b is
        // looked up again after the erase, because erasing from a vector invalidates iterators
        // from that point on.
        list.erase(ia);
        list.insert(std::find(list.begin(), list.end(), b), a);
    }
}

// Builds the menu of one knob: the parameters it controls, then a rename entry. Assignments are
// stored in slots of five consecutive parameters; the first holds the knob number and the second
// the controlled parameter, both counted from 1. With firstSlot 100 and slotCount 3 the slots
// start at 100, 105 and 110, and row 0 matches those whose first parameter reads 1.
MenuElement BramelVoicingEditorContentViewController::knobMenu(const IndexPath& path, std::int32_t firstSlot,
                                                               std::int32_t slotCount,
                                                               std::function<void(const IndexPath&)> rename) {
    VEPlugin* p = m_plugin != nullptr ? m_plugin->plugin.get() : nullptr;
    std::vector<MenuElement> names;
    for (std::int32_t s = 0; s < slotCount; ++s) {
        if (content::storedStep(p, firstSlot + 5 * s) != path.row + 1)
            continue;
        // A value below 1 means that the slot has no target, so it adds no name. Otherwise 1 is
        // subtracted to get the parameter index: a stored 7 names parameter 6.
        const std::int32_t g = content::storedStep(p, firstSlot + 5 * s + 1);
        if (g >= 1)
            names.push_back(MenuElement::action(content::nameOf(p, g - 1), [] {}));
    }
    std::vector<MenuElement> entries;
    entries.push_back(MenuElement::action(names.empty() ? "This knob does not control anything."
                                                        : "This knob controls the parameters below.",
                                          {})
                          .withDisabled());
    for (auto& e : names)
        entries.push_back(std::move(e));
    // The menu can outlive this controller, so the action holds a lifetime token and does nothing
    // once that has expired. The path and the callback are copied into it.
    std::weak_ptr<const void> alive = lifetime();
    entries.push_back(MenuElement::menu("",
                                        {MenuElement::action("Rename knob",
                                                             [alive, path, rename] {
                                                                 if (!alive.expired())
                                                                     rename(path);
                                                             })},
                                        true));
    return MenuElement::menu("", std::move(entries));
}

// Cuts the typed name to the allowed length, writes it under the key to the name file in the
// documents directory, and then acts on the result. A refused or wrongly encoded name leads to an
// alert; other results close the dialog and refresh the knob's cell shortly afterwards.
void BramelVoicingEditorContentViewController::storeKnobName(vesk::morv::MakeNameViewController& dialog,
                                                             const std::string& typed, std::size_t characters,
                                                             const std::string& fileName,
                                                             const std::string& key, long knobSection) {
    const std::string path =
        (std::filesystem::path(vesk::morv::VOApplicationPaths::applicationDocumentsDirectory()) / fileName)
            .string();
    // Copied now because the delayed task below runs after the dialog has been let go. The tag
    // serves both as the knob number for the file and as the row of its cell.
    const std::int64_t tag = dialog.tag();
    const KnobNameResult result =
        updateKnobNameFile(path, key, cutToCharacters(typed, characters), static_cast<int>(tag));
    // This path skips dismissNameDialog. If there is a window, presentAlert dismisses the open
    // dialog itself to make way for the alert.
    if (result == KnobNameResult::Refused || result == KnobNameResult::NotUtf8) {
        presentAlert(knobNameAlertTitle(), knobNameAlertMessage(result));
        return;
    }
    // A failed write is not reported: the names stay as they were.
    if (result == KnobNameResult::Written)
        BramelAssignableParameterLibrary::clear();
    dismissNameDialog();
    // The cell is looked up when the task runs rather than captured here, since the grid may have
    // been reloaded or scrolled in between. A knob that is no longer visible is simply skipped.
    later(0.3, [this, tag, knobSection] {
        if (auto c = visibleCell({knobSection, static_cast<long>(tag)}))
            c->updateUI();
    });
}

void BramelVoicingEditorContentViewController::resetParameter(std::int32_t p) {
    VEPlugin* plugin = m_plugin != nullptr ? m_plugin->plugin.get() : nullptr;
    const auto d = content::describe(plugin, p);
    // An empty range offers no position to map the default onto, so such a parameter is left
    // alone. Otherwise the default is posted in regulated form, not as the raw value from the
    // description.
    if (d.maximum == d.minimum)
        return;
    content::post(plugin, p, CParameter::Regulate(d.defaultValue, d.minimum, d.maximum));
}

std::weak_ptr<BramelVoicingEditorContentViewController> BramelVoicingEditorContentViewController::weakSelf() {
    return std::dynamic_pointer_cast<BramelVoicingEditorContentViewController>(shared_from_this());
}

void BramelVoicingEditorContentViewController::loadView() {
    m_collection = std::make_shared<CollectionView>(Rect(0, 0, 1024, 600), m_layout);
    m_collection->setBackgroundColor(Color::rgb255(30, 31, 34));
    // The strong pointer lives only during this call; the grid keeps weak references to its owner,
    // which avoids an ownership cycle.
    auto self = weakSelf().lock();
    m_collection->setDataSource(std::weak_ptr<CollectionViewDataSource>(self));
    m_collection->setCollectionDelegate(std::weak_ptr<CollectionViewDelegate>(self));
    setView(m_collection);

    // The guide is a subview of the grid, so its frame uses the same coordinates that
    // showGuideBeside converts the cell into. It stays hidden until there is text to show.
    m_guideView = std::make_shared<Label>();
    m_guideView->setBackgroundColor(Color{1, 1, 1, 0.7});
    m_guideView->layer().setCornerRadius(5);
    m_guideView->setFont(Font::system(17));
    m_guideView->setNumberOfLines(0);
    m_guideView->setClipsToBounds(true);
    m_guideView->setHidden(true);
    m_collection->addSubview(m_guideView);
}

CollectionView& BramelVoicingEditorContentViewController::collectionView() {
    view();
    return *m_collection;
}

// Gives the reuse identifier for a cell type. The type is the index into the table, so the order
// of the names must follow the type constants, and a new type needs an entry here and a case in
// makeEditorCell. A type out of range yields an empty name.
std::string BramelVoicingEditorContentViewController::editorCellNameForType(std::int32_t type) {
    static const char* const names[] = {"CompanySelector", "CategorySelector", "VariationSelector",
                                        "UserInterface",   "ParameterEditor",  "ParameterAssigner",
                                        "InfoViewer"};
    return type >= 0 && type <= kInfoViewer ? names[type] : std::string();
}

// The pairing of type and class is not obvious from the names: kParameterAssigner creates an info
// cell and kInfoViewer a wave cell. Types without a case, including the parameter editor, get a
// parameter cell. Later callbacks go by the class chosen here, not by the type.
std::shared_ptr<BramelVECell> BramelVoicingEditorContentViewController::makeEditorCell(std::int32_t type) {
    switch (type) {
    case kCompanySelector:
        return std::make_shared<BramelVECompanyCell>();
    case kCategorySelector:
        return std::make_shared<BramelVECategoryCell>();
    case kVariationSelector:
        return std::make_shared<BramelVEVariationCell>();
    case kUserInterface:
        return std::make_shared<BramelVEUserInterfaceCell>();
    case kParameterAssigner:
        return std::make_shared<BramelVEInfoCell>();
    case kInfoViewer:
        return std::make_shared<BramelVEWaveCell>();
    default:
        return std::make_shared<BramelVEParameterCell>();
    }
}

// The cast yields null both when no cell is waiting for reuse and when the waiting one is not an
// editor cell; a new cell is made in either case.
std::shared_ptr<BramelVECell> BramelVoicingEditorContentViewController::dequeueEditorCell(std::int32_t type) {
    auto cell = std::dynamic_pointer_cast<BramelVECell>(
        collectionView().dequeueReusableCell(editorCellNameForType(type)));
    return cell ? cell : makeEditorCell(type);
}

std::shared_ptr<CollectionViewCell>
BramelVoicingEditorContentViewController::cellForItem(CollectionView&, const IndexPath& path) {
    // The cell type depends on the mode and the section only, so the items of a section share one
    // type.
    return dequeueEditorCell(editorCellType(m_editorMode, path.section));
}

void BramelVoicingEditorContentViewController::rebuildParameterLists_() {
    // Cleared before the null check, so that removing the plugin leaves both lists empty instead
    // of keeping indices of the previous one.
    m_parameterBlackList.clear();
    m_validParameterList.clear();
    if (m_plugin == nullptr)
        return;
    const std::int32_t count = m_plugin->plugin->generator->numParameters();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!shouldParameterDisplay(i))
            m_parameterBlackList.push_back(static_cast<std::uint32_t>(i));
    }
    // The binary search needs a sorted blacklist, which holds because the loop above appends
    // indices in ascending order. Filling it in another order would let hidden parameters slip
    // through.
    for (std::int32_t i = 0; i < count; ++i) {
        if (!std::binary_search(m_parameterBlackList.begin(), m_parameterBlackList.end(),
                                static_cast<std::uint32_t>(i))) {
            m_validParameterList.push_back(i);
        }
    }
    // Reordering comes last, as the list is in plain index order and complete only at this point.
    reorderParams();
}

// Changes the parameter lists but does not redraw the grid; a reload such as updateUI has to
// follow for the cells to show them. The component is held as a raw pointer and must stay alive as
// long as it is set here.
void BramelVoicingEditorContentViewController::setPlugin(vesk::morv::AppPluginComponent* component) {
    m_plugin = component;
    rebuildParameterLists_();
}

void BramelVoicingEditorContentViewController::setUilayer(vesk::dspif::TrackUILayer* layer) {
    m_uilayer = layer;
    reloadAll_();
}

void BramelVoicingEditorContentViewController::setEditorMode(std::int32_t mode) {
    m_editorMode = mode;
    reloadAll_();
}

void BramelVoicingEditorContentViewController::updateUI() {
    reloadAll_();
}

void BramelVoicingEditorContentViewController::reloadAll_() {
    // Setters may run before the view exists. Returning here avoids forcing it to load, and the
    // mode or layer just stored is used once it does.
    if (!isViewLoaded())
        return;
    FlowLayout layout = m_collection->layout();
    // The common item size depends on the mode, so it is worked out again on each reload, with the
    // first item standing for the rest.
    layout.itemSize = itemSize({0, 0});
    m_collection->setLayout(layout);
    m_collection->reloadData();
    // A mode with less content (Normal shows three pages) must not leave the grid scrolled past it.
    m_collection->layoutNow();
    // The offset is compared only after layoutNow, because the limits used for clamping follow
    // from the new content. If the grid was at y = 900 and the new content allows only 200, it
    // moves to 200; an offset still within range is left untouched.
    const Point offset = m_collection->contentOffset();
    const Point clamped = m_collection->clampedOffset(offset);
    if (clamped.x != offset.x || clamped.y != offset.y)
        m_collection->setContentOffset(clamped);
}

Point BramelVoicingEditorContentViewController::getEditPath() {
    return collectionView().contentOffset();
}

void BramelVoicingEditorContentViewController::setEditPath(Point p) {
    // Remembered as well as applied, so that applyEditPath can restore the same position later. It
    // is passed on as given, without the clamping done in reloadAll_.
    m_cachePath = p;
    applyEditPath();
}

void BramelVoicingEditorContentViewController::applyEditPath() {
    collectionView().setContentOffset(m_cachePath);
}

std::int32_t BramelVoicingEditorContentViewController::numberOfUIKnobs() const {
    if (m_uilayer == nullptr)
        return 0;
    std::int32_t n = 0;
    // Only visible knobs count, in agreement with uiKnobIndexForItem, which maps rows to visible
    // knobs alone.
    for (const auto& knob : m_uilayer->knobs())
        n += knob.visible ? 1 : 0;
    return n;
}

// Translates a grid row into an index among all knobs by skipping hidden ones. With visible,
// hidden, visible, row 0 gives 0 and row 1 gives 2. A row beyond the visible knobs, or a missing
// layer, gives 0, which cannot be told apart from the first knob.
std::int32_t BramelVoicingEditorContentViewController::uiKnobIndexForItem(const IndexPath& path) const {
    if (m_uilayer == nullptr)
        return 0;
    long seen = 0;
    const auto& knobs = m_uilayer->knobs();
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        // The counter advances for visible knobs only, since the right side of && is not evaluated
        // for hidden ones.
        if (knobs[i].visible && seen++ == path.row)
            return static_cast<std::int32_t>(i);
    }
    return 0;
}

// Modes 0 and 1 size items individually, mode 2 uses rows nearly as wide as the grid, and other
// modes use squares. A grid 1024 wide gives rows of 1022 by 120 in mode 2.
Size BramelVoicingEditorContentViewController::itemSize(const IndexPath& path) {
    switch (m_editorMode) {
    case 0:
    case 1:
        return sizeForItemAtIndexPath(path);
    case 2:
        return {collectionView().bounds().width() - 2, kItemHeight};
    default:
        return {kItemHeight, kItemHeight};
    }
}

std::string BramelVoicingEditorContentViewController::headerTitle(long) {
    switch (m_editorMode) {
    case 0:
        return "Program";
    case 1:
        return "Variation";
    case 2:
        return "Info";
    default:
        return {};
    }
}

// Cells.

void BramelVoicingEditorContentViewController::veCellValueChanged(BramelVECell& cell) {
    // Value changes reported by other cell classes are ignored.
    if (dynamic_cast<BramelVEParameterCell*>(&cell))
        parameterCellValueChanged(cell);
}

// Passes a touch to the handler for the cell's class; a cell that matches none of these classes is
// ignored.
void BramelVoicingEditorContentViewController::veCellSelected(BramelVECell& cell) {
    if (dynamic_cast<BramelVEUserInterfaceCell*>(&cell)) {
        knobCellSelected(cell);
    } else if (dynamic_cast<BramelVEParameterCell*>(&cell)) {
        parameterCellSelected(cell);
    } else if (dynamic_cast<BramelVECategoryCell*>(&cell)) {
        categoryCellSelected(cell);
    } else if (dynamic_cast<BramelVEVariationCell*>(&cell)) {
        variationCellSelected(cell);
    }
}

void BramelVoicingEditorContentViewController::veCellValuePlacedFromTextEdit(BramelVECell& cell,
                                                                             const std::string& text) {
    if (dynamic_cast<BramelVEParameterCell*>(&cell)) {
        parameterChangedViaTextEdit(cell, text);
    } else if (dynamic_cast<BramelVEUserInterfaceCell*>(&cell)) {
        uiknobChangedViaTextEdit(cell, text);
    }
}

void BramelVoicingEditorContentViewController::uiknobChangedViaTextEdit(BramelVECell& cell,
                                                                        const std::string& text) {
    // Text without a leading number counts as 0. The clamp keeps the knob value within 0 to 1 even
    // if the typed number lies outside the expected range.
    const float v = std::clamp(CParameter::RegulateFromInt(leadingInteger(text), 128, 0), 0.0f, 1.0f);
    cell.setValue(v);
}

// Pickers.

void BramelVoicingEditorContentViewController::presentPicker(std::shared_ptr<OVETableViewController> picker,
                                                             BramelVECell& cell, Size size, bool headers) {
    picker->setDelegate(std::weak_ptr<OVETableViewControllerDelegate>(
        std::dynamic_pointer_cast<OVETableViewControllerDelegate>(shared_from_this())));
    picker->setHasHeaderView(headers);
    picker->setModalPresentationStyle(PresentationStyle::Popover);
    picker->setPreferredContentSize(size);
    auto& popover = picker->popoverPresentation();
    // More than an anchor for the popover: oveTableViewControllerValueSelected reads this view
    // back to find the cell that receives the choice.
    popover.sourceView = std::dynamic_pointer_cast<View>(cell.shared_from_this());
    popover.sourceRect = cell.bounds();
    popover.permittedArrowDirections = ArrowDirection::Any;
    // Whatever is already presented goes first, without animation, so that its dismissal does not
    // overlap the new presentation.
    if (presentedViewController() != nullptr)
        dismiss(false);
    // Stored even when there is no window to present in, so presentedPicker still returns it.
    m_picker = picker;
    if (window() != nullptr)
        present(picker, true);
}

std::shared_ptr<View> BramelVoicingEditorContentViewController::headerForSection(CollectionView& view,
                                                                                 long section) {
    const double height = view.layout().headerHeight;
    auto header = std::make_shared<BramelVESectionHeaderView>(Rect(0, 0, view.bounds().width(), height));
    header->titleLabel().setText(headerTitle(section));
    header->titleLabel().setFont(Font::system(17));
    header->prepareForReuse();
    // Leaves 8 at each side: a grid 1024 wide gives a label of 1008. Below a width of 16 the label
    // becomes 0 wide instead of negative.
    header->titleLabel().setFrame({8, 0, std::max(0.0, view.bounds().width() - 16), height});
    return header;
}

// The result can be null, either because the grid has no cell for the path or because it is not an
// editor cell, so callers must check it.
std::shared_ptr<BramelVECell> BramelVoicingEditorContentViewController::visibleCell(const IndexPath& path) {
    return std::dynamic_pointer_cast<BramelVECell>(collectionView().cellForItem(path));
}

void BramelVoicingEditorContentViewController::presentNameDialog(BramelVECell& cell, std::int64_t tag,
                                                                 const std::string& name) {
    auto dialog = std::make_shared<vesk::morv::MakeNameViewController>();
    dialog->setDelegate(std::weak_ptr<vesk::morv::MakeNameViewControllerDelegate>(
        std::dynamic_pointer_cast<vesk::morv::MakeNameViewControllerDelegate>(shared_from_this())));
    // The tag identifies what is being named and comes back through dialog.tag() when the name is
    // stored.
    dialog->setTag(tag);
    dialog->setName(name);
    dialog->setModalPresentationStyle(PresentationStyle::Popover);
    dialog->setPreferredContentSize({200, 80});
    auto& popover = dialog->popoverPresentation();
    popover.sourceView = std::dynamic_pointer_cast<View>(cell.shared_from_this());
    popover.sourceRect = cell.bounds();
    popover.permittedArrowDirections = ArrowDirection::Any;
    if (presentedViewController() != nullptr)
        dismiss(false);
    m_nameDialog = dialog;
    if (window() != nullptr)
        present(dialog, true);
}

vesk::morv::MakeNameViewController* BramelVoicingEditorContentViewController::presentedNameDialog() const {
    return m_nameDialog.get();
}

// Dismisses only if the name dialog is the one presented, so an alert or picker shown in its place
// stays open. Moving the pointer into the queued closure empties m_nameDialog at once, so a second
// call has no effect, while the object itself survives until the closure is gone.
void BramelVoicingEditorContentViewController::dismissNameDialog() {
    if (m_nameDialog && presentedViewController() == m_nameDialog.get())
        dismiss(true);
    // The dialog is still answering its button: it goes at the next turn of the main loop.
    if (m_nameDialog)
        MainQueue::async([keep = std::move(m_nameDialog)] {});
}

void BramelVoicingEditorContentViewController::makeNameViewCancelButtonPushed(
    vesk::morv::MakeNameViewController&) {
    dismissNameDialog();
}

void BramelVoicingEditorContentViewController::presentAlert(const std::string& title,
                                                            const std::string& message,
                                                            std::function<void()> ok) {
    auto alert = std::make_shared<AlertController>(title, message);
    alert->addAction({"OK", AlertActionStyle::Default, std::move(ok)});
    // Kept before the window check, so the alert is recorded even when it cannot be shown.
    m_alert = alert;
    if (window() == nullptr)
        return;
    if (presentedViewController() != nullptr)
        dismiss(false);
    present(alert, true);
}

// Runs a task on the main queue after a delay, unless the controller has gone by then. The token
// is tested when the time is up, not when the task is queued, which is what lets tasks capture
// this.
void BramelVoicingEditorContentViewController::later(double seconds, std::function<void()> task) {
    std::weak_ptr<const void> alive = lifetime();
    MainQueue::after(seconds, [alive, task = std::move(task)] {
        if (!alive.expired())
            task();
    });
}

OVETableViewController* BramelVoicingEditorContentViewController::presentedPicker() const {
    return dynamic_cast<OVETableViewController*>(m_picker.get());
}

void BramelVoicingEditorContentViewController::categoryCellSelected(BramelVECell& cell) {
    if (m_programLayer == nullptr)
        return;
    std::vector<OVEItem> items;
    for (const auto& item : BramelVECategoryCell::categoryList())
        items.push_back({item.title, item.value});
    // The section carries no number, so the picker will report section 0; the category handler
    // uses the value alone.
    auto picker = std::make_shared<OVETableViewController>(
        std::vector<OVESection>{{"Category", items, std::nullopt}}, 0);
    picker->setValue(m_programLayer->GetCurrentProgramDescriptor().Program.CategoryID);
    presentPicker(picker, cell);
}

void BramelVoicingEditorContentViewController::variationCellSelected(BramelVECell& cell) {
    if (m_programLayer == nullptr)
        return;
    const auto* filter = m_programLayer->GetVariationProgramFilter();
    const std::int32_t n = m_programLayer->GetProgramCount(filter);
    std::vector<OVEItem> items;
    // Each item's value is its index within the filtered programs, which
    // variationCellValueSelected later passes to LoadProgram with the filter it then fetches.
    for (std::int32_t i = 0; i < n; ++i)
        items.push_back({m_programLayer->GetProgramDescriptor(filter, i).Program.VariationName, i});
    const std::string current = m_programLayer->GetCurrentProgramDescriptor().Program.VariationName;
    std::int32_t value = m_programLayer->FindProgram(filter, vesk::uilayer::VariationNameQuery(current));
    // Keeps the found index within the list: with 8 programs, -1 becomes 0 and 12 becomes 7. The
    // lower bound is applied last, so an empty list gives 0 instead of -1, and no row is
    // preselected.
    value = std::max(std::min(value, n - 1), 0);
    auto picker = std::make_shared<OVETableViewController>(
        std::vector<OVESection>{{"Variation", items, std::nullopt}}, 0);
    picker->setValue(value);
    presentPicker(picker, cell);
}

void BramelVoicingEditorContentViewController::oveTableViewControllerValueSelected(
    OVETableViewController& picker) {
    // The popover refers to its cell weakly. If the cell has gone, the cast below gets null and
    // the choice is dropped, but the picker is still closed.
    auto source = picker.popoverPresentation().sourceView.lock();
    if (auto* cell = dynamic_cast<BramelVECell*>(source.get())) {
        if (dynamic_cast<BramelVEParameterCell*>(cell)) {
            parameterCellValueSelected(*cell, picker.value(), picker.section());
        } else if (dynamic_cast<BramelVEUserInterfaceCell*>(cell)) {
            knobCellValueSelected(*cell, picker.value());
        } else if (dynamic_cast<BramelVECategoryCell*>(cell)) {
            categoryCellValueSelected(*cell, picker.value());
        } else if (dynamic_cast<BramelVEVariationCell*>(cell)) {
            variationCellValueSelected(*cell, picker.value());
        }
    }
    // Checked after the handler has run, since the handler may have presented something else,
    // which must then stay open.
    if (presentedViewController() == &picker)
        dismiss(true);
    // The picker is still answering its table's touch: it goes at the next turn of the main loop.
    if (m_picker.get() == &picker)
        MainQueue::async([keep = std::move(m_picker)] {});
}

void BramelVoicingEditorContentViewController::categoryCellValueSelected(BramelVECell& cell, std::int64_t c) {
    if (m_programLayer == nullptr)
        return;
    // The descriptor is a local copy, so the changed category takes effect only when it is written
    // back below; the other fields keep their current values.
    auto d = m_programLayer->GetCurrentProgramDescriptor();
    d.Program.CategoryID =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(c, 0, BramelVECategoryCell::kCount - 1));
    m_programLayer->SetCurrentProgramDescriptor(d);
    cell.updateUI();
}

void BramelVoicingEditorContentViewController::variationCellValueSelected(BramelVECell&, std::int64_t i) {
    if (m_programLayer == nullptr)
        return;
    m_programLayer->LoadProgram(m_programLayer->GetVariationProgramFilter(), static_cast<std::int32_t>(i));
    // A loaded program can affect more than the touched cell, so the whole grid is refreshed
    // rather than that cell alone.
    reloadAll_();
}

// Notifications.

void BramelVoicingEditorContentViewController::macroProgramChanged() {
    if (m_plugin == nullptr)
        return;
    // Takes a snapshot of the control values right after a program change; these become the
    // defaults until the next such change. The vector is resized first, because programs may
    // differ in their number of controls.
    const auto& controller = *m_plugin->plugin->macroController;
    m_defaultValues.resize(controller.getNumControls());
    for (std::size_t i = 0; i < m_defaultValues.size(); ++i)
        m_defaultValues[i] = controller.getControl(i).getValue();
    reloadAll_();
}

void BramelVoicingEditorContentViewController::viewWillAppear(bool) {
    // The view can appear repeatedly. Without this removal each appearance would add another set
    // of observers, and one event would run its handler several times.
    m_observers.removeAll();
    std::weak_ptr<const void> alive = lifetime();
    m_observers.add(vesk::bramel::BramelEventMacroProgramChanged, [this, alive](const auto&) {
        if (!alive.expired())
            macroProgramChanged();
    });
    m_observers.add(vesk::bramel::BramelEventPluginParameterUpdated, [this, alive](const auto&) {
        if (!alive.expired())
            pluginParameterUpdated();
    });
    m_observers.add(vesk::bramel::BramelEventMacroParameterUpdated, [this, alive](const auto&) {
        if (!alive.expired())
            parameterUpdated();
    });
}

// Puts the reason a parameter cell is read only before its help text. The problem "locked" with
// the help "Sets the level" gives "Read only: locked", a blank line, then the help. Empty help
// adds no blank line, and cells without a problem keep the help unchanged.
std::string BramelVoicingEditorContentViewController::cellProblemText(BramelVECell& cell,
                                                                      const std::string& help) {
    const auto* parameterCell = dynamic_cast<const BramelVEParameterCell*>(&cell);
    if (parameterCell == nullptr || parameterCell->problem().empty())
        return help;
    return "Read only: " + parameterCell->problem() + (help.empty() ? "" : "\n\n" + help);
}

void BramelVoicingEditorContentViewController::showGuideBeside(BramelVECell& cell, const std::string& text,
                                                               double w) {
    Label& guide = guideView();
    if (text.empty()) {
        guide.setHidden(true);
        return;
    }
    // The cell's bounds are in its own coordinates, while the guide is placed in those of the
    // grid.
    const Rect f = cell.convertRect(cell.bounds(), &collectionView());
    guide.setText(text);
    // Measured after the text is set, at the fixed width w and with a practically unlimited
    // height, so the result is the height of the wrapped text.
    const Size fit = guide.sizeThatFits({w, 1e6});
    // Starts 5 to the right of the cell and adds 16 to the text height. A cell ending at x = 240
    // with its top at 44, w = 200 and a text height of 60 gives a frame at (245, 44) of 200 by 76.
    guide.setFrame({f.maxX() + 5, f.minY(), w, fit.height + 16});
    guide.setHidden(false);
    // Cells added to the grid after the guide would otherwise cover it.
    collectionView().bringSubviewToFront(guide);
}

} // namespace vesk::voicing
