// Knobs that glide to values changed elsewhere instead of jumping. A glide owns a repeating 1/30 s
// timer that runs only while some control still moves, and measures the time between its steps on the
// user interface's clock in whole milliseconds. Two rates are offered: whole steps at (n + 1) x 0.005
// steps per millisecond for knobs of n steps (the synthesizer panels), and a fractional value at 0.635
// panel steps per millisecond (the sample panels). The timer holds its owner weakly: a tick that finds
// the owner freed does nothing. Main thread only.
#pragma once

#include "platform/ui/Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class PXSliderButton;

namespace vesk::dspif {
class TrackUILayer;
}

namespace vesk::bramel {

class BramelKnobGlide {
public:
    static constexpr double kTickInterval = 1.0 / 30.0;
    // Panel steps per millisecond of the fractional glide.
    static constexpr float kFractionalRate = 0.635f;

    // `tick` runs on every timer tick while `owner` lives.
    BramelKnobGlide(std::weak_ptr<const void> owner, std::function<void()> tick);
    ~BramelKnobGlide();
    BramelKnobGlide(const BramelKnobGlide&) = delete;
    BramelKnobGlide& operator=(const BramelKnobGlide&) = delete;

    // Starting a running timer does nothing; a start notes the time of the last step.
    void start();
    void stop();
    bool isRunning() const { return m_timer != nullptr; }
    // The whole milliseconds since the last step (0 while the timer is off, never negative); notes now
    // as the last step when the timer runs.
    int takeElapsedMilliseconds();

    // The next whole step of a knob of `steps` steps showing `current` on its way to `target`.
    static int WholeStep(int current, int target, int steps, int elapsedMilliseconds);
    // The next fractional value on the way to `target`.
    static float FractionalStep(float current, float target, int elapsedMilliseconds);

private:
    static std::int64_t nowMicroseconds();

    std::weak_ptr<const void> m_owner;
    std::function<void()> m_tick;
    std::shared_ptr<orvane::platform::ui::Timer> m_timer;
    std::int64_t m_last;
};

// The knobs of the synthesizer panels: their step counts come from the track UI layer's knob
// descriptors. A count below 2 (no descriptor, or an empty knob list) counts as 128, as without a layer.
namespace knobsteps {
constexpr int kDefaultSteps = 128;
int Resolution(const vesk::dspif::TrackUILayer* layer, int index);
// The layer's value as a step (0 without a layer).
int Get(const vesk::dspif::TrackUILayer* layer, int index);
// Writes a step (nothing without a layer).
void Set(vesk::dspif::TrackUILayer* layer, int index, int step);
} // namespace knobsteps

// One glide knob: the control and the macro index it shows.
struct BramelGlideKnob {
    PXSliderButton* knob;
    int index;
};

// The whole-step refresh of the synthesizer panels: each knob takes its step count from the layer;
// a knob under a finger stays; with `jump` every knob takes its value at once, otherwise it moves
// towards it by the time elapsed. True when some knob moved (the caller keeps its timer running).
bool GlideKnobs(std::span<const BramelGlideKnob> knobs, const vesk::dspif::TrackUILayer* layer, bool jump,
                int elapsedMilliseconds);

} // namespace vesk::bramel
