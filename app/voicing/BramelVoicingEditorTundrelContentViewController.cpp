/*
 * Serves a collection view grid that edits the parameters of one synthesizer, with its pickers,
 * typed values, help bubbles and context menus. In editor modes 0 and 1 an index path is flattened
 * to a position by adding up section row counts, and that position is looked up in
 * validParameterList() to get the parameter number; other modes go to the base class. The filter,
 * the reordering and the row count table must therefore agree, or cells show parameters under the
 * wrong heading. Edits become normalised values that are posted to the plugin or set through the
 * cell. Modulation routes are not cached: m_routes holds just parameter numbers, and the current
 * routing is read from the plugin when asked for.
 */
#include "app/voicing/BramelVoicingEditorTundrelContentViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/hosting/VOApplicationPaths.h"
#include "app/voicing/BramelVEWaveCell.h"
#include "app/voicing/KnobNameFile.h"
#include "app/voicing/VoicingContentSupport.h"
#include "app/voicing/Vpatch.h"
#include "core/param/CParameter.h"
#include "core/pcm/PathResolver.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "tonegen/va/TundrelParameterIndex.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

using namespace orvane::platform::ui;

namespace vesk::voicing {

namespace {

namespace va = vesk::bramel::plugin::va;
using namespace va::param;

constexpr std::int32_t kAssign = va::kAssignFirstIndex;
constexpr std::int32_t kSample = kSubSample;
// The knob and category sections come after the 22 counted parameter sections, so their items do
// not shift the flat position of a parameter. The wave section lies among the parameters, and its
// single item does take up one position.
constexpr long kKnobSection = 22;
constexpr long kCategorySection = 23;
constexpr long kWaveSection = 6;
// Rows of sections 0 to 21, in the order of the filtered and reordered parameter list. Sections
// start at the running sum: section 1 at 11, section 2 at 24, section 6 at 66, section 7 at 67,
// and the total is 548. Hiding, adding or moving a parameter means changing the matching count,
// since one wrong count shifts every later section.
constexpr long kCounts[22] = {11, 13, 13, 13, 13, 3, 1, 10, 7, 20, 4, 32, 7, 80, 7, 80, 64, 2, 12, 3, 3, 150};

bool in(std::int32_t p, std::initializer_list<std::int32_t> list) {
    return std::find(list.begin(), list.end(), p) != list.end();
}
// Both ends are inclusive, so callers pass first + count - 1 as the upper bound.
bool between(std::int32_t p, std::int32_t a, std::int32_t b) {
    return p >= a && p <= b;
}
// The rows of one oscillator, envelope row group or step block.
bool inVco(std::int32_t p, int offset) {
    return p == Vco(0, offset) || p == Vco(1, offset) || p == Vco(2, offset) || p == Vco(3, offset);
}
bool inSteps(std::int32_t p, std::int32_t first) {
    return between(p, first, first + kSteps - 1);
}
// Virtual patch rows: patches 1-8 and 9-16, four rows each; the row's role (kPatchSource .. kPatchDepth).
int vpRole(std::int32_t p) {
    // The two blocks are tested apart because they need not be adjacent. With four rows to a
    // patch, offset 5 in a block gives 5 % 4 = 1, the second row of the second patch.
    constexpr int rows = kPatchesPerBlock * kPatchStride;
    if (between(p, kPatch1, kPatch1 + rows - 1))
        return (p - kPatch1) % kPatchStride;
    if (between(p, kPatch9, kPatch9 + rows - 1))
        return (p - kPatch9) % kPatchStride;
    // Callers compare the role without a separate check, so the value for "no patch row" must
    // differ from the real roles.
    return -1;
}
// Assignment rows: UI source, destination, then the minimum, middle and maximum values.
int assignRow(std::int32_t p) {
    // With five rows to an assignment, offset 7 gives 7 % 5 = 2, the minimum value of the second
    // assignment. Parameters outside the block give -1, which fails the three tests below.
    return between(p, kAssign, va::kAssignLastIndex) ? (p - kAssign) % va::kAssignRowCount : -1;
}
bool isAssignSource(std::int32_t p) {
    return assignRow(p) == 0;
}
bool isAssignDestination(std::int32_t p) {
    return assignRow(p) == 1;
}
bool isAssignValue(std::int32_t p) {
    return assignRow(p) >= 2;
}
// The master effect slots show their type, switch and first two edit values.
constexpr int kShownMasterEffectEdits = 2;
// Covers the tail of a slot, from its third edit value to its last row. The insert effect is not
// in the loop, so its edit values stay visible.
bool isHiddenMasterEffectEdit(std::int32_t p) {
    for (const int type : {kModFxType, kAmbiFxType}) {
        if (between(p, type + kEffectEditValues + kShownMasterEffectEdits,
                    type + va::kEffectSlotParameterCount - 1))
            return true;
    }
    return false;
}
// The UI source of an assignment: 0 none, then the knobs; past kLastOwnKnob the master-effect knobs.
constexpr std::int32_t kLastOwnKnob = 8;
// Knob positions of the synthesizer's panel that choose the master effects.
constexpr std::int32_t kModFxKnob = 10;
constexpr std::int32_t kAmbiFxKnob = 13;
// A knob that chooses no effect gives -1, which the knob handlers take as "no picker to open".
std::int32_t effectTypeOfKnob(std::int32_t knob) {
    return knob == kModFxKnob ? kModFxType : knob == kAmbiFxKnob ? kAmbiFxType : -1;
}
// Grid sections reloaded after an effect type changes (its edit values change with it).
long sectionOfEffectType(std::int32_t p) {
    // The numbers are the grid positions of the three effect sections. parameterCellValueSelected
    // tests just for -1 and then reloads the whole grid.
    return p == kInsertFxType ? 18 : p == kModFxType ? 19 : p == kAmbiFxType ? 20 : -1;
}

// Each title gets its place in the list as its value, starting at 0, and that value becomes the
// parameter's step. In the filter type list HPF is 0 and LPF24 is 3, so reordering titles changes
// what a choice writes.
std::vector<OVEItem> rows(std::initializer_list<const char*> titles) {
    std::vector<OVEItem> items;
    std::int64_t v = 0;
    for (const char* t : titles)
        items.push_back({t, v++});
    return items;
}

// A leading run of digits as a number (saturating; -1 when there is none).
long long leadingNumber(const std::string& s) {
    long long n = -1;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        // Capping at 2^40 on each digit keeps the next multiplication by ten well inside long
        // long, however long the digit run is. The start value -1 counts as 0 for the first digit,
        // so "0 Kit" gives 0 and "Kit" stays at -1.
        n = std::min<long long>((n < 0 ? 0 : n) * 10 + (c - '0'), 1LL << 40);
    }
    return n;
}

} // namespace

BramelVoicingEditorTundrelContentViewController::BramelVoicingEditorTundrelContentViewController(
    FlowLayout layout)
    : BramelVoicingEditorContentViewController(layout) {
    // Patch numbers count from 1 and run through both blocks.
    for (std::int32_t n = 1; n <= 2 * kPatchesPerBlock; ++n) {
        const auto t = static_cast<std::int32_t>(Vpatch::targetParameterOfPatch(n));
        // A route is a target row and the depth row that belongs to it. For a patch the depth
        // directly follows the target, hence t + 1.
        m_routes.push_back({t, t + 1});
    }
    // The LFO routes come last on purpose of lookup order: modulationInfoForParam takes the first
    // match, so a patch wins over an LFO aimed at the same parameter.
    m_routes.push_back({kLfo1Target, kLfo1Depth});
    m_routes.push_back({kLfo2Target, kLfo2Depth});
}

// Hands out a borrowed pointer that is null without a plugin; ownership stays with the object
// behind plugin().
VEPlugin* BramelVoicingEditorTundrelContentViewController::controllable_() const {
    return plugin() != nullptr ? plugin()->plugin.get() : nullptr;
}

long BramelVoicingEditorTundrelContentViewController::numberOfSections(CollectionView& view) {
    (void)view;
    return editorMode() == 0 || editorMode() == 1 ? kSections : 1;
}

// The one source of row counts, used both by the view and by the flat position sum, so the two
// cannot disagree. Without a plugin every section is empty.
long BramelVoicingEditorTundrelContentViewController::itemsIn_(long section) const {
    if (plugin() == nullptr)
        return 0;
    if (section >= 0 && section < 22)
        return kCounts[section];
    // Seven knobs are left out, as in the knob lists of the picker and the context menu. A count
    // of 20 gives 13 items, and 7 or fewer give none rather than a negative number.
    if (section == kKnobSection)
        return std::max<long>(0, numberOfUIKnobs() - 7);
    if (section == kCategorySection)
        return 1;
    return 0;
}

long BramelVoicingEditorTundrelContentViewController::numberOfItems(CollectionView& view, long section) {
    if (plugin() == nullptr)
        return 0;
    if (editorMode() == 0 || editorMode() == 1)
        return itemsIn_(section);
    return BramelVoicingEditorContentViewController::numberOfItems(view, section);
}

std::string BramelVoicingEditorTundrelContentViewController::headerTitle(long section) {
    if (editorMode() != 0 && editorMode() != 1)
        return BramelVoicingEditorContentViewController::headerTitle(section);
    // The order must match kCounts, the section numbers in sizeForItemAtIndexPath and the jump
    // table. The array is sized by kSections, so a missing title would leave a null pointer that
    // cannot be turned into a string.
    static const char* const titles[kSections] = {
        "Voice/VCO",
        "VCO1",
        "VCO2",
        "VCO3",
        "VCO4",
        "Noise",
        "Sub Osc: Sample",
        "Sub Osc: Param",
        "Filter/Amp",
        "Envelopes",
        "Arp",
        "Arp Details",
        "LFO 1",
        "LFO 1 Details",
        "LFO 2",
        "LFO 2 Details",
        "V. Patches (1-8)",
        "Misc",
        "FX 1",
        "FX 2 (Mod Fx)",
        "FX 3 (Amb Fx)",
        "Macro Assign",
        "UI Parameters (Tweak to check how the public params behave)",
        "Category"};
    return section >= 0 && section < kSections ? titles[section] : std::string();
}

// The result selects both the kind of cell to dequeue and the branch of cellForItem that fills it,
// so a new kind needs a branch there too.
std::int32_t BramelVoicingEditorTundrelContentViewController::editorCellType(std::int32_t mode,
                                                                             long section) {
    if (mode != 0 && mode != 1)
        return BramelVoicingEditorContentViewController::editorCellType(mode, section);
    if (section == kWaveSection)
        return kInfoViewer;
    if (section == kKnobSection)
        return kUserInterface;
    if (section == kCategorySection)
        return kCategorySelector;
    return kParameterEditor;
}

std::int32_t
BramelVoicingEditorTundrelContentViewController::localParamIndexOfIndexPath(const IndexPath& path) const {
    // Row 3 of section 2 is 3 + 11 + 13 = 27. The knob and category sections give positions from
    // 548 up, which is why callers compare the result with the list size before using it.
    long l = path.row;
    for (long s = 0; s < path.section; ++s)
        l += itemsIn_(s);
    return static_cast<std::int32_t>(l);
}

std::int32_t BramelVoicingEditorTundrelContentViewController::parameterAt(const IndexPath& path) const {
    const std::int32_t l = localParamIndexOfIndexPath(path);
    const auto& list = validParameterList();
    // A position outside the list gives -1 instead of reading past its end.
    return l >= 0 && l < static_cast<std::int32_t>(list.size()) ? list[static_cast<std::size_t>(l)] : -1;
}

Size BramelVoicingEditorTundrelContentViewController::sizeForItemAtIndexPath(const IndexPath& path) {
    const double w = collectionView().bounds().width();
    // Widths are a fraction of the line less 2 for the gap, so a group of related rows fills whole
    // lines. The 13 rows of an oscillator share one line, step sections put 16 on a line, and the
    // assignment section puts 15 there, which is three assignments of five rows.
    switch (path.section) {
    case 1:
    case 2:
    case 3:
    case 4:
        return {w / 13 - 2, 120};
    case 6:
        return {w, 140};
    case 9:
        // Envelope rows come in groups of five whose first cell is twice as wide. One group takes
        // 1/6 + 4/12 = 1/2 of the width, so two envelopes fit on a line and the 20 rows take two
        // lines.
        return {path.row % 5 == 0 ? w / 6 - 2 : w / 12 - 2, 120};
    case 11:
    case 13:
    case 15:
        return {w / 16 - 2, 120};
    case 21:
        return {w / 15 - 2, 120};
    case 23:
        return {w - 2, 120};
    default:
        return {w / 12 - 2, 120};
    }
}

// Decides what enters the grid, so each change here must be matched in kCounts.
bool BramelVoicingEditorTundrelContentViewController::shouldParameterDisplay(std::int32_t p) {
    if (content::nameOf(controllable_(), p) == "N/A")
        return false;
    // The two master effect switches are hidden from the grid; processParameterValidation is the
    // place that sets them to 1.
    if (in(p, {kMidiPitchbend, kMidiModWheel, kMidiDamper, kSubOldSample, kModFxType + kEffectSwitch,
               kAmbiFxType + kEffectSwitch}))
        return false;
    if (isHiddenMasterEffectEdit(p))
        return false;
    // Cuts the list after the assignments in use. With 30 of them that leaves 150 assignment rows,
    // the last entry of kCounts.
    return p < kAssign + 5 * numAssigns();
}

// Collects pairs of a parameter and the anchor row it belongs with, then applies them in one go.
// Parameter numbers do not follow the layout of the grid, so this is what brings related rows into
// one section. Several pairs share an anchor, so keep their relative order when adding to a group.
void BramelVoicingEditorTundrelContentViewController::reorderParams() {
    std::vector<std::pair<std::int32_t, std::int32_t>> moves;
    for (std::int32_t a : {kArpSwitch, kArpType, kArpSpeed, kArpGate})
        moves.emplace_back(a, kArpActive1);
    const std::int32_t egs[] = {kFilterEgAttack, kAmpEgAttack, kEg3Attack, kEg4Attack};
    // The four delays have consecutive numbers apart from their envelopes. Step e pairs each with
    // its own attack row, so e = 1 joins the second delay to the amplifier envelope.
    for (std::int32_t e = 0; e < 4; ++e)
        moves.emplace_back(kFilterEgDelay + e, egs[e]);
    moves.insert(moves.end(), {{va::kOversamplingIndex, kVco1}, {kPitchbendRange, va::kInstLevelIndex}});
    // Twelve rows are moved, but shouldParameterDisplay drops kSubOldSample. The eleven left are
    // the 1 row of section 6 and the 10 of section 7, with kSubSample first because section 6
    // shows the wave.
    for (std::int32_t a : {kSubSample, kSubSwitch, kSubLoopOn, kSubSnapOn, kSubReverse, kSubStart, kSubLength,
                           kSubLoopStart, kSubFade, kSubSemi, kSubLevel, kSubOldSample})
        moves.emplace_back(a, kFilterMode);
    // Phase, phase random, warp and warp depth are numbered by kind, four oscillators in a row,
    // while the grid goes by oscillator. For q = 2 the third entry of each kind is sent to the
    // ratio row of the third oscillator.
    for (std::int32_t q = 0; q < kVcoCount; ++q)
        for (std::int32_t a : {kVco1Phase + q, kVco1PhaseRand + q, kVco1Warp + q, kVco1WarpDepth + q})
            moves.emplace_back(a, Vco(q, kVcoRatio));
    for (std::int32_t a = kLfo1; a <= kLfo1 + kLfoLastRow; ++a)
        moves.emplace_back(a, kLfo1Active1);
    for (std::int32_t a = kLfo2; a <= kLfo2 + kLfoLastRow; ++a)
        moves.emplace_back(a, kLfo2Active1);
    applyMoves(moves);
}

// Returns the cell type and a number of positions, with -1 for no fixed number. Type 1 is a
// bipolar row, 2 a row chosen from a list, and 0 the rest. The first matching test wins, so a row
// must not fit two groups.
std::pair<std::int64_t, std::int32_t>
BramelVoicingEditorTundrelContentViewController::cellTypeOf(std::int32_t p) {
    const int role = vpRole(p);
    // Bipolar rows (centre 0).
    if (in(p, {kTranspose, kFineTune, kFilterEgInt, kFilterKeyTrack, kLfo1Depth, kLfo2Depth, kSubSemi}) ||
        inVco(p, kVcoTune) || inVco(p, kVcoCoarse) || inVco(p, kVcoDetunePitch) || inVco(p, kVcoDetunePan) ||
        inSteps(p, kArpNote1) || inSteps(p, kLfo1Skew1) || inSteps(p, kLfo2Skew1) || role == kPatchDepth)
        return {1, -1};
    // Rows chosen from a list.
    if (in(p, {kLfo1Target, kLfo2Target, kSample, kInsertFxType, kModFxType, kAmbiFxType}) ||
        inSteps(p, kLfo1Shape1) || inSteps(p, kLfo2Shape1) ||
        (role >= kPatchSource && role <= kPatchTarget) || isAssignSource(p) || isAssignDestination(p))
        return {2, -1};
    // Switches with a fixed number of positions.
    if (p == kVcoModType)
        return {0, 3};
    if (p == kVcoModMode)
        return {0, 5};
    // Six and, for the filter type, four positions equal the lengths of the lists that
    // pickerListFor offers for these rows, so they must change together.
    if (inVco(p, kVcoWave))
        return {0, 6};
    if (p == kFilterType || between(p, kVco1Warp, kVco1Warp + kVcoCount - 1))
        return {0, 4};
    if (p == va::kOversamplingIndex)
        return {0, 2};
    return {0, -1};
}

// Fills a dequeued cell according to its kind. Such a cell may still carry values from another
// item, so a branch sets what its kind depends on, and updateUI comes last so that it draws from
// the complete state.
std::shared_ptr<CollectionViewCell>
BramelVoicingEditorTundrelContentViewController::cellForItem(CollectionView& view, const IndexPath& path) {
    if ((editorMode() != 0 && editorMode() != 1) || plugin() == nullptr)
        return BramelVoicingEditorContentViewController::cellForItem(view, path);
    const std::int32_t kind = editorCellType(editorMode(), path.section);
    auto cell = dequeueEditorCell(kind);
    // The cell gets a weak reference, so it does not keep the controller alive. The controller
    // itself must be owned by a shared pointer, or shared_from_this throws.
    cell->setDelegate(std::weak_ptr<BramelVECellDelegate>(
        std::dynamic_pointer_cast<BramelVECellDelegate>(shared_from_this())));
    cell->setEnabled(true);
    VEPlugin* p = controllable_();
    switch (kind) {
    case kUserInterface: {
        const std::int32_t knob = uiKnobIndexForItem(path);
        cell->setAssignIndex(knob);
        cell->setIndex(static_cast<std::int32_t>(path.row));
        // This is -1 for knobs that choose no effect; for the two that do, knobCellSelected passes
        // the number on to the picker.
        cell->setParameter(effectTypeOfKnob(knob));
        cell->setPlugin(p);
        cell->setProgramLayer(programLayer());
        cell->setUilayer(uilayer());
        cell->updateUI();
        break;
    }
    case kInfoViewer:
        cell->setPlugin(p);
        // The parameter is fixed rather than looked up from the path, and updateWaveCells_
        // recognises wave cells by it.
        cell->setParameter(kSample);
        cell->setCellType(2);
        cell->updateUI();
        break;
    case kCategorySelector:
        cell->setProgramLayer(programLayer());
        cell->updateUI();
        break;
    default: {
        const std::int32_t parameter = parameterAt(path);
        if (parameter >= 0) {
            cell->setParameter(parameter);
            std::int32_t depth = -1;
            float value = 0;
            // depth receives the number of the parameter that holds the modulation depth, or -1
            // when nothing is routed here. It is passed on in both cases, so a reused cell loses
            // an old mark; the value is passed just when there is a route.
            cell->setModulated(modulationInfoForParam(parameter, &depth, &value));
            cell->setModulationIndex(depth);
            if (depth >= 0)
                cell->setModulationValue(value);
            const auto& defaults = defaultValues();
            // The list of defaults can be shorter than the parameter range, in which case 0 is
            // used.
            cell->setDefaultValue(parameter < static_cast<std::int32_t>(defaults.size())
                                      ? defaults[static_cast<std::size_t>(parameter)]
                                      : 0.0f);
            const auto [type, valid] = cellTypeOf(parameter);
            cell->setCellType(type);
            cell->setValidMaxResolution(valid);
        } else {
            cell->setParameter(0);
        }
        cell->setPlugin(p);
        cell->setUilayer(uilayer());
        cell->updateUI();
        break;
    }
    }
    return cell;
}

// Starts the periodic work of a wave cell as it comes into view; didEndDisplayingCell stops it
// again, so the two must stay paired. The cast leaves other kinds of cell alone.
void BramelVoicingEditorTundrelContentViewController::willDisplayCell(CollectionView&,
                                                                      CollectionViewCell& cell,
                                                                      const IndexPath&) {
    if (auto* wave = dynamic_cast<BramelVEWaveCell*>(&cell))
        wave->startUpdating();
}

void BramelVoicingEditorTundrelContentViewController::didEndDisplayingCell(CollectionView&,
                                                                           CollectionViewCell& cell,
                                                                           const IndexPath&) {
    if (auto* wave = dynamic_cast<BramelVEWaveCell*>(&cell))
        wave->stopUpdating();
}

long BramelVoicingEditorTundrelContentViewController::sectionOfJump(std::int32_t jump) {
    // Maps a jump number to a section: 4 goes to the virtual patches, 5 to the first effect, 6 to
    // the assignments, 8 to the filter, 9 and 10 to the LFOs, and the rest to the top. The bound
    // of 10 below must grow with the table.
    static constexpr long sections[] = {0, 0, 0, 0, 16, 18, 21, 0, 8, 12, 14};
    return jump >= 0 && jump <= 10 ? sections[jump] : -1;
}

void BramelVoicingEditorTundrelContentViewController::scrollTo(std::int32_t jump) {
    const long section = sectionOfJump(jump);
    if (section < 0)
        return;
    collectionView().scrollToItem({section, 0}, CollectionScrollPosition::Top, false);
}

// Modulation.

std::int64_t BramelVoicingEditorTundrelContentViewController::routedParameter_(std::int32_t t) const {
    // Turns the current step of a target row into the parameter it modulates. The table is
    // searched by value and not by position, since a row's value need not equal its index. Both an
    // unknown step and a destination without a parameter give -1.
    const std::int32_t step = content::macroStep(controllable_(), t);
    for (const auto& row : Vpatch::vpatchDestinations()) {
        if (row.value == static_cast<std::uint64_t>(step))
            return row.map == VpatchDestination::kNoParameter ? -1 : row.map;
    }
    return -1;
}

// Asks the destination table alone, so the answer does not depend on whether a route to the
// parameter exists now.
bool BramelVoicingEditorTundrelContentViewController::isModulatableParameter(std::int32_t p) const {
    const auto table = Vpatch::vpatchDestinations();
    return std::any_of(table.begin(), table.end(), [p](const VpatchDestination& d) { return d.map == p; });
}

// Returns the target rows of all routes that point at the parameter, patches first and LFOs after
// them. The menu uses these numbers to edit or remove a single route.
std::vector<std::int32_t>
BramelVoicingEditorTundrelContentViewController::modulationSourceFor(std::int32_t p) const {
    std::vector<std::int32_t> targets;
    if (plugin() == nullptr)
        return targets;
    for (const auto& route : m_routes)
        if (routedParameter_(route[0]) == p)
            targets.push_back(route[0]);
    return targets;
}

// Reports the first route in m_routes that reaches the parameter: if patch 3 and LFO 1 both do,
// the depth of patch 3 is given. Either output pointer may be null. Without a route the outputs
// are set to -1 and 0, so callers need not initialise them.
bool BramelVoicingEditorTundrelContentViewController::modulationInfoForParam(std::int32_t p,
                                                                             std::int32_t* depthIndex,
                                                                             float* value) const {
    if (plugin() != nullptr) {
        for (const auto& route : m_routes) {
            if (routedParameter_(route[0]) != p)
                continue;
            if (depthIndex)
                *depthIndex = route[1];
            if (value)
                *value = content::macroValue(controllable_(), route[1]);
            return true;
        }
    }
    if (depthIndex)
        *depthIndex = -1;
    if (value)
        *value = 0;
    return false;
}

// Pickers.

std::vector<OVESection>
BramelVoicingEditorTundrelContentViewController::sampleList(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<OVESection> sections;
    // The error code overloads report a failure instead of throwing. A missing or unreadable
    // folder gives an empty list, and parameterCellSelected then opens no picker.
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return sections;
    std::vector<fs::path> directories;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        directories.push_back(it->path());
    // The file system's order differs between systems: the list goes by name.
    std::sort(directories.begin(), directories.end());
    // Requires a number, at least one other character and then the extension, in upper or lower
    // case. "12 Kick.WAV" matches, while "12.wav" does not, because nothing stands between the
    // number and the final extension. Being static, the expression is compiled once.
    static const std::regex file(R"(^\d+\D.*\.(wav|aif|aiff)$)", std::regex::icase);
    for (const fs::path& dir : directories) {
        const std::string name = dir.filename().string();
        // The folder's number becomes the section value, which is later posted as the sample
        // package. Folders without a leading number are skipped.
        const long long n = leadingNumber(name);
        if (n < 0 || !fs::is_directory(dir, ec))
            continue;
        std::vector<OVEItem> items;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string f = it->path().filename().string();
            if (!std::regex_match(f, file))
                continue;
            const long long s = leadingNumber(f);
            // The number in the file name is the item's value. A number such as 40000 is left out,
            // not clamped, so it cannot stand for another sample.
            if (s >= 0 && s < 32768)
                items.push_back({f, s});
        }
        // Sorts by number, so "9 Snare" comes before "10 Kick", which sorting by name would
        // reverse. Files with the same number keep the order in which the directory listed them.
        std::stable_sort(items.begin(), items.end(),
                         [](const OVEItem& a, const OVEItem& b) { return a.value < b.value; });
        // Sections keep the name order of the folders, so "10 B" stands before "2 A". The number
        // is limited to the 32-bit range because parameterCellValueSelected narrows it to that
        // type.
        sections.push_back(
            {name, std::move(items), static_cast<std::int64_t>(std::min<long long>(n, INT32_MAX))});
    }
    return sections;
}

// Gives the choices for a parameter, or an empty list for one that is not picked from a list. The
// value of an item is the parameter step it stands for, and parameterCellValueSelected turns it
// back into a normalised value.
std::vector<OVESection> BramelVoicingEditorTundrelContentViewController::pickerListFor(std::int32_t p) {
    VEPlugin* plugin = controllable_();
    const int role = vpRole(p);
    if (inVco(p, kVcoWave))
        return {{"Source", rows({"Triangle", "Saw", "Square", "Pulse", "Sine", "Sine135"}), std::nullopt}};
    if (p == kFilterType)
        return {{"Source", rows({"HPF", "BPF", "LPF12", "LPF24"}), std::nullopt}};
    if (inSteps(p, kLfo1Shape1) || inSteps(p, kLfo2Shape1))
        return {{"LFO Shape",
                 rows({"Tri Up/Down", "Tri Down/Up", "Saw Up", "Saw Down", "Squ Up", "Squ Down",
                       "Sample Hold", "Flat", "Envelope"}),
                 std::nullopt}};
    if (role == kPatchSource || role == kPatchControl) {
        std::vector<OVEItem> items;
        for (const auto& s : Vpatch::vpatchSources())
            items.push_back({s.title, s.value});
        return {{"Source", std::move(items), std::nullopt}};
    }
    if (role == kPatchTarget || p == kLfo1Target || p == kLfo2Target) {
        std::vector<OVEItem> items;
        for (const auto& d : Vpatch::vpatchDestinations())
            items.push_back({d.title, static_cast<std::int64_t>(d.value)});
        return {{"Target", std::move(items), std::nullopt}};
    }
    if (p == kInsertFxType) {
        // The number beside a title is the step that gets written, not the place in the list:
        // "DI/Driver" is 36 although it follows 27. Keep the numbers when sorting or adding
        // titles.
        std::vector<OVEItem> items{{"Bypass", 0},
                                   {"3-Band Piano EQ", 1},
                                   {"EP Effect", 2},
                                   {"Organ Effect", 3},
                                   {"4-Band Clav EQ", 4},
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
                                   {"Amp Simulator", 17},
                                   {"Chorus/Flanger", 18},
                                   {"EP Chorus", 19},
                                   {"Marquin Chorus", 20},
                                   {"Marquin Phase", 21},
                                   {"Marquin Ensemble", 22},
                                   {"EP Small Phaser", 23},
                                   {"EP Orange Phaser", 24},
                                   {"Tremolo", 25},
                                   {"Auto Pan", 26},
                                   {"Ring Mod", 27},
                                   {"DI/Driver", 36}};
        return {{"Effect", std::move(items), std::nullopt}};
    }
    if (p == kModFxType)
        return {{"Effect", fx2List(), std::nullopt}};
    if (p == kAmbiFxType)
        return {{"Effect", fx3List(), std::nullopt}};
    if (isAssignSource(p)) {
        std::vector<OVEItem> items;
        // With no UI layer the count is 0, so the loop below ends at -8 and never runs. That is
        // what keeps its uses of uilayer() from touching a null pointer.
        const std::int32_t count = uilayer() != nullptr ? uilayer()->GetKnobCount() : 0;
        // A count of 20 offers knobs 0 to 12. Those past 8 carry a warning sign because
        // processParameterValidation clears assignments that use them.
        for (std::int32_t j = 0; j <= count - 8; ++j)
            items.push_back({(j > 8 ? "\U0001F6AB " : "") + uilayer()->GetKnobInfo(j).name, j});
        return {{"UI Macro", std::move(items), std::nullopt}};
    }
    if (isAssignDestination(p)) {
        std::vector<OVEItem> items{{"No Assign", 0}};
        // Destination values are the parameter number plus one, since 0 is "No Assign"; parameter
        // 11 is offered as 12. The loop ends at parameter kModFxType - 1, so the master effects
        // are not offered as destinations.
        for (std::int32_t i = 1; i <= kModFxType; ++i) {
            const std::string name = content::nameOf(plugin, i - 1);
            if (name != "N/A")
                items.push_back({name, i});
        }
        return {{"Macro Dest", std::move(items), std::nullopt}};
    }
    if (p == kSample)
        return sampleList(vesk::bramel::PCM::PathResolver::ResolveTundrelPath());
    return {};
}

void BramelVoicingEditorTundrelContentViewController::parameterCellSelected(BramelVECell& cell) {
    const std::int32_t p = cell.parameter();
    auto list = pickerListFor(p);
    // No choices means that the row has no picker, so the tap is ignored.
    if (list.empty())
        return;
    auto picker = std::make_shared<OVETableViewController>(std::move(list), p);
    VEPlugin* plugin = controllable_();
    // The cell holds a normalised value, while picker items carry whole numbers, so it is
    // quantised first to preselect the current item.
    picker->setValue(CParameter::QuantizeToInt(
        cell.value(), content::steps(plugin, isAssignDestination(p) ? kAssign + 1 : p), 0));
    // Sample numbers can repeat from one package to the next, so the package is needed as the
    // section to find the right item.
    if (p == kSample)
        picker->setSection(CParameter::Quantize(content::macroValue(plugin, kSubSamplePackage),
                                                kSubSamplePackagePositions, 0));
    presentPicker(picker, cell, {300, 300}, p == kSample);
}

void BramelVoicingEditorTundrelContentViewController::parameterCellValueSelected(BramelVECell& cell,
                                                                                 std::int64_t value,
                                                                                 std::int64_t section) {
    const std::int32_t p = cell.parameter();
    VEPlugin* plugin = controllable_();
    const float v =
        CParameter::RegulateFromInt(static_cast<std::int32_t>(value), content::steps(plugin, p), 0);
    cell.setValue(v);
    // A sample is identified by its package and its number together. The reset is posted first,
    // then the package, and the sample value is set once more so that it is the last write, made
    // with the new package in place.
    if (p == kSample) {
        content::post(plugin, kSubSampleReset, 0.0f);
        content::post(
            plugin, kSubSamplePackage,
            CParameter::RegulateFromInt(static_cast<std::int32_t>(section), kSubSamplePackagePositions, 0));
        cell.setValue(v);
    }
    // A new effect type changes the edit values shown beside it, so the cells have to be built
    // again. The reload is delayed, and the insert effect gets the longer wait of 0.55 against
    // 0.15.
    if (sectionOfEffectType(p) >= 0)
        later(p == kInsertFxType ? 0.55 : 0.15, [this] { reloadGrid(); });
}

// Opens a picker for the two knobs that choose a master effect and ignores the others. The step
// count comes from the effect type parameter, so the quantised value matches the item numbers.
void BramelVoicingEditorTundrelContentViewController::knobCellSelected(BramelVECell& cell) {
    const std::int32_t knob = cell.assignIndex();
    const std::int32_t p = effectTypeOfKnob(knob);
    if (p < 0)
        return;
    auto picker = std::make_shared<OVETableViewController>(
        std::vector<OVESection>{{"Effect", knob == kModFxKnob ? fx2List() : fx3List(), std::nullopt}},
        cell.parameter());
    picker->setValue(CParameter::QuantizeToInt(cell.value(), content::steps(controllable_(), p), 0));
    presentPicker(picker, cell, {170, 300});
}

// Uses the same effect type and step count as knobCellSelected, so the chosen number converts back
// on the scale on which it was offered.
void BramelVoicingEditorTundrelContentViewController::knobCellValueSelected(BramelVECell& cell,
                                                                            std::int64_t value) {
    const std::int32_t p = effectTypeOfKnob(cell.assignIndex());
    if (p < 0)
        return;
    cell.setValue(
        CParameter::RegulateFromInt(static_cast<std::int32_t>(value), content::steps(controllable_(), p), 0));
}

// Redraws the visible wave cells, found by the sample parameter that cellForItem gives them.
void BramelVoicingEditorTundrelContentViewController::updateWaveCells_() {
    for (const auto& path : collectionView().indexPathsForVisibleItems())
        if (auto c = visibleCell(path); c && c->parameter() == kSample)
            c->updateUI();
}

void BramelVoicingEditorTundrelContentViewController::parameterCellValueChanged(BramelVECell& cell) {
    // The range test relies on the numbering of the sub oscillator: parameters from reverse to
    // loop start must stay consecutive, as each affects what the wave cell shows.
    if (between(cell.parameter(), kSubReverse, kSubLoopStart))
        updateWaveCells_();
}

// Converts text typed in a row's displayed unit to a normalised value; on a row shown from 0 to
// 10, "7.5" gives 0.75. The first matching group wins. The result may lie outside 0 to 1, and the
// caller clamps it.
float BramelVoicingEditorTundrelContentViewController::typedValue(std::int32_t p, const std::string& text) {
    VEPlugin* plugin = controllable_();
    const float c = content::typedFloat(text);
    const std::int32_t i = content::typedInt(text);
    const std::int32_t n = content::steps(plugin, p);
    const int role = vpRole(p);
    // Rows shown 0 to 10.
    if (in(p, {kArpGate, kPortamento, kVcoDetune, kVcoSpread, kFilterCutoff, kFilterPeak, kLfo1Speed,
               kLfo2Speed}) ||
        inVco(p, kVcoLevel) || inVco(p, kVcoModDepth) || between(p, kNoiseLevel, kNoiseCutoff) ||
        between(p, kAmpLevel, kEgLastRow) || inSteps(p, kLfo1Depth1) || inSteps(p, kLfo2Depth1) ||
        between(p, kVco1WarpDepth, kVco1WarpDepth + kVcoCount - 1) || isAssignValue(p))
        return c * 0.1f;
    // The last argument is the lowest whole number the row can show. Voices count from 1, while
    // transpose starts at -24 and the cent rows below at -100.
    if (p == kVoiceCount)
        return CParameter::RegulateFromInt(i, n, 1);
    if (p == kTranspose)
        return CParameter::RegulateFromInt(i, n, -24);
    if (p == kFineTune || inVco(p, kVcoTune))
        return CParameter::RegulateFromInt(i, n, -100);
    // Semitones with two decimals.
    if (inVco(p, kVcoCoarse) || p == kSubSemi)
        return CParameter::RegulateFromInt(static_cast<std::int32_t>(c * 100), n, -2400);
    // Bipolar rows shown -10 to 10.
    if (inVco(p, kVcoDetunePitch) || inVco(p, kVcoDetunePan) ||
        in(p, {kFilterEgInt, kFilterKeyTrack, kLfo1Depth, kLfo2Depth}) || inSteps(p, kLfo1Skew1) ||
        inSteps(p, kLfo2Skew1) || role == kPatchDepth) {
        // Works in hundredths from -1000 to 1000. A step of 0.001 gives 2 / 0.001 + 1.5, cut to
        // 2001: one more position than there are steps, with the half there for rounding. That
        // equals the fallback for rows without a step. A typed 5 becomes 500, three quarters of
        // the way up.
        const float s = content::describe(plugin, p).step;
        const auto bipolar = static_cast<std::int32_t>(s > 0 ? 2 / s + 1.5f : 2001);
        return CParameter::RegulateFromInt(static_cast<std::int32_t>(c * 100), bipolar, -1000);
    }
    if (between(p, kVco1Phase, kVco1PhaseRand + kVcoCount - 1))
        return CParameter::RegulateFromInt(i, n, 0);
    // Inverts a fourth-power curve in which the full value stands for 25. Typing 25 gives 1, and
    // 1.5625 gives the fourth root of 0.0625, which is 0.5. Zero and negative input return 0
    // directly, because a fractional power of a negative number is not a number.
    if (between(p, kFilterEgDelay, kFilterEgDelay + 3))
        return c > 0 ? std::pow(c * 0.04f, 0.25f) : 0.0f;
    // These rows are typed in percent, so 50 gives 0.5.
    if (in(p, {kSubStart, kSubLength, kSubLoopStart, kSubFade}))
        return c * 0.01f;
    // Rows without a rule of their own take the number as the normalised value itself.
    return c;
}

void BramelVoicingEditorTundrelContentViewController::parameterChangedViaTextEdit(BramelVECell& cell,
                                                                                  const std::string& text) {
    const std::int32_t p = cell.parameter();
    // Typing 12 on a row shown from 0 to 10 yields 1.2, which is limited to 1 before it is posted.
    content::post(controllable_(), p, std::clamp(typedValue(p, text), 0.0f, 1.0f));
    // The cell is captured by reference and may be destroyed before the delay ends. The weak token
    // tells whether the reference still holds, and the cell is not touched otherwise.
    std::weak_ptr<const void> alive = cell.lifetime();
    later(0.1, [this, &cell, alive, p] {
        if (!alive.expired())
            cell.updateUI();
        if (between(p, kSubStart, kSubLoopStart))
            updateWaveCells_();
    });
}

// Help texts.

std::string BramelVoicingEditorTundrelContentViewController::helpText(std::int32_t p, int* placement) {
    // Placement tells veCellHovered where to put the bubble: 0 to the right of the cell, 1 to the
    // left, 2 above it. An empty text means that there is no help for the parameter.
    int where = 0;
    std::string text;
    // A row that exists once has its own case label. Rows repeated for the four oscillators are
    // matched in the default branch by offset, so one text serves all four.
    auto of4 = [p](std::int32_t offset) { return inVco(p, offset); };
    switch (p) {
    case kAllocMode:
        text = "Key Trigger\n\nPoly, Mono Legato, Mono.";
        break;
    case kVoiceCount:
        text = "Max voices\n\nBecause this synth has to run on cheap device, this param should be configured "
               "carefully.";
        break;
    case kPortamento:
        text = "Portamento\n\nPortamento time.";
        break;
    case kTranspose:
        text = "Transpose\n\nSemitone.";
        break;
    case kFineTune:
        text = "Fine Tune\n\n+/- 100 cents";
        break;
    case kVcoDetune:
        text = "VCO Detune\n\nlets you organize the pitch deviations of the 4 VCOs to get chorus/unison "
               "effect. Actual pitch deviation will be "
               "calculated with the D.Pitch param in each VCO.";
        break;
    case kVcoSpread:
        text = "VCO Spread\n\nlets you organize the spacial destribution of the 4 VCOs. Actual panning will "
               "be calculated with the D.Pan param in "
               "each VCO.";
        break;
    case kVcoAnalog:
        text = "Analog\ncontrols the probability of the pitch randomness in each voice.";
        break;
    case kVcoModType:
        text = "VCO Mod Type\n\n{Off,VPM,Ring} use this param to get FM/AM synth-like response from the "
               "synth. The carrier/modulator connection "
               "is determined in the VCO Mod Mode param.";
        break;
    case kVcoModMode:
        text = "VCO Mod Mode\n{Half,Single,Double,Mix,Stack} this works like the algorithm parameter of an "
               "FM synthesizer: it decides which "
               "VCOs modulate which.";
        break;
    case kSample:
        // The naming pattern shown here has to stay in step with the one sampleList accepts, and
        // the folder is the same one the picker reads.
        text = "Sub osc Wave\n\nThe samples can be listed here should be located at\n" +
               vesk::bramel::PCM::PathResolver::ResolveTundrelPath() +
               "/\n{PACKAGE_NUMBER} Name/{SAMPLE_NUMBER} Name.wav/aif/aiff.";
        where = 2;
        break;
    case va::kInstLevelIndex:
        text = "Inst Level\n\nThis is an UI parameter, you cannot assign any macro.\nBe aware that this is "
               "the level control of the input of Fx2. "
               "Because Fx 2 and 3 looks like the outside effect, Fx 2 input level (aka Fx1 output level) "
               "should be the output level of the "
               "instrument.";
        break;
    default:
        if (of4(kVcoSwitch))
            text = "VCO On/Off\n\nturn on/off VCO.";
        else if (of4(kVcoWave))
            text = "Waveform\n\nTriangle,Saw,Square,75% Pulse, Sine.";
        else if (of4(kVcoRatio))
            text = "VCO Ratio\n\nThis is kinda scale parameter. 1.0 is the normal pitch. 0.75 is 5th deg "
                   "down. 2, 4, 8, 16 are 1, 2,3, 4 oct up "
                   "respectively. 1.5, 3, 6, 12, 24 are 5th deg-oct up respectively.";
        else if (of4(kVcoTune))
            text = "VCO Tune\n\n-100/+100 cent.";
        else if (of4(kVcoCoarse))
            text = "VCO Coarse\n\nis a pitch parameter. Use this to control the pitch linearly. The range is "
                   "-2/+2 oct";
        else if (of4(kVcoDetunePitch))
            text = "VCO Detune Pitch\n\nshould be used to control the relative detune-ness of the sound. "
                   "Conducted by VCO Detune. +/- 200 cents max";
        else if (of4(kVcoDetunePan))
            text = "VCO Detune Pan\n\nshould be used to control the relative spread-ness of the sound. "
                   "Conducted by VCO Spread.";
        else if (of4(kVcoLevel))
            text = "VCO Level\n";
        else if (of4(kVcoModDepth)) {
            text = "VCO Mod Depth\n\nLevel/Intensity param of the signal in between carrier and modulator. "
                   "Works only when you use VCO Mod (VPM/Ring)";
            where = 1;
        } else if (between(p, kVco1Warp, kVco1Warp + kVcoCount - 1))
            text = "VCO Warp\n\nthis is a set of the algorithms to get the waveform distorted. Sync resets "
                   "the osc phase forcely when reaching to "
                   "the end. PWM is PW-like. Quantize quantizes the osc output which adds a hint of digital "
                   "harsh noise. Extreme settings make the "
                   "waveform just a pulse.";
        else if (between(p, kVco1WarpDepth, kVco1WarpDepth + kVcoCount - 1))
            text = "Warp Depth\n\n[Sync] controls the speed of the wave reader. [PWM] controls pulse width "
                   "of the wave. [Quantize] controls the "
                   "bitdepth of the wave output";
        else if (between(p, kVco1Phase, kVco1Phase + kVcoCount - 1))
            text = "VCO Phase\n\nInitial phase when voice is generated. [0-360 deg]";
        else if (between(p, kVco1PhaseRand, kVco1PhaseRand + kVcoCount - 1))
            text = "VCO Phase Random\n\nPhase should be selected randomlly. [0-100%]";
        break;
    }
    // Written even when the text is empty; a caller that does not care may pass null.
    if (placement)
        *placement = where;
    return text;
}

void BramelVoicingEditorTundrelContentViewController::veCellHovered(BramelVECell& cell) {
    int placement = 0;
    const std::string text = cellProblemText(cell, helpText(cell.parameter(), &placement));
    Label& guide = guideView();
    if (text.empty()) {
        guide.setHidden(true);
        return;
    }
    // The bubble lies in the collection view, so the cell's bounds are converted to that view's
    // coordinates first.
    const Rect f = cell.convertRect(cell.bounds(), &collectionView());
    const double w = cell.parameter() == kSample ? 520 : 230;
    // For a cell from x = 300 to 400, a bubble 230 wide starts at 405 on the right, or at 300 - 5
    // - 230 = 65 on the left. The sample bubble, 520 wide, is centred above at 350 - 260 = 90.
    Point origin{f.maxX() + 5, f.minY()};
    if (placement == 1)
        origin = {f.minX() - 5 - w, f.minY()};
    else if (placement == 2)
        origin = {f.midX() - w / 2, f.minY() - 185};
    guide.setText(text);
    const Size fit = guide.sizeThatFits({w, 1e6});
    // The height is at least 180, which together with the offset of 185 leaves a gap of 5 between
    // a bubble placed above and its cell. Longer text adds 16 to the measured height.
    guide.setFrame({origin.x, origin.y, w, std::max(180.0, fit.height + 16)});
    guide.setHidden(false);
    collectionView().bringSubviewToFront(guide);
}

// Menus.

std::optional<MenuElement>
BramelVoicingEditorTundrelContentViewController::contextMenuForItem(CollectionView&, const IndexPath& path,
                                                                    Point) {
    if (editorMode() != 0 && editorMode() != 1)
        return std::nullopt;
    if (path.section == kKnobSection)
        return contextMenuConfigForUIKnobs(path);
    if (path.section == kCategorySection || path.section == kWaveSection)
        return contextMenuConfigForParameters(path);
    return contextMenuConfigForParameters(path);
}

MenuElement
BramelVoicingEditorTundrelContentViewController::contextMenuConfigForUIKnobs(const IndexPath& path) {
    return knobMenu(path, kAssign, numAssigns(), [this](const IndexPath& item) { renameKnob(item); });
}

// Builds one of three menus: for a parameter that cannot be modulated, for one that could be but
// is not, and for one with routes, each of which can be edited or removed. The state is read when
// the menu is built, so the actions take along just the parameter, the path and the route numbers.
std::optional<MenuElement>
BramelVoicingEditorTundrelContentViewController::contextMenuConfigForParameters(const IndexPath& path) {
    const std::int32_t l = localParamIndexOfIndexPath(path);
    // Items beyond the parameter list, such as those whose flat position starts at 548, get no
    // menu.
    if (l < 0 || l >= static_cast<std::int32_t>(validParameterList().size()))
        return std::nullopt;
    const std::int32_t p = validParameterList()[static_cast<std::size_t>(l)];
    VEPlugin* plugin = controllable_();
    // A menu action can run after the controller is gone, so each one tests this token before it
    // uses the captured pointer.
    std::weak_ptr<const void> alive = lifetime();
    const Image pencil = vePencilTipImage();
    std::vector<MenuElement> entries;
    const auto reset = MenuElement::menu("",
                                         {MenuElement::action("Reset value",
                                                              [this, alive, p, path] {
                                                                  if (alive.expired())
                                                                      return;
                                                                  resetParameter(p);
                                                                  reloadItemLater_(path);
                                                              })},
                                         true);
    std::vector<MenuElement> knobs;
    const std::int32_t count = uilayer() != nullptr ? uilayer()->GetKnobCount() : 0;
    for (std::int32_t j = 0; j <= count - 8; ++j)
        knobs.push_back(MenuElement::action(uilayer()->GetKnobInfo(j).name, [this, alive, j, p, path] {
            if (alive.expired())
                return;
            // The result is not used: when no assignment is free nothing is written, and the
            // redraw shows the old state.
            test(j, p);
            reloadItemLater_(path);
        }));
    const auto knobMenu = MenuElement::menu("UI Knob Assignment", std::move(knobs));
    if (!isModulatableParameter(p)) {
        entries.push_back(MenuElement::action("No modulatable", {}).withDisabled());
        entries.push_back(reset);
        entries.push_back(knobMenu);
        return MenuElement::menu("", std::move(entries));
    }
    const auto sources = modulationSourceFor(p);
    if (sources.empty()) {
        entries.push_back(MenuElement::action("Not modulated", {}, pencil).withDisabled());
        // Applies the same test as assignVpatch, a target value of 0, so the submenu of sources is
        // offered just when there is a patch to take.
        bool free = false;
        for (std::int32_t n = 1; n <= 2 * kPatchesPerBlock; ++n)
            free = free || content::macroValue(
                               plugin, static_cast<std::int32_t>(Vpatch::targetParameterOfPatch(n))) == 0.0f;
        if (free) {
            std::vector<MenuElement> rowsOfSources;
            for (const auto& s : Vpatch::vpatchSources())
                rowsOfSources.push_back(MenuElement::action(s.title, [this, alive, p, path, value = s.value] {
                    if (alive.expired())
                        return;
                    assignVpatch(p, value);
                    reloadItemLater_(path);
                }));
            entries.push_back(MenuElement::menu("Assign V.Patch", std::move(rowsOfSources)));
        } else {
            entries.push_back(
                MenuElement::action("No more space to add a V.Patch", {}, pencil).withDisabled());
        }
        entries.push_back(reset);
        entries.push_back(knobMenu);
        return MenuElement::menu("", std::move(entries));
    }
    for (std::int32_t t : sources) {
        // The LFO routes have fixed names, because their rows are not laid out as a patch with a
        // source. For a patch the name comes from its current source and may be empty.
        std::string name;
        if (t == kLfo1Target)
            name = "LFO 1";
        else if (t == kLfo2Target)
            name = "LFO 2";
        else
            name = Vpatch(t, BramelVoicingEditorContentViewController::plugin())
                       .vpatchSourceLName()
                       .value_or("");
        entries.push_back(MenuElement::action(
            "Edit V.Patch : " + name + " Depth",
            [this, alive, t, path] {
                if (!alive.expired())
                    editVpatchDepth(t, path);
            },
            pencil));
        entries.push_back(MenuElement::action(
                              "Remove V.Patch : " + name,
                              [this, alive, t, path] {
                                  if (alive.expired())
                                      return;
                                  removeVpatch(t);
                                  reloadItemLater_(path);
                              },
                              pencil)
                              .withDestructive());
        entries.push_back(reset);
        entries.push_back(knobMenu);
    }
    return MenuElement::menu("", std::move(entries));
}

void BramelVoicingEditorTundrelContentViewController::reloadItemLater_(const IndexPath& path) {
    // The cell is looked up when the delay ends and not captured now. If it has scrolled out of
    // view by then, nothing is redrawn.
    later(0.1, [this, path] {
        if (auto c = visibleCell(path))
            c->updateUI();
    });
}

// Takes the first free patch and routes the source to the parameter. Both checks, for a free patch
// and for a destination entry, come before the first post, so a false result leaves the plugin
// unchanged.
bool BramelVoicingEditorTundrelContentViewController::assignVpatch(std::int32_t p, std::int64_t source) {
    VEPlugin* plugin = controllable_();
    // Only the sixteen virtual patches have a source and a depth of their own; the LFO routes are not taken.
    std::int32_t t = -1;
    for (std::int32_t n = 1; n <= 2 * kPatchesPerBlock && t < 0; ++n) {
        const auto target = static_cast<std::int32_t>(Vpatch::targetParameterOfPatch(n));
        // A target value of 0 marks a patch as free, which is also what removeVpatch writes.
        if (content::macroValue(plugin, target) == 0.0f)
            t = target;
    }
    if (t < 0)
        return false;
    std::int64_t g = -1;
    // The reverse of routedParameter_: from the parameter to the value of the first destination
    // that maps to it.
    for (const auto& row : Vpatch::vpatchDestinations())
        if (row.map == p) {
            g = static_cast<std::int64_t>(row.value);
            break;
        }
    if (g < 0)
        return false;
    content::post(plugin, t,
                  CParameter::RegulateFromInt(static_cast<std::int32_t>(g), content::steps(plugin, t), 0));
    // Subtracting the target's role leads from the target row to the base of its patch, and adding
    // another role leads to that row. This holds for patch rows alone, not for the LFO targets.
    const std::int32_t sourceRow = t - kPatchTarget + kPatchSource, depthRow = t - kPatchTarget + kPatchDepth;
    content::post(
        plugin, sourceRow,
        CParameter::RegulateFromInt(static_cast<std::int32_t>(source), content::steps(plugin, sourceRow), 0));
    // Counted from 0, 1000 is the middle of 2001 positions. At that resolution a new patch starts
    // with a depth of zero on its bipolar row and does not change the sound until the depth is
    // edited.
    content::post(plugin, depthRow, CParameter::RegulateFromInt(1000, content::steps(plugin, depthRow), 0));
    return true;
}

// Clearing the target frees the patch. Its source and depth rows keep their values until
// assignVpatch overwrites them.
void BramelVoicingEditorTundrelContentViewController::removeVpatch(std::int32_t target) {
    content::post(controllable_(), target, 0.0f);
}

void BramelVoicingEditorTundrelContentViewController::editVpatchDepth(std::int32_t target,
                                                                      const IndexPath& path) {
    // The popover is anchored to the cell, so the cell must still be visible.
    auto cell = visibleCell(path);
    if (!cell)
        return;
    // The arithmetic is right for patch rows; the loop below then takes the depth from m_routes,
    // which is needed for the LFO targets because they follow no patch layout.
    std::int32_t depth = target - kPatchTarget + kPatchDepth;
    for (const auto& route : m_routes)
        if (route[0] == target)
            depth = route[1];
    std::string name;
    if (target == kLfo1Target)
        name = "LFO 1";
    else if (target == kLfo2Target)
        name = "LFO 2";
    else
        name = Vpatch(target, plugin()).vpatchSourceLName().value_or("");
    auto editor = std::make_shared<SimpleEditViewController>();
    editor->setParameter(depth);
    editor->setTitle("V.Patch " + name + " Depth");
    editor->setPlugin(plugin());
    editor->setModalPresentationStyle(PresentationStyle::Popover);
    auto& popover = editor->popoverPresentation();
    popover.sourceView = std::dynamic_pointer_cast<View>(cell->shared_from_this());
    popover.sourceRect = cell->bounds();
    popover.permittedArrowDirections = ArrowDirection::Any;
    // A presented controller is dismissed first, without animation, to make room for the new one.
    if (presentedViewController() != nullptr)
        dismiss(false);
    if (window() != nullptr)
        present(editor, true);
}

// Assigns knob j to parameter p in the first free assignment and returns false when none is free.
// For k = 2 the source is row kAssign + 10 and the destination row kAssign + 11. The destination
// is stored as p + 1, as in the picker, because 0 means no assignment.
bool BramelVoicingEditorTundrelContentViewController::test(std::int32_t j, std::int32_t p) {
    VEPlugin* plugin = controllable_();
    for (std::int32_t k = 0; k < numAssigns(); ++k) {
        const std::int32_t source = kAssign + va::kAssignRowCount * k, destination = source + 1;
        // Both rows must be 0, so an assignment with just a source or just a destination is kept
        // and not overwritten.
        if (content::macroValue(plugin, destination) != 0.0f || content::macroValue(plugin, source) != 0.0f)
            continue;
        content::post(plugin, source, CParameter::RegulateFromInt(j, content::steps(plugin, source), 0));
        content::post(plugin, destination,
                      CParameter::RegulateFromInt(p + 1, content::steps(plugin, destination), 0));
        return true;
    }
    return false;
}

void BramelVoicingEditorTundrelContentViewController::processParameterValidation() {
    VEPlugin* plugin = controllable_();
    bool changed = false;
    // These switches have no cell in the grid, so a user could not turn them back on there.
    for (std::int32_t p : {kModFxType + kEffectSwitch, kAmbiFxType + kEffectSwitch}) {
        if (content::macroValue(plugin, p) != 1.0f) {
            content::post(plugin, p, 1.0f);
            changed = true;
        }
    }
    // An assignment's UI source past the synthesizer's own knobs never fires: it is cleared.
    for (std::int32_t k = 0; k < va::kAssignCount; ++k) {
        const std::int32_t source = kAssign + va::kAssignRowCount * k;
        if (CParameter::QuantizeToInt(content::macroValue(plugin, source), va::kAssignSourcePositions, 0) >
            kLastOwnKnob) {
            content::post(plugin, source, 0.0f);
            changed = true;
        }
    }
    if (changed) {
        // The grid is reloaded from the alert's callback, which can outlive the controller, hence
        // the token.
        std::weak_ptr<const void> alive = lifetime();
        presentAlert("Some parameter was changed automatically", "Beucase of the parameter val",
                     [this, alive] {
                         if (!alive.expired())
                             reloadGrid();
                     });
    } else {
        presentAlert("All Params are green", "There was nothing to change");
    }
}

// Knob rename.

void BramelVoicingEditorTundrelContentViewController::renameKnob(const IndexPath& path) {
    auto cell = visibleCell(path);
    if (!cell || programLayer() == nullptr)
        return;
    // Knob names are kept for each program variation, so the current name is looked up by
    // variation and row to fill the dialog.
    const std::string variation = programLayer()->GetCurrentProgramDescriptor().Program.VariationName;
    presentNameDialog(*cell, path.row,
                      BramelAssignableParameterLibrary::getParameterName(
                          5, variation, static_cast<std::int32_t>(path.row)));
}

void BramelVoicingEditorTundrelContentViewController::makeNameViewNamedAs(
    vesk::morv::MakeNameViewController& dialog, const std::string& typed) {
    // The variation is read again when the name is stored. If the program changed while the dialog
    // was open, the name goes to the program that is current now.
    const std::string variation = programLayer() != nullptr
                                      ? programLayer()->GetCurrentProgramDescriptor().Program.VariationName
                                      : std::string();
    storeKnobName(dialog, typed, 12, kKnobNameFile, variation, kKnobSection);
}

} // namespace vesk::voicing
