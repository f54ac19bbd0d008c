/*
 * Paints the flat-style artwork of the instrument panels with QPainter: backgrounds, knob and
 * wheel strips, buttons, switches, faders and lamps. flatPanelPictures() returns a list of names,
 * each with a draw function and a frame count; nothing is painted until a draw function is called.
 * A draw function makes a transparent canvas, opens a Pen on it and works in points, while the
 * bitmap has kScale pixels per point. Backgrounds go through panel(), which paints the plate and
 * then calls back for the legends, with colours from a shared Look. Drawing text uses Qt fonts, so
 * a Qt GUI application must be running by then.
 */
#include "tools/uiassets/FlatPanelArt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace orvane::tools::uiassets {

namespace {

constexpr int kScale = 2; // pixels per point
// Frame i stands for the value i / 127, so the first frame is exactly 0 and the last exactly 1.
// The same constant is passed to add() for the strips, which keeps the recorded count equal to the
// frames drawn.
constexpr int kStripFrames = 128;

// Sizes are in points and may be fractional; adding 0.5 before the cast rounds to the nearest
// pixel. A width of 94 / 3 points is 62.67 pixels and becomes 63, where plain truncation would
// give 62.
QImage canvas(double wPoints, double hPoints) {
    QImage image(static_cast<int>(wPoints * kScale + 0.5), static_cast<int>(hPoints * kScale + 0.5),
                 QImage::Format_ARGB32_Premultiplied);
    platform::ui::applyImageDpi(image);
    // A new QImage holds uninitialised memory, so without this fill the parts no shape covers
    // would show garbage instead of being see-through.
    image.fill(Qt::transparent);
    return image;
}

// A painter in points.
struct Pen {
    QPainter p;
    // The painter keeps a pointer to the image, so the image must outlive the Pen.
    explicit Pen(QImage& image) : p(&image) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(kScale, kScale);
    }
};

// Draws in real pixels instead of scaled points, so that half-point sizes survive. The box and the
// size are given in points like everything else; `align` takes Qt alignment flags.
void text(QPainter& p, const QRectF& box, const QString& s, QColor colour, double size, bool bold = true,
          int align = Qt::AlignCenter) {
    QFont font = platform::ui::Font::named(bold ? "HelveticaNeue-Bold" : "HelveticaNeue", size).toQFont();
    // setPixelSize() takes a whole number and replaces the size the font came with. At two pixels
    // per point, 8.5 becomes 17 and 7.5 becomes 15, both exact; in points they would have to be
    // rounded.
    font.setPixelSize(static_cast<int>(size * kScale + 0.5));
    p.save();
    // Cancels the Pen's scale, as the font size and the box below are already multiplied by
    // kScale. The surrounding save and restore bring back the scale as well as the caller's pen
    // and brush.
    p.scale(1.0 / kScale, 1.0 / kScale);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(box.x() * kScale, box.y() * kScale, box.width() * kScale, box.height() * kScale), align,
               s);
    p.restore();
}

// A rounded box with an edge.
void box(QPainter& p, const QRectF& r, double radius, QColor edge, double width, const QBrush& fill) {
    // The stroke is centred on the outline, so half of `width` falls outside r; callers inset the
    // rectangle to keep it within the picture. Pen and brush stay set afterwards, and lever(),
    // rocker() and rotary() draw their next shape with this pen.
    p.setPen(QPen(edge, width));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// A legend centred on x at the top y.
void legend(QPainter& p, double x, double y, const QString& s, QColor colour, double size = 8.5) {
    // The text is centred in a box 100 points wide, so x = 82 spans 32 to 132. y is the top of
    // that box, not of the letters: at size 8.5 the box is 13.6 high and the text sits in its
    // middle.
    text(p, QRectF(x - 50, y, 100, size * 1.6), s, colour, size);
}

// The colours of one instrument's plate: `top` and `bottom` are the ends of its vertical gradient,
// `ink` is for lettering, and `trim` for the plate's edge and, on most panels, rules and window
// rims. The constants below fill it by position, so the field order matters.
struct Look {
    QColor top, bottom, ink, trim;
};

// A panel of 736 x h points: a rounded plate from `top` down with a trim line under its top edge (when
// there is a title), the instrument's name and the legends.
QImage panel(double h, const Look& look, const QString& title, const std::function<void(QPainter&)>& legends,
             double top = 40) {
    QImage image = canvas(736, h);
    Pen pen(image);
    QPainter& p = pen.p;
    QPainterPath body;
    // The plate leaves 8 points free at the left, right and bottom, and everything above `top`
    // stays transparent. With h = 252 and the default top it runs from y 40 to y 244.
    body.addRoundedRect(QRectF(8, top, 720, h - top - 8), 10, 10);
    QLinearGradient g(0, top, 0, h);
    g.setColorAt(0, look.top);
    g.setColorAt(1, look.bottom);
    p.fillPath(body, g);
    p.setPen(QPen(look.trim, 1.5));
    p.drawPath(body);
    // An empty title drops both the rule and the name at the lower left; panels that pass one
    // write their name elsewhere through the callback.
    if (!title.isEmpty()) {
        p.fillRect(QRectF(20, top + 8, 696, 2), look.trim);
        text(p, QRectF(20, h - 30, 300, 18), title, look.ink, 11, true, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Called last, so windows and legends land on top of the plate. The callback shares the
    // painter and uses coordinates of the whole picture, not of the plate.
    legends(p);
    return image;
}

// The window a variation name sits in.
void nameWindow(QPainter& p, const QRectF& r, QColor face, QColor rim) {
    box(p, r, 3, rim, 1, face);
}

// A knob strip: frames of `size` points stacked top to bottom, the pointer sweeping 300 degrees.
QImage knobStrip(double size, QColor cap, QColor rim, QColor pointer, QColor arc) {
    // Each frame should be a whole number of pixels high, or its edges fall between pixel rows: 38
    // points give 76 pixels, whereas 37.3 would give 74.6.
    QImage image = canvas(size, size * kStripFrames);
    Pen pen(image);
    QPainter& p = pen.p;
    for (int i = 0; i < kStripFrames; ++i) {
        const double f = double(i) / (kStripFrames - 1);
        // The ring must stay inside its own frame, because the next one follows directly. At 58
        // points its centre line has radius 26.68 and its outer edge 28.13, just within the half
        // frame of 29.
        const double cx = size / 2, cy = size * i + size / 2, r = size * 0.36;
        const QRectF ring(cx - size * 0.46, cy - size * 0.46, size * 0.92, size * 0.92);
        p.setPen(QPen(QColor(0, 0, 0, 70), size * 0.05, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from the right. 240
        // degrees is the lower left, and the negative span runs clockwise over the top to the
        // lower right. This dark arc is the full track.
        p.drawArc(ring, 240 * 16, -300 * 16);
        p.setPen(QPen(arc, size * 0.05, Qt::SolidLine, Qt::FlatCap));
        // The same start with the span cut to the value: nothing at f = 0, 150 degrees at one
        // half, the whole track at 1.
        p.drawArc(ring, 240 * 16, static_cast<int>(-300.0 * 16 * f));
        // The gradient's centre lies up and to the left of the cap's, which makes the light seem
        // to come from there.
        QRadialGradient body(cx - r * 0.3, cy - r * 0.4, r * 1.5);
        body.setColorAt(0, cap.lighter(130));
        body.setColorAt(1, cap.darker(150));
        p.setPen(QPen(rim, size * 0.025));
        p.setBrush(body);
        p.drawEllipse(QPointF(cx, cy), r, r);
        // Here y grows downwards, so angles run clockwise, unlike those of drawArc(). 120 degrees
        // is the same lower-left point as 240 above, and 420 the same lower right. Frames 63 and
        // 64 stand at 268.8 and 271.2 degrees, either side of straight up.
        const double a = (120.0 + 300.0 * f) * M_PI / 180.0;
        p.setPen(QPen(pointer, size * 0.06, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cx + std::cos(a) * r * 0.3, cy + std::sin(a) * r * 0.3),
                   QPointF(cx + std::cos(a) * r * 0.85, cy + std::sin(a) * r * 0.85));
    }
    return image;
}

// A small push button with a minus or plus glyph.
QImage stepButton(double w, double h, bool plus, bool down, QColor face, QColor ink) {
    QImage image = canvas(w, h);
    Pen pen(image);
    QPainter& p = pen.p;
    box(p, QRectF(1, 1, w - 2, h - 2), 3, face.darker(160), 1, down ? face.darker(130) : face);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // A pressed button moves its glyph down one point as well as darkening its face. The arm
    // follows the shorter side: on a 28 x 24 button it reaches 5.28 points either way from the
    // centre.
    const double cx = w / 2, cy = h / 2 + (down ? 1 : 0), a = std::min(w, h) * 0.22;
    p.drawLine(QPointF(cx - a, cy), QPointF(cx + a, cy));
    // The bar drawn above serves both glyphs; a plus just gains the upright.
    if (plus)
        p.drawLine(QPointF(cx, cy - a), QPointF(cx, cy + a));
    return image;
}

// One lamp for both states: lit, the gradient runs from a lightened colour to the colour itself;
// unlit, from a third of its brightness to a fifth, so the hue still shows. The lamp is smaller
// than its picture: at size 22 its radius is 6.16, and the rest stays transparent.
QImage led(double size, bool on, QColor colour) {
    QImage image = canvas(size, size);
    Pen pen(image);
    QPainter& p = pen.p;
    const double c = size / 2;
    QRadialGradient g(c - size * 0.1, c - size * 0.12, size * 0.4);
    g.setColorAt(0, on ? colour.lighter(160) : colour.darker(300));
    g.setColorAt(1, on ? colour : colour.darker(500));
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(c, c), size * 0.28, size * 0.28);
    return image;
}

// A thumb of a fader: w x h points, a grip line across.
QImage thumb(double w, double h, QColor face, bool vertical) {
    QImage image = canvas(w, h);
    Pen pen(image);
    QPainter& p = pen.p;
    // With `vertical` the shading runs down the height and the grip line lies across the width;
    // without it both turn by a quarter. The second end point equals the first on the unused axis,
    // which keeps the gradient straight.
    QLinearGradient g(0, 0, vertical ? 0 : w, vertical ? h : 0);
    g.setColorAt(0, face.lighter(130));
    g.setColorAt(0.5, face);
    g.setColorAt(1, face.darker(140));
    box(p, QRectF(1, 1, w - 2, h - 2), 3, face.darker(220), 1, g);
    p.setPen(QPen(QColor(20, 20, 20), 1.5));
    if (vertical)
        p.drawLine(QPointF(3, h / 2), QPointF(w - 3, h / 2));
    else
        p.drawLine(QPointF(w / 2, 3), QPointF(w / 2, h - 3));
    return image;
}

// A lever switch of w x h points: the lever up or down.
QImage lever(double w, double h, bool up, QColor plate) {
    QImage image = canvas(w, h);
    Pen pen(image);
    QPainter& p = pen.p;
    box(p, QRectF(w * 0.15, h * 0.08, w * 0.7, h * 0.84), 4, plate.darker(200), 1, plate);
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(230, 232, 236));
    g.setColorAt(1, QColor(140, 144, 150));
    // The pen is still the one box() set, so the lever gets the same dark outline as its plate.
    p.setBrush(g);
    // Both positions have the same size and overlap around the middle. At a height of 46 the
    // raised lever covers about 5.5 to 24.8 and the lowered one 21.2 to 40.5.
    const QRectF bat =
        up ? QRectF(w * 0.32, h * 0.12, w * 0.36, h * 0.42) : QRectF(w * 0.32, h * 0.46, w * 0.36, h * 0.42);
    p.drawRoundedRect(bat, 4, 4);
    return image;
}

// A rocker of 56 x 108 points with a letter on each half; the lower half pressed when `down`.
QImage rocker(bool down, QColor face, const QString& topLetter, const QString& bottomLetter) {
    QImage image = canvas(56, 108);
    Pen pen(image);
    QPainter& p = pen.p;
    box(p, QRectF(6, 4, 44, 100), 5, QColor(20, 16, 12), 1.5, QColor(36, 30, 26));
    // The halves meet at y 54 without a gap, and both keep the outline pen left by box().
    const QRectF upper(10, 8, 36, 46), lower(10, 54, 36, 46);
    // The half that was pressed (the lower one when `down`) is the lit one.
    p.setBrush(down ? face.darker(140) : face.lighter(115));
    p.drawRoundedRect(upper, 3, 3);
    p.setBrush(down ? face.lighter(115) : face.darker(140));
    p.drawRoundedRect(lower, 3, 3);
    const QColor lit(250, 246, 236), dim(120, 110, 100);
    // An empty letter leaves its half blank, as on the clavinet's tone switches. The letter on the
    // pressed half is the bright one.
    if (!topLetter.isEmpty())
        text(p, upper, topLetter, down ? dim : lit, 14);
    if (!bottomLetter.isEmpty())
        text(p, lower, bottomLetter, down ? lit : dim, 14);
    return image;
}

// The organ's three-position rotary lever, 100 x 29 points: 0 stop (middle), 1 slow (left), 2 fast (right).
QImage rotary(int position) {
    QImage image = canvas(100, 29);
    Pen pen(image);
    QPainter& p = pen.p;
    box(p, QRectF(4, 9, 92, 11), 5, QColor(20, 20, 20), 1, QColor(40, 36, 32));
    // The handle is 22 points wide around x, so it covers 7 to 29 for slow, 39 to 61 for stop and
    // 71 to 93 for fast, inside the slot from 4 to 96. Any value other than 1 or 2 gives the
    // middle.
    const double x = position == 1 ? 18 : (position == 2 ? 82 : 50);
    QLinearGradient g(0, 2, 0, 27);
    g.setColorAt(0, QColor(240, 236, 226));
    g.setColorAt(1, QColor(150, 140, 124));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(x - 11, 2, 22, 25), 4, 4);
    return image;
}

// The organ's vibrato and chorus selector, 82 x 84 points, its pointer in the sector of `position`.
QImage selector(int position) {
    QImage image = canvas(82, 84);
    Pen pen(image);
    QPainter& p = pen.p;
    // Counter-clockwise from the right: V1 -30, C1 -90, V2 -150, C2 150, V3 90, C3 30 degrees.
    static const double angles[] = {-30, -90, -150, 150, 90, 30};
    const double cx = 41, cy = 42, r = 24;
    QRadialGradient body(cx - 8, cy - 10, r * 1.6);
    body.setColorAt(0, QColor(70, 64, 58));
    body.setColorAt(1, QColor(16, 14, 12));
    p.setPen(QPen(QColor(8, 8, 8), 1));
    p.setBrush(body);
    p.drawEllipse(QPointF(cx, cy), r, r);
    // `position` indexes the table unchecked and must be 0 to 5. The order is that of the name
    // list in flatPanelPictures() and of the marks in organBackground(); change the three
    // together.
    const double a = angles[position] * M_PI / 180.0;
    p.setPen(QPen(QColor(240, 232, 214), 3.5, Qt::SolidLine, Qt::RoundCap));
    // The sine is subtracted because the angles run counter-clockwise while y grows downwards. For
    // C1, at -90 degrees, the pointer goes from (41, 48) to (41, 63), straight down.
    p.drawLine(QPointF(cx + std::cos(a) * 6, cy - std::sin(a) * 6),
               QPointF(cx + std::cos(a) * (r - 3), cy - std::sin(a) * (r - 3)));
    return image;
}

const Look kPiano{QColor(46, 30, 22), QColor(22, 14, 10), QColor(217, 176, 106), QColor(150, 116, 64)};
const Look kElectric{QColor(214, 216, 220), QColor(176, 178, 184), QColor(40, 40, 40), QColor(120, 122, 128)};
const Look kClav{QColor(196, 120, 60), QColor(150, 86, 40), QColor(30, 24, 20), QColor(90, 52, 26)};
const Look kClavLight{QColor(232, 208, 170), QColor(200, 170, 128), QColor(30, 24, 20), QColor(120, 90, 56)};
const Look kOrgan{QColor(70, 40, 22), QColor(36, 20, 10), QColor(230, 231, 225), QColor(122, 67, 31)};

QImage pianoBackground() {
    return panel(252, kPiano, "ACOUSTIC PIANO", [](QPainter& p) {
        const QColor ink = kPiano.ink;
        nameWindow(p, QRectF(40, 116, 84, 24), QColor(236, 226, 204), kPiano.trim);
        legend(p, 82, 100, "VARIATION", ink);
        legend(p, 270, 86, "EQUALIZER", ink);
        // The rule runs from x 160 to 380, centred on 270 under the word above it, and so brackets
        // the first three knob names.
        p.fillRect(QRectF(160, 98, 220, 1), kPiano.trim);
        // The centre x of each name, 95 points apart. The knobs are pictures of their own, so
        // changing a value here moves the lettering and not the knob.
        const std::pair<double, const char*> knobs[] = {{175, "LOW"},     {270, "MID"},    {365, "HIGH"},
                                                        {460, "RELEASE"}, {555, "DAMPER"}, {650, "LEVEL"}};
        for (auto [x, name] : knobs)
            legend(p, x, 172, name, ink);
    });
}

QImage electricBackground() {
    return panel(260, kElectric, "ELECTRIC PIANO", [](QPainter& p) {
        const QColor ink = kElectric.ink;
        nameWindow(p, QRectF(134, 60, 78, 30), QColor(250, 250, 246), kElectric.trim);
        // Two slider tracks, 311 to 423 and 460 to 572, each centred over its legend below.
        for (double x : {367.0, 516.0})
            p.fillRect(QRectF(x - 56, 79, 112, 2), QColor(90, 92, 98));
        legend(p, 367, 104, "EQ LOW", ink);
        legend(p, 516, 104, "EQ HIGH", ink);
        const std::pair<double, const char*> knobs[] = {
            {179, "RELEASE"}, {276, "DEPTH"}, {355, "SPEED"}, {506, "DRIVE"}, {609, "LEVEL"}};
        for (auto [x, name] : knobs)
            legend(p, x, 124, name, ink);
        legend(p, 258, 226, "TREMOLO", ink);
        legend(p, 447, 198, "AMP", ink);
    });
}

// Takes the Look as a parameter because the clavinet has two colour versions with one layout.
QImage clavBackground(const Look& look) {
    // The name sits top right, clear of the octave buttons and of the keys below the face.
    return panel(260, look, "", [look](QPainter& p) {
        const QColor ink = look.ink;
        text(p, QRectF(520, 52, 196, 16), "CLAVINET", ink, 11, true, Qt::AlignRight | Qt::AlignVCenter);
        // Two groups at a pitch of 47 points: four tone switches from 99 to 240 and two pickup
        // switches at 324 and 371. The group names below sit at the middle of each, 169 and 347.
        const std::pair<double, const char*> switches[] = {{99, "BRILLIANT"}, {146, "TREBLE"},
                                                           {193, "MEDIUM"},   {240, "SOFT"},
                                                           {324, "C / D"},    {371, "A / B"}};
        for (auto [x, name] : switches)
            legend(p, x, 64, name, ink, 7.5);
        legend(p, 169, 192, "TONE", ink);
        legend(p, 347, 192, "PICKUP", ink);
        legend(p, 462, 164, "NOISE", ink);
        legend(p, 562, 164, "LEVEL", ink);
        // The slot of the mute slider, 4 points wide and centred on x 638 like its legend.
        p.fillRect(QRectF(636, 78, 4, 108), QColor(30, 20, 14));
        legend(p, 638, 194, "MUTE", ink);
    });
}

const Look kMulti{QColor(44, 48, 62), QColor(20, 22, 30), QColor(150, 200, 230), QColor(81, 205, 255)};

// A backlit window of the sample panel (its names and its program list sit in them).
void litWindow(QPainter& p, const QRectF& r) {
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, QColor(150, 214, 236));
    g.setColorAt(1, QColor(96, 168, 198));
    box(p, r, 2.5, QColor(6, 10, 14), 1.5, g);
}

QImage multiBackground() {
    return panel(378, kMulti, "", [](QPainter& p) {
        text(p, QRectF(520, 56, 196, 18), "MULTI SAMPLER", kMulti.ink, 11, true,
             Qt::AlignRight | Qt::AlignVCenter);
        // Four name windows on a grid, 91.5 points between the columns and 86 between the rows;
        // sampleBackground() uses the same steps.
        for (QRectF r : {QRectF(68, 62, 61, 17), QRectF(159.5, 62, 61, 17), QRectF(68, 148, 61, 17),
                         QRectF(159.5, 148, 61, 17)})
            litWindow(p, r);
        litWindow(p, QRectF(268, 79, 205, 115));
        legend(p, 597, 110, "LEVEL", kMulti.ink);
        legend(p, 555.5, 214, "ATTACK", kMulti.ink);
        legend(p, 636.5, 214, "RELEASE", kMulti.ink);
    });
}

// A plain plate button.
QImage plainButton(double w, double h, bool down, QColor face) {
    QImage image = canvas(w, h);
    Pen pen(image);
    box(pen.p, QRectF(1, 1, w - 2, h - 2), 3, face.darker(170), 1, down ? face.darker(135) : face);
    return image;
}

QImage organBackground() {
    return panel(261, kOrgan, "ORGAN", [](QPainter& p) {
        const QColor ink = kOrgan.ink;
        // The window reaches to 4 points before the minus button, room for the longest registration name.
        nameWindow(p, QRectF(507, 64, 91, 22), QColor(236, 230, 214), kOrgan.trim);
        legend(p, 144, 108, "ROTARY", ink);
        // Left to right this is the order in which rotary() places its handle: slow, stop, fast.
        // It differs from the position numbers, where stop is 0.
        legend(p, 104, 182, "SLOW", ink, 7.5);
        legend(p, 142, 182, "STOP", ink, 7.5);
        legend(p, 180, 182, "FAST", ink, 7.5);
        legend(p, 278, 96, "VIBRATO", ink);
        legend(p, 278, 230, "OFF / ON", ink, 7.5);
        // The selector's positions around its centre (394, 160).
        static const std::pair<double, const char*> marks[] = {{-30, "V1"}, {-90, "C1"}, {-150, "V2"},
                                                               {150, "C2"}, {90, "V3"},  {30, "C3"}};
        for (auto [deg, name] : marks) {
            const double a = deg * M_PI / 180.0;
            // Each mark is centred on a circle of radius 52 by taking off half of its 24 x 14 box.
            // V1, at -30 degrees, lands around (439, 186), to the lower right, where selector()
            // points for the same angle.
            text(p, QRectF(394 + std::cos(a) * 52 - 12, 160 - std::sin(a) * 52 - 7, 24, 14), name, ink, 8);
        }
        legend(p, 529, 194, "DRIVE", ink);
        legend(p, 629, 194, "LEVEL", ink);
    });
}

const Look kSample{QColor(206, 214, 224), QColor(164, 176, 192), QColor(31, 91, 124), QColor(104, 122, 142)};
// The synthesizer plate's top edge (design points).
constexpr double kSynthPlateTop = 32;
const Look kSynth{QColor(236, 240, 244), QColor(196, 204, 214), QColor(34, 118, 161), QColor(120, 136, 152)};

// The sample instrument: light windows behind the edit-knob names, the program list's screen, and the
// envelope and level legends.
QImage sampleBackground() {
    return panel(257, kSample, "SAMPLE MULTI", [](QPainter& p) {
        const QColor ink = kSample.ink;
        // Naming std::pair in the first element fixes the list's type, which lets the others be
        // bare braces. Each window starts 2 points left of its x, so the first covers 69.5 to
        // 127.5.
        for (auto [x, y] : {std::pair{71.5, 63.0}, {163.0, 63.0}, {71.5, 149.0}, {163.0, 149.0}})
            box(p, QRectF(x - 2, y, 58, 15), 2, kSample.trim, 0.8, QColor(232, 238, 242));
        legend(p, 144, 230, "EDIT", ink);
        box(p, QRectF(268, 80, 205, 112), 5, kSample.trim, 1.2, QColor(224, 234, 240));
        p.fillRect(QRectF(274, 96, 193, 1), QColor(31, 91, 124, 90));
        legend(p, 555, 214, "ATTACK", ink);
        legend(p, 636, 214, "RELEASE", ink);
        legend(p, 597, 108, "LEVEL", ink);
        legend(p, 596, 150, "ENVELOPE", ink, 7.5);
        p.fillRect(QRectF(540, 164, 112, 1), kSample.trim);
    });
}

// The synthesizer: its plate starts a little above the other panels' (the level knob's ring, from y 38,
// stays inside it), with recesses for the two wheels, rules between the knob groups and the instrument's
// name on the right.
QImage synthBackground() {
    return panel(
        250, kSynth, "",
        [](QPainter& p) {
            const QColor ink = kSynth.ink;
            // Each recess is 6 points wider and 8 higher than a wheel of 50/3 x 358/3 points,
            // which leaves a dark border around it. The first starts at x 43, the second at 80.
            for (double x : {46.0, 83.0})
                box(p, QRectF(x - 3, 92, 50.0 / 3 + 6, 358.0 / 3 + 8), 4, kSynth.trim, 1, QColor(60, 66, 74));
            legend(p, 55, 224, "PITCH", ink, 7.5);
            legend(p, 92, 224, "MOD", ink, 7.5);
            p.fillRect(QRectF(132, 168, 264, 1), kSynth.trim);
            p.fillRect(QRectF(124, 44, 1, 186), kSynth.trim);
            text(p, QRectF(440, 100, 260, 24), "SYNTHESIZER", ink, 16);
            text(p, QRectF(440, 126, 260, 16), "VIRTUAL ANALOGUE", kSynth.trim, 9);
        },
        kSynthPlateTop);
}

// A wheel seen edge-on: ridges that roll with the frame and a bright mark at the wheel's position.
QImage wheelStrip(double w, double h) {
    QImage image = canvas(w, h * kStripFrames);
    Pen pen(image);
    QPainter& p = pen.p;
    for (int i = 0; i < kStripFrames; ++i) {
        const double f = double(i) / (kStripFrames - 1);
        // Inset by half the pen width, so the 1-point outline ends exactly at the frame's edge and
        // does not touch the neighbouring frame.
        const QRectF r(0.5, h * i + 0.5, w - 1, h - 1);
        QLinearGradient g(r.left(), 0, r.right(), 0);
        g.setColorAt(0, QColor(36, 40, 46));
        g.setColorAt(0.5, QColor(92, 98, 108));
        g.setColorAt(1, QColor(36, 40, 46));
        box(p, r, 3, QColor(16, 18, 22), 1, g);
        p.save();
        // The clip keeps ridges near the lower edge out of the next frame. The restore at the end
        // of the pass matters: with the clip still set, the next frame's box() would be cut away.
        p.setClipRect(r);
        p.setPen(QPen(QColor(20, 22, 26), 0.8));
        // The ridges shift by 40 points in all over the strip and repeat every 6, so the remainder
        // is enough to place the first one: at f = 1 it starts at y 4 and the others follow in
        // steps of 6.
        for (double y = std::fmod(f * 40.0, 6.0); y < h; y += 6.0)
            p.drawLine(QPointF(r.left() + 1, h * i + y), QPointF(r.right() - 1, h * i + y));
        // The mark rises with the value and stays 8 points away from both ends. In a frame 120
        // high its centre is at 112 for f = 0 and at 8 for f = 1.
        const double mark = h * i + 8 + (1 - f) * (h - 16);
        p.fillRect(QRectF(r.left() + 1, mark - 1.5, w - 3, 3), QColor(110, 200, 255));
        p.restore();
    }
    return image;
}

} // namespace

// Builds the list of pictures. Names act as keys and their patterns differ between instruments,
// such as AP_Flat_Variation_Button_Plus_Down against EP_Flat_Variation_Plus_Button_Down, so keep
// each spelling as it is.
std::vector<NamedStrip> flatPanelPictures() {
    std::vector<NamedStrip> l;
    // `frames` defaults to 1 for a still picture; a strip must pass kStripFrames, as the count is
    // not read from the image.
    auto add = [&l](std::string name, std::function<QImage()> draw, int frames = 1) {
        l.push_back({{std::move(name), std::move(draw)}, frames});
    };
    // Acoustic piano.
    add("AP_Flat_Background", pianoBackground);
    add(
        "AP_Flat_Knob",
        [] {
            return knobStrip(58, QColor(40, 30, 24), QColor(10, 8, 6), QColor(240, 220, 180),
                             QColor(217, 176, 106));
        },
        kStripFrames);
    for (bool plus : {false, true})
        for (bool down : {false, true})
            add(std::string("AP_Flat_Variation_Button_") + (plus ? "Plus" : "Minus") +
                    (down ? "_Down" : "_Up"),
                [plus, down] {
                    // `plus` and `down` are captured by value because this runs after the loops
                    // have ended.
                    return stepButton(28, 24, plus, down, QColor(70, 50, 36), QColor(217, 176, 106));
                });
    // Electric piano.
    add("EP_Flat_Background", electricBackground);
    add(
        "EP_Flat_Knob",
        [] {
            return knobStrip(46, QColor(50, 52, 58), QColor(10, 10, 12), QColor(250, 250, 250),
                             QColor(200, 60, 40));
        },
        kStripFrames);
    add("EP_Flat_Slider", [] { return thumb(16, 40, QColor(60, 62, 68), false); });
    // Narrower than its 42-point frame (drawn centred), so that the first LED stands clear of its end.
    add("EP_Flat_Tremolo_Button_Up",
        [] { return stepButton(36, 24, false, false, QColor(70, 72, 78), QColor(70, 72, 78)); });
    add("EP_Flat_Tremolo_Button_Down",
        [] { return stepButton(36, 24, false, true, QColor(70, 72, 78), QColor(70, 72, 78)); });
    add("EP_Flat_LED_Off", [] { return led(22, false, QColor(230, 40, 30)); });
    add("EP_Flat_LED_On", [] { return led(22, true, QColor(230, 40, 30)); });
    add("EP_Flat_Toggle_Down", [] { return lever(38, 46, false, QColor(60, 62, 68)); });
    add("EP_Flat_Toggle_Up", [] { return lever(38, 46, true, QColor(60, 62, 68)); });
    for (bool plus : {false, true})
        for (bool down : {false, true})
            add(std::string("EP_Flat_Variation_") + (plus ? "Plus" : "Minus") + "_Button" +
                    (down ? "_Down" : "_Up"),
                [plus, down] {
                    return stepButton(24, 30, plus, down, QColor(96, 98, 104), QColor(240, 240, 240));
                });
    // Clavinet.
    add("Clav_Flat_Background", [] { return clavBackground(kClav); });
    // The same layout as the entry above in lighter colours.
    add("Clav_Flat_Background_Light", [] { return clavBackground(kClavLight); });
    add(
        "Clav_Flat_Knob",
        [] {
            return knobStrip(60, QColor(30, 26, 22), QColor(8, 6, 4), QColor(240, 236, 226),
                             QColor(250, 220, 160));
        },
        kStripFrames);
    add("Clav_Flat_MuteSlider", [] { return thumb(16, 28, QColor(200, 196, 186), false); });
    const std::pair<const char*, QColor> tones[] = {{"Presence", QColor(196, 40, 36)},
                                                    {"Treble", QColor(224, 220, 206)},
                                                    {"Medium", QColor(224, 220, 206)},
                                                    {"Bass", QColor(196, 40, 36)}};
    for (const auto& tone : tones) {
        // A copy of the colour, so the lambda stored below does not depend on the local `tones`
        // array, which is gone when the picture is drawn.
        const QColor face = tone.second;
        for (bool on : {false, true})
            add(std::string("Clav_Flat_") + tone.first + "Switch" + (on ? "_On" : "_Off"),
                [face, on] { return rocker(on, face, "", ""); });
    }
    // The picture is named after the letter that is lit. C is on the lower half, so C means the
    // lower half pressed (true) and D the upper; the A / B switch works the same way with A below.
    add("Clav_Flat_CDSwitch_C", [] { return rocker(true, QColor(40, 40, 44), "D", "C"); });
    add("Clav_Flat_CDSwitch_D", [] { return rocker(false, QColor(40, 40, 44), "D", "C"); });
    add("Clav_Flat_ABSwitch_A", [] { return rocker(true, QColor(40, 40, 44), "B", "A"); });
    add("Clav_Flat_ABSwitch_B", [] { return rocker(false, QColor(40, 40, 44), "B", "A"); });
    // Synthesizer (its plate, knobs and wheels are the plug-in's, below).
    for (bool plus : {false, true})
        for (bool down : {false, true})
            add(std::string("VA_Flat_Button_Octave_") + (plus ? "Plus" : "Minus") + (down ? "_Down" : ""),
                [plus, down] {
                    // The width of 31.33 points is not a whole number of pixels; canvas() rounds
                    // the picture to 63 x 64.
                    return stepButton(94.0 / 3.0, 32, plus, down, QColor(60, 68, 80), QColor(160, 206, 232));
                });
    // Sample instrument.
    add("Multi_Flat_Background", multiBackground);
    add("Multi_Flat_OctaveButton_Up", [] { return plainButton(24, 20, false, QColor(70, 76, 92)); });
    add("Multi_Flat_OctaveButton_Down", [] { return plainButton(24, 20, true, QColor(70, 76, 92)); });
    // Organ.
    add("Organ_Flat_Background", organBackground);
    add(
        "Organ_Flat_Knob",
        [] {
            return knobStrip(58, QColor(24, 20, 18), QColor(6, 6, 6), QColor(240, 232, 214),
                             QColor(200, 120, 60));
        },
        kStripFrames);
    // The index is the position number of rotary(), so Stop has to come first.
    const char* rotations[] = {"Stop", "Slow", "Fast"};
    for (int i = 0; i < 3; ++i)
        add(std::string("Organ_Flat_RotationSwitch_") + rotations[i], [i] { return rotary(i); });
    // Off is the raised lever and On the lowered one, the reverse of what the true and false might
    // suggest.
    add("Organ_Flat_Vibrato_Switch_Off", [] { return lever(55.5, 118, true, QColor(40, 34, 30)); });
    add("Organ_Flat_Vibrato_Switch_On", [] { return lever(55.5, 118, false, QColor(40, 34, 30)); });
    // The order must match the angle table in selector(), which receives the index.
    const char* positions[] = {"V1", "C1", "V2", "C2", "V3", "C3"};
    for (int i = 0; i < 6; ++i)
        add(std::string("Organ_Flat_Vibrato_Knob_") + positions[i], [i] { return selector(i); });
    for (bool plus : {false, true})
        for (bool down : {false, true})
            add(std::string("Organ_Flat_Variation_") + (plus ? "Plus" : "Minus") + "_Button" +
                    (down ? "_Down" : "_Up"),
                [plus, down] {
                    return stepButton(24, 18, plus, down, QColor(60, 40, 26), QColor(230, 231, 225));
                });
    // Sample instrument (its knobs are the shared "Multi_Flat_Knob") and synthesizer.
    add("Samplei_Flat_Background", sampleBackground);
    add("VA_Flat_Background", synthBackground);
    // Frames of whole pixels: the knobs (37.3 points) and the wheels (16.7 x 119.3) draw them scaled.
    const double vaKnob = 38;
    // The four synthesizer knobs share their size and arc colour and differ in cap and rim; the
    // white one also takes a dark pointer, as a white one would vanish on its cap.
    add(
        "VA_Flat_Knob_Blue",
        [=] {
            return knobStrip(vaKnob, QColor(40, 110, 170), QColor(14, 40, 70), QColor(250, 250, 250),
                             QColor(34, 118, 161));
        },
        kStripFrames);
    add(
        "VA_Flat_Knob_Red",
        [=] {
            return knobStrip(vaKnob, QColor(190, 54, 44), QColor(70, 16, 12), QColor(250, 250, 250),
                             QColor(34, 118, 161));
        },
        kStripFrames);
    add(
        "VA_Flat_Knob_Black",
        [=] {
            return knobStrip(vaKnob, QColor(34, 36, 40), QColor(6, 6, 8), QColor(250, 250, 250),
                             QColor(34, 118, 161));
        },
        kStripFrames);
    add(
        "VA_Flat_Knob_White",
        [=] {
            return knobStrip(vaKnob, QColor(236, 238, 242), QColor(120, 126, 134), QColor(30, 34, 40),
                             QColor(34, 118, 161));
        },
        kStripFrames);
    // Each frame is 34 x 240 pixels, which makes the whole strip 30720 pixels high.
    add(
        "VA_Flat_Wheel", [] { return wheelStrip(17, 120); }, kStripFrames);
    return l;
}

} // namespace orvane::tools::uiassets
