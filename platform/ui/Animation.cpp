/*
 * Works out an animated value for a given time. valueAt turns the clock into the progress of the
 * first running part with the key path, applyTiming eases it, and the result blends the from and
 * to values. No state is changed, so the same time gives the same value.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

namespace {
// Cubic Bézier timing curves through (0,0) and (1,1), solved for x by bisection.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto curve = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // Halving finds t only while x grows with t, which holds for x1 and x2 within 0..1. For ease
    // in and out, x = 0.5 gives t = 0.5 and returns 0.5.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (curve(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return curve(y1, y2, t);
}
} // namespace

double applyTiming(TimingFunction timing, double p, double damping) {
    p = std::clamp(p, 0.0, 1.0);
    switch (timing) {
    case TimingFunction::Spring: {
        if (p >= 1.0)
            return 1.0;
        // A damped spring that settles (to a thousandth) at the end of the duration.
        const double zeta = std::clamp(damping, 0.05, 1.0);
        if (zeta >= 1.0) {
            const double w = 9.2;
            return 1.0 - std::exp(-w * p) * (1.0 + w * p);
        }
        // zeta * w is 6.9 for any damping, so the swing has shrunk to about 0.001 at p = 1. The
        // branch above takes zeta = 1, where wd would be 0 and a divisor.
        const double w = 6.9 / zeta, wd = w * std::sqrt(1.0 - zeta * zeta);
        return 1.0 - std::exp(-zeta * w * p) * (std::cos(wd * p) + zeta * w / wd * std::sin(wd * p));
    }
    case TimingFunction::Linear:
        return p;
    case TimingFunction::EaseIn:
        return bezier(0.42, 0.0, 1.0, 1.0, p);
    case TimingFunction::EaseOut:
        return bezier(0.0, 0.0, 0.58, 1.0, p);
    case TimingFunction::EaseInEaseOut:
        return bezier(0.42, 0.0, 0.58, 1.0, p);
    }
    return p;
}

bool Animation::valueAt(const std::string& keyPath, double now, double& value) const {
    if (finishedAt(now) || (now < beginTime && !fillsBackwards))
        return false;
    for (const auto& a : animations) {
        if (a.keyPath != keyPath)
            continue;
        const double local = std::max(0.0, now - beginTime);
        // A part shorter than its group drops out here, and a later part with the same key path
        // can take over.
        if (local > a.duration)
            continue;
        const double p = a.duration > 0 ? applyTiming(a.timing, local / a.duration, a.damping) : 1.0;
        value = a.fromValue + (a.toValue - a.fromValue) * p;
        return true;
    }
    return false;
}

} // namespace orvane::platform::ui
