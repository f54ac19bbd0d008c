// A control: a view that reports user gestures to its targets by event mask (target-action), with
// enabled, selected and highlighted states and the tracking state of a touch. The default touch
// handling is that of a push button: touch-down, drag inside/outside, touch-up inside/outside, cancel.
#pragma once

#include "platform/ui/View.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
inline constexpr std::uint32_t PrimaryActionTriggered = 1u << 13;
inline constexpr std::uint32_t EditingDidBegin = 1u << 16;
inline constexpr std::uint32_t EditingChanged = 1u << 17;
inline constexpr std::uint32_t EditingDidEnd = 1u << 18;
inline constexpr std::uint32_t EditingDidEndOnExit = 1u << 19;
inline constexpr std::uint32_t AllEvents = 0xFFFFFFFFu;
} // namespace ControlEvent

enum class ControlState : std::uint32_t { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender, std::uint32_t event)>;

    using View::View;

    // Adds an action for the events in `mask`; `target` identifies it for removal (any pointer, may be
    // null). Actions run in the order they were added. An action whose target is a view or a view
    // controller (anything with a lifetime()) goes with that target: once the target is destroyed the
    // action is dropped and never runs, so a callback cannot outlive what it points at.
    template <class T> void addTarget(const T* target, Action action, std::uint32_t mask) {
        if constexpr (requires { target->lifetime(); })
            addTarget_(target, std::move(action), mask,
                       target ? target->lifetime() : std::weak_ptr<const void>{}, target != nullptr);
        else
            addTarget_(target, std::move(action), mask, {}, false);
    }
    void addTarget(std::nullptr_t, Action action, std::uint32_t mask) {
        addTarget_(nullptr, std::move(action), mask, {}, false);
    }
    // Adds an action that lives only as long as `guard` (for targets that are neither views nor view
    // controllers).
    void addTarget(const void* target, Action action, std::uint32_t mask, std::weak_ptr<const void> guard) {
        addTarget_(target, std::move(action), mask, std::move(guard), true);
    }
    // The number of actions registered (those of destroyed targets are not counted).
    std::size_t actionCount() const;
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
        std::weak_ptr<const void> guard;
        bool guarded;
        bool alive() const { return !guarded || !guard.expired(); }
    };
    void addTarget_(const void* target, Action action, std::uint32_t mask, std::weak_ptr<const void> guard,
                    bool guarded);
    std::vector<Entry> m_actions;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
};

} // namespace orvane::platform::ui
