#include "platform/ui/Application.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

// Qt's platform plug-ins and the font configuration keep caches for the life of the process. Under the
// leak checker (sanitizer builds) they are not leaks of ours; in other builds this hook is never called.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6\nleak:libfontconfig\nleak:libfreetype\nleak:libglib\nleak:libdbus\nleak:libxcb\nleak:"
           "libX11\n";
}

namespace orvane::platform::ui {

void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!platform && !(display && *display) && !(wayland && *wayland))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "orvane";
    static char* argv[] = {name, nullptr};
    // Lives for the rest of the process: Qt's font and platform objects hang on it.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

namespace {
double g_screenScale = 2.0;
}

double mainScreenScale() {
    return g_screenScale;
}
void setMainScreenScale(double scale) {
    if (scale > 0)
        g_screenScale = scale;
}

void applyImageDpi(QImage& image) {
    const int dotsPerMeter = static_cast<int>(kImageDpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

QPaintDevice* referencePaintDevice() {
    ensureGuiApplication();
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        applyImageDpi(*image);
        return image;
    }();
    return device;
}

} // namespace orvane::platform::ui
