// The channel between the audio thread and the one streaming thread "Orvane VMT": a lock-free
// request ring carries tasks with deadlines to the thread, which keeps them in a min-heap and runs
// the earliest first; a lock-free completion ring carries finished tasks back, and the audio side
// finishes them (PostProcess, then the completion callback). The thread sleeps on a futex whenever it
// has nothing to read and is woken when the audio side publishes a request; it never polls. Its
// scheduling priority follows the rendering thread's: just below a real-time render, normal beside a
// normal one. The audio side never takes a lock and never spins: when it must wait for the thread it
// publishes, lets the thread run and sleeps in bounded slices.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "core/pcm/stream/StreamingConstants.h"
#include "core/pcm/stream/Task.h"
#include "core/pcm/stream/WakeSignal.h"

namespace vesk::bramel::PCM::VirtualPCM {

class TaskQueue {
public:
    struct Entry {
        Task* task = nullptr;
        std::uint64_t deadline = 0; // host clock ticks; 0 = at once
    };
    using CompletionCallback = std::function<void(Task*)>;

    enum class ThreadState : std::uint8_t { NotStarted, Serving, Polling, Waiting, Stopped };

    // Counters for tests and benchmarks; each is written by one side only.
    struct Statistics {
        std::uint64_t audioWaits = 0;           // blocking waits of the audio side
        std::uint64_t audioWaitNanoseconds = 0; // their total time
        std::uint64_t tasksRun = 0;             // tasks the thread has processed
        std::uint64_t idleWaits = 0;            // times the thread went to sleep with nothing to read
        std::uint64_t polls = 0;                // short pauses while finished tasks wait for ring room
        std::uint64_t wakeups = 0;              // returns from a sleep (woken or timed out)
    };

    explicit TaskQueue(CompletionCallback completion = {});
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Starts the streaming thread (once).
    void Start();
    // Sets the quit flag, wakes the thread and joins it; tasks still queued are dropped.
    void Stop();

    // ---- audio side (one thread at a time, under the storage lock) ----
    // Queues a task; the request stays invisible to the thread until the next Publish. When the
    // ring is full, publishes and waits until the thread has taken some.
    void Push(Task* task, std::uint64_t deadline);
    // Queues a task when the ring has room; false, with nothing queued and without waiting, when full.
    bool TryPush(Task* task, std::uint64_t deadline);
    // Publishes the audio side's request write and completion read counters, and wakes a sleeping
    // thread when there are new requests.
    void Publish();
    // Waits while kFlushOutstandingLimit or more requests are outstanding, then drains completions.
    void Flush();
    // Finishes every completion that has arrived.
    void DrainCompleted();
    // Sets or clears the render flag; while it is set the thread holds back between tasks.
    void SetRenderFlag(bool rendering);
    bool RenderFlag() const { return renderFlag.load(std::memory_order_acquire) != 0; }
    // Notes the calling thread as the one that renders; the streaming thread's priority follows it (see
    // WorkerLoop). No system call unless the rendering thread changed.
    void NoteRenderThread();
    // Sets or clears the idle flag; clearing it wakes the thread.
    void SetIdleFlag(bool idle);
    bool IdleFlag() const { return idleFlag.load(std::memory_order_acquire) != 0; }
    // Requests written by the audio side and not yet taken by the thread (as last published).
    std::uint32_t Outstanding() const;
    // Waits until done() holds: publishes, clears the render flag so the thread serves at once,
    // wakes an idle thread and sleeps in bounded slices; restores the render flag afterwards.
    template <class Done> void WaitUntil(Done&& done);

    // ---- streaming thread ----
    void WorkerLoop();
    // Runs tasks until the request ring and the heap are both empty (or the queue quits).
    void ServeRequests();
    // Wakes audio-side waiters; the page filler calls it after every line it publishes.
    void NotifyProgress() { progress_.Notify(); }

    ThreadState State() const { return state_.load(std::memory_order_acquire); }
    Statistics GetStatistics() const;
    // True when the streaming thread runs at a real-time priority.
    bool RealtimePriority() const { return realtime_.load(std::memory_order_acquire); }
    // CPU time the streaming thread has used so far, in nanoseconds; 0 while it is not running. For
    // benchmarks: call it from the thread that starts and stops the queue.
    std::uint64_t ThreadCpuNanoseconds();

private:
    void TakeVisibleRequests_();
    void AppendCompletion_(const Entry& entry);
    void MoveOverflow_();
    void PublishThreadSide_();
    void HoldBack_();
    void FollowRenderPriority_();
    bool RequestVisible_() const;
    bool Quitting_() const { return quitFlag.load(std::memory_order_acquire) != 0; }

    std::thread thread;
    std::atomic<std::uint8_t> renderFlag{0};
    std::atomic<std::uint8_t> quitFlag{0};

    std::array<Entry, kRingCapacity> requests{};
    alignas(64) std::atomic<std::uint32_t> requestReadPublished{0};
    alignas(64) std::atomic<std::uint32_t> requestWritePublished{0};
    alignas(64) std::uint32_t requestRead = 0;     // thread
    std::uint32_t requestWriteSeen = 0;            // thread
    alignas(64) std::uint32_t requestReadSeen = 0; // audio side
    std::uint32_t requestWrite = 0;                // audio side

    std::array<Entry, kRingCapacity> completions{};
    alignas(64) std::atomic<std::uint32_t> completionReadPublished{0};
    alignas(64) std::atomic<std::uint32_t> completionWritePublished{0};
    alignas(64) std::uint32_t completionRead = 0;     // audio side
    std::uint32_t completionWriteSeen = 0;            // audio side
    alignas(64) std::uint32_t completionReadSeen = 0; // thread
    std::uint32_t completionWrite = 0;                // thread

    std::vector<Entry> pending;           // thread: min-heap by deadline
    std::deque<Entry> completionOverflow; // thread: finished tasks waiting for room in the ring

    WakeSignal wakeup;     // idle wait of the thread
    WakeSignal progress_;  // the thread made progress (audio-side waits)
    WakeSignal renderEnd_; // the render flag was cleared (thread hold-back)
    std::atomic<std::uint8_t> idleFlag{0};

    // The rendering thread: its handle (audio side only) and kernel id (read by the streaming thread).
    pthread_t renderThread_{};
    bool renderThreadNoted_ = false;
    std::atomic<int> renderThreadId_{0};
    int priority_ = 0; // thread: the real-time priority it asked for last, 0 for none

    CompletionCallback completion_;
    std::atomic<ThreadState> state_{ThreadState::NotStarted};
    std::atomic<bool> realtime_{false};
    std::atomic<std::uint64_t> audioWaits_{0};
    std::atomic<std::uint64_t> audioWaitNanoseconds_{0};
    std::atomic<std::uint64_t> tasksRun_{0};
    std::atomic<std::uint64_t> idleWaits_{0};
    std::atomic<std::uint64_t> polls_{0};
    std::atomic<std::uint64_t> wakeups_{0};
};

template <class Done> void TaskQueue::WaitUntil(Done&& done) {
    if (done()) {
        return;
    }
    const bool rendering = RenderFlag();
    Publish();
    if (rendering) {
        SetRenderFlag(false);
    }
    if (IdleFlag()) {
        wakeup.Notify();
    }
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        const std::uint32_t seen = progress_.Sequence();
        if (done()) {
            break;
        }
        progress_.Wait(seen, kAudioWaitSliceNanoseconds);
    }
    const auto waited = std::chrono::steady_clock::now() - begin;
    audioWaits_.fetch_add(1, std::memory_order_relaxed);
    audioWaitNanoseconds_.fetch_add(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count()),
        std::memory_order_relaxed);
    if (rendering) {
        SetRenderFlag(true);
    }
}

} // namespace vesk::bramel::PCM::VirtualPCM
