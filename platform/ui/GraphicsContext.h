// Drawing inside a view's or layer's own content, in points, over QPainter. Angles are in degrees,
// measured from the positive x axis and growing clockwise on screen (y grows downwards).
#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <QPainterPath>
#include <string>
#include <vector>

class QPainter;

namespace orvane::platform::ui {

class Path {
public:
    Path& moveTo(Point p);
    Path& lineTo(Point p);
    // An arc of the circle around `center` from `startDegrees` to `endDegrees`, turning clockwise on
    // screen when `clockwise` is set and counterclockwise otherwise; joined to the current point by a line.
    Path& addArc(Point center, double radius, double startDegrees, double endDegrees, bool clockwise);
    Path& addRect(const Rect& r);
    Path& addEllipse(const Rect& r);
    Path& addRoundedRect(const Rect& r, double radius);
    Path& addPolygon(const std::vector<Point>& points);
    Path& close();
    const QPainterPath& qt() const { return m_path; }

private:
    QPainterPath m_path;
};

enum class BlendMode { Normal, Clear };
enum class TextAlignment { Left, Center, Right };
// How text that does not fit is cut: clipped at the edge, truncated with an ellipsis at the tail, head
// or middle, or (for several lines) wrapped at word boundaries.
enum class LineBreakMode { Clip, TruncateTail, TruncateHead, TruncateMiddle, WordWrap };

class GraphicsContext {
public:
    explicit GraphicsContext(QPainter& painter) : m_p(painter) {}

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void concat(const AffineTransform& t);

    void setBlendMode(BlendMode mode);
    void clipToRect(const Rect& r);
    void clipToEllipse(const Rect& r);
    void clipToPath(const Path& path);

    void clear(const Rect& r); // transparent pixels inside r
    void fillRect(const Rect& r, const Color& c);
    void fillEllipse(const Rect& r, const Color& c);
    void fillPath(const Path& path, const Color& c);
    void strokeRect(const Rect& r, const Color& c, double lineWidth);
    void strokeEllipse(const Rect& r, const Color& c, double lineWidth);
    void strokePath(const Path& path, const Color& c, double lineWidth);
    void drawLine(Point a, Point b, const Color& c, double lineWidth);
    void drawImage(const Image& image, const Rect& r);
    // One line of text with its top-left corner at `origin`.
    void drawText(const std::string& text, Point origin, const Font& font, const Color& c);
    // One line of text whose baseline starts at `baseline`.
    void drawTextAtBaseline(const std::string& text, Point baseline, const Font& font, const Color& c);
    // One line of text inside `r`, aligned and vertically centred, cut by `mode` when too long.
    void drawText(const std::string& text, const Rect& r, const Font& font, const Color& c,
                  TextAlignment align, LineBreakMode mode = LineBreakMode::TruncateTail);
    // Vertical gradient or along a line: colours at the given locations (0..1) from `start` to `end`.
    void fillLinearGradient(const Rect& r, const std::vector<Color>& colors,
                            const std::vector<double>& locations, Point start, Point end);

    QPainter& painter() { return m_p; }

private:
    QPainter& m_p;
};

} // namespace orvane::platform::ui
