// Modulation generators, virtual patch and arpeggiator of the virtual-analogue tone generator.
#include "tonegen/va/TundrelTG.h"

#include "core/param/CParameter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vesk::bramel::plugin::va {
using namespace tg;

namespace {
// Keeps 24 bits because a float holds every integer of that size exactly. Dividing by 2^24 then
// stays below 1, which rounding of a full 32-bit number could break.
float random24(std::uint32_t r) {
    return static_cast<float>(r & 0xFFFFFF);
}
float clampf(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}
// Lengths in whole notes, in the order of kSyncSpeeds. A shorter note makes a faster MG, because
// the speed is divided by this value.
constexpr float kSyncNoteValues[16] = {8.0f,      4.0f,      2.0f,      1.0f,      0.5f,      1.0f / 3.0f,
                                       0.25f,     1.0f / 6,  3.0f / 16, 0.125f,    1.0f / 12, 0.0625f,
                                       1.0f / 24, 1.0f / 32, 1.0f / 64, 1.0f / 128};
// Arpeggiator steps in one whole note, the reciprocals of the lengths in kArpSpeeds.
constexpr float kArpStepsPerWhole[11] = {2.0f, 8.0f / 3, 3.0f,  4.0f,  16.0f / 3, 6.0f,
                                         8.0f, 12.0f,    16.0f, 32.0f, 64.0f};
} // namespace

// Returns the index of the slot a voice is to read for this MG, with its use count raised. Modes 0
// and 1 join a live slot of the same MG and mode if there is one; any other mode takes a fresh
// one. Each call needs a matching ReleaseModulation_.
int TundrelTG::AllocateModulation_(int mg, int mode) {
    int slot = -1;
    if (mode == 0 || mode == 1) {
        for (int i = 0; i < modulationCount_; ++i) {
            const TundrelModulation& m = modulations_[modulationList_[i]];
            if (m.mg == mg && m.keySync == mode && m.useCount > 0) {
                slot = modulationList_[i];
                break;
            }
        }
    }
    if (slot < 0) {
        // Slot 0 is the fallback when no slot is free, so the result is a valid index even then.
        slot = 0;
        for (int i = 0; i < kModulationSlots; ++i) {
            if (modulations_[i].useCount == 0) {
                slot = i;
                break;
            }
        }
        // The count survives the wipe because the fallback slot may still have users. Their later
        // releases then balance, and the non-zero count keeps the slot from being entered in
        // modulationList_ twice.
        const int count = modulations_[slot].useCount;
        modulations_[slot] = TundrelModulation{};
        modulations_[slot].useCount = count;
        // Makes the next ProcessUpdateModulations_ start the slot at once instead of waiting out
        // the control interval.
        modulations_[slot].reset = true;
        modulations_[slot].mg = mg;
        modulations_[slot].keySync = mode;
    }
    TundrelModulation& m = modulations_[slot];
    // Only the first user enters the slot in the list, which is kept in ascending order. With 0,
    // 2, 5 listed and slot 3 new, 5 moves up one place and 3 takes its position.
    if (m.useCount++ == 0) {
        int pos = modulationCount_;
        while (pos > 0 && modulationList_[pos - 1] > slot) {
            modulationList_[pos] = modulationList_[pos - 1];
            --pos;
        }
        modulationList_[pos] = slot;
        ++modulationCount_;
    }
    return slot;
}

// Dropping the last user takes the slot out of modulationList_ and closes the gap, so the order
// holds and updates stop. The contents stay as they are until AllocateModulation_ overwrites them.
// A slot without users is left alone, so the count can't go below zero.
void TundrelTG::ReleaseModulation_(int slot) {
    TundrelModulation& m = modulations_[slot];
    if (m.useCount <= 0)
        return;
    if (--m.useCount == 0) {
        int pos = 0;
        while (pos < modulationCount_ && modulationList_[pos] != slot)
            ++pos;
        for (; pos + 1 < modulationCount_; ++pos)
            modulationList_[pos] = modulationList_[pos + 1];
        --modulationCount_;
    }
}

void TundrelTG::UpdateModulationSpeed_(int slot) {
    TundrelModulation& m = modulations_[slot];
    const int base = kMgFirst + m.mg * kMgRows;
    // With BPM sync, tempo_ / 240 is whole notes per second, and dividing by the note value gives
    // cycles per second: 120 BPM at 1/8 is 0.5 / 0.125 = 4. Speed modulation is added before
    // quantizing, so it jumps between note values.
    if (conv_[base + 1] >= 0.5f) {
        const int i = CParameter::Quantize(clampf(raw_[base + 4] + m.speedModulation, 0.0f, 1.0f), 16, 0);
        m.speed = tempo_ / 240.0f / kSyncNoteValues[std::clamp(i, 0, 15)];
    } else {
        // The cube gives fine control of slow speeds: 0 is 0.01 cycles per second, 0.5 is about
        // 12.5 and 1 is 100. The clamp keeps modulation from leaving that range.
        const float a = clampf(raw_[base + 3] + m.speedModulation, 0.0f, 1.0f);
        m.speed = 0.01f + 99.99f * a * a * a;
    }
}

void TundrelTG::UpdateMGActiveStep_(int mg) {
    bool any = false;
    for (int s = 0; s < kSteps; ++s) {
        mgActive_[mg][s] = conv_[kMgStepFirst + mg * kMgStepRows + s] >= 0.5f;
        any = any || mgActive_[mg][s];
    }
    // With every step switched off, all of them count as on, so the step search in
    // ProcessUpdateModulations_ has a step to land on.
    if (!any)
        mgActive_[mg].fill(true);
}

void TundrelTG::UpdateArpActiveStep_() {
    bool any = false;
    for (int s = 0; s < kSteps; ++s) {
        arpActive_[s] = conv_[kArpActiveFirst + s] >= 0.5f;
        any = any || arpActive_[s];
    }
    // The same rule as for the MG steps: an empty pattern plays as a full one.
    if (!any)
        arpActive_.fill(true);
}

void TundrelTG::UpdateArpSpeed_() {
    arpStepsPerWhole_ = kArpStepsPerWhole[std::clamp(CParameter::Quantize(raw_[kArpSpeed], 11, 0), 0, 10)];
}

namespace {

// The MG's wave at x in [-1, 1] for a step's shape and skew k (see CalculateMGSignal); taken into the
// modulations' update loop.
[[gnu::always_inline]] inline float mgSignal(float x, int shape, float k) {
    // d runs from 0 to 1 over the cycle and e from 1 to 0; the saw and envelope shapes are built
    // on them.
    const float d = 0.5f + 0.5f * x, e = 0.5f - 0.5f * x;
    switch (shape) {
    case 0:
    case 1: {
        // The skew bends the flanks but leaves the ends at -1 and the peak at +1. At x = 0.5 the
        // plain triangle is 0; k = 1 raises it to 0.5 and k = -1 lowers it to -0.5.
        const float t = 1.0f - std::fabs(x);
        const float a = k >= 0.0f ? t + k * (std::fabs(x) - x * x) : t * (1.0f + k) - k * t * t;
        return shape == 0 ? 2.0f * a - 1.0f : -(2.0f * a - 1.0f);
    }
    case 2:
    case 3: {
        float a;
        // Skew moves the saw's turning point, until at either extreme the ramp runs backwards. For
        // shape 2 with k = 0.5 the rise ends at d = 0.5 and the rest falls back. The middle and
        // both extremes have their own formulas because one of the divisors, l, l - 1, 1 - l or 2
        // - l, goes to zero there.
        if (k > -0.0001f && k < 0.0001f) {
            a = -x;
        } else if (k >= -0.9999f && k <= 0.9999f) {
            const float m = 0.5f + 0.5f * k, l = 2.0f * m;
            if (m >= 0.5f)
                a = 1.0f - 2.0f * (d >= 2.0f - l ? e / (l - 1.0f) : d / (2.0f - l));
            else
                a = 2.0f * (d >= 1.0f - l ? e / l : d / (1.0f - l)) - 1.0f;
        } else {
            a = x;
        }
        return shape == 2 ? -a : a;
    }
    case 4:
    case 5: {
        // The skew is the switching point itself: k = 0 splits the cycle evenly, k = 0.5 puts the
        // change after three quarters of it.
        const float a = x >= k ? -1.0f : 1.0f;
        return shape == 4 ? -a : a;
    }
    case 6:
        return 0.0f;
    case 7:
        // Flat only while k is 0. Otherwise it is a slope whose higher end stays at 1: k = 0.5
        // falls from 1 to 0, k = -0.5 rises from 0 to 1.
        return 1.0f - k * x - std::fabs(k);
    case 8: {
        // The exponent runs from 1 to 4. Without skew the fall is straight; halfway through the
        // cycle k = 1 is still at 0.875, while k = -1 has already dropped to -0.875.
        const float p = std::exp2(2.0f * std::fabs(k));
        const float g = k >= 0.0f ? 1.0f - std::pow(d, p) : std::pow(e, p);
        return 2.0f * g - 1.0f;
    }
    default:
        return 0.0f;
    }
}

} // namespace

void TundrelTG::ProcessUpdateModulations_(std::uint64_t time) {
    for (int li = 0; li < modulationCount_; ++li) {
        const int slot = modulationList_[li];
        TundrelModulation& m = modulations_[slot];
        // Times are in microseconds, and a running slot is recalculated no sooner than
        // kControlTicks after its last turn. A slot marked for reset skips that wait.
        if (!m.reset && time < m.lastUpdate + kControlTicks)
            continue;
        float elapsed = 1e-6f * static_cast<float>(static_cast<std::int64_t>(time - m.lastUpdate));
        // Step -1 with a phase of 1 makes the code below complete one cycle even with no time
        // elapsed, which carries the slot onto its first active step at phase 0. Elapsed is zeroed
        // since a new slot's lastUpdate means nothing yet.
        if (m.reset) {
            m.reset = false;
            m.currentStep = -1;
            m.phase = 1.0f;
            m.held = random24(Random_()) * (1.0f / 8388608.0f) - 1.0f;
            m.next = random24(Random_()) * (1.0f / 8388608.0f) - 1.0f;
            m.output = 0.0f;
            m.passDone = false;
            elapsed = 0.0f;
        }
        m.lastUpdate = time;
        UpdateModulationSpeed_(slot);
        const int stepBase = kMgStepFirst + m.mg * kMgStepRows;
        // Limiting the gap to one second bounds the steps the loop below has to catch up on after
        // a long pause.
        const float e = m.phase + m.speed * clampf(elapsed, -1.0f, 1.0f);
        const int whole = static_cast<int>(std::floor(e));
        for (int w = 0; w < whole; ++w) {
            int s = m.currentStep;
            for (int look = 0; look < 16; ++look) {
                ++s;
                if (s > 15) {
                    s = 0;
                    // Going past step 15 means a full pass. This test is needed beside the
                    // comparison after the search: with only step 4 active the search returns to
                    // 4, and the step numbers alone wouldn't show the wrap.
                    if (m.currentStep >= 0)
                        m.passDone = true;
                }
                if (mgActive_[m.mg][s])
                    break;
            }
            if (m.currentStep > s)
                m.passDone = true;
            m.currentStep = s;
        }
        // A finished one-shot is held at output 0. passDone is cleared only by a reset, so it
        // stays there as long as the one-shot setting is on.
        if (conv_[kMgFirst + m.mg * kMgRows + 2] >= 0.5f && m.passDone) {
            m.phase = 1.0f;
            m.output = 0.0f;
            continue;
        }
        const int step = ((m.currentStep % 16) + 16) % 16;
        m.phase = e - std::floor(e);
        const int shape = static_cast<int>(conv_[stepBase + 16 + step]);
        const float k = conv_[stepBase + 32 + step];
        const float o = conv_[stepBase + 48 + step];
        const float r = conv_[stepBase + 64 + step];
        // The roll factor stretches or repeats the wave across steps. With r = 0.25 one wave
        // covers four steps, so step 2 at phase 0.5 stands at 0.625 of it; with r = 2 a step holds
        // two waves. Since the step number counts, skipped steps skip their part of the wave.
        const float u = r * (step + m.phase);
        const float f = u - std::floor(u);
        float v;
        if (shape == 6) {
            // A new value is drawn when the wave position has crossed a whole number since the
            // last update. The following value is kept ready in next so that a skewed hold knows
            // where to glide.
            if (std::floor(u) != std::floor(r * (step + m.phase - m.speed * elapsed))) {
                m.held = m.next;
                m.next = o * (2.0f * random24(Random_()) / 16777216.0f - 1.0f);
            }
            v = m.held;
            // A positive skew glides from the start of the period, and reaches the next value only
            // at k = 1. A negative one holds first and then covers the full distance in the last
            // part: with k = -0.5 it moves from f = 0.5 on. The small threshold avoids dividing by
            // nearly zero.
            if (k >= 0.0f)
                v += f * k * (m.next - v);
            else if (k < -0.0001f && f >= 1.0f + k)
                v += (v - m.next) * (f - (1.0f + k)) / k;
        } else {
            v = mgSignal(2.0f * f - 1.0f, shape, k);
        }
        // Turns the wave from -1..1 into 0..1 and scales it by the step's depth. Readers that want
        // both signs apply 2 * output - 1 themselves.
        m.output = (0.5f + 0.5f * v) * o;
    }
}

// Shares the formula with the running modulations, so both give the same curve. Sample Hold comes
// out as 0, having no fixed shape.
float TundrelTG::CalculateMGSignal(float x, int shape, float k) {
    return mgSignal(x, shape, k);
}
float TundrelTG::CalculateVirtualPatchSignal_(const TundrelVoice& v, int source) const {
    const int ampState = v.eg[kAmpEg].state;
    switch (source) {
    case 1:
        // The gate follows the amp envelope and not the key, so it drops when release or damp
        // begins.
        return ampState == kEgRelease || ampState == kEgDamp ? 0.0f : 1.0f;
    case 2:
        return v.velocity;
    case 3:
        // Note 60 is the zero point, as 60 * 2 - 120 = 0. Note 72 gives 24 / 127, about 0.19, and
        // note 127 is cut to 1. Glide is included, so the signal slides with the pitch.
        return clampf((v.glidePitch + conv_[kTranspose] + conv_[kFineTune]) * 2.0f / 127.0f - 120.0f / 127.0f,
                      -1.0f, 1.0f);
    case 4:
        return bendAmount_;
    case 5:
        return modWheel_;
    case 6:
    case 7:
    case 8:
    case 9:
        // Sources 6 to 9 are consecutive and map to envelopes 0 to 3, filter and amp first.
        return v.eg[source - 6].level;
    case 10:
        return modulations_[v.mgSlot[0]].output;
    case 11:
        return 2.0f * modulations_[v.mgSlot[0]].output - 1.0f;
    case 12:
        return modulations_[v.mgSlot[1]].output;
    case 13:
        return 2.0f * modulations_[v.mgSlot[1]].output - 1.0f;
    case 14:
        return v.noiseSmoothed;
    case 15:
        return pressure_;
    default:
        return 0.0f;
    }
}

// Caches a slot's source, control and target as integers when one of its four parameters changes.
// It reads conv_, so the converted value has to be stored before the call. An index outside the
// patch slots changes nothing.
void TundrelTG::UpdatePatchRoute_(int index) {
    for (int p = 0; p < kPatchSlots; ++p) {
        const int base = PatchBase(p);
        if (index >= base && index < base + kPatchRows) {
            patchRoutes_[p] = {static_cast<int>(conv_[base]), static_cast<int>(conv_[base + 1]),
                               static_cast<int>(conv_[base + 2])};
            const std::uint32_t bit = 1u << p;
            routedPatches_ = patchRoutes_[p].source != 0 || patchRoutes_[p].control != 0
                                 ? routedPatches_ | bit
                                 : routedPatches_ & ~bit;
            // Tells each voice to go through all sixteen slots once, including those that have
            // just lost their source and still have an old amount in its sums.
            ++patchGeneration_;
            return;
        }
    }
}

void TundrelTG::UpdateVoiceModulation_(TundrelVoice& v) {
    // Replaces one contributor's share of a destination: the old amount is taken out of the old
    // target and the new one added to the new. Sums are integers so that adding and subtracting
    // cancel exactly and no drift builds up. Target 0 and targets from kDestinations up receive
    // nothing.
    auto contribute = [&](int which, int target, std::int32_t amount) {
        const int previous = v.lastTarget[which];
        const bool live = target > 0 && target < kDestinations;
        // The same contribution to the same destination: taking it out and adding it again leaves the
        // sum and its scaled value as they are.
        if ((live ? target : 0) == previous && (live ? amount : 0) == v.lastContribution[which])
            return;
        if (previous > 0 && previous < kDestinations) {
            v.accumulator[previous] -= v.lastContribution[which];
            v.destination[previous] = v.accumulator[previous] * (1.0f / 32767.0f);
        }
        v.lastTarget[which] = live ? target : 0;
        v.lastContribution[which] = live ? amount : 0;
        if (live) {
            v.accumulator[target] += amount;
            v.destination[target] = v.accumulator[target] * (1.0f / 32767.0f);
        }
    };
    for (int m = 0; m < 2; ++m) {
        const int base = kMgFirst + m * kMgRows;
        const float out = modulations_[v.mgSlot[m]].output;
        // The output is used with both signs here: 0.75 becomes 0.5, and with a depth of 0.5 the
        // amount is 8191, about a quarter of full scale. Contributors 0 and 1 are the MGs, which
        // is why patch slots start at 2.
        contribute(m, static_cast<int>(conv_[base + 6]),
                   static_cast<std::int32_t>(32767.0f * conv_[base + 5] * (2.0f * out - 1.0f)));
    }
    // A slot with neither source nor control sends 0: once a voice has taken that, it changes nothing
    // until a slot's setting changes.
    const bool settle = v.patchesSettled != patchGeneration_;
    v.patchesSettled = patchGeneration_;
    // Visits the set bits from the lowest up, clearing one each round; a mask of 1010 handles slot
    // 1 and then slot 3.
    for (std::uint32_t left = settle ? 0xFFFFu : routedPatches_; left != 0; left &= left - 1) {
        const int p = std::countr_zero(left);
        const int base = PatchBase(p);
        const int src = patchRoutes_[p].source, ctl = patchRoutes_[p].control;
        float value = 0.0f;
        // With both set, the control scales the source. Either one alone passes through unchanged.
        if (src != 0 && ctl != 0)
            value = CalculateVirtualPatchSignal_(v, src) * CalculateVirtualPatchSignal_(v, ctl);
        else if (src != 0)
            value = CalculateVirtualPatchSignal_(v, src);
        else if (ctl != 0)
            value = CalculateVirtualPatchSignal_(v, ctl);
        contribute(2 + p, patchRoutes_[p].target,
                   static_cast<std::int32_t>(32767.0f * conv_[base + 3] * value));
    }
    // Shared MG slots take their speed modulation from the most recent voice, a voice slot from its owner.
    for (int m = 0; m < 2; ++m) {
        TundrelModulation& slot = modulations_[v.mgSlot[m]];
        if (slot.keySync == 2 || &v == &voices_[recent_]) {
            // Used when the slot's speed is next recalculated, so an MG that modulates its own
            // speed acts on its following update.
            slot.speedModulation = v.destination[kDestMg1Speed + m];
        }
    }
}

// ---- Arpeggiator ------------------------------------------------------------------------------------

void TundrelTG::RestartArp_(std::uint64_t time) {
    // Position and counter both at 0 make the first step due at once, and program step 15 makes
    // the next search begin at step 0.
    arp_.lastTime = time;
    arp_.position = 0.0;
    arp_.stepCounter = 0;
    arp_.programStep = 15;
    arp_.gate = false;
    arp_.down = false;
    arp_.lastKey = 0;
    arp_.octave = 0;
}

void TundrelTG::ProcessArpeggiator_(std::uint64_t time) {
    // The elapsed time in whole notes, limited to one. At 120 BPM with eighth steps this moves the
    // position by four steps a second.
    const double w = std::clamp(
        tempo_ / 240.0 * 1e-6 * (static_cast<double>(time) - static_cast<double>(arp_.lastTime)), -1.0, 1.0);
    arp_.lastTime = time;
    arp_.position += arpStepsPerWhole_ * w;
    // stepCounter - 1 is the step now sounding. With a gate of 0.5 and step 3 playing, the notes
    // end once the position passes 3.5. This comes before the check for held keys, so the last
    // notes still end after the keys are let go.
    if (arp_.gate && arp_.position > raw_[kArpGate] + arp_.stepCounter - 1) {
        arp_.gate = false;
        AllSlotsNoteOff_();
    }
    if (heldCount_ <= 0)
        return;
    const int last = static_cast<int>(arp_.position);
    if (arp_.stepCounter > last)
        return;
    // A late call may cover several step boundaries. Each missed step is played in turn, so the
    // pattern keeps its place.
    for (int n = arp_.stepCounter; n <= last; ++n) {
        if (allocMode_ == kPoly)
            AllSlotsNoteOff_();
        ArpPlayStep_(time);
        arp_.gate = true;
    }
    arp_.stepCounter = last + 1;
}

void TundrelTG::ArpVoiceOn_(int key, std::uint64_t time) {
    // The octave shift is clamped, so high keys collapse onto note 127. The velocity is looked up
    // under the original key, because the shifted note need not be held.
    const int note = std::clamp(key + 12 * arp_.octave, 0, 127);
    VoiceOnNow_(note, heldVelocity_[key], time);
    if (allocMode_ != kPoly) {
        // A full stack drops its oldest entry to make room for the new note.
        if (monoSize_ == kMonoStackSize) {
            std::move(monoStack_.begin() + 1, monoStack_.end(), monoStack_.begin());
            --monoSize_;
        }
        monoStack_[monoSize_++] = {note, heldVelocity_[key]};
    }
    glideTarget_ = static_cast<float>(note);
}

void TundrelTG::ArpPlayStep_(std::uint64_t time) {
    const int type = static_cast<int>(conv_[kArpType]);
    if (type <= 5) {
        if (type == 0 || type == 1)
            arp_.down = false;
        if (type == 2 || type == 3)
            arp_.down = true;
        // Scan from the last key in the direction; at most two turns are needed to find a held key.
        int key = arp_.lastKey;
        // The bound ends the scan even if no held key is found. Resetting the key to -1 or 128 at
        // an edge puts the next round on key 0 or 127.
        for (int guard = 0; guard < 3 * 130; ++guard) {
            key += arp_.down ? -1 : 1;
            if (key > 127 || key < 0) {
                switch (type) {
                case 0:
                    key = -1;
                    break;
                case 1:
                    arp_.octave ^= 1;
                    key = -1;
                    break;
                case 2:
                    key = 128;
                    break;
                case 3:
                    arp_.octave ^= 1;
                    key = 128;
                    break;
                case 4:
                    // The key is left just beyond the edge and only the direction turns, so the
                    // outermost key is found again: held C, E and G play C E G G E C.
                    arp_.down = !arp_.down;
                    break;
                default:
                    // One cycle climbs through octave 0, then octave 1, and comes down through
                    // octave 1, then octave 0. The direction turns only at the outer ends.
                    if (!arp_.down) {
                        if (arp_.octave == 0) {
                            arp_.octave = 1;
                            key = -1;
                        } else
                            arp_.down = true;
                    } else {
                        if (arp_.octave == 1) {
                            arp_.octave = 0;
                            key = 128;
                        } else
                            arp_.down = false;
                    }
                    break;
                }
                continue;
            }
            if (heldVelocity_[key] > 0) {
                arp_.lastKey = key;
                ArpVoiceOn_(key, time);
                return;
            }
        }
        return;
    }
    if (type == 6 || type == 7) {
        arp_.octave = type == 6 ? 0 : static_cast<int>(Random_() & 1u);
        // Picks the r-th held key counted from the bottom. heldCount_ must match the number of
        // non-zero velocities, and it can't be zero here because ProcessArpeggiator_ returns
        // before that.
        const int r = static_cast<int>((Random_() & 0xFFFFu) % static_cast<std::uint32_t>(heldCount_));
        int seen = 0;
        for (int key = 0; key < 128; ++key) {
            if (heldVelocity_[key] > 0 && seen++ == r) {
                SingleNoteOnNow_(std::clamp(key + 12 * arp_.octave, 0, 127), heldVelocity_[key], time);
                return;
            }
        }
        return;
    }
    if (type == 8) {
        for (int key = 0; key < 128; ++key) {
            if (heldVelocity_[key] > 0)
                SingleNoteOnNow_(key, heldVelocity_[key], time);
        }
        return;
    }
    // Moves on to the next active program step, going round from 15 to 0. The offset is relative
    // to lastNote_ and uses its velocity, so the pattern transposes with the playing; a rest still
    // uses up its step.
    int s = arp_.programStep;
    for (int look = 0; look < 16; ++look) {
        s = (s + 1) % 16;
        if (arpActive_[s])
            break;
    }
    arp_.programStep = s;
    const int offset = static_cast<int>(conv_[kArpNoteFirst + s]);
    if (offset != -25) {
        SingleNoteOnNow_(std::clamp(lastNote_ + offset, 0, 127), lastVelocity_, time);
    }
}

} // namespace vesk::bramel::plugin::va
