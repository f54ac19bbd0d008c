/*
 * Holds the arithmetic that turns finger positions and times into value changes, as free functions
 * without state plus DragTracker for the state of one touch. A drag calls begin, then acceptMove
 * for each move and stepTime for the accepted ones; the caller updates trackingPosition itself.
 */
#include "controls/KnobGesture.h"

#include "core/param/CParameter.h"

#include <algorithm>
#include <cmath>

namespace KnobGesture {

// The move squares the speed term, so the steps moved grow in proportion to the resolution: 512
// gives 2, hence four times the steps of 128.
double linearSensitivity(std::int64_t resolution) {
    return std::sqrt(static_cast<double>(resolution) / 128.0);
}

double speedTerm(double dy, double dt, double sensitivity) {
    return dy * sensitivity / (dt * kSpeedDivisor);
}

// With 128 steps and a dead zone of 10, the candidate is quantized to 138 steps: 64..74 all give
// 64, 75 gives 65 and 137 gives 127.
std::int32_t foldDeadZone(float candidate, std::int64_t resolution, std::int64_t deadZone) {
    const std::int64_t n = resolution + deadZone;
    std::int64_t w = CParameter::QuantizeToInt(candidate, static_cast<std::int32_t>(n), 0);
    w = std::clamp<std::int64_t>(w, 0, n - 1);
    const std::int64_t h = resolution / 2;
    if (w >= h)
        w = w < h + deadZone ? h : w - deadZone;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 0, resolution - 1));
}

int fingerQuadrant(orvane::platform::ui::Point t, orvane::platform::ui::Point c) {
    if (t.y <= c.y)
        return 2;
    return t.x < c.x ? 0 : 1;
}

double turningAngle(orvane::platform::ui::Point t, orvane::platform::ui::Point c) {
    double a = static_cast<float>(std::atan2(t.y - c.y, t.x - c.x) * 180.0 / M_PI) + 180.0f;
    // Only the lower left quarter exceeds 270: a touch at 315 becomes -45, so turning past the
    // left side runs through 0 without a jump.
    if (a > 270)
        a -= 360;
    return a;
}

std::int64_t roundToTens(double n, double minimum) {
    const double k = std::round((n - minimum) / 10.0); // std::round takes halves away from zero
    return static_cast<std::int64_t>(minimum + 10.0 * k);
}

// Sideways flicks move by one even in large ranges. A vertical one there lands on a ten: from 64
// with minimum 0, up gives 74, then 70. The result is not limited to the range, so that is left to
// the caller.
std::int64_t flickStep(std::int64_t current, orvane::platform::ui::Point initial,
                       orvane::platform::ui::Point end, double secondsSinceDown, double range,
                       double minimum) {
    const double dx = end.x - initial.x;
    const double dy = initial.y - end.y;
    if (!(secondsSinceDown < kStartDelay) || dx * dx + dy * dy <= kFlickDistanceSquared)
        return current;
    if (std::fabs(dx) > std::fabs(dy))
        return dx > 0 ? current + 1 : current - 1;
    if (range < kLargeRange)
        return dy > 0 ? current + 1 : current - 1;
    return roundToTens(static_cast<double>(dy > 0 ? current + 10 : current - 10), minimum);
}

void DragTracker::begin(orvane::platform::ui::Point p, double timestamp, bool inside) {
    initialTime = timestamp;
    initialPosition = trackingPosition = p;
    firstMove = true;
    tracking = inside;
}

bool DragTracker::acceptMove(orvane::platform::ui::Point p, double timestamp) {
    if (!tracking || !(timestamp > initialTime + kStartDelay))
        return false;
    // The first move after the delay only sets the baseline, so that distance covered during the
    // delay does not make the value jump.
    if (firstMove) {
        trackingTime = timestamp;
        trackingPosition = p;
        firstMove = false;
        return false;
    }
    return true;
}

std::optional<double> DragTracker::stepTime(double timestamp) {
    const double dt = timestamp - trackingTime;
    if (!(dt > 0))
        return std::nullopt;
    trackingTime = timestamp;
    return dt;
}

} // namespace KnobGesture
