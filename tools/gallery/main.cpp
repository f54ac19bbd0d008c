// orvane-ui-gallery: shows every shared control in a window. Options let a test drive it: --events
// prints each control event on standard output ("ready NAME X Y" gives each control's place), --screenshot
// saves a picture of the window as the display shows it (after --screenshot-after milliseconds, or whenever a
// line "screenshot" arrives on standard input with --commands), --quit-after ends it.
#include "platform/ui/Application.h"
#include "platform/ui/WindowHost.h"
#include "tools/gallery/Gallery.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string screenshot;
    int screenshotAfterMs = 1000, quitAfterMs = -1;
    bool events = false, commands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: orvane-ui-gallery [--events] [--screenshot FILE.png] [--screenshot-after MS] "
                        "[--commands] [--quit-after MS]\n"
                        "Shows every shared control in a window.\n");
            return 0;
        }
        if (a == "--events")
            events = true;
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--screenshot-after" && i + 1 < argc)
            screenshotAfterMs = std::atoi(argv[++i]);
        else if (a == "--commands")
            commands = true;
        else if (a == "--quit-after" && i + 1 < argc)
            quitAfterMs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "orvane-ui-gallery: unknown argument %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    orvane::platform::ui::ensureGuiApplication();
    if (QGuiApplication::platformName() == "offscreen" && !screenshot.empty())
        std::fprintf(stderr, "orvane-ui-gallery: no display; the screenshot shows the offscreen window\n");
    orvane::platform::ui::setMainScreenScale(1.0);
    auto gallery = orvane::tools::gallery::buildGallery([events](const std::string& line) {
        if (events) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    });
    orvane::platform::ui::WindowHost host(gallery.window, 1.0);
    host.setTitle("Orvane controls");
    host.setPosition(0, 0);
    host.show();
    host.requestActivate();
    // Where each control sits on the screen (its centre), for a test that drives the mouse; "ready knob"
    // comes last. Said once the window is on the display, so pointer events sent then reach it.
    QTimer readyPoll;
    readyPoll.setInterval(50);
    QObject::connect(&readyPoll, &QTimer::timeout, [&] {
        if (!host.isExposed())
            return;
        readyPoll.stop();
        QTimer::singleShot(200, [&] {
            for (auto it = gallery.controls.rbegin(); it != gallery.controls.rend(); ++it) {
                const auto c = it->second->convertPoint(it->second->bounds().center(), nullptr);
                const QPoint global = host.mapToGlobal(QPoint(int(c.x), int(c.y)));
                std::printf("ready %s %d %d\n", it->first.c_str(), global.x(), global.y());
            }
            std::fflush(stdout);
        });
    });
    readyPoll.start();
    const auto takeScreenshot = [&] {
        QScreen* screen = host.screen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        const bool ok = !shot.isNull() && shot.save(QString::fromStdString(screenshot), "PNG");
        std::printf("screenshot %s\n", ok ? "saved" : "failed");
        std::fflush(stdout);
    };
    if (!screenshot.empty() && !commands)
        QTimer::singleShot(screenshotAfterMs, takeScreenshot);
    // Commands on standard input, a line each; the end of input ends nothing.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    input.setEnabled(commands);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line == "screenshot" && !screenshot.empty())
                takeScreenshot();
        }
    });
    if (quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, [] { QGuiApplication::quit(); });
    return QGuiApplication::exec();
}
