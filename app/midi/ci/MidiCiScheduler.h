// Time and delayed work for the MIDI-CI responder: a steady clock in nanoseconds and tasks run once after a
// delay. ThreadScheduler runs them on one joinable thread it owns; tests drive a manual scheduler instead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class MidiCiScheduler {
public:
    virtual ~MidiCiScheduler() = default;
    virtual std::int64_t NowNanoseconds() const = 0;
    // Runs `task` once, `delayNanoseconds` from now, on the scheduler's own thread.
    virtual void After(std::int64_t delayNanoseconds, std::function<void()> task) = 0;
};

class MidiCiThreadScheduler : public MidiCiScheduler {
public:
    MidiCiThreadScheduler();
    // Drops the tasks not yet due and joins the thread.
    ~MidiCiThreadScheduler() override;
    MidiCiThreadScheduler(const MidiCiThreadScheduler&) = delete;
    MidiCiThreadScheduler& operator=(const MidiCiThreadScheduler&) = delete;

    std::int64_t NowNanoseconds() const override;
    void After(std::int64_t delayNanoseconds, std::function<void()> task) override;
    // False when the thread could not be created: delayed tasks are then dropped.
    bool Running() const { return m_thread.joinable(); }

private:
    void Loop_();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::int64_t, std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
