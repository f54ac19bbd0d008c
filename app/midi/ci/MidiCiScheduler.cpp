/*
 * Runs delayed tasks on one thread in order of due time, from a multimap keyed by steady-clock
 * nanoseconds. After adds a task and wakes Loop_, which sleeps until the earliest is due; the
 * destructor stops the loop and joins.
 */
#include "app/midi/ci/MidiCiScheduler.h"

#include <chrono>
#include <system_error>

MidiCiThreadScheduler::MidiCiThreadScheduler() {
    try {
        m_thread = std::thread([this] { Loop_(); });
    } catch (const std::system_error&) {
        // No timer thread: the responder still answers, it only sends no Discovery of its own.
    }
}

MidiCiThreadScheduler::~MidiCiThreadScheduler() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that Loop_ cannot miss it between its check and its wait.
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::int64_t MidiCiThreadScheduler::NowNanoseconds() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void MidiCiThreadScheduler::After(std::int64_t delayNanoseconds, std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || !m_thread.joinable()) {
            return;
        }
        m_tasks.emplace(NowNanoseconds() + delayNanoseconds, std::move(task));
    }
    m_wake.notify_all();
}

void MidiCiThreadScheduler::Loop_() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_tasks.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const std::int64_t due = m_tasks.begin()->first;
        const std::int64_t now = NowNanoseconds();
        if (due > now) {
            // After any wake the loop looks again, as an earlier task may have arrived.
            m_wake.wait_for(lock, std::chrono::nanoseconds(due - now));
            continue;
        }
        auto task = std::move(m_tasks.begin()->second);
        m_tasks.erase(m_tasks.begin());
        // The task runs unlocked because it may call After, which takes this non-recursive mutex.
        lock.unlock();
        task();
        lock.lock();
    }
}
