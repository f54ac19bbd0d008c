/*
 * Fills the grid of the QTG voicing editor and turns picks, typed numbers and menu choices into
 * plugin parameter values. Editor mode and section decide the kind and number of cells. In the
 * parameter sections a path becomes a place in validParameterList, and the entry there is the
 * parameter number that sizes, cells and menus work from. CParameter converts between the plugin's
 * float values and whole steps, with step counts asked of the plugin. Writes are often followed by
 * a delayed redraw through later, so those callbacks look their cell up again or test that it is
 * alive.
 */
#include "app/voicing/BramelVoicingEditorQTGContentViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/hosting/VOApplicationPaths.h"
#include "app/voicing/KnobNameFile.h"
#include "app/voicing/VoicingContentSupport.h"
#include "core/content/BramelStoreItemDescriptor.h"
#include "core/param/CParameter.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/storage/BramelPCMStorage.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "platform/ui/TextField.h"
#include "tonegen/qtg/vst/QTGParameterDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace orvane::platform::ui;

namespace vesk::voicing {

namespace {

namespace QTG = vesk::bramel::plugin::QTG;
using namespace QTG::TimbreParam;

// The host parameters: the two timbres, the three effect slots, the level, then the knob assignments
// (five rows each: UI source, destination, minimum, middle, maximum).
constexpr std::int32_t kTimbre = QTG::QTGParamCount::kTimbre;
constexpr std::int32_t kSlots = QTG::MiscParam::kAssignCount;
constexpr std::int32_t kSlotRows = QTG::MiscParam::kAssignStride;
constexpr std::int32_t kLevel = QTG::AssignDest::kLevel;
// Slot s starts at kFirstSlot + 5 * s, with its source in the first row and its destination in the
// second.
constexpr std::int32_t kFirstSlot = kLevel + QTG::MiscParam::kAssignUiSrc;
constexpr std::int32_t kInsertFxType = QTG::AssignDest::kInsertFirst;
constexpr std::int32_t kModFxType = QTG::AssignDest::kModFxFirst;
constexpr std::int32_t kAmbiFxType = QTG::AssignDest::kAmbiFxFirst;
constexpr std::int32_t kMasterFxEnd = QTG::AssignDest::kLevel; // one past the master effects' rows

bool in(std::int32_t p, std::initializer_list<std::int32_t> list) {
    return std::find(list.begin(), list.end(), p) != list.end();
}
// A timbre row of either timbre.
bool inTimbres(std::int32_t p, std::initializer_list<std::int32_t> rows) {
    // Subtracting kTimbre maps the second timbre onto the first one's row numbers, so callers list
    // each row once.
    return in(p, rows) || in(p - kTimbre, rows);
}
// Folds the second timbre onto the first, then looks for the wave row inside the kMsCount blocks
// of kMsStride rows that start at kMs1WaveSelect. The range test comes first because the remainder
// alone would also match rows outside the blocks.
bool isWaveSelect(std::int32_t p) {
    const std::int32_t q = p >= kTimbre ? p - kTimbre : p;
    return p >= 0 && p < 2 * kTimbre && q >= kMs1WaveSelect && q < kMs1WaveSelect + kMsCount * kMsStride &&
           (q - kMs1WaveSelect) % kMsStride == kMsWaveSelect;
}
// Gives the place of p within its assignment slot, or -1 outside the slots. With five rows to a
// slot, kFirstSlot + 7 gives 2, the minimum of the second slot.
int slotRow(std::int32_t p) {
    return p >= kFirstSlot && p < kFirstSlot + kSlotRows * kSlots ? (p - kFirstSlot) % kSlotRows : -1;
}
bool isSource(std::int32_t p) {
    return slotRow(p) == 0;
}
bool isDestination(std::int32_t p) {
    return slotRow(p) == 1;
}

const std::vector<OVEItem>& insertEffects() {
    // The number beside each name is the value written to the plugin, not the place in the list:
    // Tube Drive is 16 and the next entry is 18. Keep the numbers when entries are added or moved.
    static const std::vector<OVEItem> items{{"Bypass", 0},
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
                                            {"Chorus/Flanger", 18},
                                            {"EP Chorus", 19},
                                            {"Marquin Chorus", 20},
                                            {"Marquin Phase", 21},
                                            {"Marquin Ensemble", 22},
                                            {"EP Small Phaser", 23},
                                            {"EP Orange Phaser", 24},
                                            {"Tremolo", 25},
                                            {"Auto Pan", 26},
                                            {"Ring Mod", 27}};
    return items;
}

} // namespace

BramelVoicingEditorQTGContentViewController::BramelVoicingEditorQTGContentViewController(FlowLayout layout)
    : BramelVoicingEditorContentViewController(layout) {}

// The result is also an index: the knob just after the counted ones chooses the modulation effect,
// and the one three further on the ambient effect. For type 0 these are knobs 7 and 10. An unknown
// type gives 0.
std::int32_t BramelVoicingEditorQTGContentViewController::numberOfKnobs(std::int32_t type) {
    static constexpr std::int32_t counts[] = {7, 11, 8, 6, 8};
    return type >= 0 && type < 5 ? counts[type] : 0;
}

std::int32_t BramelVoicingEditorQTGContentViewController::instrumentType() const {
    return programLayer() != nullptr ? programLayer()->GetCurrentInstrument() : BramelInstrumentEPiano;
}

// Null while no plugin is set; cellForItem and test stop early in that case.
VEPlugin* BramelVoicingEditorQTGContentViewController::controllable_() const {
    return plugin() != nullptr ? plugin()->plugin.get() : nullptr;
}

long BramelVoicingEditorQTGContentViewController::numberOfSections(CollectionView&) {
    switch (editorMode()) {
    case 0:
        return 2;
    case 1:
        return 9;
    default:
        return 1;
    }
}

// Besides filling the grid, these counts are summed by localParamIndexOfIndexPath to find where a
// section begins in the parameter list. Changing one shifts the parameters shown in all sections
// after it.
long BramelVoicingEditorQTGContentViewController::itemsIn_(long section) const {
    if (plugin() == nullptr)
        return 0;
    switch (editorMode()) {
    case 0:
        return section == 0 ? 1 : numberOfUIKnobs();
    case 1: {
        // Section 1 holds a placeholder 0, because its count is asked for just below. Sections 2
        // to 8 cover 61 + 61 + 12 + 12 + 12 + 1 + 75 = 234 list entries.
        static constexpr long counts[] = {1, 0, 61, 61, 12, 12, 12, 1, 75};
        if (section == 1)
            return numberOfUIKnobs();
        return section >= 0 && section < 9 ? counts[section] : 0;
    }
    case 2:
        return 3;
    default:
        return 0;
    }
}

long BramelVoicingEditorQTGContentViewController::numberOfItems(CollectionView&, long section) {
    return itemsIn_(section);
}

std::string BramelVoicingEditorQTGContentViewController::headerTitle(long section) {
    switch (editorMode()) {
    case 0: {
        static const char* const titles[] = {"Company", "Variation Select", "UI Mock", "Sound Parameter"};
        return section >= 0 && section < 4 ? titles[section] : std::string();
    }
    case 1: {
        static const char* const titles[] = {"Category",   "UI Mock",        "Layer 1", "Layer 2", "Effect 1",
                                             "Mod Effect", "Ambient Effect", "Level",   "Macro"};
        return section >= 0 && section < 9 ? titles[section] : std::string();
    }
    case 2:
        return "Info";
    default:
        return {};
    }
}

// cellForItem dequeues by this kind and then switches on it, so a new kind needs a branch there as
// well, or it gets the default one that sets only the program layer.
std::int32_t BramelVoicingEditorQTGContentViewController::editorCellType(std::int32_t mode, long section) {
    switch (mode) {
    case 2:
        return kParameterAssigner;
    case 1:
        return section == 0 ? kCategorySelector : section == 1 ? kUserInterface : kParameterEditor;
    case 0:
        return section == 0 ? kVariationSelector : section == 1 ? kUserInterface : kParameterEditor;
    default:
        return kParameterEditor;
    }
}

std::int32_t
BramelVoicingEditorQTGContentViewController::localParamIndexOfIndexPath(const IndexPath& path) const {
    // Sections 0 and 1 hold no list parameters, so counting starts at section 2. In mode 1,
    // section 4 row 3 gives 3 + 61 + 61 = 125.
    long l = path.row;
    for (long s = 2; s < path.section; ++s)
        l += itemsIn_(s);
    return static_cast<std::int32_t>(l);
}

// Turns a path into a parameter number by way of the ordered list; the place in the list and the
// number differ once rows are moved or left out. A place beyond the list gives parameter 0.
std::int32_t BramelVoicingEditorQTGContentViewController::parameterAt(const IndexPath& path) const {
    const std::int32_t l = localParamIndexOfIndexPath(path);
    const auto& list = validParameterList();
    return l >= 0 && l < static_cast<std::int32_t>(list.size()) ? list[static_cast<std::size_t>(l)] : 0;
}

Size BramelVoicingEditorQTGContentViewController::sizeForItemAtIndexPath(const IndexPath& path) {
    const double width = collectionView().bounds().width();
    // Widths are shares of the grid, less 2 units so that neighbours have room. In a grid 1200
    // wide, a twelfth gives 98, a sixth 198, a quarter 298 and a third 398. A slot's source takes
    // a sixth and its four other rows a twelfth each, which makes half the width per slot.
    double f = 1.0 / 12;
    // Only the two layers and the macro section have wider cells, so the parameter is looked up
    // for them alone.
    if (path.section == 2 || path.section == 3 || path.section == 8) {
        const std::int32_t p = parameterAt(path);
        if (isWaveSelect(p))
            f = 1.0 / 3;
        else if (inTimbres(p, {kFilterCutoff, kAmpEgAttack, kMgWaveform, kFilterResonance}) || isSource(p))
            f = 1.0 / 6;
        else if (inTimbres(p, {kFilterKeyTrk, kAmpVelSens, kAmpKeyTrk, kOutputVolume, kPcmFileIndex}))
            f = 1.0 / 4;
    }
    return {width * f - 2, 120};
}

bool BramelVoicingEditorQTGContentViewController::shouldParameterDisplay(std::int32_t p) {
    const auto d = content::describe(controllable_(), p);
    // Compares prefixes, so any name that begins with Knob or Reserved is left out, whatever
    // follows it. The match is case-sensitive.
    return std::strncmp(d.name, "Knob", 4) != 0 && std::strncmp(d.name, "Reserved", 8) != 0;
}

void BramelVoicingEditorQTGContentViewController::reorderParams() {
    // Each row before another, in both timbres.
    static constexpr std::pair<std::int32_t, std::int32_t> rowMoves[] = {
        {kSoundEnable, kTriggerMode},      {kPcmFileIndex, kTriggerMode},
        {kFineTune, kMs1WaveSelect},       {kTranspose, kMs1WaveSelect},
        {kFilterResonance, kFilterVelInt}, {kFilterKeyTrk, kFilterEgHoldKeyTrk},
        {kMgDest, kOutputVolume},          {kMgDepth, kOutputVolume},
        {kAmpVelSens, kFilterEgVelInt},    {kAmpKeyTrk, kFilterEgVelInt},
        {kAmpEgAttack, kFilterKeyTrk},     {kAmpEgAttack + 1, kFilterKeyTrk},
        {kAmpEgAttack + 2, kFilterKeyTrk}, {kAmpEgAttack + 3, kFilterKeyTrk},
        {kAmpEgRelease, kFilterKeyTrk}};
    // The fifteen pairs become thirty moves, each for the first timbre and then the second. Their
    // order is kept on purpose for the reader of applyMoves: kFilterKeyTrk is moved by the sixth
    // pair and is the target of the last five.
    std::vector<std::pair<std::int32_t, std::int32_t>> moves;
    for (const auto& [row, before] : rowMoves)
        for (std::int32_t timbre : {0, kTimbre})
            moves.emplace_back(row + timbre, before + timbre);
    applyMoves(moves);
}

std::shared_ptr<CollectionViewCell>
BramelVoicingEditorQTGContentViewController::cellForItem(CollectionView&, const IndexPath& path) {
    const std::int32_t kind = editorCellType(editorMode(), path.section);
    auto cell = dequeueEditorCell(kind);
    // The cell gets only a weak pointer, so cells kept for reuse don't keep this controller alive.
    cell->setDelegate(std::weak_ptr<BramelVECellDelegate>(
        std::dynamic_pointer_cast<BramelVECellDelegate>(shared_from_this())));
    // Without a plugin the cell is returned with only its delegate set, since everything below
    // reads from the plugin.
    VEPlugin* p = controllable_();
    if (p == nullptr)
        return cell;
    if (editorMode() >= 0 && editorMode() <= 2)
        cell->setEnabled(true);
    switch (kind) {
    case kUserInterface: {
        const std::int32_t knob = uiKnobIndexForItem(path);
        cell->setAssignIndex(knob);
        cell->setIndex(static_cast<std::int32_t>(path.row));
        // Knobs that don't choose an effect get parameter -1. For type 1, with 11 knobs, knob 11
        // gets kModFxType and knob 14 gets kAmbiFxType.
        std::int32_t parameter = -1;
        const std::int32_t type = instrumentType();
        // An unknown type has a knob count of 0, so without this range test knob 0 would be taken
        // for the modulation effect.
        if (type >= 0 && type <= 4) {
            if (knob == numberOfKnobs(type))
                parameter = kModFxType;
            else if (knob == numberOfKnobs(type) + 3)
                parameter = kAmbiFxType;
        }
        cell->setParameter(parameter);
        cell->setPlugin(p);
        cell->setProgramLayer(programLayer());
        cell->setUilayer(uilayer());
        cell->updateUI();
        break;
    }
    case kParameterEditor: {
        const std::int32_t parameter = parameterAt(path);
        cell->setParameter(parameter);
        const auto& defaults = defaultValues();
        // The defaults are indexed by parameter number, not by place in the list; a number past
        // their end falls back to 0.
        cell->setDefaultValue(parameter < static_cast<std::int32_t>(defaults.size())
                                  ? defaults[static_cast<std::size_t>(parameter)]
                                  : 0.0f);
        // These are the parameters for which pickerListFor returns a list. Keep the two in step,
        // or a cell would look like a picker and open nothing, or the reverse.
        const bool picker = isWaveSelect(parameter) || inTimbres(parameter, {kPcmFileIndex}) ||
                            in(parameter, {kInsertFxType, kModFxType, kAmbiFxType}) || isSource(parameter) ||
                            isDestination(parameter);
        cell->setCellType(picker ? 2 : 0);
        cell->setValidMaxResolution(-1);
        cell->setPlugin(p);
        cell->setUilayer(uilayer());
        cell->updateUI();
        break;
    }
    case kParameterAssigner:
        cell->setIndex(static_cast<std::int32_t>(path.row));
        break;
    default:
        cell->setProgramLayer(programLayer());
        cell->updateUI();
        break;
    }
    return cell;
}

void BramelVoicingEditorQTGContentViewController::scrollTo(std::int32_t jump) {
    if (editorMode() != 1 || jump < 0 || jump > 10)
        return;
    collectionView().scrollToItem({2, 0}, CollectionScrollPosition::Top, false);
}

void BramelVoicingEditorQTGContentViewController::processParameterValidation() {
    presentAlert("All Params are green", "There was nothing to change");
}

// Pickers.

std::vector<OVESection> BramelVoicingEditorQTGContentViewController::pickerListFor(std::int32_t p,
                                                                                   double* width) {
    VEPlugin* plugin = controllable_();
    double w = 170;
    std::vector<OVEItem> items;
    std::string title;
    if (isWaveSelect(p)) {
        // The waves on offer depend on the PCM file chosen in the same timbre, so that file's
        // number is read first.
        const std::int32_t packageParameter = p < kTimbre ? kPcmFileIndex : kTimbre + kPcmFileIndex;
        const std::int32_t package = CParameter::QuantizeToInt(content::macroValue(plugin, packageParameter),
                                                               content::steps(plugin, packageParameter), 0);
        items.push_back({"Off", 0});
        // The name is asked for before package >= 0 is tested, and std::max keeps a negative
        // number from becoming a huge unsigned index in that call.
        if (!OrvanePCMFileNames::GetPCMName(static_cast<std::uint64_t>(std::max(package, 0))).empty() &&
            package >= 0) {
            vesk::bramel::PCM::BramelPCMStorage storage(
                {OrvanePCMFileNames::GetFileInfo(static_cast<std::uint64_t>(package))}, 0, 0, 0);
            // The second request is made only if the storage has no multisounds yet; the list is
            // then read afresh.
            if (storage.MultiSounds(0).empty())
                storage.EnsureMasterParameter_(0);
            const auto& records = storage.MultiSounds(0);
            // strnlen stops at the end of the field, so a name that fills it without a terminator
            // is still read within bounds. The text is copied, as storage ends with this block.
            // Step 0 is Off, so record 0 gets step 1.
            for (std::size_t r = 0; r < records.size(); ++r)
                items.push_back(
                    {std::string(records[r].name, strnlen(records[r].name, sizeof records[r].name)),
                     static_cast<std::int64_t>(r) + 1});
        }
        title = "Effect";
    } else if (inTimbres(p, {kPcmFileIndex})) {
        for (int j = 0; j < GetPackTitleCount(); ++j)
            items.push_back({GetPackTitle(j), j});
        title = "PCM";
        w = 220;
    } else if (p == kInsertFxType) {
        items = insertEffects();
        title = "Effect";
    } else if (p == kModFxType) {
        items = fx2List();
        title = "Effect";
    } else if (p == kAmbiFxType) {
        items = fx3List();
        title = "Effect";
    } else if (isSource(p)) {
        // The last six knobs are not offered: with 20 knobs, j runs from 0 to 13. A count of 0
        // makes the loop end at once, which also covers a null uilayer.
        const std::int32_t count = uilayer() != nullptr ? uilayer()->GetKnobCount() : 0;
        for (std::int32_t j = 0; j <= count - 7; ++j)
            items.push_back({uilayer()->GetKnobInfo(j).name, j});
        title = "UI Macro";
    } else if (isDestination(p)) {
        items.push_back({"No Assign", 0});
        // Step 0 is No Assign and parameter j is step j + 1, so the loop ends two below the step
        // count. With 200 steps, the last j is 198 and its step is 199.
        const std::int32_t last = content::steps(plugin, p) - 2;
        for (std::int32_t j = 0; j <= last; ++j) {
            // The rows from kModFxType up to the level can't be chosen as destinations; the level
            // and what follows it can.
            if (j >= kModFxType && j < kMasterFxEnd)
                continue;
            const std::string name = content::nameOf(plugin, j);
            if (name == "N/A")
                continue;
            // Both timbres use the same row layout, so the prefix tells equal names apart.
            const char* prefix = j < kTimbre       ? "Timbre1: "
                                 : j < 2 * kTimbre ? "Timbre2: "
                                 : j < kModFxType  ? "Fx1: "
                                                   : "";
            items.push_back({prefix + name, j + 1});
        }
        title = "Macro Dest";
        w = 240;
    } else {
        return {};
    }
    if (width)
        *width = w;
    return {{title, std::move(items), std::nullopt}};
}

void BramelVoicingEditorQTGContentViewController::parameterCellSelected(BramelVECell& cell) {
    double width = 170;
    auto list = pickerListFor(cell.parameter(), &width);
    if (list.empty())
        return;
    auto picker = std::make_shared<OVETableViewController>(std::move(list), cell.parameter());
    // The current value is turned into its step so that the picker can match it with an item; item
    // values are steps too.
    picker->setValue(
        CParameter::QuantizeToInt(cell.value(), content::steps(controllable_(), cell.parameter()), 0));
    presentPicker(picker, cell, {width, 300});
}

void BramelVoicingEditorQTGContentViewController::parameterCellValueSelected(BramelVECell& cell,
                                                                             std::int64_t value,
                                                                             std::int64_t) {
    const std::int32_t p = cell.parameter();
    // The exact counterpart of the step conversion in parameterCellSelected: same step count, same
    // minimum of 0.
    cell.setValue(
        CParameter::RegulateFromInt(static_cast<std::int32_t>(value), content::steps(controllable_(), p), 0));
    if (!in(p, {kInsertFxType, kModFxType, kAmbiFxType}))
        return;
    // Only a new effect type reloads the whole grid. The reload is delayed, and longer for the
    // insert effect than for the other two.
    later(p == kInsertFxType ? 0.55 : 0.15, [this] { reloadGrid(); });
}

// Returns 0 for a knob that chooses no effect, which knobCellValueSelected takes as a sign to
// write nothing.
std::int32_t BramelVoicingEditorQTGContentViewController::knobStepsFor_(BramelVECell& cell) const {
    const std::int32_t n = numberOfKnobs(instrumentType());
    if (cell.assignIndex() == n)
        return content::steps(controllable_(), kModFxType);
    if (cell.assignIndex() == n + 3)
        return content::steps(controllable_(), kAmbiFxType);
    return 0;
}

void BramelVoicingEditorQTGContentViewController::knobCellSelected(BramelVECell& cell) {
    const std::int32_t n = numberOfKnobs(instrumentType());
    // Index n is the modulation effect and n + 3 the ambient one; other knobs open no picker.
    const bool modulation = cell.assignIndex() == n;
    if (!modulation && cell.assignIndex() != n + 3)
        return;
    auto picker = std::make_shared<OVETableViewController>(
        std::vector<OVESection>{{"Effect", modulation ? fx2List() : fx3List(), std::nullopt}},
        cell.parameter());
    picker->setValue(CParameter::QuantizeToInt(cell.value(), knobStepsFor_(cell), 0));
    presentPicker(picker, cell, {170, 300});
}

void BramelVoicingEditorQTGContentViewController::knobCellValueSelected(BramelVECell& cell,
                                                                        std::int64_t value) {
    const std::int32_t n = knobStepsFor_(cell);
    if (n > 0)
        cell.setValue(CParameter::RegulateFromInt(static_cast<std::int32_t>(value), n, 0));
}

// Typed values.

float BramelVoicingEditorQTGContentViewController::typedValue(std::int32_t p, const std::string& text) {
    const float t = content::typedFloat(text);
    // q is the row within either timbre, and -1 for parameters beyond both, so that the level,
    // effect and slot rows don't match a timbre row.
    const std::int32_t q = p >= kTimbre && p < 2 * kTimbre ? p - kTimbre : p < kTimbre ? p : -1;
    const auto d = content::describe(controllable_(), p);
    const std::int32_t n = veStepCount(d.step);
    // The instrument level and the knob-assign slots' values show 0 to 10 like the timbre's levels.
    if (p == kLevel || slotRow(p) >= 2)
        return t / 10;
    // 24 is full scale, so a typed 12 gives 0.5.
    if (q == kBendRange)
        return t / 24;
    // Centred on 0 with 100 either way: -100 gives 0, 0 gives 0.5 and 50 gives 0.75.
    if (q == kFineTune)
        return t / 200 + 0.5f;
    // Centred on 0 with 24 either way: -24 gives 0 and 12 gives 0.75.
    if (q == kTranspose)
        return t / 48 + 0.5f;
    // Both ends are included. The ranges below rest on the order of the row numbers, so a row
    // added between two ends takes on that range's scaling.
    const auto between = [q](std::int32_t a, std::int32_t b) { return q >= a && q <= b; };
    // Rows shown 0 to 10.
    if (in(q, {Ms(0, kMsLevel), Ms(1, kMsLevel), Ms(2, kMsLevel), Ms(3, kMsLevel), kFilterCutoff,
               kMgFrequency, kOutputVolume, kFilterResonance, kMgDepth}) ||
        between(kFilterEgAttack, kFilterEgRelease) || between(kAmpEgAttack, kAmpEgRelease))
        return t / 10;
    // Whole numbers from the row's minimum.
    if (in(q, {Ms(0, kMsBottomVelo), Ms(1, kMsBottomVelo), Ms(2, kMsBottomVelo), Ms(3, kMsBottomVelo)}) ||
        between(kFilterEgHoldKeyTrk, kAmpKeyTrk) || between(kAmpEgHoldKeyTrk, kEgKeyTrkLower))
        return CParameter::RegulateFromInt(content::typedInt(text), n, static_cast<std::int32_t>(d.minimum));
    // Hundredths from the row's minimum.
    if (between(kFilterVelInt, kFilterKeyTrk))
        return CParameter::RegulateFromInt(static_cast<std::int32_t>(std::trunc(100 * t)), n,
                                           static_cast<std::int32_t>(std::lround(100 * d.minimum)));
    // Parameters without a scale of their own take the typed number as the plugin value itself.
    return t;
}

void BramelVoicingEditorQTGContentViewController::parameterChangedViaTextEdit(BramelVECell& cell,
                                                                              const std::string& text) {
    // A number beyond the scale ends at its limit: 12 typed for a row shown 0 to 10 gives 1.2 and
    // is posted as 1.
    const float x = std::clamp(typedValue(cell.parameter(), text), 0.0f, 1.0f);
    content::post(controllable_(), cell.parameter(), x);
    std::weak_ptr<const void> alive = cell.lifetime();
    // The cell is held by reference and may be gone when the delay ends, so its own lifetime token
    // is tested, not the controller's.
    later(0.1, [&cell, alive] {
        if (!alive.expired())
            cell.updateUI();
    });
}

// Menus.

std::optional<MenuElement>
BramelVoicingEditorQTGContentViewController::contextMenuForItem(CollectionView&, const IndexPath& path,
                                                                Point) {
    // Mode 0 has a menu only on its knobs in section 1; mode 1 has one on its parameters too.
    if (editorMode() != 0 && editorMode() != 1)
        return std::nullopt;
    if (path.section == 1)
        return contextMenuConfigForUIKnobs(path);
    if (editorMode() == 1 && path.section >= 2)
        return contextMenuConfigForParameters(path);
    return std::nullopt;
}

MenuElement BramelVoicingEditorQTGContentViewController::contextMenuConfigForUIKnobs(const IndexPath& path) {
    return knobMenu(path, kFirstSlot, kSlots, [this](const IndexPath& item) { renameKnob(item); });
}

// Builds a menu with a disabled heading, a reset entry and a list of knobs in which those already
// driving the parameter are checked. The checks show the assignments at the moment the menu is
// made.
MenuElement
BramelVoicingEditorQTGContentViewController::contextMenuConfigForParameters(const IndexPath& path) {
    const std::int32_t parameter = parameterAt(path);
    std::weak_ptr<const void> alive = lifetime();
    std::vector<MenuElement> entries;
    entries.push_back(MenuElement::action("No modulatable", {}).withDisabled());
    entries.push_back(MenuElement::menu("",
                                        {MenuElement::action("Reset value",
                                                             [this, alive, parameter, path] {
                                                                 // The menu may still be open when the controller
                                                                 // goes away, so this is not used before the test.
                                                                 if (alive.expired())
                                                                     return;
                                                                 resetParameter(parameter);
                                                                 later(0.1, [this, path] {
                                                                     // The cell is looked up by path when the delay ends,
                                                                     // because it may have scrolled out of view by then.
                                                                     if (auto c = visibleCell(path))
                                                                         c->updateUI();
                                                                 });
                                                             })},
                                        true));
    std::vector<MenuElement> knobs;
    const auto assigned = getMacroKnobAssignForParameter(parameter);
    const std::int32_t count = uilayer() != nullptr ? uilayer()->GetKnobCount() : 0;
    // The same range as the source picker, so the menu offers no knob that the picker leaves out.
    for (std::int32_t j = 0; j <= count - 7; ++j) {
        const bool on =
            std::any_of(assigned.begin(), assigned.end(), [j](const auto& s) { return s.first == j; });
        knobs.push_back(
            MenuElement::action(uilayer()->GetKnobInfo(j).name, [this, alive, j, parameter, path] {
                if (alive.expired())
                    return;
                // Despite its name, test writes the assignment; its result only says whether a
                // place was found.
                const bool done = test(j, parameter);
                later(0.1, [this, done, path] {
                    if (!done) {
                        presentAlert("Error",
                                     "Macro knob assign failure. No more space to add a knob assign.");
                    } else if (auto c = visibleCell(path)) {
                        c->updateUI();
                    }
                });
            }).withChecked(on));
    }
    entries.push_back(MenuElement::menu("UI Knob Assignment", std::move(knobs)));
    return MenuElement::menu("", std::move(entries));
}

// Scans the slots for those whose destination is p and returns pairs of source knob and slot
// number, lowest slot first. The menu uses the knob for its check marks, and test uses the slot to
// know where to write.
std::vector<std::pair<std::int32_t, std::int32_t>>
BramelVoicingEditorQTGContentViewController::getMacroKnobAssignForParameter(std::int32_t p) {
    std::vector<std::pair<std::int32_t, std::int32_t>> assigned;
    VEPlugin* plugin = controllable_();
    for (std::int32_t s = 0; s < kSlots; ++s) {
        // Destinations are stored one higher, as 0 means No Assign: parameter 40 is found as step
        // 41.
        if (content::macroStep(plugin, kFirstSlot + 5 * s + 1) == p + 1)
            assigned.emplace_back(content::macroStep(plugin, kFirstSlot + 5 * s), s);
    }
    return assigned;
}

// Makes knob j drive parameter p. A parameter that already has a slot gets only a new source
// there, so repeated choices don't use up slots; otherwise the first free slot takes both. Returns
// false when no slot is free or there is no plugin.
bool BramelVoicingEditorQTGContentViewController::test(std::int32_t j, std::int32_t p) {
    VEPlugin* plugin = controllable_();
    if (plugin == nullptr)
        return false;
    const auto assigned = getMacroKnobAssignForParameter(p);
    if (!assigned.empty()) {
        // With several slots on the same parameter, only the lowest one changes its knob.
        const std::int32_t source = kFirstSlot + 5 * assigned.front().second;
        content::post(plugin, source, CParameter::RegulateFromInt(j, content::steps(plugin, source), 0));
        return true;
    }
    for (std::int32_t s = 0; s < kSlots; ++s) {
        const std::int32_t source = kFirstSlot + 5 * s, destination = source + 1;
        // A slot is free only if both rows are 0. The source alone can't tell, because 0 is also
        // the first knob, and a slot with a source but no destination counts as taken.
        if (content::macroValue(plugin, source) != 0.0f || content::macroValue(plugin, destination) != 0.0f)
            continue;
        content::post(plugin, source, CParameter::RegulateFromInt(j, content::steps(plugin, source), 0));
        // Written as p + 1, the form that getMacroKnobAssignForParameter looks for, so the next
        // call finds this slot again.
        content::post(plugin, destination,
                      CParameter::RegulateFromInt(p + 1, content::steps(plugin, destination), 0));
        return true;
    }
    return false;
}

// Knob rename.

void BramelVoicingEditorQTGContentViewController::renameKnob(const IndexPath& path) {
    // The dialog is attached to the cell, so a knob that has scrolled out of view can't be
    // renamed.
    auto cell = visibleCell(path);
    if (!cell || programLayer() == nullptr)
        return;
    const std::string variation = programLayer()->GetCurrentProgramDescriptor().Program.VariationName;
    // The dialog opens with the name now in use, looked up by variation and by the knob's row.
    presentNameDialog(*cell, path.row,
                      BramelAssignableParameterLibrary::getParameterName(
                          4, variation, static_cast<std::int32_t>(path.row)));
}

void BramelVoicingEditorQTGContentViewController::makeNameViewNamedAs(
    vesk::morv::MakeNameViewController& dialog, const std::string& typed) {
    std::string key;
    if (programLayer() != nullptr) {
        const auto d = programLayer()->GetCurrentProgramDescriptor();
        // Names are filed under the variation in mode 1 and under the program in the other modes.
        key = editorMode() == 1 ? d.Program.VariationName : d.Program.ProgramName;
    }
    storeKnobName(dialog, typed, 8, kKnobNameFile, key, 1);
}

void BramelVoicingEditorQTGContentViewController::veCellHovered(BramelVECell& cell) {
    showGuideBeside(cell, cellProblemText(cell));
}

} // namespace vesk::voicing
