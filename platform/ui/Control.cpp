/*
 * Turns touches on a control into event bits and runs the actions registered for them. The touch
 * methods share m_tracking and m_touchInside: a touch must begin on an enabled control before its
 * moves, end or cancel count, and the end or cancel clears both. State is updated before
 * sendActions, so an action sees the control as it is after the event.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace orvane::platform::ui {

void Control::addTarget_(const void* target, Action action, std::uint32_t mask,
                         std::weak_ptr<const void> guard, bool guarded) {
    if (!action || mask == 0)
        return;
    std::erase_if(m_actions, [](const Entry& e) { return !e.alive(); });
    // Appended without a look for duplicates: a target added twice for one event is called twice.
    m_actions.push_back({target, std::move(action), mask, std::move(guard), guarded});
}

std::size_t Control::actionCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_actions.begin(), m_actions.end(), [](const Entry& e) { return e.alive(); }));
}

// A null target matches every entry. Only the given bits are cleared, and an entry goes once it
// has none left: mask 6 less 2 stays as 4.
void Control::removeTarget(const void* target, std::uint32_t mask) {
    for (auto& e : m_actions)
        if (!target || e.target == target)
            e.mask &= ~mask;
    std::erase_if(m_actions, [](const Entry& e) { return e.mask == 0; });
}

bool Control::hasTarget(const void* target, std::uint32_t mask) const {
    for (auto& e : m_actions)
        if (e.target == target && (e.mask & mask) && e.alive())
            return true;
    return false;
}

void Control::sendActions(std::uint32_t mask) {
    // An action may add or remove actions, or destroy its own target: run a copy, one event bit at a
    // time in ascending order, and check each target just before its action runs.
    std::erase_if(m_actions, [](const Entry& e) { return !e.alive(); });
    // As the copy keeps its masks, an action removed during the send can still run in it.
    const auto actions = m_actions;
    auto keep = weak_from_this().lock(); // an action may remove this control from its superview
    // Shifting the top bit out gives 0, which would pass `bit <= mask` for ever; the test against
    // 0 ends the loop.
    for (std::uint32_t bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
        if (!(mask & bit))
            continue;
        for (auto& e : actions)
            if ((e.mask & bit) && e.alive())
                e.action(*this, bit);
    }
}

void Control::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

std::uint32_t Control::state() const {
    std::uint32_t s = 0;
    if (m_highlighted)
        s |= static_cast<std::uint32_t>(ControlState::Highlighted);
    if (!m_enabled)
        s |= static_cast<std::uint32_t>(ControlState::Disabled);
    if (m_selected)
        s |= static_cast<std::uint32_t>(ControlState::Selected);
    return s;
}

// Null while disabled, which rules out the subviews too.
View* Control::hitTest(Point p, const TouchEvent* event) {
    if (!m_enabled)
        return nullptr;
    return View::hitTest(p, event);
}

bool Control::touchCountsInside_(Point local) const {
    return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(local);
}

void Control::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_enabled)
        return;
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    sendActions(ControlEvent::TouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_tracking)
        return;
    const bool inside = touchCountsInside_(touches.front()->locationInView(this));
    std::uint32_t events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Crossing the edge sends two events in one mask: leaving gives TouchDragOutside with
    // TouchDragExit, and further moves outside give TouchDragOutside alone.
    if (inside != m_touchInside)
        events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    m_touchInside = inside;
    setHighlighted(inside);
    sendActions(events);
}

void Control::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_tracking)
        return;
    // Judged by where the touch ends, not by the last move, with the same slop around the bounds.
    const bool inside = touchCountsInside_(touches.front()->locationInView(this));
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActions(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_tracking)
        return;
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

} // namespace orvane::platform::ui
