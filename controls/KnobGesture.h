// The gesture arithmetic the knobs, sliders and value fields share: start delay, the speed rule of
// vertical drags, the centre dead-zone fold, the finger quadrant and angle of one-finger turning, and
// the flick at the end of a short touch.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>

namespace KnobGesture {

// Moves within this time after touch-down change nothing; a touch shorter than it can only flick.
inline constexpr double kStartDelay = 0.12;            // seconds
inline constexpr double kSpeedDivisor = 140.0;         // points per second of the speed term
inline constexpr double kFlickDistanceSquared = 100.0; // more than 10 points
inline constexpr double kLargeRange = 200.0;           // value ranges from here on flick by ten

// sqrt(resolution / 128): drags of finer knobs move more steps for the same finger speed.
double linearSensitivity(std::int64_t resolution);
// The speed term d = dy * s / (dt * 140); the move adds stepSize * d * |d| to the value.
double speedTerm(double dy, double dt, double sensitivity);

// Folds a candidate value so that the centre step holds for deadZone + 1 steps of travel: the step of
// the folded value among `resolution` steps.
std::int32_t foldDeadZone(float candidate, std::int64_t resolution, std::int64_t deadZone);

// 2 when the touch is at or above the centre (screen y grows downwards), else 0 left of it, 1 at or
// right of it.
int fingerQuadrant(orvane::platform::ui::Point touch, orvane::platform::ui::Point centre);
// Angle of the touch around the centre in degrees: 0 left, 90 up, 180 right, 270 down, with the lower
// left quarter given as -90..0.
double turningAngle(orvane::platform::ui::Point touch, orvane::platform::ui::Point centre);

// minimum + 10 * k with k = (n - minimum) / 10 to the nearest integer (halves away from zero), cut to
// an integer.
std::int64_t roundToTens(double n, double minimum);

// The step at the end of a tracked touch: `current`, or one step (ten for large ranges) in the main
// direction when the touch ended within the start delay more than 10 points from where it began.
std::int64_t flickStep(std::int64_t current, orvane::platform::ui::Point initial,
                       orvane::platform::ui::Point end, double secondsSinceDown, double range,
                       double minimum);

// The drag state the knobs, the oblique slider and the value field share: touch-down time and place,
// the start delay and the priming move, and the time and place of the previous accepted move.
struct DragTracker {
    bool tracking = false;
    bool firstMove = false;
    double initialTime = 0;
    orvane::platform::ui::Point initialPosition;
    double trackingTime = 0;
    orvane::platform::ui::Point trackingPosition;

    // Touch-down at `p`; `inside` says whether the touch starts a drag.
    void begin(orvane::platform::ui::Point p, double timestamp, bool inside);
    // True when a move should change the control: while tracking, after the start delay and past the
    // priming move (which only records its time and place).
    bool acceptMove(orvane::platform::ui::Point p, double timestamp);
    // Seconds since the previous accepted move, recording this one's time; nothing when no time passed
    // (two moves at one instant carry no speed: the distance counts with the next move).
    std::optional<double> stepTime(double timestamp);
};

} // namespace KnobGesture
