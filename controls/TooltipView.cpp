/*
 * Shows short-lived value bubbles at controls and reuses or drops them once they fade. A caller
 * gets a control's rectangle from convertFrame, hands it to setFrame, which picks or creates a
 * TooltipSubView, and then sends texts to that bubble with setValueDisplay. Each non-empty text
 * lays out the labels, restarts the bubble's single timer and starts a fade-in if the bubble was
 * hidden. The hidden flag ties the two classes together: TooltipView reads it to find bubbles it
 * may reuse or remove.
 */
#include "controls/TooltipView.h"

#include "controls/BramelPalette.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Control.h"

#include <algorithm>
#include <utility>

using namespace orvane::platform::ui;

namespace {
constexpr double kBubbleMargin = 5.0; // the bubble's view is the control's frame grown by this
constexpr double kCornerRadius = 8.0;
constexpr double kBorderWidth = 2.0;
constexpr double kMinimumWidthPerHeight = 1.6;
} // namespace

TooltipSubView::TooltipSubView(const Rect& frame, const TooltipStyle& style) : View(frame), m_style(style) {
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
    m_bubble = std::make_shared<View>();
    m_bubble->setUserInteractionEnabled(false);
    m_bubble->layer().setAnchorPoint({0.5, 0});
    m_bubble->layer().setCornerRadius(kCornerRadius);
    m_bubble->layer().setBorderWidth(kBorderWidth);
    // Matches m_hiddenFlag, which starts as true: a new bubble stays invisible until its first
    // text.
    m_bubble->setAlpha(0);
    m_descLabel = std::make_shared<Label>();
    m_valueLabel = std::make_shared<Label>();
    for (auto& l : {m_descLabel, m_valueLabel}) {
        l->setTextAlignment(TextAlignment::Center);
        l->setLineBreakMode(LineBreakMode::Clip);
        m_bubble->addSubview(l);
    }
    addSubview(m_bubble);
    applyStyle(style);
}

TooltipSubView::~TooltipSubView() {
    invalidateTimer();
}

// Colours and fonts are handed on at once, but nothing is measured again: changed fonts, insets or
// margins reach the frames with the next updateLabelFrame.
void TooltipSubView::applyStyle(const TooltipStyle& style) {
    m_style = style;
    m_descLabel->setTextColor(style.textColor);
    m_valueLabel->setTextColor(style.textColor);
    m_valueLabel->setFont(style.textFont);
    m_descLabel->setFont(style.descriptionFont);
    m_bubble->setBackgroundColor(style.textBackgroundColor);
    m_bubble->layer().setBorderColor(style.borderColor);
}

void TooltipSubView::setValueDisplay(const std::string& value, const std::string* description) {
    m_valueStr = value;
    m_descStr = description ? *description : std::string();
    if (value.empty()) {
        // Nothing to show: transparent at once (the shown state and its timer stay as they were).
        m_bubble->setAlpha(0);
        return;
    }
    m_descLabel->setText(m_descStr);
    m_descLabel->setHidden(m_descStr.empty());
    m_valueLabel->setText(value);
    updateLabelFrame();
    presentTooltip();
}

void TooltipSubView::updateLabelFrame() {
    const EdgeInsets& e = m_style.textEdgeInsets;
    const Size d = m_descStr.empty() ? Size{} : m_style.descriptionFont.measure(m_descStr);
    const Size v = m_style.textFont.measure(m_valueStr);
    const double valueHeight = v.height + m_style.textHeightMargin;
    const double textHeight = d.height + valueHeight;
    // With no insets, margin or description, a value text of 20 by 20 gets a width of 32 (1.6
    // times the height), and the padding makes the bubble 48 by 28.
    const double textWidth = std::max({d.width, v.width, kMinimumWidthPerHeight * textHeight});
    m_descLabel->setFrame({e.left + 8, e.top + 4, textWidth, d.height});
    m_valueLabel->setFrame({e.left + 8, e.top + 4 + d.height, textWidth, valueHeight});
    const double w = textWidth + 16 + e.left + e.right;
    const double h = textHeight + 8 + e.top + e.bottom;
    const Rect b = bounds();
    // The bubble lies outside this view's bounds, centred with its lower edge on the view's top.
    // If that would take it past the parent's top edge, it goes below the view instead.
    Rect bubble{b.midX() - w / 2, b.minY() - h, w, h};
    if (superview() && convertRect(bubble, superview()).minY() < 0)
        bubble.origin.y = b.maxY();
    m_bubble->setFrame(bubble);
}

void TooltipSubView::scheduleHide_(double seconds) {
    // Only one timer may be pending; an older one left running would end the hold time early.
    invalidateTimer();
    // The timer holds the bubble weakly, so a pending hide does not keep it alive.
    // shared_from_this needs a bubble already owned by a shared_ptr, so this cannot run from the
    // constructor.
    std::weak_ptr<TooltipSubView> weak = std::static_pointer_cast<TooltipSubView>(shared_from_this());
    m_timer = Timer::schedule(seconds, false, [weak](Timer&) {
        if (auto self = weak.lock())
            self->holdTimeOver_();
    });
}

// An expired source, no source or a view that is not a Control all count as not held.
bool TooltipSubView::sourceHeld_() const {
    const auto source = m_source.lock();
    const auto* control = dynamic_cast<const Control*>(source.get());
    return control != nullptr && control->isTracking();
}

// While a touch holds the control the bubble stays; once released it stays the hold time more.
void TooltipSubView::holdTimeOver_() {
    // With a hold time of 0.5 s, a bubble whose control is still touched at 0.5 s looks again
    // every 0.1 s. The first look that finds the touch ended starts another 0.5 s, and the bubble
    // fades after that. If the control is free at the first look, it fades right away.
    if (sourceHeld_()) {
        m_waitingForRelease = true;
        scheduleHide_(kReleaseCheckSeconds);
        return;
    }
    if (m_waitingForRelease) {
        m_waitingForRelease = false;
        scheduleHide_(m_style.holdTime);
        return;
    }
    hideTooltipWithAnimation();
}

void TooltipSubView::presentTooltip() {
    // Each update starts the wait afresh, even in the middle of a release check; the fade-in below
    // runs only for a bubble that was hidden.
    m_waitingForRelease = false;
    scheduleHide_(m_style.holdTime);
    if (!m_hiddenFlag)
        return;
    m_hiddenFlag = false;
    Layer& l = m_bubble->layer();
    l.removeAllAnimations();
    l.addAnimation(Animation::group({{"opacity", 0, 1, kFadeInSeconds, TimingFunction::EaseOut},
                                     {"transform.scale", 0.1, 1, kFadeInSeconds, TimingFunction::EaseOut}},
                                    kFadeInSeconds),
                   "fadeIn");
    l.setOpacity(1);
}

void TooltipSubView::hideTooltipWithAnimation() {
    if (m_hiddenFlag)
        return;
    // Set when the fade starts, not when it ends, so a bubble that is still fading can already be
    // reused or removed by TooltipView.
    m_hiddenFlag = true;
    Layer& l = m_bubble->layer();
    l.removeAllAnimations();
    l.addAnimation(Animation::single({"opacity", 1, 0, kFadeOutSeconds, TimingFunction::Linear}), "fadeOut");
    l.setOpacity(0);
}

void TooltipSubView::invalidateTimer() {
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void TooltipSubView::dismiss() {
    invalidateTimer();
    m_hiddenFlag = true;
    m_bubble->layer().removeAllAnimations();
    m_bubble->setAlpha(0);
    removeFromSuperview();
}

TooltipView::TooltipView(const std::shared_ptr<View>& targetView) : m_target(targetView) {
    m_style.textFont = BramelFont::defaultMediumFontOfSize(16);
    m_style.descriptionFont = BramelFont::defaultFontOfSize(11);
}

TooltipView::~TooltipView() {
    // The target view also holds the bubbles as subviews, so they have to be taken out of it and
    // not just dropped from the list.
    hide();
}

Rect TooltipView::convertFrame(const View& control) {
    m_pendingSource = control.weak_from_this();
    auto target = m_target.lock();
    return control.convertRect(control.bounds(), target.get());
}

void TooltipView::setFrame(const Rect& rect) {
    // Taken even if the target is gone, so a source serves one setFrame only. Without a
    // convertFrame before it the source is empty and a touch does not hold the bubble.
    const auto source = std::exchange(m_pendingSource, {});
    auto target = m_target.lock();
    if (!target)
        return;
    // A control at (100, 50) of 40 by 40 gives a bubble view at (95, 45) of 50 by 50.
    const Rect frame = rect.insetBy(-kBubbleMargin, -kBubbleMargin);
    auto choose = [&](const std::shared_ptr<TooltipSubView>& v) {
        m_current = v;
        v->setSource(source);
        v->setFrame(frame);
        if (v->superview() != target.get())
            target->addSubview(v);
        target->bringSubviewToFront(*v);
    };
    // An equal frame is looked for first, so a control whose bubble is still showing keeps it and
    // does not get a second one. Only then is a hidden bubble moved here, and a new one made if
    // there is none.
    for (auto& v : m_views)
        if (v->frame() == frame)
            return choose(v);
    for (auto& v : m_views)
        if (v->isTooltipHidden())
            return choose(v);
    auto v = std::make_shared<TooltipSubView>(frame, m_style);
    m_views.push_back(v);
    choose(v);
}

void TooltipView::setDisplay_(const std::string& value, const std::string* description) {
    auto current = m_current.lock();
    if (!current)
        return;
    current->setValueDisplay(value, description);
    // Must come after the text is set: a new or reused bubble still counts as hidden until then
    // and would be removed. With an empty value a hidden bubble does go, and later texts are
    // ignored until setFrame chooses again.
    removeHiddenViews_();
}

void TooltipView::setValueDisplay(const std::string& value, const std::string& description) {
    setDisplay_(value, &description);
}
void TooltipView::setValueDisplay(const std::string& value) {
    setDisplay_(value, nullptr);
}

void TooltipView::removeHiddenViews_() {
    std::vector<std::shared_ptr<TooltipSubView>> keep;
    for (auto& v : m_views) {
        if (v->isTooltipHidden()) {
            v->dismiss();
            if (m_current.lock() == v)
                m_current.reset();
        } else {
            keep.push_back(v);
        }
    }
    m_views = std::move(keep);
}

// Takes the bubbles away at once, with no fade; setFrame has to be called again before a text can
// show.
void TooltipView::hide() {
    for (auto& v : m_views)
        v->dismiss();
    m_views.clear();
    m_current.reset();
}

void TooltipView::restyle_() {
    // Bubbles made later get the style from their constructor. A new hold time counts from the
    // next timer start, not for a timer already running.
    for (auto& v : m_views)
        v->applyStyle(m_style);
}

void TooltipView::setHoldTime(double s) {
    m_style.holdTime = s;
    restyle_();
}
void TooltipView::setTextEdgeInsets(const EdgeInsets& e) {
    m_style.textEdgeInsets = e;
    restyle_();
}
void TooltipView::setTextHeightMargin(double m) {
    m_style.textHeightMargin = m;
    restyle_();
}
void TooltipView::setTextColor(const Color& c) {
    m_style.textColor = c;
    restyle_();
}
void TooltipView::setTextBackgroundColor(const Color& c) {
    m_style.textBackgroundColor = c;
    restyle_();
}
void TooltipView::setTextFont(const Font& f) {
    m_style.textFont = f;
    restyle_();
}
void TooltipView::setDescriptionFont(const Font& f) {
    m_style.descriptionFont = f;
    restyle_();
}
void TooltipView::setBorderColor(const Color& c) {
    m_style.borderColor = c;
    restyle_();
}
