// A 2D affine transform of the view tree (rotation in degrees, clockwise on screen; scale; translation).
#pragma once

#include "platform/ui/Geometry.h"

#include <QTransform>

namespace orvane::platform::ui {

class AffineTransform {
public:
    AffineTransform() = default;
    static AffineTransform rotation(double degreesClockwise) {
        AffineTransform t;
        t.m_t.rotate(degreesClockwise); // y grows downwards, so a positive angle turns clockwise
        return t;
    }
    static AffineTransform scale(double sx, double sy) {
        AffineTransform t;
        t.m_t.scale(sx, sy);
        return t;
    }
    static AffineTransform translation(double dx, double dy) {
        AffineTransform t;
        t.m_t.translate(dx, dy);
        return t;
    }
    // This transform followed by `other`.
    AffineTransform then(const AffineTransform& other) const {
        AffineTransform t;
        t.m_t = m_t * other.m_t;
        return t;
    }
    bool isIdentity() const { return m_t.isIdentity(); }
    AffineTransform inverted() const {
        AffineTransform t;
        t.m_t = m_t.inverted();
        return t;
    }
    Point apply(Point p) const {
        const QPointF q = m_t.map(QPointF(p.x, p.y));
        return {q.x(), q.y()};
    }
    Rect apply(const Rect& r) const {
        const QRectF q = m_t.mapRect(QRectF(r.minX(), r.minY(), r.width(), r.height()));
        return {q.x(), q.y(), q.width(), q.height()};
    }
    const QTransform& qt() const { return m_t; }
    friend bool operator==(const AffineTransform& a, const AffineTransform& b) { return a.m_t == b.m_t; }

private:
    QTransform m_t;
};

} // namespace orvane::platform::ui
