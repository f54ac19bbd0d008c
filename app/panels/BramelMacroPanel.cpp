/*
 * Carries macro values between the track UI layer and the controls. Engine notices and layer
 * changes end in updateUIMacro(), which reads the macros into m_knob and hands the changed ones to
 * showMacros(); a moved knob goes the other way, through controlValueChanged() to the layer and
 * the bubble. Loading has a fixed order: body, setupOutlets(), variation display, forced refresh,
 * observers. The layer and scale pointers are not owned, so they must stay valid until replaced.
 * Most building helpers add to m_baseView and need the body made first.
 */
#include "app/panels/BramelMacroPanel.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/panels/BramelVariationViewController.h"
#include "app/widgets/Bramel3DKeyboardView.h"
#include "controls/BramelPalette.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "core/program/ProgramQuery.h"
#include "platform/ui/Device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

constexpr int kMacroSteps = 128;

// Panel values are whole steps 0..127. The clamp keeps a layer value outside the expected range
// from reaching the maps, the bubbles or the controls.
int quantize(float x) {
    return std::clamp(CParameter::QuantizeToInt(x, kMacroSteps, 0), 0, 127);
}
float regulate(int v) {
    return CParameter::RegulateFromInt(std::clamp(v, 0, 127), kMacroSteps, 0);
}

} // namespace

BramelVariationButton::BramelVariationButton(const Rect& frame, const Font& font, LineBreakMode mode,
                                             Point shadowOffset, double shadowAlpha)
    : Button(frame), m_titleFont(font), m_mode(mode), m_shadow(shadowOffset), m_shadowAlpha(shadowAlpha) {
    setBackgroundColor(Color::clear());
    setTitleColor(Color::white(0));
    setTitleFont(font);
}

Font BramelVariationButton::drawnTitleFont() const {
    // A long name takes a smaller size before it is cut.
    return m_titleFont.shrunkToFit(currentTitle(), titleRect().width(), kMinimumTitleScale);
}

std::string BramelVariationButton::drawnTitle() const {
    return drawnTitleFont().elided(currentTitle(), titleRect().width(), static_cast<int>(m_mode));
}

void BramelVariationButton::draw(GraphicsContext& context, const Rect&) {
    const std::string title = currentTitle();
    if (title.empty())
        return;
    const Rect b = titleRect();
    const Font font = drawnTitleFont();
    // The shadow goes first so that the title covers it. Both passes use the same shrunk font and
    // the same width, so they are cut at the same place.
    context.drawText(title, Rect(b.minX() + m_shadow.x, b.minY() + m_shadow.y, b.width(), b.height()), font,
                     Color::white(0, m_shadowAlpha), TextAlignment::Left, m_mode);
    context.drawText(title, b, font, currentTitleColor(), TextAlignment::Left, m_mode);
}

BramelMacroPanel::BramelMacroPanel(int instrumentType, bool flat,
                                   std::vector<std::pair<int, int>> initialValues,
                                   orvane::platform::foundation::NotificationCenter& center)
    : m_instrumentType(instrumentType), m_flat(flat), m_isiPhone(Device::isPhone()),
      m_initial(std::move(initialValues)), m_observers(center) {
    // updateUIMacro() walks this list, so the sort is what gives showMacros() its ascending order.
    // List each index once: a duplicate would be refreshed twice.
    std::sort(m_initial.begin(), m_initial.end());
    for (const auto& [index, value] : m_initial) {
        m_knob[index] = value;
        m_touch[index] = TouchState{};
    }
}

BramelMacroPanel::~BramelMacroPanel() {
    // Observers and the queued note clearing go first, so that no callback arrives while the
    // members are being destroyed. An open variation list is closed too, since it was opened for
    // this panel.
    m_observers.removeAll();
    if (m_channelClear)
        m_channelClear->invalidate();
    if (auto popover = m_variationPopover.lock())
        popover->dismiss(false);
}

// --- layers ---

// Flat panels refresh for an equal pointer too; 3D panels only for a new one.
void BramelMacroPanel::setUilayer(vesk::dspif::TrackUILayer* layer) {
    if (layer == m_uiLayer && !m_flat)
        return;
    m_uiLayer = layer;
    // Forced, because the new layer may hold the same numbers as the old one and the controls
    // should still be set from it. A null layer brings back the initial values.
    updateUIMacro(true);
}

void BramelMacroPanel::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    if (layer == m_programLayer && !m_flat)
        return;
    m_programLayer = layer;
    // This can run before the view is loaded, so an override must cope with controls that do not
    // exist yet.
    updateVariationDisplay();
}

// --- macro values ---

int BramelMacroPanel::getInitMacroParameter(int index) const {
    for (const auto& [i, value] : m_initial)
        if (i == index)
            return value;
    // An index the panel did not list reads as 0.
    return 0;
}

int BramelMacroPanel::getMacroParameterSafely(int index) const {
    if (!m_uiLayer)
        return getInitMacroParameter(index);
    return quantize(m_uiLayer->GetParameter(index));
}

void BramelMacroPanel::setMacroParameterSafely(int index, int value) {
    // Without a layer the write is dropped. With one, regulate() first limits the step, so 200 is
    // written as 127.
    if (m_uiLayer)
        m_uiLayer->SetParameter(index, regulate(value));
}

// m_knob is updated for every listed macro, even before the view is loaded, while the controls are
// set at the end and in one call.
void BramelMacroPanel::updateUIMacro(bool force) {
    std::vector<std::pair<int, int>> changed;
    for (const auto& [index, initial] : m_initial) {
        (void)initial;
        // The lookup adds an idle entry when setTouch() replaced the map with one that lacks this
        // index.
        const TouchState& t = m_touch[index];
        if (t.touching) {
            // A held macro shows the finger's value and skips the layer, so an engine notice
            // cannot pull the control away. It is reported as changed on each refresh, even when
            // the value is the same.
            m_knob[index] = t.value;
            changed.emplace_back(index, t.value);
            continue;
        }
        const int old = m_knob[index];
        const int value = getMacroParameterSafely(index);
        m_knob[index] = value;
        if (force || value != old)
            changed.emplace_back(index, value);
    }
    // Values read before loading are stored but not shown; a later unforced refresh would see them
    // as unchanged. That is why viewDidLoad() forces one.
    if (!isViewLoaded() || changed.empty())
        return;
    m_controlsSet += changed.size();
    showMacros(changed);
}

// --- bubbles ---

double BramelMacroPanel::BubbleValue(int v) {
    if (v >= 127)
        return 10.0;
    // By the formula 126 is 9.84 and would print as 9.8, the same as 125 (9.77). The two special
    // cases make the top three positions read 9.8, 9.9 and 10.0. In the middle, 64 gives 5.0.
    if (v == 126)
        return 9.9;
    return v * 0.078125;
}

std::string BramelMacroPanel::bubbleText(int, int value) const {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", BubbleValue(value));
    return text;
}

bool BramelMacroPanel::setupTooltip() {
    // The bubble view is made on first use, because at load time the panel may not be in a screen
    // yet. A failed attempt leaves m_tooltip null, so the next touch tries again.
    if (m_tooltip)
        return true;
    if (!isViewLoaded())
        return false;
    View* parent = view()->superview();
    View* target = parent ? parent->superview() : nullptr;
    // A panel that is not two levels deep in a screen has nowhere to show bubbles.
    if (!target)
        return false;
    // The bubbles live in the view two levels up, outside this panel's clipping root view. That
    // view must be owned by a shared_ptr for shared_from_this() to work.
    m_tooltip = std::make_unique<TooltipView>(target->shared_from_this());
    const TooltipStyle style = tooltipStyle();
    m_tooltip->setTextColor(style.textColor);
    m_tooltip->setTextBackgroundColor(style.textBackgroundColor);
    m_tooltip->setBorderColor(style.borderColor);
    return true;
}

void BramelMacroPanel::presentTooltip(View* view, const std::string& title, const std::string* desc) {
    // Without a control or a place for bubbles this quietly does nothing; the macro write in
    // controlValueChanged() has happened by then.
    if (!view || !setupTooltip())
        return;
    m_tooltip->setFrame(m_tooltip->convertFrame(*view).integral());
    if (desc)
        m_tooltip->setValueDisplay(title, *desc);
    else
        m_tooltip->setValueDisplay(title);
}

void BramelMacroPanel::presentEditKnobTooltip(View* control, int index, int value) {
    const std::string desc = macroName(index);
    presentTooltip(control, bubbleText(index, value), &desc);
}

void BramelMacroPanel::controlValueChanged(VYControl& control, int index, bool keepsTouch) {
    // A negative index marks a control without a macro: nothing is written and no bubble is shown.
    if (index < 0)
        return;
    const int v = quantize(control.value());
    // Stored before the refresh below, which shows this value while the macro is marked as
    // touched. The touching flag itself is not set here; the derived panel has to do that through
    // its touch map.
    if (keepsTouch)
        m_touch[index].value = v;
    setMacroParameterSafely(index, v);
    presentEditKnobTooltip(&control, index, v);
    if (keepsTouch)
        updateUIMacro(false);
}

void BramelMacroPanel::controlTouched(VYControl& control, int index) {
    if (index < 0)
        return;
    // Touch-down shows the present value and writes nothing, so merely resting a finger on a knob
    // leaves the macro as it is.
    presentEditKnobTooltip(&control, index, quantize(control.value()));
}

// --- variations ---

int BramelMacroPanel::StepTarget(int found, int count, int delta) {
    // With 5 entries, 4 + 1 stays at 4 and 0 - 1 stays at 0. A missing name gives -1 + 1 = 0 going
    // forward and -2, raised to 0, going back. An empty list would also give 0, so the caller must
    // rule it out first.
    return std::max(0, std::min(count - 1, found + delta));
}

void BramelMacroPanel::stepVariation(int delta) {
    if (!m_programLayer)
        return;
    const auto* filter = m_programLayer->GetVariationProgramFilter();
    // The position is looked up by name on each step, so it stays right when the list changes.
    // This class does not assign m_variationName; the derived panel must keep it current.
    const int found = m_programLayer->FindProgram(filter, vesk::uilayer::VariationNameQuery(m_variationName));
    const int count = m_programLayer->GetProgramCount(filter);
    if (count <= 0)
        return;
    // At either end of the list the target equals the current entry, which is then loaded again.
    m_programLayer->LoadProgram(filter, StepTarget(found, count, delta));
}

std::string BramelMacroPanel::logoWord(int partnerCompany, const std::string& partnerWord) const {
    if (!m_programLayer)
        return "VESK";
    const auto* filter = m_programLayer->GetVariationProgramFilter();
    const int found = m_programLayer->FindProgram(filter, vesk::uilayer::VariationNameQuery(m_variationName));
    // A name that is not in the list has no descriptor to ask for, so this test must come before
    // the read below.
    if (found < 0)
        return "VESK";
    const auto entry = m_programLayer->GetProgramDescriptor(filter, found);
    return entry.Program.Package.CompanyID == partnerCompany ? partnerWord : "VESK";
}

void BramelMacroPanel::variationButtonPushed(View& source, std::uint32_t arrowDirection) {
    // The same button opens and closes the list. The pointer is weak, so once a list closed in
    // some other way is freed, the next push opens a new one.
    if (auto open = m_variationPopover.lock()) {
        open->dismiss(true);
        m_variationPopover.reset();
        return;
    }
    auto page = std::make_shared<BramelVariationViewController>();
    page->setProgramLayer(m_programLayer);
    auto nav = std::make_shared<NavigationController>(page);
    // The bar height is added so that the navigation bar does not take its space from the list.
    nav->setPreferredContentSize(
        Size{page->preferredContentSize().width,
             page->preferredContentSize().height + NavigationController::kBarHeight});
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    auto& popover = nav->popoverPresentation();
    popover.sourceView = source.shared_from_this();
    popover.sourceRect = source.bounds();
    popover.permittedArrowDirections = arrowDirection;
    // Remembered only when it was really shown; otherwise the next push could try to dismiss a
    // list that never appeared.
    if (present(nav, true))
        m_variationPopover = nav;
}

// --- 3D body ---

Rect BramelMacroPanel::BodyFrame(const Rect& bounds, const EdgeInsets& insets, bool phone) {
    const Rect safe = bounds.inset(insets);
    // How many design points at the body's bottom may hang below the safe area. For 1024 x 768
    // with a bottom inset of 20 on a tablet, e is 20 and s = min(1024 / 1024, 748 / 495) = 1. The
    // frame then starts at x = 512 - 612 = -100 and y = 748 - 705 + 20 = 63 and ends at 768, the
    // view's lower edge. A phone uses 30 whatever its inset is.
    const double e = phone ? 30.0 : std::min(insets.bottom, 30.0);
    const double s = std::min(safe.width() / 1024.0, safe.height() / (515.0 - e));
    return Rect(std::trunc(safe.midX() - 612.0 * s), std::trunc(safe.maxY() - 705.0 * s + e * s),
                kDesignWidth * s, kDesignHeight * s);
}

void BramelMacroPanel::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(Color::clear());
    // The body is 1224 points wide but is scaled to fit its central 1024, so its sides can reach
    // past the view and have to be cut.
    root->setClipsToBounds(true);
    setView(root);
    root->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
}

void BramelMacroPanel::setup3DBody(const std::string& background) {
    const auto& root = view();
    m_gradientLayer = GradientLayer::make();
    m_gradientLayer->setColors({Color::white(10.0 / 255.0), BramelColor::backgroundColorWithAlpha(1.0)});
    // Index 0 keeps the gradient behind the body and whatever is added later.
    root->layer().insertSublayer(m_gradientLayer, 0);
    m_baseView = std::make_shared<View>(Rect(0, 0, kDesignWidth, kDesignHeight));
    if (!background.empty())
        m_baseView->layer().setContents(Image::named(background));
    root->addSubview(m_baseView);
}

void BramelMacroPanel::setupFlatBody(const std::string& background) {
    m_flatBody.build(*view(), background);
    // Sharing the flat body's view as m_baseView lets makeKnob() and the other helpers serve both
    // forms.
    m_baseView = m_flatBody.baseView();
}

void BramelMacroPanel::setupFlatKeyboard() {
    // The setters for the delegate and the scale host just store their values and do not call the
    // flat body, so set both before the view loads.
    m_flatBody.addMiniKeyboard(*this, m_keyboardDelegate, m_instrumentType, m_scaleHost);
}

void BramelMacroPanel::setup3DKeyboardSection(const Bramel3DKeyboardSection& section) {
    m_keyboard = std::make_shared<Bramel3DKeyboardView>(section.keyboard);
    m_keyboard->setKeyboardType(section.keyboardType);
    m_baseView->addSubview(m_keyboard);
    const std::string prefix = section.imagePrefix;
    m_octaveDown = makeImageButton(section.octaveDown, prefix + "_Octave_Button_Left_Up",
                                   prefix + "_Octave_Button_Left_Down");
    m_octaveUp = makeImageButton(section.octaveUp, prefix + "_Octave_Button_Right_Up",
                                 prefix + "_Octave_Button_Right_Down");
    m_baseView->addSubview(m_octaveDown);
    m_baseView->addSubview(m_octaveUp);
    const Rect& d = section.octaveDown;
    const Rect& u = section.octaveUp;
    const double minX = std::min(d.minX(), u.minX()), minY = std::min(d.minY(), u.minY());
    // The smallest rectangle around both step buttons, grown by 2 points on each side. Buttons at
    // (100, 10) and (150, 10), both 40 x 30, give (98, 8) with size 94 x 34.
    const Rect both =
        Rect(minX, minY, std::max(d.maxX(), u.maxX()) - minX, std::max(d.maxY(), u.maxY()) - minY)
            .insetBy(-2, -2);
    m_octave3d = std::make_shared<Button>(both);
    m_octave3d->setBackgroundColor(Color::clear());
    m_octave3d->setHidden(!m_isiPhone);
    // Added after the step buttons, so it lies over them. On a phone it is visible to the touch
    // system and covers both; elsewhere it is hidden and the step buttons take the touches.
    m_baseView->addSubview(m_octave3d);
}

void BramelMacroPanel::keepFlatPlateProportions(const std::string& background) {
    const Image art = Image::named(background);
    if (art.isNull() || !m_baseView)
        return;
    // The height the picture has at the body's full width; a 1000 x 300 picture gives 0.3 of that
    // width. One that reaches the body's height or more stays as the body's own contents.
    const double height = BramelFlatBody::kWidth * art.size().height / art.size().width;
    if (height >= BramelFlatBody::kHeight)
        return;
    // The body already shows the picture stretched to its full size, so it must be cleared or it
    // would show below the shorter plate.
    m_baseView->layer().setContents(Image());
    auto plate = Layer::make();
    plate->setFrame(Rect(0, 0, BramelFlatBody::kWidth, height));
    plate->setContents(art);
    m_baseView->layer().insertSublayer(plate, 0);
}

void BramelMacroPanel::setupFlatOctaveButtons(const Rect& down, const Rect& up, const std::string& prefix) {
    m_octaveDown =
        makeImageButton(down, prefix + "_Octave_Button_Left_Up", prefix + "_Octave_Button_Left_Down");
    m_octaveUp =
        makeImageButton(up, prefix + "_Octave_Button_Right_Up", prefix + "_Octave_Button_Right_Down");
    m_baseView->addSubview(m_octaveDown);
    m_baseView->addSubview(m_octaveUp);
}

std::shared_ptr<PXSliderButton> BramelMacroPanel::makeKnob(const Rect& frame, const std::string& strip,
                                                           int index, bool keepsTouch) {
    auto knob = std::make_shared<PXSliderButton>(frame);
    knob->setAnimatingImages(Image::named(strip));
    // Both resolutions match the 128 steps of quantize() and regulate(), so a knob position and a
    // macro step mean the same.
    knob->setImageResolution(kMacroSteps);
    knob->setKnobResolution(kMacroSteps);
    knob->addTarget(
        this,
        [this, index, keepsTouch](Control& c, std::uint32_t) {
            // The cast relies on the sender being the knob made here. The callbacks use the panel
            // through a bare `this`, so the knob should not be kept beyond the panel's life.
            controlValueChanged(static_cast<VYControl&>(c), index, keepsTouch);
        },
        ControlEvent::ValueChanged);
    knob->addTarget(
        this, [this, index](Control& c, std::uint32_t) { controlTouched(static_cast<VYControl&>(c), index); },
        ControlEvent::TouchDown);
    m_baseView->addSubview(knob);
    return knob;
}

std::shared_ptr<Layer> BramelMacroPanel::makeSwitchLayer(const Rect& frame) {
    auto layer = Layer::make();
    layer->setFrame(frame);
    m_baseView->layer().addSublayer(layer);
    return layer;
}

std::shared_ptr<Button> BramelMacroPanel::makeImageButton(const Rect& frame, const std::string& up,
                                                          const std::string& down) {
    // The button is not added to a view here; the caller does that and so decides what it lies
    // over.
    auto button = std::make_shared<Button>(frame);
    button->setImage(Image::named(up), ControlState::Normal);
    button->setImage(Image::named(down), ControlState::Highlighted);
    button->setBackgroundColor(Color::clear());
    return button;
}

std::shared_ptr<Button> BramelMacroPanel::addStepButton(const Rect& frame, const std::string& up,
                                                        const std::string& down, int delta) {
    auto button = makeImageButton(frame, up, down);
    button->addTarget(
        this, [this, delta](Control&, std::uint32_t) { stepVariation(delta); }, ControlEvent::TouchDown);
    m_baseView->addSubview(button);
    return button;
}

void BramelMacroPanel::viewDidLoad() {
    // A flat panel has to call setupFlatBody() in its setupOutlets(), before it adds controls. For
    // 3D panels just the body is made here, without a picture; the keyboard and octave buttons
    // stay null until setup3DKeyboardSection() runs.
    if (!m_flat)
        setup3DBody({});
    setupOutlets();
    updateVariationDisplay();
    updateUIMacro(true);
    // The program screen adds a panel to a page that is already showing, without an appearance call:
    // a loaded panel follows the engine until it disappears.
    addObservers_();
}

void BramelMacroPanel::viewWillLayoutSubviews() {
    if (m_flat) {
        m_flatBody.layout(*view());
        return;
    }
    // The layout hook is set in loadView(), so a layout pass can come before the body exists.
    if (!m_baseView)
        return;
    const auto& root = view();
    m_gradientLayer->setFrame(root->bounds());
    const Rect frame = BodyFrame(root->bounds(), root->safeAreaInsets(), m_isiPhone);
    // The body keeps its design-size bounds and is scaled by its transform alone, so control
    // frames stay in design points. A frame 612 points wide gives a scale of 0.5.
    const double s = frame.width() / kDesignWidth;
    m_baseView->setTransform(AffineTransform());
    m_baseView->setBounds(Rect(0, 0, kDesignWidth, kDesignHeight));
    m_baseView->setTransform(AffineTransform::scale(s, s));
    m_baseView->setCenter({frame.midX(), frame.midY()});
}

// --- notifications ---

void BramelMacroPanel::addObservers_() {
    // Both viewDidLoad() and viewWillAppear() come here; without clearing first, each notice would
    // be handled twice.
    m_observers.removeAll();
    m_observers.add(BramelEventMacroProgramChanged, [this](const auto&) { programChanged(); });
    m_observers.add(BramelEventPluginParameterUpdated, [this](const auto&) { parameterUpdated(); });
    if (observesMacroParameterUpdated())
        m_observers.add(BramelEventMacroParameterUpdated, [this](const auto&) { parameterUpdated(); });
    if (!m_flat)
        m_observers.add(BramelEventSeqMidiChannelChanged, [this](const auto&) { midiChannelChanged(); });
}

void BramelMacroPanel::programChanged() {
    if (m_programLayer)
        updateVariationDisplay();
    // A program load reaches the instrument's macros without a parameter notice of the engine: the
    // controls follow the new program here.
    updateUIMacro(false);
}

void BramelMacroPanel::midiChannelChanged() {
    // The panel may be gone by the next turn: the task holds it weakly.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // A second change before the next turn queues another clearing, and the handle then refers to
    // the newer task. The older one is still covered by the weak pointer, and clearing twice does
    // no harm.
    m_channelClear = MainQueue::async([weak] {
        auto self = std::static_pointer_cast<BramelMacroPanel>(weak.lock());
        if (!self || !self->m_keyboard)
            return;
        self->m_keyboard->clearInternalNote();
        self->m_keyboard->clearExternalNote();
    });
}

void BramelMacroPanel::viewWillAppear(bool) {
    addObservers_();
}

void BramelMacroPanel::viewWillDisappear(bool) {
    // By default the panel keeps following the engine during the closing transition and stops in
    // viewDidDisappear().
    if (removesObserversOnWillDisappear())
        m_observers.removeAll();
}

void BramelMacroPanel::viewDidDisappear(bool) {
    // A finger may still hold a key when the panel goes away, so its note is cleared here. Flat
    // panels have no m_keyboard and skip this.
    if (m_keyboard)
        m_keyboard->clearInternalNote();
    m_observers.removeAll();
}

std::shared_ptr<Bramel3DKeyboardView> BramelMacroPanel::keyboard() {
    // Called to load the view, which builds the keyboard and the buttons; without it the member
    // would still be null on a new panel.
    view();
    return m_keyboard;
}

std::shared_ptr<Button> BramelMacroPanel::octave3dButton() {
    view();
    return m_octave3d;
}

std::shared_ptr<Button> BramelMacroPanel::octaveDownButton() {
    view();
    return m_octaveDown;
}

std::shared_ptr<Button> BramelMacroPanel::octaveUpButton() {
    view();
    return m_octaveUp;
}

} // namespace vesk::bramel
