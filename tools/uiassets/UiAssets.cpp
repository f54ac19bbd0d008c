/*
 * Draws the interface's pictures in code, writes them out as PNG files, and checks the image names
 * the sources ask for against those it can draw. The drawing functions feed one table, built on
 * first use, which pairs a name with its scale, frame count, kind and a function that draws it on
 * demand. Writing walks that table, while the listing and the name test read its entries without
 * drawing. The text scan of the sources supplies names, and a last step keeps those the name test
 * refuses. Drawing text needs Qt's GUI application, so the writer sets that up before it draws.
 */
#include "tools/uiassets/UiAssets.h"

#include "tools/uiassets/FlatPanelArt.h"
#include "tools/uiassets/KeyboardArt.h"
#include "tools/uiassets/PackageBoxArt.h"
#include "tools/uiassets/PanelArt.h"
#include "tools/uiassets/ScaledKeyboardArt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/HeadlessHost.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

namespace orvane::tools::uiassets {

namespace {

// The table's frame count for this strip uses the same constant as the image height, so the two
// stay in step. With 128 frames there are 127 steps between the ends of the sweep.
constexpr int kKnobFrames = 128;
constexpr int kKnobPixels = 64; // one frame, at scale 2 (32 points)
constexpr int kSliderFrames = 64;
// The size of one frame in pixels; the whole strip is 40 x 6144, as 64 frames of 96 rows stand on
// top of each other.
constexpr int kSliderW = 40, kSliderH = 96;
// The flat knob strip writes the same sweep and starting angle as plain numbers, so a change here
// moves only the knobs drawn by drawKnob.
constexpr double kKnobSweepDegrees = 300.0;

QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    platform::ui::applyImageDpi(image);
    // A QImage made from a size alone holds uninitialised memory, and the drawings leave much of
    // their ground untouched, so without this fill stray pixels would show around them.
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to the painter and not to the image, so a new painter needs this call before
// its first shape; shapes drawn earlier would keep jagged edges.
void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// A round knob with a pointer at `fraction` of its 300-degree sweep (0 at lower left, 1 at lower right).
void drawKnob(QPainter& p, double cx, double cy, double size, double fraction) {
    // The outline is 0.03 of the size wide and adds half of that to the radius. At 64 pixels the
    // disc reaches 27.84 from the centre, less than the 32 of half a frame, so it doesn't run into
    // the neighbouring frames of a strip.
    const double r = size * 0.42;
    // The gradient's centre lies up and to the left of the knob's own, which makes the light seem
    // to fall from there.
    QRadialGradient body(cx - r * 0.3, cy - r * 0.4, r * 1.6);
    body.setColorAt(0, QColor(96, 102, 124));
    body.setColorAt(1, QColor(24, 28, 40));
    p.setPen(QPen(QColor(10, 12, 18), size * 0.03));
    p.setBrush(body);
    p.drawEllipse(QPointF(cx, cy), r, r);
    // The pointer: the angle runs clockwise on screen from 120 degrees (lower left).
    const double angle = (120.0 + kKnobSweepDegrees * fraction) * M_PI / 180.0;
    // Qt's y axis points down, so a growing angle turns clockwise. Fraction 0 gives 120 degrees,
    // with a negative cosine and a positive sine, hence lower left; 0.5 gives 270, straight up; 1
    // gives 420, the same as 60, lower right.
    const QPointF tip(cx + std::cos(angle) * r * 0.85, cy + std::sin(angle) * r * 0.85);
    const QPointF base(cx + std::cos(angle) * r * 0.35, cy + std::sin(angle) * r * 0.35);
    p.setPen(QPen(QColor(236, 240, 248), size * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(base, tip);
}

// Frames are stacked downwards, the lowest value on top. Frame i has its centre at 64 * (i + 0.5),
// so frame 0 is centred at y 32 and frame 127 at y 8160 of 8192. Dividing by 127 and not 128 lets
// the last frame reach the full end of the sweep.
QImage knobStrip() {
    QImage image = blank(kKnobPixels, kKnobPixels * kKnobFrames);
    QPainter p(&image);
    prepare(p);
    for (int i = 0; i < kKnobFrames; ++i)
        drawKnob(p, kKnobPixels / 2.0, kKnobPixels * (i + 0.5), kKnobPixels, double(i) / (kKnobFrames - 1));
    return image;
}

// A fader seen slightly from below: the cap rises along a slanted slot.
QImage obliqueSliderStrip() {
    QImage image = blank(kSliderW, kSliderH * kSliderFrames);
    QPainter p(&image);
    prepare(p);
    for (int i = 0; i < kSliderFrames; ++i) {
        // The coordinates below are relative to the whole strip, so the y values of a frame start
        // from this offset.
        const double top = kSliderH * i;
        const double f = double(i) / (kSliderFrames - 1);
        QPainterPath slot;
        // The slot is 4 pixels wide at its top and 8 at its bottom, which gives the slant away
        // from the viewer. It keeps 8 pixels clear at both ends of the frame.
        slot.moveTo(kSliderW * 0.45, top + 8);
        slot.lineTo(kSliderW * 0.55, top + 8);
        slot.lineTo(kSliderW * 0.60, top + kSliderH - 8);
        slot.lineTo(kSliderW * 0.40, top + kSliderH - 8);
        slot.closeSubpath();
        p.fillPath(slot, QColor(12, 14, 20));
        // The 28 is the two margins of 8 plus the cap's height of 12, which leaves a travel of 68.
        // At f = 0 the cap covers rows 76 to 88 of the frame and ends level with the slot; at f =
        // 1 it starts at row 8, the slot's top.
        const double y = top + 8 + (1.0 - f) * (kSliderH - 28);
        // The cap shrinks as it rises, from 34 pixels at the bottom to 28 at the top, to look
        // farther away.
        const double w = kSliderW * (0.70 + 0.15 * (1.0 - f));
        // Gradient points are in image coordinates, not relative to the filled rectangle, so the
        // gradient is built anew at the cap's place in this frame.
        QLinearGradient cap(0, y, 0, y + 12);
        cap.setColorAt(0, QColor(220, 224, 232));
        cap.setColorAt(1, QColor(120, 126, 140));
        p.fillRect(QRectF((kSliderW - w) / 2, y, w, 12), cap);
    }
    return image;
}

QImage faderThumb() {
    QImage image = blank(24, 40);
    QPainter p(&image);
    prepare(p);
    QLinearGradient g(0, 0, 24, 0);
    g.setColorAt(0, QColor(200, 204, 212));
    g.setColorAt(0.5, QColor(240, 242, 246));
    g.setColorAt(1, QColor(150, 154, 164));
    p.setPen(QPen(QColor(40, 44, 56), 1));
    p.setBrush(g);
    // The body is inset by one pixel so that its outline isn't cut off at the picture's edge. The
    // dark line below crosses at row 20, the middle of the 40 rows.
    p.drawRoundedRect(QRectF(1, 1, 22, 38), 3, 3);
    p.setPen(QPen(QColor(20, 22, 30), 2));
    p.drawLine(QPointF(4, 20), QPointF(20, 20));
    return image;
}

// A round slider thumb; `marker` adds a downward notch (the song player's mark slider).
QImage roundThumb(QColor colour, bool marker) {
    // Both shapes share a ground of 24 x 24 and are centred on x = 12, so the marker's tip points
    // at the same column as the round thumb's centre.
    QImage image = blank(24, 24);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(QColor(20, 22, 30), 1.5));
    p.setBrush(colour);
    if (marker) {
        p.drawPolygon(
            QPolygonF({QPointF(3, 3), QPointF(21, 3), QPointF(21, 13), QPointF(12, 22), QPointF(3, 13)}));
    } else {
        p.drawEllipse(QRectF(2, 2, 20, 20));
    }
    return image;
}

// The program volume pane's boost switch, 78 x 33 points at scale 2: off, a thin outline with a dim
// word; on, a filled plate in the palette's highlight with a bright word and a lit dot.
QImage boostButton(bool on) {
    // The size and shapes are the same in both states and only the colours differ, so swapping the
    // two pictures doesn't shift the plate, the dot or the word.
    QImage image = blank(156, 66);
    QPainter p(&image);
    prepare(p);
    const QRectF plate(2, 2, 152, 62);
    p.setPen(QPen(on ? QColor(232, 150, 176) : QColor(255, 255, 255, 150), 2));
    p.setBrush(on ? QColor(150, 62, 94) : QColor(0, 0, 0, 0));
    p.drawRoundedRect(plate, 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(255, 206, 120) : QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(26, 33), 7, 7);
    p.setFont(platform::ui::Font::named("System-Bold", 28).toQFont());
    p.setPen(on ? QColor(255, 255, 255) : QColor(255, 255, 255, 110));
    // The text box starts at x = 40 to stay clear of the dot, which ends at x = 33, and runs the
    // full height so that the word is centred level with it.
    p.drawText(QRectF(40, 0, 108, 66), Qt::AlignCenter, QStringLiteral("Boost"));
    return image;
}

// A flat bar of the developer range slider's track (stretched over the track's length).
QImage rangeTrack(QColor colour) {
    // The bar fills the middle 6 of 12 rows and looks the same in every column, so stretching it
    // sideways changes nothing but its length. Its edges lie on whole pixels, so smoothing isn't
    // needed.
    QImage image = blank(36, 12);
    QPainter p(&image);
    p.fillRect(QRectF(0, 3, 36, 6), colour);
    return image;
}

QImage toggleSwitch(bool on) {
    QImage image = blank(40, 64);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(QColor(16, 18, 26), 2));
    p.setBrush(QColor(58, 62, 78));
    p.drawRoundedRect(QRectF(6, 4, 28, 56), 6, 6);
    QLinearGradient lever(0, 0, 40, 0);
    lever.setColorAt(0, QColor(210, 214, 222));
    lever.setColorAt(1, QColor(130, 136, 150));
    p.setBrush(lever);
    // The two lever positions meet at y = 32, the middle of the picture: on takes rows 8 to 32 and
    // off rows 32 to 56. The pen set for the housing also outlines the lever.
    p.drawRoundedRect(on ? QRectF(10, 8, 20, 24) : QRectF(10, 32, 20, 24), 4, 4);
    return image;
}

QImage led(bool on) {
    QImage image = blank(16, 16);
    QPainter p(&image);
    prepare(p);
    // The gradient starts a little above and to the left of the lamp's centre at (8, 8), which
    // gives the lens its shine in both states.
    QRadialGradient g(7, 6, 8);
    g.setColorAt(0, on ? QColor(255, 120, 110) : QColor(110, 40, 40));
    g.setColorAt(1, on ? QColor(200, 20, 20) : QColor(50, 14, 14));
    p.setPen(QPen(QColor(20, 8, 8), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return image;
}

QImage panelBackground() {
    QImage image = blank(256, 128);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 128);
    g.setColorAt(0, QColor(44, 50, 70));
    g.setColorAt(1, QColor(20, 24, 36));
    p.fillRect(QRect(0, 0, 256, 128), g);
    p.setPen(QPen(QColor(255, 255, 255, 24), 1));
    // The painter is left without antialiasing here, because a one-pixel line on a whole
    // coordinate would otherwise be smeared over two columns. As 256 is a multiple of 16, a copy
    // set to the right continues the spacing of the lines.
    for (int x = 0; x < 256; x += 16)
        p.drawLine(x, 0, x, 128);
    return image;
}

// A deterministic stream of numbers in 0..1 (wood grain, floor planks).
struct Noise {
    // The starting value decides the whole sequence, so the same seed gives the same picture on
    // each run.
    std::uint32_t state;
    double next() {
        // The product is meant to overflow: unsigned arithmetic wraps modulo 2^32, which is part
        // of the generator's step.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits are used because the low bits of such a generator repeat in short
        // cycles. The largest result is just below 1, so 1 itself isn't reached.
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    }
};

// A floor of wooden planks seen from above: rows of planks of random lengths with grain lines.
QImage woodFloor(int w, int h, std::uint32_t seed) {
    QImage image = blank(w, h);
    QPainter p(&image);
    prepare(p);
    // The planks and their grain draw from this one stream in a fixed order. Adding, removing or
    // moving a call to next() changes everything drawn after it.
    Noise n{seed};
    const int plankH = 32;
    // The test is on a row's top edge, so a height that isn't a multiple of 32 still gets a last
    // row, cut off by the image. The 512 rows used in the table give 16 full rows of planks.
    for (int row = 0; row * plankH < h; ++row) {
        // A row begins up to 200 pixels left of the image, so the joints of neighbouring rows
        // don't line up at the left edge.
        double x = -n.next() * 200;
        while (x < w) {
            const double len = 180 + n.next() * 220;
            // The tone runs from 0 to 29 and lifts red the most and blue the least: the base
            // colour goes from (120, 78, 44) to (149, 92, 53), so lighter planks also look warmer.
            const int tone = static_cast<int>(n.next() * 30);
            const QColor base(120 + tone, 78 + tone / 2, 44 + tone / 3);
            const QRectF plank(x, row * plankH, len, plankH);
            p.fillRect(plank, base);
            p.setPen(QPen(base.darker(118), 1));
            for (int k = 0; k < 5; ++k) {
                // Grain lines start at 4 to 28 pixels below the plank's top and drift by at most
                // 1.5 on their way across, so they stay off the joints.
                const double gy = plank.top() + 4 + n.next() * (plankH - 8);
                p.drawLine(QPointF(plank.left() + 2, gy),
                           QPointF(plank.right() - 2, gy + (n.next() - 0.5) * 3));
            }
            p.setPen(QPen(QColor(40, 24, 12), 2));
            // No brush has been set on this painter, so this draws only the outline and leaves the
            // grain visible. It comes last so that the joint lies over the grain.
            p.drawRect(plank);
            x += len;
        }
    }
    return image;
}

// A logo: the text drawn in a bold face with a soft underline.
QImage logo(const std::string& text, int w, int h, QColor colour) {
    QImage image = blank(w, h);
    QPainter p(&image);
    prepare(p);
    // The text keeps a margin of 4 % of the width on each side: longer names take a smaller size.
    const QString label = QString::fromStdString(text);
    double size = h * 0.45;
    QFont font = platform::ui::Font::named("HelveticaNeue-Bold", size).toQFont();
    // The width is measured against the image itself, so the metrics use the same resolution as
    // the painter that draws the text.
    const double needed = QFontMetricsF(font, &image).horizontalAdvance(label);
    if (needed > w * 0.92) {
        // Text width grows about in proportion to the font size, so one correction is enough. For
        // a 240 x 96 logo the first size is 43.2 and the limit 220.8; a text that needs 276 is
        // scaled by 0.8 to a size of 34.56. Shorter texts aren't enlarged.
        size *= w * 0.92 / needed;
        font = platform::ui::Font::named("HelveticaNeue-Bold", size).toQFont();
    }
    p.setFont(font);
    p.setPen(colour);
    // The text is centred in the upper 80 % of the height, which keeps the underline, at 82 to 86
    // %, clear of its box.
    p.drawText(QRectF(0, 0, w, h * 0.8), Qt::AlignCenter, label);
    p.fillRect(QRectF(w * 0.2, h * 0.82, w * 0.6, h * 0.04),
               QColor(colour.red(), colour.green(), colour.blue(), 120));
    return image;
}

// The switch in icon() has no default, so a value added here without its own case there leaves the
// plate, or the clear ground, with no glyph.
enum class Glyph { Play, Stop, Close, Plus, Trash, Pause, ToMark, Note };

// The round-cornered plate of an icon button `s` pixels wide.
void iconPlate(QPainter& p, double s) {
    // Sets the painter's pen and brush and doesn't restore them, so callers choose their own after
    // this call. The outline's outer edge lies 0.025 of the side within the picture, so it isn't
    // clipped.
    p.setPen(QPen(QColor(16, 18, 26), s * 0.03));
    p.setBrush(QColor(58, 64, 84));
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
}

// An icon button: a round-cornered plate with a white glyph; without the plate, the glyph alone on a
// clear ground, for buttons whose own background colour shows their state.
enum class Plate { With, Without };
QImage icon(Glyph glyph, int size, Plate plate = Plate::With) {
    QImage image = blank(size, size);
    QPainter p(&image);
    prepare(p);
    // Glyph positions and line widths are fractions of the side, so one set of coordinates serves
    // the sizes from 44 to 76 used in the table.
    const double s = size;
    if (plate == Plate::With)
        iconPlate(p, s);
    // This must follow the plate, whose drawing changes both pen and brush. The pen also outlines
    // the filled glyphs, so they come out 0.04 of the side larger all round than their coordinates
    // say, with rounded corners.
    p.setPen(QPen(QColor(236, 240, 248), s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(236, 240, 248));
    switch (glyph) {
    case Glyph::Play:
        p.drawPolygon(QPolygonF(
            {QPointF(s * 0.38, s * 0.28), QPointF(s * 0.72, s * 0.5), QPointF(s * 0.38, s * 0.72)}));
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(s * 0.33, s * 0.33, s * 0.34, s * 0.34));
        break;
    case Glyph::Close:
        p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
        p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
        break;
    case Glyph::Plus:
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.72));
        p.drawLine(QPointF(s * 0.28, s * 0.5), QPointF(s * 0.72, s * 0.5));
        break;
    case Glyph::Pause:
        // The bars lie evenly about the middle at 0.5. The gap between their rectangles is 0.14 of
        // the side, of which the pen's width takes 0.08, so 0.06 stays open: about 4.6 pixels at
        // size 76.
        p.drawRect(QRectF(s * 0.33, s * 0.3, s * 0.1, s * 0.4));
        p.drawRect(QRectF(s * 0.57, s * 0.3, s * 0.1, s * 0.4));
        break;
    case Glyph::ToMark:
        p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.62, s * 0.5));
        p.drawPolygon(QPolygonF(
            {QPointF(s * 0.52, s * 0.36), QPointF(s * 0.66, s * 0.5), QPointF(s * 0.52, s * 0.64)}));
        p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.72, s * 0.72));
        break;
    case Glyph::Note:
        p.drawEllipse(QRectF(s * 0.3, s * 0.58, s * 0.2, s * 0.14));
        p.drawLine(QPointF(s * 0.49, s * 0.64), QPointF(s * 0.49, s * 0.28));
        p.drawLine(QPointF(s * 0.49, s * 0.28), QPointF(s * 0.68, s * 0.38));
        break;
    case Glyph::Trash:
        // The bin is drawn as an outline, so the white fill set above the switch is switched off
        // for it.
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(s * 0.28, s * 0.32), QPointF(s * 0.72, s * 0.32));
        p.drawLine(QPointF(s * 0.42, s * 0.25), QPointF(s * 0.58, s * 0.25));
        p.drawRoundedRect(QRectF(s * 0.34, s * 0.36, s * 0.32, s * 0.38), s * 0.04, s * 0.04);
        break;
    }
    return image;
}

// A text button of the set-list panes: the icon plate with a short white word.
QImage wordIcon(const std::string& word, int size) {
    QImage image = blank(size, size);
    QPainter p(&image);
    prepare(p);
    const double s = size;
    iconPlate(p, s);
    // Words over three letters take the smaller size: at 90 pixels "PDF" gets 25.2 and "Photo" 18.
    // The length is counted in bytes, which equals letters only for ASCII words, and nothing
    // shrinks a longer word to fit, unlike logo().
    p.setFont(platform::ui::Font::named("System-Bold", s * (word.size() > 3 ? 0.2 : 0.28)).toQFont());
    p.setPen(QColor(236, 240, 248));
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString::fromStdString(word));
    return image;
}

// An instrument's picture for the layer editor, where it stands large and faint behind a layer's
// controls: a line drawing of the instrument over its keyboard, no words. `kind` is the instrument
// type (0 grand piano, 1 electric piano, 2 clavinet, 3 organ, 4 sample player, 5 synthesizer); the
// picture is 240 x 150 points at 2 pixels a point.
QImage instrumentPicture(int kind) {
    // The coordinates below are fixed for this canvas, so another size would need new ones and not
    // just new constants.
    constexpr double kW = 480, kH = 300;
    QImage image = blank(int(kW), int(kH));
    QPainter p(&image);
    prepare(p);
    const QColor ink(236, 240, 248);
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The keyboard: a strip of white keys with the black keys of two octaves.
    const QRectF keys(40, 200, 400, 70);
    p.drawRoundedRect(keys, 6, 6);
    const int whites = 14;
    const double kw = keys.width() / whites;
    p.setPen(QPen(ink, 3));
    for (int i = 1; i < whites; ++i)
        p.drawLine(QPointF(keys.left() + i * kw, keys.top()), QPointF(keys.left() + i * kw, keys.bottom()));
    p.setBrush(ink);
    // The loop visits the gaps between white keys, counted from a C. The keys numbered 2 and 6 in
    // an octave, E and B, have no black key to their right, so gaps 2, 6 and 9 stay empty and 10
    // black keys remain, five for each octave.
    for (int i = 0; i < whites - 1; ++i)
        if (i % 7 != 2 && i % 7 != 6)
            p.drawRect(
                QRectF(keys.left() + (i + 1) * kw - kw * 0.3, keys.top(), kw * 0.6, keys.height() * 0.6));
    // The keys needed a solid brush and a thin pen. Both are reset here so that the instrument
    // shapes below come out as bold outlines and don't cover the keyboard.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A number outside 0 to 5 isn't refused but falls to the default and gets the synthesizer's
    // picture.
    switch (kind) {
    case 0: { // a grand piano's curved case and open lid behind the keys
        QPainterPath body;
        // The path is left open at the bottom, where both ends stand at y = 200, the top edge of
        // the keyboard strip, which closes the shape.
        body.moveTo(40, 200);
        body.lineTo(40, 60);
        body.cubicTo(120, 20, 230, 40, 290, 110);
        body.cubicTo(330, 160, 420, 150, 440, 200);
        p.drawPath(body);
        p.drawLine(QPointF(60, 70), QPointF(250, 20));
        p.drawLine(QPointF(250, 20), QPointF(280, 100));
        break;
    }
    case 1: // an electric piano's flat case on two legs
        p.drawRoundedRect(QRectF(30, 130, 420, 70), 16, 16);
        p.drawLine(QPointF(90, 270), QPointF(70, 296));
        p.drawLine(QPointF(390, 270), QPointF(410, 296));
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(90 + i * 50, 165), 12, 12);
        break;
    case 2: // a clavinet's wedge with its raised lid
        p.drawLine(QPointF(40, 200), QPointF(70, 120));
        p.drawLine(QPointF(70, 120), QPointF(410, 120));
        p.drawLine(QPointF(410, 120), QPointF(440, 200));
        p.drawLine(QPointF(70, 120), QPointF(120, 40));
        p.drawLine(QPointF(120, 40), QPointF(360, 40));
        p.drawLine(QPointF(360, 40), QPointF(410, 120));
        for (int i = 0; i < 6; ++i)
            p.drawLine(QPointF(150 + i * 36, 150), QPointF(150 + i * 36, 185));
        break;
    case 3: // an organ: a second manual above and a row of drawbars
        p.drawRoundedRect(QRectF(40, 140, 400, 50), 6, 6);
        for (int i = 0; i < 9; ++i) {
            // The remainder of i by 3 gives the bars tops of 40, 58 and 76 in turn, with one
            // common lower end at 120.
            const double x = 120 + i * 30, top = 40 + (i % 3) * 18;
            p.drawLine(QPointF(x, top), QPointF(x, 120));
            p.drawEllipse(QPointF(x, top), 8, 8);
        }
        break;
    case 4: { // a sample player: a display with a waveform and two knobs
        p.drawRoundedRect(QRectF(140, 50, 200, 120), 10, 10);
        QPainterPath wave;
        wave.moveTo(160, 110);
        // A damped sine over 32 steps of 5 pixels, from x = 160 to 320. The swing is below 40 and
        // shrinks to about 15 % of that by the end, so the wave stays inside the display, whose
        // rows run from 50 to 170.
        for (int i = 1; i <= 32; ++i)
            wave.lineTo(160 + i * 5, 110 - 40 * std::sin(i * 0.7) * std::exp(-i * 0.06));
        p.drawPath(wave);
        p.drawEllipse(QPointF(80, 110), 26, 26);
        p.drawEllipse(QPointF(400, 110), 26, 26);
        break;
    }
    default: // a synthesizer: two rows of knobs and the wheels beside the keys
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 5; ++i)
                p.drawEllipse(QPointF(140 + i * 66, 60 + row * 70), 20, 20);
        p.drawRoundedRect(QRectF(46, 60, 22, 110), 8, 8);
        p.drawRoundedRect(QRectF(80, 60, 22, 110), 8, 8);
        break;
    }
    return image;
}

// The plug-in header's icons stand untinted on its dark gradient, so they are drawn in the light label
// colour of the palette.
const QColor kHeaderInk(235, 235, 235);

// A symbol drawn from its text fallback: the glyph centred on transparent, black by default (screens
// tint it); pictures shown untinted on a dark bar are drawn in their final colour instead.
QImage symbol(const std::string& fallback, int size, QColor ink = Qt::black) {
    QImage image = blank(size, size);
    QPainter p(&image);
    prepare(p);
    // Qt normally takes a sign that the chosen face lacks from another installed font, so a
    // symbol's look can depend on the fonts of the machine that draws it.
    p.setFont(platform::ui::Font::named("System-Bold", size * 0.6).toQFont());
    p.setPen(ink);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromUtf8(fallback.c_str()));
    return image;
}

// The share column's pictures, drawn as their white tint at alpha 0.8 (the buttons show them so).
QColor shareTint() {
    // The alpha is 0.8 * 255 = 204. It is baked into the pixels, so shapes that overlap in
    // separate drawing calls would come out denser there.
    return QColor(255, 255, 255, 204);
}

// A cloud of three bumps on a flat base (the service button), `w` x `h` pixels.
QImage shareCloud(int w, int h) {
    QImage image = blank(w, h);
    QPainter p(&image);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(shareTint());
    QPainterPath cloud;
    // The bumps overlap, and the default odd-even rule would leave holes where two of them meet;
    // the winding rule fills the union.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QRectF(w * 0.05, h * 0.40, w * 0.34, h * 0.56));
    cloud.addEllipse(QRectF(w * 0.24, h * 0.10, w * 0.42, h * 0.78));
    cloud.addEllipse(QRectF(w * 0.56, h * 0.30, w * 0.38, h * 0.66));
    cloud.addRoundedRect(QRectF(w * 0.18, h * 0.62, w * 0.62, h * 0.34), h * 0.1, h * 0.1);
    // Merging the shapes into one outline and painting it once keeps the translucent white even
    // over the whole cloud.
    p.drawPath(cloud.simplified());
    return image;
}

// A folder outline with its tab (the Files button).
QImage shareFolder(int w, int h) {
    QImage image = blank(w, h);
    QPainter p(&image);
    prepare(p);
    // The line width doubles as the margin: points set this far from the edge leave half a line of
    // clear space outside the stroke.
    const double line = w * 0.07;
    p.setPen(QPen(shareTint(), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath folder;
    folder.moveTo(line, h * 0.18);
    folder.lineTo(w * 0.38, h * 0.18);
    folder.lineTo(w * 0.46, h * 0.30);
    folder.lineTo(w - line, h * 0.30);
    folder.lineTo(w - line, h - line);
    folder.lineTo(line, h - line);
    folder.closeSubpath();
    p.drawPath(folder);
    p.drawLine(QPointF(line, h * 0.42), QPointF(w - line, h * 0.42));
    return image;
}

// A closed box seen from above, its lid's two flaps folded in (the file upload screen's picture).
QImage shareBox(int w, int h) {
    QImage image = blank(w, h);
    QPainter p(&image);
    prepare(p);
    const double line = w * 0.06;
    p.setPen(QPen(shareTint(), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath box;
    box.moveTo(w * 0.5, h * 0.12);
    box.lineTo(w - line, h * 0.32);
    box.lineTo(w - line, h * 0.72);
    box.lineTo(w * 0.5, h - line);
    box.lineTo(line, h * 0.72);
    box.lineTo(line, h * 0.32);
    box.closeSubpath();
    p.drawPath(box);
    // The three inner lines meet at (0.5, 0.52), the box's near corner; from there the two upper
    // ones run to the sides and the third down to the bottom.
    p.drawLine(QPointF(line, h * 0.32), QPointF(w * 0.5, h * 0.52));
    p.drawLine(QPointF(w - line, h * 0.32), QPointF(w * 0.5, h * 0.52));
    p.drawLine(QPointF(w * 0.5, h * 0.52), QPointF(w * 0.5, h - line));
    return image;
}

// An open box with an arrow leaving it upwards (the Others button).
QImage shareOut(int w, int h) {
    QImage image = blank(w, h);
    QPainter p(&image);
    prepare(p);
    const double line = w * 0.08;
    p.setPen(QPen(shareTint(), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The outline stays open between 0.32 and 0.68 of the width, where the arrow passes through.
    // No brush is set, so the open path is stroked and not filled.
    QPainterPath box;
    box.moveTo(w * 0.32, h * 0.40);
    box.lineTo(line, h * 0.40);
    box.lineTo(line, h - line);
    box.lineTo(w - line, h - line);
    box.lineTo(w - line, h * 0.40);
    box.lineTo(w * 0.68, h * 0.40);
    p.drawPath(box);
    p.drawLine(QPointF(w * 0.5, h * 0.66), QPointF(w * 0.5, line));
    p.drawLine(QPointF(w * 0.5, line), QPointF(w * 0.30, h * 0.22));
    p.drawLine(QPointF(w * 0.5, line), QPointF(w * 0.70, h * 0.22));
    return image;
}

// A battery gauge of the header: an outline with a fill of `percent`.
QImage battery(int percent) {
    QImage image = blank(48, 24);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 3, 38, 18), 4, 4);
    p.fillRect(QRectF(41, 9, 4, 6), Qt::black);
    // The full fill is 32 pixels wide and leaves a gap of 2 to the outline on all sides; 50
    // percent gives 16 and 0 draws nothing. The value isn't clamped, so it must lie in 0 to 100 to
    // stay inside the case.
    p.fillRect(QRectF(5, 6, 32.0 * percent / 100.0, 12), Qt::black);
    return image;
}

// A film strip of a flat knob: an arc that fills with the step, one frame per step.
QImage flatKnobStrip(int frames, int px) {
    QImage image = blank(px, px * frames);
    QPainter p(&image);
    prepare(p);
    for (int i = 0; i < frames; ++i) {
        const QRectF r(px * 0.12, px * i + px * 0.12, px * 0.76, px * 0.76);
        p.setPen(QPen(QColor(70, 76, 96), px * 0.08, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock,
        // with a negative span running clockwise. The dim ring thus goes from 240 degrees, lower
        // left, over the top to lower right.
        p.drawArc(r, 240 * 16, -300 * 16);
        // The divisor is kept at 1 or more, so a strip of a single frame shows the lowest value
        // and doesn't divide by zero.
        const double f = static_cast<double>(i) / std::max(1, frames - 1);
        p.setPen(QPen(QColor(255, 150, 60), px * 0.08, Qt::SolidLine, Qt::FlatCap));
        // The lit arc is painted over the dim ring from the same start. Flat caps make it end
        // exactly at its angle, where round ones would show more than the value.
        p.drawArc(r, 240 * 16, static_cast<int>(-300.0 * 16 * f));
        // The cap inside the ring, its pointer at the same angle as the lit arc's end.
        const QPointF c(px * 0.5, px * i + px * 0.5);
        const double cap = px * 0.27;
        QRadialGradient body(c.x() - cap * 0.3, c.y() - cap * 0.4, cap * 1.6);
        body.setColorAt(0, QColor(92, 98, 120));
        body.setColorAt(1, QColor(28, 32, 44));
        p.setPen(QPen(QColor(12, 14, 20), px * 0.025));
        p.setBrush(body);
        p.drawEllipse(c, cap, cap);
        p.setBrush(Qt::NoBrush);
        // The sine and cosine below work with y pointing down, so 120 degrees here is the same
        // direction as 240 in drawArc. At f = 0.5 the pointer stands at 270 and the arc ends at
        // 240 - 150 = 90, and both mean straight up.
        const double a = (120.0 + 300.0 * f) * M_PI / 180.0;
        p.setPen(QPen(QColor(240, 240, 246), px * 0.05, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() + std::cos(a) * cap * 0.25, c.y() + std::sin(a) * cap * 0.25),
                   QPointF(c.x() + std::cos(a) * cap * 0.85, c.y() + std::sin(a) * cap * 0.85));
    }
    return image;
}

// The program button of the current set-list row: three white level lines with their knobs on a
// transparent ground, 46 x 37 points.
QImage setlistProgramButton() {
    QImage image = blank(92, 74);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 3, 86, 68), 12, 12);
    // Places of the knobs along their lines as fractions of the 56 pixel length, which puts them
    // at x = 54.4, 34.8 and 46. The lines lie at y = 20, 37 and 54, the middle one at half the
    // picture's height.
    const double knobs[] = {0.65, 0.3, 0.5};
    for (int i = 0; i < 3; ++i) {
        const double y = 20 + 17 * i;
        p.drawLine(QPointF(18, y), QPointF(74, y));
        // The knobs are filled, while the frame drawn before the loop has to stay clear, so the
        // brush is switched on only around them.
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QPointF(18 + 56 * knobs[i], y), 5, 5);
        p.setBrush(Qt::NoBrush);
    }
    return image;
}

// One picture of the table: what it is called, how it is described to callers, and how to draw it.
struct Entry {
    std::string name; // as Image::named asks for it
    double scale;     // 2 writes "name@2x.png"
    // 1 for a still picture. For a strip it must match the number of frames that draw() stacks in
    // the image, as this code doesn't work it out from the image or check it.
    int frames;
    AssetKind kind;
    // Runs only when writeAssets asks for the picture, so building or searching the table paints
    // none of them. It may be called long after the table was built, so it must own the values it
    // needs.
    std::function<QImage()> draw;
};

// The list is built on the first call and lives until the program ends, so references to it stay
// valid. The order of the steps matters, because the flat panel pictures are checked against what
// was added before them. Two entries with the same name and scale would share one file path.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = [] {
        std::vector<Entry> l{
            {"knob_strip", 2, kKnobFrames, AssetKind::FilmStrip, knobStrip},
            {"oblique_slider_strip", 2, kSliderFrames, AssetKind::FilmStrip, obliqueSliderStrip},
            {"Multi_Flat_Knob", 2, 128, AssetKind::FilmStrip, [] { return flatKnobStrip(128, 64); }},
            {"fader_thumb", 2, 1, AssetKind::Picture, faderThumb},
            {"rangethumb", 2, 1, AssetKind::Picture, [] { return roundThumb(QColor(236, 240, 248), false); }},
            {"fullrange", 2, 1, AssetKind::Picture, [] { return rangeTrack(QColor(190, 194, 204)); }},
            {"fillrange", 2, 1, AssetKind::Picture, [] { return rangeTrack(QColor(0, 122, 255)); }},
            {"toggle_switch_off", 2, 1, AssetKind::Picture, [] { return toggleSwitch(false); }},
            {"toggle_switch_on", 2, 1, AssetKind::Picture, [] { return toggleSwitch(true); }},
            {"led_off", 2, 1, AssetKind::Picture, [] { return led(false); }},
            {"led_on", 2, 1, AssetKind::Picture, [] { return led(true); }},
            {"panel_background", 2, 1, AssetKind::Background, panelBackground},
            {"WoodFloor2D2", 2, 1, AssetKind::WoodFloor, [] { return woodFloor(1024, 512, 2); }},
            {"AboutIcon_Pro", 2, 1, AssetKind::Logo,
             [] { return logo("Orvane Pro", 240, 96, QColor(236, 240, 248)); }},
            // The MIDI player's buttons show their playing colour through the clear ground.
            {"Player_Play_Button", 2, 1, AssetKind::Icon,
             [] { return icon(Glyph::Play, 64, Plate::Without); }},
            {"Player_Stop_Button", 2, 1, AssetKind::Icon,
             [] { return icon(Glyph::Stop, 64, Plate::Without); }},
            {"Setlist_Play_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Play, 76); }},
            {"Setlist_Pause_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Pause, 76); }},
            {"Setlist_Stop_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Stop, 76); }},
            {"Setlist_MoveToMark_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::ToMark, 76); }},
            {"Setlist_Library_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Note, 76); }},
            {"Setlist_Boost_Button_Off", 2, 1, AssetKind::Picture, [] { return boostButton(false); }},
            {"Setlist_Boost_Button_On", 2, 1, AssetKind::Picture, [] { return boostButton(true); }},
            {"Setlist_Program_Volume_Slider", 2, 1, AssetKind::Picture,
             [] { return roundThumb(QColor(236, 240, 248), false); }},
            {"Setlist_Mark_Position_Slider", 2, 1, AssetKind::Picture,
             [] { return roundThumb(QColor(255, 150, 60), true); }},
            {"Prog_Browser_Close_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Close, 64); }},
            {"plus", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Plus, 44); }},
            {"Setlist_Text_Button", 2, 1, AssetKind::Icon, [] { return wordIcon("TXT", 90); }},
            {"Setlist_PDF_Button", 2, 1, AssetKind::Icon, [] { return wordIcon("PDF", 90); }},
            {"Setlist_Photo_Button", 2, 1, AssetKind::Icon, [] { return wordIcon("Photo", 90); }},
            {"Setlist_Camera_Button", 2, 1, AssetKind::Icon, [] { return wordIcon("Cam", 90); }},
            {"trash", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Trash, 44); }},
            {"Setlist_Program_Button_White", 2, 1, AssetKind::Icon, setlistProgramButton},
            {"Setlist_Edit_Button", 2, 1, AssetKind::Icon, [] { return wordIcon("Edit", 70); }},
            {"Setlist_Add_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Plus, 70); }},
            {"AP_Setlist_Icon", 2, 1, AssetKind::Icon, [] { return wordIcon("AP", 80); }},
            {"EP_Setlist_Icon", 2, 1, AssetKind::Icon, [] { return wordIcon("EP", 80); }},
            {"Clav_Setlist_Icon", 2, 1, AssetKind::Icon, [] { return wordIcon("CLV", 80); }},
            {"Organ_Setlist_Icon", 2, 1, AssetKind::Icon, [] { return wordIcon("ORG", 80); }},
            {"Multi_Setlist_Icon", 2, 1, AssetKind::Icon, [] { return wordIcon("SMP", 80); }},
            {"VA_Setlist_Icon", 2, 1, AssetKind::Icon, [] { return wordIcon("VA", 80); }},
            {"checkmark.circle.fill", 2, 1, AssetKind::Symbol, [] { return symbol("\u2714", 40); }},
            {"music.note", 2, 1, AssetKind::Symbol, [] { return symbol("\u266A", 40); }},
            {"sun.min", 2, 1, AssetKind::Symbol, [] { return symbol("\u2600", 40); }},
            // The voicing editor's menus and action button; the instruments' pictures (the layer editor's
            // and the voicing editor's).
            {"plus.circle", 2, 1, AssetKind::Symbol, [] { return symbol("\u2295", 40); }},
            {"externaldrive", 2, 1, AssetKind::Symbol, [] { return symbol("\u25A4", 40); }},
            {"doc", 2, 1, AssetKind::Symbol, [] { return symbol("\u25EB", 40); }},
            {"doc.on.doc", 2, 1, AssetKind::Symbol, [] { return symbol("\u2750", 40); }},
            {"signature", 2, 1, AssetKind::Symbol, [] { return symbol("\u270E", 40); }},
            {"apiano_icon", 2, 1, AssetKind::Picture, [] { return instrumentPicture(0); }},
            {"epiano_icon", 2, 1, AssetKind::Picture, [] { return instrumentPicture(1); }},
            {"clav_icon", 2, 1, AssetKind::Picture, [] { return instrumentPicture(2); }},
            {"organ_icon", 2, 1, AssetKind::Picture, [] { return instrumentPicture(3); }},
            {"synth_icon", 2, 1, AssetKind::Picture, [] { return instrumentPicture(4); }},
            {"va_icon", 2, 1, AssetKind::Picture, [] { return instrumentPicture(5); }},
            {"header_button_settings", 2, 1, AssetKind::Symbol,
             [] { return symbol("\u2699", 50, kHeaderInk); }},
            {"header_button_effect", 2, 1, AssetKind::Symbol,
             [] { return symbol("\u223F", 50, kHeaderInk); }},
            {"DemoSong_Play_Button", 2, 1, AssetKind::Icon, [] { return icon(Glyph::Play, 72); }},
            {"soundcloud", 2, 1, AssetKind::Symbol, [] { return shareCloud(96, 60); }},
            {"folder", 2, 1, AssetKind::Symbol, [] { return shareFolder(56, 44); }},
            {"square.and.arrow.up", 2, 1, AssetKind::Symbol, [] { return shareOut(44, 56); }},
            {"dropbox-logo", 2, 1, AssetKind::Symbol, [] { return shareBox(85, 85); }},
        };
        // Each package's box art (cover and spine side by side), named after the package's title.
        for (auto& picture : packageBoxPictures())
            l.push_back({picture.name, 2, 1, AssetKind::Picture, picture.draw});
        // Adds eleven gauges, header_battery_0 to header_battery_100. The percentage is captured
        // by value because the loop variable is gone by the time the picture is drawn.
        for (int percent = 0; percent <= 100; percent += 10)
            l.push_back({"header_battery_" + std::to_string(percent), 2, 1, AssetKind::Icon,
                         [percent] { return battery(percent); }});
        for (auto& picture : scaledKeyboardPictures())
            l.push_back({picture.name, 2, 1, AssetKind::Picture, picture.draw});
        for (auto& picture : panelPictures()) {
            // The name alone decides how these pictures are listed. One ending in "_Knob" becomes
            // a strip of 128 frames at scale 1, except those starting with "Organ_Vibrato_Knob",
            // which stay single pictures at scale 2. A name ending in "_Slider" also gets 128
            // frames but keeps scale 2.
            const bool strip =
                picture.name.ends_with("_Knob") && !picture.name.starts_with("Organ_Vibrato_Knob");
            // Knob strips are drawn at scale 1 (128 frames each).
            l.push_back({picture.name, strip ? 1.0 : 2.0,
                         strip || picture.name.ends_with("_Slider") ? 128 : 1,
                         picture.name.ends_with("_Logo") ? AssetKind::Logo
                         : strip                         ? AssetKind::FilmStrip
                                                         : AssetKind::Picture,
                         picture.draw});
        }
        // A flat panel picture is added only if its name isn't in the list yet, so the earlier
        // entry wins. This loop therefore has to come after the ones above. As the list grows
        // during the loop, a name repeated within this group is dropped as well.
        for (auto& strip : flatPanelPictures())
            if (std::none_of(l.begin(), l.end(),
                             [&](const Entry& e) { return e.name == strip.picture.name; }))
                l.push_back({strip.picture.name, 2, strip.frames,
                             strip.frames > 1 ? AssetKind::FilmStrip : AssetKind::Picture,
                             strip.picture.draw});
        // Strips here are listed at scale 1 and stills at scale 2, while the flat panel's strips
        // above use 2. There is no test for repeated names, so these must differ from the names
        // already in the list.
        for (auto& strip : electricAndSynthPanelPictures())
            l.push_back({strip.picture.name, strip.frames > 1 ? 1.0 : 2.0, strip.frames,
                         strip.picture.name.ends_with("_Logo") ? AssetKind::Logo
                         : strip.frames > 1                    ? AssetKind::FilmStrip
                                                               : AssetKind::Picture,
                         strip.picture.draw});
        return l;
    }();
    return list;
}

// With scale 2, "led_on" becomes "led_on@2x"; with scale 1 the name stays as it is. Comparing a
// double for equality works here because the scales are set as exact 1 or 2 and not calculated.
std::string fileStem(const Entry& e) {
    return e.scale == 2 ? e.name + "@2x" : e.name;
}

} // namespace

// Describes the table in its own order, without drawing. The names here are file stems with the
// "@2x" where it applies, so they can't be passed to generates(), which compares bare names.
const std::vector<AssetInfo>& assetList() {
    static const std::vector<AssetInfo> list = [] {
        std::vector<AssetInfo> l;
        for (auto& e : entries())
            l.push_back({fileStem(e), e.frames, e.kind});
        return l;
    }();
    return list;
}

// Expects the name as the sources write it, without "@2x" or an extension. Keyboard names are
// accepted by their form before the table is searched, so a name that passes need not have an
// entry of its own.
bool generates(const std::string& name) {
    if (isKeyboardPictureName(name) || isKeyboardPictureFormat(name))
        return true;
    return std::any_of(entries().begin(), entries().end(), [&](const Entry& e) { return e.name == name; });
}

// Stops at the first failure, returns false and puts the reason in error; files written before
// that stay in the folder. On success error is left as it was.
bool writeAssets(const std::string& folder, std::string& error) {
    // Qt's font functions need a GUI application object, so this has to run before the first
    // draw() that measures or draws text.
    platform::ui::ensureGuiApplication();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested and not the return value, since create_directories also returns
    // false when the folder already exists, which is fine here.
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    for (auto& e : entries()) {
        const std::string path = (std::filesystem::path(folder) / (fileStem(e) + ".png")).string();
        // The image is a temporary that is freed after saving, so the loop doesn't hold the large
        // strips in memory together.
        if (!platform::ui::savePng(e.draw(), path)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

// Searches the sources as plain text, so a call inside a comment counts too. The result is sorted
// and free of duplicates. A failed read returns an empty list, which can also be a valid result,
// so callers have to look at error to tell them apart.
std::vector<std::string> imageNamesInUse(const std::string& sourceRoot, std::string& error) {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    // Matches a call whose argument starts with a string literal, even if the literal stands on
    // the next line, since \s covers line breaks. Empty literals and those containing a backslash
    // don't match. The raw string needs its own delimiter because the pattern itself contains a
    // bracket followed by a quote.
    const std::regex call(R"re(Image::named\(\s*"([^"\\]+)")re");
    for (const char* folder : {"app", "extension", "controls", "platform", "tools"}) {
        const fs::path root = fs::path(sourceRoot) / folder;
        std::error_code ec;
        // A folder that doesn't exist is passed over and isn't reported as an error.
        if (!fs::is_directory(root, ec))
            continue;
        // With an error code the iterator doesn't throw: a failure to open or advance sets ec and
        // ends the loop, and the test after the loop reports it.
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            const std::string ext = path.extension().string();
            if (!it->is_regular_file(ec) || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // The text needs a variable of its own, because the regex iterator keeps pointing into
            // it; a temporary string would be gone after the first step.
            const std::string body = text.str();
            for (std::sregex_iterator m(body.begin(), body.end(), call), mend; m != mend; ++m)
                names.insert((*m)[1].str());
        }
        if (ec) {
            error = "cannot read " + root.string() + ": " + ec.message();
            return {};
        }
    }
    // Adds names from a hand-kept list to those found by the scan, one name to a line. The file is
    // optional: if it can't be opened, the names found in the sources stand alone.
    const fs::path listed = fs::path(sourceRoot) / "tools" / "uiassets" / "image-names.txt";
    if (std::ifstream in(listed); in) {
        for (std::string line; std::getline(in, line);) {
            // A '#' starts a comment that runs to the end of the line. From "  led_on  # lamp" the
            // cut leaves "  led_on  ", and the trimming below takes positions 2 to 7, giving
            // "led_on".
            if (auto hash = line.find('#'); hash != std::string::npos)
                line.resize(hash);
            // The carriage return counts as blank, so a list saved with Windows line ends gives
            // the same names. Lines that are empty or hold only a comment are skipped.
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue;
            const auto last = line.find_last_not_of(" \t\r");
            names.insert(line.substr(first, last - first + 1));
        }
    }
    return {names.begin(), names.end()};
}

// Keeps the order of the input, and a name given twice is reported twice. An empty result means
// that generates() accepted the whole list. The names must be bare, as imageNamesInUse returns
// them.
std::vector<std::string> missingImageNames(const std::vector<std::string>& inUse) {
    std::vector<std::string> missing;
    for (auto& n : inUse)
        if (!generates(n))
            missing.push_back(n);
    return missing;
}

} // namespace orvane::tools::uiassets
