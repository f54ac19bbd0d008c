/*
 * Moves knobs step by step towards the values of the track UI layer. The owner's tick takes the
 * elapsed milliseconds and passes them to GlideKnobs or to one of the step functions; the result
 * tells it whether to keep the timer running. A knob's position is read back from the control, so
 * no second copy can drift.
 */
#include "app/panels/BramelKnobGlide.h"

#include "app/hosting/TrackUILayer.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "platform/ui/Clock.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

namespace vesk::bramel {

BramelKnobGlide::BramelKnobGlide(std::weak_ptr<const void> owner, std::function<void()> tick)
    : m_owner(std::move(owner)), m_tick(std::move(tick)), m_last(nowMicroseconds()) {}

BramelKnobGlide::~BramelKnobGlide() {
    stop();
}

std::int64_t BramelKnobGlide::nowMicroseconds() {
    return static_cast<std::int64_t>(std::floor(uiClock().now() * 1e6));
}

void BramelKnobGlide::start() {
    if (m_timer)
        return;
    m_last = nowMicroseconds();
    std::weak_ptr<const void> owner = m_owner;
    // The callback holds a bare `this`, so it tests its own copy of the owner pointer before it
    // touches a member.
    m_timer = Timer::schedule(kTickInterval, true, [this, owner](Timer&) {
        // The owner may be gone while the queue still holds the timer.
        if (owner.expired())
            return;
        if (m_tick)
            m_tick();
    });
}

void BramelKnobGlide::stop() {
    if (m_timer && m_timer->isValid())
        m_timer->invalidate();
    // start() and isRunning() look at the pointer alone, so an invalidated timer must also be
    // dropped or the glide could not start again.
    m_timer.reset();
}

int BramelKnobGlide::takeElapsedMilliseconds() {
    if (!m_timer)
        return 0;
    const std::int64_t now = nowMicroseconds();
    const std::int64_t elapsed = (now - m_last) / 1000;
    m_last = now;
    // A clock that steps back gives 0, and the cap of 1,000,000 ms makes the cast to int fit.
    return static_cast<int>(std::clamp<std::int64_t>(elapsed, 0, 1000000));
}

int BramelKnobGlide::WholeStep(int current, int target, int steps, int elapsedMilliseconds) {
    const float speed = static_cast<float>(steps + 1) * 0.005f;
    const float moved = speed * static_cast<float>(elapsedMilliseconds);
    const float next = current < target
                           ? std::min(static_cast<float>(current) + moved, static_cast<float>(target))
                           : std::max(static_cast<float>(current) - moved, static_cast<float>(target));
    // With 128 steps the speed is 0.645 per ms; 33 ms from 50 towards 10 gives 50 - 21.285 =
    // 28.715, which rounds to 29.
    return std::clamp(static_cast<int>(next + 0.5f), 0, std::max(steps - 1, 0));
}

float BramelKnobGlide::FractionalStep(float current, float target, int elapsedMilliseconds) {
    const float moved = kFractionalRate * static_cast<float>(elapsedMilliseconds);
    if (current < target)
        return std::min(current + moved, target);
    if (current > target)
        return std::max(current - moved, target);
    return current;
}

namespace knobsteps {

int Resolution(const vesk::dspif::TrackUILayer* layer, int index) {
    if (!layer)
        return kDefaultSteps;
    const int steps = layer->GetKnobInfo(index).steps;
    // An empty knob list (a layer made before its descriptors) would leave no valid step at all.
    return steps < 2 ? kDefaultSteps : steps;
}

int Get(const vesk::dspif::TrackUILayer* layer, int index) {
    if (!layer)
        return 0;
    // Resolution() returns at least 2, so the upper bound steps - 1 stays valid.
    const int steps = Resolution(layer, index);
    return std::clamp(CParameter::QuantizeToInt(layer->GetParameter(index), steps, 0), 0, steps - 1);
}

void Set(vesk::dspif::TrackUILayer* layer, int index, int step) {
    if (!layer)
        return;
    layer->SetParameter(index, CParameter::RegulateFromInt(step, Resolution(layer, index), 0));
}

} // namespace knobsteps

bool GlideKnobs(std::span<const BramelGlideKnob> knobs, const vesk::dspif::TrackUILayer* layer, bool jump,
                int elapsedMilliseconds) {
    bool moving = false;
    for (const BramelGlideKnob& k : knobs) {
        if (!k.knob)
            continue;
        const int steps = knobsteps::Resolution(layer, k.index);
        k.knob->setKnobResolution(steps);
        // A held knob has already taken its step count but does not count as moving.
        if (k.knob->isTracking())
            continue;
        const int shown = std::clamp(CParameter::QuantizeToInt(k.knob->value(), steps, 0), 0, steps - 1);
        const int target = knobsteps::Get(layer, k.index);
        int next = target;
        if (!jump && shown != target) {
            next = BramelKnobGlide::WholeStep(shown, target, steps, elapsedMilliseconds);
            // Set even when this step reaches the target or the elapsed time is 0, so a first call
            // with the timer off still asks for ticks. The next call finds shown equal to target
            // and lets the glide end.
            moving = true;
        }
        k.knob->setValue(CParameter::RegulateFromInt(next, steps, 0));
    }
    return moving;
}

} // namespace vesk::bramel
