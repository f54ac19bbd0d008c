/*
 * Turns each touch of a set into one delegate call with its location in the panel and a phase
 * code. The delegate is held weakly, so touches are dropped once it is gone.
 */
#include "controls/BramelTouchPanel.h"

using namespace orvane::platform::ui;

BramelTouchPanel::BramelTouchPanel(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clear());
    setMultipleTouchEnabled(true);
}

void BramelTouchPanel::report_(const TouchSet& touches, std::uint32_t type) {
    // The locked pointer keeps the delegate alive until the loop ends, even if a call releases its
    // last other owner.
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    for (auto& t : touches)
        delegate->touchPanelTouched(*this, t->locationInView(this), type);
}

void BramelTouchPanel::touchesBegan(const TouchSet& t, const TouchEvent&) {
    report_(t, kTouchBegan);
}
void BramelTouchPanel::touchesMoved(const TouchSet& t, const TouchEvent&) {
    report_(t, kTouchMoved);
}
void BramelTouchPanel::touchesEnded(const TouchSet& t, const TouchEvent&) {
    report_(t, kTouchEnded);
}
void BramelTouchPanel::touchesCancelled(const TouchSet& t, const TouchEvent&) {
    report_(t, kTouchEnded);
}
