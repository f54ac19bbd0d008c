/*
 * Builds a table of picture names paired with deferred draw functions, so nothing is painted until
 * a caller invokes an entry's draw. Each entry picks colours, a caption and state flags, then goes
 * through one of three painters: key, plate or roundButton. The painters start from a transparent
 * canvas and work in points under a scaled QPainter, except for text, which caption places in
 * device pixels. No state is kept between pictures, so entries can be drawn in any order or
 * repeatedly.
 */
#include "tools/uiassets/ScaledKeyboardArt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvane::tools::uiassets {

namespace {

constexpr int kScale = 2; // pixels per point

QImage canvas(double wPoints, double hPoints) {
    // Adding 0.5 before the cast rounds to the nearest pixel: a width of 62.666668 points becomes
    // 125.33, then 125 pixels, and 45 points gives exactly 90.
    QImage image(static_cast<int>(wPoints * kScale + 0.5), static_cast<int>(hPoints * kScale + 0.5),
                 QImage::Format_ARGB32_Premultiplied);
    platform::ui::applyImageDpi(image);
    // A QImage created from a size has uninitialised pixels, so this clear is what makes the
    // corners outside the rounded shapes transparent.
    image.fill(Qt::transparent);
    return image;
}

// A key of 44 x 100 points: a rounded body with a 1-point gap on each side (so neighbours stay apart),
// lit from above; a pressed key is darker and shows a thin coloured lip at its bottom.
QImage key(QColor top, QColor bottom, QColor edge, QColor lip) {
    QImage image = canvas(44, 100);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(kScale, kScale);
    // The body spans x from 1 to 43, and the 1-point outline centred on its edge reaches 0.5 and
    // 43.5, leaving half a point clear on each side. At the top the body touches y = 0, so the
    // outer half of the outline is clipped there.
    const QRectF body(1.0, 0.0, 42.0, 99.0);
    QPainterPath path;
    path.addRoundedRect(body, 5, 5);
    QLinearGradient fill(0, 0, 0, 100);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillPath(path, fill);
    p.setPen(QPen(edge, 1.0));
    p.drawPath(path);
    // A fully transparent lip colour means "no lip"; the keys at rest pass one.
    if (lip.alpha() > 0)
        p.fillRect(QRectF(6, 92, 32, 3), lip);
    return image;
}

// Draws text centred in a box given in points, leaving the painter's font, pen and transform as
// they were.
void caption(QPainter& p, const QRectF& box, const char* text, QColor colour, double pixelSize) {
    QFont font = platform::ui::Font::named("HelveticaNeue-Bold", pixelSize).toQFont();
    // QFont takes whole pixel sizes only, so scaling comes before rounding: 5.5 points becomes
    // exactly 11 pixels.
    font.setPixelSize(static_cast<int>(pixelSize * kScale + 0.5));
    p.save();
    // The box and font below are already multiplied by kScale; keeping the painter's own scale
    // would apply it twice.
    p.resetTransform();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(box.x() * kScale, box.y() * kScale, box.width() * kScale, box.height() * kScale),
               Qt::AlignCenter, text);
    p.restore();
}

// A flat rounded button of w x h points with a caption (none for null); `lit` shows a small lamp.
QImage plate(double w, double h, QColor face, QColor rim, const char* text, QColor ink, double radius,
             bool pressed, bool lamp, bool lit) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(kScale, kScale);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    QLinearGradient fill(0, 0, 0, h);
    // At rest the face runs from lighter to darker downwards; pressed, both ends are darker than
    // the face colour, so the whole button sinks.
    fill.setColorAt(0, pressed ? face.darker(135) : face.lighter(112));
    fill.setColorAt(1, pressed ? face.darker(150) : face.darker(110));
    p.fillPath(path, fill);
    p.setPen(QPen(rim, 1.0));
    p.drawPath(path);
    double textLeft = 0;
    if (lamp) {
        // The lamp is at most 4 points wide and shrinks on low buttons. For h = 20 it is min(4, 6)
        // = 4, centred vertically from y = 8 to 12.
        const double d = std::min(4.0, h * 0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(255, 96, 64) : QColor(70, 40, 36));
        p.drawEllipse(QRectF(3.5, (h - d) / 2, d, d));
        // The caption is centred in what remains to the right of the lamp: on a 48-point button,
        // between 7.5 and 48.
        textLeft = 3.5 + d;
    }
    if (text)
        caption(p, QRectF(textLeft, 0, w - textLeft, h), text, ink, std::min(8.0, h * 0.4));
    return image;
}

// A round push button of `size` points (the clavinet's), its caption below the centre dot.
QImage roundButton(double size, const char* text, bool down, bool lamp, bool lit) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(kScale, kScale);
    // The highlight sits up and left of the centre, at (10.8, 9.45) for a 27-point button, which
    // makes the face look domed.
    QRadialGradient fill(size * 0.4, size * 0.35, size * 0.7);
    fill.setColorAt(0, down ? QColor(150, 150, 150) : QColor(236, 236, 232));
    fill.setColorAt(1, down ? QColor(90, 90, 90) : QColor(150, 150, 146));
    p.setBrush(fill);
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    if (lamp) {
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(255, 80, 48) : QColor(96, 60, 56));
        p.drawEllipse(QRectF(size / 2 - 2.5, 4, 5, 5));
    }
    // For size 27 this box starts at y = 9.45, just under the lamp, which ends at y = 9.
    caption(p, QRectF(0, size * 0.35, size, size * 0.5), text, QColor(30, 30, 30), 5.5);
    return image;
}

const QColor kApFace(52, 52, 56), kApRim(16, 16, 18), kApInk(226, 226, 230);
const QColor kMultiFace(64, 70, 86), kMultiRim(24, 26, 34);
const QColor kVaFace(34, 36, 40), kVaRim(120, 190, 255), kVaInk(150, 210, 255);

} // namespace

std::vector<NamedPicture> scaledKeyboardPictures() {
    // The lambdas capture this local by value, because they run after the function has returned.
    const QColor none(0, 0, 0, 0);
    return {
        {"Flat_Key_White_Off",
         [=] { return key(QColor(250, 250, 248), QColor(222, 222, 218), QColor(120, 120, 120), none); }},
        {"Flat_Key_White_On",
         [=] {
             return key(QColor(200, 200, 196), QColor(172, 172, 168), QColor(90, 90, 90),
                        QColor(230, 120, 60));
         }},
        {"Flat_Key_Black_Off",
         [=] { return key(QColor(58, 58, 62), QColor(22, 22, 24), QColor(0, 0, 0), none); }},
        {"Flat_Key_Black_On",
         [=] { return key(QColor(96, 96, 102), QColor(54, 54, 58), QColor(0, 0, 0), QColor(230, 120, 60)); }},
        {"VA_Flat_Key_White_Up",
         [=] { return key(QColor(226, 232, 240), QColor(190, 198, 210), QColor(60, 80, 110), none); }},
        {"VA_Flat_Key_White_Down",
         [=] {
             return key(QColor(150, 200, 240), QColor(110, 160, 214), QColor(40, 70, 110),
                        QColor(60, 170, 255));
         }},
        {"VA_Flat_Key_Black_Up",
         [=] { return key(QColor(50, 56, 66), QColor(18, 22, 28), QColor(0, 0, 0), none); }},
        {"VA_Flat_Key_Black_Down",
         [=] {
             return key(QColor(44, 96, 150), QColor(20, 56, 100), QColor(0, 0, 0), QColor(60, 170, 255));
         }},
        {"AP_Flat_ScaleButton_Up",
         [=] { return plate(48, 20, kApFace, kApRim, "SCALE", kApInk, 4, false, false, false); }},
        {"AP_Flat_ScaleButton_Down",
         [=] { return plate(48, 20, kApFace, kApRim, "SCALE", kApInk, 4, true, false, false); }},
        {"AP_Flat_ChordButton_Off",
         [=] { return plate(48, 20, kApFace, kApRim, "CHORD", kApInk, 4, false, true, false); }},
        {"AP_Flat_ChordButton_On",
         [=] { return plate(48, 20, kApFace, kApRim, "CHORD", kApInk, 4, true, true, true); }},
        {"Clav_Flat_ScaleButton_Up", [] { return roundButton(27, "SCALE", false, false, false); }},
        {"Clav_Flat_ScaleButton_Down", [] { return roundButton(27, "SCALE", true, false, false); }},
        {"Clav_Flat_ChordButton_Off", [] { return roundButton(27, "CHORD", false, true, false); }},
        {"Clav_Flat_ChordButton_On", [] { return roundButton(27, "CHORD", true, true, true); }},
        // The sample instrument's two buttons share these pictures: a plain plate with no caption.
        {"Multi_Flat_ScaleButton_Up",
         [=] { return plate(45, 21, kMultiFace, kMultiRim, nullptr, kApInk, 5, false, false, false); }},
        {"Multi_Flat_ScaleButton_Down",
         [=] { return plate(45, 21, kMultiFace, kMultiRim, nullptr, kApInk, 5, true, false, false); }},
        {"VA_Flat_Button_Scale",
         [=] { return plate(62.666668, 32, kVaFace, kVaRim, "SCALE", kVaInk, 3, false, false, false); }},
        {"VA_Flat_Button_Scale_Down",
         [=] { return plate(62.666668, 32, kVaFace, kVaRim, "SCALE", kVaInk, 3, true, false, false); }},
    };
}

} // namespace orvane::tools::uiassets
