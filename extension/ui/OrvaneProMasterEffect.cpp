// The master-effect panel under the header's effect button and its effect type list. The panel edits
// six knobs of the current instrument: the modulation effect's type and two edits, the ambience
// effect's type and two edits. The engine keeps a type as one of 46 effect types; the panel shows and
// picks catalogue entries and translates both ways. A new type brings default edits, written when the
// plug-in reports the type as changed (so a pick of the current type writes nothing).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/BramelPalette.h"
#include "core/param/CParameter.h"
#include "effects/catalogue/AmbiFxLibrary.h"
#include "effects/catalogue/FxCatalogueTables.h"
#include "effects/catalogue/ModFxLibrary.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/ui/OrvaneProScreens.h"
#include "extension/ui/OrvaneProSynthPanels.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;
using vesk::morv::FxCatalogueTables;

namespace {

// The edit knobs' and labels' place (0..3) for slot positions 1, 2, 4 and 5; -1 for the others.
std::int32_t editPosition(std::int32_t p) {
    return p == 1 || p == 2 ? p - 1 : (p == 4 || p == 5 ? p - 2 : -1);
}

constexpr std::int32_t kEffectTypes = 46;
// A slot holds six knobs in a row: modulation type, its two edits, ambience type, its two edits.
// Positions 0 and 3 carry types and need translating; the others are plain values.
constexpr std::int32_t kModTypePosition = 0;
constexpr std::int32_t kAmbiTypePosition = 3;

// Default edits (steps) of each modulation entry.
constexpr std::array<std::array<std::int32_t, 2>, FxCatalogueTables::kModFxCount> kModFxDefaults{{
    {0, 0},    {64, 80},  {64, 64}, {64, 64}, {64, 0},   {64, 0},  {64, 0},  {80, 40},
    {0, 64},   {64, 127}, {64, 64}, {64, 64}, {64, 100}, {30, 80}, {50, 64}, {50, 127},
    {50, 127}, {64, 64},  {50, 0},  {50, 0},  {64, 64},  {64, 64}, {64, 64},
}};

// The ambience group of an effect type (1 delays, 2 reverbs, 0 other) and its default edits.
std::int32_t ambienceGroup(std::int32_t type) {
    return type >= 28 && type <= 31 ? 1 : (type >= 32 && type <= 34 ? 2 : 0);
}
// Edits in steps of 128 for each group; group 0 gets the middle, 64, for both.
std::array<std::int32_t, 2> ambienceDefaults(std::int32_t group) {
    return group == 1   ? std::array<std::int32_t, 2>{80, 64}
           : group == 2 ? std::array<std::int32_t, 2>{50, 10}
                        : std::array<std::int32_t, 2>{64, 64};
}

std::shared_ptr<Label> label(const Rect& frame, double size, const std::string& text = {}) {
    auto l = std::make_shared<Label>();
    l->setFrame(frame);
    l->setFont(BramelFont::defaultFontOfSize(size));
    l->setTextAlignment(TextAlignment::Center);
    l->setTextColor(BramelColor::normalLabelColor());
    l->setBackgroundColor(Color::clear());
    l->setText(text);
    return l;
}

// The characters pass through unsigned char because toupper is undefined for negative values,
// which plain char can yield outside ASCII.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

} // namespace

// ---- the type list

class OrvaneAUEffectTypeTableViewController::Source : public TableViewDataSource, public TableViewDelegate {
public:
    // Holds the controller by reference and so must not outlive it; the controller keeps the
    // source in source_.
    explicit Source(OrvaneAUEffectTypeTableViewController& owner) : o(owner) {}
    long numberOfRows(TableView&, long) override { return o.retrieveNumberOfEffects(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, const IndexPath& path) override {
        // A reused cell still carries its former row's text, so the text is set each time, not
        // just for new cells.
        auto cell = tv.dequeueReusableCell("OrvaneAUv3MasterFxCell");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "OrvaneAUv3MasterFxCell");
        cell->textLabel().setTextAlignment(TextAlignment::Center);
        cell->textLabel().setAdjustsFontSizeToFitWidth(true);
        cell->textLabel().setText(o.rowText(path.row));
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { o.selectRow(path.row); }
    OrvaneAUEffectTypeTableViewController& o;
};

OrvaneAUEffectTypeTableViewController::OrvaneAUEffectTypeTableViewController() = default;

void OrvaneAUEffectTypeTableViewController::loadView() {
    // At least one row high, so the view doesn't collapse if the list is empty.
    auto v = std::make_shared<View>(Rect{0, 0, kWidth, std::max(contentSize().height, kRowHeight)});
    v->setBackgroundColor(BramelColor::backgroundColor());
    source_ = std::make_shared<Source>(*this);
    masterFxTableView_ = std::make_shared<TableView>(v->bounds());
    masterFxTableView_->setSeparatorColor(Color::clear());
    masterFxTableView_->setRowHeight(kRowHeight);
    masterFxTableView_->setDataSource(source_);
    masterFxTableView_->setTableDelegate(source_);
    v->addSubview(masterFxTableView_);
    // The selected row is scrolled to the middle, and where that is depends on the table's height,
    // so the selection is renewed after each new frame.
    v->setLayoutHooks(
        [this] {
            masterFxTableView_->setFrame(view()->bounds());
            updateFxSelectionAnimated(false);
        },
        {});
    setView(v);
    setPreferredContentSize(contentSize());
    // Comes after the data source is set. The library must be set by then as well, or the table
    // gets no rows.
    masterFxTableView_->reloadData();
}

void OrvaneAUEffectTypeTableViewController::viewWillAppear(bool) {
    updateFxSelectionAnimated(false);
}
void OrvaneAUEffectTypeTableViewController::viewDidAppear(bool) {
    updateFxSelectionAnimated(false);
}

// The categories are joined into one flat list, so the number of rows is the sum of their samples.
// Without a library the list is empty.
std::int32_t OrvaneAUEffectTypeTableViewController::retrieveNumberOfEffects() const {
    if (library == nullptr)
        return 0;
    std::int32_t n = 0;
    for (int c = 0; c < library->numberOfSampleCategories(); ++c)
        n += library->numberOfSamples(c);
    return n;
}

// The flat row is the catalogue entry itself, which is why fxIndex can be passed on as an entry
// without conversion.
std::string OrvaneAUEffectTypeTableViewController::rowText(long row) const {
    return library != nullptr ? library->getSampleName(static_cast<int>(row)) : std::string("N/A");
}

// An index outside the list, or a table that isn't made yet, leaves the selection as it is.
void OrvaneAUEffectTypeTableViewController::updateFxSelectionAnimated(bool animated) {
    if (masterFxTableView_ && fxIndex >= 0 && fxIndex < retrieveNumberOfEffects())
        masterFxTableView_->selectRow(IndexPath{0, fxIndex}, animated, ScrollPosition::Middle);
}

// The index is stored before the delegate is told, since the delegate reads it from the list.
void OrvaneAUEffectTypeTableViewController::selectRow(long row) {
    fxIndex = static_cast<std::int32_t>(row);
    if (delegate != nullptr)
        delegate->effectTypeChanged(*this);
}

// ---- the panel

OrvaneAUMasterEffectViewController::OrvaneAUMasterEffectViewController(OrvaneProRemote* engine)
    : modFxLibrary_(std::make_unique<vesk::morv::ModFxLibrary>()),
      ambiFxLibrary_(std::make_unique<vesk::morv::AmbiFxLibrary>()), engine_(engine) {}

// Observers go first, so no notice reaches a panel that is being taken down. Then the popover is
// closed, because its list points to this panel's libraries and has the panel as its delegate.
OrvaneAUMasterEffectViewController::~OrvaneAUMasterEffectViewController() {
    observers_.reset();
    releaseOutlets();
}

void OrvaneAUMasterEffectViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, 320, 150});
    // Opaque under its two translucent halves: the panel over the instrument must not let it show through.
    v->setBackgroundColor(BramelColor::sheetBackgroundColor());
    v->layer().setCornerRadius(6);
    v->setClipsToBounds(true);
    // The two halves get their frames in layoutOutlets_, not here.
    fx1BackgroundLayer_ = Layer::make();
    fx1BackgroundLayer_->setBackgroundColor(BramelColor::touchViewColor());
    fx2BackgroundLayer_ = Layer::make();
    fx2BackgroundLayer_->setBackgroundColor(BramelColor::touchViewHiliteColor());
    v->layer().addSublayer(fx1BackgroundLayer_);
    v->layer().addSublayer(fx2BackgroundLayer_);
    for (auto& [x, title] :
         {std::pair<double, const char*>{10, "Modulation Effect"}, {170, "Ambient Effect"}}) {
        auto t = label({x, 14, 140, 20}, 15, title);
        t->setLineBreakMode(LineBreakMode::Clip);
        t->setAdjustsFontSizeToFitWidth(true);
        v->addSubview(t);
    }
    static const double knobX[] = {20, 90, 180, 250};
    // A label is 60 wide and starts 5 left of its 50-wide knob, so both share a centre: 15 + 30
    // and 20 + 25 are both 45.
    static const double labelX[] = {15, 85, 175, 245};
    for (std::size_t i = 0; i < 4; ++i) {
        auto k = std::make_shared<PXHovastoKnob>(Rect{knobX[i], 80, 50, 50});
        k->setHoleRadius(22);
        k->setKnobBackgroundColor(Color::rgb255(0, 122, 255));
        k->setKnobColor(Color::white(1));
        // One knob step for each of the 128 values that the edits and the tooltip count in.
        k->setKnobResolution(128);
        k->addTarget(
            this, [this](Control& c, std::uint32_t) { fxKnobTrackingTouchDown(c); }, ControlEvent::TouchDown);
        k->addTarget(
            this, [this](Control& c, std::uint32_t) { fxKnobTrackingValueChanged(c); },
            ControlEvent::ValueChanged);
        // A cancelled touch ends the gesture like a normal release; otherwise the edit begun at
        // touch-down would stay open.
        k->addTarget(
            this, [this](Control& c, std::uint32_t) { fxKnobTrackingTouchUp(c); },
            ControlEvent::TouchUpInside | ControlEvent::TouchCancel);
        v->addSubview(k);
        // Knobs 0 and 1 belong to slot positions 1 and 2, knobs 2 and 3 to positions 4 and 5, as
        // editPosition maps them.
        editKnobs_[i] = k;
    }
    // The number n, 0 for modulation and 1 for ambience, goes on to the list as fxNumber and
    // matches the catalogue number of effectTypeOf.
    auto typeButton = [&](double x, std::int32_t n) {
        auto b = std::make_shared<Button>(Rect{x, 44, 130, 20});
        b->setTitle("");
        b->setTitleFont(BramelFont::defaultFontOfSize(12));
        b->setTitleColor(BramelColor::normalLabelColor());
        b->setBackgroundColor(Color::clear());
        b->layer().setBorderColor(Color::white(1));
        b->layer().setBorderWidth(1);
        b->layer().setCornerRadius(5);
        b->setClipsToBounds(true);
        b->addTarget(
            this,
            [this, n](Control& c, std::uint32_t) {
                // The popover takes its source as a shared pointer, so the control is turned back
                // into one instead of being passed by address.
                setupFxSelector(n, std::static_pointer_cast<Button>(c.shared_from_this()));
            },
            ControlEvent::TouchUpInside);
        v->addSubview(b);
        return b;
    };
    modFxButton_ = typeButton(15, 0);
    ambiFxButton_ = typeButton(175, 1);
    for (std::size_t i = 0; i < 4; ++i) {
        editLabels_[i] = label({labelX[i], 127, 60, 15}, 9);
        v->addSubview(editLabels_[i]);
    }
    v->setLayoutHooks([this] { layoutOutlets_(); }, {});
    setView(v);
}

void OrvaneAUMasterEffectViewController::layoutOutlets_() {
    const Rect b = view()->bounds();
    fx1BackgroundLayer_->setFrame({0, 0, b.width() / 2, b.height()});
    fx2BackgroundLayer_->setFrame({b.width() / 2, 0, b.width() / 2, b.height()});
}

// Notices are followed while the panel is shown; the refresh at the end picks up what changed
// before. The old observers are dropped first, so none is registered twice.
void OrvaneAUMasterEffectViewController::viewWillAppear(bool) {
    observers_.reset();
    if (engine_ != nullptr) {
        observers_ = std::make_unique<NotificationObservers>(engine_->center());
        observers_->add(OrvaneAUv3ExtensionNotificationProgramDidChange,
                        [this](const auto&) { refreshOutlets(); });
        observers_->add(OrvaneAUv3ExtensionNotificationKnobParameterDidChange,
                        [this](const orvane::platform::foundation::Notification& n) {
                            std::int64_t type = -1;
                            std::int32_t index = 0;
                            // A notice without a readable type and index is ignored.
                            if (NoticeNumbers(n, type, index))
                                knobParameterDidChange(static_cast<std::int32_t>(type), index);
                        });
    }
    refreshOutlets();
}

void OrvaneAUMasterEffectViewController::viewWillDisappear(bool) {
    observers_.reset();
    // The tooltip is dropped with the view's disappearance and made again at the next knob touch.
    tooltip_.reset();
}

// Closes the type list without animation. The weak pointer makes this harmless if the list is
// already gone.
void OrvaneAUMasterEffectViewController::releaseOutlets() {
    if (auto open = masterFxTypeViewController_.lock())
        open->dismiss(false);
}

std::int32_t OrvaneAUMasterEffectViewController::retrieveCurrentInstrumentType() const {
    return engine_ != nullptr ? engine_->GetCurrentProgramDescriptor().Macro.Instrument : 0;
}

std::int32_t OrvaneAUMasterEffectViewController::retrieveEffectParameterOffset(std::int32_t type) {
    return OrvaneAUv3KnobTable::FirstEffectKnob(type);
}

// Lists the engine's knob indices for the six positions: an offset of 40 gives 40 to 45. If the
// instrument has no effect knobs the slot stays empty, and then getFxParameter returns 0 and
// setFxParameter writes nothing.
void OrvaneAUMasterEffectViewController::setupFxSlot(std::int32_t type) {
    fxSlot_.clear();
    const std::int32_t offset = retrieveEffectParameterOffset(type);
    if (offset < 0)
        return;
    for (std::int32_t p = 0; p < 6; ++p)
        fxSlot_.push_back(offset + p);
}

// Entries are clamped, so an index past the end gives the last type instead of reading outside the
// table.
std::int32_t OrvaneAUMasterEffectViewController::effectTypeOf(std::int32_t catalogue, std::int32_t entry) {
    if (catalogue == 0)
        return FxCatalogueTables::sm_modFxTypes[static_cast<std::size_t>(
            std::clamp(entry, 0, FxCatalogueTables::kModFxCount - 1))];
    return FxCatalogueTables::sm_ambiFxTypes[static_cast<std::size_t>(
        std::clamp(entry, 0, FxCatalogueTables::kAmbiFxCount - 1))];
}

// Reads a slot position. Edits come back as the engine has them. A type is first turned into one
// of the 46 effect types, then looked up in the catalogue, and comes back as a value on the
// catalogue's own scale. Callers must therefore quantize it by the catalogue's count, not by 46.
float OrvaneAUMasterEffectViewController::getFxParameter(std::int32_t type, std::int32_t p) const {
    if (p < 0 || p >= static_cast<std::int32_t>(fxSlot_.size()) || engine_ == nullptr)
        return 0.0f;
    const float v = engine_->getParameter(type, fxSlot_[static_cast<std::size_t>(p)]);
    if (p != kModTypePosition && p != kAmbiTypePosition)
        return v;
    const std::int32_t t = CParameter::Quantize(v, kEffectTypes, 0);
    const auto& types = p == kModTypePosition
                            ? std::vector<std::int32_t>(FxCatalogueTables::sm_modFxTypes.begin(),
                                                        FxCatalogueTables::sm_modFxTypes.end())
                            : std::vector<std::int32_t>(FxCatalogueTables::sm_ambiFxTypes.begin(),
                                                        FxCatalogueTables::sm_ambiFxTypes.end());
    const auto count = static_cast<std::int32_t>(types.size());
    const auto it = std::find(types.begin(), types.end(), t);
    // A type that the catalogue doesn't list is passed on as the count, one past the last entry.
    const std::int32_t k = it != types.end() ? static_cast<std::int32_t>(it - types.begin()) : count;
    return CParameter::RegulateFromInt(k, count, 0);
}

// The way back from getFxParameter: a type arrives on the catalogue's scale, becomes an entry,
// then an effect type, and is written on the scale of 46. Edits go through unchanged, and
// positions outside the slot are ignored.
void OrvaneAUMasterEffectViewController::setFxParameter(std::int32_t type, std::int32_t p, float x) {
    if (p < 0 || p >= static_cast<std::int32_t>(fxSlot_.size()))
        return;
    if (p == kModTypePosition)
        x = CParameter::RegulateFromInt(
            effectTypeOf(0, CParameter::Quantize(x, FxCatalogueTables::kModFxCount, 0)), kEffectTypes, 0);
    else if (p == kAmbiTypePosition)
        x = CParameter::RegulateFromInt(
            effectTypeOf(1, CParameter::Quantize(x, FxCatalogueTables::kAmbiFxCount, 0)), kEffectTypes, 0);
    if (engine_ != nullptr)
        engine_->setParameterViaUI(type, fxSlot_[static_cast<std::size_t>(p)], x);
}

// Writes the type alone; the edits follow in initializeModFxEdit when knobParameterDidChange hears
// of it.
void OrvaneAUMasterEffectViewController::setModFxType(std::int32_t entry) {
    setFxParameter(instrumentType_, kModTypePosition,
                   CParameter::RegulateFromInt(entry, FxCatalogueTables::kModFxCount, 0));
}

void OrvaneAUMasterEffectViewController::setAmbiFxType(std::int32_t entry) {
    // Must be read before the new type is written: initializeAmbiFxEdit compares the old group
    // with the new one to decide whether the edits stay.
    previousAmbiFxType_ = getFxParameter(instrumentType_, kAmbiTypePosition);
    setFxParameter(instrumentType_, kAmbiTypePosition,
                   CParameter::RegulateFromInt(entry, FxCatalogueTables::kAmbiFxCount, 0));
}

// The order matters: the instrument type selects the slot, and the labels and knobs are then read
// through that slot.
void OrvaneAUMasterEffectViewController::refreshOutlets() {
    instrumentType_ = retrieveCurrentInstrumentType();
    setupFxSlot(instrumentType_);
    updateModFxEditLabels();
    updateAmbiFxEditLabels();
    updateUIMacro(true);
}

void OrvaneAUMasterEffectViewController::updateModFxEditLabels() {
    if (!modFxButton_)
        return;
    auto& lib = *modFxLibrary_;
    // Entry 0 is treated as bypass throughout the panel: its edit labels show dashes, its knobs
    // stand at zero and no tooltip appears.
    const std::int32_t k = modFxEntry();
    modFxButton_->setTitle(upper(lib.getSampleName(k)), ControlState::Normal);
    editLabels_[0]->setText(k == 0 ? "------" : lib.getSampleInfo(k, 0));
    editLabels_[1]->setText(k == 0 ? "------" : lib.getSampleInfo(k, 1));
}

void OrvaneAUMasterEffectViewController::updateAmbiFxEditLabels() {
    if (!ambiFxButton_)
        return;
    auto& lib = *ambiFxLibrary_;
    const std::int32_t k = ambiFxEntry();
    ambiFxButton_->setTitle(upper(lib.getSampleName(k)), ControlState::Normal);
    editLabels_[2]->setText(k == 0 ? "------" : lib.getSampleInfo(k, 0));
    editLabels_[3]->setText(k == 0 ? "------" : lib.getSampleInfo(k, 1));
}

// The library's sample count must equal the count of the type table, since getFxParameter scaled
// the value by the latter.
std::int32_t OrvaneAUMasterEffectViewController::modFxEntry() const {
    return CParameter::QuantizeToInt(getFxParameter(instrumentType_, kModTypePosition),
                                     modFxLibrary_->numberOfSamples(), 0);
}

std::int32_t OrvaneAUMasterEffectViewController::ambiFxEntry() const {
    return CParameter::QuantizeToInt(getFxParameter(instrumentType_, kAmbiTypePosition),
                                     ambiFxLibrary_->numberOfSamples(), 0);
}

// Null for the two type positions, which have buttons instead of knobs, and for positions outside
// the slot.
PXHovastoKnob* OrvaneAUMasterEffectViewController::editKnob(std::int32_t p) const {
    const std::int32_t i = editPosition(p);
    return i >= 0 ? editKnobs_[static_cast<std::size_t>(i)].get() : nullptr;
}

Label* OrvaneAUMasterEffectViewController::editLabel(std::int32_t p) const {
    const std::int32_t i = editPosition(p);
    return i >= 0 ? editLabels_[static_cast<std::size_t>(i)].get() : nullptr;
}

std::int32_t
OrvaneAUMasterEffectViewController::retrieveParamIndexOfPXHovastoKnob(const Control& knob) const {
    // Finds the knob by its address and gives the slot position, not the place in editKnobs_: the
    // third knob gives 4.
    for (std::int32_t p : {1, 2, 4, 5})
        if (editKnob(p) == &knob)
            return p;
    return -1;
}

// Copies the engine's values to the knobs. With force false, a knob under the finger is left alone
// so that it isn't pulled away during a drag; a new program or showing sets all four.
void OrvaneAUMasterEffectViewController::updateUIMacro(bool force) {
    // A bypassed slot's edit knobs move nothing: they show empty, not the last effect's values.
    const bool modBypassed = modFxEntry() == 0;
    const bool ambiBypassed = ambiFxEntry() == 0;
    for (std::int32_t p : {1, 2, 4, 5}) {
        PXHovastoKnob* k = editKnob(p);
        if (k != nullptr && (force || !k->isTracking()))
            k->setValue((p < kAmbiTypePosition ? modBypassed : ambiBypassed)
                            ? 0.0f
                            : getFxParameter(instrumentType_, p));
    }
}

// Sorts a notice by its place in the slot. With an offset of 40, index 43 gives 3, the ambience
// type. Notices for another instrument or for knobs before the slot are dropped; the remaining
// ones just refresh the knobs.
void OrvaneAUMasterEffectViewController::knobParameterDidChange(std::int32_t type, std::int32_t index) {
    if (type != instrumentType_)
        return;
    const std::int32_t offset = retrieveEffectParameterOffset(instrumentType_);
    if (offset < 0 || index < offset)
        return;
    const std::int32_t r = index - offset;
    if (r == kModTypePosition) {
        updateModFxEditLabels();
        initializeModFxEdit();
    } else if (r == kAmbiTypePosition) {
        updateAmbiFxEditLabels();
        initializeAmbiFxEdit();
    } else {
        updateUIMacro(false);
    }
}

// Writes the defaults of the new modulation entry. Entry 1, for example, sets the first edit to
// step 64 and the second to step 80 of 128; an entry outside the table gives 0 and 0.
void OrvaneAUMasterEffectViewController::initializeModFxEdit() {
    const std::int32_t k = modFxEntry();
    const auto pair = k >= 0 && k < FxCatalogueTables::kModFxCount
                          ? kModFxDefaults[static_cast<std::size_t>(k)]
                          : std::array<std::int32_t, 2>{0, 0};
    setFxParameter(instrumentType_, 1, CParameter::RegulateFromInt(pair[0], 128, 0));
    setFxParameter(instrumentType_, 2, CParameter::RegulateFromInt(pair[1], 128, 0));
}

// Keeps the edits if the old and new types are in the same group and takes the new group's
// defaults if not. From type 28 to 30, both delays, they stay; from 30 to 32, a reverb, they
// become 50 and 10. Two types of group 0 also count as the same group.
void OrvaneAUMasterEffectViewController::initializeAmbiFxEdit() {
    const int count = ambiFxLibrary_->numberOfSamples();
    const std::int32_t n = ambiFxEntry();
    const std::int32_t o = CParameter::QuantizeToInt(previousAmbiFxType_, count, 0);
    // Both edits are read before either is written, so the pair below holds the values from before
    // the change.
    const std::int32_t e1 = CParameter::QuantizeToInt(getFxParameter(instrumentType_, 4), 128, 0);
    const std::int32_t e2 = CParameter::QuantizeToInt(getFxParameter(instrumentType_, 5), 128, 0);
    const std::int32_t gn = ambienceGroup(effectTypeOf(1, n));
    const auto pair =
        ambienceGroup(effectTypeOf(1, o)) == gn ? std::array<std::int32_t, 2>{e1, e2} : ambienceDefaults(gn);
    setFxParameter(instrumentType_, 4, CParameter::RegulateFromInt(pair[0], 128, 0));
    setFxParameter(instrumentType_, 5, CParameter::RegulateFromInt(pair[1], 128, 0));
}

// ---- knob gestures and pop-up

void OrvaneAUMasterEffectViewController::fxKnobTrackingTouchDown(Control& knob) {
    presentFxEditKnobTooltip(knob);
    const std::int32_t p = retrieveParamIndexOfPXHovastoKnob(knob);
    // Opens the edit that fxKnobTrackingTouchUp closes with the same instrument type and knob
    // index; the value changes of the drag fall between the two.
    if (p >= 0 && p < static_cast<std::int32_t>(fxSlot_.size()) && engine_ != nullptr)
        engine_->beginParameterEdit(instrumentType_, fxSlot_[static_cast<std::size_t>(p)]);
}

void OrvaneAUMasterEffectViewController::fxKnobTrackingValueChanged(Control& knob) {
    const std::int32_t p = retrieveParamIndexOfPXHovastoKnob(knob);
    if (p < 0)
        return;
    presentFxEditKnobTooltip(knob);
    // The knob's value is written as it is, since edit positions need no translation.
    setFxParameter(instrumentType_, p, static_cast<VYControl&>(knob).value());
}

void OrvaneAUMasterEffectViewController::fxKnobTrackingTouchUp(Control& knob) {
    const std::int32_t p = retrieveParamIndexOfPXHovastoKnob(knob);
    if (p >= 0 && p < static_cast<std::int32_t>(fxSlot_.size()) && engine_ != nullptr)
        engine_->endParameterEdit(instrumentType_, fxSlot_[static_cast<std::size_t>(p)]);
    // Brings back values that changed in the engine during the drag and were held off from the
    // tracked knob. On a bypassed slot the knob returns to zero.
    updateUIMacro(false);
}

// Turns a step of 0 to 127 into the tooltip's text. Type 6 shows both edits with a sign and type 7
// just the second; the others show the step itself.
std::string OrvaneAUMasterEffectViewController::fxValueText(std::int32_t effectType, bool second,
                                                            std::int32_t step) {
    char text[16];
    const bool signedDisplay =
        (effectType == 6 && !second) || (second && (effectType == 6 || effectType == 7));
    if (!signedDisplay) {
        std::snprintf(text, sizeof text, "%d", step);
        return text;
    }
    // Step 64 is the middle: 80 shows +16, 127 shows +63 and 1 shows -63.
    const std::int32_t v = step - 64;
    if (v == 0)
        return "0";
    if (v > 0)
        std::snprintf(text, sizeof text, "+%d", v);
    else
        std::snprintf(text, sizeof text, "-%d", std::min(-v, 63));
    return text;
}

// Shows the value and name of the edit being turned. The text depends on the effect chosen, so the
// entry is read from the engine first; a bypassed slot shows nothing.
void OrvaneAUMasterEffectViewController::presentFxEditKnobTooltip(Control& knob) {
    const std::int32_t p = retrieveParamIndexOfPXHovastoKnob(knob);
    if (p != 1 && p != 2 && p != 4 && p != 5)
        return;
    const bool modulation = p <= 2;
    auto& lib = modulation ? *modFxLibrary_ : *ambiFxLibrary_;
    const std::int32_t k = CParameter::QuantizeToInt(
        getFxParameter(instrumentType_, modulation ? kModTypePosition : kAmbiTypePosition),
        lib.numberOfSamples(), 0);
    if (k == 0)
        return;
    const bool second = p == 2 || p == 5;
    // Taken from the knob and not from the engine, because during a drag the tooltip is updated
    // before the new value is written.
    const std::int32_t step = CParameter::Quantize(static_cast<VYControl&>(knob).value(), 128, 0);
    presentMasterFxTooltip_(&knob, fxValueText(effectTypeOf(modulation ? 0 : 1, k), second, step),
                            lib.getSampleInfo(k, second ? 1 : 0));
}

void OrvaneAUMasterEffectViewController::presentMasterFxTooltip_(View* control, const std::string& value,
                                                                 const std::string& description) {
    if (control == nullptr || !isViewLoaded())
        return;
    // Made at the first touch and used again for later ones until the panel disappears.
    if (!tooltip_) {
        // The panel clips to its bounds, so the tooltip is put two views further up, where it can
        // reach beyond the panel. If there is no such view, it goes into the panel's own.
        View* up = view()->superview() != nullptr ? view()->superview()->superview() : nullptr;
        std::shared_ptr<View> target = up != nullptr ? up->shared_from_this() : view();
        tooltip_ = std::make_unique<TooltipView>(target);
        tooltip_->setTextColor(BramelColor::normalLabelColor());
        tooltip_->setTextBackgroundColor(BramelColor::backgroundColor());
        tooltip_->setBorderColor(Color::white(1, 0.8));
    }
    const Rect r = tooltip_->convertFrame(*control);
    const double x = std::floor(r.minX()), y = std::floor(r.minY());
    // Rounded outwards to whole units so that the frame still covers the knob: edges at 10.4 and
    // 60.6 become 10 and 61, a width of 51.
    tooltip_->setFrame({x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y});
    tooltip_->setValueDisplay(value, description);
}

// ---- the type list's popover

void OrvaneAUMasterEffectViewController::setupFxSelector(std::int32_t n,
                                                         const std::shared_ptr<Button>& button) {
    // A push while a list is open closes it, whichever of the two buttons was pushed, so at most
    // one list is open.
    if (auto open = masterFxTypeViewController_.lock()) {
        open->dismiss(true);
        return;
    }
    auto list = std::make_shared<OrvaneAUEffectTypeTableViewController>();
    if (n == 1) {
        list->setTitle("Ambient Effect");
        // A plain pointer into this panel, which keeps the library; the list must be gone before
        // the panel is, and releaseOutlets sees to that.
        list->library = ambiFxLibrary_.get();
        list->fxNumber = 1;
        // The current entry, so that the list opens with it selected.
        list->fxIndex = ambiFxEntry();
    } else {
        list->setTitle("Modulation Effect");
        list->library = modFxLibrary_.get();
        list->fxNumber = 0;
        list->fxIndex = CParameter::QuantizeToInt(getFxParameter(instrumentType_, kModTypePosition),
                                                  FxCatalogueTables::kModFxCount, 0);
    }
    list->delegate = this;
    // Asked for after the library is set, since the rows come from it.
    list->setPreferredContentSize(list->contentSize());
    auto nav = std::make_shared<NavigationController>(list);
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    nav->setPreferredContentSize(
        {list->contentSize().width, list->contentSize().height + NavigationController::kBarHeight});
    auto& pop = nav->popoverPresentation();
    pop.permittedArrowDirections = ArrowDirection::Up;
    pop.sourceView = button;
    pop.sourceRect = button ? button->bounds() : Rect{};
    pop.backgroundColor = BramelColor::backgroundColor();
    // Remembered if the popover was really presented, so a failed attempt doesn't turn the next
    // push into a close.
    if (present(nav, true))
        masterFxTypeViewController_ = nav;
}

// Takes the pick from the list: fxNumber tells which effect it is for, and fxIndex is the
// catalogue entry. The value is written first and the popover closed afterwards.
void OrvaneAUMasterEffectViewController::effectTypeChanged(OrvaneAUEffectTypeTableViewController& list) {
    if (list.fxNumber == 0)
        setModFxType(list.fxIndex);
    else if (list.fxNumber == 1)
        setAmbiFxType(list.fxIndex);
    if (auto open = masterFxTypeViewController_.lock())
        open->dismiss(true);
}

} // namespace orvane::lv2ui
