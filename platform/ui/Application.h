// The Qt application object the layer draws text and windows with. Made once on first use: with no
// display (or QT_QPA_PLATFORM=offscreen) it runs on Qt's offscreen platform, so tests and screenshots
// need no screen.
#pragma once

class QPaintDevice;
class QImage;

namespace orvane::platform::ui {

// Dots per inch of every image the layer draws into, so one point of text is one pixel at scale 1.
inline constexpr double kImageDpi = 96.0;

void ensureGuiApplication();
// Device pixels per point of the main screen: pictures rendered "at the screen's scale" use it (2 until
// a host sets another).
double mainScreenScale();
void setMainScreenScale(double scale);
// A paint device with the layer's resolution, for measuring text.
QPaintDevice* referencePaintDevice();
// Gives an image the layer's resolution.
void applyImageDpi(QImage& image);

} // namespace orvane::platform::ui
