#include "platform/ui/WindowHost.h"

#include "platform/ui/Menu.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <functional>

namespace orvane::platform::ui {

namespace {
std::vector<WindowHost*>& hosts() {
    static std::vector<WindowHost*> list;
    return list;
}
} // namespace

WindowHost::WindowHost(std::shared_ptr<ui::Window> window, double scale)
    : m_window(std::move(window)), m_scale(scale > 0 ? scale : 1.0) {
    const Rect b = m_window->bounds();
    resize(static_cast<int>(std::ceil(b.width() * m_scale)),
           static_cast<int>(std::ceil(b.height() * m_scale)));
    hosts().push_back(this);
    static const bool hooked = [] {
        TimerQueue::main().setAddedHook(&WindowHost::timerAdded_);
        return true;
    }();
    (void)hooked;
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick_(); });
    m_window->layer().setRepaintRequestHandler([this] {
        if (!m_inTick)
            scheduleTick_(0);
    });
    scheduleTick_(0);
}

WindowHost::~WindowHost() {
    m_window->layer().setRepaintRequestHandler({});
    std::erase(hosts(), this);
}

void WindowHost::timerAdded_() {
    for (WindowHost* host : hosts())
        if (!host->m_inTick)
            host->scheduleTick_(std::max(0.0, TimerQueue::main().secondsToNext()));
}

void WindowHost::scheduleTick_(double seconds) {
    const int ms = static_cast<int>(std::ceil(std::clamp(seconds, 0.0, kLongestSleepSeconds) * 1000.0));
    if (m_timer.isActive() && m_timer.remainingTime() <= ms)
        return;
    m_timer.start(ms);
}

void WindowHost::tick_() {
    m_inTick = true;
    MainQueue::runPending();
    if (m_window->layer().hasPendingRepaint() || m_moving) {
        m_window->prepareForDisplay();
        collectFrame_();
    }
    m_inTick = false;
    double next = kLongestSleepSeconds;
    if (m_moving || m_window->layer().hasPendingRepaint())
        next = kFrameSeconds;
    const double timer = TimerQueue::main().secondsToNext();
    if (timer >= 0)
        next = std::min(next, timer);
    scheduleTick_(next);
}

// An animation's clock starts when the first frame that shows it is on screen, not when it was added:
// a busy main thread before that frame or a long first repaint (a loaded machine, a sanitized build)
// would otherwise take the whole of a short animation, and the user would see only its end. It is
// added again (counting from now) when a frame is first collected with it, so that frame shows its
// start, and once more when that frame has been painted.
bool WindowHost::startAnimations_(bool painted) {
    std::map<std::pair<const Layer*, std::string>, AnimationStart> seen;
    bool started = false;
    const std::function<void(Layer&)> visit = [&](Layer& layer) {
        for (const std::string& key : layer.animationKeys()) {
            const Animation* animation = layer.animationForKey(key);
            if (animation == nullptr)
                continue;
            const auto id = std::pair<const Layer*, std::string>(&layer, key);
            const auto known = m_animationStarts.find(id);
            // One added since (a new one under the same key has another begin time).
            const bool fresh =
                known == m_animationStarts.end() || known->second.beginTime != animation->beginTime;
            AnimationStart state = fresh ? AnimationStart{} : known->second;
            if (fresh ? !painted : painted && !state.painted) {
                Animation again = *animation;
                layer.addAnimation(again, key);
                animation = layer.animationForKey(key);
                state.painted = painted;
                started = true;
            } else if (fresh) {
                // Added after this frame was collected: the next frame starts it.
                continue;
            }
            state.beginTime = animation->beginTime;
            seen[id] = state;
        }
        for (const auto& sub : layer.sublayers())
            visit(*sub);
    };
    visit(m_window->layer());
    m_animationStarts = std::move(seen);
    return started;
}

void WindowHost::collectFrame_() {
    startAnimations_(false);
    const double now = uiClock().now();
    const auto changed =
        m_window->layer().collectRepaint(m_window->layer().transformToSuperlayer().inverted(), now);
    m_frameTime = now;
    m_moving = changed.moving;
    // Animations over by now change nothing the frame shows (it shows the model values).
    m_window->layer().pruneAnimations(now);
    QRegion region;
    for (const Rect& r : changed.areas) {
        // Whole pixels around the area, and one more for antialiased edges.
        const QRectF px(r.minX() * m_scale, r.minY() * m_scale, r.width() * m_scale, r.height() * m_scale);
        region += px.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    region &= QRect(0, 0, width(), height());
    if (!region.isEmpty())
        update(region);
}

void WindowHost::paintEvent(QPaintEvent* event) {
    if (m_frameTime < 0 || m_window->layer().hasPendingRepaint()) {
        m_window->prepareForDisplay();
        collectFrame_();
    }
    const QRegion region = event->region().isEmpty() ? QRegion(0, 0, width(), height()) : event->region();
    const double now = m_frameTime;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A few separate areas are painted one by one (layers outside each are skipped); many at once as
    // the box around them.
    std::vector<QRect> parts(region.begin(), region.end());
    if (parts.size() > 8)
        parts = {region.boundingRect()};
    const QTransform toRoot = m_window->layer().transformToSuperlayer().inverted().qt();
    for (const QRect& part : parts) {
        p.save();
        p.setClipRect(part);
        p.fillRect(part, Qt::black);
        p.scale(m_scale, m_scale);
        p.setTransform(toRoot, true);
        // The part in the host's points, with a pixel more on each side for antialiased edges.
        const Rect only{(part.x() - 1) / m_scale, (part.y() - 1) / m_scale, (part.width() + 2) / m_scale,
                        (part.height() + 2) / m_scale};
        m_window->layer().render(p, now, m_scale * devicePixelRatio(), &only);
        p.restore();
    }
    ++m_paintCount;
    m_lastPainted = region;
    // What the frame shows is on screen now: the animations it showed first run from here.
    if (startAnimations_(true)) {
        m_moving = true;
        scheduleTick_(kFrameSeconds);
    }
}

void WindowHost::resizeEvent(QResizeEvent*) {
    // Everything is painted again at the new size.
    update();
    if (m_keepLayout) {
        const Rect b = m_window->bounds();
        if (b.width() > 0 && b.height() > 0 && width() > 0 && height() > 0) {
            m_scale = std::min(width() / b.width(), height() / b.height());
        }
        return;
    }
    m_window->setFrame({0, 0, width() / m_scale, height() / m_scale});
}

double WindowHost::eventTime_(const QInputEvent* e, bool pressBegins) {
    const double now = uiClock().now();
    // Events without a time stamp (synthesised ones) happen now.
    if (e->timestamp() == 0)
        return now;
    const double stamp = static_cast<double>(e->timestamp()) / 1000.0;
    const double delay = now - stamp;
    // A first event, or a stamp that went backwards or lags by far more than before (another clock,
    // a wrap-around), measures the clocks' difference afresh.
    if (m_lastStamp < 0 || stamp < m_lastStamp || delay > m_leastDelay + 60.0) {
        m_leastDelay = delay;
        m_stampOffset = delay;
    }
    m_lastStamp = stamp;
    m_leastDelay = std::min(m_leastDelay, delay);
    if (pressBegins)
        m_stampOffset = m_leastDelay;
    return stamp + m_stampOffset;
}

void WindowHost::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && !m_mouseDown) {
        m_window->endHover();
        ContextMenu::openAt(*m_window, toPoints_(e->position().x(), e->position().y()));
        scheduleTick_(0);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_mouseDown = true;
    m_window->endHover();
    m_window->dispatchTouches({{kMouseTouchId, TouchPhase::Began,
                                toPoints_(e->position().x(), e->position().y()), TouchType::Pointer}},
                              eventTime_(e, true));
    scheduleTick_(0);
}

void WindowHost::mouseMoveEvent(QMouseEvent* e) {
    if (!m_mouseDown) {
        m_window->dispatchHover(toPoints_(e->position().x(), e->position().y()));
        scheduleTick_(0);
        return;
    }
    m_window->dispatchTouches({{kMouseTouchId, TouchPhase::Moved,
                                toPoints_(e->position().x(), e->position().y()), TouchType::Pointer}},
                              eventTime_(e, false));
    scheduleTick_(0);
}

void WindowHost::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_mouseDown)
        return;
    m_mouseDown = false;
    m_window->dispatchTouches({{kMouseTouchId, TouchPhase::Ended,
                                toPoints_(e->position().x(), e->position().y()), TouchType::Pointer}},
                              eventTime_(e, false));
    scheduleTick_(0);
}

void WindowHost::keyPressEvent(QKeyEvent* e) {
    KeyInput key;
    switch (e->key()) {
    case Qt::Key_Backspace:
        key.key = KeyInput::Key::Backspace;
        break;
    case Qt::Key_Delete:
        key.key = KeyInput::Key::Delete;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key.key = KeyInput::Key::Return;
        break;
    case Qt::Key_Escape:
        key.key = KeyInput::Key::Escape;
        break;
    case Qt::Key_Tab:
        key.key = KeyInput::Key::Tab;
        break;
    case Qt::Key_Left:
        key.key = KeyInput::Key::Left;
        break;
    case Qt::Key_Right:
        key.key = KeyInput::Key::Right;
        break;
    case Qt::Key_Home:
        key.key = KeyInput::Key::Home;
        break;
    case Qt::Key_End:
        key.key = KeyInput::Key::End;
        break;
    default:
        if (e->matches(QKeySequence::SelectAll)) {
            key.key = KeyInput::Key::SelectAll;
            break;
        }
        // Printable text only (no control characters).
        if (e->text().isEmpty() || !e->text().at(0).isPrint() ||
            (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            QRasterWindow::keyPressEvent(e);
            return;
        }
        key.text = e->text().toStdString();
        break;
    }
    if (!m_window->dispatchKey(key))
        QRasterWindow::keyPressEvent(e);
    scheduleTick_(0);
}

void WindowHost::wheelEvent(QWheelEvent* e) {
    // Pixel deltas (touch pads) as they are; wheel notches of 120 units each a fixed distance. Turning
    // the wheel away from the user shows earlier content.
    double dx = 0, dy = 0;
    if (!e->pixelDelta().isNull()) {
        dx = -e->pixelDelta().x() / m_scale;
        dy = -e->pixelDelta().y() / m_scale;
    } else {
        dx = -e->angleDelta().x() / 120.0 * kWheelNotchPoints;
        dy = -e->angleDelta().y() / 120.0 * kWheelNotchPoints;
    }
    if (m_window->dispatchWheel(toPoints_(e->position().x(), e->position().y()), dx, dy))
        e->accept();
    else
        e->ignore();
    scheduleTick_(0);
}

bool WindowHost::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* te = static_cast<QTouchEvent*>(e);
        std::vector<TouchInput> batch;
        for (const auto& pt : te->points()) {
            TouchPhase phase = TouchPhase::Moved;
            switch (pt.state()) {
            case QEventPoint::Pressed:
                phase = TouchPhase::Began;
                break;
            case QEventPoint::Released:
                phase = TouchPhase::Ended;
                break;
            case QEventPoint::Stationary:
                continue;
            default:
                phase = TouchPhase::Moved;
                break;
            }
            if (e->type() == QEvent::TouchCancel)
                phase = TouchPhase::Cancelled;
            batch.push_back({pt.id(), phase, toPoints_(pt.position().x(), pt.position().y())});
        }
        m_window->dispatchTouches(batch, eventTime_(te, e->type() == QEvent::TouchBegin));
        scheduleTick_(0);
        return true;
    }
    case QEvent::Leave:
        m_window->endHover();
        scheduleTick_(0);
        return QRasterWindow::event(e);
    default:
        return QRasterWindow::event(e);
    }
}

} // namespace orvane::platform::ui
