// The voicing editor's batch tools as a queue of steps on the main queue: each step runs, then the
// next one waits its pause (milliseconds on the layer's clock) before it runs, so the window keeps
// drawing and other main-queue work runs between two steps. A step may add steps in front of the
// rest (a loop over a list that changes as it goes). Main thread only.
#pragma once

#include "platform/ui/Timer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace vesk::voicing {

class VoicingBatchRunner {
public:
    using Work = std::function<void()>;
    using Finished = std::function<void()>;

    // Called before every step (the program layer's queued loads are finished there).
    explicit VoicingBatchRunner(Work beforeEachStep = {});
    ~VoicingBatchRunner();
    VoicingBatchRunner(const VoicingBatchRunner&) = delete;
    VoicingBatchRunner& operator=(const VoicingBatchRunner&) = delete;

    // Appends a step that runs `pauseMs` after the previous one.
    void then(Work work, std::int32_t pauseMs = 0);
    // A pause of its own before whatever comes next.
    void wait(std::int32_t pauseMs) { then({}, pauseMs); }
    // Inside a running step: steps run right after it, in the order given, before the rest.
    void next(Work work, std::int32_t pauseMs = 0);
    void waitNext(std::int32_t pauseMs) { next({}, pauseMs); }

    // Starts the queue; `finished` runs after the last step. False when it already runs.
    bool start(Finished finished = {});
    bool isRunning() const { return m_running; }
    // Drops the remaining steps; `finished` is not called.
    void cancel();

private:
    struct Step {
        Work work;
        std::int32_t pauseMs = 0;
    };
    void runNext_();

    Work m_before;
    std::deque<Step> m_steps;
    std::deque<Step> m_inserted;
    Finished m_finished;
    std::shared_ptr<orvane::platform::ui::Timer> m_timer;
    std::shared_ptr<const void> m_alive = std::make_shared<char>(0);
    bool m_running = false;
    bool m_inStep = false;
};

} // namespace vesk::voicing
