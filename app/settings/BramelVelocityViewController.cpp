/*
 * Shows a pane on which the user shapes the velocity response: a line from (0,0) over one movable
 * point to (1,1), with five preset points beside it. A drag or a preset goes through the panel's
 * setPoint, which redraws, gives the engine a new curve and sends ValueChanged, on which the pane
 * marks the matching preset. Storing is a separate step, taken when a touch ends or a preset is
 * pressed, and each layout pass loads the stored point back into the panel. While the pane is on
 * screen, note notifications show incoming velocities as vertical lines under the curve.
 */
#include "app/settings/BramelVelocityViewController.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/midi/MidiClient.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/LinearVelocityCurve.h"
#include "controls/BramelPalette.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using orvane::platform::foundation::Notification;

namespace {

// Geometry of the phone and of the larger devices.
struct PaneGeometry {
    // This size and contentTop place the sheet in the pane; the rectangles and positions after
    // them are in the sheet's own coordinates.
    Size content;
    double contentTop;
    Rect panel;
    double presetX;
    std::array<double, 5> presetY;
    Size presetSize;
    Rect input;
    // The rectangle before rotation: the label is turned about its centre, which is level with the
    // middle of the panel (166 + 12 = 58 + 120 = 178 on the phone).
    Rect output;
};

// The preset column ends level with the panel in both layouts: 258 + 40 = 58 + 240 = 298 on the
// phone, 388 + 60 = 64 + 384 = 448 on larger devices. The numbers are independent, so a panel that
// is moved or resized needs its presets and axis labels adjusted by hand.
const PaneGeometry& geometry(bool phone) {
    static const PaneGeometry kPhone{
        {608, 330},      24, {48, 58, 240, 240}, 320, {58, 108, 158, 208, 258}, {240, 40}, {138, 298, 60, 24},
        {6, 166, 60, 24}};
    static const PaneGeometry kPad{
        {800, 480},      32, {48, 64, 384, 384}, 480, {64, 145, 226, 307, 388}, {280, 60}, {212, 446, 60, 24},
        {6, 244, 60, 24}};
    return phone ? kPhone : kPad;
}

const Color kPointColor{0.16, 0.6, 0.82, 1.0};
// A preset button's fill: the preset of the current curve is marked as the app marks what is chosen (the
// header's page, the store's category).
// How near a stored point (read back from its text form) is to a preset's to be that preset.
constexpr double kPresetTolerance = 1e-6;
Color presetFill(bool current) {
    return current ? BramelColor::touchViewHiliteColor() : BramelColor::touchViewColor();
}

std::shared_ptr<Label> paneLabel(const std::string& text, double size, TextAlignment alignment) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(BramelFont::defaultFontOfSize(size));
    label->setTextColor(BramelColor::normalLabelColor());
    label->setTextAlignment(alignment);
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

// ---- The panel ----------------------------------------------------------------------------------------

BramelVelocityPanel::BramelVelocityPanel(BramelSettingDataManager* settings, Engine* engine)
    : m_settings(settings), m_engine(engine) {
    // A drag keeps one offset in m_origin, which a second finger would overwrite.
    setMultipleTouchEnabled(false);
    // The lines are made once and reused. Slot i of m_lines, m_used and m_notes belong together,
    // and a free slot has its line hidden. The lines take no touches, so a drag that begins on one
    // still belongs to the panel.
    for (auto& line : m_lines) {
        line = std::make_shared<View>(Rect(0, 0, 1, 1));
        line->setBackgroundColor(Color::white(1, 0.5));
        line->setHidden(true);
        line->setUserInteractionEnabled(false);
        addSubview(line);
    }
}

// Touch mapping, drawing and the note lines all use this rectangle, which keeps them aligned with
// each other.
Rect BramelVelocityPanel::plotRect() const {
    return bounds().insetBy(kMargin, kMargin);
}

// Applies a point without storing it; a caller that wants it kept also calls
// setVelocityCurvePoint. m_point is set before ValueChanged goes out, because the pane's handler
// reads it back through point().
void BramelVelocityPanel::setPoint(SettingPoint point) {
    m_point = point;
    setNeedsDisplay();
    if (m_engine != nullptr) {
        // Each change builds a new curve object and passes its ownership to the engine, so a curve
        // is not altered here once it has been handed over.
        auto curve = std::make_unique<LinearVelocityCurve>();
        curve->SetControlPoint(static_cast<float>(point.x), static_cast<float>(point.y));
        m_engine->SetVelocityCurve(std::move(curve));
    }
    sendActions(ControlEvent::ValueChanged);
}

int BramelVelocityPanel::usedIndicatorCount() const {
    return static_cast<int>(std::count(m_used.begin(), m_used.end(), true));
}

// A velocity below 1 is a release and frees one slot of that note. A note struck twice without a
// release holds two slots and needs two releases. When all slots are taken, a further note is not
// shown.
void BramelVelocityPanel::indicateNote(int note, int velocity) {
    if (velocity < 1) {
        for (int i = 0; i < kIndicatorCount; ++i) {
            if (m_used[std::size_t(i)] && m_notes[std::size_t(i)] == note) {
                m_lines[std::size_t(i)]->setHidden(true);
                m_used[std::size_t(i)] = false;
                return;
            }
        }
        return;
    }
    const auto free = std::find(m_used.begin(), m_used.end(), false);
    if (free == m_used.end())
        return;
    const std::size_t slot = std::size_t(free - m_used.begin());
    // Keeps px and 1 - px away from zero, as both are divisors below and the point can be dragged
    // right to an edge.
    const double px = std::clamp(m_point.x, 0.001, 0.999);
    const double py = std::clamp(m_point.y, 0.001, 0.999);
    const double c = velocity / 128.0;
    // Follows the drawn line: left of the point on the segment from (0,0), otherwise on the one to
    // (1,1). With the point at (0.25, 0.75), velocity 64 gives c = 0.5 and out = 0.75 + 0.25 *
    // 0.25 / 0.75, about 0.833; velocity 16 gives c = 0.125 and out = 0.375.
    const double out = c < px ? py * c / px : py + (c - px) * (1 - py) / (1 - px);
    const Rect plot = plotRect();
    // The half unit centres the line, which is one unit wide, on a whole coordinate: at c = 0.5 in
    // a plot 200 wide it covers 99.5 to 100.5, plus the margin.
    const double x = std::trunc(plot.width() * c) - 0.5 + kMargin;
    const double top = std::trunc(plot.height() * (1 - out)) - 0.5 + kMargin;
    // Reaches from the curve down to the plot's lower edge. The place is worked out when the note
    // starts, so moving the point later leaves lines already shown where they are.
    m_lines[slot]->setFrame({x, top, 1, std::max(0.0, plot.maxY() - top)});
    m_lines[slot]->setHidden(false);
    m_used[slot] = true;
    m_notes[slot] = note;
}

// The old numbers stay in m_notes; they no longer count once m_used is false.
void BramelVelocityPanel::clearIndicateNote() {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        m_lines[i]->setHidden(true);
        m_used[i] = false;
    }
}

// Maps view coordinates to 0..1 with y turned upward, so the plot's lower left corner is (0,0).
// The result is not limited: a finger outside the plot gives values below 0 or above 1, which the
// callers clamp.
SettingPoint BramelVelocityPanel::normalised_(Point p) const {
    const Rect plot = plotRect();
    // An empty plot would mean a division by zero. The negated comparison also catches NaN.
    if (!(plot.width() > 0) || !(plot.height() > 0))
        return {};
    return {(p.x - plot.minX()) / plot.width(), (plot.maxY() - p.y) / plot.height()};
}

SettingPoint BramelVelocityPanel::draggedPoint(SettingPoint touch, SettingPoint origin) {
    // Limits the value to 0..1 and rounds it to a multiple of 1/kSnap. Dragging past an edge gives
    // exactly 0 or 1.
    auto snap = [](double v) {
        v = std::max(0.0, v);
        return v > 1.0 ? 1.0 : std::round(v * kSnap) / kSnap;
    };
    return {snap(touch.x - origin.x), snap(touch.y - origin.y)};
}

void BramelVelocityPanel::touchStart_(Point p) {
    SettingPoint n = normalised_(p);
    n.x = std::clamp(n.x, 0.0, 1.0);
    n.y = std::clamp(n.y, 0.0, 1.0);
    // Remembers how far the finger is from the point, so that the point does not jump to the
    // finger. With the point at x = 0.5 and a touch at 0.6 the offset is 0.1; moving the finger to
    // 0.7 puts the point at 0.6 before rounding. A touch without a move leaves the point where it
    // was.
    m_origin = {n.x - m_point.x, n.y - m_point.y};
}

void BramelVelocityPanel::touchSens_(Point p) {
    setPoint(draggedPoint(normalised_(p), m_origin));
}

void BramelVelocityPanel::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    for (const auto& touch : touches)
        touchStart_(touch->locationInView(this));
}

void BramelVelocityPanel::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    for (const auto& touch : touches)
        touchSens_(touch->locationInView(this));
}

void BramelVelocityPanel::touchesEnded(const TouchSet&, const TouchEvent&) {
    // Stored once, at the end of the touch; the moves before it changed the panel and the engine
    // but not the settings.
    if (m_settings != nullptr)
        m_settings->setVelocityCurvePoint(m_point);
}

void BramelVelocityPanel::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    // A cancelled touch keeps the point it had reached, which the engine has already been given.
    touchesEnded(touches, event);
}

void BramelVelocityPanel::draw(GraphicsContext& context, const Rect&) {
    const Rect r = plotRect();
    const Color grid = Color::white(1, 0.5);
    // Five lines each way, at the quarters of the plot with both borders included.
    for (int i = 0; i <= 4; ++i) {
        const double x = r.minX() + r.width() * i / 4.0;
        const double y = r.minY() + r.height() * i / 4.0;
        context.drawLine({x, r.minY()}, {x, r.maxY()}, grid, 1);
        context.drawLine({r.minX(), y}, {r.maxX(), y}, grid, 1);
    }
    const Point start{r.minX(), r.maxY()};
    // The inverse of normalised_: y is measured up from the lower edge.
    const Point control{r.minX() + r.width() * m_point.x, r.maxY() - r.height() * m_point.y};
    const Point end{r.maxX(), r.minY()};
    Path curve;
    curve.moveTo(start).lineTo(control).lineTo(end);
    context.save();
    context.strokePath(curve, Color::white(1, 0.8), 4);
    context.restore();
    // Drawn after the curve so that the marks lie over its line: squares for the two fixed ends,
    // then a disc for the movable point.
    for (const Point corner : {start, end})
        context.fillRect({corner.x - 5, corner.y - 5, 10, 10}, Color::white(1, 1));
    context.fillEllipse({control.x - 7, control.y - 7, 14, 14}, kPointColor);
}

// ---- The pane -----------------------------------------------------------------------------------------

const std::array<BramelVelocityViewController::Preset, 5>& BramelVelocityViewController::presets() {
    // The presets lie on x + y = 1, in mirrored pairs about Normal, whose point (0.5, 0.5) leaves
    // the response a straight line. A point above that line raises the output: Light 2 turns an
    // input of 0.25 into 0.75, while Heavy 2 needs 0.75 to reach 0.25.
    static const std::array<Preset, 5> kPresets{{{"Light 2", {0.25, 0.75}},
                                                 {"Light", {0.375, 0.625}},
                                                 {"Normal", {0.5, 0.5}},
                                                 {"Heavy", {0.625, 0.375}},
                                                 {"Heavy 2", {0.75, 0.25}}}};
    return kPresets;
}

BramelVelocityViewController::BramelVelocityViewController(
    BramelSettingDataManager& settings, Engine* engine,
    orvane::platform::foundation::NotificationCenter& center)
    : m_settings(settings), m_engine(engine), m_observers(center), m_isiPhone(Device::isPhone()) {}

BramelVelocityViewController::~BramelVelocityViewController() {
    // The handlers capture this, so they must be gone before the object is.
    m_observers.removeAll();
}

void BramelVelocityViewController::loadView() {
    setView(std::make_shared<View>());
}

void BramelVelocityViewController::viewDidLoad() {
    // Laid out as a page of a navigation controller or a child as well as at the window's root.
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    const PaneGeometry& g = geometry(m_isiPhone);
    view()->setBackgroundColor(Color::clear());
    // Fills the pane and is added before the sheet, so it lies beneath it and takes the touches
    // that land outside the sheet.
    m_backgroundView = std::make_shared<Control>(view()->bounds());
    m_backgroundView->setBackgroundColor(Color::clear());
    m_backgroundView->addTarget(
        this, [this](Control&, std::uint32_t) { backgroundViewTouched(); }, ControlEvent::TouchDown);
    view()->addSubview(m_backgroundView);

    m_contentView = std::make_shared<View>(contentFrame());
    m_contentView->setBackgroundColor(BramelColor::sheetBackgroundColor());
    m_contentView->layer().setCornerRadius(6);
    view()->addSubview(m_contentView);

    m_velocityPanel = std::make_shared<BramelVelocityPanel>(&m_settings, m_engine);
    m_velocityPanel->setFrame(g.panel);
    m_velocityPanel->setBackgroundColor(BramelColor::touchViewColor());
    // Runs on each setPoint, whether from a drag, a preset or the stored value, so the marks
    // follow without a call from those places.
    m_velocityPanel->addTarget(
        this, [this](Control&, std::uint32_t) { updatePresetMarks(); }, ControlEvent::ValueChanged);
    m_contentView->addSubview(m_velocityPanel);

    for (std::size_t i = 0; i < m_presetButtons.size(); ++i) {
        auto button = std::make_shared<Button>();
        button->setFrame({g.presetX, g.presetY[i], g.presetSize.width, g.presetSize.height});
        button->setBackgroundColor(BramelColor::touchViewColor());
        button->setTitle(presets()[i].title);
        button->setTitleFont(BramelFont::defaultFontOfSize(18));
        button->setTitleColor(BramelColor::normalLabelColor());
        // The index is captured by value, so each button keeps its own.
        button->addTarget(
            this, [this, i](Control&, std::uint32_t) { presetButtonPushed(i); }, ControlEvent::TouchDown);
        m_contentView->addSubview(button);
        m_presetButtons[i] = button;
    }
    // Marks from the panel's initial point; the stored one arrives with a layout pass through
    // setupPoint.
    updatePresetMarks();

    auto title = paneLabel("Velocity Curve", 24, TextAlignment::Left);
    title->setFrame({48, 16, 160, 32});
    title->setAdjustsFontSizeToFitWidth(true);
    m_contentView->addSubview(title);
    auto input = paneLabel("Input", 16, TextAlignment::Center);
    input->setFrame(g.input);
    m_contentView->addSubview(input);
    auto output = paneLabel("Output", 16, TextAlignment::Center);
    // Bounds and centre are set instead of the frame, because the rotation turns the label about
    // its centre and the text needs its unrotated width of 60.
    output->setBounds({0, 0, g.output.width(), g.output.height()});
    output->setCenter({g.output.midX(), g.output.midY()});
    output->setTransform(AffineTransform::rotation(-90));
    m_contentView->addSubview(output);
}

Rect BramelVelocityViewController::contentFrame() const {
    const PaneGeometry& g = geometry(m_isiPhone);
    const Rect b = const_cast<BramelVelocityViewController*>(this)->view()->bounds();
    // Truncation keeps the left offset whole: a pane 667 wide with the 608 wide sheet gives 29 and
    // not 29.5. A pane narrower than the sheet gives a negative offset, so both sides are cut
    // equally.
    return {b.minX() + std::trunc((b.width() - g.content.width) / 2), b.minY() + g.contentTop,
            g.content.width, g.content.height};
}

// Goes through setPoint, so loading the stored point also gives the engine its curve and refreshes
// the preset marks.
void BramelVelocityViewController::setupPoint() {
    if (m_velocityPanel)
        m_velocityPanel->setPoint(m_settings.velocityCurvePoint());
}

void BramelVelocityViewController::viewWillLayoutSubviews() {
    setupPoint();
    if (m_backgroundView)
        m_backgroundView->setFrame(view()->bounds());
    if (m_contentView)
        m_contentView->setFrame(contentFrame());
}

void BramelVelocityViewController::viewWillAppear(bool) {
    // Earlier observers go first, so that a second call without a disappearance in between does
    // not count each note twice.
    m_observers.removeAll();
    m_observers.add(BramelEventTrackNoteTriggered, [this](const Notification& n) { noteStateChanged_(n); });
    // After these events a release may not arrive for each note shown, so all the lines are
    // cleared at once.
    for (const char* name :
         {BramelEventTrackNoteTriggerStopped, BramelEventAudioOrvaneStart, ::BramelEventMIDIInputPortRemoved})
        m_observers.add(name, [this](const Notification&) {
            if (m_velocityPanel)
                m_velocityPanel->clearIndicateNote();
        });
}

void BramelVelocityViewController::viewDidDisappear(bool) {
    m_observers.removeAll();
}

void BramelVelocityViewController::noteStateChanged_(const Notification& notification) {
    const std::string* track = notification.value<std::string>(BramelEventInfoTrackKey);
    const int* packed = notification.value<int>(BramelEventInfoNoteAndVelocity);
    if (track == nullptr || packed == nullptr || !m_velocityPanel)
        return;
    // True when the layer's current instrument maps to the notified track. A null layer or an
    // instrument without a key matches nothing, so notes are ignored while neither layer is set.
    auto matches = [&](vesk::uilayer::BramelProgramLayer* layer, const TrackKeyMap& keys) {
        if (layer == nullptr)
            return false;
        const auto it = keys.find(layer->GetCurrentInstrument());
        return it != keys.end() && it->second == *track;
    };
    if (!matches(m_firstProgramLayer, m_firstLayerTrackKeys) &&
        !matches(m_secondProgramLayer, m_secondLayerTrackKeys))
        return;
    // The note is in bits 8 to 14 and the velocity in bits 0 to 6: 0x3C64 is note 60 at velocity
    // 100, and 0x3C00 is note 60 at velocity 0, which indicateNote treats as a release.
    m_velocityPanel->indicateNote((*packed >> 8) & 0x7F, *packed & 0x7F);
}

// Shows a note directly, without the track check of noteStateChanged_; a velocity of 0 acts as a
// release here too.
void BramelVelocityViewController::triggerNoteOn(int note, int velocity) {
    if (m_velocityPanel)
        m_velocityPanel->indicateNote(note, velocity);
}

void BramelVelocityViewController::triggerNoteOff(int note) {
    if (m_velocityPanel)
        m_velocityPanel->indicateNote(note, 0);
}

void BramelVelocityViewController::presetButtonPushed(std::size_t index) {
    if (index >= presets().size() || !m_velocityPanel)
        return;
    // Both calls are needed: the first shows the point and updates the engine, the second stores
    // it.
    m_velocityPanel->setPoint(presets()[index].point);
    m_settings.setVelocityCurvePoint(presets()[index].point);
}

long BramelVelocityViewController::currentPresetIndex() const {
    if (!m_velocityPanel)
        return -1;
    // Presets differ by at least 0.125 in each coordinate, far more than the tolerance, so no more
    // than one can match. A drag that stops on a preset's point counts as that preset.
    const SettingPoint p = m_velocityPanel->point();
    for (std::size_t i = 0; i < presets().size(); ++i)
        if (std::fabs(p.x - presets()[i].point.x) < kPresetTolerance &&
            std::fabs(p.y - presets()[i].point.y) < kPresetTolerance)
            return static_cast<long>(i);
    return -1;
}

void BramelVelocityViewController::updatePresetMarks() {
    // Without a match this is -1, which equals no index, so all the marks go off. Empty slots are
    // skipped because the panel's handler is connected before the buttons are made.
    const long current = currentPresetIndex();
    for (std::size_t i = 0; i < m_presetButtons.size(); ++i) {
        if (!m_presetButtons[i])
            continue;
        const bool marked = static_cast<long>(i) == current;
        m_presetButtons[i]->setSelected(marked);
        m_presetButtons[i]->setBackgroundColor(presetFill(marked));
    }
}

void BramelVelocityViewController::backgroundViewTouched() {
    // The lock keeps the delegate alive during the call. A living delegate takes the touch alone,
    // as the return stops the parent from handling it too. With neither a delegate nor a program
    // screen as parent, the touch has no effect.
    if (auto delegate = m_delegate.lock()) {
        delegate->velocityViewBackgroundTouched(*this);
        return;
    }
    // Shown by the program screen: it closes the pane.
    if (auto* program = dynamic_cast<BramelProgramViewController*>(parent()))
        program->velocityViewBackgroundTouched();
}

} // namespace vesk::bramel
