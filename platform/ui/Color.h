// A colour as red, green, blue and opacity in 0..1. Components above 1 are kept as they are (extended
// range), as the palette has one such colour; drawing clamps them.
#pragma once

class QColor;

namespace orvane::platform::ui {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static Color rgb255(double r, double g, double b, double a = 1.0) {
        return {r / 255.0, g / 255.0, b / 255.0, a};
    }
    static Color white(double w, double a = 1.0) { return {w, w, w, a}; }
    static Color clear() { return {}; }
    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
    QColor toQColor() const;
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace orvane::platform::ui
