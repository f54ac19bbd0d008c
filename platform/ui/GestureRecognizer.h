// Gesture recognisers attached to views: they watch the touches that begin in their view (or below
// it) and call their action when they recognise a gesture. A tap recogniser fires when a touch ends
// near where it began, soon enough; a long press fires once a touch has rested long enough (on the
// layer's clock), then follows its moves and its end. A recogniser that cancels touches in its view
// takes the touch from the view once it recognises (the view gets touchesCancelled). Main thread only.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class View;
class Window;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    explicit GestureRecognizer(Action action) : m_action(std::move(action)) {}
    virtual ~GestureRecognizer() = default;

    GestureState state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e) { m_enabled = e; }
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool c) { m_cancelsTouches = c; }
    // Where the gesture is, in `view`'s coordinates (window coordinates for null).
    Point locationInView(const View* view) const;

    // Called by the window for the touches of its view's tree.
    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event) = 0;
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event) = 0;
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);
    // Back to Possible for the next gesture.
    virtual void reset();

    void attach_(View* view) { m_view = view; }
    // Told when the recogniser recognises (the window takes its touches from the view then).
    void setRecognizedHook_(std::function<void(GestureRecognizer&)> hook) { m_hook = std::move(hook); }

protected:
    // Moves to `state`, running the action for Began, Changed and Ended.
    void setState_(GestureState state);
    Point m_windowLocation;

private:
    Action m_action;
    std::function<void(GestureRecognizer&)> m_hook;
    View* m_view = nullptr;
    GestureState m_state = GestureState::Possible;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    void setNumberOfTapsRequired(int n) { m_taps = n < 1 ? 1 : n; }
    static constexpr double kMovement = 10.0;    // points a tapping finger may move
    static constexpr double kTapInterval = 0.35; // seconds between taps of a multiple tap
    static constexpr double kMaxPress = 0.5;     // a longer touch is no tap
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    int m_taps = 1;
    int m_count = 0;
    double m_lastEnd = -1;
    double m_beganAt = 0;
    Point m_start;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    void setMinimumPressDuration(double s) { m_duration = s; }
    void setAllowableMovement(double p) { m_movement = p; }
    // Asked when the press has rested long enough; false: the gesture fails and the view keeps the touch.
    void setShouldBegin(std::function<bool(GestureRecognizer&)> shouldBegin) {
        m_shouldBegin = std::move(shouldBegin);
    }
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    double m_duration = 0.5;
    double m_movement = 10.0;
    Point m_start;
    std::shared_ptr<Timer> m_timer;
    std::function<bool(GestureRecognizer&)> m_shouldBegin;
};

// One finger dragging: begins once the finger has moved kMinimumDistance points, then reports how far
// it moved since the touch began (the translation) and its latest speed; ends when it lifts.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static constexpr double kMinimumDistance = 10.0; // points
    // In `view`'s axes (window axes for null).
    Point translationInView(const View* view) const;
    // Points per second, window axes.
    Point velocity() const { return m_velocity; }
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    void follow_(const Touch& touch, double timestamp);
    int m_touchId = 0;
    bool m_tracking = false;
    Point m_start;
    Point m_velocity;
    double m_lastTime = 0;
};

// Two fingers moving apart or together: begins once their distance has changed by kHysteresis points,
// then reports the scale (the distance over the distance at the start) and the midpoint of the
// fingers; ends when one of them lifts.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    static constexpr double kHysteresis = 8.0; // points
    double scale() const { return m_scale; }
    // Restarts the scale from `scale` at the fingers' present distance (actions that apply the scale
    // step by step set it back to 1).
    void setScale(double scale);
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    struct Finger {
        int id;
        Point location;
    };
    double distance_() const;
    void lift_(const TouchSet& touches, bool cancelled);
    std::vector<Finger> m_fingers;
    double m_startDistance = 0;
    double m_startScale = 1;
    double m_scale = 1;
};

// The mouse pointer resting over the view without a button held: begins when the pointer comes over
// the view (or one below it), changes as it moves there and ends when it leaves (the window tells it).
// Touches do not concern it.
class HoverGestureRecognizer : public GestureRecognizer {
public:
    explicit HoverGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {
        setCancelsTouchesInView(false);
    }
    void touchesBegan(const TouchSet&, const TouchEvent&) override {}
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}
    // For the window: the pointer is at `windowLocation` over this recogniser's view, or has left it.
    void pointerMoved_(Point windowLocation);
    void pointerLeft_();
};

// A small menu of commands shown above a rectangle of a window (the edit menu): one button per item
// over the window; a touch anywhere else hides it.
struct MenuItem {
    std::string title;
    std::function<void()> action;
};

namespace EditMenu {
// Shows `items` above `target` (window coordinates) of `window`, replacing a menu already shown.
void show(Window& window, const Rect& target, std::vector<MenuItem> items);
void hide();
bool isVisible();
// The item buttons' frames in window coordinates (for tests and screenshots).
std::vector<Rect> itemFrames();
} // namespace EditMenu

} // namespace orvane::platform::ui
