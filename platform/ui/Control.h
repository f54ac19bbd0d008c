// A control: a view that reports user gestures to its targets by event mask (target-action), with
// enabled, selected and highlighted states and the tracking state of a touch. The default touch
// handling is that of a push button: touch-down, drag inside/outside, touch-up inside/outside, cancel.
#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::platform::ui {

namespace ControlEvent {
inline constexpr std::uint32_t TouchDown = 1u << 0;
inline constexpr std::uint32_t TouchDownRepeat = 1u << 1;
inline constexpr std::uint32_t TouchDragInside = 1u << 2;
inline constexpr std::uint32_t TouchDragOutside = 1u << 3;
inline constexpr std::uint32_t TouchDragEnter = 1u << 4;
inline constexpr std::uint32_t TouchDragExit = 1u << 5;
inline constexpr std::uint32_t TouchUpInside = 1u << 6;
inline constexpr std::uint32_t TouchUpOutside = 1u << 7;
inline constexpr std::uint32_t TouchCancel = 1u << 8;
inline constexpr std::uint32_t ValueChanged = 1u << 12;
inline constexpr std::uint32_t AllEvents = 0xFFFFFFFFu;
}  // namespace ControlEvent

enum class ControlState : std::uint32_t { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender, std::uint32_t event)>;

    using View::View;

    // Adds an action for the events in `mask`; `target` identifies it for removal (any pointer, may be
    // null). Actions run in the order they were added.
    void addTarget(const void* target, Action action, std::uint32_t mask);
    // Removes the actions of `target` for the events in `mask` (every target's when target is null).
    void removeTarget(const void* target, std::uint32_t mask);
    bool hasTarget(const void* target, std::uint32_t mask) const;
    // Runs the actions registered for each event of `mask`.
    void sendActions(std::uint32_t mask);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    std::uint32_t state() const;

    // True while a touch that began on the control is tracked.
    virtual bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    // Disabled controls take no touches; they fall through to the views behind.
    View* hitTest(Point p, const TouchEvent* event) override;

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;

protected:
    // Distance outside the bounds within which a dragged touch still counts as inside.
    static constexpr double kTouchSlop = 70.0;
    bool touchCountsInside_(Point local) const;

private:
    struct Entry {
        const void* target;
        Action action;
        std::uint32_t mask;
    };
    std::vector<Entry> m_actions;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
};

}  // namespace orvane::platform::ui
