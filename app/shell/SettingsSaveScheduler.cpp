/*
 * Rate-limits settings writes with one waiting snapshot, the time of the last write and a flag for
 * a queued delayed task, all guarded by mutex_. A change either writes on the caller's thread or
 * replaces the waiting snapshot, which the queue writes later. The writer runs with the mutex
 * held, so it must not call back into this object.
 */
#include "app/shell/SettingsSaveScheduler.h"

namespace vesk::bramel {

SettingsSaveScheduler::SettingsSaveScheduler(Writer writer, std::chrono::nanoseconds quietSpell)
    : writer_(std::move(writer)), quietSpell_(quietSpell) {}

SettingsSaveScheduler::~SettingsSaveScheduler() {
    flush();
}

void SettingsSaveScheduler::changed(SettingDictionary snapshot) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (!writeScheduled_ && (!lastWrite_ || now - *lastWrite_ >= quietSpell_)) {
        pending_.reset();
        writeLocked_(std::move(snapshot));
        return;
    }
    pending_ = std::move(snapshot);
    if (!writeScheduled_) {
        writeScheduled_ = true;
        // lastWrite_ is set here, since without it the branch above would have written. With a 500
        // ms spell, a change 120 ms after a write waits 380 ms.
        const auto delay = *lastWrite_ + quietSpell_ - now;
        queue_.asyncAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(delay),
                          [this] { writeWaiting_(); });
    }
}

bool SettingsSaveScheduler::flush() {
    std::lock_guard lock(mutex_);
    if (!pending_)
        return true;
    SettingDictionary snapshot = std::move(*pending_);
    pending_.reset();
    return writeLocked_(std::move(snapshot));
}

bool SettingsSaveScheduler::writeNow(SettingDictionary snapshot) {
    std::lock_guard lock(mutex_);
    pending_.reset();
    return writeLocked_(std::move(snapshot));
}

bool SettingsSaveScheduler::hasPending() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}

bool SettingsSaveScheduler::writeLocked_(SettingDictionary snapshot) {
    // Failed attempts count too, so they also start a new quiet spell.
    lastWrite_ = Clock::now();
    if (writer_(snapshot))
        return true;
    if (!pending_)
        pending_ = std::move(snapshot);
    return false;
}

void SettingsSaveScheduler::writeWaiting_() {
    std::lock_guard lock(mutex_);
    writeScheduled_ = false;
    // flush() or writeNow() may have emptied this while the task was queued.
    if (!pending_)
        return;
    SettingDictionary snapshot = std::move(*pending_);
    pending_.reset();
    writeLocked_(std::move(snapshot));
}

} // namespace vesk::bramel
