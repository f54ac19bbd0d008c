// Writes the settings soon after every change without writing on every step of a drag: the first change
// after a quiet spell is written at once (before the caller goes on), and changes that follow within the
// spell are gathered and written together at its end on a writer thread of their own. flush() writes
// whatever is still waiting; destruction flushes too. Any thread may call.
#pragma once

#include "app/shell/BramelSettingRecord.h"
#include "platform/dispatch/DispatchQueue.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace vesk::bramel {

class SettingsSaveScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<bool(const SettingDictionary&)>;

    static constexpr std::chrono::milliseconds kQuietSpell{500};

    explicit SettingsSaveScheduler(Writer writer, std::chrono::nanoseconds quietSpell = kQuietSpell);
    ~SettingsSaveScheduler();
    SettingsSaveScheduler(const SettingsSaveScheduler&) = delete;
    SettingsSaveScheduler& operator=(const SettingsSaveScheduler&) = delete;

    // The settings changed to `snapshot`.
    void changed(SettingDictionary snapshot);
    // Writes a waiting snapshot now; true when nothing waited or the write succeeded.
    bool flush();
    // Writes `snapshot` now in place of anything waiting; true when the write succeeded.
    bool writeNow(SettingDictionary snapshot);
    bool hasPending() const;

private:
    // Writes under mutex_; a failed write stays waiting unless a newer snapshot came in meanwhile.
    bool writeLocked_(SettingDictionary snapshot);
    void writeWaiting_();

    Writer writer_;
    const std::chrono::nanoseconds quietSpell_;
    mutable std::mutex mutex_;
    std::optional<SettingDictionary> pending_;
    std::optional<Clock::time_point> lastWrite_;
    bool writeScheduled_ = false;
    // Last member: its thread ends (running what is still queued) before the state above goes away.
    orvane::platform::dispatch::DispatchQueue queue_{"settings-writer"};
};

} // namespace vesk::bramel
