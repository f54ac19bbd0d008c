/*
 * Turns incoming MIDI control changes into knob movements on the instrument each keyboard layer is
 * playing. A flat table of atomics holds the controller number of each row, and learn mode writes
 * the next number received into a chosen row. The main thread sets the table, learn state and
 * flags, while the engine's callback reads them in HandleControlChange on the sequencer thread
 * without locks. Clav pickup changes need a program load, so they are handed to a loader queue.
 * The destructor first removes the callback and then waits for that queue.
 */
#include "app/midi/BramelAssignableControlLayer.h"

#include "app/midi/ClavPickups.h"

#include "core/param/CParameter.h"
#include "platform/dispatch/HostClock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vesk::uilayer {

namespace {

constexpr int kBankSelectMsb = 0;
constexpr int kBankSelectLsb = 32;
constexpr int kVolumeCC = 7;
constexpr int kDamperCC = 64;
// Learned numbers stop below the channel-mode messages.
constexpr int kFirstUnlearnableCC = 120;
constexpr int kCCValueCount = 128;

// Organ damper pedal as a rotary switch: a press from this value on, a release up to kPedalReleaseMax.
constexpr int kPedalPressMin = 80;
// Values from 64 to 79 count as neither press nor release, so a pedal trembling around one point
// does not switch the speed back and forth.
constexpr int kPedalReleaseMax = 63;
// Rotary speed knob above this reads as fast: the next press sets it slow, else fast.
constexpr float kRotaryFastAbove = 0.75f;
constexpr int kRotarySlowCC = 64;
constexpr int kRotaryFastCC = 127;
// The organ's slow/fast row as a three-position control: positions 0, 1, 2 give these CC values.
constexpr int kOrganThreePositionCount = 3;
constexpr std::array<int, kOrganThreePositionCount> kOrganPositionCC = {64, 0, 127};
constexpr int kRotaryKnob = 1;

// Where each section starts in the table, its row count.
constexpr std::array<int, BramelAssignableControlLayer::kSectionCount> kSectionStart = {0,  6,  16, 21,
                                                                                        30, 37, 46};
// Each start is the sum of the row counts before it: 6, then 6 + 10 = 16, then 16 + 5 = 21, up to
// 46 + 4 = 50 slots in all. Changing a count means moving every later start.
constexpr std::array<int, BramelAssignableControlLayer::kSectionCount> kSectionRows = {6, 10, 5, 9, 7, 9, 4};

// Knob of each row of the instrument sections; the clav's pickup rows drive no knob.
constexpr int kPickupCDRow = 4;
constexpr int kPickupABRow = 5;
constexpr int kNoKnob = -1;
// Indexed by section, not by instrument type. Shorter lists are filled up with zeros, which are
// not read because kSectionRows ends the loop first.
constexpr std::array<std::array<int, 10>, 6> kRowKnobs = {{
    {1, 2, 3, 5, 4, 6},                      // acoustic piano
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},         // electric piano
    {1, 2, 3, 4, 5},                         // organ (row 0 is the three-position rotary row)
    {1, 2, 3, 4, kNoKnob, kNoKnob, 6, 5, 7}, // clav
    {1, 2, 3, 4, 5, 6, 7},                   // sample
    {1, 2, 3, 4, 5, 6, 7, 8, 9},             // synthesizer
}};

// By instrument type: the section, the volume knob and the four effect knobs (modulation edit 1 and 2,
// ambience edit 1 and 2).
constexpr std::array<int, kBramelInstrumentCount> kSectionOfInstrument = {
    BramelCCTargetAPiano, BramelCCTargetEPiano, BramelCCTargetClav,
    BramelCCTargetOrgan,  BramelCCTargetSample, BramelCCTargetVA};
// Indexed by instrument type, where the clav comes before the organ; in the section tables the
// organ comes first.
constexpr std::array<int, kBramelInstrumentCount> kVolumeKnob = {6, 10, 5, 5, 7, 9};
constexpr std::array<std::array<int, 4>, kBramelInstrumentCount> kEffectKnobs = {{
    {8, 9, 11, 12},   // acoustic piano
    {12, 13, 15, 16}, // electric piano
    {9, 10, 12, 13},  // clav
    {7, 8, 10, 11},   // organ
    {9, 10, 12, 13},  // sample
    {11, 12, 14, 15}, // synthesizer
}};

// A control change on the first MIDI channel: controller 64 with value 0.
const std::vector<std::uint8_t> kDamperOff = {0xB0, 0x40, 0x00};

// Copied by each new object when it is built; a later change does not reach objects that already
// exist.
std::atomic<bool> sInitialOrganPedalRotary{true};

bool validSection(int section) {
    return section >= 0 && section < BramelAssignableControlLayer::kSectionCount;
}

// The section must have been checked already, as it indexes the row counts directly.
int clampRow(int section, int row) {
    return std::clamp(row, 0, kSectionRows[std::size_t(section)] - 1);
}

// Learn state: bit 63 the on flag, bits 32..62 unused, bits 16..31 the row, bits 0..15 the section
// (as a signed 16-bit number; sections outside the table stay outside it).
std::uint64_t packLearn(bool on, int section, int row) {
    // Clamping keeps a large section from wrapping into a valid one: 65536 would be cut to 0, but
    // is stored as 32767. Turned on for section 3 and row 5, the word is 0x8000000000050003.
    const auto sectionBits = std::uint16_t(std::clamp(section, -32768, 32767));
    return (on ? (std::uint64_t(1) << 63) : 0) | (std::uint64_t(std::uint16_t(row)) << 16) | sectionBits;
}
bool learnOn(std::uint64_t word) {
    return (word >> 63) != 0;
}
int learnSection(std::uint64_t word) {
    // The signed cast brings a negative section back: -1 is stored as 0xFFFF and read as -1, which
    // validSection() refuses.
    return std::int16_t(std::uint16_t(word & 0xFFFF));
}
int learnRow(std::uint64_t word) {
    return std::uint16_t((word >> 16) & 0xFFFF);
}

bool holds(const std::string& name, const char* code) {
    return name.find(code) != std::string::npos;
}

} // namespace

// ---- Layers ----------------------------------------------------------------------------------------

std::string BramelAssignableControlLayer::Layer::trackKeyOf(BramelInstrumentType instrument) const {
    // An instrument without a track gives an empty key rather than a new map entry.
    const auto it = trackKeys.find(instrument);
    return it != trackKeys.end() ? it->second : std::string();
}

vesk::dspif::TrackUILayerBackend*
BramelAssignableControlLayer::Layer::backendOf(BramelInstrumentType instrument) const {
    const auto it = backends.find(instrument);
    return it != backends.end() ? it->second : nullptr;
}

const std::vector<vesk::dspif::UIKnobInfo>*
BramelAssignableControlLayer::Layer::knobsOf(BramelInstrumentType instrument) const {
    const auto it = knobs.find(instrument);
    return it != knobs.end() ? &it->second : nullptr;
}

// ---- Construction ----------------------------------------------------------------------------------

BramelAssignableControlLayer::BramelAssignableControlLayer(BramelProgramLayer* firstProgramLayer,
                                                           BramelProgramLayer* secondProgramLayer,
                                                           TrackKeyMap trackKeys1, TrackKeyMap trackKeys2,
                                                           BackendMap backends1, BackendMap backends2,
                                                           KnobMap knobs1, KnobMap knobs2,
                                                           vesk::bramel::ControlChangeEngine* engine)
    : engine_(engine), organPedalRotary_(sInitialOrganPedalRotary.load()) {
    layers_[0].programLayer = firstProgramLayer;
    layers_[0].trackKeys = std::move(trackKeys1);
    layers_[0].backends = std::move(backends1);
    layers_[0].knobs = std::move(knobs1);
    layers_[1].programLayer = secondProgramLayer;
    layers_[1].trackKeys = std::move(trackKeys2);
    layers_[1].backends = std::move(backends2);
    layers_[1].knobs = std::move(knobs2);
    // Relaxed stores are enough because no other thread knows the object until the callback is set
    // below.
    for (auto& cc : table_)
        cc.store(kUnassigned, std::memory_order_relaxed);
    // Set last, since from here on the sequencer thread may call in and needs the layers and the
    // table filled.
    if (engine_ != nullptr) {
        engine_->SetControlChangeCallback([this](const std::string& trackKey, int cc, int value) {
            return HandleControlChange(trackKey, cc, value);
        });
    }
}

BramelAssignableControlLayer::~BramelAssignableControlLayer() {
    // Removed before the wait so that no new pickup load is posted behind it. Loads already queued
    // use this object and its layers, so they must finish first.
    if (engine_ != nullptr)
        engine_->SetControlChangeCallback({});
    WaitForPickupLoads();
}

void BramelAssignableControlLayer::SetInitialOrganPedalRotary(bool on) {
    sInitialOrganPedalRotary.store(on);
}

bool BramelAssignableControlLayer::GetInitialOrganPedalRotary() {
    return sInitialOrganPedalRotary.load();
}

// ---- Table, learn mode and flags (main thread) -----------------------------------------------------

int BramelAssignableControlLayer::slotOf_(int section, int row) {
    // Rows outside the section go to its nearest end: section 3 with row 12 becomes row 8, slot 21
    // + 8 = 29.
    return kSectionStart[std::size_t(section)] + clampRow(section, row);
}

void BramelAssignableControlLayer::SetControlChangeAssignment(int section, int row, int cc) {
    if (!validSection(section))
        return;
    table_[std::size_t(slotOf_(section, row))].store(cc, std::memory_order_release);
}

int BramelAssignableControlLayer::GetControlChangeAssignment(int section, int row) const {
    if (!validSection(section))
        return 0;
    return table_[std::size_t(slotOf_(section, row))].load(std::memory_order_acquire);
}

void BramelAssignableControlLayer::SetMidiLearnMode(bool on, int section, int row) {
    // A row that does not fit becomes row 0, not the last row as in slotOf_. An unknown section is
    // kept, and storeLearned_ then stores nothing for it.
    const bool rowFits = validSection(section) && row >= 0 && row < kSectionRows[std::size_t(section)];
    learn_.store(packLearn(on, section, rowFits ? row : 0), std::memory_order_release);
}

bool BramelAssignableControlLayer::IsMidiLearnMode() const {
    return learnOn(learn_.load(std::memory_order_acquire));
}

void BramelAssignableControlLayer::SetDamperFilter(int layer, bool on) {
    Layer& target = layers_[layer == 0 ? 0 : 1];
    // The exchange finds the change from on to off, and only that change sends a damper release.
    // It goes to the tracks of all the layer's instruments, not just the current one.
    const bool was = target.damperFilter.exchange(on, std::memory_order_acq_rel);
    if (!was || on || engine_ == nullptr)
        return;
    for (const auto& [instrument, key] : target.trackKeys)
        sendDamperOff_(key);
}

bool BramelAssignableControlLayer::IsDamperFilter(int layer) const {
    return layers_[layer == 0 ? 0 : 1].damperFilter.load(std::memory_order_acquire);
}

void BramelAssignableControlLayer::SetOrganPedalRotary(bool on) {
    // Once the flag is on, pedal messages for the organ are consumed as speed switches, so a pedal
    // held down now would never be released on the track. The release is therefore sent first, and
    // the flag is set only after the pause. The calling thread sleeps through that pause.
    if (on && !organPedalRotary_.load(std::memory_order_acquire)) {
        bool sent = false;
        for (const Layer& layer : layers_) {
            if (layer.programLayer == nullptr ||
                layer.programLayer->GetCurrentInstrument() != BramelInstrumentOrgan) {
                continue;
            }
            if (engine_ != nullptr) {
                sendDamperOff_(layer.trackKeyOf(BramelInstrumentOrgan));
                sent = true;
            }
        }
        // Let the release reach the organ before presses start switching the rotary speed.
        if (sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(kOrganPedalSwitchPauseMilliseconds));
    }
    organPedalRotary_.store(on, std::memory_order_release);
}

BramelInstrumentType BramelAssignableControlLayer::GetInstrumentType(int layer) const {
    const BramelProgramLayer* programLayer = layers_[layer == 0 ? 0 : 1].programLayer;
    return programLayer != nullptr ? programLayer->GetCurrentInstrument() : BramelInstrumentAPiano;
}

// Callers check engine_ for null before calling.
void BramelAssignableControlLayer::sendDamperOff_(const std::string& trackKey) const {
    engine_->SendTrackMidi(trackKey, orvane::platform::dispatch::HostClock::nowNanoseconds(), kDamperOff);
}

// ---- Control changes (sequencer thread) ------------------------------------------------------------

BramelAssignableControlLayer::Target BramelAssignableControlLayer::findTarget_(const std::string& trackKey) {
    // A layer matches only by the track of the instrument it is playing now. If both layers had
    // the same key, the first would win.
    for (Layer& layer : layers_) {
        if (layer.programLayer == nullptr)
            continue;
        const BramelInstrumentType instrument = layer.programLayer->GetCurrentInstrument();
        const auto it = layer.trackKeys.find(instrument);
        if (it != layer.trackKeys.end() && it->second == trackKey)
            return Target{&layer, instrument};
    }
    return Target{};
}

// Returns true when the message is used up here and false when it may go on to the track. The
// order of the checks sets the priority: learn mode comes before the organ pedal, the instrument's
// own rows before the fixed volume number, and the effects rows last.
bool BramelAssignableControlLayer::HandleControlChange(const std::string& trackKey, int cc, int value) {
    if (cc == kBankSelectMsb || cc == kBankSelectLsb)
        return true;
    const Target target = findTarget_(trackKey);
    // A track that neither layer is playing has its control changes dropped.
    if (target.layer == nullptr)
        return true;
    Layer& layer = *target.layer;
    const BramelInstrumentType instrument = target.instrument;
    const bool organ = instrument == BramelInstrumentOrgan;

    // A damper press reaches a plain instrument only while the layer's filter is off.
    if (cc == kDamperCC && value != 0 && !organ)
        return layer.damperFilter.load(std::memory_order_acquire);
    // One reading of the learn state: flag, section and row from the same setting.
    const std::uint64_t learn = learn_.load(std::memory_order_acquire);
    if (learnOn(learn))
        return storeLearned_(cc, learn);

    if (organ) {
        if (cc == kDamperCC) {
            // As a rotary switch the pedal never reaches the damper. Otherwise a press obeys the
            // layer's filter as on other instruments, and a release goes on to the row search.
            if (organPedalRotary_.load(std::memory_order_acquire))
                return handleOrganPedal_(layer, instrument, value);
            if (value != 0)
                return layer.damperFilter.load(std::memory_order_acquire);
        } else if (cc ==
                   table_[std::size_t(kSectionStart[BramelCCTargetOrgan])].load(std::memory_order_acquire)) {
            // The position's CC value goes through setKnob_ like a received one. Returning right
            // after keeps scanRows_ from writing the raw value to the same knob, which organ row 0
            // also names.
            const float normalised = CParameter::RegulateFromInt(value, kCCValueCount, 0);
            const int position = CParameter::QuantizeToInt(normalised, kOrganThreePositionCount, 0);
            setKnob_(layer, instrument, kRotaryKnob, kOrganPositionCC[std::size_t(position)]);
            return true;
        }
    }
    // An assigned row beats the default meaning of a number: with 7 on the acoustic piano's first
    // row, it moves knob 1 and not the volume knob 6.
    if (scanRows_(layer, instrument, cc, value))
        return true;

    if (cc == kVolumeCC) {
        setKnob_(layer, instrument, kVolumeKnob[std::size_t(instrument)], value);
        return true;
    }
    const int effectsStart = kSectionStart[BramelCCTargetEffects];
    // Unlike scanRows_, this stops at the first matching row.
    for (int row = 0; row < kSectionRows[BramelCCTargetEffects]; ++row) {
        if (table_[std::size_t(effectsStart + row)].load(std::memory_order_acquire) == cc) {
            setKnob_(layer, instrument, kEffectKnobs[std::size_t(instrument)][std::size_t(row)], value);
            return true;
        }
    }
    return false;
}

// Learn mode stays on afterwards, so a further number overwrites the row. The same number in other
// rows is left there, and one controller can then move several knobs.
bool BramelAssignableControlLayer::storeLearned_(int cc, std::uint64_t word) {
    // Channel-mode messages are not learned but passed on.
    if (cc >= kFirstUnlearnableCC)
        return false;
    const int section = learnSection(word);
    if (!validSection(section))
        return true;
    table_[std::size_t(slotOf_(section, learnRow(word)))].store(cc, std::memory_order_release);
    return true;
}

bool BramelAssignableControlLayer::handleOrganPedal_(Layer& layer, BramelInstrumentType instrument,
                                                     int value) {
    if (value >= kPedalPressMin) {
        // The exchange lets only the first press after a release switch the speed. A pedal sending
        // 90, 127, 70, 100, 40, 85 switches at 90 and at 85: 70 is no release, so 100 does
        // nothing, while 40 is one. The flag is shared by both layers.
        if (pedalReleased_.exchange(false, std::memory_order_acq_rel)) {
            vesk::dspif::TrackUILayerBackend* backend = layer.backendOf(instrument);
            // The new speed depends on the knob's present value, so changes made elsewhere count:
            // 1.0 leads to slow, 0.5 to fast.
            const float speed = backend != nullptr ? backend->GetParameter(kRotaryKnob) : 0.0f;
            setKnob_(layer, instrument, kRotaryKnob,
                     speed > kRotaryFastAbove ? kRotarySlowCC : kRotaryFastCC);
        }
    } else if (value <= kPedalReleaseMax) {
        pedalReleased_.store(true, std::memory_order_release);
    }
    return true;
}

bool BramelAssignableControlLayer::scanRows_(Layer& layer, BramelInstrumentType instrument, int cc,
                                             int value) {
    const int section = kSectionOfInstrument[std::size_t(instrument)];
    const int start = kSectionStart[std::size_t(section)];
    bool matched = false;
    for (int row = 0; row < kSectionRows[std::size_t(section)]; ++row) {
        if (table_[std::size_t(start + row)].load(std::memory_order_acquire) != cc)
            continue;
        // The search goes on after a match, so every row holding this number is served.
        matched = true;
        // Pickup rows have no knob entry and must be caught before the knob look-up.
        if (section == BramelCCTargetClav && (row == kPickupABRow || row == kPickupCDRow)) {
            handlePickup_(layer, row, value);
        } else {
            setKnob_(layer, instrument, kRowKnobs[std::size_t(section)][std::size_t(row)], value);
        }
    }
    return matched;
}

// Snaps the value to one of the knob's steps before setting it, so the backend gets a normalised
// step position rather than the raw controller position. A missing backend or knob list, or a knob
// number outside the list such as kNoKnob, does nothing.
void BramelAssignableControlLayer::setKnob_(const Layer& layer, BramelInstrumentType instrument, int knob,
                                            int value) const {
    const auto* knobs = layer.knobsOf(instrument);
    vesk::dspif::TrackUILayerBackend* backend = layer.backendOf(instrument);
    if (knobs == nullptr || backend == nullptr || knob < 0 || std::size_t(knob) >= knobs->size())
        return;
    const std::int32_t steps = (*knobs)[std::size_t(knob)].steps;
    const std::int32_t step =
        CParameter::QuantizeToInt(CParameter::RegulateFromInt(value, kCCValueCount, 0), steps, 0);
    backend->SetParameter(knob, CParameter::RegulateFromInt(step, steps, 0));
}

// ---- Clav pickups ----------------------------------------------------------------------------------

void BramelAssignableControlLayer::handlePickup_(Layer& layer, int row, int value) {
    // Below 64 wants pickup A (or C), from 64 on B (or D).
    const int wanted = value < 64 ? 1 : 0;
    (row == kPickupABRow ? layer.wantedPickupA : layer.wantedPickupC)
        .store(wanted, std::memory_order_release);
    // Only one load per layer waits at a time. If 10, 70 and 90 arrive before it runs, the last
    // wish stands and a single load picks B.
    if (layer.pickupLoadPosted.exchange(true, std::memory_order_acq_rel))
        return;
    // Loading happens on the queue so that the sequencer thread does not wait for it.
    pickupLoader_.async([this, &layer] { runPickupLoad_(layer); });
}

void BramelAssignableControlLayer::runPickupLoad_(Layer& layer) {
    // Cleared before the wishes are taken. The other way round, a wish stored between the two
    // steps would see a load still posted and be left waiting until the next message.
    layer.pickupLoadPosted.store(false, std::memory_order_release);
    // Taking a wish leaves -1 behind, which means no change for that pickup.
    const int wantedA = layer.wantedPickupA.exchange(-1, std::memory_order_acq_rel);
    const int wantedC = layer.wantedPickupC.exchange(-1, std::memory_order_acq_rel);
    BramelProgramLayer* programLayer = layer.programLayer;
    // The layer may have moved on to another instrument meanwhile: a clav load would switch it back.
    if (programLayer == nullptr || programLayer->GetCurrentInstrument() != BramelInstrumentClav)
        return;
    const std::string variation = programLayer->GetCurrentProgramDescriptor().Program.VariationName;
    const bool currentA = ClavPickupAIsOn(variation);
    const bool currentC = ClavPickupCIsOn(variation);
    // With C and A on and 100 received on the A/B row, wantedA is 0 and wantedC is -1, so C stays
    // and the variation with code CB is loaded.
    const bool pickupA = wantedA < 0 ? currentA : wantedA == 1;
    const bool pickupC = wantedC < 0 ? currentC : wantedC == 1;
    // Skips the load when the wishes match what is already playing, as when a knob moves within
    // one half of its range.
    if (pickupA == currentA && pickupC == currentC)
        return;
    LoadClavVariation(programLayer, pickupA, pickupC);
}

void BramelAssignableControlLayer::LoadClavVariation(BramelProgramLayer* programLayer, bool pickupA,
                                                     bool pickupC) {
    if (programLayer == nullptr)
        return;
    // The C/D letter comes first: pickup A on and C off gives DA. The code may stand anywhere in
    // the variation's name, in capitals.
    const std::string code = std::string(pickupC ? "C" : "D") + (pickupA ? "A" : "B");
    const ProgramFilter* filter = programLayer->GetVariationProgramFilter(BramelInstrumentClav);
    const std::int32_t index = programLayer->FindProgram(filter, [&code](const TotalDescriptor& entry) {
        return holds(entry.Program.VariationName, code.c_str());
    });
    // With no matching variation the current program stays.
    if (index >= 0)
        programLayer->LoadProgram(filter, index);
}

void BramelAssignableControlLayer::WaitForPickupLoads() {
    // The empty task takes its place behind the loads already queued, so this relies on the queue
    // running its tasks in order.
    pickupLoader_.sync([] {});
}

} // namespace vesk::uilayer
