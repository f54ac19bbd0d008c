// Shows a Window on screen in a Qt window: draws it, forwards the mouse (as one touch) and touch
// screens (several touches) as touch batches, and fires the layer's timers and animations from Qt's
// event loop.
#pragma once

#include "platform/ui/Window.h"

#include <QInputEvent>
#include <QRasterWindow>
#include <QTimer>
#include <memory>

namespace orvane::platform::ui {

class WindowHost : public QRasterWindow {
public:
    // Shows `window` at its bounds' size (in points) times `scale` device pixels.
    explicit WindowHost(std::shared_ptr<ui::Window> window, double scale = 1.0);
    ui::Window& rootWindow() { return *m_window; }
    // Keeps the window's layout at its bounds when the host is resized and scales it uniformly into the
    // host instead (the default lays the window out again at the host's size).
    void setKeepsLayoutSize(bool keep) { m_keepLayout = keep; }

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
    Point toPoints_(double x, double y) const { return {x / m_scale, y / m_scale}; }
    // The UI-clock time of an input event. Within one press (from touch-down to the last touch up) times
    // follow the window system's time stamps, so a busy event loop that hands over a whole gesture at
    // once still shows its delays and speeds as performed; each press is placed on the UI clock by the
    // smallest delivery delay seen so far.
    double eventTime_(const QInputEvent* event, bool pressBegins);

    std::shared_ptr<ui::Window> m_window;
    double m_scale;
    QTimer m_timer;
    bool m_keepLayout = false;
    bool m_mouseDown = false;
    double m_stampOffset = 0;    // UI clock minus time stamp, fixed for the current press
    double m_leastDelay = 0;     // smallest (UI clock minus time stamp) seen
    double m_lastStamp = -1;     // the previous event's time stamp, seconds (-1: none yet)
    static constexpr int kMouseTouchId = -1;
    // Points a content scrolls for one notch of a mouse wheel.
    static constexpr double kWheelNotchPoints = 40.0;
};

}  // namespace orvane::platform::ui
