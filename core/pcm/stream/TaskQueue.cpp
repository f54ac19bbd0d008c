#include "core/pcm/stream/TaskQueue.h"

#include <pthread.h>

#include <algorithm>
#include <ctime>

#include "platform/dispatch/DispatchConstants.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadPriority.h"

namespace vesk::bramel::PCM::VirtualPCM {

namespace {

// Min-heap order: the entry with the earliest deadline (unsigned comparison) on top.
bool LaterDeadline(const TaskQueue::Entry& a, const TaskQueue::Entry& b) {
    return a.deadline > b.deadline;
}

std::uint32_t Slot(std::uint32_t counter) {
    return counter % kRingCapacity;
}

} // namespace

TaskQueue::TaskQueue(CompletionCallback completion) : completion_(std::move(completion)) {
    pending.reserve(kWaveInitTaskCount + kPageInitTaskCount);
}

TaskQueue::~TaskQueue() {
    Stop();
}

void TaskQueue::Start() {
    if (thread.joinable()) {
        return;
    }
    quitFlag.store(0, std::memory_order_release);
    thread = std::thread([this] { WorkerLoop(); });
}

void TaskQueue::Stop() {
    quitFlag.store(1, std::memory_order_release);
    wakeup.Notify();
    renderEnd_.Notify();
    if (thread.joinable()) {
        thread.join();
    }
}

// ---------------------------------------------------------------- audio side

void TaskQueue::Push(Task* task, std::uint64_t deadline) {
    if (requestWrite - requestReadSeen >= kRingCapacity) {
        requestReadSeen = requestReadPublished.load(std::memory_order_acquire);
        // Full: let the thread see what is waiting and wait until it has taken some. The render
        // flag is cleared while waiting, or the thread would hold back and never make room.
        WaitUntil([this] {
            requestReadSeen = requestReadPublished.load(std::memory_order_acquire);
            return requestWrite - requestReadSeen < kRingCapacity;
        });
    }
    requests[Slot(requestWrite)] = Entry{task, deadline};
    ++requestWrite;
}

bool TaskQueue::TryPush(Task* task, std::uint64_t deadline) {
    if (requestWrite - requestReadSeen >= kRingCapacity) {
        requestReadSeen = requestReadPublished.load(std::memory_order_acquire);
        if (requestWrite - requestReadSeen >= kRingCapacity) {
            return false;
        }
    }
    requests[Slot(requestWrite)] = Entry{task, deadline};
    ++requestWrite;
    return true;
}

void TaskQueue::Publish() {
    const bool newRequests = requestWritePublished.load(std::memory_order_relaxed) != requestWrite;
    requestWritePublished.store(requestWrite, std::memory_order_release);
    completionReadPublished.store(completionRead, std::memory_order_release);
    if (newRequests) {
        // A system call only when the thread sleeps; never a wait.
        wakeup.Notify();
    }
}

void TaskQueue::Flush() {
    auto tooMany = [this] {
        if (requestWrite - requestReadSeen >= kFlushOutstandingLimit) {
            requestReadSeen = requestReadPublished.load(std::memory_order_acquire);
        }
        return requestWrite - requestReadSeen >= kFlushOutstandingLimit;
    };
    if (tooMany()) {
        WaitUntil([&] {
            DrainCompleted();
            Publish();
            return !tooMany();
        });
    }
    DrainCompleted();
}

void TaskQueue::DrainCompleted() {
    for (;;) {
        if (completionRead == completionWriteSeen) {
            completionWriteSeen = completionWritePublished.load(std::memory_order_acquire);
            if (completionRead == completionWriteSeen) {
                return;
            }
        }
        const Entry entry = completions[Slot(completionRead)];
        ++completionRead;
        entry.task->PostProcess();
        if (completion_) {
            completion_(entry.task);
        }
    }
}

void TaskQueue::SetRenderFlag(bool rendering) {
    renderFlag.store(rendering ? 1 : 0, std::memory_order_release);
    if (!rendering) {
        renderEnd_.Notify();
    }
}

void TaskQueue::NoteRenderThread() {
    const pthread_t self = pthread_self();
    if (renderThreadNoted_ && pthread_equal(self, renderThread_) != 0) {
        return;
    }
    renderThread_ = self;
    renderThreadNoted_ = true;
    renderThreadId_.store(orvane::platform::dispatch::ThreadPriority::currentThreadId(),
                          std::memory_order_release);
}

void TaskQueue::SetIdleFlag(bool idle) {
    const std::uint8_t was = idleFlag.exchange(idle ? 1 : 0, std::memory_order_acq_rel);
    if (!idle && was != 0) {
        wakeup.Notify();
    }
}

std::uint32_t TaskQueue::Outstanding() const {
    return requestWrite - requestReadPublished.load(std::memory_order_acquire);
}

TaskQueue::Statistics TaskQueue::GetStatistics() const {
    Statistics s;
    s.audioWaits = audioWaits_.load(std::memory_order_relaxed);
    s.audioWaitNanoseconds = audioWaitNanoseconds_.load(std::memory_order_relaxed);
    s.tasksRun = tasksRun_.load(std::memory_order_relaxed);
    s.idleWaits = idleWaits_.load(std::memory_order_relaxed);
    s.polls = polls_.load(std::memory_order_relaxed);
    s.wakeups = wakeups_.load(std::memory_order_relaxed);
    return s;
}

std::uint64_t TaskQueue::ThreadCpuNanoseconds() {
    clockid_t clock{};
    timespec used{};
    if (!thread.joinable() || pthread_getcpuclockid(thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(used.tv_sec) * 1'000'000'000ull +
           static_cast<std::uint64_t>(used.tv_nsec);
}

// ---------------------------------------------------------------- streaming thread

void TaskQueue::WorkerLoop() {
    using namespace orvane::platform::dispatch;
    ThreadName::setCurrent(kStreamingThreadName);

    while (!Quitting_()) {
        FollowRenderPriority_();
        state_.store(ThreadState::Serving, std::memory_order_release);
        ServeRequests();
        MoveOverflow_();
        PublishThreadSide_();
        if (Quitting_()) {
            break;
        }
        // Nothing to read: sleep until the audio side publishes a request (Publish wakes the thread),
        // a flag changes or the queue stops. Only finished tasks still waiting for room in the
        // completion ring make the thread look again after a short pause.
        state_.store(ThreadState::Waiting, std::memory_order_release);
        idleWaits_.fetch_add(1, std::memory_order_relaxed);
        for (;;) {
            const std::uint32_t seen = wakeup.Sequence();
            if (RequestVisible_() || Quitting_()) {
                break;
            }
            if (!completionOverflow.empty()) {
                MoveOverflow_();
                PublishThreadSide_();
                if (!completionOverflow.empty()) {
                    polls_.fetch_add(1, std::memory_order_relaxed);
                    wakeup.Wait(seen, kPollSleepNanoseconds);
                }
                continue;
            }
            wakeup.Wait(seen, kIdleWaitSliceNanoseconds);
            wakeups_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    state_.store(ThreadState::Stopped, std::memory_order_release);
}

void TaskQueue::FollowRenderPriority_() {
    // Just below the rendering thread: a real-time render is never starved by ordinary threads while it
    // waits for a read, and the reads (which start when a render publishes, before its block is done)
    // never preempt the render on a shared core. None while the render runs without one; quietly
    // skipped where the system does not permit it.
    using orvane::platform::dispatch::ThreadPriority;
    const int render = ThreadPriority::realtimePriorityOf(renderThreadId_.load(std::memory_order_acquire));
    const int wanted = render > 1 ? render - 1 : 0;
    if (wanted == priority_) {
        return;
    }
    priority_ = wanted;
    if (wanted > 0 && ThreadPriority::requestRealtime(wanted)) {
        realtime_.store(true, std::memory_order_release);
    } else if (realtime_.load(std::memory_order_relaxed)) {
        ThreadPriority::requestNormal();
        realtime_.store(false, std::memory_order_release);
    }
}

void TaskQueue::ServeRequests() {
    TakeVisibleRequests_();
    while (!pending.empty() && !Quitting_()) {
        TakeVisibleRequests_();
        std::pop_heap(pending.begin(), pending.end(), LaterDeadline);
        const Entry entry = pending.back();
        pending.pop_back();
        entry.task->Process();
        tasksRun_.fetch_add(1, std::memory_order_relaxed);
        AppendCompletion_(entry);
        PublishThreadSide_();
        progress_.Notify();
        HoldBack_();
    }
}

void TaskQueue::TakeVisibleRequests_() {
    bool took = false;
    for (;;) {
        if (requestRead == requestWriteSeen) {
            requestWriteSeen = requestWritePublished.load(std::memory_order_acquire);
            if (requestRead == requestWriteSeen) {
                break;
            }
        }
        pending.push_back(requests[Slot(requestRead)]);
        std::push_heap(pending.begin(), pending.end(), LaterDeadline);
        ++requestRead;
        took = true;
    }
    if (took) {
        // Room in the ring at once: an audio side waiting in Push or Flush goes on.
        requestReadPublished.store(requestRead, std::memory_order_release);
        progress_.Notify();
    }
}

void TaskQueue::AppendCompletion_(const Entry& entry) {
    // A full completion ring never blocks the thread: finished tasks wait in the overflow list, in
    // order, so the thread keeps serving an audio side that waits for a line or for ring room.
    completionOverflow.push_back(entry);
    MoveOverflow_();
}

void TaskQueue::MoveOverflow_() {
    while (!completionOverflow.empty()) {
        if (completionWrite - completionReadSeen >= kRingCapacity) {
            completionReadSeen = completionReadPublished.load(std::memory_order_acquire);
            if (completionWrite - completionReadSeen >= kRingCapacity) {
                return;
            }
        }
        completions[Slot(completionWrite)] = completionOverflow.front();
        completionOverflow.pop_front();
        ++completionWrite;
    }
}

void TaskQueue::PublishThreadSide_() {
    requestReadPublished.store(requestRead, std::memory_order_release);
    completionWritePublished.store(completionWrite, std::memory_order_release);
}

void TaskQueue::HoldBack_() {
    // While a render runs the thread finishes only the task it was running, then waits for the
    // render to end (or for an urgent request, which clears the flag).
    while (RenderFlag() && !Quitting_()) {
        PublishThreadSide_();
        const std::uint32_t seen = renderEnd_.Sequence();
        if (!RenderFlag() || Quitting_()) {
            break;
        }
        renderEnd_.Wait(seen, kHoldBackSliceNanoseconds);
    }
}

bool TaskQueue::RequestVisible_() const {
    return requestRead != requestWritePublished.load(std::memory_order_acquire);
}

} // namespace vesk::bramel::PCM::VirtualPCM
