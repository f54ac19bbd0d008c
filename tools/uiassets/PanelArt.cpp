/*
 * Builds the lists of named panel pictures, pairing each name with a closure that paints the
 * picture only when called. The closures go through a small set of painters for bodies, knobs,
 * switches, buttons, plates and wheels, which take their colours and sizes as arguments. Most of
 * them double the canvas and scale the painter by 2, so their coordinates are design points; knob
 * and wheelStrip work at one pixel per point. Film strips stack their frames downwards, with step
 * 0 at the top. The legend tables are objects of this file built at start-up, so no picture may be
 * drawn from another file's static initialisers.
 */
#include "tools/uiassets/PanelArt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

namespace orvane::tools::uiassets {

namespace {

// Frames in a film strip. Positions are computed as i / (kSteps - 1), that is i / 127, so that the
// first and last frames reach the two ends of the travel exactly.
constexpr int kSteps = 128;

// Takes pixels, not points, so painters at scale 2 pass doubled sizes. The fill is needed because
// a new QImage holds undefined pixels, and much of the art leaves parts of its frame unpainted.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    platform::ui::applyImageDpi(image);
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to a painter and not to the image, so each painter opened on a picture needs
// this again, even when the picture was drawn smoothly before.
void smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

QFont font(const char* name, double px) {
    return platform::ui::Font::named(name, px).toQFont();
}

// Lettering printed on a panel, in design points (the pictures are drawn at scale 2).
struct Legend {
    // The box the text is centred in, so a legend is moved by its box and not by a baseline.
    double x, y, w, h;
    const char* text;
    double size;
};

// The colours of one panel face.
struct Face {
    QColor top, bottom; // the face's gradient
    // Darker shades of this colour also make the lower edge of the face and the cheeks at both
    // ends.
    QColor rim;         // the cheek strip along the top
    QColor ink;         // lettering
    QColor well;        // the recess behind the keyboard
};

// A panel body in its 1224 x 705 design space: the face with a lip above the keyboard well, printed
// legends and the maker's plate.
// `faceBottom`: where the face ends and the keyboard's well begins (a face whose lowest controls reach
// further down is made deeper, so that they stand on it).
QImage panelBody(const Face& f, const std::vector<Legend>& legends, const char* title, QRectF nameWindow = {},
                 double faceBottom = 470) {
    // Design points to pixels. Everything below is laid out in points; only the canvas size is in
    // pixels.
    constexpr double s = 2;
    QImage image = canvas(1224 * 2, 705 * 2);
    QPainter p(&image);
    smooth(p);
    p.scale(s, s);
    // The face starts at y 250, and this function leaves the rows above it transparent. Both
    // gradients are tied to faceBottom, so a deeper face stretches its shading and shortens the
    // well: 470 leaves a well of 235 points, 482 one of 223.
    QLinearGradient face(0, 250, 0, faceBottom);
    face.setColorAt(0, f.top);
    face.setColorAt(1, f.bottom);
    p.fillRect(QRectF(0, 250, 1224, faceBottom - 250), face);
    p.fillRect(QRectF(0, 250, 1224, 6), f.rim);
    p.fillRect(QRectF(0, faceBottom - 6, 1224, 6), f.rim.darker(140));
    QLinearGradient well(0, faceBottom, 0, 705);
    well.setColorAt(0, f.well);
    well.setColorAt(1, f.well.darker(170));
    p.fillRect(QRectF(0, faceBottom, 1224, 705 - faceBottom), well);
    // Cheeks at both ends.
    p.fillRect(QRectF(100, 256, 40, 449), f.rim.darker(115));
    // Mirrors the left cheek: 1224 - 1124 = 100. Both cheeks end at 256 + 449 = 705, the bottom of
    // the picture, and are painted after the face and the well because they cross both.
    p.fillRect(QRectF(1084, 256, 40, 449), f.rim.darker(115));
    // The window behind the variation name: a lit ivory display set into the face.
    if (!nameWindow.isEmpty()) {
        p.setPen(QPen(QColor(0, 0, 0, 180), 1.5));
        QLinearGradient lit(0, nameWindow.top(), 0, nameWindow.bottom());
        lit.setColorAt(0, QColor(246, 240, 222));
        lit.setColorAt(1, QColor(214, 204, 178));
        p.setBrush(lit);
        // The window is widened by 4 points on either side and trimmed by 2 at top and bottom. The
        // organ's 94 x 36 rectangle at (906, 330) is thus drawn as 102 x 32 at (902, 332).
        p.drawRoundedRect(nameWindow.adjusted(-4, 2, 4, -2), 3, 3);
    }
    // This has to follow the window, which leaves its own dark outline pen set.
    p.setPen(f.ink);
    for (const Legend& l : legends) {
        p.setFont(font("HelveticaNeue-Bold", l.size));
        p.drawText(QRectF(l.x, l.y, l.w, l.h), Qt::AlignCenter, QString::fromUtf8(l.text));
    }
    // The title always takes the same place at the top left of the face. An empty title draws
    // nothing, which is what lets the sample instrument print its EDIT legend in the same area.
    p.setFont(font("Cochin", 26));
    p.drawText(QRectF(150, 262, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(title));
    return image;
}

// A knob film strip: a skirted cap with a pointer over a 300-degree sweep, one frame per step, drawn at
// scale 1 with flat fills and a lit crescent so that the 128 frames stay small.
QImage knob(int points, QColor cap, QColor skirt, QColor pointer) {
    // Frames are square, so a knob of 56 points gives a strip 56 pixels wide and 56 * 128 = 7168
    // high.
    const int px = points;
    QImage image = canvas(px, px * kSteps);
    QPainter p(&image);
    smooth(p);
    for (int i = 0; i < kSteps; ++i) {
        // The centre of frame i: for 56 pixels, 28 in frame 0 and 84 in frame 1. The skirt's
        // radius of 0.44 and half its outline, 0.01, stay below half a frame, so no frame paints
        // into its neighbour.
        const double cx = px / 2.0, cy = px * (i + 0.5);
        const double r = px * 0.44;
        p.setPen(QPen(QColor(0, 0, 0, 160), px * 0.02));
        p.setBrush(skirt);
        p.drawEllipse(QPointF(cx, cy), r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(skirt.lighter(135));
        // Qt counts pie angles in sixteenths of a degree, anticlockwise from 3 o'clock, so this
        // wedge runs from 60 to 150 degrees. The cap painted next covers its inner part and leaves
        // only the crescent between 0.68 and 0.9 of the radius.
        p.drawPie(QRectF(cx - r * 0.9, cy - r * 0.9, r * 1.8, r * 1.8), 60 * 16, 90 * 16);
        p.setBrush(cap);
        p.drawEllipse(QPointF(cx, cy), r * 0.68, r * 0.68);
        p.setBrush(cap.lighter(125));
        p.drawEllipse(QPointF(cx - r * 0.15, cy - r * 0.2), r * 0.38, r * 0.3);
        // With y pointing down, angles grow clockwise. Step 0 is at 120 degrees (7 o'clock) and
        // step 127 at 420, which is 60 degrees (5 o'clock). Straight up, 270 degrees, falls
        // between steps 63 and 64.
        const double a = (120.0 + 300.0 * i / (kSteps - 1)) * M_PI / 180.0;
        p.setPen(QPen(pointer, px * 0.07, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cx + std::cos(a) * r * 0.3, cy + std::sin(a) * r * 0.3),
                   QPointF(cx + std::cos(a) * r * 0.92, cy + std::sin(a) * r * 0.92));
    }
    return image;
}

// A rocker or lever switch seen from the front: `down` lights the lower half.
QImage rocker(int w, int h, bool down, QColor body, QColor lit, const char* label) {
    QImage image = canvas(w * 2, h * 2);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.5));
    p.setBrush(body.darker(160));
    p.drawRoundedRect(QRectF(3, 3, w - 6, h - 6), 4, 4);
    // The two halves meet at h / 2, kept as a double for odd heights. The inset below takes 4
    // points off every side, so a switch must be more than 28 points high for it to have any area;
    // the lowest one drawn here is 38.
    const QRectF upper(6, 6, w - 12, h / 2.0 - 6), lower(6, h / 2.0, w - 12, h / 2.0 - 6);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, body.lighter(down ? 110 : 150));
    g.setColorAt(1, body.darker(down ? 100 : 130));
    p.setBrush(g);
    // The raised plate lies in the lower half when `down` is set and in the upper half otherwise.
    // The opposite half gets the inset, which shows the `lit` colour only when `down` is set and a
    // dark shade of the body when it is not.
    p.drawRoundedRect(down ? lower : upper, 3, 3);
    p.setBrush(down ? lit : body.darker(130));
    p.drawRoundedRect(down ? upper.adjusted(4, 4, -4, -4) : lower.adjusted(4, 4, -4, -4), 2, 2);
    // A null label leaves the plate blank, as on the tone switches. With a label, the text follows
    // the plate into its half. The size is a quarter of the width up to 11, so the 49 and 56 point
    // switches both get 11 and only widths under 44 get less.
    if (label) {
        p.setPen(QColor(20, 20, 20));
        p.setFont(font("HelveticaNeue-Bold", std::min(11.0, w / 4.0)));
        p.drawText(down ? lower : upper, Qt::AlignCenter, QString::fromUtf8(label));
    }
    return image;
}

// The organ's rotary switch: a slot with the lever in one of three places.
QImage rotarySwitch(int position) {
    // 130 x 39 points, as wide as the box of the organ legend that names the three places.
    QImage image = canvas(260, 78);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    p.setPen(QPen(QColor(0, 0, 0), 1.5));
    p.setBrush(QColor(22, 18, 14));
    p.drawRoundedRect(QRectF(4, 14, 122, 11), 5, 5);
    // Position 0 is the middle, 1 the left and 2, like any other value, the right. The 28-point
    // lever then covers 51 to 79, 8 to 36 or 94 to 122, inside the slot's 4 to 126.
    const double x = position == 0 ? 65 : position == 1 ? 22 : 108;
    // The gradient is placed relative to the lever, so its shading looks the same in all three
    // positions.
    QLinearGradient g(x - 14, 0, x + 14, 0);
    g.setColorAt(0, QColor(236, 232, 220));
    g.setColorAt(1, QColor(170, 160, 140));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(x - 14, 3, 28, 33), 5, 5);
    return image;
}

// The organ's vibrato/chorus dial pointing at one of six sectors (V1 at 4 o'clock, then clockwise).
QImage selectorDial(int position) {
    QImage image = canvas(120, 124);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    const QPointF c(30, 31);
    // The gradient's centre is up and to the left of the dial's, which puts the highlight there.
    QRadialGradient g(c.x() - 6, c.y() - 8, 30);
    g.setColorAt(0, QColor(70, 60, 52));
    g.setColorAt(1, QColor(14, 12, 10));
    p.setPen(QPen(QColor(0, 0, 0), 1.5));
    p.setBrush(g);
    p.drawEllipse(c, 19, 19);
    // The last position gives 14, which needs no wrapping because sine and cosine repeat: 14 * 30
    // - 90 = 330 degrees, the same direction as 2 o'clock. Position 4 gives 12 and 270 degrees,
    // straight up.
    const double clock = 4 + 2 * position; // 4, 6, 8, 10, 12, 2 o'clock
    const double a = (clock * 30.0 - 90.0) * M_PI / 180.0;
    p.setPen(QPen(QColor(240, 236, 226), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(std::cos(a) * 6, std::sin(a) * 6),
               c + QPointF(std::cos(a) * 17, std::sin(a) * 17));
    return image;
}

// A small push button with a sign or an arrow.
QImage pushButton(int w, int h, const char* sign, bool pressed, QColor body) {
    QImage image = canvas(w * 2, h * 2);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    // Pressing reverses the light: the top becomes the darker end, and the sign moves down by one
    // point. An empty sign gives a bare cap, used for the fader thumb and the tremolo button.
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, pressed ? body.darker(130) : body.lighter(130));
    g.setColorAt(1, pressed ? body : body.darker(120));
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 3, 3);
    p.setPen(QColor(20, 20, 20));
    p.setFont(font("HelveticaNeue-Bold", h * 0.6));
    p.drawText(QRectF(0, pressed ? 1 : 0, w, h), Qt::AlignCenter, QString::fromUtf8(sign));
    return image;
}

// The maker's plate: the word drawn in a serif face.
QImage logoPlate(int w, int h, const std::string& word, QColor ink, QColor plate) {
    QImage image = canvas(w * 2, h * 2);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    p.setPen(Qt::NoPen);
    // A plate colour with zero alpha paints nothing, so the word alone is left to stand on the
    // panel behind it.
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    p.setPen(ink);
    // The size follows the height only, 18.6 for a plate 30 high, and is not reduced for long
    // words. A longer word therefore needs a wider plate, the more so with the letter spacing
    // widened to 115 percent.
    QFont f = font("Cochin", h * 0.62);
    f.setLetterSpacing(QFont::PercentageSpacing, 115);
    p.setFont(f);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QString::fromStdString(word));
    return image;
}

// The clav's oblique mute fader: the cap slides up its slanted slot with the step.
QImage obliqueFader(int w = 35, int h = 140) {
    // Unlike the knob and wheel strips this one is drawn at scale 2, so a frame takes w * 2 by h *
    // 2 pixels. In the loop, `top` is the start of the frame in points.
    QImage image = canvas(w * 2, h * 2 * kSteps);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    for (int i = 0; i < kSteps; ++i) {
        const double top = h * i;
        const double f = double(i) / (kSteps - 1);
        QPainterPath slot;
        // The slot doubles in width from 0.12 of the frame at the top to 0.24 at the bottom, which
        // makes it seem to recede.
        slot.moveTo(w * 0.44, top + 10);
        slot.lineTo(w * 0.56, top + 10);
        slot.lineTo(w * 0.62, top + h - 10);
        slot.lineTo(w * 0.38, top + h - 10);
        slot.closeSubpath();
        p.fillPath(slot, QColor(18, 12, 8));
        // Step 0 is the lowest place. For h = 140 the cap's top edge goes from 112 at step 0 to 12
        // at step 127, and with its 16 points of height the cap stays within the slot's 10 to 130.
        const double y = top + 12 + (1.0 - f) * (h - 40);
        // The cap narrows as it rises, in keeping with the slot: 0.9 of the width at step 0 and
        // 0.72 at the last step, or 31.5 and 25.2 points for a width of 35.
        const double cw = w * (0.72 + 0.18 * (1.0 - f));
        QLinearGradient cap(0, y, 0, y + 16);
        cap.setColorAt(0, QColor(236, 230, 216));
        cap.setColorAt(1, QColor(140, 130, 112));
        p.fillRect(QRectF((w - cw) / 2, y, cw, 16), cap);
        p.fillRect(QRectF((w - cw) / 2, y + 7, cw, 2), QColor(30, 20, 10));
    }
    return image;
}

const Face sm_organFace{QColor(122, 67, 31), QColor(74, 38, 16), QColor(40, 24, 14), QColor(236, 228, 210),
                        QColor(26, 16, 10)};
const Face sm_pianoFace{QColor(30, 30, 32), QColor(8, 8, 8), QColor(50, 40, 26), QColor(217, 176, 106),
                        QColor(14, 12, 10)};
const Face sm_clavDark{QColor(180, 107, 52), QColor(120, 64, 28), QColor(30, 30, 30), QColor(30, 30, 30),
                       QColor(24, 20, 16)};
// Both clav faces are printed with sm_clavLegends, so moving a legend there moves it on the dark
// and the light panel alike.
const Face sm_clavLight{QColor(226, 214, 190), QColor(186, 170, 140), QColor(90, 80, 64), QColor(40, 34, 26),
                        QColor(60, 52, 40)};

const Face sm_multiFace{QColor(58, 62, 74), QColor(30, 32, 40), QColor(20, 22, 28), QColor(150, 200, 230),
                        QColor(14, 14, 18)};
const std::vector<Legend> sm_multiLegends{
    {780, 440, 72, 14, "ATTACK", 10},
    {865, 440, 72, 14, "RELEASE", 10},
    {950, 440, 72, 14, "LEVEL", 10},
    {230, 262, 220, 16, "EDIT", 10},
};
// The first entry is a single string whose spaces put the three words over the lever's places,
// left, middle and right; changing its size or spacing shifts them. The six V and C legends stand
// round the dial where selectorDial points for the pictures of those names, with V3 at the top and
// C1 at the bottom.
const std::vector<Legend> sm_organLegends{
    {262, 314, 130, 16, "SLOW   STOP   FAST", 10},
    {262, 400, 130, 16, "ROTARY", 11},
    {436, 302, 86, 16, "VIBRATO", 10},
    {548, 300, 101, 16, "V3", 9},
    {604, 320, 50, 14, "C3", 9},
    {604, 392, 50, 14, "V1", 9},
    {548, 410, 101, 14, "C1", 9},
    {544, 392, 50, 14, "V2", 9},
    {544, 320, 50, 14, "C2", 9},
    {548, 424, 101, 16, "CHORUS", 10},
    {690, 398, 75, 16, "DRIVE", 11},
    {785, 398, 75, 16, "LEVEL", 11},
    {906, 312, 94, 16, "VARIATION", 10},
};
// EQUALIZER heads the three knobs below it: its box is centred on 305 + 125 = 430, and MID's on
// 392 + 37.5 = 429.5.
const std::vector<Legend> sm_pianoLegends{
    {305, 352, 250, 16, "EQUALIZER", 11}, {315, 440, 75, 14, "LOW", 10},
    {392, 440, 75, 14, "MID", 10},        {470, 440, 75, 14, "HIGH", 10},
    {682, 440, 75, 14, "RELEASE", 10},    {760, 440, 75, 14, "DAMPER", 10},
    {840, 440, 75, 14, "LEVEL", 10},      {200, 372, 104, 16, "VARIATION", 10},
};
const Face sm_epFace{QColor(214, 215, 218), QColor(170, 171, 176), QColor(60, 60, 64), QColor(40, 40, 40),
                     QColor(20, 20, 22)};
const std::vector<Legend> sm_epLegends{
    {300, 446, 80, 14, "RELEASE", 9},
    {389, 342, 160, 14, "EQ HIGH / LOW", 9},
    {560, 426, 80, 14, "DEPTH", 9},
    {657, 426, 80, 14, "SPEED", 9},
    {532, 450, 46, 12, "TREMOLO", 6.5},
    {714, 434, 38, 14, "AMP", 9},
    {796, 426, 80, 14, "DRIVE", 9},
    {890, 426, 80, 14, "LEVEL", 9},
    // Each under its tremolo LED (20 points wide at x 612, 640 and 675), clear of the knobs' names above.
    {608, 464, 28, 10, "OFF", 7},
    {640, 464, 20, 10, "1", 7},
    {675, 464, 20, 10, "2", 7},
};

// The 3D electric piano's face with the two EQ faders' slots.
QImage electricPianoBody() {
    // The low fader's thumb and the key-off switch reach down to y 476: the face goes down to the
    // keyboard's top edge, its rim behind the keyboard.
    QImage image = panelBody(sm_epFace, sm_epLegends, "Electric Piano", QRectF(254, 348, 59, 36), 482);
    // A new painter starts without the scale panelBody used, so the hints and the scale are set
    // again before drawing in design points.
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    p.setPen(Qt::NoPen);
    // Each slot is 4 points thick and centred on its y. The thumb is a separate picture 44 points
    // high, so on the lower slot it reaches 453.5 + 22 = 475.5, inside the face that ends at 482.
    p.setBrush(QColor(40, 40, 44));
    for (double y : {390.5, 453.5})
        p.drawRoundedRect(QRectF(404, y - 2, 126, 4), 2, 2);
    return image;
}

// The app's flat electric piano: a plate of 736 x 260 points with the legends where its controls stand.
QImage electricPianoFlatBody() {
    QImage image = canvas(736 * 2, 260 * 2);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    QPainterPath body;
    // The plate leaves 8 points free at the left, right and bottom and 40 at the top, where the
    // picture stays transparent.
    body.addRoundedRect(QRectF(8, 40, 720, 212), 10, 10);
    QLinearGradient g(0, 40, 0, 252);
    g.setColorAt(0, QColor(214, 215, 218));
    g.setColorAt(1, QColor(176, 177, 182));
    p.fillPath(body, g);
    p.setPen(QPen(QColor(90, 92, 98), 1.5));
    p.drawPath(body);
    p.fillRect(QRectF(20, 48, 696, 2), QColor(90, 92, 98));
    p.setPen(Qt::NoPen);
    // The slots are 126 points long and start 8 after each x, so 296 gives 304 to 430. Their
    // centre, 367, is also that of the EQ LOW legend's box, 296 + 71; EQ HIGH is placed the same
    // way at 445.
    p.setBrush(QColor(40, 40, 44));
    for (double x : {296.0, 445.0})
        p.drawRoundedRect(QRectF(x + 8, 78, 126, 4), 2, 2);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(QColor(250, 250, 246));
    p.drawRoundedRect(QRectF(134, 60, 78, 30), 3, 3);
    p.setPen(QColor(40, 40, 40));
    p.setFont(font("HelveticaNeue-Bold", 8));
    const std::vector<Legend> legends{
        {296, 104, 142, 12, "EQ LOW", 8},  {445, 104, 142, 12, "EQ HIGH", 8},
        {139, 188, 80, 12, "RELEASE", 8},  {236, 188, 80, 12, "DEPTH", 8},
        {315, 188, 80, 12, "SPEED", 8},    {466, 188, 80, 12, "DRIVE", 8},
        {569, 188, 80, 12, "LEVEL", 8},    {190, 205, 46, 12, "TREMOLO", 6.5},
        {428, 196, 38, 12, "AMP", 8},      {275, 222, 20, 10, "OFF", 6},
        {300, 222, 30, 10, "1", 6.5},      {339, 222, 30, 10, "2", 6.5},
        {138, 48, 70, 12, "VARIATION", 7},
    };
    for (const Legend& l : legends)
        p.drawText(QRectF(l.x, l.y, l.w, l.h), Qt::AlignCenter, QString::fromUtf8(l.text));
    p.setFont(font("HelveticaNeue-Bold", 11));
    // The box ends at 560 + 156 = 716, in line with the right end of the rule along the top, 20 +
    // 696.
    p.drawText(QRectF(560, 226, 156, 18), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("ELECTRIC PIANO"));
    return image;
}
// The two boxes meet at x 210, the middle of the wheels' recess that synthBody draws from 158 to
// 262, so each word is centred on its half.
const std::vector<Legend> sm_synthLegends{{156, 486, 54, 14, "PITCH", 9}, {210, 486, 54, 14, "MOD", 9}};

// The widths of the first six boxes are those of the switch pictures below: 53, 42, 42 and 53 for
// the tone switches and 49 for both pickup switches. A switch that changes its width needs its
// legend changed with it.
const std::vector<Legend> sm_clavLegends{
    {287, 400, 53, 14, "BRILL", 9},  {334, 400, 42, 14, "TREB", 9},   {371, 400, 42, 14, "MED", 9},
    {408, 400, 53, 14, "SOFT", 9},   {487, 400, 49, 14, "C / D", 9},  {535, 400, 49, 14, "A / B", 9},
    {641, 390, 85, 14, "NOISE", 10}, {764, 390, 85, 14, "LEVEL", 10}, {890, 416, 55, 14, "MUTE", 10},
};

// An LED seen from the front, lit or dark.
QImage ledLight(int points, bool lit, QColor colour) {
    QImage image = canvas(points * 2, points * 2);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    const QPointF c(points / 2.0, points / 2.0);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(c, points * 0.4, points * 0.4);
    // The gradient is centred up and to the left for a highlight. The dark state comes from the
    // same colour at a third and a quarter of its brightness, so an unlit red LED still looks
    // faintly red.
    QRadialGradient g(c.x() - 1.5, c.y() - 1.5, points * 0.32);
    g.setColorAt(0, lit ? colour.lighter(170) : colour.darker(300));
    g.setColorAt(1, lit ? colour : colour.darker(400));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, points * 0.3, points * 0.3);
    return image;
}

// A body for the synthesizer: a deep face that holds three rows of knobs and the wheels' well.
QImage synthBody(const std::vector<Legend>& legends) {
    // Has the canvas size of panelBody but its own fixed layout: the face begins at 205 instead of
    // 250 and ends at 530. The well and the cheeks carry on to 705, so the four heights must be
    // changed together.
    QImage image = canvas(1224 * 2, 705 * 2);
    QPainter p(&image);
    smooth(p);
    p.scale(2, 2);
    QLinearGradient face(0, 205, 0, 530);
    face.setColorAt(0, QColor(58, 62, 70));
    face.setColorAt(1, QColor(24, 26, 30));
    p.fillRect(QRectF(0, 205, 1224, 325), face);
    p.fillRect(QRectF(0, 205, 1224, 6), QColor(90, 96, 108));
    p.fillRect(QRectF(0, 524, 1224, 6), QColor(14, 14, 16));
    QLinearGradient well(0, 530, 0, 705);
    well.setColorAt(0, QColor(20, 20, 24));
    well.setColorAt(1, QColor(6, 6, 8));
    p.fillRect(QRectF(0, 530, 1224, 175), well);
    p.fillRect(QRectF(100, 211, 40, 494), QColor(36, 38, 44));
    p.fillRect(QRectF(1084, 211, 40, 494), QColor(36, 38, 44));
    // The wheels' recess.
    p.setPen(QPen(QColor(0, 0, 0), 1.5));
    // The recess is painted before the legends because their boxes begin at 486, just above its
    // lower edge at 488.
    p.setBrush(QColor(12, 12, 14));
    p.drawRoundedRect(QRectF(158, 316, 104, 172), 6, 6);
    p.setPen(QColor(55, 115, 153));
    for (const Legend& l : legends) {
        p.setFont(font("HelveticaNeue-Bold", l.size));
        p.drawText(QRectF(l.x, l.y, l.w, l.h), Qt::AlignCenter, QString::fromUtf8(l.text));
    }
    p.setFont(font("HelveticaNeue-Bold", 22));
    p.setPen(QColor(200, 210, 224));
    p.drawText(QRectF(700, 222, 380, 34), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("ANALOG SYNTHESIZER"));
    return image;
}

// A pitch or modulation wheel seen from above, its ribs rolling with the step (scale 1).
QImage wheelStrip() {
    constexpr int w = 38, h = 171;
    QImage image = canvas(w, h * kSteps);
    QPainter p(&image);
    smooth(p);
    for (int i = 0; i < kSteps; ++i) {
        const double top = h * i;
        // The shading runs across the wheel only, so the same coordinates serve every frame.
        QLinearGradient g(0, 0, w, 0);
        g.setColorAt(0, QColor(20, 20, 22));
        g.setColorAt(0.5, QColor(70, 72, 78));
        g.setColorAt(1, QColor(20, 20, 22));
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(4, top + 6, w - 8, h - 12), g);
        // Over the strip the ribs move up by 24 points, three times their spacing of 8. Only the
        // remainder matters for drawing them, so steps 0 and 127 show the same rib pattern and
        // differ by the marker alone. One step moves the ribs by 24 / 127, about 0.19.
        const double shift = (1.0 - double(i) / (kSteps - 1)) * 24.0;
        p.setPen(QPen(QColor(12, 12, 14), 1.5));
        for (double y = 8 + std::fmod(shift, 8.0); y < h - 8; y += 8)
            p.drawLine(QPointF(6, top + y), QPointF(w - 6, top + y));
        // The marker line travels with the wheel.
        const double m = 14 + (1.0 - double(i) / (kSteps - 1)) * (h - 28);
        // The marker goes from 157 at step 0 up to 14 at step 127, in the same direction as the
        // ribs. It is drawn after them so that no rib crosses it.
        p.setPen(QPen(QColor(230, 232, 236), 2.5));
        p.drawLine(QPointF(6, top + m), QPointF(w - 6, top + m));
    }
    return image;
}

// Appends four pictures, left and right in the raised and then the pressed state, with names such
// as Organ_Octave_Button_Left_Up. The closures capture by value because they run after this
// function has returned and its arguments are gone.
void octaveButtons(std::vector<NamedPicture>& l, const std::string& prefix, int w, int h, QColor body) {
    for (bool pressed : {false, true}) {
        const char* state = pressed ? "Down" : "Up";
        l.push_back({prefix + "_Octave_Button_Left_" + state,
                     [=] { return pushButton(w, h, "\u25C0", pressed, body); }});
        l.push_back({prefix + "_Octave_Button_Right_" + state,
                     [=] { return pushButton(w, h, "\u25B6", pressed, body); }});
    }
}

} // namespace

// Returns names and closures only; nothing is painted here. What a closure uses must therefore be
// copied into it or live as long as the program, as the file's tables and string literals do.
std::vector<NamedPicture> panelPictures() {
    std::vector<NamedPicture> l;
    // Organ.
    l.push_back({"Organ_Background_Universal", [] {
                     return panelBody(sm_organFace, sm_organLegends, "Tonewheel Organ",
                                      QRectF(906, 330, 94, 36));
                 }});
    const QColor organBody(236, 232, 220);
    for (int i = 0; i < 3; ++i) {
        // The order is that of rotarySwitch's positions, in which 0 is the middle, and not the
        // left-to-right order printed on the panel.
        static const char* names[] = {"Stop", "Slow", "Fast"};
        l.push_back({std::string("Organ_Rotation_Switch_") + names[i], [i] { return rotarySwitch(i); }});
    }
    l.push_back({"Organ_Vibrato_Switch_Off",
                 [=] { return rocker(56, 106, false, organBody, QColor(230, 60, 40), "OFF"); }});
    l.push_back({"Organ_Vibrato_Switch_On",
                 [=] { return rocker(56, 106, true, organBody, QColor(230, 60, 40), "ON"); }});
    // The order must match selectorDial, which steps clockwise by two hours from 4 o'clock;
    // swapping two names would make the dial point at the wrong legend.
    static const char* dial[] = {"V1", "C1", "V2", "C2", "V3", "C3"};
    for (int i = 0; i < 6; ++i)
        l.push_back({std::string("Organ_Vibrato_Knob_") + dial[i], [i] { return selectorDial(i); }});
    l.push_back({"Organ_Overdrive_Knob",
                 [] { return knob(55, QColor(28, 22, 18), QColor(60, 46, 36), QColor(236, 228, 210)); }});
    l.push_back({"Organ_Instrument_Knob",
                 [] { return knob(55, QColor(28, 22, 18), QColor(60, 46, 36), QColor(236, 228, 210)); }});
    for (bool pressed : {false, true}) {
        const char* state = pressed ? "Down" : "Up";
        l.push_back({std::string("Organ_Variation_Minus_Button_") + state,
                     [=] { return pushButton(37, 26, "\u2212", pressed, organBody); }});
        l.push_back({std::string("Organ_Variation_Plus_Button_") + state,
                     [=] { return pushButton(37, 26, "+", pressed, organBody); }});
    }
    octaveButtons(l, "Organ", 26, 20, organBody);
    l.push_back({"Organ_VESK_Logo",
                 [] { return logoPlate(123, 30, "VESK", QColor(236, 228, 210), QColor(30, 18, 10)); }});
    l.push_back({"Organ_TARNWELL_Logo",
                 [] { return logoPlate(123, 30, "TARNWELL", QColor(220, 190, 120), QColor(30, 18, 10)); }});
    // Acoustic piano.
    l.push_back({"AP_Background_Universal", [] {
                     return panelBody(sm_pianoFace, sm_pianoLegends, "Grand Piano", QRectF(212, 393, 80, 36));
                 }});
    // All six names share one drawing, so a change of colour or size here changes every knob of
    // the piano.
    for (const char* name : {"AP_EQ_Low_Knob", "AP_EQ_Mid_Knob", "AP_EQ_High_Knob", "AP_Release_Time_Knob",
                             "AP_Damper_Resonance_Knob", "AP_Instrument_Level_Knob"})
        l.push_back(
            {name, [] { return knob(56, QColor(16, 16, 16), QColor(120, 100, 60), QColor(217, 176, 106)); }});
    const QColor pianoBody(60, 56, 50);
    for (bool pressed : {false, true}) {
        const char* state = pressed ? "Down" : "Up";
        l.push_back({std::string("AP_Variation_Button_Minus_") + state,
                     [=] { return pushButton(31, 24, "\u2212", pressed, QColor(217, 176, 106)); }});
        l.push_back({std::string("AP_Variation_Button_Plus_") + state,
                     [=] { return pushButton(31, 24, "+", pressed, QColor(217, 176, 106)); }});
    }
    octaveButtons(l, "AP", 29, 23, QColor(217, 176, 106));
    l.push_back({"AP_VESK_Logo",
                 [] { return logoPlate(132, 26, "VESK", QColor(217, 176, 106), QColor(0, 0, 0, 0)); }});
    l.push_back({"AP_ELSMERE_Logo",
                 [] { return logoPlate(132, 26, "ELSMERE", QColor(230, 214, 170), QColor(0, 0, 0, 0)); }});
    (void)pianoBody;
    // Clav.
    l.push_back({"Clav_Background_Universal", [] { return panelBody(sm_clavDark, sm_clavLegends, "Clav"); }});
    l.push_back(
        {"Clav_Background_Light_Universal", [] { return panelBody(sm_clavLight, sm_clavLegends, "Clav"); }});
    l.push_back({"Clav_Instrument_Level_Knob",
                 [] { return knob(65, QColor(24, 24, 24), QColor(70, 70, 70), QColor(240, 240, 240)); }});
    l.push_back({"Clav_Keyoff_Noise_Knob",
                 [] { return knob(65, QColor(24, 24, 24), QColor(70, 70, 70), QColor(240, 240, 240)); }});
    l.push_back({"Clav_Slider", [] { return obliqueFader(); }});
    struct Tone {
        const char* name;
        int w;
        QColor colour;
    };
    // The closures copy `t` whole, because it refers to an element of a temporary list that is
    // gone after the loop.
    for (const Tone& t :
         {Tone{"Brilliant", 53, QColor(210, 60, 50)}, Tone{"Treble", 42, QColor(230, 200, 60)},
          Tone{"Medium", 42, QColor(90, 160, 90)}, Tone{"Soft", 53, QColor(80, 120, 200)}}) {
        l.push_back({std::string("Clav_Switch_") + t.name + "_Off",
                     [t] { return rocker(t.w, 104, false, t.colour, QColor(255, 240, 200), nullptr); }});
        l.push_back({std::string("Clav_Switch_") + t.name + "_On",
                     [t] { return rocker(t.w, 104, true, t.colour, QColor(255, 240, 200), nullptr); }});
    }
    const QColor pickup(30, 30, 30);
    // For the pickup switches the label names the setting in force: C and A with the plate in the
    // lower half, D and B with it in the upper half.
    l.push_back(
        {"Clav_Switch_CD_C", [=] { return rocker(49, 104, true, QColor(200, 200, 200), pickup, "C"); }});
    l.push_back(
        {"Clav_Switch_CD_D", [=] { return rocker(49, 104, false, QColor(200, 200, 200), pickup, "D"); }});
    l.push_back(
        {"Clav_Switch_AB_A", [=] { return rocker(49, 104, true, QColor(200, 200, 200), pickup, "A"); }});
    l.push_back(
        {"Clav_Switch_AB_B", [=] { return rocker(49, 104, false, QColor(200, 200, 200), pickup, "B"); }});
    octaveButtons(l, "Clav", 28, 22, QColor(200, 200, 200));
    octaveButtons(l, "Clav_Flat", 27, 27, QColor(200, 200, 200));
    // Sample instrument: the backlit list and the edit names sit in lit windows.
    l.push_back({"Multi_Background_Universal", [] {
                     // The body is finished first and the windows are then painted over its face
                     // by a second painter.
                     QImage image = panelBody(sm_multiFace, sm_multiLegends, "");
                     QPainter p(&image);
                     smooth(p);
                     p.scale(2, 2);
                     // Sets its own pen and brush each time, since the recess drawn between the
                     // calls changes both.
                     auto lit = [&p](QRectF r) {
                         p.setPen(QPen(QColor(6, 10, 14), 2));
                         QLinearGradient g(0, r.top(), 0, r.bottom());
                         g.setColorAt(0, QColor(150, 214, 236));
                         g.setColorAt(1, QColor(96, 168, 198));
                         p.setBrush(g);
                         p.drawRoundedRect(r, 3, 3);
                     };
                     lit(QRectF(516, 296, 212, 120));
                     // The recess the source's logo sits in, cut into the lip of the face.
                     p.setPen(QPen(QColor(6, 8, 12), 1.5));
                     p.setBrush(QColor(16, 18, 24));
                     // The recess starts at 241, nine points above the face, in the part panelBody
                     // leaves transparent. At 121 x 27 it leaves 7 points at the sides and 4 above
                     // and below a logo plate of 107 x 19.
                     p.drawRoundedRect(QRectF(562, 241, 121, 27), 4, 4);
                     for (QRectF r : {QRectF(236, 281, 70, 20), QRectF(375, 281, 70, 20),
                                      QRectF(228, 366.5, 70, 20), QRectF(370, 366.5, 70, 20)})
                         lit(r);
                     return image;
                 }});
    for (int i = 1; i <= 4; ++i)
        l.push_back({"Multi_Edit" + std::to_string(i) + "_Knob", [i] {
                         // Knobs 1 and 2 get a blue skirt, 3 and 4 a grey one.
                         return knob(55, QColor(30, 32, 38),
                                     i <= 2 ? QColor(40, 90, 130) : QColor(70, 74, 84), QColor(81, 205, 255));
                     }});
    // The three sliders differ only in frame size; the cap and slot follow from it inside
    // obliqueFader.
    l.push_back({"Multi_Attack_Slider", [] { return obliqueFader(35, 172); }});
    l.push_back({"Multi_Release_Slider", [] { return obliqueFader(39, 173); }});
    l.push_back({"Multi_Instrument_Level_Slider", [] { return obliqueFader(42, 171); }});
    octaveButtons(l, "Multi", 36, 24, QColor(150, 200, 230));
    // Capturing the bare pointer is enough, as the words are string literals.
    for (const char* word : {"VESK", "QUILLON", "TAVRA"})
        l.push_back({std::string("Multi_") + word + "_Logo",
                     [word] { return logoPlate(107, 19, word, QColor(150, 214, 236), QColor(0, 0, 0, 0)); }});
    return l;
}

// Like panelPictures, but each entry also carries its number of frames.
std::vector<NamedStrip> electricAndSynthPanelPictures() {
    std::vector<NamedStrip> l;
    // The frame count is 1 unless given. It is not checked against the picture, so the entries
    // drawn by knob or wheelStrip have to pass kSteps themselves.
    auto add = [&l](std::string name, std::function<QImage()> draw, int frames = 1) {
        l.push_back({{std::move(name), std::move(draw)}, frames});
    };
    // Electric piano, 3D.
    add("Electric_Piano_Background_Universal", electricPianoBody);
    add("Electric_Piano_Flat_Background", electricPianoFlatBody);
    for (const char* name : {"EP_Release_Time_Knob", "EP_Depth_Knob", "EP_Speed_Knob", "EP_Drive_Knob",
                             "EP_Instrument_Level_Knob"})
        add(
            name, [] { return knob(56, QColor(24, 24, 26), QColor(90, 92, 98), QColor(240, 240, 240)); },
            kSteps);
    // A thumb alone in a single frame. Its slots belong to the two electric piano bodies, whereas
    // obliqueFader paints slot and cap together for each step.
    add("EP_Slider", [] { return pushButton(20, 44, "", false, QColor(40, 40, 44)); });
    const QColor epBody(110, 112, 118);
    // Narrower than its 40-point frame (drawn centred), so that the first tremolo LED, which starts
    // inside that frame, stands beside the button rather than over its end.
    add("EP_Tremolo_Button_Up", [=] { return pushButton(30, 20, "", false, epBody); });
    add("EP_Tremolo_Button_Down", [=] { return pushButton(30, 20, "", true, epBody); });
    add("EP_LED_Off", [] { return ledLight(20, false, QColor(230, 40, 30)); });
    add("EP_LED_On", [] { return ledLight(20, true, QColor(230, 40, 30)); });
    // The switches sit in the lower part of their frames, under the key-off legend.
    auto toggle = [epBody](bool down) {
        // This painter is not scaled, so its coordinates are pixels. The rocker is already drawn
        // at scale 2 and 38 * 2 = 76 high; placed at 26 it ends at 102, the bottom of the 51-point
        // frame.
        QImage image = canvas(49 * 2, 51 * 2);
        QPainter p(&image);
        p.drawImage(QPointF(0, 26), rocker(49, 38, down, epBody, QColor(240, 240, 240), nullptr));
        return image;
    };
    for (const char* name : {"EP_Keyoff_Noise_Toggle", "EP_Amp_Toggle"}) {
        add(std::string(name) + "_Down", [toggle] { return toggle(true); });
        add(std::string(name) + "_Up", [toggle] { return toggle(false); });
    }
    for (bool pressed : {false, true}) {
        const char* state = pressed ? "Down" : "Up";
        add(std::string("EP_Variation_Minus_Button_") + state,
            [=] { return pushButton(22, 20, "\u2212", pressed, epBody); });
        add(std::string("EP_Variation_Plus_Button_") + state,
            [=] { return pushButton(22, 20, "+", pressed, epBody); });
    }
    // octaveButtons fills a list of plain pictures, so they are gathered here first and then moved
    // into strips of one frame. The flat piano's and flat organ's buttons are added in the same
    // way.
    std::vector<NamedPicture> octaves;
    octaveButtons(octaves, "EP", 29, 23, epBody);
    octaveButtons(octaves, "AP_Flat", 25, 22, QColor(217, 176, 106));
    octaveButtons(octaves, "Organ_Flat", 28, 23, QColor(230, 231, 225));
    for (auto& picture : octaves)
        l.push_back({std::move(picture), 1});
    add("EP_VESK_Logo", [] { return logoPlate(197, 35, "VESK", QColor(30, 30, 30), QColor(0, 0, 0, 0)); });
    add("EP_CORVANT_Logo",
        [] { return logoPlate(197, 35, "CORVANT", QColor(120, 30, 24), QColor(0, 0, 0, 0)); });
    // Synthesizer, 3D.
    add("VA_Background_Universal", [] { return synthBody(sm_synthLegends); });
    const std::pair<const char*, QColor> caps[] = {
        {"VA_KnobWhite", QColor(230, 230, 232)}, {"VA_KnobBlue1", QColor(40, 90, 170)},
        {"VA_KnobBlue2", QColor(40, 90, 170)},   {"VA_KnobBlue3", QColor(40, 90, 170)},
        {"VA_KnobRed1", QColor(180, 40, 36)},    {"VA_KnobRed2", QColor(180, 40, 36)},
        {"VA_KnobBlack1", QColor(24, 24, 26)},   {"VA_KnobBlack2", QColor(24, 24, 26)},
        {"VA_KnobBlack3", QColor(24, 24, 26)}};
    for (const auto& entry : caps) {
        // A copy for the closure to own, since the table is local to this function.
        const QColor cap = entry.second;
        add(
            entry.first,
            [cap] {
                // The pointer contrasts with the cap. The white cap has a lightness of 231 and
                // gets a dark pointer; the blue one, (170 + 40) / 2 = 105, gets a pale one, as do
                // the red and black caps.
                return knob(51, cap, QColor(30, 30, 34),
                            cap.lightness() > 128 ? QColor(20, 20, 20) : QColor(245, 245, 245));
            },
            kSteps);
    }
    // Both wheels use the same drawing, including the marker's travel from bottom to top.
    add("VA_WheelPitch", wheelStrip, kSteps);
    add("VA_WheelMod", wheelStrip, kSteps);
    const QColor vaBody(60, 64, 72);
    // The octave buttons' frames start 1.5 points left of the width every screen shows (design x 100);
    // their pictures, drawn centred, are narrower than the frames, so the whole plate shows.
    constexpr double kVaOctaveArtWidth = 54;
    // In these four names the first Down or Up is the arrow's direction, and a further _Down marks
    // the pressed state.
    add("VA_Octave_Down", [=] { return pushButton(kVaOctaveArtWidth, 30, "\u25BC", false, vaBody); });
    add("VA_Octave_Down_Down", [=] { return pushButton(kVaOctaveArtWidth, 30, "\u25BC", true, vaBody); });
    add("VA_Octave_Up", [=] { return pushButton(kVaOctaveArtWidth, 30, "\u25B2", false, vaBody); });
    add("VA_Octave_Up_Down", [=] { return pushButton(kVaOctaveArtWidth, 30, "\u25B2", true, vaBody); });
    return l;
}

} // namespace orvane::tools::uiassets
