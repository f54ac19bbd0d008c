// The sample instrument's and the synthesizer's front panels, and the knob glide they share.
#include "extension/ui/OrvaneProSynthPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "controls/BramelFlatMultiVariationCell.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/ui/OrvaneProScreens.h"
#include "platform/ui/Clock.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;

namespace {
// Thirty ticks a second, about 33.3 ms apart. The knob glides and the polling of the two wheels
// both run at this period.
constexpr double kTick = 1.0 / 30.0;

// Whole microseconds keep the time differences exact. A clock reading of 1.5 s becomes 1500000.
std::int64_t nowMicroseconds() {
    return std::llround(uiClock().now() * 1e6);
}

// The background is cleared so that the panel's artwork shows through behind the text.
std::shared_ptr<Label> makeLabel(const Rect& frame, const Font& font, const Color& colour,
                                 TextAlignment alignment) {
    auto l = std::make_shared<Label>();
    l->setFrame(frame);
    l->setFont(font);
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    l->setBackgroundColor(Color::clear());
    return l;
}
} // namespace

// Moves current towards target by rate * dtMs steps and never past it. With a rate of 0.645 and 33
// ms the reach is 21.285 steps: 10 towards 100 gives 31.785 and so 31, while 10 towards 20 is
// capped at 20. With dtMs at 0 the value stays where it is.
std::int32_t GlideStep(std::int32_t current, std::int32_t target, std::int32_t steps, double rate,
                       double dtMs) {
    double next = target;
    if (current < target)
        next = std::min(current + rate * dtMs, static_cast<double>(target)) + 0.5;
    else if (current > target)
        next = std::max(current - rate * dtMs, static_cast<double>(target)) + 0.5;
    // Cutting off the fraction after adding 0.5 rounds to the nearest step for values from 0 up.
    // The inner max keeps the upper bound from falling below the lower one when steps is 0, which
    // std::clamp does not allow.
    return std::clamp(static_cast<std::int32_t>(std::trunc(next)), 0, std::max(steps - 1, 0));
}

// Does nothing while a timer is running, and the new callback is dropped. That lets updateUIMacro
// call it on every tick of a glide without restarting the period.
void GlideTimer::start(std::function<void()> tick) {
    if (timer_)
        return;
    timer_ = Timer::schedule(kTick, true, [tick = std::move(tick)](Timer&) { tick(); });
    // Time is counted from the start of this glide. With an old stamp the first tick would see the
    // whole pause since the last glide and throw the knobs straight to their targets.
    lastAnimTime_ = nowMicroseconds();
}

// May be called at any time, also when nothing runs. Dropping the pointer is what lets start()
// make a new timer and makes elapsedMs() return 0.
void GlideTimer::stop() {
    if (timer_ && timer_->isValid())
        timer_->invalidate();
    timer_.reset();
}

// Returns the time since the last call and moves the stamp on, so it should be called once per
// update: a second call in the same pass would get almost nothing. Outside a glide it returns 0,
// which is why the first pass of a glide moves no knob.
double GlideTimer::elapsedMs() {
    if (!timer_)
        return 0;
    const std::int64_t now = nowMicroseconds();
    // The integer division drops the part below a millisecond, so a tick of 33333 microseconds
    // counts as 33.
    const double dt = static_cast<double>((now - lastAnimTime_) / 1000);
    lastAnimTime_ = now;
    // A clock that has gone backwards counts as no time, otherwise the knobs would move away from
    // their targets.
    return std::max(dt, 0.0);
}

// Feeds the names of the assignable knobs to the library that both panels read their labels from,
// so it has to run before the labels are filled. Only the sample instrument and the synthesizer
// have such names here.
void LoadAssignableNames(const std::string& resourceFolder) {
    for (const std::int32_t instrument : {BramelInstrumentSample, BramelInstrumentVA}) {
        const std::filesystem::path folder =
            std::filesystem::path(resourceFolder) / kBramelInstrumentFolders[instrument] / "assign";
        // With an error code the directory calls do not throw. A folder that is absent leaves the
        // iterator at its end, and the instrument simply adds no files.
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec))
                files.push_back(it->path());
        // A directory is listed in no defined order, so sorting makes the files reach the library
        // in the same order on every machine.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            BramelAssignableParameterLibrary::append(instrument, file.string());
    }
}

// ---- sample instrument

class OrvaneAUFlatSampleViewController::Source : public TableViewDataSource, public TableViewDelegate {
public:
    // Holds the panel by reference, so it must not be asked for rows once the panel has been
    // destroyed.
    explicit Source(OrvaneAUFlatSampleViewController& owner) : o(owner) {}
    long numberOfRows(TableView&, long) override { return o.numberOfSamplePrograms(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, const IndexPath& path) override {
        // The cast gives null both when there is no cell to reuse and when the reused one is of
        // another class. In either case a new cell is made.
        auto cell = std::dynamic_pointer_cast<BramelFlatMultiVariationCell>(
            tv.dequeueReusableCell("BramelFlatMultiVariationCell"));
        if (!cell)
            cell = std::make_shared<BramelFlatMultiVariationCell>(TableViewCellStyle::Default,
                                                                  "BramelFlatMultiVariationCell");
        // Set for every row, because a reused cell still carries the name of the row it showed
        // before.
        cell->cellLabel().setText(o.retrieveSampleProgramName(static_cast<std::int32_t>(path.row)));
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override {
        o.selectSampleProgram(static_cast<std::int32_t>(path.row));
    }
    OrvaneAUFlatSampleViewController& o;
};

OrvaneAUFlatSampleViewController::OrvaneAUFlatSampleViewController()
    : OrvaneAUFlatPanelViewController(BramelInstrumentSample, 257, 7, "Samplei_Flat_Background") {}

// The timer's callback captures this, so it has to stop before the panel goes. Both calls do
// nothing when viewWillDisappear has already done the work.
OrvaneAUFlatSampleViewController::~OrvaneAUFlatSampleViewController() {
    timer_.stop();
    teardownProgramFilter();
}

void OrvaneAUFlatSampleViewController::setupOutlets() {
    // In the order of the knob indices 1 to 7: the four assignable knobs, then attack, release and
    // level. knobDescription relies on the same order.
    static const Rect frames[] = {{78.5, 87.5, 39, 39}, {170, 87.5, 39, 39}, {78.5, 175.5, 39, 39},
                                  {170, 175.5, 39, 39}, {536, 171, 39, 39},  {617, 171, 39, 39},
                                  {574, 59, 46, 46}};
    for (std::size_t i = 0; i < knobs_.size(); ++i)
        knobs_[i] = addKnob(frames[i], "Multi_Flat_Knob");
    // Only the four assignable knobs have a label, since their names change with the program.
    static const Rect labels[] = {
        {71.5, 65, 54, 11}, {163, 65, 54, 11}, {71.5, 151, 54, 11}, {163, 151, 54, 11}};
    for (std::size_t i = 0; i < editLabels_.size(); ++i) {
        auto l = makeLabel(labels[i], Font::named("New X Digital tfb", 7), Color::rgb255(8, 7, 6, 0.8),
                           TextAlignment::Left);
        l->setAdjustsFontSizeToFitWidth(true);
        l->setLineBreakMode(LineBreakMode::TruncateTail);
        l->setText("Edit");
        baseView()->addSubview(l);
        editLabels_[i] = l;
    }
    titleLabel_ = makeLabel({276, 84, 107, 10}, Font::named("New X Digital tfb", 9),
                            Color::rgb255(31, 91, 124, 1), TextAlignment::Left);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    titleLabel_->setText("Programs");
    baseView()->addSubview(titleLabel_);
    // One object serves as both data source and delegate, and the panel holds it for as long as
    // the table needs it.
    source_ = std::make_shared<Source>(*this);
    waveTableView_ = std::make_shared<TableView>(Rect{274, 100, 193, 88});
    // At 22 points a row the table's 88 points show four whole rows. updateWaveTableView counts on
    // the selected row fitting below the one it scrolls to.
    waveTableView_->setRowHeight(22);
    waveTableView_->setSectionHeaderHeight(0);
    waveTableView_->setBackgroundColor(Color::clear());
    waveTableView_->setSeparatorColor(Color::clear());
    waveTableView_->setDataSource(source_);
    waveTableView_->setTableDelegate(source_);
    baseView()->addSubview(waveTableView_);
}

// Knob indices start at 1 while the array starts at 0, so index 1 is knobs_[0] and 7 is knobs_[6].
// Other indices give null.
PXSliderButton* OrvaneAUFlatSampleViewController::knob(std::int32_t index) const {
    return index >= 1 && index <= 7 ? knobs_[static_cast<std::size_t>(index - 1)].get() : nullptr;
}

// The reverse of knob(). 0 means that the control is none of the seven, and it can't be mistaken
// for a knob because the indices start at 1.
std::int32_t OrvaneAUFlatSampleViewController::controlIndex(const Control& control) const {
    for (std::int32_t index = 1; index <= 7; ++index)
        if (knob(index) == &control)
            return index;
    return 0;
}

void OrvaneAUFlatSampleViewController::viewWillAppear(bool animated) {
    // The filter comes first, so that a refresh during the base call already finds programs to
    // list. appearing_ is set around that call so that such a refresh puts the knobs in place at
    // once instead of letting them glide.
    setupProgramFilter();
    appearing_ = true;
    OrvaneAUFlatPanelViewController::viewWillAppear(animated);
    appearing_ = false;
}

// The timer is stopped last, because a refresh during the base call could still start a glide that
// would go on running behind a hidden panel.
void OrvaneAUFlatSampleViewController::viewWillDisappear(bool animated) {
    OrvaneAUFlatPanelViewController::viewWillDisappear(animated);
    teardownProgramFilter();
    timer_.stop();
}

// An existing filter is kept, so appearing twice in a row does not create a second one that nobody
// would delete.
void OrvaneAUFlatSampleViewController::setupProgramFilter() {
    if (filter_ != nullptr || engine() == nullptr)
        return;
    // Copied so that the predicate captures a plain number and does not depend on the panel, as
    // the remote may keep it as long as the filter.
    const std::int32_t type = instrumentType();
    filter_ = engine()->CreateProgramFilter(
        [type](const vesk::uilayer::TotalDescriptor& d) {
            return d.Macro.Instrument == type && d.Program.PresetType != vesk::uilayer::kPresetTypeVariation;
        },
        vesk::uilayer::ProgramFilter::SortTypeListOrder);
}

// Gives the filter back to the remote that made it and clears the pointer in any case, so a second
// call finds nothing to delete.
void OrvaneAUFlatSampleViewController::teardownProgramFilter() {
    if (filter_ != nullptr && engine() != nullptr)
        engine()->DeleteProgramFilter(filter_);
    filter_ = nullptr;
}

// The form without an argument jumps to the new values while the panel is appearing and glides
// otherwise.
void OrvaneAUFlatSampleViewController::refreshOutlets() {
    refreshOutlets(appearing_);
}

// The descriptor is fetched before the three updates because all of them read it. Before the view
// is loaded there is nothing to fill in, and the next refresh after loading catches up.
void OrvaneAUFlatSampleViewController::refreshOutlets(bool force) {
    if (!isViewLoaded())
        return;
    if (engine() != nullptr)
        currentDescriptor_ = engine()->GetCurrentProgramDescriptor();
    updateWaveTableView();
    updateEditKnobLabels();
    updateUIMacro(force);
}

// Without a filter, as when the panel is not on screen, the table is empty.
std::int32_t OrvaneAUFlatSampleViewController::numberOfSamplePrograms() const {
    return engine() != nullptr && filter_ != nullptr ? engine()->GetProgramCount(filter_) : 0;
}

// The row check also covers a missing remote: the count is then 0, so every row from 0 up is
// refused before engine() is used.
std::string OrvaneAUFlatSampleViewController::retrieveSampleProgramName(std::int32_t row) const {
    if (filter_ == nullptr || row < 0 || row >= numberOfSamplePrograms())
        return {};
    return engine()->GetProgramDescriptor(filter_, row).Program.ProgramName;
}

// The row counts within the filter, so it has to be passed on together with the filter it was
// taken from.
void OrvaneAUFlatSampleViewController::selectSampleProgram(std::int32_t row) {
    if (engine() == nullptr || filter_ == nullptr || row < 0 || row >= numberOfSamplePrograms())
        return;
    engine()->LoadProgram(filter_, row);
}

void OrvaneAUFlatSampleViewController::updateWaveTableView() {
    // A program of another instrument leaves the table as it is, since none of its rows could be
    // the current one.
    if (currentDescriptor_.Macro.Instrument != instrumentType() || engine() == nullptr ||
        filter_ == nullptr || !waveTableView_)
        return;
    waveTableView_->reloadData();
    const auto macro = currentDescriptor_.Macro;
    // The program is looked up by its macro first, then by its name, and failing both the first
    // row is taken. The macro is captured by copy, so the search does not refer back to the panel.
    std::int32_t i = engine()->FindProgram(
        filter_, [macro](const vesk::uilayer::TotalDescriptor& d) { return d.Macro == macro; });
    if (i < 0)
        i = std::max(engine()->FindProgram(
                         filter_, vesk::uilayer::ProgramNameQuery(currentDescriptor_.Program.ProgramName)),
                     0);
    // With an empty list the fallback row 0 is not below the count of 0, so nothing is selected or
    // scrolled to.
    if (i < waveTableView_->numberOfRows(0)) {
        waveTableView_->selectRow(IndexPath{0, i}, false, ScrollPosition::None);
        // The row before the selected one goes to the top, which leaves a neighbour visible on
        // each side where there is one. For row 5 the table scrolls to row 4, and for row 0 it
        // stays at 0.
        waveTableView_->scrollToRow(IndexPath{0, std::max(i - 1, 0)}, ScrollPosition::Top, true);
    }
}

// Names are looked up by the variation and a position from 0, so knob 1 asks for name 0. When the
// current program belongs to another instrument the labels are emptied rather than left with old
// names.
void OrvaneAUFlatSampleViewController::updateEditKnobLabels() {
    const bool own = currentDescriptor_.Macro.Instrument == instrumentType();
    for (std::int32_t k = 1; k <= 4; ++k) {
        auto& label = editLabels_[static_cast<std::size_t>(k - 1)];
        if (!label)
            continue;
        label->setText(own ? BramelAssignableParameterLibrary::getParameterName(
                                 BramelInstrumentSample, currentDescriptor_.Program.VariationName, k - 1)
                           : std::string());
    }
}

// Knobs 1 to 4 take the name that the current variation gives them, so the result can change with
// the program. The last three are fixed, and any other index has no name.
std::string OrvaneAUFlatSampleViewController::knobDescription(std::int32_t index) const {
    switch (index) {
    case 1:
    case 2:
    case 3:
    case 4:
        return BramelAssignableParameterLibrary::getParameterName(
            BramelInstrumentSample, currentDescriptor_.Program.VariationName, index - 1);
    case 5:
        return "Attack";
    case 6:
        return "Release";
    case 7:
        return "Level";
    default:
        return {};
    }
}

void OrvaneAUFlatSampleViewController::presentEditKnobTooltip(View* control, std::int32_t index,
                                                              std::int32_t value) {
    const std::string description = knobDescription(index);
    // Whether a knob runs on both sides of zero depends on the name assigned to it at present and
    // on its place, so the same knob can change its scale with the program.
    const bool bipolar =
        (index == 1 && description == "Semitone") || (index == 4 && description == "Fc EG Int");
    // Single precision, as the value is shown.
    const float d = value <= 125 ? static_cast<float>(std::clamp(value, 0, 127)) * 0.078125f
                                 : (value == 126 ? 9.9f : 10.0f);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bipolar ? d * 2.0f - 10.0f : d));
    presentTooltip(control, text, &description);
}

// One pass over the knobs, called for a refresh and then again by the timer. The first pass only
// finds a difference and starts the timer, as no time has been measured yet. Later passes move the
// knobs, and the first one that finds them all in place stops the timer. With force they jump and
// any running glide ends.
void OrvaneAUFlatSampleViewController::updateUIMacro(bool force) {
    const double dt = timer_.elapsedMs();
    const bool allowed = !force && doKnobAnimation_;
    bool gliding = false;
    for (std::int32_t index = 1; index <= 7; ++index) {
        PXSliderButton* k = knob(index);
        // A knob under the user's finger is left alone, or the update would pull it away from the
        // finger.
        if (k == nullptr || k->isTracking())
            continue;
        const std::int32_t c = std::min(CParameter::QuantizeToInt(k->value(), 128, 0), 127);
        const std::int32_t g = getIntParameter(index);
        std::int32_t next = g;
        if (allowed && c != g) {
            // 129 * 0.005 is 0.645 steps per millisecond, so the way from 0 to 127 takes about 0.2
            // s.
            next = GlideStep(c, g, 128, 129 * 0.005, dt);
            gliding = true;
        }
        k->setValue(CParameter::RegulateFromInt(next, 128, 0));
    }
    if (allowed && gliding)
        timer_.start([this] { updateUIMacro(false); });
    else
        timer_.stop();
}

OrvaneAUFlatPanelViewController::Colours OrvaneAUFlatSampleViewController::tooltipColours() const {
    return {Color::rgb255(81, 205, 255, 1), Color::rgb255(8, 8, 8, 0.9), Color::rgb255(81, 205, 255, 0.95)};
}

// ---- synthesizer

OrvaneAUFlatVAViewController::OrvaneAUFlatVAViewController()
    : OrvaneAUFlatPanelViewController(BramelInstrumentVA, 250, 9, "VA_Flat_Background") {}

// Both timers call back into this panel and must end before it does. Stopping the second one also
// ends the status subscription if it is still open.
OrvaneAUFlatVAViewController::~OrvaneAUFlatVAViewController() {
    knobAnimationTimer_.stop();
    stopRealTimeControllerTimer();
}

void OrvaneAUFlatVAViewController::setupOutlets() {
    const float size = 112.0f / 3.0f;
    struct Place {
        double x, y;
        const char* strip;
    };
    // Entry i belongs to knobs_[i] and to its parameter in knobParamesIndice_[i], and the first
    // entries also place knobLabels_[i]. Reordering one of these lists means reordering the
    // others.
    static const Place places[] = {
        {146, 53, "VA_Flat_Knob_Blue"},   {244, 53, "VA_Flat_Knob_Blue"},   {342, 53, "VA_Flat_Knob_Blue"},
        {195, 113, "VA_Flat_Knob_Red"},   {293, 113, "VA_Flat_Knob_Red"},   {146, 176, "VA_Flat_Knob_Black"},
        {244, 176, "VA_Flat_Knob_Black"}, {342, 176, "VA_Flat_Knob_Black"}, {54, 38, "VA_Flat_Knob_White"}};
    for (std::size_t i = 0; i < knobLabels_.size(); ++i) {
        const Rect k{places[i].x, places[i].y, size, size};
        // Centred under its knob, 4 points below it: half of the 68 points is taken off the knob's
        // middle. For the knob at x 146 the middle is about 164.7, so the label starts at about
        // 130.7.
        auto l = makeLabel({k.midX() - 34, k.maxY() + 4, 68, 14}, Font::system(7),
                           Color::rgb255(34, 118, 161, 1), TextAlignment::Center);
        l->setLineBreakMode(LineBreakMode::TruncateTail);
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumScaleFactor(0.75);
        l->setText("");
        baseView()->addSubview(l);
        knobLabels_[i] = l;
    }
    for (std::size_t i = 0; i < knobs_.size(); ++i) {
        auto k = std::make_shared<PXSliderButton>(Rect{places[i].x, places[i].y, size, size});
        k->setAnimatingImages(ArtNamed(places[i].strip));
        k->addTarget(
            this, [this](Control& c, std::uint32_t) { vaKnobTouchDown(c); }, ControlEvent::TouchDown);
        k->addTarget(
            this, [this](Control& c, std::uint32_t) { vaKnobValueChanged(c); }, ControlEvent::ValueChanged);
        // A cancelled touch is handled like a release. Without it the parameter would stay marked
        // as being tracked.
        k->addTarget(
            this, [this](Control& c, std::uint32_t) { vaKnobTouchUp(c); },
            ControlEvent::TouchUpInside | ControlEvent::TouchCancel);
        baseView()->addSubview(k);
        knobs_[i] = k;
    }
    const float w = 50.0f / 3.0f, h = 358.0f / 3.0f;
    pitchBendKnob_ = std::make_shared<BramelObliqueSlider>(Rect{46, 96, w, h});
    modWheelKnob_ = std::make_shared<BramelObliqueSlider>(Rect{83, 96, w, h});
    for (auto* wheel : {pitchBendKnob_.get(), modWheelKnob_.get()})
        wheel->setImages(ArtNamed("VA_Flat_Wheel"));
    pitchBendKnob_->setKnobResolution(16384);
    // The bend wheel rests at its centre, step 8192 of 16384, until the first status value
    // arrives.
    pitchBendKnob_->setValue(alignPitchBendValue(CParameter::RegulateFromInt(8192, 16384, 0)));
    pitchBendKnob_->addTarget(
        this, [this](Control&, std::uint32_t) { pitchBendKnobTouchDown(); }, ControlEvent::TouchDown);
    pitchBendKnob_->addTarget(
        this, [this](Control&, std::uint32_t) { pitchBendKnobValueChanged(); }, ControlEvent::ValueChanged);
    // Letting go sends the bend back to the centre. The modulation wheel below has no such
    // handler, so its value stays where the user leaves it.
    pitchBendKnob_->addTarget(
        this, [this](Control&, std::uint32_t) { pitchBendKnobTouchUp(); },
        ControlEvent::TouchUpInside | ControlEvent::TouchCancel);
    modWheelKnob_->setKnobResolution(128);
    modWheelKnob_->addTarget(
        this, [this](Control&, std::uint32_t) { modKnobTouchDown(); }, ControlEvent::TouchDown);
    modWheelKnob_->addTarget(
        this, [this](Control&, std::uint32_t) { modKnobValueChanged(); }, ControlEvent::ValueChanged);
    baseView()->addSubview(pitchBendKnob_);
    baseView()->addSubview(modWheelKnob_);
}

// Maps a knob back to the parameter it controls by comparing addresses. 0 is returned for a
// control that is not one of the knobs.
std::int32_t OrvaneAUFlatVAViewController::knobParameterIndex(const Control& control) const {
    for (std::size_t i = 0; i < knobs_.size(); ++i)
        if (knobs_[i].get() == &control)
            return knobParamesIndice_[i];
    return 0;
}

// Polling and the observer are set up before the base call, so a change that arrives while the
// panel appears is not missed. As in the sample panel, appearing_ makes a refresh during that call
// place the knobs without a glide.
void OrvaneAUFlatVAViewController::viewWillAppear(bool animated) {
    startRealTimeControllerTimer();
    if (engine() != nullptr) {
        // Assigning a new set releases the one before, so repeated appearances do not leave the
        // panel answering the same notice twice.
        rawObservers_ = std::make_unique<NotificationObservers>(engine()->center());
        rawObservers_->add(OrvaneAUv3ExtensionNotificationRawParameterDidChange,
                           [this](const orvane::platform::foundation::Notification& n) {
                               // Both numbers start at -1, which matches neither this instrument
                               // nor its two controls. Notices for other instruments or parameters
                               // are passed over, so they cost no update.
                               std::int64_t type = -1;
                               std::int32_t index = -1;
                               if (NoticeNumbers(n, type, index) && type == instrumentType() &&
                                   (index == kPitchBendControl || index == kModWheelControl))
                                   updateUIMacro(false);
                           });
    }
    appearing_ = true;
    OrvaneAUFlatPanelViewController::viewWillAppear(animated);
    appearing_ = false;
}

// Polling and notices end before the base call. The glide timer is stopped after it, since a
// refresh during that call could start it once more.
void OrvaneAUFlatVAViewController::viewWillDisappear(bool animated) {
    stopRealTimeControllerTimer();
    rawObservers_.reset();
    OrvaneAUFlatPanelViewController::viewWillDisappear(animated);
    knobAnimationTimer_.stop();
}

void OrvaneAUFlatVAViewController::refreshOutlets() {
    refreshOutlets(appearing_);
}

// The descriptor has to be fetched before the labels, because their names depend on the variation
// of the current program.
void OrvaneAUFlatVAViewController::refreshOutlets(bool force) {
    if (!isViewLoaded())
        return;
    if (engine() != nullptr)
        currentDescriptor_ = engine()->GetCurrentProgramDescriptor();
    updateEditKnobLabels();
    updateUIMacro(force);
}

// The number of steps of a knob. 128 is used when there is no remote or it knows nothing about the
// parameter, so the callers always have a scale to work with.
std::int32_t OrvaneAUFlatVAViewController::getIntParameterResolution(std::int32_t index) const {
    vesk::dspif::UIKnobInfo info;
    if (engine() == nullptr || !engine()->getParameterKnobInfo(instrumentType(), index, info))
        return 128;
    return info.steps;
}

// The step is turned into the remote's float with the same resolution that getVAIntParameter uses
// to read it back. Using different ones would make a knob drift from its own value.
void OrvaneAUFlatVAViewController::setVAIntParameter(std::int32_t index, std::int32_t value) {
    if (engine() == nullptr)
        return;
    engine()->setParameterViaUI(instrumentType(), index,
                                CParameter::RegulateFromInt(value, getIntParameterResolution(index), 0));
}

std::int32_t OrvaneAUFlatVAViewController::getVAIntParameter(std::int32_t index) const {
    const float x = engine() != nullptr ? engine()->getParameter(instrumentType(), index) : 0.0f;
    return CParameter::QuantizeToInt(x, getIntParameterResolution(index), 0);
}

std::string OrvaneAUFlatVAViewController::retrieveParameterNameDisplay(std::int32_t index) const {
    // Parameters 1 to 8 are named by the current variation, counted from 0 in the library. Others
    // take the fixed name from the knob information, and a parameter without any gives an empty
    // name, which also keeps its tooltip from showing.
    if (index >= 1 && index <= 8)
        return BramelAssignableParameterLibrary::getParameterName(
            instrumentType(), currentDescriptor_.Program.VariationName, index - 1);
    vesk::dspif::UIKnobInfo info;
    if (engine() == nullptr || !engine()->getParameterKnobInfo(instrumentType(), index, info))
        return {};
    return info.name;
}

void OrvaneAUFlatVAViewController::updateEditKnobLabels() {
    for (std::size_t i = 0; i < knobLabels_.size(); ++i) {
        const std::int32_t index = knobParamesIndice_[i];
        // A knob whose parameter lies outside 1 to 9 gets no label. It is hidden rather than
        // emptied, and shown again here if its index comes back into range.
        if (index >= 1 && index <= 9) {
            knobLabels_[i]->setText(retrieveParameterNameDisplay(index));
            knobLabels_[i]->setHidden(false);
        } else {
            knobLabels_[i]->setHidden(true);
        }
    }
}

void OrvaneAUFlatVAViewController::presentVATooltip(View* control, const std::string& value,
                                                    const std::string& description) {
    if (control == nullptr || description.empty())
        return;
    presentTooltip(control, value, &description);
}

void OrvaneAUFlatVAViewController::presentEditKnobTooltip(View* control, std::int32_t index,
                                                          std::int32_t value) {
    presentVATooltip(control, PanelValueText(value, 1, 0), retrieveParameterNameDisplay(index));
}

void OrvaneAUFlatVAViewController::vaKnobTouchDown(Control& control) {
    const std::int32_t index = knobParameterIndex(control);
    // Opens the tracking that vaKnobTouchUp closes. The two must stay paired and use the same
    // index.
    beginControlTracking(index);
    presentEditKnobTooltip(&control, index, getVAIntParameter(index));
}

void OrvaneAUFlatVAViewController::vaKnobValueChanged(Control& control) {
    const std::int32_t index = knobParameterIndex(control);
    const std::int32_t r = getIntParameterResolution(index);
    const auto* knob = dynamic_cast<const VYControl*>(&control);
    // The knob's position is turned into a step from 0 to r - 1, so 0 to 127 at 128 steps. The
    // inner max keeps the bounds in order if the resolution is 0.
    const std::int32_t v = std::clamp(CParameter::QuantizeToInt(knob != nullptr ? knob->value() : 0.0f, r, 0),
                                      0, std::max(r - 1, 0));
    setVAIntParameter(index, v);
    presentEditKnobTooltip(&control, index, v);
}

void OrvaneAUFlatVAViewController::vaKnobTouchUp(Control& control) {
    endControlTracking(knobParameterIndex(control));
    // Values that came in while a knob was held were not shown on it, so a pass is made on release
    // to bring the panel back in line with the remote.
    updateUIMacro(false);
}

// Works like the sample panel's update, but each knob has its own number of steps, and both the
// reading and the glide speed follow from it. At 128 steps the speed is 0.645 steps per
// millisecond, or 21 steps for a tick of 33 ms.
void OrvaneAUFlatVAViewController::updateUIMacro(bool force) {
    const double dt = knobAnimationTimer_.elapsedMs();
    const bool immediate = force || !doKnobAnimation_;
    bool gliding = false;
    for (std::size_t i = 0; i < knobs_.size(); ++i) {
        PXSliderButton& k = *knobs_[i];
        const std::int32_t index = knobParamesIndice_[i];
        const std::int32_t r = getIntParameterResolution(index);
        // Set before the knob is skipped or read: a held knob needs the new number of steps too,
        // and the current position below is worked out on the same scale.
        k.setKnobResolution(r);
        if (k.isTracking())
            continue;
        const std::int32_t c = std::clamp(CParameter::QuantizeToInt(k.value(), r, 0), 0, std::max(r - 1, 0));
        const std::int32_t g = getVAIntParameter(index);
        std::int32_t next = g;
        if (!immediate && c != g) {
            next = GlideStep(c, g, r, (r + 1) * 0.005, dt);
            gliding = true;
        }
        k.setValue(CParameter::RegulateFromInt(next, r, 0));
    }
    if (gliding && !immediate)
        knobAnimationTimer_.start([this] { updateUIMacro(false); });
    else
        knobAnimationTimer_.stop();
}

// Limits the value to 0 to 1 and snaps it to one of 16384 steps, so that the value sent, the value
// shown and the text beside it agree.
float OrvaneAUFlatVAViewController::alignPitchBendValue(float x) {
    return CParameter::RegulateFromInt(CParameter::QuantizeToInt(std::clamp(x, 0.0f, 1.0f), 16384, 0), 16384,
                                       0);
}

// The same for the modulation wheel, on 128 steps.
float OrvaneAUFlatVAViewController::alignModWheelValue(float x) {
    return CParameter::RegulateFromInt(CParameter::QuantizeToInt(std::clamp(x, 0.0f, 1.0f), 128, 0), 128, 0);
}

void OrvaneAUFlatVAViewController::setPitchBend(float x) {
    if (engine() != nullptr)
        engine()->setRawParameterViaUI(instrumentType(), kPitchBendControl, alignPitchBendValue(x));
}

void OrvaneAUFlatVAViewController::setModWheel(float x) {
    if (engine() != nullptr)
        engine()->setRawParameterViaUI(instrumentType(), kModWheelControl, alignModWheelValue(x));
}

// Reads the status reported by the plug-in, not the value last sent by setPitchBend, so the wheel
// also follows bends that come from elsewhere.
float OrvaneAUFlatVAViewController::getPitchBend() const {
    return alignPitchBendValue(engine() != nullptr ? engine()->getStatus(instrumentType(), kPitchBendStatus)
                                                   : 0.0f);
}

float OrvaneAUFlatVAViewController::getModWheel() const {
    return alignModWheelValue(engine() != nullptr ? engine()->getStatus(instrumentType(), kModWheelStatus)
                                                  : 0.0f);
}

std::string OrvaneAUFlatVAViewController::pitchBendText(float x) {
    const std::int32_t c = CParameter::QuantizeToInt(alignPitchBendValue(x), 16384, 0);
    // There are 8192 steps below the centre but only 8191 above it, so each side is divided by its
    // own length to reach a full 1.0. Step 0 gives -1.0, 8192 gives 0.0, 12288 gives +0.5 and
    // 16383 gives +1.0.
    const float d =
        c < 8192 ? static_cast<float>(c - 8192) / 8192.0f : static_cast<float>(c - 8192) / 8191.0f;
    char text[32];
    std::snprintf(text, sizeof text, d > 0 ? "+%.1f" : "%.1f", static_cast<double>(d));
    return text;
}

// Touching the wheel only shows the reported value. Nothing is sent until it moves.
void OrvaneAUFlatVAViewController::pitchBendKnobTouchDown() {
    if (engine() != nullptr)
        presentVATooltip(pitchBendKnob_.get(), pitchBendText(getPitchBend()), "Pitch Bend");
}

void OrvaneAUFlatVAViewController::pitchBendKnobValueChanged() {
    const float x = pitchBendKnob_->value();
    setPitchBend(x);
    if (engine() != nullptr)
        presentVATooltip(pitchBendKnob_.get(), pitchBendText(x), "Pitch Bend");
}

// Only the centre value is sent here. The wheel on screen moves when updatePitchBendControl next
// reads the status, so it returns along with what the plug-in reports.
void OrvaneAUFlatVAViewController::pitchBendKnobTouchUp() {
    const float centre = CParameter::RegulateFromInt(8192, 16384, 0);
    setPitchBend(centre);
    if (engine() != nullptr)
        presentVATooltip(pitchBendKnob_.get(), pitchBendText(centre), "Pitch Bend");
}

void OrvaneAUFlatVAViewController::modKnobTouchDown() {
    presentVATooltip(modWheelKnob_.get(), std::to_string(CParameter::QuantizeToInt(getModWheel(), 128, 0)),
                     "Mod.Wheel");
}

void OrvaneAUFlatVAViewController::modKnobValueChanged() {
    const float x = modWheelKnob_->value();
    setModWheel(x);
    // The text is made from the aligned value, the same one that setModWheel sends, so the tooltip
    // shows the step from 0 to 127 that is really in use.
    presentVATooltip(modWheelKnob_.get(),
                     std::to_string(CParameter::QuantizeToInt(alignModWheelValue(x), 128, 0)), "Mod.Wheel");
}

// Until the plug-in has reported the synthesizer's controllers, a wheel stays where it is.
void OrvaneAUFlatVAViewController::updatePitchBendControl() {
    // A held wheel is skipped as well, so the polling does not work against the user's finger.
    if (!pitchBendKnob_ || pitchBendKnob_->isTracking() ||
        (engine() != nullptr && !engine()->hasStatus(instrumentType())))
        return;
    pitchBendKnob_->setKnobResolution(16384);
    pitchBendKnob_->setValue(getPitchBend());
}

void OrvaneAUFlatVAViewController::updateModWheelControl() {
    if (!modWheelKnob_ || modWheelKnob_->isTracking() ||
        (engine() != nullptr && !engine()->hasStatus(instrumentType())))
        return;
    modWheelKnob_->setKnobResolution(128);
    modWheelKnob_->setValue(getModWheel());
}

// The timer pointer also records that the status subscription is open. A second call returns
// before subscribing again, so each subscription is matched by one cancellation in
// stopRealTimeControllerTimer.
void OrvaneAUFlatVAViewController::startRealTimeControllerTimer() {
    if (rtControllerTimer_)
        return;
    if (engine() != nullptr)
        engine()->subscribeStatus(true);
    // The wheels are polled at every tick rather than moved by notices. The callback captures
    // this, so the timer has to be invalidated before the panel is destroyed.
    rtControllerTimer_ = Timer::schedule(kTick, true, [this](Timer&) {
        updatePitchBendControl();
        updateModWheelControl();
    });
}

// Runs when the panel disappears and again in the destructor. The check at the top makes the
// second call do nothing, so the subscription is cancelled only once.
void OrvaneAUFlatVAViewController::stopRealTimeControllerTimer() {
    if (!rtControllerTimer_)
        return;
    rtControllerTimer_->invalidate();
    rtControllerTimer_.reset();
    if (engine() != nullptr)
        engine()->subscribeStatus(false);
}

OrvaneAUFlatPanelViewController::Colours OrvaneAUFlatVAViewController::tooltipColours() const {
    return {Color::rgb255(34, 118, 161, 1), Color::white(1, 1), Color::rgb255(34, 118, 161, 1)};
}

} // namespace orvane::lv2ui
