/*
 * Plays song tracks and routes live MIDI to a listener from one pass loop fed by a time-ordered
 * event queue. Calls from outside either change locked data at once or queue an event; RunPassLoop
 * calls Advance, which runs song ticks up to each event's time and then handles the event, so
 * playback and queued changes share one order. trackLock_ guards the tracks and is taken before
 * layerLock_; queueLock_ guards the events. A stop or song end is only a flag until the next tick,
 * which releases the held notes.
 */
#include "app/engine/PindleSequencer.h"

#include "app/engine/SettingRanges.h"
#include "platform/dispatch/DispatchConstants.h"
#include "platform/dispatch/HostClock.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace vesk::bramel {
namespace {

bool isSingleByte(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() == 1;
}

} // namespace

PindleSequencer::PindleSequencer(SequencerListener* listener, Clock clock,
                                 std::unique_ptr<ClockTempoSource> estimator, bool startThread)
    : listener_(listener), clock_(std::move(clock)), clockEstimator_(std::move(estimator)) {
    if (!clock_) {
        clock_ = [] { return orvane::platform::dispatch::HostClock::nowNanoseconds(); };
        hostClock_ = true;
    }
    if (!clockEstimator_)
        clockEstimator_ = MakeClockTempoSource();
    nextTickTime_ = double(now_());
    computeTickDuration_();
    if (startThread)
        StartThread();
}

PindleSequencer::~PindleSequencer() {
    StopThread();
    listener_ = nullptr;
}

std::uint64_t PindleSequencer::now_() const {
    return clock_();
}

PindleSequencer::SequencerEvent PindleSequencer::makeEvent_(int kind, std::uint64_t hostTime) const {
    SequencerEvent event;
    event.kind = kind;
    event.time = hostTime;
    return event;
}

// Appends under queueLock_ and leaves sorting to the next firstDueTime_, so a burst of events
// costs one sort. Clearing eventsSorted_ also makes takeDueEvent_ stop and look again, in case the
// new event is the earliest.
void PindleSequencer::queue_(SequencerEvent event) {
    {
        std::lock_guard guard(queueLock_);
        events_.push_back(std::move(event));
        eventsSorted_ = false;
    }
    // A pass thread asleep with nothing to do wakes for it.
    wakeRequested_.store(true);
    { std::lock_guard sleeping(sleepLock_); }
    // Passing through sleepLock_ first puts the sleeper either before its predicate check, where
    // it sees wakeRequested_, or inside the wait, where this notify reaches it; without that the
    // wake could fall between the two and be lost.
    sleepWake_.notify_all();
}

// Lets sleepUntil_ choose between an open-ended and a timed sleep. A pending stop, end, release or
// song clock change still needs a pass, so each of these keeps the passes running.
bool PindleSequencer::hasNothingToDo_() {
    if (playing_ || stopRequested_ || endReached_ || releaseHeldNotes_ || songClockChanged_.load())
        return false;
    std::lock_guard guard(queueLock_);
    return events_.empty();
}

// ---- Thread -----------------------------------------------------------------------------------------

int PindleSequencer::StartThread() {
    // Returns 0 when running or started, else the system's error code, or -1 if that code is 0.
    // Events queued before the start are dropped, and a failed start leaves threadRunning_ false
    // so it can be tried again.
    if (threadRunning_.load())
        return 0;
    cancelThread_ = false;
    playing_ = endReached_ = stopRequested_ = false;
    nextTickTime_ = double(now_());
    songClockChanged_ = true; // the ticks start again from the song clock's present reading
    {
        std::lock_guard guard(queueLock_);
        events_.clear();
        eventsSorted_ = true;
    }
    try {
        thread_ = std::thread([this] { threadMain_(); });
    } catch (const std::system_error& error) {
        return error.code().value() != 0 ? error.code().value() : -1;
    }
    threadRunning_ = true;
    playingState_ = false;
    if (listener_ != nullptr)
        listener_->OnPlayingStateChanged();
    return 0;
}

void PindleSequencer::StopThread() {
    if (!threadRunning_.load())
        return;
    {
        std::lock_guard guard(sleepLock_);
        cancelThread_ = true;
    }
    sleepWake_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach(); // asked from a pass: the thread ends after it
        } else {
            thread_.join();
        }
    }
    threadRunning_ = false;
    playing_ = endReached_ = stopRequested_ = false;
    std::lock_guard guard(queueLock_);
    events_.clear();
    eventsSorted_ = true;
}

void PindleSequencer::threadMain_() {
    namespace dispatch = orvane::platform::dispatch;
    dispatch::ThreadName::setCurrent("sequencer");
    dispatch::ThreadPriority::requestRealtime(
        dispatch::kSequencerThreadRealtimePriority); // as it was when refused
    RunPassLoop([this](std::uint64_t deadline) { return sleepUntil_(deadline); });
}

// Returns true to run another pass and false to end the loop. wakeRequested_ is cleared before the
// queue is checked: an event queued before the clear is found in events_, one queued later sets
// the flag again and cuts the sleep short.
bool PindleSequencer::sleepUntil_(std::uint64_t deadline) {
    using orvane::platform::dispatch::HostClock;
    // Nothing plays and nothing is queued: sleep until an event comes (or the thread is stopped).
    wakeRequested_.store(false);
    if (hasNothingToDo_()) {
        std::unique_lock lock(sleepLock_);
        sleepWake_.wait(lock, [this] {
            const bool wake = cancelThread_.load() || wakeRequested_.load();
            idle_.store(!wake);
            return wake;
        });
        return !cancelThread_.load();
    }
    // While a song plays the passes keep their grid, but an event queued meanwhile (a live note) is
    // handled at once, not up to a pass later than it would be with no song.
    std::unique_lock lock(sleepLock_);
    // With a supplied clock the time left is measured on that clock and added to steady_clock's
    // now. A deadline of 1000 read at 1200 gives 1000 - min(1000, 1200) = 0, not an unsigned wrap
    // into a huge wait.
    const auto wake = hostClock_ ? HostClock::toTimePoint(deadline)
                                 : std::chrono::steady_clock::now() +
                                       std::chrono::nanoseconds(deadline - std::min(deadline, now_()));
    sleepWake_.wait_until(lock, wake, [this] { return cancelThread_.load() || wakeRequested_.load(); });
    return !cancelThread_.load();
}

// Calls Advance with windows that touch without overlapping, until the waiter returns false. An
// early wake in the middle of slot 3 runs a pass and then still waits for slot 4, so live events
// do not shift the grid.
void PindleSequencer::RunPassLoop(const PassWaiter& waitUntil) {
    // Slots are origin + n * kPassNanoseconds and every wait is for a slot, so a late wake-up delays
    // one pass only instead of shifting all that follow.
    const std::uint64_t origin = now_();
    std::uint64_t previous = origin - std::min(origin, kPassNanoseconds);
    auto slotAt = [origin](std::uint64_t time) {
        return (std::max(time, origin) - origin) / kPassNanoseconds;
    };
    for (;;) {
        const std::uint64_t start = now_();
        const std::uint64_t slot = slotAt(start);
        // previous never moves back: if the clock reads earlier than the last pass did, the window
        // is empty instead of wrapping to a huge length.
        Advance(previous, std::max(start, previous) - previous);
        previous = std::max(start, previous);
        // After a long pass the latest slot it ran past is due at once; the ones before it are dropped.
        const std::uint64_t next = std::max(slot + 1, slotAt(now_()));
        // A pass that starts in slot 3 and ends in slot 5 gets next = max(4, 5) = 5; that time is
        // already reached, so the wait ends at once and slot 4 is not run.
        if (!waitUntil(origin + next * kPassNanoseconds))
            return;
    }
}

// ---- Pass -------------------------------------------------------------------------------------------

bool PindleSequencer::firstDueTime_(std::uint64_t windowEnd, std::uint64_t& time) {
    // Finds the earliest event not later than windowEnd but leaves it in the queue, so that
    // Advance can run the song up to its time first. Events further ahead stay for a later pass.
    std::lock_guard guard(queueLock_);
    if (!eventsSorted_) {
        // Equal times are ordered by kind, and stable_sort keeps arrival order within one kind, so
        // two live notes with the same time and kind are handled in the order they came.
        std::stable_sort(events_.begin(), events_.end(),
                         [](const SequencerEvent& a, const SequencerEvent& b) {
                             return a.time != b.time ? a.time < b.time : a.kind < b.kind;
                         });
        eventsSorted_ = true;
    }
    if (events_.empty() || events_.front().time > windowEnd)
        return false;
    time = events_.front().time;
    return true;
}

// Takes one event at or before limit. Advance loops on it with the time firstDueTime_ found, so
// events of equal time are handled with no ticks between them.
bool PindleSequencer::takeDueEvent_(std::uint64_t limit, SequencerEvent& out, std::uint64_t& dueTime) {
    std::lock_guard guard(queueLock_);
    if (!eventsSorted_)
        return false; // something new arrived: look again from the start
    if (events_.empty() || events_.front().time > limit)
        return false;
    out = std::move(events_.front());
    events_.pop_front();
    dueTime = out.time;
    return true;
}

void PindleSequencer::SetSongClock(SongClock clock) {
    std::lock_guard guard(songClockLock_);
    songClock_ = std::move(clock);
    songClockChanged_ = true;
}

// Runs one pass over the window. With a window of 1000 to 2000 and events at 900 and 1500, the
// song runs to 1000, the late 900 event is handled, the song runs to 1500, that event follows, and
// the last ticks run to 2000. With a song clock the ticks follow that clock's reading instead.
void PindleSequencer::Advance(std::uint64_t windowStart, std::uint64_t nanoseconds) {
    passCount_.fetch_add(1);
    // The flag is cleared before the copy, so a clock set meanwhile raises it again for the next
    // pass rather than being lost.
    if (songClockChanged_.exchange(false)) {
        std::lock_guard guard(songClockLock_);
        passSongClock_ = songClock_;
        if (passSongClock_)
            nextTickTime_ = double(passSongClock_());
    }
    if (passSongClock_)
        songClockNow_ = passSongClock_();
    const std::uint64_t windowEnd = windowStart + nanoseconds;
    std::uint64_t position = windowStart;
    for (;;) {
        std::uint64_t due = 0;
        if (!firstDueTime_(windowEnd, due)) {
            runTicks_(windowEnd);
            return;
        }
        position = std::max(position, due);
        runTicks_(position); // song ticks before the event come first
        SequencerEvent event;
        std::uint64_t taken = 0;
        while (takeDueEvent_(due, event, taken))
            handleEvent_(event);
    }
}

void PindleSequencer::handleEvent_(const SequencerEvent& event) {
    switch (event.kind) {
    case kEventTempo: {
        const float bpm = event.tempo;
        if (!(bpm > 0.0f) || !std::isfinite(bpm))
            break; // a tempo of 0 or less would stop the tick clock
        // Beyond the largest tempo the value is the largest tempo (and fits an int when scaled).
        const int hundredths = bpm >= 1000.0f ? kMaximumTempoHundredths : int(bpm * 100.0f + 0.5f);
        // Tempo is kept to hundredths: 120.126 becomes 12012.6 + 0.5, cut to 12013, and then
        // 120.13 if that lies within the limits.
        const float value = hundredths < int(kMinimumTempo * 100)
                                ? kMinimumTempo
                                : float(std::min(hundredths, kMaximumTempoHundredths)) * 0.01f;
        // tempo_ is stored even while an external clock leads, so a return to the internal clock
        // has the latest value to announce.
        tempo_ = value;
        if (internalClock_ && value != effectiveTempo_)
            announceTempo_(value, false);
        break;
    }
    case kEventSyncMode:
        // The mode is read now, not carried in the event, so several quick changes settle on the
        // last one. Auto counts as internal here; handleClockByte_ moves it to the external clock
        // when a clock byte arrives.
        if (syncMode_.load() == kSyncExternal) {
            internalClock_ = false;
        } else if (!internalClock_) {
            internalClock_ = true;
            announceTempo_(tempo_.load(), true);
        }
        break;
    case kEventStartSong:
        if (playing_ || songLength_.load() == 0)
            break;
        // Tick 0 falls on the event's own time, or on this pass's song clock reading; both
        // counters at 0 make songTickStep_ play that tick first.
        nextTickTime_ = passSongClock_ ? double(songClockNow_) : double(event.time);
        tickCounter_ = nextTick_ = 0;
        songPosition_ = 0;
        playing_ = true;
        playingState_ = true;
        endReached_ = stopRequested_ = false;
        if (listener_ != nullptr)
            listener_->OnPlayingStateChanged();
        break;
    case kEventStopSong:
        if (playing_)
            stopRequested_ = true;
        break;
    case kEventRemoveSource: {
        // Held live notes carry no source, so losing any source ends the live notes of every
        // track. Keyboard notes stay held, and recomputeMeter_ then shows them alone.
        std::lock_guard guard(trackLock_);
        for (auto& track : tracks_) {
            for (std::uint8_t note : track->liveHeldNotes) {
                const std::uint8_t off[3] = {0x80, note, 0};
                send_(track->name, off, 3, event.time);
            }
            track->liveHeldNotes.clear();
            track->liveVelocities.fill(0);
            recomputeMeter_(*track);
        }
        break;
    }
    case kEventTrackNotesOff:
    case kEventAllNotesOff: {
        std::lock_guard guard(trackLock_);
        for (auto& track : tracks_) {
            if (event.kind == kEventAllNotesOff || track->name == event.trackName)
                allNotesOff_(*track, event.time);
        }
        break;
    }
    case kEventExternalMidi:
    case kEventKeyboardMidi:
        if (isSingleByte(event.bytes)) {
            handleClockByte_(event);
        } else {
            routeMessage_(event);
        }
        break;
    case kEventApplyLayers:
        applyLayers_();
        break;
    default:
        break;
    }
}

void PindleSequencer::runTicks_(std::uint64_t limit) {
    if (passSongClock_)
        limit = songClockNow_;
    // Stopped with nothing to release, a tick only moves the tick clock on: after a long sleep the
    // ticks slept through are passed over at once.
    if (!playing_ && !releaseHeldNotes_ && nextTickTime_ < double(limit)) {
        // With a tick length of 10, the next tick at 0 and a limit of 95, skipped is 9 and the
        // tick time moves by 8 ticks to 80; ticks 80 and 90 then run normally and the grid is
        // kept.
        const double skipped = std::floor((double(limit) - nextTickTime_) / double(kSongTickNanoseconds));
        if (skipped > 1)
            nextTickTime_ += (skipped - 1) * double(kSongTickNanoseconds);
    }
    while (nextTickTime_ < double(limit))
        tickLoopStep_(nextTickTime_);
}

// Runs one tick: carries out a pending stop or song end, releases held notes, then either plays
// the song tick or only moves the tick clock on. The stop comes first so that its notes are
// released in the same tick and no further song tick is played.
void PindleSequencer::tickLoopStep_(double tickTime) {
    if (playing_ && (stopRequested_ || endReached_)) {
        playingState_ = false;
        playing_ = endReached_ = stopRequested_ = false;
        releaseHeldNotes_ = true;
        tickCounter_ = nextTick_ = 0;
        songPosition_ = 0;
        if (listener_ != nullptr)
            listener_->OnPlayingStateChanged();
    }
    if (releaseHeldNotes_) {
        releaseHeldNotes_ = false;
        std::lock_guard guard(trackLock_);
        const std::uint64_t time = std::uint64_t(tickTime) + songDelay_.load(std::memory_order_relaxed);
        for (auto& track : tracks_) {
            track->activeNotes.clear();
            for (const HeldSongNote& held : track->heldNotes) {
                const std::uint8_t off[3] = {0x90, held.note, 0};
                // A note-off is never timed at or before its note-on, which could otherwise happen
                // after the song delay shrinks: for a note held since 5000 and a release time of
                // 4000, the off goes out at 5001.
                sendSong_(track->name, off, 3, std::max(held.time + 1, time));
                if (listener_ != nullptr)
                    listener_->OnNoteEvent(track->name, held.note, 0);
            }
            track->heldNotes.clear();
            // Controller 64 is the damper pedal; sending 0 to every track keeps a pedal left down
            // by the song from holding notes after the stop.
            const std::uint8_t damperOff[3] = {0xB0, 0x40, 0};
            sendSong_(track->name, damperOff, 3, time);
        }
    }
    if (playing_) {
        songTickStep_(tickTime);
    } else {
        nextTickTime_ += kSongTickNanoseconds;
    }
}

// Sends the note-off and removes the heldNotes entry, or does nothing when the note is not held,
// so one note-on gets one off. The activeNotes entry is left to the caller, which may be iterating
// over that list.
void PindleSequencer::endSongNote_(SequencerTrack& track, std::uint8_t note, std::uint64_t time) {
    auto held = std::find_if(track.heldNotes.begin(), track.heldNotes.end(),
                             [&](const HeldSongNote& h) { return h.note == note; });
    if (held == track.heldNotes.end())
        return;
    const std::uint8_t off[3] = {0x90, note, 0};
    sendSong_(track.name, off, 3, time);
    if (listener_ != nullptr)
        listener_->OnNoteEvent(track.name, note, 0);
    track.heldNotes.erase(held);
}

// Plays one tick on every track in a fixed order: ends due notes, sends controllers, starts notes,
// then counts down. Ends before starts let a repeated key be released and struck in the same tick;
// controllers go out ahead of the new notes they should affect. nextTick_ equals tickCounter_
// between ticks, so the loop runs once.
void PindleSequencer::songTickStep_(double tickTime) {
    const std::uint64_t time = std::uint64_t(tickTime) + songDelay_.load(std::memory_order_relaxed);
    for (int tick = nextTick_; tick <= tickCounter_; ++tick) {
        // Held for the whole tick, so loading or clearing a song falls between ticks. Listener
        // calls made below run with this lock held.
        std::lock_guard guard(trackLock_);
        for (auto& owned : tracks_) {
            SequencerTrack& track = *owned;
            track.currentTick = tick;
            // End the notes whose time is up.
            for (auto it = track.activeNotes.begin(); it != track.activeNotes.end();) {
                // A note at tick 4 of length 2 is counted down in ticks 4 and 5 and ends here in
                // tick 6, which is start plus length.
                if (it->remaining == 0) {
                    endSongNote_(track, it->note, time);
                    it = track.activeNotes.erase(it);
                } else {
                    ++it;
                }
            }
            // Controller values at exactly this tick, in controller order.
            for (auto& [controller, lane] : track.lanes) {
                auto value = lane.values.find(unsigned(tick));
                if (value == lane.values.end())
                    continue;
                const std::uint8_t cc = std::uint8_t(controller & 0x7F),
                                   data = std::uint8_t(value->second & 0x7F);
                if (listener_ != nullptr && listener_->HandleControlChange(track.name, cc, data))
                    continue;
                const std::uint8_t message[3] = {0xB0, cc, data};
                sendSong_(track.name, message, 3, time);
            }
            // Notes starting here, by note number.
            const int octave = track.songFollowsLayer ? track.octave : 0;
            // The range is tested on the written note and the octave is applied afterwards.
            // Without songFollowsLayer the song ignores the track's octave and key range.
            const int low = track.songFollowsLayer ? track.keyLow : 0;
            const int high = track.songFollowsLayer ? track.keyHigh : 127;
            auto first = std::lower_bound(track.byStart.begin(), track.byStart.end(), tick,
                                          [&](std::size_t i, int t) { return track.notes[i].start < t; });
            for (auto it = first; it != track.byStart.end() && track.notes[*it].start == tick; ++it) {
                const SongNote& note = track.notes[*it];
                if (note.note < low || note.note > high)
                    continue;
                if (note.velocity < 1 || note.length <= 0)
                    continue;
                const std::uint8_t n = std::uint8_t(std::clamp(note.note + 12 * octave, 0, 127));
                // Shifting can bring two notes onto one key: with octave 1, notes 120 and 125 both
                // clamp to 127. The earlier one is ended first, so a key is never active twice.
                auto active = std::find_if(track.activeNotes.begin(), track.activeNotes.end(),
                                           [&](const ActiveSongNote& a) { return a.note == n; });
                if (active != track.activeNotes.end()) {
                    endSongNote_(track, n, time);
                    track.activeNotes.erase(active);
                }
                track.activeNotes.push_back({n, std::uint8_t(note.velocity), note.length});
                track.heldNotes.push_back({time, n, std::uint8_t(note.velocity)});
                const std::uint8_t on[3] = {0x90, n, std::uint8_t(note.velocity)};
                sendSong_(track.name, on, 3, time);
                if (listener_ != nullptr)
                    listener_->OnNoteEvent(track.name, n, note.velocity);
            }
            for (ActiveSongNote& active : track.activeNotes) {
                if (active.remaining > 0)
                    --active.remaining;
            }
        }
    }
    // The tick equal to the song length is still played, because notes that end there get their
    // note-off in it; the stop follows in the next tick. A song of length 6 plays ticks 0 to 6.
    const int processed = tickCounter_;
    nextTick_ = tickCounter_ + 1;
    nextTickTime_ = tickTime + kSongTickNanoseconds;
    tickCounter_ += 1;
    songPosition_ = tickCounter_;
    if (processed >= songLength_.load())
        endReached_ = true;
}

// ---- Live input -------------------------------------------------------------------------------------

// External input goes to every track of each layer that accepts its channel; keyboard input to the
// tracks of its name that are in a layer. A track is the target when it is its enabled layer's target.
void PindleSequencer::routeMessage_(const SequencerEvent& event) {
    const bool live = event.kind == kEventExternalMidi;
    std::lock_guard tracksGuard(trackLock_);
    std::lock_guard layersGuard(layerLock_);
    const int channel = (event.bytes[0] & 0x0F) + 1;
    const bool accepts[2] = {!live || layerAccepts_(0, channel), !live || layerAccepts_(1, channel)};
    for (auto& track : tracks_) {
        const int layer = track->layer;
        if ((layer != 0 && layer != 1) || !accepts[layer])
            continue;
        if (!live && track->name != event.trackName)
            continue;
        const KeyboardLayer& keyboard = layers_[std::size_t(layer)];
        handleMessage_(*track, event.time, keyboard.enabled && track->name == keyboard.target, event.bytes,
                       live);
    }
}

// In dual-layer mode a layer's own rule decides, unless it is kFollowGlobalChannel; otherwise the
// global channel does. In either, 0 accepts all channels and another number only itself: a rule of
// 3 takes channel 3 and refuses 4.
bool PindleSequencer::layerAccepts_(int layer, int channel) const {
    const int global = midiChannel_.load();
    const int rule = layerChannels_[std::size_t(layer)].load();
    if (dualLayerMode_.load() && rule != kFollowGlobalChannel)
        return rule == 0 || rule == channel;
    return global == 0 || global == channel;
}

// The meter is the loudest key still down from either input. With live 90 and keyboard 40 it is
// 90, and when the live key is released the full scan brings it back to 40.
void PindleSequencer::recomputeMeter_(SequencerTrack& track) {
    std::uint8_t meter = 0;
    for (std::size_t i = 0; i < 128; ++i)
        meter = std::max({meter, track.liveVelocities[i], track.keyboardVelocities[i]});
    track.velocityMeter = meter;
}

// Passes bytes to the listener, copied into a RingMidiMessage when they fit and by pointer through
// ReceiveLongMidi when not. outputClock is true only for song times while a song clock is in use,
// since just those times come from that clock.
void PindleSequencer::send_(const std::string& name, const std::uint8_t* bytes, int size, std::uint64_t time,
                            bool songTime) {
    if (listener_ == nullptr || size <= 0)
        return;
    if (!RingMidiMessage::Fits(size)) {
        listener_->ReceiveLongMidi(name, bytes, size, time, songTime && passSongClock_ != nullptr);
        return;
    }
    RingMidiMessage message;
    message.time = time;
    message.outputClock = songTime && passSongClock_ != nullptr;
    message.song = songTime;
    message.size = size;
    std::copy(bytes, bytes + size, message.bytes);
    listener_->ReceiveMidi(name, message);
}

// Forgets every live and keyboard note after sending controller 123, all notes off. A key released
// later is then missing from the held list, and handleMessage_ drops its note-off. The song's own
// note lists are not touched.
void PindleSequencer::allNotesOff_(SequencerTrack& track, std::uint64_t time) {
    const std::uint8_t message[3] = {0xB0, 123, 0};
    send_(track.name, message, 3, time);
    track.liveHeldNotes.clear();
    track.keyboardHeldNotes.clear();
    track.liveVelocities.fill(0);
    track.keyboardVelocities.fill(0);
    track.velocityMeter = 0;
}

void PindleSequencer::handleMessage_(SequencerTrack& track, std::uint64_t time, bool target,
                                     const std::vector<std::uint8_t>& input, bool live) {
    std::vector<std::uint8_t> bytes = input;
    const std::uint8_t kind = bytes[0] & 0xF0;
    const bool threeByteChannel =
        bytes.size() == 3 && (kind == 0x80 || kind == 0x90 || kind == 0xA0 || kind == 0xB0 || kind == 0xE0);
    const bool twoByteChannel = bytes.size() == 2 && (kind == 0xC0 || kind == 0xD0);
    if (threeByteChannel || twoByteChannel)
        bytes[0] = kind; // every instrument listens on channel 1

    if (bytes.size() == 3 && (kind == 0x80 || kind == 0x90)) {
        const int note = bytes[1] & 0x7F;
        if (note < track.keyLow || note > track.keyHigh)
            return;
        const std::uint8_t n = std::uint8_t(std::clamp(note + 12 * track.octave, 0, 127));
        bytes[1] = n;
        const int velocity = bytes[2] & 0x7F;
        const bool off = kind == 0x80 || velocity == 0;
        std::vector<std::uint8_t>& held = live ? track.liveHeldNotes : track.keyboardHeldNotes;
        if (off) {
            // Only a note recorded as held gets a note-off, and it gets one even if the track is
            // no longer the target. So the target or the enabled setting can change while a key is
            // down and the release still reaches the track.
            auto it = std::find(held.begin(), held.end(), n);
            if (it == held.end())
                return;
            held.erase(it);
            send_(track.name, bytes.data(), 3, time);
        } else {
            held.push_back(n);
            if (target)
                send_(track.name, bytes.data(), 3, time);
        }
        auto& velocities = live ? track.liveVelocities : track.keyboardVelocities;
        velocities[n] = std::uint8_t(off ? 0 : velocity);
        recomputeMeter_(track);
        if (live && listener_ != nullptr)
            listener_->OnNoteEvent(track.name, n, off ? 0 : velocity);
        return;
    }
    if (bytes.size() == 3 && kind == 0xB0) {
        const std::uint8_t controller = bytes[1] & 0x7F, value = bytes[2] & 0x7F;
        if (target && listener_ != nullptr && listener_->HandleControlChange(track.name, controller, value))
            return;
        send_(track.name, bytes.data(), 3, time);
        if (controller == 123) {
            track.liveHeldNotes.clear();
            track.keyboardHeldNotes.clear();
            track.liveVelocities.fill(0);
            track.keyboardVelocities.fill(0);
            track.velocityMeter = 0;
        }
        return;
    }
    if (bytes.size() == 2 && kind == 0xC0) {
        if (listener_ != nullptr)
            listener_->OnProgramChange(track.name, bytes[1] & 0x7F);
        return;
    }
    send_(track.name, bytes.data(), int(bytes.size()), time);
}

// Feeds external clock bytes to the estimator and announces the tempo it gives. While the internal
// clock leads, the first clock byte in auto mode hands over to the external clock; in the other
// modes it is ignored.
void PindleSequencer::handleClockByte_(const SequencerEvent& event) {
    if (event.bytes[0] != 0xF8)
        return; // start, continue, stop and the rest never move the transport
    if (internalClock_) {
        if (syncMode_.load() != kSyncAuto)
            return;
        internalClock_ = false;
    }
    if (!clockEstimator_)
        return;
    clockEstimator_->Tick(event.time);
    const float estimate = float(clockEstimator_->Tempo());
    if (!(estimate > 0.0f) || !std::isfinite(estimate))
        return; // keep the last good tempo
    if (estimate != effectiveTempo_)
        announceTempo_(estimate, false);
}

// Copies each layer's octave and key range to its target track. If both layers name the same
// track, layer 1 is applied last and wins; a track that is no longer a target keeps the values it
// last got.
void PindleSequencer::applyLayers_() {
    std::lock_guard tracksGuard(trackLock_); // tracks before layers, as everywhere
    std::lock_guard layersGuard(layerLock_);
    for (const KeyboardLayer& layer : layers_) {
        auto it = std::find_if(tracks_.begin(), tracks_.end(),
                               [&](const auto& t) { return t->name == layer.target; });
        if (it == tracks_.end())
            continue;
        SequencerTrack& track = **it;
        track.octave = layer.octave;
        track.keyLow = splitMode_ ? layer.keyLow : 0;
        track.keyHigh = splitMode_ ? layer.keyHigh : 127;
    }
}

void PindleSequencer::SendKeyboardMidi(const std::string& trackName, std::uint64_t hostTime,
                                       const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return;
    // A hostTime of 0 means now; other times are kept, and a time in the future leaves the event
    // queued until a pass reaches it.
    SequencerEvent event = makeEvent_(kEventKeyboardMidi, hostTime == 0 ? now_() : hostTime);
    event.bytes = bytes;
    event.trackName = trackName;
    queue_(std::move(event));
}

void PindleSequencer::ReceiveExternalMidi(std::int32_t sourceId, std::uint64_t hostTime,
                                          const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return;
    SequencerEvent event = makeEvent_(kEventExternalMidi, hostTime == 0 ? now_() : hostTime);
    event.value = sourceId;
    event.bytes = bytes;
    queue_(std::move(event));
}

void PindleSequencer::RemoveSource(std::int32_t sourceId) {
    SequencerEvent event = makeEvent_(kEventRemoveSource, now_());
    event.value = sourceId;
    queue_(std::move(event));
}

int PindleSequencer::GetTrackVelocity(const std::string& trackName) {
    std::lock_guard guard(trackLock_);
    for (const auto& track : tracks_) {
        if (track->name == trackName)
            return track->velocityMeter;
    }
    return 0;
}

// ---- Tracks and layers ------------------------------------------------------------------------------

void PindleSequencer::RegisterTrack(const std::string& trackName) {
    std::lock_guard guard(trackLock_);
    if (std::find(trackNames_.begin(), trackNames_.end(), trackName) != trackNames_.end())
        return;
    trackNames_.push_back(trackName);
    auto track = std::make_unique<SequencerTrack>();
    track->name = trackName;
    tracks_.push_back(std::move(track));
}

void PindleSequencer::UnregisterTrack(const std::string& trackName) {
    std::lock_guard guard(trackLock_);
    std::erase(trackNames_, trackName);
    std::erase_if(tracks_, [&](const auto& track) { return track->name == trackName; });
    updateSongLength_();
}

void PindleSequencer::Reset() {
    // Time 0 sorts this stop ahead of events with real times and makes it due in the next pass.
    queue_(makeEvent_(kEventStopSong, 0));
    std::lock_guard guard(trackLock_);
    tracks_.clear();
    trackNames_.clear();
}

std::vector<std::string> PindleSequencer::GetTrackNames() {
    std::lock_guard guard(trackLock_);
    return trackNames_;
}

PindleSequencer::TrackView PindleSequencer::ViewTrack(const std::string& trackName) {
    std::lock_guard guard(trackLock_);
    for (const auto& track : tracks_) {
        if (track->name == trackName) {
            return {true, track->octave, track->keyLow, track->keyHigh, track->layer, track->velocityMeter};
        }
    }
    return {};
}

bool PindleSequencer::IsLayerEnabled(int layer) {
    if (layer != 0 && layer != 1)
        return false;
    std::lock_guard guard(layerLock_);
    return layers_[std::size_t(layer)].enabled;
}

void PindleSequencer::SetLayerEnabled(int layer, bool enabled) {
    if (layer != 0 && layer != 1)
        return;
    std::lock_guard guard(layerLock_);
    layers_[std::size_t(layer)].enabled = enabled;
}

// layer must already be 0 or 1, as it indexes layers_ unchecked. The lock is released before
// queue_, so layerLock_ is not held while the queue and sleep locks are taken.
void PindleSequencer::setLayerTarget_(int layer, const std::string& trackName) {
    {
        std::lock_guard guard(layerLock_);
        if (layers_[std::size_t(layer)].target == trackName)
            return;
        layers_[std::size_t(layer)].target = trackName;
    }
    queue_(makeEvent_(kEventApplyLayers, now_()));
}

void PindleSequencer::SetLayerOctave(int layer, int octave) {
    if (layer != 0 && layer != 1)
        return;
    // Past this many octaves every note is pinned to the keyboard's end already; holding the shift here
    // keeps 12 * octave inside an int.
    constexpr int kFurthestOctave = 11;
    // At 11 the shift is 132 semitones, which takes even note 0 past 127, and at -11 it takes note
    // 127 below 0.
    octave = std::clamp(octave, -kFurthestOctave, kFurthestOctave);
    std::string target;
    {
        std::lock_guard guard(layerLock_);
        if (layers_[std::size_t(layer)].octave == octave)
            return;
        layers_[std::size_t(layer)].octave = octave;
        target = layers_[std::size_t(layer)].target;
    }
    const std::uint64_t now = now_();
    // Held notes are recorded with the old shift. Without this, a change from octave 0 to 1 would
    // have the release of key 60 looked up as 72 and dropped, leaving note 60 sounding.
    SequencerEvent notesOff = makeEvent_(kEventTrackNotesOff, now);
    notesOff.trackName = target;
    queue_(std::move(notesOff));
    queue_(makeEvent_(kEventApplyLayers, now));
}

void PindleSequencer::SetLayerKeyRange(int layer, std::uint16_t packedRange) {
    if (layer != 0 && layer != 1)
        return;
    // The low byte is the lowest key and the high byte the highest: 0x7F3C gives 60 to 127.
    const std::uint8_t low = std::uint8_t(packedRange & 0xFF), high = std::uint8_t(packedRange >> 8);
    std::string target;
    bool split = false;
    {
        std::lock_guard guard(layerLock_);
        KeyboardLayer& keyboard = layers_[std::size_t(layer)];
        if (keyboard.keyLow == low && keyboard.keyHigh == high)
            return;
        keyboard.keyLow = low;
        keyboard.keyHigh = high;
        target = keyboard.target;
        split = splitMode_;
    }
    if (!split)
        return;
    const std::uint64_t now = now_();
    SequencerEvent notesOff = makeEvent_(kEventTrackNotesOff, now);
    notesOff.trackName = target;
    queue_(std::move(notesOff));
    queue_(makeEvent_(kEventApplyLayers, now));
}

void PindleSequencer::SetSplitMode(bool split) {
    {
        std::lock_guard guard(layerLock_);
        if (splitMode_ == split)
            return;
        splitMode_ = split;
    }
    const std::uint64_t now = now_();
    // A held key that the new range excludes would have its release ignored by handleMessage_, so
    // the held notes are ended for all tracks.
    queue_(makeEvent_(kEventAllNotesOff, now));
    queue_(makeEvent_(kEventApplyLayers, now));
}

// Any value is stored; routeMessage_ passes over a track whose layer is neither 0 nor 1, so such a
// value takes the track out of live input.
void PindleSequencer::AssignTrackToLayer(const std::string& trackName, int layer) {
    std::lock_guard guard(trackLock_);
    for (auto& track : tracks_) {
        if (track->name == trackName)
            track->layer = layer;
    }
}

void PindleSequencer::SetMidiChannel(int channel) {
    channel = ClampMidiChannel(channel);
    if (midiChannel_.load() == std::uint8_t(channel))
        return;
    midiChannel_ = std::uint8_t(channel);
    // A key pressed on the old channel may have its release refused by layerAccepts_, so held
    // notes are ended along with the change.
    queue_(makeEvent_(kEventAllNotesOff, now_()));
    if (listener_ != nullptr)
        listener_->OnMidiChannelChanged();
}

void PindleSequencer::SetLayerMidiChannel(int layer, int channel) {
    if (layer != 0 && layer != 1)
        return;
    if (layerChannels_[std::size_t(layer)].load() == std::uint8_t(channel))
        return;
    layerChannels_[std::size_t(layer)] = std::uint8_t(channel);
    queue_(makeEvent_(kEventAllNotesOff, now_()));
    if (listener_ != nullptr)
        listener_->OnMidiChannelChanged();
}

int PindleSequencer::GetLayerMidiChannel(int layer) const {
    return layer == 0 || layer == 1 ? layerChannels_[std::size_t(layer)].load() : 0;
}

void PindleSequencer::SetDualLayerMode(bool on) {
    if (dualLayerMode_.load() == on)
        return;
    dualLayerMode_ = on;
    queue_(makeEvent_(kEventAllNotesOff, now_()));
}

// ---- Song data --------------------------------------------------------------------------------------

void PindleSequencer::recomputeLength_(SequencerTrack& track) {
    // The length is the end of the last note or controller: a note at 4 with length 2 and a
    // controller at tick 9 give 9. The sum below cannot overflow, because LoadSongNotes refuses
    // such notes.
    int length = 0;
    for (const SongNote& note : track.notes)
        length = std::max(length, note.start + note.length);
    for (const auto& [controller, lane] : track.lanes)
        length = std::max(length, lane.lastTick);
    track.length = length;
}

void PindleSequencer::updateSongLength_() {
    int length = 0;
    for (const auto& track : tracks_)
        length = std::max(length, track->length);
    songLength_ = length;
}

// Adds notes to those already loaded; ClearSong is what empties a track. Returns true when at
// least one note was usable, and skips unusable ones without stopping the load.
bool PindleSequencer::LoadSongNotes(const std::string& trackName, const std::vector<SongNote>& notes) {
    std::lock_guard guard(trackLock_);
    auto it =
        std::find_if(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t->name == trackName; });
    if (it == tracks_.end())
        return false;
    SequencerTrack& track = **it;
    bool taken = false;
    for (const SongNote& note : notes) {
        // A length of 0 or less never ends (or never sounds); a negative start never plays.
        if (note.length <= 0 || note.start < 0 || note.velocity < 1 || note.note < 0)
            continue;
        // Compared by subtraction because start + length itself could overflow an int; neither is
        // negative at this point.
        if (note.start > std::numeric_limits<int>::max() - note.length)
            continue;
        track.notes.push_back(note);
        taken = true;
    }
    // byStart is rebuilt in full, as new notes may start before the old ones. It holds indexes,
    // not pointers, since push_back can move the notes.
    track.byStart.resize(track.notes.size());
    for (std::size_t i = 0; i < track.byStart.size(); ++i)
        track.byStart[i] = i;
    std::stable_sort(track.byStart.begin(), track.byStart.end(), [&](std::size_t a, std::size_t b) {
        const SongNote& x = track.notes[a];
        const SongNote& y = track.notes[b];
        return x.start != y.start ? x.start < y.start : x.note < y.note;
    });
    recomputeLength_(track);
    if (taken)
        updateSongLength_();
    return taken;
}

// Keeps control changes of any channel, one lane per controller number, and skips other events. A
// later value for the same controller and tick replaces the earlier one.
bool PindleSequencer::LoadSongControllers(const std::string& trackName,
                                          const std::vector<SongEvent>& events) {
    std::lock_guard guard(trackLock_);
    auto it =
        std::find_if(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t->name == trackName; });
    if (it == tracks_.end())
        return false;
    SequencerTrack& track = **it;
    bool found = false;
    for (const SongEvent& event : events) {
        if (event.bytes.size() < 3 || (event.bytes[0] & 0xF0) != 0xB0 || event.tick < 0)
            continue;
        ControllerLane& lane = track.lanes[event.bytes[1]];
        lane.values[unsigned(event.tick)] = event.bytes[2];
        lane.lastTick = int(lane.values.rbegin()->first);
        found = true;
    }
    recomputeLength_(track);
    if (found)
        updateSongLength_();
    return found;
}

// Sounding notes are left in activeNotes and heldNotes, so they still get their note-offs. With
// the length at 0 a playing song is marked ended after its next tick and then stops.
void PindleSequencer::ClearSong() {
    std::lock_guard guard(trackLock_);
    songLength_ = 0;
    for (auto& track : tracks_) {
        track->notes.clear();
        track->byStart.clear();
        for (auto& [controller, lane] : track->lanes) {
            lane.values.clear();
            lane.lastTick = 0;
        }
        track->length = 0;
    }
}

void PindleSequencer::SetSongFollowsLayers(bool follows) {
    std::lock_guard guard(trackLock_);
    for (auto& track : tracks_)
        track->songFollowsLayer = follows;
}

// ---- Tempo ------------------------------------------------------------------------------------------

void PindleSequencer::SetTempo(std::uint64_t hostTime, float beatsPerMinute) {
    // The time is used as given, so 0 is not replaced by now: it sorts first and takes effect in
    // the next pass.
    SequencerEvent event = makeEvent_(kEventTempo, hostTime);
    event.tempo = beatsPerMinute;
    queue_(std::move(event));
}

// An unknown mode becomes internal. syncMode_ changes at once, but the clock switch waits for the
// event, so it happens between ticks in a pass.
void PindleSequencer::SetSyncMode(int mode) {
    const int value = mode >= kSyncInternal && mode <= kSyncAuto ? mode : kSyncInternal;
    if (syncMode_.exchange(value) == value)
        return;
    queue_(makeEvent_(kEventSyncMode, now_()));
}

// Stores the tempo before computeTickDuration_, which reads effectiveTempo_. An unchanged tempo is
// passed over unless forced, as on a return to the internal clock.
void PindleSequencer::announceTempo_(float tempo, bool force) {
    if (tempo == effectiveTempo_ && !force)
        return;
    if (listener_ != nullptr)
        listener_->SetTempo(tempo);
    effectiveTempo_ = tempo;
    computeTickDuration_();
}

void PindleSequencer::computeTickDuration_() {
    // Host units per tick; the host clock counts nanoseconds (timebase 1/1).
    const float ticksPerMinute = float(kTicksPerQuarter) * effectiveTempo_;
    // 6e10 is the number of nanoseconds in a minute. If a quarter had 480 ticks, 120 BPM would
    // give 57600 ticks a minute and about 1041667 ns per tick.
    tickDuration_ = 1.0 * 6e10 / (1.0 * double(ticksPerMinute));
}

} // namespace vesk::bramel
