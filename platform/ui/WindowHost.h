// Shows a Window on screen in a Qt window: draws it, forwards the mouse (as one touch) and touch
// screens (several touches) as touch batches, and fires the layer's timers and animations from Qt's
// event loop. It paints only what a layer marked changed, asks for frames only while an animation
// runs, and otherwise sleeps until the next timer is due.
#pragma once

#include "platform/ui/Window.h"

#include <QInputEvent>
#include <QRasterWindow>
#include <QRegion>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace orvane::platform::ui {

class WindowHost : public QRasterWindow {
public:
    // Shows `window` at its bounds' size (in points) times `scale` device pixels.
    explicit WindowHost(std::shared_ptr<ui::Window> window, double scale = 1.0);
    ui::Window& rootWindow() { return *m_window; }
    // Keeps the window's layout at its bounds when the host is resized and scales it uniformly into the
    // host instead (the default lays the window out again at the host's size).
    void setKeepsLayoutSize(bool keep) { m_keepLayout = keep; }
    ~WindowHost() override;

    // One turn of the host now: due timers and tasks, pending layouts, and a paint request for the area
    // that changed (Qt paints it when its event loop turns).
    void turn() { tick_(); }
    // Frames painted so far and the area (window pixels) the last one painted, for checks of what is
    // painted again when something changes.
    std::uint64_t paintCount() const { return m_paintCount; }
    const QRegion& lastPaintedRegion() const { return m_lastPainted; }
    // True while an animation runs (the host turns once a frame); false when it sleeps until a timer.
    bool isAnimating() const { return m_moving; }

    // Frames while something moves, and the longest sleep (tasks other threads post are served then).
    static constexpr double kFrameSeconds = 1.0 / 60.0;
    static constexpr double kLongestSleepSeconds = 0.25;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void tick_();
    // Collects what changed since the last frame and asks Qt to paint it.
    void collectFrame_();
    // Starts the clocks of the animations no frame has shown yet at the current time: when a frame is
    // collected (`painted` false), so it shows where they start, and again once that frame is painted.
    // True when one was started again.
    bool startAnimations_(bool painted);
    // The next turn in `seconds` at the latest.
    void scheduleTick_(double seconds);
    static void timerAdded_();
    Point toPoints_(double x, double y) const { return {x / m_scale, y / m_scale}; }
    // The UI-clock time of an input event. Within one press (from touch-down to the last touch up) times
    // follow the window system's time stamps, so a busy event loop that hands over a whole gesture at
    // once still shows its delays and speeds as performed; each press is placed on the UI clock by the
    // smallest delivery delay seen so far.
    double eventTime_(const QInputEvent* event, bool pressBegins);

    std::shared_ptr<ui::Window> m_window;
    double m_scale;
    QTimer m_timer;
    bool m_inTick = false;
    bool m_moving = false;
    double m_frameTime = -1; // the layer's clock time the last collected frame shows
    // The animations seen by the last frame: the begin time each was given here, and whether a painted
    // frame has shown it.
    struct AnimationStart {
        double beginTime = 0;
        bool painted = false;
    };
    std::map<std::pair<const Layer*, std::string>, AnimationStart> m_animationStarts;
    std::uint64_t m_paintCount = 0;
    QRegion m_lastPainted;
    bool m_keepLayout = false;
    bool m_mouseDown = false;
    double m_stampOffset = 0; // UI clock minus time stamp, fixed for the current press
    double m_leastDelay = 0;  // smallest (UI clock minus time stamp) seen
    double m_lastStamp = -1;  // the previous event's time stamp, seconds (-1: none yet)
    static constexpr int kMouseTouchId = -1;
    // Points a content scrolls for one notch of a mouse wheel.
    static constexpr double kWheelNotchPoints = 40.0;
};

} // namespace orvane::platform::ui
