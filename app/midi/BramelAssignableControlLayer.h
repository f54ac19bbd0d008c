// vesk::uilayer::BramelAssignableControlLayer decides what an incoming MIDI control change does in the
// app: it drives the macro knobs of a keyboard layer's current instrument through a table of 50 CC
// assignments in seven sections, drives the volume knob from CC 7, learns CC numbers for the CC settings
// screen, filters the damper pedal per keyboard layer, turns the damper pedal into a rotary-speed switch
// on an organ layer and the clav's two pickup switches into variation loads.
//
// Threads: HandleControlChange runs on the engine's sequencer thread; the setters run on the main
// thread. Every value both threads touch is an atomic (the learn flag, section and row are packed into
// one word, so a learn target is never read half-written). The maps given at construction do not change
// afterwards. A clav pickup switch never loads on the sequencer thread: the wanted pickups are noted and
// a load task is posted to the layer's own loader thread, which decides from the variation current at
// that moment what to load, so switches that come in before the load combine.
#pragma once

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/midi/ControlChangeEngine.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/UIKnobInfo.h"
#include "platform/dispatch/DispatchQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vesk::uilayer {

// Sections of the CC table, in the order of the screen and of the settings.
enum BramelCCTargets : std::int32_t {
    BramelCCTargetAPiano = 0,
    BramelCCTargetEPiano = 1,
    BramelCCTargetOrgan = 2,
    BramelCCTargetClav = 3,
    BramelCCTargetSample = 4,
    BramelCCTargetVA = 5,
    BramelCCTargetEffects = 6,
};

class BramelAssignableControlLayer {
public:
    using TrackKeyMap = std::map<BramelInstrumentType, std::string>;
    using BackendMap = std::map<BramelInstrumentType, vesk::dspif::TrackUILayerBackend*>;
    using KnobMap = std::map<BramelInstrumentType, std::vector<vesk::dspif::UIKnobInfo>>;

    static constexpr int kSectionCount = 7;
    static constexpr int kAssignmentCount = 50;
    // No assignment: what every CC of the table holds until the main window copies the stored table in.
    static constexpr std::int32_t kUnassigned = -1;
    static constexpr int kOrganPedalSwitchPauseMilliseconds = 100;

    // Program layers, backends and the engine are not owned and must outlive the layer; the engine may
    // be null. Installs HandleControlChange as the engine's control-change callback.
    BramelAssignableControlLayer(BramelProgramLayer* firstProgramLayer,
                                 BramelProgramLayer* secondProgramLayer, TrackKeyMap trackKeys1,
                                 TrackKeyMap trackKeys2, BackendMap backends1, BackendMap backends2,
                                 KnobMap knobs1, KnobMap knobs2, vesk::bramel::ControlChangeEngine* engine);
    // Removes the callback from the engine and runs the pickup loads still waiting.
    ~BramelAssignableControlLayer();
    BramelAssignableControlLayer(const BramelAssignableControlLayer&) = delete;
    BramelAssignableControlLayer& operator=(const BramelAssignableControlLayer&) = delete;

    // Sequencer thread: true means consumed (the instrument does not get the control change).
    bool HandleControlChange(const std::string& trackKey, int cc, int value);

    // A negative row means row 0, a row past the section's end its last row; other sections are ignored.
    void SetControlChangeAssignment(int section, int row, int cc);
    // The row is clamped as above; 0 for a section outside the table.
    int GetControlChangeAssignment(int section, int row) const;
    // The row is kept when it lies within the section, else 0.
    void SetMidiLearnMode(bool on, int section, int row);
    bool IsMidiLearnMode() const;

    // Layer 0 is the first keyboard layer, any other value the second. Turning a filter off sends damper
    // off to every instrument track of that layer.
    void SetDamperFilter(int layer, bool on);
    bool IsDamperFilter(int layer) const;
    // Switching on first releases the damper on every organ layer (and then pauses briefly).
    void SetOrganPedalRotary(bool on);
    bool IsOrganPedalRotary() const { return organPedalRotary_.load(std::memory_order_acquire); }
    BramelInstrumentType GetInstrumentType(int layer) const;

    // Loads the first clav variation whose name holds the code of the two pickups ("CA", "CB", "DA" or
    // "DB"); nothing when none does. Blocks the calling thread for the load.
    static void LoadClavVariation(BramelProgramLayer* programLayer, bool pickupA, bool pickupC);
    // Waits until the posted pickup loads have run (tests, shutdown).
    void WaitForPickupLoads();

    // The organ-pedal-rotary flag a layer takes at construction (set by the settings while no layer
    // exists).
    static void SetInitialOrganPedalRotary(bool on);
    static bool GetInitialOrganPedalRotary();

private:
    struct Layer {
        BramelProgramLayer* programLayer = nullptr;
        TrackKeyMap trackKeys;
        BackendMap backends;
        KnobMap knobs;
        // Pickups wanted by switches not yet loaded: -1 none, 0 B (D), 1 A (C).
        std::atomic<int> wantedPickupA{-1};
        std::atomic<int> wantedPickupC{-1};
        std::atomic<bool> pickupLoadPosted{false};
        std::atomic<bool> damperFilter{false};

        std::string trackKeyOf(BramelInstrumentType instrument) const;
        vesk::dspif::TrackUILayerBackend* backendOf(BramelInstrumentType instrument) const;
        const std::vector<vesk::dspif::UIKnobInfo>* knobsOf(BramelInstrumentType instrument) const;
    };

    struct Target {
        Layer* layer = nullptr;
        BramelInstrumentType instrument = BramelInstrumentAPiano;
    };

    Target findTarget_(const std::string& trackKey);
    bool storeLearned_(int cc, std::uint64_t learnWord);
    bool handleOrganPedal_(Layer& layer, BramelInstrumentType instrument, int value);
    bool scanRows_(Layer& layer, BramelInstrumentType instrument, int cc, int value);
    void handlePickup_(Layer& layer, int row, int value);
    void runPickupLoad_(Layer& layer);
    void setKnob_(const Layer& layer, BramelInstrumentType instrument, int knob, int value) const;
    void sendDamperOff_(const std::string& trackKey) const;
    static int slotOf_(int section, int row);

    std::array<Layer, 2> layers_;
    vesk::bramel::ControlChangeEngine* engine_;
    std::array<std::atomic<std::int32_t>, kAssignmentCount> table_;
    std::atomic<bool> organPedalRotary_;
    std::atomic<bool> pedalReleased_{true};
    // Learn on flag, section and row in one word.
    std::atomic<std::uint64_t> learn_{0};
    // Last member: its thread ends, running the loads still queued, before the layers go away.
    orvane::platform::dispatch::DispatchQueue pickupLoader_{"clav-pickups"};
};

} // namespace vesk::uilayer
