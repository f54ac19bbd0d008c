/*
 * Collects changes until the transition starts, then runs them in one animation block and later
 * calls the completions. A request is handled by the state it meets: kept before the start,
 * animated for the remaining time while running, applied at once after the end.
 */
#include "platform/ui/TransitionCoordinator.h"

#include "platform/ui/Clock.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace orvane::platform::ui {

void TransitionCoordinator::animateAlongsideTransition(std::function<void()> animation,
                                                       std::function<void(bool)> completion) {
    m_asked = true;
    if (m_ended) {
        // Too late to join: the changes show at once and the completion runs at the next turn.
        if (animation)
            View::performWithoutAnimation(animation);
        if (completion)
            MainQueue::async([completion] { completion(true); });
        return;
    }
    if (completion)
        m_completions.push_back(std::move(completion));
    if (!animation)
        return;
    if (m_endsAt < 0) {
        m_animations.push_back(std::move(animation));
        return;
    }
    // A request made 0.1 seconds into a transition of 0.35 animates for 0.25, so it ends with the
    // rest.
    const double left = std::max(0.0, m_endsAt - uiClock().now());
    if (left > 0)
        View::animate(left, 0.0, TimingFunction::EaseInEaseOut, animation);
    else
        View::performWithoutAnimation(animation);
}

void TransitionCoordinator::start_(std::function<void()> finished) {
    auto animations = std::move(m_animations);
    m_animations.clear();
    auto all = [animations] {
        for (auto& a : animations)
            a();
    };
    // Set before the animations run, so one that makes a further request finds the transition
    // running and does not add to the list already taken.
    m_endsAt = uiClock().now() + m_duration;
    if (isAnimated())
        View::animate(m_duration, 0.0, TimingFunction::EaseInEaseOut, all);
    else
        View::performWithoutAnimation(all);
    // The strong pointer keeps the coordinator alive until the end, so it must be owned by a
    // shared_ptr.
    auto end = [self = shared_from_this(), finished = std::move(finished)] {
        // Marked first, so a request made from `finished` or a completion takes the late path and
        // does not join the list being emptied.
        self->m_ended = true;
        if (finished)
            finished();
        auto completions = std::move(self->m_completions);
        self->m_completions.clear();
        for (auto& c : completions)
            c(true);
    };
    if (isAnimated())
        MainQueue::after(m_duration, end);
    else
        end();
}

} // namespace orvane::platform::ui
