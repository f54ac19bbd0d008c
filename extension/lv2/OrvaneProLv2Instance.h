// One instance of the LV2 plug-in: the audio unit, the URIDs it uses, the port buffers of the current
// run, and what run() needs without allocating (event storage, the values last reported to the host).
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extension/audiounit/OrvaneAudioUnit.h"
#include "extension/lv2/OrvaneProLv2UiLink.h"

namespace orvane::lv2 {

struct Uris {
    LV2_URID atomBlank, atomObject, atomFloat, atomDouble, atomInt, atomLong, atomChunk, atomSequence,
        atomUrid;
    LV2_URID midiEvent;
    LV2_URID patchSet, patchGet, patchProperty, patchValue;
    LV2_URID timePosition, timeBeatsPerMinute, timeSpeed;
    LV2_URID kernelData, globalData, factoryPreset;
};

class Instance {
public:
    // Events one run() passes to the unit; more are dropped, counted and said in the host's log by the
    // worker.
    static constexpr std::size_t kMaxEvents = 4096;

    // `schedule`: the host's worker (null when it has none); `log`: the host's log (null when it has none).
    Instance(double sampleRate, const std::filesystem::path& bundle, LV2_URID_Map* map,
             LV2_Worker_Schedule* schedule, LV2_Log_Log* log = nullptr);
    ~Instance();

    void connect(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);

    OrvaneAudioUnit& unit() { return *unit_; }
    const Uris& uris() const { return uris_; }
    // After a state restore: report every parameter at the next run.
    void reportAllParameters() {
        reportAll_.store(true, std::memory_order_release);
        link_->announceCurrent();
    }
    // Worker thread: the unit's main-thread work for a request of scheduleWork_; then, on the run
    // thread, workDone (or on the worker thread when the host could not take the answer).
    void work();
    // Held by the service work and by the state interface's save and restore, which the host calls on
    // its own thread: both read and write the unit's programs and controller assignments.
    std::mutex& unitMutex() { return unitMutex_; }
    void workDone() { workScheduled_.store(false, std::memory_order_release); }
    // Says one line (a state that could not be restored whole, or only with values held to their
    // range) as a warning in the host's log, or on the standard error where the host has no log, and in
    // the window's status line; not on the run thread.
    void reportProblem(const std::string& line);
    // A restore that read everything: the window's status line is cleared.
    void clearProblem() { link_->setRestoreProblem({}); }

private:
    void readControl_(std::uint32_t frames);
    bool parameterOf_(const LV2_Atom_Object* object, std::size_t& parameter, float& value) const;
    void renderPieces_(std::uint32_t frames);
    // `changes`: the unit's parameter change count, read after the run's render.
    void writeNotices_(std::uint64_t changes);
    void scheduleWork_(std::uint32_t frames, std::uint64_t changes);
    // One line as a warning in the host's log, or on the standard error; not on the run thread.
    void warn_(const std::string& line) const;
    void reportDroppedEvents_();
    void followFreeWheel_();
    void putClockOnTransport_();
    void serviceLoop_();

    Uris uris_{};
    std::unique_ptr<OrvaneAudioUnit> unit_;
    // Parameter URIDs in the unit's parameter order, and the addresses they stand for.
    std::vector<LV2_URID> parameterUrids_;
    std::vector<std::uint64_t> addresses_;
    std::vector<float> reported_;
    // Parameters still to report in full (a run whose notify buffer is full goes on at the next run).
    std::unique_ptr<bool[]> pending_;
    // The unit's parameter change count at the last look at the values, and whether that look stopped
    // early (the notify buffer full): while neither the count grew nor anything is left, a run reads no
    // value.
    std::uint64_t seenChanges_ = 0;
    bool noticesLeft_ = true;
    std::atomic<bool> reportAll_{true};
    LV2_Worker_Schedule* schedule_ = nullptr;
    LV2_Log_Log* log_ = nullptr;
    LV2_URID logWarning_ = 0;
    // A work request is with the worker (set by the run thread, cleared when the work is done).
    std::atomic<bool> workScheduled_{false};
    // Control events past kMaxEvents that runs dropped and no warning has said yet (counted by the run
    // thread, said by the worker or the service thread).
    std::atomic<std::uint64_t> droppedEvents_{0};
    // Hosts without a worker: the instance's own service thread.
    std::thread service_;
    std::mutex serviceMutex_;
    std::mutex unitMutex_;
    std::condition_variable serviceWake_;
    bool stopService_ = false;
    std::atomic<double> tempo_{0.0};
    // The window's messages.
    std::unique_ptr<UiLink> link_;

    const LV2_Atom_Sequence* control_ = nullptr;
    LV2_Atom_Sequence* notify_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;
    const float* freeWheel_ = nullptr;
    // Run thread: this instance declared an offline render to the sample streaming.
    bool offline_ = false;
    // Run thread: whether the host's transport rolled at its last position report, and whether this
    // offline render has put the unit's render clock on the transport's start yet.
    bool rolling_ = false;
    bool transportStarted_ = false;
    bool clockOnTransport_ = false;
    LV2_Atom_Forge forge_{};

    std::array<orvane::platform::audiounit::RenderEvent, kMaxEvents> events_{};
    std::size_t eventCount_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace orvane::lv2
