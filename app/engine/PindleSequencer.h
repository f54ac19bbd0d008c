// The live sequencer: routes external and on-screen keyboard MIDI through two keyboard layers (target
// track, enable, octave, split key range, channel rule) to the engine, keeps held notes per track so a
// note off reaches the track that got its note on, plays songs (notes and controller lanes at 480 ticks
// per quarter note) and owns the tempo, its sync mode and the external MIDI clock.
//
// Work happens in passes: each pass handles the queued events that are due and runs the song ticks of
// its time window, in time order. The sequencer's thread runs its passes on a fixed 8 ms grid of the host
// clock (real-time priority where the system grants it); Advance runs one pass on the caller's thread for
// a given window (tests drive it with their own clock).
// Events are queued from any thread; the listener is called on the thread that runs the pass.
#pragma once

#include "app/engine/ClockTempoSource.h"
#include "app/engine/SequencerHost.h"
#include "app/engine/SequencerListener.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::bramel {

class PindleSequencer {
public:
    using Clock = std::function<std::uint64_t()>; // host time in nanoseconds

    static constexpr int kTicksPerQuarter = 480;
    // A song's ticks are fixed times, 1/960 second each (480 per quarter note at 120 BPM): the file
    // reader has already turned the file's own tempo map into them, so a song plays in the file's time
    // whatever tempo the instruments follow.
    static constexpr double kSongTickNanoseconds = 1e9 / 960.0;
    static constexpr std::uint64_t kPassNanoseconds = 8'000'000;
    static constexpr float kMinimumTempo = 20.0f;
    static constexpr int kMaximumTempoHundredths = 100000;
    static constexpr std::uint8_t kFollowGlobalChannel = 17;

    enum EventKind : int {
        kEventTempo = 0,
        kEventSyncMode = 1,
        kEventStartSong = 2,
        kEventStopSong = 3,
        kEventRemoveSource = 4,
        kEventTrackNotesOff = 5,
        kEventAllNotesOff = 6,
        kEventExternalMidi = 7,
        kEventKeyboardMidi = 8,
        kEventApplyLayers = 9,
    };
    enum SyncMode : int { kSyncInternal = 0, kSyncExternal = 1, kSyncAuto = 2 };

    // With `startThread` the sequencer's thread starts at once (as in the app); tests pass false and
    // drive passes with Advance.
    PindleSequencer(SequencerListener* listener, Clock clock = {},
                    std::unique_ptr<ClockTempoSource> estimator = {}, bool startThread = true);
    ~PindleSequencer();
    PindleSequencer(const PindleSequencer&) = delete;
    PindleSequencer& operator=(const PindleSequencer&) = delete;

    // Thread control. StopThread returns after the thread has ended: no pass runs after it.
    bool IsRunning() const { return threadRunning_.load(); }
    int StartThread();
    void StopThread();
    // One pass over [windowStart, windowStart + nanoseconds] on the calling thread.
    void Advance(std::uint64_t windowStart, std::uint64_t nanoseconds);
    // The thread's loop, on the calling thread. Passes run on a grid of kPassNanoseconds from the first
    // pass, on the sequencer's clock; each pass covers the time since the one before. `waitUntil(deadline)`
    // returns once the clock has reached the deadline (at once when it already has), false to end the loop.
    // A pass that runs past later slots is followed by one pass at once; the slots in between are skipped.
    using PassWaiter = std::function<bool(std::uint64_t deadline)>;
    void RunPassLoop(const PassWaiter& waitUntil);
    std::uint64_t PassCount() const { return passCount_.load(); }
    // The thread sleeps with nothing to do: no pass runs until an event is queued or the thread stops.
    bool IsIdle() const { return idle_.load() && !wakeRequested_.load(); }

    // Song transport and data.
    void StartSong(std::uint64_t hostTime) { queue_(makeEvent_(kEventStartSong, hostTime)); }
    void StopSong(std::uint64_t hostTime) { queue_(makeEvent_(kEventStopSong, hostTime)); }
    bool IsSongPlaying() const { return playingState_.load(); }
    // Stamps the song's messages this much after their tick (0 by default). A pass runs the ticks of the
    // time since the last one, so a song's messages reach the audio thread up to a pass after their
    // tick; stamped later than that, the render core puts each on its own sample and the song keeps
    // its timing to the sample. Live input is not moved.
    void SetSongDelay(std::uint64_t nanoseconds) { songDelay_.store(nanoseconds); }
    // The clock a song plays by, in nanoseconds (none: the passes' own windows). With one, each pass runs
    // the song's ticks up to its present reading and their messages are stamped on it
    // (RingMidiMessage::outputClock): a song played live follows the output's own clock, the frames it
    // rendered, so it keeps its time when the device runs slower or faster than the host clock.
    using SongClock = std::function<std::uint64_t()>;
    void SetSongClock(SongClock clock);
    int GetSongPosition() const { return songPosition_.load(); }
    int GetSongLength() const { return songLength_.load(); }
    bool LoadSongNotes(const std::string& trackName, const std::vector<SongNote>& notes);
    bool LoadSongControllers(const std::string& trackName, const std::vector<SongEvent>& events);
    void ClearSong();
    void SetSongFollowsLayers(bool follows);

    // Tempo and sync.
    void SetTempo(std::uint64_t hostTime, float beatsPerMinute);
    float GetTempo() const { return tempo_.load(); }
    void SetSyncMode(int mode);
    int GetSyncMode() const { return syncMode_.load(); }

    // MIDI input. Empty byte lists are ignored; time 0 means now.
    void SendKeyboardMidi(const std::string& trackName, std::uint64_t hostTime,
                          const std::vector<std::uint8_t>& bytes);
    void ReceiveExternalMidi(std::int32_t sourceId, std::uint64_t hostTime,
                             const std::vector<std::uint8_t>& bytes);
    void RemoveSource(std::int32_t sourceId);
    void AllNotesOff(std::uint64_t hostTime) { queue_(makeEvent_(kEventAllNotesOff, hostTime)); }
    int GetTrackVelocity(const std::string& trackName);

    // Tracks.
    void RegisterTrack(const std::string& trackName);
    void UnregisterTrack(const std::string& trackName);
    void Reset();
    std::vector<std::string> GetTrackNames();

    // Keyboard layers (layer 0 or 1; other layer numbers are ignored) and MIDI channels.
    bool IsLayerEnabled(int layer);
    void SetLayerEnabled(int layer, bool enabled);
    void SetLayer0Target(const std::string& trackName) { setLayerTarget_(0, trackName); }
    void SetLayer1Target(const std::string& trackName) { setLayerTarget_(1, trackName); }
    void SetLayerOctave(int layer, int octave);
    void SetLayerKeyRange(int layer, std::uint16_t packedRange);
    void SetSplitMode(bool split);
    void AssignTrackToLayer(const std::string& trackName, int layer);
    void SetMidiChannel(int channel);
    int GetMidiChannel() const { return midiChannel_.load(); }
    void SetLayerMidiChannel(int layer, int channel);
    int GetLayerMidiChannel(int layer) const;
    void SetDualLayerMode(bool on);
    bool IsDualLayerMode() const { return dualLayerMode_.load(); }

    // Per-track state for tests and screens: octave, key range and layer of the first track of a name.
    struct TrackView {
        bool found = false;
        int octave = 0;
        int keyLow = 0, keyHigh = 127;
        int layer = -1;
        int velocityMeter = 0;
    };
    TrackView ViewTrack(const std::string& trackName);
    // Host units per tick at the effective tempo (what a tempo-following tick would last).
    double GetTickDuration() const { return tickDuration_; }
    float GetEffectiveTempo() const { return effectiveTempo_; }

private:
    struct SequencerEvent {
        std::uint64_t time = 0;
        int kind = 0;
        int value = 0;
        std::vector<std::uint8_t> bytes;
        std::string trackName;
        float tempo = 0.0f;
    };
    struct KeyboardLayer {
        std::string target;
        bool enabled = false;
        int octave = 0;
        std::uint8_t keyLow = 0, keyHigh = 127;
    };
    struct ControllerLane {
        std::map<unsigned, int> values; // tick -> value
        int lastTick = 0;
    };
    struct ActiveSongNote {
        std::uint8_t note, velocity;
        int remaining;
    };
    struct HeldSongNote {
        std::uint64_t time;
        std::uint8_t note, velocity;
    };
    struct SequencerTrack {
        std::string name;
        int currentTick = 0;
        std::vector<SongNote> notes;      // in loading order
        std::vector<std::size_t> byStart; // note indexes sorted by (start, note), stable
        std::map<int, ControllerLane> lanes;
        int length = 0;
        std::vector<ActiveSongNote> activeNotes;
        std::vector<HeldSongNote> heldNotes;
        std::array<std::uint8_t, 128> liveVelocities{};
        std::array<std::uint8_t, 128> keyboardVelocities{};
        std::uint8_t velocityMeter = 0;
        std::vector<std::uint8_t> liveHeldNotes, keyboardHeldNotes;
        int octave = 0;
        std::uint8_t keyLow = 0, keyHigh = 127;
        bool songFollowsLayer = true;
        int layer = -1;
    };

    SequencerEvent makeEvent_(int kind, std::uint64_t hostTime) const;
    void queue_(SequencerEvent event);
    std::uint64_t now_() const;
    void threadMain_();
    bool sleepUntil_(std::uint64_t deadline);
    // Called on the pass thread: nothing plays, ends or is queued.
    bool hasNothingToDo_();

    // Pass.
    bool takeDueEvent_(std::uint64_t limit, SequencerEvent& out, std::uint64_t& dueTime);
    bool firstDueTime_(std::uint64_t windowEnd, std::uint64_t& time);
    void handleEvent_(const SequencerEvent& event);
    void runTicks_(std::uint64_t limit);
    void tickLoopStep_(double tickTime);
    void songTickStep_(double tickTime);

    // Live input.
    bool layerAccepts_(int layer, int channel) const;
    void routeMessage_(const SequencerEvent& event);
    void handleMessage_(SequencerTrack& track, std::uint64_t time, bool target,
                        const std::vector<std::uint8_t>& bytes, bool live);
    void allNotesOff_(SequencerTrack& track, std::uint64_t time);
    void send_(const std::string& name, const std::uint8_t* bytes, int size, std::uint64_t time,
               bool songTime = false);
    void sendSong_(const std::string& name, const std::uint8_t* bytes, int size, std::uint64_t time) {
        send_(name, bytes, size, time, true);
    }
    static void recomputeMeter_(SequencerTrack& track);
    void handleClockByte_(const SequencerEvent& event);
    void applyLayers_();
    void setLayerTarget_(int layer, const std::string& trackName);

    // Song and tempo.
    void recomputeLength_(SequencerTrack& track);
    void updateSongLength_();
    void endSongNote_(SequencerTrack& track, std::uint8_t note, std::uint64_t time);
    void announceTempo_(float tempo, bool force);
    void computeTickDuration_();

    SequencerListener* listener_;
    Clock clock_;
    bool hostClock_ = false; // clock_ is the host clock: waits can use its deadlines directly
    std::atomic<float> tempo_{120.0f};
    float effectiveTempo_ = 120.0f;

    std::recursive_mutex queueLock_;
    std::deque<SequencerEvent> events_;
    bool eventsSorted_ = true;

    bool playing_ = false, endReached_ = false, stopRequested_ = false, releaseHeldNotes_ = false;
    std::atomic<int> syncMode_{kSyncInternal};
    bool internalClock_ = true;
    std::atomic<bool> playingState_{false};
    std::atomic<int> songLength_{0}, songPosition_{0};
    std::atomic<std::uint64_t> songDelay_{0};
    std::mutex songClockLock_;
    SongClock songClock_; // under songClockLock_
    std::atomic<bool> songClockChanged_{false};
    SongClock passSongClock_;        // the passes' copy
    std::uint64_t songClockNow_ = 0; // its reading at the start of the pass

    std::recursive_mutex trackLock_;
    std::vector<std::unique_ptr<SequencerTrack>> tracks_;
    std::vector<std::string> trackNames_;

    int tickCounter_ = 0, nextTick_ = 0;
    double nextTickTime_ = 0.0;
    double tickDuration_ = 0.0;

    std::thread thread_;
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> cancelThread_{false};
    std::mutex sleepLock_;
    std::condition_variable sleepWake_;
    std::atomic<bool> wakeRequested_{false}; // an event was queued since the pass thread last looked
    std::atomic<std::uint64_t> passCount_{0};
    std::atomic<bool> idle_{false}; // the thread waits for an event, with no deadline
    std::unique_ptr<ClockTempoSource> clockEstimator_;

    std::recursive_mutex layerLock_;
    bool splitMode_ = false;
    std::array<KeyboardLayer, 2> layers_;
    std::atomic<std::uint8_t> midiChannel_{0};
    std::atomic<bool> dualLayerMode_{false};
    std::array<std::atomic<std::uint8_t>, 2> layerChannels_{kFollowGlobalChannel, kFollowGlobalChannel};
};

} // namespace vesk::bramel
