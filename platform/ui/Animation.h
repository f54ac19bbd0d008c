// Layer animations: a property ("opacity" or "transform.scale") moved from one value to another over a
// duration on the layer's clock, alone or in a group. The model value is what the layer holds; while an
// animation runs, drawing uses the animated (presentation) value. Layers have no implicit animations:
// every change shows at once unless an animation is added.
#pragma once

#include <string>
#include <vector>

namespace orvane::platform::ui {

enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut, Spring };

// The eased progress (0..1 in, mostly 0..1 out; a spring overshoots) of a curve; `damping` is the
// spring's damping ratio (1: no overshoot).
double applyTiming(TimingFunction timing, double progress, double damping = 1.0);

struct PropertyAnimation {
    // "opacity", "transform.scale", "position.x", "position.y", "bounds.width", "bounds.height" or
    // "strokeEnd" (shape layers).
    std::string keyPath;
    double fromValue = 0;
    double toValue = 1;
    double duration = 0.25; // seconds
    TimingFunction timing = TimingFunction::Linear;
    double damping = 1.0; // for Spring
};

struct Animation {
    std::vector<PropertyAnimation> animations; // one for a plain animation, several for a group
    double duration = 0.25;                    // of the group (or the single animation)
    double delay = 0;                          // seconds from adding to the start
    double beginTime = 0;                      // set when added to a layer (the clock's now plus delay)
    bool fillsBackwards = false;               // shows the from values during the delay

    static Animation single(PropertyAnimation a) {
        Animation anim;
        anim.duration = a.duration;
        anim.animations.push_back(std::move(a));
        return anim;
    }
    static Animation group(std::vector<PropertyAnimation> parts, double duration) {
        Animation anim;
        anim.animations = std::move(parts);
        anim.duration = duration;
        return anim;
    }
    bool finishedAt(double now) const { return now >= beginTime + duration; }
    // The animated value of `keyPath` at `now`, or false when this animation does not move it then.
    bool valueAt(const std::string& keyPath, double now, double& value) const;
};

} // namespace orvane::platform::ui
