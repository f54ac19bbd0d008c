// The plug-in's side of its window's messages (extension/ui/OrvaneProMessages.h). The run thread only
// moves bytes: a request from the control port is copied whole into the inbox, and the prepared answers
// are copied from the outbox into the notify port, as many whole messages as the host's buffer holds
// (the rest at the next run). Both are fixed rings made at instantiation, with one writer and one reader
// each, so run() neither allocates nor waits. The worker (or the service thread) reads the requests,
// acts on the program layer and writes the answers: the program list in pages, the current program
// after every load and restore of this instance, the browser state, the control-change table whenever
// it changed (learning included), the master tune, the debug figures once a second while
// subscribed, and, once a window said hello, the values of the knobs that are not public parameters
// (a quiet snapshot before each current-program message, the changed ones as notices 30 times a
// second) and the current instrument's status values while subscribed. Everything goes out on this instance's
// own notify port, so a window hears only its own plug-in, also with several instances in one process.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extension/ui/OrvaneProMessages.h"

class OrvaneAudioUnit;

namespace orvane::lv2 {

// Whole records of bytes from one writer thread to one reader thread.
class ByteRing {
public:
    explicit ByteRing(std::size_t capacity); // rounded up to a power of two
    // False (nothing written) when the record does not fit now.
    bool push(const void* data, std::uint32_t size);
    // Size of the next record; 0 when empty.
    std::uint32_t peekSize() const;
    // Copies the next record out (its size is peekSize(); `out` holds at least that) and removes it.
    void pop(void* out);
    // Removes the next record unread.
    void drop();
    std::size_t capacity() const { return buffer_.size(); }

private:
    void copyIn_(std::uint64_t at, const void* data, std::size_t size);
    void copyOut_(std::uint64_t at, void* out, std::size_t size) const;
    std::vector<std::uint8_t> buffer_;
    std::atomic<std::uint64_t> head_{0}; // written by the writer
    std::atomic<std::uint64_t> tail_{0}; // written by the reader
};

class UiLink {
public:
    UiLink(LV2_URID_Map* map, double sampleRate);

    // Run thread. A window request (copied; true when the object is one of ours).
    bool take(const LV2_Atom_Object* object);
    // A patch:Get: everything is sent again.
    void requestEverything() { everything_.store(true, std::memory_order_release); }
    // Copies prepared messages into the forge's open sequence while they fit.
    void copyOut(LV2_Atom_Forge& forge);
    // Counts the frames of a run; true when the worker has something to do. `parameterChanges` is the
    // unit's parameter change count: a window's knob tick is only due when it moved since the last look.
    bool due(std::uint32_t frames, std::uint64_t parameterChanges);

    // Any thread: the current program is to be announced (a load or a restore of this instance).
    void announceCurrent() { announce_.store(true, std::memory_order_release); }
    // Any thread but the run thread: what the last state restore could not read (empty: nothing), for
    // the window's status line; sent now and to every window that says hello later.
    void setRestoreProblem(const std::string& line);

    // Worker thread.
    void serve(OrvaneAudioUnit& unit);

private:
    void handle_(OrvaneAudioUnit& unit, const std::vector<std::uint8_t>& request);
    void queue_(lv2ui::MessageKind kind, const std::vector<std::uint8_t>& data,
                const std::string* name = nullptr);
    void queueEverything_(OrvaneAudioUnit& unit);
    void queueCurrent_(OrvaneAudioUnit& unit);
    void queueBrowser_(OrvaneAudioUnit& unit);
    void queueCCTable_(OrvaneAudioUnit& unit, bool always);
    void queueMasterTune_(OrvaneAudioUnit& unit, bool always);
    void queueDebug_(OrvaneAudioUnit& unit);
    void queueKnobs_(OrvaneAudioUnit& unit, bool notices);
    void queueStatus_(OrvaneAudioUnit& unit);
    void queueRestoreProblem_();
    void flush_();

    LV2_URID_Map* map_;
    std::array<LV2_URID, static_cast<std::size_t>(lv2ui::MessageKind::Count)> kinds_{};
    LV2_URID dataKey_, nameKey_, atomChunk_, atomString_, atomObject_;
    double sampleRate_;
    ByteRing inbox_;
    ByteRing outbox_;
    // Run thread: one message on its way from the outbox to the notify port.
    std::vector<std::uint8_t> scratch_;
    std::atomic<bool> everything_{false};
    std::atomic<bool> announce_{false};
    std::atomic<bool> debugSubscribed_{false};
    std::atomic<bool> debugDue_{false};
    std::atomic<bool> backlog_{false};
    std::atomic<bool> windowSeen_{false};
    std::atomic<bool> statusSubscribed_{false};
    std::atomic<bool> tickDue_{false};
    std::atomic<bool> problemDue_{false};
    // The parameter change count read before the last look at the knobs that went through (worker).
    std::atomic<std::uint64_t> knobsSeen_{~std::uint64_t{0}};
    std::mutex problemMutex_;
    std::string restoreProblem_; // under problemMutex_
    // Run thread: frames since the last debug tick and since the last knob and status tick.
    std::uint64_t debugFrames_ = 0;
    std::uint64_t tickFrames_ = 0;
    // Worker thread.
    std::deque<std::vector<std::uint8_t>> pending_;
    std::vector<std::uint8_t> request_;
    std::vector<std::uint8_t> lastCC_;
    float lastMasterTune_ = -1.0f;
    std::int32_t learnInstrument_ = 0;
    std::int32_t learnIndex_ = -1;
    // The knobs that are not public parameters, their values last sent (NaN: never), the last announced
    // program and the status values last sent.
    std::vector<lv2ui::KnobValue> knobs_;
    bool knobsListed_ = false;
    vesk::uilayer::MacroDescriptor announced_;
    bool statusSent_ = false;
    lv2ui::StatusValues lastStatus_;
};

} // namespace orvane::lv2
