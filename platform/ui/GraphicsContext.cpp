#include "platform/ui/GraphicsContext.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvane::platform::ui {

namespace {
// Uses the normalised edges, so a rectangle with negative sides reaches Qt with positive ones.
QRectF q(const Rect& r) {
    return QRectF(r.minX(), r.minY(), r.width(), r.height());
}
QPointF q(Point p) {
    return QPointF(p.x, p.y);
}

// A padlock in the box of its stand-in (left edge x, advance w), standing on the baseline, cap height u.
void drawPadlock(QPainter& p, double x, double w, double baseline, double u, const QColor& c) {
    const double cx = x + w / 2;
    const double bodyTop = baseline - 0.58 * u;
    QPainterPath body;
    // With the odd-even rule the circle inside the body is left unfilled and becomes the keyhole.
    body.setFillRule(Qt::OddEvenFill);
    body.addRoundedRect(QRectF(cx - 0.42 * u, bodyTop, 0.84 * u, 0.58 * u), 0.08 * u, 0.08 * u);
    body.addEllipse(QPointF(cx, baseline - 0.32 * u), 0.09 * u, 0.09 * u);
    p.fillPath(body, c);
    // The shackle rises from the body's top on the left, goes over in a half circle and comes down
    // on the right. Qt's angles grow counterclockwise, so starting at 180 with a sweep of -180
    // passes over the top. For u = 10 the arc's centre line peaks 10.2 above the baseline.
    const double r = 0.25 * u;
    QPainterPath shackle;
    shackle.moveTo(cx - r, bodyTop);
    shackle.lineTo(cx - r, baseline - 1.02 * u + r);
    shackle.arcTo(QRectF(cx - r, baseline - 1.02 * u, 2 * r, 2 * r), 180, -180);
    shackle.lineTo(cx + r, bodyTop);
    p.strokePath(shackle, QPen(c, 0.13 * u, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

// A no-entry sign (a red ring crossed from top left to bottom right) in the box of its stand-in.
void drawNoEntry(QPainter& p, double x, double w, double baseline, double u) {
    // The sign keeps its red whatever the text colour is.
    const QColor red(219, 48, 48);
    const QPointF centre(x + w / 2, baseline - 0.5 * u);
    const double r = 0.5 * u;
    const QPen pen(red, 0.15 * u, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    // The offset of the ring's 45-degree points from the centre: a radius of 10 gives about 7.07,
    // so the bar ends on the ring's centre line.
    const double d = r * std::sqrt(0.5);
    p.drawLine(QPointF(centre.x() - d, centre.y() - d), QPointF(centre.x() + d, centre.y() + d));
}

// Draws the pictographs of laid-out text (Font::layoutText) over their stand-ins; the text starts at
// `left` on `baseline`.
void drawSymbols(QPainter& p, const QString& s, const QFontMetricsF& metrics, double left, double baseline,
                 const QColor& c) {
    // Text without pictographs leaves here, before the painter is touched or any advance is
    // measured.
    bool any = false;
    for (const QChar ch : s)
        any = any || Font::drawnSymbolOf(ch.unicode()) != 0;
    if (!any)
        return;
    // Falls back to three quarters of the ascent when the font reports no cap height, so the
    // pictures never shrink to nothing for that reason.
    const double u = metrics.capHeight() > 0 ? metrics.capHeight() : metrics.ascent() * 0.75;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char32_t symbol = Font::drawnSymbolOf(s[i].unicode());
        if (symbol == 0)
            continue;
        const double x = left + metrics.horizontalAdvance(s.left(i));
        const double w = metrics.horizontalAdvance(s[i]);
        // Any symbol other than the padlock is drawn as the no-entry sign, so a new pictograph in
        // Font needs its own branch here.
        if (symbol == U'\U0001F512')
            drawPadlock(p, x, w, baseline, u, c);
        else
            drawNoEntry(p, x, w, baseline, u);
    }
    p.restore();
}
} // namespace

Path& Path::moveTo(Point p) {
    m_path.moveTo(q(p));
    return *this;
}
Path& Path::lineTo(Point p) {
    m_path.lineTo(q(p));
    return *this;
}
Path& Path::addRect(const Rect& r) {
    m_path.addRect(q(r));
    return *this;
}
Path& Path::addEllipse(const Rect& r) {
    m_path.addEllipse(q(r));
    return *this;
}
Path& Path::addRoundedRect(const Rect& r, double radius) {
    m_path.addRoundedRect(q(r), radius, radius);
    return *this;
}
Path& Path::close() {
    m_path.closeSubpath();
    return *this;
}

Path& Path::addPolygon(const std::vector<Point>& points) {
    if (points.empty())
        return *this;
    m_path.moveTo(q(points.front()));
    for (std::size_t i = 1; i < points.size(); ++i)
        m_path.lineTo(q(points[i]));
    m_path.closeSubpath();
    return *this;
}

Path& Path::addArc(Point c, double radius, double start, double end, bool clockwise) {
    // Angles are in degrees and grow clockwise on screen, because y points down. The sweep is
    // brought to the sign of the direction: 270 to 90 clockwise is -180 and becomes 180, while 0
    // to 90 counterclockwise becomes -270. Equal angles give no arc.
    double sweep = end - start;
    if (clockwise) {
        while (sweep < 0)
            sweep += 360;
    } else {
        while (sweep > 0)
            sweep -= 360;
    }
    const QRectF box(c.x - radius, c.y - radius, 2 * radius, 2 * radius);
    // Qt measures angles counterclockwise on screen.
    const QPointF startPoint(c.x + radius * std::cos(start * M_PI / 180),
                             c.y + radius * std::sin(start * M_PI / 180));
    // An arc added to a path with content is joined to it by a straight line. In an empty path the
    // move is needed, since Qt would otherwise draw a line from (0, 0).
    if (m_path.elementCount() == 0)
        m_path.moveTo(startPoint);
    else
        m_path.lineTo(startPoint);
    m_path.arcTo(box, -start, -sweep);
    return *this;
}

void GraphicsContext::save() {
    m_p.save();
}
void GraphicsContext::restore() {
    m_p.restore();
}
void GraphicsContext::translate(double dx, double dy) {
    m_p.translate(dx, dy);
}
void GraphicsContext::scale(double sx, double sy) {
    m_p.scale(sx, sy);
}
void GraphicsContext::concat(const AffineTransform& t) {
    // The true argument combines the transform with the current one instead of replacing it.
    m_p.setTransform(t.qt(), true);
}

void GraphicsContext::setBlendMode(BlendMode mode) {
    m_p.setCompositionMode(mode == BlendMode::Clear ? QPainter::CompositionMode_Clear
                                                    : QPainter::CompositionMode_SourceOver);
}

void GraphicsContext::clipToRect(const Rect& r) {
    // Clips only ever narrow the current one; restore() is the way back to a wider area.
    m_p.setClipRect(q(r), Qt::IntersectClip);
}
void GraphicsContext::clipToEllipse(const Rect& r) {
    QPainterPath path;
    path.addEllipse(q(r));
    m_p.setClipPath(path, Qt::IntersectClip);
}
void GraphicsContext::clipToPath(const Path& path) {
    m_p.setClipPath(path.qt(), Qt::IntersectClip);
}

void GraphicsContext::clear(const Rect& r) {
    // Clear mode erases pixels to transparent instead of painting over them; the caller's mode is
    // put back afterwards.
    const auto mode = m_p.compositionMode();
    m_p.setCompositionMode(QPainter::CompositionMode_Clear);
    m_p.fillRect(q(r), Qt::transparent);
    m_p.setCompositionMode(mode);
}

void GraphicsContext::fillRect(const Rect& r, const Color& c) {
    m_p.fillRect(q(r), c.toQColor());
}

void GraphicsContext::fillEllipse(const Rect& r, const Color& c) {
    // Without this, a pen left by an earlier stroke or text call would outline the ellipse.
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(c.toQColor());
    m_p.drawEllipse(q(r));
}

void GraphicsContext::fillPath(const Path& path, const Color& c) {
    m_p.fillPath(path.qt(), c.toQColor());
}

void GraphicsContext::strokeRect(const Rect& r, const Color& c, double w) {
    // The line is centred on the edge, so half of w falls outside the rectangle.
    m_p.setPen(QPen(c.toQColor(), w));
    m_p.setBrush(Qt::NoBrush);
    m_p.drawRect(q(r));
}

void GraphicsContext::strokeEllipse(const Rect& r, const Color& c, double w) {
    m_p.setPen(QPen(c.toQColor(), w));
    m_p.setBrush(Qt::NoBrush);
    m_p.drawEllipse(q(r));
}

void GraphicsContext::strokePath(const Path& path, const Color& c, double w) {
    m_p.strokePath(path.qt(), QPen(c.toQColor(), w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

void GraphicsContext::drawLine(Point a, Point b, const Color& c, double w) {
    m_p.setPen(QPen(c.toQColor(), w));
    m_p.drawLine(q(a), q(b));
}

void GraphicsContext::drawImage(const Image& image, const Rect& r) {
    if (image.isNull())
        return;
    m_p.drawImage(q(r), image.pixels());
}

void GraphicsContext::drawText(const std::string& text, Point origin, const Font& font, const Color& c) {
    const QFont f = font.toQFont();
    m_p.setFont(f);
    m_p.setPen(c.toQColor());
    QFontMetricsF metrics(f, m_p.device());
    const QString s = Font::layoutText(text);
    // The origin is the top left of the line, but Qt places text by its baseline, hence the added
    // ascent.
    m_p.drawText(QPointF(origin.x, origin.y + metrics.ascent()), s);
    drawSymbols(m_p, s, metrics, origin.x, origin.y + metrics.ascent(), c.toQColor());
}

void GraphicsContext::drawTextAtBaseline(const std::string& text, Point baseline, const Font& font,
                                         const Color& c) {
    const QFont f = font.toQFont();
    m_p.setFont(f);
    m_p.setPen(c.toQColor());
    const QString s = Font::layoutText(text);
    m_p.drawText(QPointF(baseline.x, baseline.y), s);
    drawSymbols(m_p, s, QFontMetricsF(f, m_p.device()), baseline.x, baseline.y, c.toQColor());
}

void GraphicsContext::drawText(const std::string& text, const Rect& r, const Font& font, const Color& c,
                               TextAlignment align, LineBreakMode mode) {
    const QFont f = font.toQFont();
    m_p.setFont(f);
    m_p.setPen(c.toQColor());
    QFontMetricsF metrics(f, m_p.device());
    QString s = Font::layoutText(text);
    // The cut is made on the original text and the result laid out again, because elided() returns
    // ordinary text with the pictographs restored. The mode is passed as a number, so the enum's
    // values must agree with what Font expects.
    if (mode != LineBreakMode::Clip && mode != LineBreakMode::WordWrap)
        s = Font::layoutText(font.elided(text, r.width(), static_cast<int>(mode)));
    const int h = align == TextAlignment::Left    ? Qt::AlignLeft
                  : align == TextAlignment::Right ? Qt::AlignRight
                                                  : Qt::AlignHCenter;
    // Keeps the clip to this one text; the font and pen set above stay changed.
    m_p.save();
    m_p.setClipRect(q(r), Qt::IntersectClip);
    m_p.drawText(q(r), h | Qt::AlignVCenter | Qt::TextSingleLine, s);
    // Where the line starts, as the alignment put it.
    const double width = metrics.horizontalAdvance(s);
    // Repeats Qt's alignment by hand, since the pictures need the line's actual position. A
    // 40-point line in a box from 0 to 100 starts at 0, 60 or 30 for left, right or centre; a
    // 20-point line with ascent 15 in a box 40 high has its baseline at 10 + 15 = 25.
    const double left = align == TextAlignment::Left    ? r.minX()
                        : align == TextAlignment::Right ? r.maxX() - width
                                                        : r.midX() - width / 2;
    const double baseline = r.minY() + (r.height() - metrics.height()) / 2 + metrics.ascent();
    drawSymbols(m_p, s, metrics, left, baseline, c.toQColor());
    m_p.restore();
}

void GraphicsContext::fillLinearGradient(const Rect& r, const std::vector<Color>& colors,
                                         const std::vector<double>& locations, Point start, Point end) {
    // Start and end are fractions of the rectangle: (0, 0) to (0, 1) runs from top to bottom
    // whatever its size.
    QLinearGradient g(QPointF(r.minX() + start.x * r.width(), r.minY() + start.y * r.height()),
                      QPointF(r.minX() + end.x * r.width(), r.minY() + end.y * r.height()));
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Colours without a location are spread evenly by index, so three get 0, 0.5 and 1. A
        // single colour goes to 0, which avoids dividing by zero.
        const double at =
            i < locations.size() ? locations[i] : (colors.size() > 1 ? double(i) / (colors.size() - 1) : 0.0);
        // Qt accepts stops only from 0 to 1, so locations outside that range are moved to the
        // nearest end.
        g.setColorAt(std::clamp(at, 0.0, 1.0), colors[i].toQColor());
    }
    m_p.fillRect(q(r), QBrush(g));
}

} // namespace orvane::platform::ui
