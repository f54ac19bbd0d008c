// What the instrument panels share: design size and scaling, the 128-step value path, the gesture
// bracket, the refresh on the plug-in's notices, the value pop-up and the variation choice.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/param/CParameter.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/ui/OrvaneProPanels.h"
#include "extension/ui/OrvaneProScreens.h"
#include "extension/ui/OrvaneProSynthPanels.h"
#include "platform/ui/GraphicsContext.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;

// The scale is the smaller of the width and height ratios, so the panel fits both ways. It sits on
// the bottom edge until that would put its top below kPanelLowestTop; from there it stays at 116
// and the spare room is left beneath it. With hd 300, a 1472 x 700 view at the origin gives scale
// 2 and top 700 - 600 = 100, while a height of 900 would give 300 and so takes 116. The origin is
// cut to whole points, the size is not.
PanelPlacement PlacePanel(const Rect& bounds, double hd) {
    const double s = std::min(bounds.width() / kPanelDesignWidth, bounds.height() / hd);
    return {s,
            {std::trunc(bounds.midX() - kPanelDesignWidth / 2 * s),
             std::trunc(std::min(bounds.maxY() - hd * s, kPanelLowestTop)), kPanelDesignWidth * s, hd * s}};
}

// The type is looked for as an unsigned first and then as an int, so a notice may carry either.
// The index is read as an int alone. When the index is missing, type has already been written, so
// a caller must not use the outputs after false.
bool NoticeNumbers(const orvane::platform::foundation::Notification& n, std::int64_t& type,
                   std::int32_t& index) {
    if (const auto* u = n.value<unsigned>(kOrvaneAUv3NotificationKeyInstrumentType))
        type = *u;
    else if (const auto* i = n.value<int>(kOrvaneAUv3NotificationKeyInstrumentType))
        type = *i;
    else
        return false;
    const auto* at = n.value<int>(kOrvaneAUv3NotificationKeyIndex);
    if (at == nullptr)
        return false;
    index = *at;
    return true;
}

std::string PanelValueText(std::int32_t v, double m, double o) {
    v = std::clamp(v, 0, 127);
    // A step is worth 10/128, so 64 shows as 5.0 and 125 as 9.8. The last two steps are set by
    // hand because the formula would end at 9.9 for 127, and the scale has to reach 10.0.
    // Multiplier and offset apply afterwards: with 2 and -10, step 64 reads 0.0 and step 127 reads
    // 10.0.
    const double d = v <= 125 ? v * 0.078125 : (v == 126 ? 9.9 : 10.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", d * m + o);
    return text;
}

void VariationNameButton::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    if (auto bg = currentBackgroundImage(); !bg.isNull())
        ctx.drawImage(bg, b);
    const std::string t = currentTitle();
    if (t.empty())
        return;
    // A long name takes a smaller size before it is cut.
    const Font font = font_.shrunkToFit(t, b.width(), kVariationNameMinimumScale);
    // The shadow goes down before the title so that the title covers it. Both use the same shrunk
    // font and box, which keeps the two copies aligned apart from the offset.
    ctx.drawText(t, b.offsetBy(shadowOffset_.width, shadowOffset_.height), font,
                 Color::white(0, shadowAlpha_), TextAlignment::Left, mode_);
    ctx.drawText(t, b, font, currentTitleColor(), TextAlignment::Left, mode_);
}

namespace {
// Turns a parameter value into a step; the clamp keeps the result within 0..127 whatever the
// quantizer returns.
std::int32_t toStep(float x) {
    return std::clamp(CParameter::QuantizeToInt(x, 128, 0), 0, 127);
}
} // namespace

OrvaneAUFlatPanelViewController::OrvaneAUFlatPanelViewController(std::int32_t instrumentType,
                                                                 double designHeight,
                                                                 std::int32_t highestIndex,
                                                                 std::string background)
    : background_(std::move(background)), instrumentType_(instrumentType), designHeight_(designHeight),
      highestIndex_(highestIndex) {}

// The observers' callbacks hold a plain this, so they are dropped before the members they use are
// destroyed.
OrvaneAUFlatPanelViewController::~OrvaneAUFlatPanelViewController() {
    removeObserver_();
}

void OrvaneAUFlatPanelViewController::setEngine(OrvaneProRemote* engine) {
    // The observers hang on the old engine's notification center, so whether the panel was
    // listening is noted first, and a listening panel is then subscribed to the new one. No
    // control is updated here; new values come with the next refresh.
    const bool observing = isObserving();
    removeObserver_();
    engine_ = engine;
    if (observing)
        addObserver_();
}

// The outer view takes whatever size the screen gives it, while baseView_ keeps the design size
// and carries the background and controls. setupOutlets runs last because the builders add their
// controls to baseView_.
void OrvaneAUFlatPanelViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, kPanelDesignWidth, designHeight_});
    v->setBackgroundColor(Color::clear());
    v->setClipsToBounds(true);
    baseView_ = std::make_shared<View>(v->bounds());
    baseView_->setBackgroundColor(Color::clear());
    v->addSubview(baseView_);
    if (!background_.empty())
        baseView_->layer().setContents(ArtNamed(background_));
    v->setLayoutHooks([this] { layoutOutlets(); }, {});
    setView(v);
    setupOutlets();
}

void OrvaneAUFlatPanelViewController::viewWillAppear(bool) {
    // Notices are missed while the panel is hidden, so the full refresh after subscribing catches
    // up with whatever changed.
    addObserver_();
    refreshOutlets();
}

void OrvaneAUFlatPanelViewController::viewWillDisappear(bool) {
    removeObserver_();
}

void OrvaneAUFlatPanelViewController::addObserver_() {
    // Dropping the old set first means that repeated calls never leave two subscriptions answering
    // the same notice.
    removeObserver_();
    if (engine_ == nullptr)
        return;
    observers_ = std::make_unique<NotificationObservers>(engine_->center());
    observers_->add(OrvaneAUv3ExtensionNotificationProgramDidChange,
                    [this](const auto&) { refreshOutlets(); });
    observers_->add(OrvaneAUv3ExtensionNotificationKnobParameterDidChange,
                    [this](const orvane::platform::foundation::Notification& n) {
                        std::int64_t type = -1;
                        std::int32_t index = 0;
                        // The center also reports other instruments' knobs; a notice of another
                        // type is ignored.
                        if (NoticeNumbers(n, type, index) && type == instrumentType_)
                            paramterDidChange(index);
                    });
}

void OrvaneAUFlatPanelViewController::removeObserver_() {
    observers_.reset();
}

void OrvaneAUFlatPanelViewController::layoutOutlets() {
    if (!baseView_)
        return;
    const PanelPlacement p = PlacePanel(view()->bounds(), designHeight_);
    // Written as a negation so that a NaN scale is turned away along with zero, which an empty
    // view gives.
    if (!(p.scale > 0))
        return;
    // The transform is cleared before the design-size bounds are set, then the scale is put on.
    // Controls therefore keep their 736-wide coordinates at any screen size, and placing the
    // centre at the middle of p.frame makes the scaled view fill that frame.
    baseView_->setTransform(AffineTransform{});
    baseView_->setBounds({0, 0, kPanelDesignWidth, designHeight_});
    baseView_->setTransform(AffineTransform::scale(p.scale, p.scale));
    baseView_->setCenter({p.frame.midX(), p.frame.midY()});
}

void OrvaneAUFlatPanelViewController::refreshOutlets() {
    if (!isViewLoaded())
        return;
    // An open variation list is closed because the program may have changed under it. The forced
    // update that follows overrides even a control being dragged.
    dismissVariationPopoverAnimated(true);
    updateUIMacro(true);
    refreshVariationDisplay();
}

void OrvaneAUFlatPanelViewController::releaseOutlets() {
    dismissVariationPopoverAnimated(false);
}

void OrvaneAUFlatPanelViewController::paramterDidChange(std::int32_t index) {
    // One changed parameter updates the panel's controls as a whole, without force. Indexes above
    // highestIndex_ are not shown on this panel and cost no update.
    if (index <= highestIndex_ && isViewLoaded())
        updateUIMacro(false);
}

void OrvaneAUFlatPanelViewController::setIntParameter(std::int32_t index, std::int32_t value) {
    if (engine_ == nullptr)
        return;
    // The step is turned back into the parameter's own range here, so callers deal in 0..127 and
    // the remote gets the converted value.
    engine_->setParameterViaUI(instrumentType_, index, CParameter::RegulateFromInt(value, 128, 0));
}

std::int32_t OrvaneAUFlatPanelViewController::getIntParameter(std::int32_t index) const {
    // Without an engine the panel reads step 0 rather than failing, so it can be built and drawn
    // before setEngine.
    return engine_ == nullptr ? 0 : toStep(engine_->getParameter(instrumentType_, index));
}

void OrvaneAUFlatPanelViewController::beginControlTracking(std::int32_t index) {
    if (engine_ != nullptr)
        engine_->beginParameterEdit(instrumentType_, index);
}

void OrvaneAUFlatPanelViewController::endControlTracking(std::int32_t index) {
    if (engine_ != nullptr)
        engine_->endParameterEdit(instrumentType_, index);
}

void OrvaneAUFlatPanelViewController::follow(VYControl& control, std::int32_t index, bool force) {
    // The value passes through the 128-step path before it reaches the control, so the control
    // lands on the same grid that setIntParameter writes.
    if (force || !control.isTracking())
        control.setValue(CParameter::RegulateFromInt(getIntParameter(index), 128, 0));
}

// ---- gestures

void OrvaneAUFlatPanelViewController::wireValueControl(Control& control) {
    control.addTarget(
        this, [this](Control& c, std::uint32_t) { knobTouchDown(c); }, ControlEvent::TouchDown);
    control.addTarget(
        this, [this](Control& c, std::uint32_t) { knobValueChanged(c); }, ControlEvent::ValueChanged);
    control.addTarget(
        this, [this](Control& c, std::uint32_t) { knobTouchUp(c); },
        ControlEvent::TouchUpInside | ControlEvent::TouchCancel);
}

void OrvaneAUFlatPanelViewController::knobTouchDown(Control& control) {
    const std::int32_t index = controlIndex(control);
    if (index < 0)
        return;
    // The edit is opened before any value is sent, so the first change of the gesture already
    // falls inside the bracket. The pop-up shows the current value before the finger has moved.
    beginControlTracking(index);
    presentEditKnobTooltip(&control, index, getIntParameter(index));
}

void OrvaneAUFlatPanelViewController::knobValueChanged(Control& control) {
    const std::int32_t index = controlIndex(control);
    if (index < 0)
        return;
    const auto* value = dynamic_cast<const VYControl*>(&control);
    // The value is written first and read back for the pop-up. A control that is not a VYControl
    // has no value to read and sends step 0.
    setIntParameter(index, value != nullptr ? toStep(value->value()) : 0);
    // The value the plug-in keeps (snapped to the knob's steps), as the window now holds it.
    presentEditKnobTooltip(&control, index, getIntParameter(index));
    // Off by default; a panel turns it on when one control's change must show elsewhere on the
    // panel while the drag is still going on.
    if (refreshAfterValueChange_)
        updateUIMacro(false);
}

void OrvaneAUFlatPanelViewController::knobTouchUp(Control& control) {
    const std::int32_t index = controlIndex(control);
    if (index < 0)
        return;
    // The edit is closed before the controls are brought back to the remote's values.
    endControlTracking(index);
    updateUIMacro(false);
}

std::shared_ptr<PXSliderButton>
OrvaneAUFlatPanelViewController::addKnob(const Rect& frame, const std::string& strip, std::int64_t deadZone) {
    auto knob = std::make_shared<PXSliderButton>(frame);
    knob->setAnimatingImages(ArtNamed(strip));
    // Both resolutions match the 128 steps of the value path, so one knob position stands for one
    // step and one picture of the strip.
    knob->setKnobResolution(128);
    knob->setImageResolution(128);
    if (deadZone > 0)
        knob->setCenterDeadZone(deadZone);
    wireValueControl(*knob);
    baseView_->addSubview(knob);
    return knob;
}

std::shared_ptr<PXSlider> OrvaneAUFlatPanelViewController::addFader(const Rect& frame,
                                                                    const std::string& thumb,
                                                                    std::int64_t style,
                                                                    std::int64_t deadZone) {
    auto fader = std::make_shared<PXSlider>(frame, ArtNamed(thumb));
    fader->setStyle(style);
    fader->setResolution(128);
    fader->setCenterDeadZone(deadZone);
    wireValueControl(*fader);
    baseView_->addSubview(fader);
    return fader;
}

std::shared_ptr<Layer> OrvaneAUFlatPanelViewController::addImageLayer(const Rect& frame) {
    auto layer = Layer::make();
    layer->setFrame(frame);
    // The layer joins baseView_'s own layer and so scales with the panel. It has no picture yet;
    // the caller sets one.
    baseView_->layer().addSublayer(layer);
    return layer;
}

// ---- value pop-up

const OrvaneAUFlatPanelViewController::TooltipEntry*
OrvaneAUFlatPanelViewController::tooltipEntry(std::int32_t) const {
    // With no entry, the pop-up shows the plain 0.0 to 10.0 number and no description; panels
    // override this to scale or describe a value.
    return nullptr;
}

void OrvaneAUFlatPanelViewController::setupTooltip() {
    // The pop-up is made on first use and then kept. If the view is not loaded yet, nothing is
    // made and the next call tries again.
    if (tooltip_)
        return;
    std::shared_ptr<View> target;
    if (isViewLoaded()) {
        // The panel's own view clips to its bounds, so the pop-up is hosted two levels higher,
        // where it can reach past the panel's edge. Without such an ancestor it falls back to the
        // panel's view.
        View* up = view()->superview() != nullptr ? view()->superview()->superview() : nullptr;
        target = up != nullptr ? up->shared_from_this() : view();
    }
    if (!target)
        return;
    tooltip_ = std::make_unique<TooltipView>(target);
    const Colours c = tooltipColours();
    tooltip_->setTextColor(c.text);
    tooltip_->setTextBackgroundColor(c.textBackground);
    tooltip_->setBorderColor(c.border);
}

void OrvaneAUFlatPanelViewController::presentTooltip(View* control, const std::string& value,
                                                     const std::string* description) {
    if (control == nullptr)
        return;
    setupTooltip();
    if (!tooltip_)
        return;
    const Rect r = tooltip_->convertFrame(*control);
    // The near edges are rounded down and the far edges up, so the frame covers the whole control
    // on whole points: 10.4 to 50.2 becomes x 10 with width 41.
    const double x = std::floor(r.minX()), y = std::floor(r.minY());
    tooltip_->setFrame({x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y});
    if (description != nullptr)
        tooltip_->setValueDisplay(value, *description);
    else
        tooltip_->setValueDisplay(value);
}

void OrvaneAUFlatPanelViewController::presentEditKnobTooltip(View* control, std::int32_t index,
                                                             std::int32_t value) {
    const TooltipEntry* e = tooltipEntry(index);
    const std::string text = PanelValueText(value, e ? e->multiplier : 1, e ? e->offset : 0);
    if (e != nullptr && e->description != nullptr) {
        const std::string description = e->description;
        presentTooltip(control, text, &description);
    } else {
        presentTooltip(control, text, nullptr);
    }
}

// ---- variations

void OrvaneAUFlatPanelViewController::addVariationControls(
    const Rect& name, const Font& font, LineBreakMode mode, Size shadowOffset, double shadowAlpha,
    const Rect& minus, const std::string& minusUp, const std::string& minusDown, const Rect& plus,
    const std::string& plusUp, const std::string& plusDown, std::uint32_t arrow) {
    // Kept for variationButtonPushed, which needs it when the popover is opened later.
    popoverArrow_ = arrow;
    // The step buttons act on touch down, at once, while the name button waits for the finger to
    // lift inside it. The step is captured by value because the lambda's arguments are gone by the
    // time the button is pressed.
    auto stepButton = [this](const Rect& frame, const std::string& up, const std::string& down,
                             std::int32_t step) {
        auto b = std::make_shared<Button>(frame);
        b->setBackgroundColor(Color::clear());
        b->setBackgroundImage(ArtNamed(up), ControlState::Normal);
        b->setBackgroundImage(ArtNamed(down), ControlState::Highlighted);
        b->addTarget(
            this, [this, step](Control&, std::uint32_t) { shiftVariation(step); }, ControlEvent::TouchDown);
        baseView_->addSubview(b);
        return b;
    };
    minusButton_ = stepButton(minus, minusUp, minusDown, -1);
    plusButton_ = stepButton(plus, plusUp, plusDown, +1);
    variationButton_ = std::make_shared<VariationNameButton>(name, mode, shadowOffset, shadowAlpha);
    variationButton_->setFont(font);
    variationButton_->setTitleColor(Color::white(0, 1));
    variationButton_->setBackgroundColor(Color::clear());
    variationButton_->setTitle("");
    variationButton_->addTarget(
        this, [this](Control&, std::uint32_t) { variationButtonPushed(); }, ControlEvent::TouchUpInside);
    baseView_->addSubview(variationButton_);
}

std::string OrvaneAUFlatPanelViewController::retrieveCurrentVariationName() const {
    return engine_ == nullptr ? std::string() : engine_->GetCurrentProgramDescriptor().Program.VariationName;
}

void OrvaneAUFlatPanelViewController::refreshVariationDisplay() {
    if (!variationButton_)
        return;
    // The full name is kept because shiftVariation searches by it; the button may show a shortened
    // form that would not match.
    variationName_ = retrieveCurrentVariationName();
    variationButton_->setTitle(shortName(variationName_), ControlState::Normal);
}

void OrvaneAUFlatPanelViewController::shiftVariation(std::int32_t step) {
    if (engine_ == nullptr)
        return;
    auto* filter = engine_->GetVariationProgramFilter(static_cast<BramelInstrumentType>(instrumentType_));
    const std::int32_t n = engine_->GetProgramCount(filter);
    if (filter == nullptr || n < 1)
        return;
    const std::int32_t i = engine_->FindProgram(filter, vesk::uilayer::VariationNameQuery(variationName_));
    // The target stops at the ends of the list instead of wrapping. With 5 variations, stepping up
    // from index 4 gives 4 again, and the check below then skips reloading the same program.
    const std::int32_t t = std::clamp(i + step, 0, n - 1);
    // The name is not updated here; it follows when the program notice runs refreshOutlets.
    if (t != i)
        engine_->LoadProgram(filter, t);
}

void OrvaneAUFlatPanelViewController::variationButtonPushed() {
    // The button works as a toggle: a second push closes the open list. The popover is held
    // weakly, so once it has been dismissed and freed the lock fails and a new one is built.
    if (auto open = navigationVcForVariationTableVc_.lock()) {
        open->dismiss(true);
        return;
    }
    auto table = std::make_shared<OrvaneAUVariationTableViewController>();
    table->setInstrumentType(instrumentType_);
    table->setEngine(engine_);
    auto nav = std::make_shared<NavigationController>(table);
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    // The bar's height is added on top so that the table itself keeps 220 points.
    nav->setPreferredContentSize({260, 220 + NavigationController::kBarHeight});
    auto& pop = nav->popoverPresentation();
    pop.permittedArrowDirections = popoverArrow_;
    pop.sourceView = variationButton_;
    pop.sourceRect = variationButton_ ? variationButton_->bounds() : Rect{};
    // The popover is remembered only if it was really presented; otherwise the next push starts
    // afresh.
    if (present(nav, true))
        navigationVcForVariationTableVc_ = nav;
}

void OrvaneAUFlatPanelViewController::dismissVariationPopoverAnimated(bool animated) {
    if (auto open = navigationVcForVariationTableVc_.lock())
        open->dismiss(animated);
}

// ---- the panels of the main screen

std::shared_ptr<ViewController> MakeOrvaneProPanel(std::int32_t type, OrvaneProRemote& remote) {
    std::shared_ptr<OrvaneAUFlatPanelViewController> panel;
    switch (type) {
    case 0:
        panel = std::make_shared<OrvaneAUFlatAcousticPianoViewController>();
        break;
    case 1:
        panel = std::make_shared<OrvaneAUFlatElectricPianoViewController>();
        break;
    case 2:
        panel = std::make_shared<OrvaneAUFlatClavViewController>();
        break;
    case 3:
        panel = std::make_shared<OrvaneAUFlatOrganViewController>();
        break;
    case 4:
        panel = std::make_shared<OrvaneAUFlatSampleViewController>();
        break;
    case 5:
        panel = std::make_shared<OrvaneAUFlatVAViewController>();
        break;
    case kMasterEffectPanelType:
        // This panel gets the remote through its constructor and returns at once, past the shared
        // setEngine below. The placeholder does the same, so panel is set whenever the switch is
        // left by a break.
        return std::make_shared<OrvaneAUMasterEffectViewController>(&remote);
    default:
        return MakePlaceholderPanel(type, remote);
    }
    panel->setEngine(&remote);
    return panel;
}

} // namespace orvane::lv2ui
