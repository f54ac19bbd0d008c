/*
 * Runs queued steps one at a time on the main queue, each after its own pause. start calls
 * runNext_, which schedules a closure for the front step; that closure runs the step, puts the
 * steps added through next at the front and calls runNext_ again. An empty queue ends the run and
 * calls the finished callback, while cancel drops both steps and callback.
 */
#include "app/voicing/VoicingBatchRunner.h"

#include "platform/ui/MainQueue.h"

namespace vesk::voicing {

namespace MainQueue = orvane::platform::ui::MainQueue;

VoicingBatchRunner::VoicingBatchRunner(Work beforeEachStep) : m_before(std::move(beforeEachStep)) {}

VoicingBatchRunner::~VoicingBatchRunner() {
    cancel();
}

void VoicingBatchRunner::then(Work work, std::int32_t pauseMs) {
    m_steps.push_back({std::move(work), pauseMs});
}

void VoicingBatchRunner::next(Work work, std::int32_t pauseMs) {
    m_inserted.push_back({std::move(work), pauseMs});
}

bool VoicingBatchRunner::start(Finished finished) {
    if (m_running)
        return false;
    m_running = true;
    m_finished = std::move(finished);
    runNext_();
    return true;
}

void VoicingBatchRunner::cancel() {
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    m_steps.clear();
    m_inserted.clear();
    m_running = false;
    m_finished = {};
}

void VoicingBatchRunner::runNext_() {
    if (!m_running)
        return;
    if (m_steps.empty()) {
        m_running = false;
        m_timer.reset();
        // The callback is moved out and the state reset before the call, so the callback can start
        // a new batch on this runner.
        Finished done = std::move(m_finished);
        m_finished = {};
        if (done)
            done();
        return;
    }
    const std::int32_t pause = m_steps.front().pauseMs;
    std::weak_ptr<const void> alive = m_alive;
    auto fire = [this, alive] {
        if (alive.expired() || !m_running || m_steps.empty())
            return;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        if (step.work) {
            if (m_before)
                m_before();
            m_inStep = true;
            step.work();
            m_inStep = false;
        }
        if (alive.expired())
            return;
        // Steps the one just run added go first, in their order.
        while (!m_inserted.empty()) {
            // Taking from the back and pushing to the front keeps the order: for A then B, B is
            // pushed first and A lands ahead of it.
            m_steps.push_front(std::move(m_inserted.back()));
            m_inserted.pop_back();
        }
        runNext_();
    };
    m_timer = pause > 0 ? MainQueue::after(pause / 1000.0, fire) : MainQueue::async(fire);
}

} // namespace vesk::voicing
