// Points, sizes, rectangles and edge insets of the view tree, in points (double precision), with y
// growing downwards as on screen.
#pragma once

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// A negative width or height is allowed: the edge, width() and height() accessors normalise it,
// while origin and size keep the raw values. Equality compares the raw values, so Rect(10, 0, -4,
// 5) and Rect(6, 0, 4, 5) cover the same area but are not equal.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return {midX(), midY()}; }
    // Tests the raw size, so a rectangle with a negative side counts as empty even though width()
    // and height() report positive lengths.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
    // on the border of two adjoining rectangles is in just one of them.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Grows (positive) or shrinks (negative) every side by the given amounts.
    Rect insetBy(double dx, double dy) const {
        // insetBy(2, 3) on (0, 0, 10, 10) gives (2, 3, 6, 4).
        return {minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy};
    }
    Rect inset(const EdgeInsets& e) const {
        return {minX() + e.left, minY() + e.top, width() - e.left - e.right, height() - e.top - e.bottom};
    }
    Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    Rect intersection(const Rect& o) const {
        const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that only touch along an edge share no area and give the zero rectangle at
        // the origin.
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // The smallest rectangle of whole points that holds this one.
    Rect integral() const {
        // Rounds the edges, not the size: x from 0.6 to 2.2 becomes 0 to 3.
        const double x0 = std::floor(minX()), y0 = std::floor(minY());
        return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace orvane::platform::ui
