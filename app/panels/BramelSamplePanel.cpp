/*
 * Drives seven controls and a program list from one program layer. A finger's events go from the
 * control to its macro number, into the touch map and on to the instrument, while updateUIMacro
 * reads the macros back and moves m_glide and the controls towards them. The timer calls
 * updateUIMacro and is stopped by it once nothing is left to move. The list rows are read through
 * m_filter, which is valid only for the layer that made it, so filter and layer change together.
 * The controls, labels and table must be built by a subclass through the setup helpers.
 */
#include "app/panels/BramelSamplePanel.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/VYControl.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/ProgramQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

// Indexed by macro number less one. The first four are fallbacks for when there is no program
// layer; the last three are the names shown for macros 5 to 7.
const std::array<const char*, BramelSamplePanel::kControlCount> sm_defaultNames{
    "Edit 1", "Edit 2", "Edit 3", "Edit 4", "Attack", "Release", "Level"};
const Color sm_ink = Color::rgb255(31, 91, 124);

// Turns a control's 0..1 value into a macro step; the clamp keeps the result in 0..127 whatever
// the conversion returns.
int quantize(float x) {
    return std::clamp(CParameter::QuantizeToInt(x, 128, 0), 0, 127);
}

} // namespace

BramelMultiVariationCell::BramelMultiVariationCell(TableViewCellStyle style, std::string reuseIdentifier)
    : BramelFlatMultiVariationCell(style, std::move(reuseIdentifier)) {
    // The flat cell's constructor has already run, so this font is the one that stays.
    cellLabel().setFont(Font::named("New X Digital tfb", 9));
}

// The pairs are macro number and initial value. The timer's callback is a non-forced refresh, so
// each tick glides instead of jumping.
BramelSamplePanel::BramelSamplePanel(bool flat, orvane::platform::foundation::NotificationCenter& center)
    : BramelMacroPanel(BramelInstrumentSample, flat,
                       {{1, 64}, {2, 64}, {3, 64}, {4, 64}, {5, 64}, {6, 64}, {7, 127}}, center),
      m_timer(lifetime(), [this] { updateUIMacro(false); }),
      m_cellIdentifier(flat ? "BramelFlatMultiVariationCell" : "BramelMultiVariationCell") {
    // Creates the entries 1 to 7, so the first glide sets out from the initial values and not from
    // zero.
    for (int i = 1; i <= kControlCount; ++i)
        m_glide[i] = static_cast<float>(getInitMacroParameter(i));
}

BramelSamplePanel::~BramelSamplePanel() {
    deleteFilter_();
}

// Clears both pointers, so a second call does nothing. The layer is held by a raw pointer and must
// still be alive here, both when another layer is set and when the panel is destroyed.
void BramelSamplePanel::deleteFilter_() {
    // The filter goes back to the layer that made it.
    if (m_filter && m_filterLayer)
        m_filterLayer->DeleteProgramFilter(m_filter);
    m_filter = nullptr;
    m_filterLayer = nullptr;
}

void BramelSamplePanel::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    if (layer != programLayer()) {
        deleteFilter_();
        if (layer) {
            // The new filter is made before the base class is told of the layer, so the list never
            // pairs the new layer with the old layer's filter. With a null layer m_filter stays
            // null and the list is empty.
            m_filter = layer->CreateProgramFilter(
                [](const vesk::uilayer::TotalDescriptor& d) {
                    return d.Macro.Instrument == BramelInstrumentSample && d.Program.PresetType != 1;
                },
                vesk::uilayer::ProgramFilter::SortTypeListOrder);
            m_filterLayer = layer;
        }
        BramelMacroPanel::setProgramLayer(layer);
        return;
    }
    // The flat panel shows an equal layer again; the 3D panel keeps what it shows.
    if (isFlat())
        updateVariationDisplay();
}

// --- gliding refresh ---

void BramelSamplePanel::updateUIMacro(bool force) {
    // The step size follows the time that really passed, not a count of ticks: at 0.635 steps per
    // millisecond, 33 ms moves a control about 21 steps.
    const int elapsed = m_timer.takeElapsedMilliseconds();
    auto& touch = touchMap();
    bool anyChanged = false;
    for (int i = 1; i <= kControlCount; ++i) {
        TouchState& t = touch[i];
        float& shown = m_glide[i];
        bool changed = false;
        // A held control is not written to, even when forced, and does not count as changed, so it
        // cannot keep the timer running by itself. Copying its value into m_glide makes a later
        // glide start from where the finger left it.
        if (t.touching) {
            // The finger keeps its control.
            shown = static_cast<float>(t.value);
        } else {
            const float target = static_cast<float>(getMacroParameterSafely(i));
            // Compared before the step is taken, so the pass that lands on the target still writes
            // the control; the pass after it finds both equal and reports no change.
            changed = force || shown != target;
            shown = force ? target : BramelKnobGlide::FractionalStep(shown, target, elapsed);
        }
        if (!changed)
            continue;
        anyChanged = true;
        // Rounds to the nearest step for display while m_glide keeps the fraction: 63.4 shows as
        // 63 and 63.5 as 64. Storing the rounded value instead would lose part of each short step.
        const int step = std::clamp(static_cast<int>(shown + 0.5f), 0, 127);
        if (auto& control = m_controls[static_cast<std::size_t>(i - 1)])
            control->setValue(CParameter::RegulateFromInt(step, 128, 0));
    }
    // The first pass with nothing to move stops the timer. After that a macro changed elsewhere
    // shows only when updateUIMacro is called or the timer is started again.
    if (anyChanged)
        m_timer.start();
    else
        m_timer.stop();
}

// --- controls ---

int BramelSamplePanel::controlIndex(const View* control) const {
    // Macro numbers start at 1, so 0 is free to mean a null or unknown control.
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (control && m_controls[i].get() == control)
            return static_cast<int>(i) + 1;
    return 0;
}

// The touch map gets the value before the refresh runs, so for a held control updateUIMacro takes
// the finger's new value into m_glide and not the previous one.
void BramelSamplePanel::knobValueChanged(VYControl& control) {
    const int index = controlIndex(&control);
    const int v = quantize(control.value());
    touchMap()[index].value = v;
    setMacroParameterSafely(index, v);
    presentEditKnobTooltip(&control, index, v);
    updateUIMacro(false);
}

// Shows the bubble on touch alone, before any movement; the macro is not written.
void BramelSamplePanel::knobTouched(VYControl& control) {
    const int index = controlIndex(&control);
    presentEditKnobTooltip(&control, index, quantize(control.value()));
}

// Records the current value along with the touch. With a default value of zero, a refresh before
// the first movement would set m_glide to 0.
void BramelSamplePanel::continuousControlTouchDown(VYControl& control) {
    touchMap()[controlIndex(&control)] = TouchState{true, quantize(control.value())};
}

// Lets the next refresh compare the control with its macro again and glide if the two differ.
void BramelSamplePanel::continuousControlTouchUp(VYControl& control) {
    touchMap()[controlIndex(&control)] = TouchState{};
}

std::pair<std::string, std::string> BramelSamplePanel::bubbleFor(int index, int v) const {
    std::string desc =
        index >= 1 && index <= kControlCount ? sm_defaultNames[static_cast<std::size_t>(index - 1)] : "";
    if (auto* layer = programLayer(); layer && index >= 1 && index <= 4)
        desc = BramelAssignableParameterLibrary::getParameterName(
            BramelInstrumentSample, layer->GetCurrentProgramDescriptor().Program.VariationName, index - 1);
    // The rescaling below puts the middle at zero: a BubbleValue of 5 reads 0.0, 7.5 reads 5.0 and
    // 0 reads -10.0. It depends on the library's exact names, so renaming either parameter there
    // turns it off.
    double shown = BubbleValue(v);
    // Pitch and filter-envelope amounts read around a centre.
    if ((index == 1 && desc == "Semitone") || (index == 4 && desc == "Fc EG Int"))
        shown = 2 * shown - 10;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", shown);
    return {text, desc};
}

// The index is the macro number and must be 1 to 7, as it picks the array slot unchecked.
// m_baseView must already exist. The casts in the handlers hold because they are registered on
// this VYControl alone.
void BramelSamplePanel::addControl(int index, std::shared_ptr<VYControl> control) {
    control->addTarget(
        this, [this](Control& c, std::uint32_t) { knobValueChanged(static_cast<VYControl&>(c)); },
        ControlEvent::ValueChanged);
    control->addTarget(
        this,
        [this](Control& c, std::uint32_t) {
            knobTouched(static_cast<VYControl&>(c));
            continuousControlTouchDown(static_cast<VYControl&>(c));
        },
        ControlEvent::TouchDown);
    control->addTarget(
        this, [this](Control& c, std::uint32_t) { continuousControlTouchUp(static_cast<VYControl&>(c)); },
        ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel);
    m_baseView->addSubview(control);
    m_controls[static_cast<std::size_t>(index - 1)] = std::move(control);
}

TooltipStyle BramelSamplePanel::tooltipStyle() const {
    TooltipStyle style;
    style.textColor = Color::rgb255(81, 205, 255);
    style.textBackgroundColor = Color::rgb255(8, 8, 8, 0.9);
    style.borderColor = Color::rgb255(81, 205, 255, 0.95);
    return style;
}

// --- the list ---

void BramelSamplePanel::addEditLabel(int slot, const Rect& frame, double fontSize) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::named("New X Digital tfb", fontSize));
    label->setTextAlignment(TextAlignment::Left);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextColor(Color::rgb255(8, 7, 6, 0.8));
    label->setBackgroundColor(Color::clear());
    label->setLineBreakMode(LineBreakMode::TruncateTail);
    label->setText("Edit");
    m_baseView->addSubview(label);
    m_labels[static_cast<std::size_t>(slot)] = label;
}

void BramelSamplePanel::setupWaveTableView(const Rect& title, const Rect& list, double titleSize,
                                           double rowHeight) {
    m_listTitle = std::make_shared<Label>(title);
    m_listTitle->setText("Programs");
    m_listTitle->setFont(Font::named("New X Digital tfb", titleSize));
    m_listTitle->setTextAlignment(TextAlignment::Left);
    m_listTitle->setLineBreakMode(LineBreakMode::WordWrap);
    m_listTitle->setBackgroundColor(Color::clear());
    m_listTitle->setTextColor(sm_ink);
    m_baseView->addSubview(m_listTitle);
    m_table = std::make_shared<TableView>(list);
    m_table->setRowHeight(rowHeight);
    m_table->setSectionHeaderHeight(0);
    m_table->setBackgroundColor(Color::clear());
    m_table->setSeparatorColor(Color::clear());
    // Needs the panel to be owned by a shared_ptr already, so this cannot be called from a
    // constructor. The table gets weak references because the panel owns the table, and strong
    // ones would form a cycle.
    auto self = std::static_pointer_cast<BramelSamplePanel>(shared_from_this());
    m_table->setDataSource(
        std::weak_ptr<TableViewDataSource>(std::static_pointer_cast<TableViewDataSource>(self)));
    m_table->setTableDelegate(
        std::weak_ptr<TableViewDelegate>(std::static_pointer_cast<TableViewDelegate>(self)));
    m_baseView->addSubview(m_table);
}

long BramelSamplePanel::numberOfRows(TableView&, long) {
    auto* layer = programLayer();
    return layer && m_filter ? layer->GetProgramCount(m_filter) : 0;
}

std::shared_ptr<TableViewCell> BramelSamplePanel::cellForRow(TableView& table, const IndexPath& path) {
    // The cast accepts both cell classes, since the 3D cell derives from the flat one; a null
    // result means a new cell must be made.
    auto cell =
        std::dynamic_pointer_cast<BramelFlatMultiVariationCell>(table.dequeueReusableCell(m_cellIdentifier));
    if (!cell) {
        if (isFlat())
            cell =
                std::make_shared<BramelFlatMultiVariationCell>(TableViewCellStyle::Default, m_cellIdentifier);
        else
            cell = std::make_shared<BramelMultiVariationCell>(TableViewCellStyle::Default, m_cellIdentifier);
    }
    auto* layer = programLayer();
    // Set on every call, with an empty text if there is no layer, because a reused cell still
    // carries its earlier row's name.
    cell->cellLabel().setText(
        layer && m_filter
            ? layer->GetProgramDescriptor(m_filter, static_cast<std::int32_t>(path.row)).Program.ProgramName
            : std::string());
    return cell;
}

void BramelSamplePanel::didSelectRow(TableView&, const IndexPath& path) {
    auto* layer = programLayer();
    if (!layer || !m_filter)
        return;
    // The list may have changed under the finger: only rows still inside the filter load.
    if (path.row < 0 || path.row >= layer->GetProgramCount(m_filter))
        return;
    layer->LoadProgram(m_filter, static_cast<std::int32_t>(path.row));
}

void BramelSamplePanel::showCurrentProgram(const vesk::uilayer::TotalDescriptor& d) {
    auto* layer = programLayer();
    if (!layer || !m_table)
        return;
    // The result is a row within the filter, or -1 if the program is not in it.
    const int found =
        m_filter ? layer->FindProgram(m_filter, vesk::uilayer::ProgramNameQuery(d.Program.ProgramName)) : -1;
    const long rows = m_table->numberOfRows(0);
    // Row 5 is selected with row 4 at the top; rows 0 and 1 both scroll to row 0. A program that
    // is not found selects row 0. The row check below skips an empty table.
    const long sel = std::max(found, 0);
    const long top = found > 1 ? found - 1 : 0;
    if (rows > std::max(sel, top)) {
        m_table->selectRow(IndexPath{0, sel}, false, ScrollPosition::None);
        m_table->scrollToRow(IndexPath{0, top}, ScrollPosition::Top, true);
    }
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i])
            m_labels[i]->setText(BramelAssignableParameterLibrary::getParameterName(
                BramelInstrumentSample, d.Program.VariationName, static_cast<std::int32_t>(i)));
}

// --- lifecycle ---

void BramelSamplePanel::viewDidLoad() {
    BramelMacroPanel::viewDidLoad();
    // The program screen shows a loaded panel without an appearance call.
    m_timer.start();
}

void BramelSamplePanel::viewWillAppear(bool animated) {
    BramelMacroPanel::viewWillAppear(animated);
    m_timer.start();
}

void BramelSamplePanel::viewDidDisappear(bool animated) {
    BramelMacroPanel::viewDidDisappear(animated);
    // Ends the polling while the panel is off screen; viewWillAppear starts it again.
    m_timer.stop();
}

} // namespace vesk::bramel
