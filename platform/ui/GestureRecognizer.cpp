/*
 * Turns streams of touches into gesture states, and shows a small command menu over a window. Each
 * recogniser records the start and latest position of the touches it follows and changes state
 * through setState_, which tells the window's hook and then runs the action; reset() brings it
 * back to Possible for the next gesture. Tap, long press, pan and pinch are driven by touch calls,
 * the long press also by a timer, and hover by pointer calls. The menu is a full-window overlay
 * holding a bar of buttons, and g_menu refers to the one on show.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace orvane::platform::ui {

// The position is stored in window coordinates and converted on each call, so it follows a view
// that has moved since the last touch.
Point GestureRecognizer::locationInView(const View* v) const {
    return v ? v->convertPointFrom(m_windowLocation, nullptr) : m_windowLocation;
}

// Cancelled, Failed and Possible change the state silently, so an action never hears that its
// gesture was cancelled. The state is stored first so that the hook and the action read the new
// one.
void GestureRecognizer::setState_(GestureState state) {
    m_state = state;
    // The hook runs before the action and only on Began or Ended: a continuous gesture reports at
    // its start and again at its end, a tap only at Ended.
    if ((state == GestureState::Began || state == GestureState::Ended) && m_cancelsTouches && m_hook)
        m_hook(*this);
    if ((state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended) &&
        m_action) {
        // Holds the recogniser, and with it the running m_action, until the call returns, even if
        // the action drops the other owners. shared_from_this() throws unless a shared_ptr owns
        // the object.
        auto keep = shared_from_this();
        m_action(*this);
    }
}

void GestureRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState_(GestureState::Cancelled);
    // This is a virtual call, so a derived class also clears its own tracking here.
    reset();
}

void GestureRecognizer::reset() {
    m_state = GestureState::Possible;
}

// --- tap ---

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    // A pause that is too long starts the count again. With the last tap ended at 1.0 s, a touch
    // at 1.3 s continues the series, while one at 1.4 s is a first tap.
    if (m_count > 0 && event.timestamp - m_lastEnd > kTapInterval)
        m_count = 0;
    m_beganAt = event.timestamp;
    m_start = m_windowLocation = touches.front()->windowLocation;
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty())
        return;
    m_windowLocation = touches.front()->windowLocation;
    // The distance is measured from the start point, not along the path. Once failed, the touch
    // stays failed even if the finger returns, until touchesEnded resets it.
    if (std::hypot(m_windowLocation.x - m_start.x, m_windowLocation.y - m_start.y) > kMovement) {
        setState_(GestureState::Failed);
        m_count = 0;
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    if (state() == GestureState::Failed) {
        reset();
        return;
    }
    m_windowLocation = touches.front()->windowLocation;
    // A touch held too long also breaks a series of taps, so the next tap counts as the first.
    if (event.timestamp - m_beganAt > kMaxPress) {
        m_count = 0;
        reset();
        return;
    }
    ++m_count;
    m_lastEnd = event.timestamp;
    // With two taps required, the first lift makes the count 1 and only resets the state; the
    // second makes it 2 and fires. The count is cleared before the action runs.
    if (m_count >= m_taps) {
        m_count = 0;
        setState_(GestureState::Ended);
    }
    reset();
}

void TapGestureRecognizer::reset() {
    // m_count and m_lastEnd are left alone on purpose: touchesEnded calls reset() after every tap,
    // and clearing them here would make a multiple tap impossible.
    GestureRecognizer::reset();
}

// --- long press ---

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    if (m_timer)
        m_timer->invalidate();
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    // Another finger landing after the press has begun or failed is ignored. While the press is
    // still waiting, it moves the start point and restarts the wait.
    if (touches.empty() || state() != GestureState::Possible)
        return;
    m_start = m_windowLocation = touches.front()->windowLocation;
    if (m_timer)
        m_timer->invalidate();
    // The timer's callback holds only a weak pointer, so a pending press does not keep the
    // recogniser alive.
    std::weak_ptr<GestureRecognizer> weak = shared_from_this();
    m_timer = Timer::schedule(m_duration, false, [weak](Timer&) {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        // The press may have failed or the recogniser may be gone by the time the timer fires.
        if (!self || self->state() != GestureState::Possible)
            return;
        // Without a shouldBegin callback the press always begins.
        const bool begins = !self->m_shouldBegin || self->m_shouldBegin(*self);
        self->setState_(begins ? GestureState::Began : GestureState::Failed);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty())
        return;
    m_windowLocation = touches.front()->windowLocation;
    // The movement limit applies only while waiting. After the press has begun, each move is
    // reported as Changed, however far the finger goes.
    if (state() == GestureState::Possible) {
        if (std::hypot(m_windowLocation.x - m_start.x, m_windowLocation.y - m_start.y) > m_movement) {
            if (m_timer)
                m_timer->invalidate();
            setState_(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState_(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    // The timer must stop before reset() returns the state to Possible, because its callback takes
    // Possible to mean that the finger is still resting. Otherwise a short touch would begin a
    // press after it had lifted.
    if (m_timer)
        m_timer->invalidate();
    if (!touches.empty())
        m_windowLocation = touches.front()->windowLocation;
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState_(GestureState::Ended);
    reset();
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (m_timer)
        m_timer->invalidate();
    GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
}

// --- pan ---

Point PanGestureRecognizer::translationInView(const View* v) const {
    if (!v)
        return {m_windowLocation.x - m_start.x, m_windowLocation.y - m_start.y};
    // Converting both points and subtracting cancels the offset between window and view, leaving
    // only the movement in the view's own axes.
    const Point a = v->convertPointFrom(m_start, nullptr), b = v->convertPointFrom(m_windowLocation, nullptr);
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // The first finger is followed until it lifts or is cancelled; others that land meanwhile are
    // ignored.
    if (m_tracking || touches.empty())
        return;
    m_tracking = true;
    m_touchId = touches.front()->id;
    m_start = m_windowLocation = touches.front()->windowLocation;
    m_velocity = {};
    m_lastTime = event.timestamp;
}

void PanGestureRecognizer::follow_(const Touch& t, double timestamp) {
    const double dt = timestamp - m_lastTime;
    // Two events with the same timestamp keep the previous velocity instead of dividing by zero.
    // The velocity must be worked out before m_windowLocation is overwritten: 5 points in 0.01 s
    // give 500 points per second.
    if (dt > 0)
        m_velocity = {(t.windowLocation.x - m_windowLocation.x) / dt,
                      (t.windowLocation.y - m_windowLocation.y) / dt};
    m_lastTime = timestamp;
    m_windowLocation = t.windowLocation;
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    for (auto& t : touches) {
        if (!m_tracking || t->id != m_touchId)
            continue;
        follow_(*t, event.timestamp);
        if (state() == GestureState::Possible) {
            // A move of (6, 8) is exactly 10 points and begins the pan. The translation still
            // counts from the touch's start, so the first report already includes those 10 points.
            if (std::hypot(m_windowLocation.x - m_start.x, m_windowLocation.y - m_start.y) < kMinimumDistance)
                continue;
            setState_(GestureState::Began);
        } else if (state() == GestureState::Began || state() == GestureState::Changed) {
            setState_(GestureState::Changed);
        }
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    for (auto& t : touches) {
        if (!m_tracking || t->id != m_touchId)
            continue;
        // The lift is taken as a last sample, so the action at Ended reads the final position and
        // velocity.
        follow_(*t, event.timestamp);
        if (state() == GestureState::Began || state() == GestureState::Changed)
            setState_(GestureState::Ended);
        reset();
    }
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    for (auto& t : touches)
        if (m_tracking && t->id == m_touchId)
            GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    m_tracking = false;
}

// --- pinch ---

double PinchGestureRecognizer::distance_() const {
    if (m_fingers.size() < 2)
        return 0;
    return std::hypot(m_fingers[1].location.x - m_fingers[0].location.x,
                      m_fingers[1].location.y - m_fingers[0].location.y);
}

void PinchGestureRecognizer::setScale(double scale) {
    // Later scales are relative to this point: after setScale(1) with the fingers 150 points
    // apart, 300 points gives 2.
    m_scale = m_startScale = scale;
    m_startDistance = distance_();
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    for (auto& t : touches) {
        if (m_fingers.size() >= 2)
            break;
        m_fingers.push_back({t->id, t->windowLocation});
    }
    // A second finger that lands while the state is still Ended or Cancelled is stored but starts
    // nothing; all stored fingers must lift first.
    if (m_fingers.size() == 2 && state() == GestureState::Possible) {
        m_startDistance = distance_();
        m_startScale = m_scale = 1;
        m_windowLocation = {(m_fingers[0].location.x + m_fingers[1].location.x) / 2,
                            (m_fingers[0].location.y + m_fingers[1].location.y) / 2};
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    bool moved = false;
    // All finger positions are updated before the distance is taken, so an event that moves both
    // fingers gives one state change, not two.
    for (auto& t : touches)
        for (auto& f : m_fingers)
            if (f.id == t->id && !(f.location == t->windowLocation)) {
                f.location = t->windowLocation;
                moved = true;
            }
    const GestureState st = state();
    const bool live =
        st == GestureState::Possible || st == GestureState::Began || st == GestureState::Changed;
    if (!moved || m_fingers.size() < 2 || !live)
        return;
    const double d = distance_();
    m_windowLocation = {(m_fingers[0].location.x + m_fingers[1].location.x) / 2,
                        (m_fingers[0].location.y + m_fingers[1].location.y) / 2};
    if (state() == GestureState::Possible) {
        // Fingers that start 100 points apart do nothing at 105. At 108 the pinch begins with 108
        // as its base and a scale of 1, and 162 then gives 1.5.
        if (std::fabs(d - m_startDistance) < kHysteresis)
            return;
        // The scale counts from the fingers' distance when the gesture begins, so it starts at 1.
        m_startDistance = d;
    }
    // Fingers at the same spot give a zero base distance; the scale then stays at its starting
    // value.
    m_scale = m_startDistance > 0 ? m_startScale * d / m_startDistance : m_startScale;
    setState_(state() == GestureState::Possible ? GestureState::Began : GestureState::Changed);
}

void PinchGestureRecognizer::lift_(const TouchSet& touches, bool cancelled) {
    const std::size_t before = m_fingers.size();
    for (auto& t : touches)
        std::erase_if(m_fingers, [&](const Finger& f) { return f.id == t->id; });
    // Only losing a followed finger ends the pinch. The other one stays in m_fingers, and the
    // state stays Ended or Cancelled until it lifts too, so its moves are ignored.
    if (m_fingers.size() < before && (state() == GestureState::Began || state() == GestureState::Changed))
        setState_(cancelled ? GestureState::Cancelled : GestureState::Ended);
    if (m_fingers.empty())
        reset();
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    lift_(touches, false);
}
void PinchGestureRecognizer::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    lift_(touches, true);
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    m_fingers.clear();
    m_scale = m_startScale = 1;
    m_startDistance = 0;
}

// --- hover ---

void HoverGestureRecognizer::pointerMoved_(Point windowLocation) {
    m_windowLocation = windowLocation;
    // The first report after a reset is Began and the following ones are Changed, until
    // pointerLeft_ resets the state.
    const bool hovering = state() == GestureState::Began || state() == GestureState::Changed;
    setState_(hovering ? GestureState::Changed : GestureState::Began);
}

void HoverGestureRecognizer::pointerLeft_() {
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState_(GestureState::Ended);
    reset();
}

// --- edit menu ---

namespace {

class MenuOverlay : public View {
public:
    void touchesBegan(const TouchSet&, const TouchEvent&) override { EditMenu::hide(); }
};

// Does not own the overlay: once the view tree lets go of it, lock() gives null and the menu
// counts as hidden.
std::weak_ptr<View> g_menu;

} // namespace

namespace EditMenu {

void show(Window& window, const Rect& target, std::vector<MenuItem> items) {
    // Hiding comes first, so an empty item list simply dismisses the menu on show.
    hide();
    if (items.empty())
        return;
    auto overlay = std::make_shared<MenuOverlay>();
    overlay->setFrame(window.bounds());
    const Font font = Font::system(14);
    double width = 0;
    for (auto& item : items)
        width += font.measure(item.title).width + 24;
    // The 24 points of padding per item must match those used for the buttons below, or the bar
    // and its buttons would differ in width. A target at y 100 puts the bar at 100 - 36 - 8 = 56;
    // one at y 40 gives -4 and sends it below.
    const double height = 36;
    const Rect area = window.bounds();
    // Above the target, or below it when there is no room above; inside the window.
    double y = target.minY() - height - 8;
    if (y < area.minY() + 4)
        y = target.maxY() + 8;
    // Centred on the target but kept 4 points from the window's sides: in a window 320 wide, a
    // 100-point bar for a target centred at 300 moves from 250 to 216. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow, when the bar
    // is wider than the window.
    const double x = std::clamp(target.midX() - width / 2, area.minX() + 4,
                                std::max(area.minX() + 4, area.maxX() - width - 4));
    auto bar = std::make_shared<View>(Rect(x, y, width, height));
    bar->setBackgroundColor(Color::white(0.12, 0.95));
    bar->layer().setCornerRadius(8);
    double bx = 0;
    for (auto& item : items) {
        const double w = font.measure(item.title).width + 24;
        auto b = std::make_shared<Button>(Rect(bx, 0, w, height));
        b->setTitle(item.title);
        b->setTitleFont(font);
        b->setTitleColor(Color::white(0.6, 1), ControlState::Highlighted);
        // Copied because the item list is gone once show() returns, long before a button is
        // pressed.
        auto action = item.action;
        b->addTarget(
            nullptr,
            [action](Control&, std::uint32_t) {
                // Hiding before the action lets a menu that the action itself shows stay up.
                hide();
                if (action)
                    action();
            },
            ControlEvent::TouchUpInside);
        bar->addSubview(b);
        bx += w;
    }
    overlay->addSubview(bar);
    window.addSubview(overlay);
    g_menu = overlay;
}

void hide() {
    if (auto menu = g_menu.lock())
        menu->removeFromSuperview();
    g_menu.reset();
}

bool isVisible() {
    auto menu = g_menu.lock();
    return menu && menu->superview();
}

std::vector<Rect> itemFrames() {
    std::vector<Rect> frames;
    if (auto menu = g_menu.lock())
        for (auto& bar : menu->subviews())
            for (auto& b : bar->subviews())
                frames.push_back(b->convertRect(b->bounds(), nullptr));
    return frames;
}

} // namespace EditMenu

} // namespace orvane::platform::ui
