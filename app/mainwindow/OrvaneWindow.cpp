/*
 * Puts a root view controller into a Qt window, turns Qt's window events into the app's callbacks
 * and lets the main loop sleep inside Qt's event loop. openDisplay comes first, since it creates
 * the Qt application that the window, its timer and its notifiers rely on. The host window tracks
 * visibility and reports changes, while Waiting holds what can end a sleep: a timer, descriptor
 * notifiers and a hook on the main run loop.
 */
#include "app/mainwindow/OrvaneWindow.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"

#include "platform/foundation/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace vesk::bramel {

using orvane::platform::ui::Device;

class OrvaneWindowHost final : public orvane::platform::ui::WindowHost {
public:
    OrvaneWindowHost(std::shared_ptr<orvane::platform::ui::Window> window, double scale,
                     OrvaneWindow::Events events)
        : WindowHost(std::move(window), scale), events_(std::move(events)) {}

    bool inBackground() const { return background_; }

protected:
    // Ctrl+E is consumed before the base class sees it, but only when a callback is set; otherwise
    // it is handled like other keys. The remaining events go to the base class first, and the
    // visibility and close callbacks follow.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress && events_.voicingEditorKey) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_E && (key->modifiers() & Qt::ControlModifier) != 0) {
                events_.voicingEditorKey();
                return true;
            }
        }
        const bool handled = WindowHost::event(event);
        switch (event->type()) {
        case QEvent::Expose:
            setBackground_(!isExposed());
            break;
        case QEvent::WindowStateChange:
            // A window that is restored but not yet exposed still counts as background; the later
            // expose event brings it forward.
            setBackground_((windowStates() & Qt::WindowMinimized) != 0 || !isExposed());
            break;
        case QEvent::Close:
            if (events_.closed)
                events_.closed();
            break;
        default:
            break;
        }
        return handled;
    }

private:
    // Reports transitions only. Exposed, hidden, hidden, exposed gives nothing for the launch, one
    // didEnterBackground, nothing for the repeat, then one willEnterForeground.
    void setBackground_(bool background) {
        if (!shown_) {
            // The first exposure is the launch, not a return from the background.
            if (background)
                return;
            shown_ = true;
            return;
        }
        if (background == background_)
            return;
        // Set before the callbacks run, so that inBackground() called from them already gives the
        // new state.
        background_ = background;
        if (background && events_.didEnterBackground)
            events_.didEnterBackground();
        if (!background && events_.willEnterForeground)
            events_.willEnterForeground();
    }

    OrvaneWindow::Events events_;
    bool shown_ = false;
    bool background_ = false;
};

// What a wait in the window system's event loop needs: the timer that ends it and a notifier per
// watched descriptor. While any window exists, work queued on the main run loop wakes the event loop.
struct OrvaneWindow::Waiting {
    // The first window installs the hook and the last one to go removes it. The dispatcher is
    // looked up here, on the constructing thread, so the Qt application must already exist. Its
    // wakeUp may be called from other threads, which lets work queued there end a wait.
    Waiting() {
        timer.setSingleShot(true);
        if (windows()++ == 0) {
            QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
            orvane::platform::foundation::RunLoop::main().setWakeHook([dispatcher] {
                if (dispatcher != nullptr)
                    dispatcher->wakeUp();
            });
        }
    }
    ~Waiting() {
        if (--windows() == 0)
            orvane::platform::foundation::RunLoop::main().setWakeHook({});
    }
    // A copy would be counted down in the destructor without having been counted up.
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    static int& windows() {
        static int count = 0;
        return count;
    }

    QTimer timer;
    // A notifier turns itself off once it has woken the loop (the caller reads the descriptor) and is
    // turned on again at the next wait.
    std::map<int, std::unique_ptr<QSocketNotifier>> notifiers;
};

// The environment is checked before Qt starts, because creating the application with no reachable
// platform would end the process. An empty variable counts as unset, and reason is written only
// when the result is false.
bool OrvaneWindow::openDisplay(std::string& reason) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform) == "offscreen") {
        reason = "QT_QPA_PLATFORM is offscreen";
        return false;
    }
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        reason = "no display (DISPLAY is not set)";
        return false;
    }
    // A display that cannot be reached falls back to drawing offscreen rather than ending the program.
    if (platform == nullptr)
        ::setenv("QT_QPA_PLATFORM", "xcb;wayland;offscreen", 1);
    // Must follow the setenv above: Qt reads QT_QPA_PLATFORM while the application is being
    // created.
    orvane::platform::ui::ensureGuiApplication();
    // Ending up on the offscreen platform here means that the real ones in the list failed.
    if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::primaryScreen() == nullptr) {
        reason = "the display " + std::string(display != nullptr ? display : wayland) + " cannot be reached";
        return false;
    }
    return true;
}

OrvaneWindow::OrvaneWindow(orvane::platform::ui::UserInterfaceIdiom idiom, Events events,
                           const std::string& title) {
    Device::setIdiom(idiom);
    const auto size = Device::screenSize(idiom);
    window_ = std::make_shared<orvane::platform::ui::Window>(
        orvane::platform::ui::Rect(0, 0, size.width, size.height));
    // As large as fits on the screen, at most two pixels per point.
    double scale = 1.0;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The tighter side decides, with a tenth of the screen left free. For 1024 x 768 on 1920 x
        // 1080 available, the candidates are 2, 1.6875 and 1.265625, so the scale is 1.265625.
        scale = std::min({2.0, available.width() * 0.9 / size.width, available.height() * 0.9 / size.height});
        scale = std::max(scale, 0.25);
    }
    orvane::platform::ui::setMainScreenScale(std::max(1.0, scale * 2.0));
    host_ = std::make_unique<OrvaneWindowHost>(window_, scale, std::move(events));
    host_->setKeepsLayoutSize(true);
    host_->setTitle(QString::fromStdString(title));
    waiting_ = std::make_unique<Waiting>();
}

// The host window goes first, while the view tree it shares is still intact. Waiting then drops
// its timer, notifiers and perhaps the run loop hook, and the root controller is detached last.
OrvaneWindow::~OrvaneWindow() {
    if (host_)
        host_->hide();
    host_.reset();
    waiting_.reset();
    if (window_)
        window_->setRootViewController(nullptr);
}

void OrvaneWindow::setRootViewController(std::shared_ptr<orvane::platform::ui::ViewController> root) {
    window_->setRootViewController(std::move(root));
    // Lays the tree out now instead of leaving it to a later pass.
    window_->layoutNow();
}

void OrvaneWindow::show() {
    host_->show();
}

bool OrvaneWindow::inBackground() const {
    return host_->inBackground();
}

void OrvaneWindow::processEvents() {
    // Does not block when nothing is pending, and stops taking further events after about 10 ms so
    // that a busy queue cannot hold the main loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Arms the descriptor, sleeps if nothing is due, then serves what has arrived. A run loop timer
// that is already due skips the sleep; one that is still ahead does not shorten it, so longestWait
// has to allow for it.
void OrvaneWindow::waitForEvents(std::chrono::milliseconds longestWait, int wakeFd) {
    if (wakeFd >= 0) {
        auto& notifier = waiting_->notifiers[wakeFd];
        if (notifier == nullptr) {
            notifier = std::make_unique<QSocketNotifier>(wakeFd, QSocketNotifier::Read);
            // The notifier keeps firing while unread data remains, so without this it would spin
            // the event loop until the caller reads the descriptor.
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                             [n = notifier.get()] { n->setEnabled(false); });
        }
        notifier->setEnabled(true);
    }
    const bool due =
        orvane::platform::foundation::RunLoop::main().nextTimerTime() <= std::chrono::steady_clock::now();
    if (!due && longestWait.count() > 0) {
        // QTimer takes an int, so longer waits are cut to 2^30 ms, about 12 days. Nothing is
        // connected to the timer: its expiry is merely an event that ends the blocking call below.
        waiting_->timer.start(
            static_cast<int>(std::min<std::chrono::milliseconds::rep>(longestWait.count(), 1 << 30)));
        // The overload with a time limit ignores WaitForMoreEvents, which is why a separate timer
        // bounds the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // After an early wake the timer would otherwise stay armed and fire during later work.
        waiting_->timer.stop();
    }
    processEvents();
}

} // namespace vesk::bramel
