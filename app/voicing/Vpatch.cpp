/*
 * Reads one virtual patch of a synthesizer instance as display names and a depth, and runs the
 * popover that edits a depth. A patch is addressed by its target parameter: source and control
 * source are the two parameters before it, depth is the one after. Names are found by turning a
 * parameter's value into a step and searching the tables for the row with that value. In the
 * popover, slider and text field both post through one method, which shortly afterwards reads the
 * value back into the controls.
 */
#include "app/voicing/Vpatch.h"

#include "app/voicing/BramelVECell.h"
#include "core/param/CParameter.h"
#include "platform/ui/Font.h"
#include "platform/ui/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orvane::platform::ui;

namespace vesk::voicing {

namespace {

constexpr std::int64_t kNone = VpatchDestination::kNoParameter;

// Adds one row per map entry, numbering titles from 1 and values upwards from firstValue. "Vco%d
// Tune" with 5 and {18, 27, 36, 45} gives "Vco1 Tune" (5, 18) up to "Vco4 Tune" (8, 45). The
// pattern must hold exactly one %d.
void addGroup(std::vector<VpatchDestination>& rows, const char* pattern, std::uint64_t firstValue,
              std::initializer_list<std::int64_t> maps) {
    std::uint64_t value = firstValue;
    int vco = 1;
    for (std::int64_t map : maps) {
        char title[48];
        std::snprintf(title, sizeof title, pattern, vco++);
        rows.push_back({title, value++, map});
    }
}

} // namespace

// The slots lie in two blocks, four parameters apart: patches 1 to 8 have targets 285 to 313,
// patches 9 to 16 have 341 to 369. n is not checked.
std::int64_t Vpatch::targetParameterOfPatch(std::int32_t n) {
    return n <= 8 ? 285 + 4 * static_cast<std::int64_t>(n - 1) : 341 + 4 * static_cast<std::int64_t>(n - 9);
}

// Rows stand in display order, not value order: "After Touch" (15) comes before "Filter EG" (6).
// Look rows up by value, not by index.
std::vector<VpatchSource> Vpatch::vpatchSources() {
    return {{"Off", 0},          {"Gate", 1},       {"Velocity", 2},     {"Key Track", 3},
            {"Pitch Bend", 4},   {"Mod Wheel", 5},  {"After Touch", 15}, {"Filter EG", 6},
            {"Amp EG", 7},       {"EG 3", 8},       {"EG 4", 9},         {"LFO 1 (+)", 10},
            {"LFO 1 (+/-)", 11}, {"LFO 2 (+)", 12}, {"LFO 2 (+/-)", 13}, {"Noise", 14}};
}

// As with the sources, a row's position is not its value: the Ratio rows start at 21 yet stand
// before Coarse at 9. The values are what the target parameter's steps are compared with, so
// reordering rows is harmless but renumbering them is not.
std::vector<VpatchDestination> Vpatch::vpatchDestinations() {
    std::vector<VpatchDestination> rows{{"Off", 0, kNone},
                                        {"Pitch", 1, kNone},
                                        {"Fine Tune", 2, 8},
                                        {"Vco Detune", 3, 9},
                                        {"Vco Spread", 4, 10}};
    addGroup(rows, "Vco%d Tune", 5, {18, 27, 36, 45});
    addGroup(rows, "Vco%d Ratio", 21, {17, 26, 35, 44});
    addGroup(rows, "Vco%d Coarse", 9, {19, 28, 37, 46});
    addGroup(rows, "Vco%d Level", 13, {22, 31, 40, 49});
    addGroup(rows, "Vco%d Warp Depth", 61, {322, 323, 324, 325});
    addGroup(rows, "Vco%d Mod Depth", 17, {23, 32, 41, 50});
    addGroup(rows, "Vco%d D.Pitch", 53, {20, 29, 38, 47});
    addGroup(rows, "Vco%d D.Pan", 57, {21, 30, 39, 48});
    rows.insert(rows.end(), {{"Noise Level", 25, 51},
                             {"Noise Bit", 26, 52},
                             {"Noise Cutoff", 27, 53},
                             {"SubOsc Level", 69, 380},
                             {"SubOsc Pitch", 70, 379},
                             {"SubOsc Start", 71, 376},
                             {"SubOsc Length", 72, 377},
                             {"SubOsc Loop", 73, 378},
                             {"Filter Cutoff", 28, 56},
                             {"Filter Resonance", 29, 57},
                             {"Amp Level", 30, 60}});
    // Both counters run on through all four envelopes. Filter EG takes values 31 to 34 with
    // parameters 61 to 64, and Amp EG Attack is then 36 with 65. The delays lie outside these runs
    // and so have their own tables.
    std::int64_t parameter = 61;
    std::uint64_t value = 31;
    const std::uint64_t delays[] = {65, 66, 67, 68};
    const std::int64_t delayMaps[] = {334, 335, 336, 337};
    const char* const envelopes[] = {"Filter EG", "Amp EG", "EG 3", "EG 4"};
    for (int e = 0; e < 4; ++e) {
        const std::string name = envelopes[e];
        rows.push_back({name + " Delay", delays[e], delayMaps[e]});
        for (const char* stage : {" Attack", " Decay", " Sustain", " Release"})
            rows.push_back({name + stage, value++, parameter++});
        // Uses up a value but no parameter, since it stands for two stages at once. The last one
        // takes 50, just before LFO 1 Speed at 51.
        rows.push_back({name + " Decay & Release", value++, kNone});
    }
    rows.insert(rows.end(), {{"LFO 1 Speed", 51, 80}, {"LFO 2 Speed", 52, 87}});
    return rows;
}

// The parameter's current step, or -1 without a plug-in or for an index outside the generator's
// range. The callers rely on -1 matching no row.
std::int64_t Vpatch::step_(std::int64_t parameter) const {
    if (m_plugin == nullptr)
        return -1;
    if (parameter < 0 || parameter >= m_plugin->plugin->generator->numParameters())
        return -1;
    vesk::morv::ParameterDescription d{};
    m_plugin->getParameterDescription(static_cast<std::int32_t>(parameter), d); // filled whatever it answers
    const float x = veParameterValue(*m_plugin->plugin, static_cast<std::int32_t>(parameter));
    return CParameter::QuantizeToInt(x, veStepCount(d.step), 0);
}

std::string Vpatch::vpatchName() const {
    if (m_plugin == nullptr || m_destinationId < 0 ||
        m_destinationId >= m_plugin->plugin->generator->numParameters())
        return {};
    vesk::morv::ParameterDescription d{};
    m_plugin->getParameterDescription(static_cast<std::int32_t>(m_destinationId), d);
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read correctly.
    return std::string(d.name, strnlen(d.name, sizeof d.name));
}

std::optional<std::string> Vpatch::sourceName_(std::int64_t parameter) const {
    // No source row has a negative value, so a step of -1 falls through the loop to nullopt.
    const std::int64_t k = step_(parameter);
    for (const VpatchSource& row : vpatchSources()) {
        if (row.value == k)
            return row.title;
    }
    return std::nullopt;
}

std::optional<std::string> Vpatch::vpatchSourceLName() const {
    return sourceName_(m_destinationId - 2);
}
std::optional<std::string> Vpatch::vpatchSourceRName() const {
    return sourceName_(m_destinationId - 1);
}

std::optional<std::string> Vpatch::vpatchDestName() const {
    const std::int64_t k = step_(m_destinationId);
    // Row values are unsigned here, so a negative step has to be turned away before the cast below
    // makes it a huge number.
    if (k < 0)
        return std::nullopt;
    for (const VpatchDestination& row : vpatchDestinations()) {
        if (row.value == static_cast<std::uint64_t>(k))
            return row.title;
    }
    return std::nullopt;
}

float Vpatch::vpatchDepth() const {
    if (m_plugin == nullptr)
        return 0;
    // Maps the stored 0..1 to -1..1: 0.75 shows as 0.5, and 0.5 as no modulation.
    return 2 * veParameterValue(*m_plugin->plugin, static_cast<std::int32_t>(m_destinationId + 1)) - 1;
}

// The inverse of the 2v - 1 used for display: 0.5 is stored as 0.75, and -3 is clamped and stored
// as 0.
float vpatchStoredDepth(float d) {
    if (d >= 1)
        return 1.0f;
    // Has to come before the clamp, because std::max(d, -1.0f) would hand a NaN through.
    if (std::isnan(d))
        d = 0; // no number: zero depth
    return (std::max(d, -1.0f) + 1) / 2;
}

float vpatchTypedDepth(const std::string& text) {
    char* end = nullptr;
    const float d = std::strtof(text.c_str(), &end);
    // Text after the number is ignored, so "0.5x" gives 0.5. Text with no leading number, "inf",
    // "nan" and numbers too large for a float all give 0.
    return end == text.c_str() || !std::isfinite(d) ? 0.0f : d;
}

// The depth popover.

class SimpleEditViewController::TextDelegate : public TextFieldDelegate {
public:
    explicit TextDelegate(SimpleEditViewController& owner) : m_owner(owner) {}
    bool shouldReturn(TextField&) override { return true; }
    void didEndEditing(TextField&) override { m_owner.textFieldDidEndEditing(); }

private:
    SimpleEditViewController& m_owner;
};

SimpleEditViewController::SimpleEditViewController() {
    setPreferredContentSize({300, 280});
}

SimpleEditViewController::~SimpleEditViewController() {
    // Stops a pending re-read from firing after the popover is gone.
    if (m_refresh)
        m_refresh->invalidate();
}

void SimpleEditViewController::viewDidLoad() {
    m_slider = std::make_shared<Slider>();
    // The slider works in depth units, so its value goes to post_ without conversion.
    m_slider->setMinimumValue(-1.0f);
    m_slider->setMaximumValue(1.0f);
    m_slider->setContinuous(true);
    m_slider->addTarget(
        this, [this](Control&, std::uint32_t) { valueChanged(); }, ControlEvent::ValueChanged);
    m_text = std::make_shared<TextField>();
    m_text->setTextAlignment(TextAlignment::Center);
    m_text->setBorderStyle(TextBorderStyle::RoundedRect);
    // Kept in a member so that the delegate lives as long as the controller it refers to.
    m_textDelegate = std::make_shared<TextDelegate>(*this);
    m_text->setDelegate(m_textDelegate);
    m_title = std::make_shared<Label>();
    m_title->setTextAlignment(TextAlignment::Center);
    m_title->setAdjustsFontSizeToFitWidth(true);
    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{m_title, m_slider, m_text})
        view()->addSubview(v);
    // The layout hook is held by the view, so it checks this token before using the captured
    // `this`.
    std::weak_ptr<const void> alive = lifetime();
    view()->setLayoutHooks(
        [this, alive] {
            if (!alive.expired())
                viewWillLayoutSubviews();
        },
        {});
}

void SimpleEditViewController::viewWillAppear(bool) {
    update();
}

// Stacks title, slider and text field in rows 44 high inside a margin of 10. With bounds starting
// at 0 they stand at y = 10, 54 and 98.
void SimpleEditViewController::viewWillLayoutSubviews() {
    const Rect b = view()->bounds().insetBy(10, 10);
    double y = b.minY();
    for (View* v : std::initializer_list<View*>{m_title.get(), m_slider.get(), m_text.get()}) {
        v->setFrame({b.minX(), y, b.width(), 44});
        y += 44;
    }
}

void SimpleEditViewController::update() {
    if (m_plugin == nullptr)
        return;
    // Asking for the view makes sure it is loaded; the controls used below do not exist before
    // viewDidLoad.
    view();
    m_title->setText(title());
    const float d = 2 * veParameterValue(*m_plugin->plugin, static_cast<std::int32_t>(m_parameter)) - 1;
    m_slider->setValue(d);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(d));
    m_text->setText(text);
}

// Stores the depth, then reads the parameter back 0.1 seconds later, so the controls end up
// showing what the instance holds. Typing 2 posts the stored value 1, which reads back as 1.000.
void SimpleEditViewController::post_(float depth) {
    if (m_plugin == nullptr)
        return;
    vePostParameterValue(*m_plugin->plugin, static_cast<std::int32_t>(m_parameter), vpatchStoredDepth(depth));
    // Each post cancels the re-read still waiting, so a run of quick slider changes is followed by
    // one update after the last, not by updates in the middle of it.
    if (m_refresh)
        m_refresh->invalidate();
    std::weak_ptr<const void> alive = lifetime();
    m_refresh = MainQueue::after(0.1, [this, alive] {
        if (!alive.expired())
            update();
    });
}

void SimpleEditViewController::valueChanged() {
    post_(m_slider->value());
}

void SimpleEditViewController::textFieldDidEndEditing() {
    // Text that is no number posts depth 0, stored as 0.5; it does not bring back the previous
    // value.
    post_(vpatchTypedDepth(m_text->text()));
}

} // namespace vesk::voicing
