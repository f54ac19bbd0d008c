/*
 * Builds the cells of an editor, in which each cell shows one value with a knob, buttons and a
 * text, and sends edits back. Parameter cells write through the plugin's macro controls: the
 * wanted parameter value is turned into a control value by inverting the control's curve, then
 * handed to the macro delegate, and a later updateUI shows the result. Knob cells write to the UI
 * layer, and category and company cells to the current program descriptor, and these refresh at
 * once. The setters of the base cell end in updateUI, which reads the models afresh, so the cell
 * is a view of them and not their store.
 */
#include "app/voicing/BramelVECell.h"

#include "app/hosting/AppQTGVst.h"
#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/OrvaneSynth.h"
#include "app/hosting/TrackUILayer.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetQuantized.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramList.h"
#include "core/program/ProgramQuery.h"
#include "platform/dispatch/HostClock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/MainQueue.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>

using namespace orvane::platform::ui;

namespace vesk::voicing {

namespace {

// Steps given to a parameter that describes itself as continuous (a step of 0): the large control's
// own resolution, so that every position of the control reaches a distinct value.
constexpr std::int32_t kContinuousSteps = 2000;
// assignableParameterOffset looks for exactly this parameter name to find where the assign slots
// begin.
constexpr const char* kAssignSourceName = "Assign1 UI Src";
// Slot k begins at offset + 5 * k with its source, and its target is the parameter right after
// that.
constexpr std::int32_t kAssignSlotParameters = 5;

Color lightGrey() {
    return Color::white(2.0 / 3.0);
}
Color darkGrey() {
    return Color::white(1.0 / 3.0);
}

Image solidImage(const Color& c) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(c.toQColor());
    return Image(pixel);
}

// Hue, saturation and brightness (0..1 each) to a colour.
Color hsb(double h, double s, double v) {
    // Only the fraction of the hue counts, so 1.03 gives the hue of 0.03; colorOfKnob relies on
    // this for knobs past the seventh.
    h = (h - std::floor(h)) * 6.0;
    // A tiny negative hue can round up to a full turn, which makes h 6.0 here; the remainder
    // brings that back to sector 0.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return {v, t, p, 1};
    case 1:
        return {q, v, p, 1};
    case 2:
        return {p, v, t, 1};
    case 3:
        return {p, q, v, 1};
    case 4:
        return {t, p, v, 1};
    default:
        return {v, p, q, 1};
    }
}

// Text beyond 255 characters is cut off, still with its end mark. The arguments go straight to
// snprintf, so strings must be passed as c_str().
std::string format(const char* pattern, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The macro control the cell's parameter is first found in, with its target count; -1 for none.
std::int32_t firstControlOf(const VEPlugin& plugin, std::int32_t parameter, std::size_t* targets) {
    // The plugin must have a macro controller here. `targets` is written only when a control is
    // found, so callers set it beforehand.
    auto& controller = *plugin.macroController;
    for (std::size_t c = 0; c < controller.getNumControls(); ++c) {
        const auto& control = controller.getControl(c);
        for (std::size_t k = 0; k < control.getNumCurves(); ++k) {
            if (control.getCurve(k).getIndex() == parameter) {
                if (targets)
                    *targets = control.getNumCurves();
                return static_cast<std::int32_t>(c);
            }
        }
    }
    return -1;
}

bool describe(const VEPlugin* plugin, std::int32_t parameter, vesk::morv::ParameterDescription& out) {
    // The description is reset first, so a caller that ignores a false answer, as stepsOf does,
    // reads an empty description and not an old one.
    out = {};
    if (plugin == nullptr || !plugin->generator || parameter < 0 ||
        parameter >= plugin->generator->numParameters())
        return false;
    // Generators fill the description whatever they answer (some answer whether it is fixed).
    plugin->generator->getParameterDescription(parameter, out);
    return true;
}

std::string nameOf(const vesk::morv::ParameterDescription& d) {
    // The name is a fixed array that may be filled to its last byte with no end mark, so the
    // length is bounded by the array.
    return std::string(d.name, strnlen(d.name, sizeof d.name));
}

std::int32_t stepsOf(const VEPlugin* plugin, std::int32_t parameter) {
    vesk::morv::ParameterDescription d;
    describe(plugin, parameter, d);
    return veStepCount(d.step);
}

} // namespace

// Turns a step size into the number of positions on 0..1, both ends included. The test is written
// as a negation so that NaN also counts as continuous.
std::int32_t veStepCount(float step) {
    if (!(step > 0) || !std::isfinite(step))
        return kContinuousSteps;
    // One position more than there are steps, and a half to round: a step of 0.25 gives 4 + 1.5 =
    // 5.5, cut to the 5 positions 0, 0.25, 0.5, 0.75 and 1. The clamp runs on the double, before
    // the cast, because a tiny step such as 1e-12 gives a count that no int32 can hold. The lower
    // limit of 2 keeps both ends reachable for steps above 1.
    const double n = std::trunc(1.0 / static_cast<double>(step) + 1.5);
    return static_cast<std::int32_t>(
        std::clamp(n, 2.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

Color veCellBackground() {
    return Color::rgb255(41, 42, 47);
}

// Sorts the controls that hold the parameter by what else they move. Controls with this one target
// go into `single` in rising order; of those with several targets only the first is kept, in
// `shared`. `movable` becomes true once one single control can really change the value, so a
// parameter may have single controls and still be fixed.
VEParameterControls veControlsOf(const VEPlugin& plugin, std::int32_t parameter) {
    VEParameterControls found;
    if (!plugin.macroController || parameter < 0)
        return found;
    const auto& controller = *plugin.macroController;
    for (std::size_t c = 0; c < controller.getNumControls(); ++c) {
        const auto& control = controller.getControl(c);
        const std::size_t n = control.getNumCurves();
        for (std::size_t k = 0; k < n; ++k) {
            const auto& curve = control.getCurve(k);
            if (curve.getIndex() != parameter)
                continue;
            if (n == 1) {
                found.single.push_back(static_cast<std::int32_t>(c));
                if (curve.getValue(0.0f) != curve.getValue(1.0f) ||
                    curve.getType() == vesk::morv::macroformat::kCurveQuantized) {
                    // A quantized curve may give the same value at both ends and others between them.
                    if (const auto* q = dynamic_cast<const vesk::morv::MacroSetQuantized*>(&curve)) {
                        const auto& values = q->values();
                        // Two different neighbours anywhere are enough: the values 0.2, 0.8, 0.2
                        // are movable although both ends agree, while 0.5, 0.5 are not. An empty
                        // list has no such pair and is not movable either.
                        found.movable =
                            found.movable || std::adjacent_find(values.begin(), values.end(),
                                                                std::not_equal_to<>()) != values.end();
                    } else {
                        found.movable = true;
                    }
                }
            } else if (found.shared < 0) {
                found.shared = static_cast<std::int32_t>(c);
                found.sharedTargets = n;
            }
            // One match per control is enough; going on could enter the same control twice.
            break;
        }
    }
    return found;
}

// Inverts a curve: finds the control value in 0..1 at which the curve gives `target`, or comes
// nearest to it. Writers need this because a control is moved by its own value, while the cells
// work in values of the parameter. A target that is not finite gives 0.
float veMacroValueFor(const vesk::morv::MacroSetBase& curve, float target) {
    if (!std::isfinite(target))
        return 0.0f;
    if (const auto* q = dynamic_cast<const vesk::morv::MacroSetQuantized*>(&curve)) {
        const auto& values = q->values();
        if (values.empty())
            return 0.0f;
        // Picks the step with the nearest value; the strict comparison leaves a tie with the lower
        // step. With the values 0, 0.5, 1 and a target of 0.7 the distances are 0.7, 0.2 and 0.3,
        // so step 1 of 3 wins.
        std::size_t best = 0;
        for (std::size_t i = 1; i < values.size(); ++i)
            if (std::fabs(values[i] - target) < std::fabs(values[best] - target))
                best = i;
        return CParameter::RegulateFromInt(static_cast<std::int32_t>(best),
                                           static_cast<std::int32_t>(values.size()), 0);
    }
    const float y0 = curve.getValue(0.0f), y1 = curve.getValue(1.0f);
    // A flat curve has no inverse, and equal ends would make the division below one by zero.
    if (y0 == y1 || !std::isfinite(y0) || !std::isfinite(y1))
        return 0.0f;
    const bool rising = y1 > y0;
    // Targets outside the curve's range stop at the nearer end. On a falling curve from 0.8 to
    // 0.2, a target of 0.9 lies beyond the start and gives 0.
    if (rising ? target <= y0 : target >= y0)
        return 0.0f;
    if (rising ? target >= y1 : target <= y1)
        return 1.0f;
    const std::int32_t type = curve.getType();
    // The formula serves falling lines too, as both signs cancel: from 0.8 to 0.2 with a target of
    // 0.35 it gives -0.45 / -0.6 = 0.75.
    if (type == vesk::morv::macroformat::kCurveLinear ||
        type == vesk::morv::macroformat::kCurveLinearFlipped) {
        // Straight lines invert exactly (the identity curve gives the value itself back).
        return std::clamp((target - y0) / (y1 - y0), 0.0f, 1.0f);
    }
    // Every other curve is monotonic on 0..1: halve the interval that holds the target.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 48 && hi - lo > 0.0f; ++i) {
        // Once lo and hi are neighbouring floats the middle falls on one of them and can narrow
        // nothing more, so the loop ends before its limit of 48.
        const float mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;
        // Comparing with `rising` turns the test round for falling curves: there a value still
        // above the target means that the answer lies further right, so lo moves up in both cases.
        if ((curve.getValue(mid) < target) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return std::fabs(curve.getValue(lo) - target) <= std::fabs(curve.getValue(hi) - target) ? lo : hi;
}

// Gives the value a parameter has under the program's macro controls, for display. A control that
// moves it alone comes before a shared one, and the generator's own value is used only when no
// control holds the parameter. Bad indices give 0.
float veParameterValue(const VEPlugin& plugin, std::int32_t parameter) {
    if (!plugin.generator || parameter < 0 || parameter >= plugin.generator->numParameters())
        return 0.0f;
    const VEParameterControls found = veControlsOf(plugin, parameter);
    const auto& controller = *plugin.macroController;
    // Sends the control's present value through the curve of this parameter; the control's raw
    // value would be right only for an identity curve.
    auto output = [&](std::int32_t c) {
        const auto& control = controller.getControl(static_cast<std::size_t>(c));
        for (std::size_t k = 0; k < control.getNumCurves(); ++k)
            if (control.getCurve(k).getIndex() == parameter)
                return control.getCurve(k).getValue(control.getValue());
        return plugin.generator->getParameter(parameter);
    };
    // The last single control is taken to agree with the parameter cell's updateUI, where a later
    // match overwrites the slider and text of an earlier one.
    if (!found.single.empty())
        return output(found.single.back());
    if (found.shared >= 0)
        return output(found.shared);
    return plugin.generator->getParameter(parameter);
}

// Moves every control that has this parameter as its only target, each to the place where its own
// curve gives `v`. Shared controls are left alone, since they would move other parameters too.
// Returns how many controls were addressed; 0 means that the parameter cannot be set this way.
std::int32_t vePostParameterValue(VEPlugin& plugin, std::int32_t parameter, float v) {
    // Negative values and NaN both fail this comparison and become 0.
    if (!(v >= 0.0f))
        v = 0.0f;
    v = std::min(v, 1.0f);
    std::int32_t posted = 0;
    for (const std::int32_t c : veControlsOf(plugin, parameter).single) {
        const auto& control = plugin.macroController->getControl(static_cast<std::size_t>(c));
        vePostMacroValue(plugin, c, veMacroValueFor(control.getCurve(0), v));
        ++posted;
    }
    return posted;
}

// Explains why a parameter cannot be edited; an empty text means that it can. The order of the
// tests matters: a movable single control settles it, then a single control that holds the value
// fixed is named, and only then a shared one. The parameter cell disables itself on a text that is
// not empty.
std::string veParameterProblem(const VEPlugin& plugin, std::int32_t parameter) {
    if (!plugin.generator || parameter < 0 || parameter >= plugin.generator->numParameters())
        return "No such parameter";
    const VEParameterControls found = veControlsOf(plugin, parameter);
    if (found.movable)
        return {};
    const auto& controller = *plugin.macroController;
    if (!found.single.empty()) {
        return "Held at this value by macro control \"" +
               controller.getControl(static_cast<std::size_t>(found.single.back())).getName() + "\"";
    }
    if (found.shared >= 0) {
        // The count includes the parameter itself, so 3 targets read as "2 other parameters" and 2
        // as "1 other parameter".
        const int others = static_cast<int>(found.sharedTargets) - 1;
        return format("Moved with %d other parameter%s by macro control \"%s\"", others,
                      others == 1 ? "" : "s",
                      controller.getControl(static_cast<std::size_t>(found.shared)).getName().c_str());
    }
    return "No macro control of this program drives it";
}

// Links the value field to its cell. It lets editing start only in an enabled cell that takes
// text, and draws a border just while editing lasts. Return passes the raw text to the cell's
// delegate, which has to interpret it; nothing is parsed or written here. The cell owns this
// object and is held by plain reference.
class BramelVECell::TextDelegate : public TextFieldDelegate {
public:
    explicit TextDelegate(BramelVECell& cell) : m_cell(cell) {}
    bool shouldBeginEditing(TextField&) override { return m_cell.editsText() && m_cell.isEnabled(); }
    void didBeginEditing(TextField& field) override {
        field.setBorderStyle(TextBorderStyle::RoundedRect);
        field.selectAllAfter(0.1);
    }
    void didEndEditing(TextField& field) override { field.setBorderStyle(TextBorderStyle::None); }
    bool shouldReturn(TextField& field) override {
        if (auto d = m_cell.delegate())
            d->veCellValuePlacedFromTextEdit(m_cell, field.text());
        return true;
    }

private:
    BramelVECell& m_cell;
};

// The base cell.

BramelVECell::BramelVECell(std::string reuseIdentifier, const Rect& frame)
    : CollectionViewCell(std::move(reuseIdentifier)) {
    setFrame(frame);
    setContentBackground(veCellBackground());

    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(Font::system(14));
    m_titleLabel->setText("Title");
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setTextColor(lightGrey());
    contentView().addSubview(m_titleLabel);

    m_slider = std::make_shared<BramelVEValueControl>(Rect(0, 0, 60, 60));
    m_slider->setHoleRadius(22);
    m_slider->setKnobColor(Color::rgb255(255, 0, 0));
    // The same count as kContinuousSteps; the updateUI of most cells replaces it with the steps of
    // what they show.
    m_slider->setKnobResolution(2000);
    m_slider->addTarget(
        this, [this](Control&, std::uint32_t) { sliderChanged(); }, ControlEvent::ValueChanged);
    // Both events are wired for every cell, and the handlers choose by mode: a drag counts in the
    // modes other than 2, a tap only in mode 2, where the knob is a selector.
    m_slider->addTarget(
        this, [this](Control&, std::uint32_t) { sliderTouched(); }, ControlEvent::TouchUpInside);
    contentView().addSubview(m_slider);

    m_miniKnob = std::make_shared<BramelVEValueControl>(Rect(0, 0, 16, 16));
    m_miniKnob->setHoleRadius(4);
    m_miniKnob->setKnobColor(Color::rgb255(255, 0, 0));
    m_miniKnob->setMode(1);
    m_miniKnob->setHidden(true);
    m_miniKnob->addTarget(
        this, [this](Control&, std::uint32_t) { miniSliderChanged(); }, ControlEvent::ValueChanged);
    contentView().addSubview(m_miniKnob);

    const Image buttonFace = solidImage(Color::rgb255(98, 99, 101));
    auto makeButton = [&](const char* title, bool increment) {
        auto b = std::make_shared<Button>();
        b->setTitle(title);
        b->setTitleColor(Color{0, 0, 0, 1});
        b->setBackgroundImage(buttonFace);
        b->setBackgroundImage(solidImage(Color::white(0.75)), ControlState::Highlighted);
        // The step is made on the press and not on the release, and a long press adds further
        // steps.
        b->addTarget(
            this,
            [this, increment](Control&, std::uint32_t) { increment ? incButtonPushed() : decButtonPushed(); },
            ControlEvent::TouchDown);
        // The recognizer's callback holds a plain `this`, so it also carries the cell's lifetime
        // token and does nothing once the cell is gone.
        std::weak_ptr<const void> alive = lifetime();
        b->addGestureRecognizer(
            std::make_shared<LongPressGestureRecognizer>([this, alive, increment](GestureRecognizer& r) {
                if (!alive.expired())
                    longPressed(r, increment);
            }));
        contentView().addSubview(b);
        return b;
    };
    m_decButton = makeButton("-", false);
    m_incButton = makeButton("+", true);

    m_valueLabel = std::make_shared<TextField>();
    m_valueLabel->setBackgroundColor(Color::clear());
    m_valueLabel->setBorderStyle(TextBorderStyle::None);
    m_valueLabel->setFont(Font::system(14));
    m_valueLabel->setTextAlignment(TextAlignment::Center);
    m_valueLabel->setAdjustsFontSizeToFitWidth(true);
    m_valueLabel->setTextColor(lightGrey());
    // The cell keeps its own shared pointer to the delegate, so that it lives as long as the cell
    // whatever the field holds.
    m_textDelegate = std::make_shared<TextDelegate>(*this);
    m_valueLabel->setDelegate(m_textDelegate);
    contentView().addSubview(m_valueLabel);

    m_miniKnobLabel = std::make_shared<Label>();
    m_miniKnobLabel->setBackgroundColor(Color::clear());
    m_miniKnobLabel->setFont(Font::system(10));
    m_miniKnobLabel->setTextAlignment(TextAlignment::Center);
    m_miniKnobLabel->setAdjustsFontSizeToFitWidth(true);
    m_miniKnobLabel->setTextColor(lightGrey());
    m_miniKnobLabel->setHidden(true);
    contentView().addSubview(m_miniKnobLabel);

    std::weak_ptr<const void> alive = lifetime();
    addGestureRecognizer(std::make_shared<HoverGestureRecognizer>([this, alive](GestureRecognizer& r) {
        if (!alive.expired())
            hovering(r);
    }));
    // This must follow the building of the views, because it writes to the slider, the small knob
    // and its label.
    setModulated(false);
}

BramelVECell::~BramelVECell() {
    // Refreshes that are still waiting are cancelled, as their callbacks would call updateUI on
    // this cell.
    for (const auto& timer : m_pending)
        timer->invalidate();
}

void BramelVECell::setContentBackground(const Color& c) {
    contentView().setBackgroundColor(c);
}

// Stacks the rows from the top: title 0 to 20, knob 20 to 80, value 80 to 100, buttons 100 to 120,
// so the content needs a height of 120. The small knob and its label sit 4 points off the right
// edge.
void BramelVECell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const Rect b = contentView().bounds();
    m_titleLabel->setFrame({b.minX(), b.minY(), b.width(), 20});
    m_slider->setFrame({b.minX() + (b.width() - 60) / 2, b.minY() + 20, 60, 60});
    m_miniKnob->setFrame({b.maxX() - 20, b.minY() + 20, 16, 16});
    m_miniKnobLabel->setFrame({b.maxX() - 20, b.minY() + 20 + 16 + 3, 16, 16});
    m_valueLabel->setFrame({b.minX(), b.minY() + 80, b.width(), 20});
    m_decButton->setFrame({b.minX(), b.minY() + 100, b.width() / 2, 20});
    m_incButton->setFrame({b.minX() + b.width() / 2, b.minY() + 100, b.width() / 2, 20});
}

void BramelVECell::setPlugin(VEPlugin* p) {
    if (p == m_plugin)
        return;
    m_plugin = p;
    // The offset was found in the previous plugin's parameter list, so it must be forgotten before
    // updateUI asks for it again.
    m_assignOffset = 0;
    updateUI();
}

void BramelVECell::setUilayer(vesk::dspif::TrackUILayer* l) {
    if (l == m_uilayer)
        return;
    m_uilayer = l;
    updateUI();
}

void BramelVECell::setParameter(std::int32_t p) {
    if (p == m_parameter)
        return;
    m_parameter = p;
    updateUI();
}

void BramelVECell::setAssignIndex(std::int32_t i) {
    if (i == m_assignIndex)
        return;
    m_assignIndex = i;
    updateUI();
}

void BramelVECell::setIndex(std::int32_t i) {
    // Unlike the setters around it, this one refreshes even when the index stays the same.
    m_index = i;
    updateUI();
}

void BramelVECell::setValidMaxResolution(std::int32_t r) {
    if (r == m_validMaxResolution)
        return;
    m_validMaxResolution = r;
    updateUI();
}

void BramelVECell::setHideIncButtons(bool h) {
    if (h == m_hideIncButtons)
        return;
    m_hideIncButtons = h;
    m_incButton->setHidden(h);
    m_decButton->setHidden(h);
}

void BramelVECell::setModulated(bool m) {
    m_modulated = m;
    m_slider->setTintColor(m ? Color::rgb255(226, 71, 43) : Color::white(0.7));
    // With 201 positions one step of the small knob is 1/200, which is 1 on the scale of the label
    // that setModulationValue writes.
    m_miniKnob->setKnobResolution(201);
    m_miniKnob->setHidden(!m);
    m_miniKnobLabel->setHidden(!m);
}

// Takes a control value in 0..1 and shows it around a centre: 0.75 becomes 0.5 and reads "50",
// 0.25 becomes -0.5 and reads "-50". The small knob keeps the 0..1 form, while the large knob's
// second value and the stored value use -1..1.
void BramelVECell::setModulationValue(float v) {
    const float bipolar = 2 * v - 1;
    m_modulationValue = bipolar;
    m_slider->setSecondaryValue(bipolar);
    m_miniKnob->setValue(v);
    m_miniKnobLabel->setText(format("%d", static_cast<int>(100.0f * bipolar)));
}

// Switches the cell and its controls separately. A caller can therefore turn the cell alone back
// on afterwards, and it hears the pointer again while the knobs and buttons stay off.
void BramelVECell::setEnabled(bool e) {
    m_enabled = e;
    setUserInteractionEnabled(e);
    for (View* v : std::initializer_list<View*>{m_slider.get(), m_miniKnob.get(), m_incButton.get(),
                                                m_decButton.get()}) {
        v->setUserInteractionEnabled(e);
    }
    m_slider->setKnobColor(e ? lightGrey() : darkGrey());
    for (View* v : std::initializer_list<View*>{m_slider.get(), m_incButton.get(), m_decButton.get()})
        v->setAlpha(e ? 1.0 : 0.25);
}

// Derived values.

std::int32_t BramelVECell::numAssigns() const {
    using SampleBased = vesk::bramel::OrvaneSynth<vesk::bramel::plugin::QTG::AppQTGVst>;
    // The type of the generator decides how many assign slots are looked at; without a plugin the
    // larger count applies. isUISource and the parameter cell's updateUI both take their limit
    // from here.
    const bool sampleBased =
        m_plugin != nullptr && dynamic_cast<const SampleBased*>(m_plugin->generator.get()) != nullptr;
    return sampleBased ? 15 : 30;
}

std::int32_t BramelVECell::assignableParameterOffset() {
    // The result is cached until the plugin changes. Since 0 stands both for "not searched yet"
    // and for "has no slots", an instrument without slots is searched again on each call.
    if (m_assignOffset != 0 || m_plugin == nullptr || !m_plugin->generator)
        return m_assignOffset;
    const std::int32_t count = m_plugin->generator->numParameters();
    vesk::morv::ParameterDescription d;
    for (std::int32_t i = 0; i < count; ++i) {
        // The loop runs to the end, so if several parameters carried the name, the last one would
        // be the offset.
        describe(m_plugin, i, d);
        if (nameOf(d) == kAssignSourceName)
            m_assignOffset = i;
    }
    return m_assignOffset;
}

bool BramelVECell::isUISource() {
    const std::int32_t offset = assignableParameterOffset();
    // An instrument without assign slots has none of their sources (its offset stays 0).
    if (offset == 0 || m_parameter < offset)
        return false;
    // The division finds the slot and the line below checks that the parameter is the slot's
    // first. With an offset of 100, parameter 105 gives k = 1 and 100 + 5 matches; 107 also gives
    // k = 1 but does not match.
    const std::int32_t k = (m_parameter - offset) / kAssignSlotParameters;
    return k < numAssigns() && offset + kAssignSlotParameters * k == m_parameter;
}

std::int32_t BramelVECell::macroResolution() const {
    return stepsOf(m_plugin, m_parameter);
}

std::int32_t BramelVECell::uiResolution() {
    // The value of a source names a knob, so its slider is divided by the number of knobs and not
    // by the parameter's own, possibly larger, step count.
    return isUISource() && m_uilayer != nullptr ? m_uilayer->GetKnobCount() : macroResolution();
}

float BramelVECell::currentValue() const {
    if (m_plugin == nullptr || !m_plugin->generator || m_parameter < 0)
        return 0;
    // This is what the generator holds now, not the output of a macro control's curve; stepValue
    // counts on from here.
    return m_plugin->generator->getParameter(m_parameter);
}

std::string BramelVECell::knobName(std::int32_t i) const {
    if (m_uilayer != nullptr && i >= 0 && i < m_uilayer->GetKnobCount())
        return "Knob: " + m_uilayer->GetKnobInfo(i).name;
    return format("Knob: %d", i);
}

// Writes.

void vePostMacroValue(VEPlugin& plugin, std::int32_t control, float v) {
    // The plugin needs a macro controller here even when it has no delegate. Nothing is written to
    // the control itself: the delegate receives the value with the current host time, and
    // blacklisted controls are marked as not for automation.
    const auto& blacklist = plugin.macroController->automationBlacklist();
    const bool automation = std::find(blacklist.begin(), blacklist.end(), control) == blacklist.end();
    if (plugin.macroDelegate != nullptr) {
        plugin.macroDelegate->macroValueChanged(
            plugin, control, v, orvane::platform::dispatch::HostClock::nowNanoseconds(), automation);
    }
}

void BramelVECell::postMacroValue(std::int32_t control, float v) {
    if (m_plugin == nullptr)
        return;
    vePostMacroValue(*m_plugin, control, v);
    // The new value may not be in the models yet when the delegate returns, so the cell reads them
    // again a little later.
    refreshLater();
}

void BramelVECell::refreshLater(double seconds) {
    // Timers that have fired are dropped first, or the list would grow with every edit.
    std::erase_if(m_pending, [](const std::shared_ptr<Timer>& t) { return !t->isValid(); });
    std::weak_ptr<const void> alive = lifetime();
    m_pending.push_back(MainQueue::after(seconds, [this, alive] {
        if (!alive.expired())
            updateUI();
    }));
}

// Writes through the first control that holds the parameter, and only if it has no other target. A
// shared control is refused because moving it would change other parameters as well.
void BramelVECell::setValue(float v) {
    if (m_plugin == nullptr)
        return;
    std::size_t targets = 0;
    const std::int32_t control = firstControlOf(*m_plugin, m_parameter, &targets);
    if (control < 0 || targets != 1)
        return;
    // `v` is the parameter's value; the control goes where its curve gives it.
    postMacroValue(
        control,
        veMacroValueFor(m_plugin->macroController->getControl(static_cast<std::size_t>(control)).getCurve(0),
                        v));
}

// Moves the parameter by whole steps: the generator's value is turned into a step number, changed,
// and turned back into a value. Each control that has the parameter as its only target then gets
// that value through its own curve.
void BramelVECell::stepValue(std::int32_t delta) {
    if (m_plugin == nullptr)
        return;
    const std::int32_t n = dspResolution();
    std::int32_t s = CParameter::QuantizeToInt(currentValue(), n, 0) + delta;
    // A source may not go past the last knob, though its parameter can have more steps: with 8
    // knobs it stops at step 7.
    if (isUISource() && m_uilayer != nullptr)
        s = std::min(s, m_uilayer->GetKnobCount() - 1);
    const float v = CParameter::RegulateFromInt(s, n, 0);
    auto& controller = *m_plugin->macroController;
    for (std::size_t c = 0; c < controller.getNumControls(); ++c) {
        const auto& control = controller.getControl(c);
        if (control.getNumCurves() == 1 && control.getCurve(0).getIndex() == m_parameter) {
            postMacroValue(static_cast<std::int32_t>(c), veMacroValueFor(control.getCurve(0), v));
        }
    }
}

void BramelVECell::incButtonPushed() {
    stepValue(+1);
}
void BramelVECell::decButtonPushed() {
    stepValue(-1);
}

void BramelVECell::sliderChanged() {
    if (m_slider->mode() == 2)
        return;
    // The position is read in UI steps and the same step number is written in DSP steps. For a
    // source, step 3 of 8 knobs thus becomes step 3 of the parameter's own count and not 3/7 of
    // its range, so the value still names knob 3.
    const float v = CParameter::RegulateFromInt(
        CParameter::QuantizeToInt(m_slider->value(), uiResolution(), 0), dspResolution(), 0);
    setValue(v);
    if (auto d = delegate())
        d->veCellValueChanged(*this);
}

void BramelVECell::sliderTouched() {
    if (m_slider->mode() != 2)
        return;
    if (auto d = delegate())
        d->veCellSelected(*this);
}

// Sends the small knob's value to the control at m_modulationIndex as it is, with no curve
// inverted, because the value is the control's own. The label is set at once and does not wait for
// the delayed refresh.
void BramelVECell::miniSliderChanged() {
    if (m_slider->mode() == 2)
        return;
    const float v = m_miniKnob->value();
    postMacroValue(m_modulationIndex, v);
    setModulationValue(v);
}

void BramelVECell::hovering(GestureRecognizer& r) {
    auto d = delegate();
    if (!d)
        return;
    switch (r.state()) {
    case GestureState::Began:
    case GestureState::Changed:
        d->veCellHovered(*this);
        break;
    case GestureState::Ended:
    // A hover that is cancelled or fails is reported like one that ended, so the delegate can take
    // down whatever it showed for the hover.
    case GestureState::Cancelled:
    case GestureState::Failed:
        d->veCellHoverCompeted(*this);
        break;
    default:
        break;
    }
}

// Makes one step when the press is recognised and one more for each change reported after that,
// but only in cells that take text.
void BramelVECell::longPressed(GestureRecognizer& r, bool increment) {
    if (!editsText())
        return;
    if (r.state() == GestureState::Began || r.state() == GestureState::Changed)
        increment ? incButtonPushed() : decButtonPushed();
}

// Parameter cell.

// The generator's text for the parameter, or its step when the generator has none to show.
std::string BramelVEParameterCell::displayText_(VEPlugin& plugin, std::int32_t p, float value,
                                                std::int32_t steps) {
    std::string text = plugin.generator->getParameterDisplay(p);
    if (text.empty())
        text = format("%d", CParameter::QuantizeToInt(value, steps, 0));
    return text;
}

// Each concrete cell calls initialize() from its own constructor, since a call made while a base
// is being built cannot reach a derived class. The constructor below, which takes an identifier,
// leaves that call to whoever uses it.
BramelVEParameterCell::BramelVEParameterCell(const Rect& frame) : BramelVECell("ParameterEditor", frame) {
    initialize();
}

BramelVEParameterCell::BramelVEParameterCell(std::string reuseIdentifier, const Rect& frame)
    : BramelVECell(std::move(reuseIdentifier), frame) {}

// One pass over the controls with a single target answers two questions: which control drives this
// parameter, and whether an assign slot has it as its target. The first sets the knob, text and
// background; the second sets m_assigned, or m_clash when more than one slot counts. Only after
// the pass is it known whether the cell may be edited, so enabling comes last and may replace the
// background chosen earlier. Without a plugin the cell keeps what it shows.
void BramelVEParameterCell::updateUI() {
    VEPlugin* p = plugin();
    if (p == nullptr)
        return;
    vesk::morv::ParameterDescription d;
    describe(p, parameter(), d);
    const std::string name = nameOf(d);
    slider().setMode(0);
    const std::int32_t steps = dspResolution();
    const std::int32_t offset = assignableParameterOffset();
    const std::int32_t slotCount = numAssigns();
    const bool source = isUISource();
    // Cleared on each refresh, because a cell can be given another parameter or plugin.
    m_driven = m_assigned = m_clash = false;
    std::int32_t knob = 0;
    auto& controller = *p->macroController;
    for (std::size_t c = 0; c < controller.getNumControls(); ++c) {
        const auto& control = controller.getControl(c);
        if (control.getNumCurves() != 1)
            continue;
        const std::int32_t t = control.getCurve(0).getIndex();
        // What the control gives its parameter (its own value under the identity curve).
        const float z = control.getCurve(0).getValue(control.getValue());
        if (t == parameter()) {
            m_driven = true;
            if (cellType() == 2) {
                slider().setMode(2);
                setHideIncButtons(true);
            } else {
                // A range that lies evenly around zero, such as -1 to 1, gets mode 1; a range of 0
                // to 1 gets mode 0. Cell type 1 takes mode 1 whatever its range.
                slider().setMode(cellType() == 1 || d.minimum + d.maximum == 0 ? 1 : 0);
                setHideIncButtons(false);
            }
            slider().setKnobResolution(steps);
            // A negative limit means that none was set, and all the steps count as valid.
            slider().setKnobValidResolution(validMaxResolution() >= 0 ? validMaxResolution() : steps);
            slider().setValue(z);
            if (source) {
                // The value of a source is a knob number in the parameter's own steps, so the text
                // and the background show that knob.
                const std::int32_t k = CParameter::QuantizeToInt(z, macroResolution(), 0);
                valueLabel().setText(knobName(k));
                setContentBackground(BramelVEUserInterfaceCell::colorOfKnob(k));
            } else {
                valueLabel().setText(displayText_(*p, parameter(), z, steps));
                setContentBackground(veCellBackground());
            }
        }
        // Targets stand one after the sources: with an offset of 100 they are 101, 106, 111 and so
        // on. For t = 106 the remainder of 5 / 5 is 0 and the slot is 1, which must be below the
        // slot count.
        const bool targetOfSlot =
            offset != 0 && t > offset && (t - offset - 1) % 5 == 0 && (t - offset - 1) / 5 < slotCount;
        // A target stores the parameter's number plus one, so parameter 12 is stored as step 13,
        // and step 0 names no parameter from 0 up.
        if (targetOfSlot && CParameter::QuantizeToInt(z, stepsOf(p, t), 0) == parameter() + 1) {
            if (m_assigned || m_clash) {
                m_clash = m_assigned = true;
            } else {
                // The slot's source stands just before its target and tells which knob moves it.
                // Source 0 stands for no knob, so such a slot does not mark the parameter as
                // assigned.
                const std::int32_t r =
                    CParameter::QuantizeToInt(p->generator->getParameter(t - 1), stepsOf(p, t - 1), 0);
                if (r != 0) {
                    m_assigned = true;
                    knob = r;
                }
            }
        }
    }
    // Kept in the cell and not just tested here, as the cell stays open to hovering in order to
    // tell the reason.
    m_problem = veParameterProblem(*p, parameter());
    if (!m_driven) {
        // Nothing moves the parameter alone: it shows what the program gives it, and cannot be edited.
        const bool known = parameter() >= 0 && parameter() < p->generator->numParameters();
        // The same choice of mode as for a driven parameter; an unknown parameter gets mode 0, a
        // value of 0 and an error text.
        slider().setMode(!known || d.minimum + d.maximum != 0 ? 0 : 1);
        slider().setKnobResolution(known ? steps : 2);
        slider().setKnobValidResolution(known ? steps : 2);
        slider().setValue(known ? veParameterValue(*p, parameter()) : 0.0f);
        valueLabel().setText(known ? displayText_(*p, parameter(), veParameterValue(*p, parameter()), steps)
                                   : "! Error");
        setHideIncButtons(false);
        setContentBackground(veCellBackground());
    }
    titleLabel().setText(format("%d:%s", parameter(), name.c_str()));
    if (!m_problem.empty() && !m_assigned && !m_clash) {
        // Read only; the cell itself still hears the pointer, so that its hover can tell why.
        setEnabled(false);
        setUserInteractionEnabled(true);
    } else if (m_assigned || m_clash) {
        // A parameter that a knob moves is locked here and takes the colour of that knob, or a
        // warning colour when slots compete for it. This replaces the background that the pass
        // over the controls chose.
        setEnabled(false);
        setContentBackground(m_clash ? Color::rgb255(240, 135, 118, 0.4)
                                     : BramelVEUserInterfaceCell::colorOfKnob(knob));
    } else {
        setEnabled(true);
    }
    // Tested last so that it overrules each branch above, including the one that leaves the cell
    // open to the pointer.
    if (name == "Reserved")
        setEnabled(false);
}

// User-interface cell.

BramelVEUserInterfaceCell::BramelVEUserInterfaceCell(const Rect& frame)
    : BramelVECell("UserInterface", frame) {
    initialize();
}

Color BramelVEUserInterfaceCell::colorOfKnob(std::int32_t k) {
    if (k == 0)
        return veCellBackground();
    // Seven hues are spread over the circle, each moved on by a fifth of a step. Knob 1 gives h =
    // 0.029; knob 8 gives 1.029, which hsb turns into the same hue, while the whole part lowers
    // the saturation from 1 to 0.6 to tell the two apart.
    const double h = (k - 1) / 7.0 + 0.2 / 7.0;
    return hsb(h, 1 - 0.4 * std::trunc(h), 0.3);
}

std::int32_t BramelVEUserInterfaceCell::knobSteps_() const {
    return uilayer() != nullptr ? uilayer()->GetKnobInfo(assignIndex()).steps : 0;
}

// Writes to the UI layer directly and not through a macro control, so the cell can refresh at
// once.
void BramelVEUserInterfaceCell::setValue(float v) {
    if (uilayer() == nullptr)
        return;
    uilayer()->SetParameter(assignIndex(), v);
    updateUI();
}

void BramelVEUserInterfaceCell::updateUI() {
    auto* ui = uilayer();
    if (ui == nullptr)
        return;
    const vesk::dspif::UIKnobInfo info = ui->GetKnobInfo(assignIndex());
    setContentBackground(colorOfKnob(assignIndex()));
    std::string title;
    vesk::uilayer::TotalDescriptor current;
    if (programLayer() != nullptr)
        current = programLayer()->GetCurrentProgramDescriptor();
    // In a program of the variation type, a knob that does not come from the variation keeps its
    // own name and gets an extra sign after it. In the other cases the name assigned for this
    // instrument and variation is looked up.
    if (programLayer() != nullptr && current.Program.PresetType == vesk::uilayer::kPresetTypeVariation &&
        !info.fromVariation) {
        title = format("%d:%s \xF0\x9F\x94\x92", assignIndex(), info.name.c_str());
    } else {
        std::string name;
        if (programLayer() != nullptr) {
            name = BramelAssignableParameterLibrary::getParameterName(
                static_cast<std::int32_t>(programLayer()->GetCurrentInstrument()),
                current.Program.VariationName, index());
        }
        // With no program layer, or no assigned name, the knob's own name is shown.
        if (name.empty())
            name = info.name;
        title = format("%d:%s", assignIndex(), name.c_str());
    }
    titleLabel().setText(title);
    titleLabel().setTextColor(Color::white(2.0 / 3.0));
    const float v = ui->GetParameter(assignIndex());
    slider().setValue(v);
    // A parameter of -1 means that no generator parameter supplies a text, so the value is shown
    // on a scale of 0 to 127: 0.5 reads "63.50".
    if (parameter() == -1) {
        valueLabel().setText(format("%.2f", static_cast<double>(v * 127.0f)));
    } else if (plugin() != nullptr) {
        valueLabel().setText(plugin()->generator->getParameterDisplay(parameter()));
    }
    // The mode depends on these exact knob names; if a knob is renamed in the layer, it turns from
    // a selector into a plain knob.
    slider().setMode(info.name == "Mod Fx Type" || info.name == "Ambi Fx Type" ? 2 : 0);
    // A selector shows the knob's step.
    if (slider().mode() == 2 && info.steps >= 2)
        slider().setKnobResolution(info.steps);
}

void BramelVEUserInterfaceCell::sliderChanged() {
    const std::int32_t n = knobSteps_();
    // The slider is snapped to one of the knob's steps before it is stored, and setValue then puts
    // the snapped position back on the slider.
    setValue(CParameter::RegulateFromInt(CParameter::QuantizeToInt(slider().value(), n, 0), n, 0));
    if (auto d = delegate())
        d->veCellValueChanged(*this);
}

void BramelVEUserInterfaceCell::sliderTouched() {
    if (slider().mode() != 2)
        return;
    if (auto d = delegate())
        d->veCellSelected(*this);
}

void BramelVEUserInterfaceCell::step_(std::int32_t delta) {
    auto* ui = uilayer();
    if (ui == nullptr)
        return;
    const std::int32_t n = knobSteps_();
    // Counts on from the layer's value and not from the slider, so a change made elsewhere is not
    // lost.
    const float v = CParameter::RegulateFromInt(
        CParameter::QuantizeToInt(ui->GetParameter(assignIndex()), n, 0) + delta, n, 0);
    ui->SetParameter(assignIndex(), v);
    setValue(v);
    if (auto d = delegate())
        d->veCellValueChanged(*this);
}

void BramelVEUserInterfaceCell::incButtonPushed() {
    step_(+1);
}
void BramelVEUserInterfaceCell::decButtonPushed() {
    step_(-1);
}

// Category cell.

BramelVECategoryCell::BramelVECategoryCell(const Rect& frame) : BramelVECell("CategorySelector", frame) {
    initialize();
}

std::vector<BramelVECategoryCell::Item> BramelVECategoryCell::categoryList() {
    std::vector<Item> items;
    for (std::int32_t i = 0; i < kCount; ++i)
        items.push_back({vesk::uilayer::BramelProgramLayerTable::GetCategoryName(i, 1), i});
    return items;
}

void BramelVECategoryCell::updateUI() {
    if (programLayer() == nullptr)
        return;
    const std::int32_t c = programLayer()->GetCurrentProgramDescriptor().Program.CategoryID;
    titleLabel().setText(format("Category Name (%d)", kCount));
    // As a selector the knob is not dragged through the categories: a tap asks the delegate, which
    // can offer a list.
    slider().setMode(2);
    // The selector counts the categories (its step is the category shown).
    slider().setKnobResolution(kCount);
    slider().setValue(CParameter::RegulateFromInt(c, kCount, 0));
    valueLabel().setText(vesk::uilayer::BramelProgramLayerTable::GetCategoryName(c, 1));
}

void BramelVECategoryCell::store_(std::int32_t category) {
    if (programLayer() == nullptr)
        return;
    // The whole descriptor is read, changed in one field and written back, so the other fields
    // keep their values. updateUI then shows what the layer holds after the write.
    auto d = programLayer()->GetCurrentProgramDescriptor();
    d.Program.CategoryID = category;
    programLayer()->SetCurrentProgramDescriptor(d);
    updateUI();
}

void BramelVECategoryCell::incButtonPushed() {
    if (programLayer() == nullptr)
        return;
    const std::int32_t c = programLayer()->GetCurrentProgramDescriptor().Program.CategoryID;
    // Keeps the result in 0 to kCount - 1 even if the stored number lies outside. If kCount were
    // 10, then -3 would go to 0, 3 to 4, and 8, 9 and 12 all to 9.
    store_(c < 0 ? 0 : c >= kCount - 2 ? kCount - 1 : c + 1);
}

void BramelVECategoryCell::decButtonPushed() {
    if (programLayer() == nullptr)
        return;
    // A number beyond the list is first cut to kCount, so that one press lands on the last
    // category: with a kCount of 10, 15 becomes 10 and then 9.
    const std::int32_t c = std::min(programLayer()->GetCurrentProgramDescriptor().Program.CategoryID, kCount);
    store_(c < 2 ? 0 : c - 1);
}

void BramelVECategoryCell::sliderChanged() {
    // The cast cuts off: with a kCount of 10, a slider at 0.5 gives 4.5 and so category 4, and the
    // last category needs the slider at its very end.
    store_(static_cast<std::int32_t>(slider().value() * (kCount - 1)));
}

// Company cell.

BramelVECompanyCell::BramelVECompanyCell(const Rect& frame) : BramelVECell("CompanySelector", frame) {
    initialize();
}

void BramelVECompanyCell::initialize() {
    m_lock = std::make_shared<Switch>();
    // The cell starts locked, so the company cannot be changed by a stray drag before the switch
    // is turned off.
    m_lock->setOn(true);
    m_lock->addTarget(
        this, [this](Control&, std::uint32_t) { applyLock_(); }, ControlEvent::ValueChanged);
    contentView().addSubview(m_lock);
    // Called directly so that the controls match the switch from the start, without relying on
    // setOn to report a change.
    applyLock_();
}

void BramelVECompanyCell::layoutSubviews() {
    BramelVECell::layoutSubviews();
    // The base layout must have run, because the switch is placed by the title's new frame: 40
    // wide, ending 10 before the title's right edge, at its own height.
    const Rect title = titleLabel().frame();
    m_lock->setFrame({title.maxX() - 50, contentView().bounds().minY(), 40, m_lock->frame().height()});
}

bool BramelVECompanyCell::isLocked() const {
    return m_lock->isOn();
}

void BramelVECompanyCell::setLocked(bool locked) {
    m_lock->setOn(locked);
    applyLock_();
}

// Turns the knob and both buttons on or off and dims them when locked. setEnabled writes to the
// same three views, so whichever of the two ran last decides their state.
void BramelVECompanyCell::applyLock_() {
    const bool open = !m_lock->isOn();
    for (View* v : std::initializer_list<View*>{&slider(), &incButton(), &decButton()}) {
        v->setUserInteractionEnabled(open);
        v->setAlpha(open ? 1.0 : 0.25);
    }
}

void BramelVECompanyCell::updateUI() {
    if (programLayer() == nullptr)
        return;
    const std::int32_t c = programLayer()->GetCurrentProgramDescriptor().Program.Package.CompanyID;
    titleLabel().setText(format("Company Name (%d)", kCount));
    slider().setValue(CParameter::RegulateFromInt(c, kCount, 0));
    valueLabel().setText(vesk::uilayer::BramelProgramLayerTable::GetCompanyName(c));
}

void BramelVECompanyCell::store_(std::int32_t company) {
    if (programLayer() == nullptr)
        return;
    // As with the category, the descriptor is changed in this one field and stored as a whole.
    auto d = programLayer()->GetCurrentProgramDescriptor();
    d.Program.Package.CompanyID = company;
    programLayer()->SetCurrentProgramDescriptor(d);
    updateUI();
}

void BramelVECompanyCell::incButtonPushed() {
    if (programLayer() == nullptr)
        return;
    const std::int32_t c = programLayer()->GetCurrentProgramDescriptor().Program.Package.CompanyID;
    // The same limits as in the category cell: a negative number goes to 0, and the last two or
    // anything above go to the last company.
    store_(c < 0 ? 0 : c >= kCount - 2 ? kCount - 1 : c + 1);
}

void BramelVECompanyCell::decButtonPushed() {
    if (programLayer() == nullptr)
        return;
    // Cut to kCount first, so a number beyond the list comes back to the last company in one
    // press.
    const std::int32_t c =
        std::min(programLayer()->GetCurrentProgramDescriptor().Program.Package.CompanyID, kCount);
    store_(c < 2 ? 0 : c - 1);
}

void BramelVECompanyCell::sliderChanged() {
    store_(static_cast<std::int32_t>(slider().value() * (kCount - 1)));
}

// Variation cell.

BramelVEVariationCell::BramelVEVariationCell(const Rect& frame) : BramelVECell("VariationSelector", frame) {
    setCellType(2);
    // Touches on the name must not start text editing; the variation is chosen through the
    // selector.
    valueLabel().setUserInteractionEnabled(false);
    initialize();
}

void BramelVEVariationCell::updateUI() {
    auto* layer = programLayer();
    if (layer == nullptr)
        return;
    const auto* filter = layer->GetVariationProgramFilter();
    const std::string variation = layer->GetCurrentProgramDescriptor().Program.VariationName;
    // The position is counted among the programs that the variation filter lets through, the same
    // set that GetProgramCount counts, so the two can be used together below.
    const std::int32_t i = layer->FindProgram(filter, vesk::uilayer::VariationNameQuery(variation));
    const std::int32_t n = layer->GetProgramCount(filter);
    titleLabel().setText(format("Variation (%d)", n));
    slider().setMode(2);
    // The knob gets at least two positions even when the filter passes no program or just one, and
    // a variation that is not found is shown at the first position.
    slider().setKnobResolution(std::max(n, 2));
    slider().setValue(CParameter::RegulateFromInt(std::max(i, 0), n, 0));
    valueLabel().setText(variation);
    // There is nothing to step here: a tap on the selector is reported to the delegate as a
    // selection.
    setHideIncButtons(true);
}

// Info cell.

BramelVEInfoCell::BramelVEInfoCell(const Rect& frame) : BramelVECell("ParameterAssigner", frame) {
    initialize();
}

void BramelVEInfoCell::initialize() {
    slider().setHidden(true);
    incButton().setHidden(true);
    decButton().setHidden(true);
}

void BramelVEInfoCell::layoutSubviews() {
    BramelVECell::layoutSubviews();
    const Rect b = contentView().bounds();
    // The text keeps 100 points free on both sides. In a cell narrower than 200 the width stops at
    // 0 and does not turn negative. The unused value field is reduced to no height.
    titleLabel().setFrame({b.minX() + 100, b.minY(), std::max(0.0, b.width() - 200), b.height()});
    valueLabel().setFrame({b.minX() + 100, b.maxY(), std::max(0.0, b.width() - 200), 0});
}

void BramelVEInfoCell::updateUI() {
    titleLabel().setNumberOfLines(0);
    titleLabel().setAdjustsFontSizeToFitWidth(true);
    titleLabel().setLineBreakMode(LineBreakMode::WordWrap);
    titleLabel().setTextAlignment(TextAlignment::Left);
    switch (index()) {
    case 0:
        titleLabel().setText("Program Mode\n\nA program is a variation played with its own knob settings. "
                             "Choose the variation it plays over, "
                             "set the knobs and name the program; Save stores it in the program file.");
        break;
    case 1:
        titleLabel().setText("Variation Mode\n\nThe is the main mode for creating sound patches. You can "
                             "curve the sound with bunch of the params "
                             "and assign the UI knobs to perticular parameters. To continue to your sound "
                             "creation, please load a saved file "
                             "first every time you launch this application. That means you have to save a "
                             "file every time you end this app.\n"
                             "Tips : Before moving to Variation mode, recommand you to make this window "
                             "larger by dragging the window edge to get "
                             "larger labels and knobs.");
        break;
    case 2:
        titleLabel().setText("Normal Mode\n\nemulates end-user app control. This is the default mode.");
        break;
    default:
        // For other indices the title stays as it was and the value field is not cleared.
        return;
    }
    valueLabel().setText("");
}

// Assigner cell.

BramelVEAssignerCell::BramelVEAssignerCell(const Rect& frame) : BramelVECell("ParameterAssigner", frame) {
    initialize();
}

// Rebuilds the list of visible knobs, in rising order. The three lookups below read this list and
// not the layer, so updateUI has to run again whenever the visibility of a knob changes.
void BramelVEAssignerCell::updateUI() {
    if (uilayer() == nullptr)
        return;
    m_knobs.clear();
    for (std::int32_t i = 0; i < uilayer()->GetKnobCount(); ++i) {
        if (uilayer()->GetKnobInfo(i).visible)
            m_knobs.push_back(i);
    }
}

std::int32_t BramelVEAssignerCell::getAssignableKnobIndex(std::int32_t k) const {
    if (uilayer() == nullptr)
        return 0;
    const auto it = std::find(m_knobs.begin(), m_knobs.end(), k);
    // Gives the place in the list of visible knobs, not the knob's number. 0 is both the first
    // place and the answer for a knob that is not listed.
    return it == m_knobs.end() ? 0 : static_cast<std::int32_t>(it - m_knobs.begin());
}

std::int32_t BramelVEAssignerCell::getPrevAssignableKnob(std::int32_t k) const {
    if (uilayer() == nullptr || m_knobs.size() < 2)
        return k;
    const auto it = std::find(m_knobs.begin(), m_knobs.end(), k);
    // At the start of the list, or for a knob that is not listed, the knob itself comes back, so
    // there is no wrapping round. With knobs 0, 2 and 5 visible, 5 leads to 2, while 0 and 3 stay
    // as they are.
    return it == m_knobs.end() || it == m_knobs.begin() ? k : *(it - 1);
}

std::int32_t BramelVEAssignerCell::getNextAssignableKnob(std::int32_t k) const {
    if (uilayer() == nullptr || m_knobs.size() < 2)
        return k;
    const auto it = std::find(m_knobs.begin(), m_knobs.end(), k);
    // The mirror of the method above: with knobs 0, 2 and 5 visible, 2 leads to 5, and 5 stays.
    return it == m_knobs.end() || it + 1 == m_knobs.end() ? k : *(it + 1);
}

// Section header.

BramelVESectionHeaderView::BramelVESectionHeaderView(const Rect& frame) : View(frame) {}

Label& BramelVESectionHeaderView::titleLabel() {
    // The label is made on first use, so a header that never asks for its title has no subview for
    // it.
    if (!m_title) {
        m_title = std::make_shared<Label>(Rect(0, 0, 200, 34));
        m_title->setTextColor(Color::white(2.0 / 3.0));
        addSubview(m_title);
    }
    return *m_title;
}

void BramelVESectionHeaderView::prepareForReuse() {
    // Stretches the title over the whole header and replaces the fixed 200 by 34 it was made with;
    // since titleLabel() is used, this also creates a label that does not exist yet.
    titleLabel().setFrame(bounds());
}

} // namespace vesk::voicing
