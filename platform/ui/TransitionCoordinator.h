// The running change of screens (a presentation, a dismissal, a navigation push or pop): controllers
// taking part may ask for their own changes to animate alongside it, with the same duration and
// curve on the layer's clock, and for work to run once it has ended. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace orvane::platform::ui {

class TransitionCoordinator : public std::enable_shared_from_this<TransitionCoordinator> {
public:
    // `duration` 0: the transition is not animated (changes asked for alongside show at once).
    explicit TransitionCoordinator(double duration) : m_duration(duration > 0 ? duration : 0) {}

    double transitionDuration() const { return m_duration; }
    bool isAnimated() const { return m_duration > 0; }
    bool hasAlongsideAnimations() const { return m_asked; }
    // Animates `animation`'s changes with the transition (or for what is left of it when it already
    // runs); `completion` runs when the transition has ended (true: it completed).
    void animateAlongsideTransition(std::function<void()> animation,
                                    std::function<void(bool)> completion = {});

    // For the owner of the transition: starts the changes asked for so far, and calls `finished`, then
    // the completions, once the transition's duration has passed (at once when it is not animated).
    void start_(std::function<void()> finished);

private:
    double m_duration;
    double m_endsAt = -1; // on the layer's clock, once started
    bool m_asked = false;
    bool m_ended = false;
    std::vector<std::function<void()>> m_animations;
    std::vector<std::function<void(bool)>> m_completions;
};

} // namespace orvane::platform::ui
