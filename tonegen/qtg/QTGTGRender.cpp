// QTGTG voice rendering: zone choice, the fixed-point looping oscillator, the control update that runs
// 690 times a second per voice (envelopes, pitch, filter, level and pan), the common modulation
// generators and the per-frame output stage, four lanes at a time.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/QTGTables.h"

namespace vesk::bramel::plugin::QTG {
namespace {

inline float clamp01(float x) {
    return std::min(std::max(x, 0.0f), 1.0f);
}
inline float pow4(float x) {
    return x * x * x * x;
}

} // namespace

// ---- zone choice ---------------------------------------------------------------------------------

void QTGTG::SetOsc1PcmPitch(int key, int lane) {
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    const int slot = b.slot[l];
    const int k = std::clamp(key + Int_(b.timbre[l], TimbreParam::Transpose), 0, kMaxPitch);
    int chosen = -1;
    const SampleParameter* zone = nullptr;
    for (int z = 0; z < QTGSampleSource::kFirstHandle; ++z) {
        const SampleParameter* p = source_->GetZone(slot, z);
        if (p == nullptr) {
            break;
        }
        chosen = z;
        zone = p;
        if (p->topKey >= k) {
            break;
        }
    }
    b.runCount[l] = 0;
    b.runSamples[l] = nullptr;
    ForgetZone_(b, l);
    b.awaitingSlot[l] = zone == nullptr && source_->SlotLoading(slot) ? 1 : 0;
    // No zone, or a zone of length 0 (what the package reader leaves of an invalid one): silence.
    if (zone == nullptr || zone->end <= zone->start) {
        b.handle[l] = 0;
        b.position[l] = 0;
        b.loopStart[l] = b.loopEnd[l] = 0;
        b.zoneLevel[l] = 0.0f;
        return;
    }
    b.handle[l] = source_->StartVoice(slot, chosen, k);
    b.position[l] = static_cast<std::uint64_t>(zone->start) << kPositionFractionBits;
    b.loopStart[l] = zone->loopStart;
    b.loopEnd[l] = zone->end;
    b.zoneLevel[l] = static_cast<float>(zone->level) / 65535.0f;
}

// ---- control update ------------------------------------------------------------------------------

namespace {

// Lanes in use and not idle: they count control steps.
inline bool liveLane(const QTGVoiceParam& b, int l) {
    return (b.mask >> l & 1u) != 0 && b.ampEgState[l] != kEgIdle;
}

// liveLane of the four lanes side by side: all bits set for a live lane.
inline QTGInt4 liveLanes(const QTGVoiceParam& b) {
    constexpr QTGInt4 kLaneBits = {1, 2, 4, 8};
    QTGInt4 state;
    std::memcpy(&state, b.ampEgState, sizeof state);
    return ((kLaneBits & static_cast<std::int32_t>(b.mask)) != 0) & (state != kEgIdle);
}

// The control steps of `frames` frames, none of which brings a lane to an update.
inline void countControlSteps(QTGVoiceParam& b, int frames) {
    b.controlAccumulator += liveLanes(b) & (kControlRateHz * frames);
}

// Bit l set where lane l of the vector has all bits set.
inline unsigned laneBits(const QTGInt4& v) {
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(v)));
}

} // namespace

[[gnu::always_inline]] inline void QTGTG::ControlLane_(int v) {
    VOICE_PARAM& b = Block_(v);
    const int l = v % kLanesPerGroup;
    if (!liveLane(b, l)) {
        return;
    }
    const int sr = sampleRateInt_;
    b.controlAccumulator[l] += kControlRateHz;
    if (b.controlAccumulator[l] >= sr) {
        b.controlAccumulator[l] -= sr;
        const int dt = std::max(1, (sr - b.controlAccumulator[l]) / kControlRateHz);
        UpdateLane_(v, dt);
    }
}

void QTGTG::UpdateCommonControl_() {
    const int sr = sampleRateInt_;
    commonControlAccumulator_ -= sr;
    const int dt = std::max(1, (sr - commonControlAccumulator_) / kControlRateHz);
    UpdateCommonMG_(0, dt);
    UpdateCommonMG_(1, dt);
}

void QTGTG::UpdateVoice(int lane) {
    RenderGroupTo_(lane / kLanesPerGroup, chunkFrame_);
    ControlLane_(lane);
    CommonControlStep_();
}

// The frame's control step of the four lanes side by side, then the updates of the lanes it brings to one
// in lane order: one lane's update changes no other lane's accumulator nor whether it counts steps, so
// this equals stepping the lanes one after another.
void QTGTG::ControlGroup_(int group, int frame) {
    VOICE_PARAM& b = voiceParams_[group];
    countControlSteps(b, frame - controlTo_[group]);
    controlTo_[group] = frame + 1;
    RenderGroupTo_(group, frame);
    const int sr = sampleRateInt_;
    const QTGInt4 live = liveLanes(b);
    b.controlAccumulator += live & kControlRateHz;
    const unsigned updated = laneBits(live & (b.controlAccumulator >= sr));
    for (unsigned due = updated; due != 0; due &= due - 1) {
        const int l = __builtin_ctz(due);
        b.controlAccumulator[l] -= sr;
        const int dt = std::max(1, (sr - b.controlAccumulator[l]) / kControlRateHz);
        UpdateLane_(group * kLanesPerGroup + l, dt);
    }
    // Only the lanes that updated have a new due frame: every other lane's accumulator gained a step for
    // each frame that passed, which leaves the frame it reaches the sample rate where it was.
    std::int32_t* dues = laneDue_ + group * kLanesPerGroup;
    for (unsigned due = updated; due != 0; due &= due - 1) {
        const int l = __builtin_ctz(due);
        const int missing = sr - b.controlAccumulator[l];
        dues[l] = liveLane(b, l)
                      ? controlTo_[group] + std::max(1, (missing + kControlRateHz - 1) / kControlRateHz) - 1
                      : INT_MAX;
    }
    nextDue_[group] = std::min(std::min(dues[0], dues[1]), std::min(dues[2], dues[3]));
}

void QTGTG::SyncControl_(int frame) {
    for (int g = 0; g < groupCount_; ++g) {
        VOICE_PARAM& b = voiceParams_[g];
        const int skipped = frame - controlTo_[g];
        if (b.mask != 0 && skipped > 0) {
            countControlSteps(b, skipped);
        }
        controlTo_[g] = frame;
    }
}

int QTGTG::NextDue_(int group) {
    const VOICE_PARAM& b = voiceParams_[group];
    std::int32_t* dues = laneDue_ + group * kLanesPerGroup;
    if (b.mask == 0) {
        std::fill(dues, dues + kLanesPerGroup, INT_MAX);
        return INT_MAX;
    }
    // The first frame whose step brings a lane's accumulator to the sample rate: ceil(missing / rate)
    // steps, at least one. The quotient is worked out in floats: dividend and divisor are whole numbers
    // below 2^24 and the true quotient lies at least 1/690 from the next whole number, far more than the
    // rounding, so truncating it gives the integer division's result.
    const QTGInt4 missing = sampleRateInt_ - b.controlAccumulator;
    const QTGInt4 steps =
        __builtin_convertvector(__builtin_convertvector(missing + (kControlRateHz - 1), QTGFloat4) /
                                    static_cast<float>(kControlRateHz),
                                QTGInt4);
    constexpr QTGInt4 kOne = {1, 1, 1, 1}, kNever = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    const QTGInt4 due = (steps < kOne ? kOne : steps) + (controlTo_[group] - 1);
    const QTGInt4 laneDues = liveLanes(b) != 0 ? due : kNever;
    std::memcpy(dues, &laneDues, sizeof laneDues);
    return std::min(std::min(laneDues[0], laneDues[1]), std::min(laneDues[2], laneDues[3]));
}

void QTGTG::RefreshDue_() {
    nextControl_ = INT_MAX;
    for (int g = 0; g < groupCount_; ++g) {
        nextDue_[g] = NextDue_(g);
        nextControl_ = std::min(nextControl_, nextDue_[g]);
    }
    // The groups past the last, up to a whole vector, are never due.
    for (int g = groupCount_; g % kLanesPerGroup != 0; ++g) {
        nextDue_[g] = INT_MAX;
    }
}

void QTGTG::ControlDueGroups_(int frame) {
    // Four groups' next due frames to a vector: the groups due at the frame take their steps in order,
    // and the earliest next due frame of all is gathered on the way.
    constexpr QTGInt4 kNever = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    QTGInt4 earliest = kNever;
    for (int first = 0; first < groupCount_; first += kLanesPerGroup) {
        QTGInt4 due;
        std::memcpy(&due, nextDue_ + first, sizeof due);
        for (unsigned now = laneBits(due == frame); now != 0; now &= now - 1) {
            ControlGroup_(first + __builtin_ctz(now), frame);
        }
        std::memcpy(&due, nextDue_ + first, sizeof due);
        earliest = due < earliest ? due : earliest;
    }
    nextControl_ = std::min(std::min(earliest[0], earliest[1]), std::min(earliest[2], earliest[3]));
}

void QTGTG::RestLaneFilter_(int lane) {
    if (inRender_) {
        FilterGroup_(lane / kLanesPerGroup);
    }
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    b.band[l] = b.low[l] = 0.0f;
}

void QTGTG::EndVoice_(int lane) {
    RestLaneFilter_(lane);
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    b.filterEgLevel[l] = b.ampEgLevel[l] = 0.0f;
    b.filterEgState[l] = b.ampEgState[l] = kEgIdle;
    b.startFlag[l] = 0;
    b.awaitingSlot[l] = 0;
    b.mask &= ~(1u << l);
    if (b.handle[l] >= QTGSampleSource::kFirstHandle) {
        source_->StopVoice(b.slot[l], b.handle[l]);
    }
    b.handle[l] = 0;
    ForgetZone_(b, l);
    b.runCount[l] = 0;
    DeallocOne(lane);
}

void QTGTG::RestartParked_(int lane) {
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    if (inRender_) {
        FilterGroup_(lane / kLanesPerGroup); // the restart clears the lane's filter state
    }
    b.filterEgState[l] = b.ampEgState[l] = kEgIdle;
    b.mask &= ~(1u << l);
    if (b.handle[l] >= QTGSampleSource::kFirstHandle) {
        source_->StopVoice(b.slot[l], b.handle[l]);
    }
    b.handle[l] = 0;
    ForgetZone_(b, l);
    b.runCount[l] = 0;
    const QTGParkedNote p = b.parked[l];
    StartLane_(lane, p.key, p.timbre, p.velocity, p.channelFlags, p.panSpread, p.slot, p.stereo, p.right,
               p.layer, true, true);
}

void QTGTG::LaneRates_(VOICE_PARAM& b, int l) {
    const QTGParamSlot* p = timbre_[b.timbre[l]];
    const float sr = sampleRate_;
    const int key = b.key[l];
    // Key tracking of the envelope times.
    const int center = p[TimbreParam::EgKeyTrackCenter].value;
    const float u =
        key >= center ? p[TimbreParam::EgKeyTrackUpper].current : p[TimbreParam::EgKeyTrackLower].current;
    const float kt = static_cast<float>(key - center) * u / 96.0f;
    // An envelope's rates of attack, decay and release and its hold length, from its times and their key
    // tracking.
    struct Envelope {
        int attack, hold, decay, release, holdTrack, decayTrack, releaseTrack;
    };
    const auto rates = [&](const Envelope& v, float& attackRate, std::int32_t& holdFrames, float& decayRate,
                           float& releaseRate) {
        const float a = clamp01(p[v.attack].current);
        attackRate = 1.0f / ((13.0f * pow4(a) + 0.001f) * sr);
        const float h = clamp01(p[v.hold].current + kt * p[v.holdTrack].current);
        holdFrames = static_cast<int>(30.0f * h * h * h * sr);
        const float d = clamp01(p[v.decay].current + kt * p[v.decayTrack].current);
        decayRate = 1.0f / (sr * (25.0f * pow4(d) + 0.001f));
        const float r = clamp01(p[v.release].current + kt * p[v.releaseTrack].current);
        releaseRate = 1.0f / (sr * (-25.0f * pow4(r) - 0.002f));
    };
    using namespace TimbreParam;
    rates({FilterEgAttack, FilterEgTopHold, FilterEgDecay, FilterEgRelease, FilterEgHoldKeyTrack,
           FilterEgDecayKeyTrack, FilterEgReleaseKeyTrack},
          b.filterAttackRate[l], b.filterHoldFrames[l], b.filterDecayRate[l], b.filterReleaseRate[l]);
    rates({AmpEgAttack, AmpEgTopHold, AmpEgDecay, AmpEgRelease, AmpEgHoldKeyTrack, AmpEgDecayKeyTrack,
           AmpEgReleaseKeyTrack},
          b.ampAttackRate[l], b.ampHoldFrames[l], b.ampDecayRate[l], b.ampReleaseRate[l]);
    b.ampKeyFactor[l] = 1.0f + static_cast<float>(key - 60) * p[TimbreParam::AmpKeyTrack].current / 12.0f;
    const float v = static_cast<float>(b.velocity[l]);
    const float vv = 0.0047244094f * v + 0.000024800049f * v * v;
    b.filterEgAmount[l] =
        std::clamp(p[FilterEgInt].current + 1.5f * vv * p[FilterEgVelInt].current, -1.0f, 1.0f);
    b.cutoffKeyTerm[l] = p[FilterKeyTrack].current * static_cast<float>(key - 60);
    b.cutoffVelocityTerm[l] = 190.5f * vv * p[FilterVelInt].current;
    const int y = static_cast<int>(std::clamp(127.0f * p[FilterResonance].current, 0.0f, 127.0f));
    b.resonance[l] = tables_->vcfResonanceTable_[static_cast<std::size_t>(y)];
    b.filterTrim[l] = tables_->vcfTrimTable_[static_cast<std::size_t>(y)];
    const float level = clamp01(p[Ms1Level + 3 * b.layer[l]].current);
    b.layerGain[l] = level * level;
    b.rateVersion[l] = timbreVersion_[b.timbre[l]];
}

namespace {

// 1 / n for the frames between two control updates (at most kMaxFramesPerUpdate).
constexpr int kMaxFramesPerUpdate = 1024;
constexpr std::array<float, kMaxFramesPerUpdate + 1> kFrameReciprocals = [] {
    std::array<float, kMaxFramesPerUpdate + 1> r{};
    for (int n = 1; n <= kMaxFramesPerUpdate; ++n) {
        r[static_cast<std::size_t>(n)] = 1.0f / static_cast<float>(n);
    }
    return r;
}();

} // namespace

void QTGTG::ForgetZones_() {
    for (int g = 0; g < groupCapacity_; ++g) {
        for (int l = 0; l < kLanesPerGroup; ++l) {
            ForgetZone_(voiceParams_[g], l);
        }
    }
}

void QTGTG::UpdateLane_(int lane, int dt) {
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    const int t = b.timbre[l];
    const QTGParamSlot* p = timbre_[t];
    const float fdt = static_cast<float>(dt);
    const int key = b.key[l];
    if (b.awaitingSlot[l] != 0 && !source_->SlotLoading(b.slot[l])) {
        SetOsc1PcmPitch(key, lane); // struck while its multisound loaded: it sounds from now on
    }
    if (b.rateVersion[l] != timbreVersion_[t]) {
        LaneRates_(b, l);
    }

    // 1. Filter envelope.
    {
        float& e = b.filterEgLevel[l];
        int& state = b.filterEgState[l];
        const float s = clamp01(p[TimbreParam::FilterEgSustain].current);
        switch (state) {
        case kEgAttack:
            e += (1.3f - e) * fdt * b.filterAttackRate[l];
            if (e >= 1.0f) {
                e = 1.0f;
                state = kEgTopHold;
            }
            break;
        case kEgTopHold:
            b.filterEgHold[l] += dt;
            if (b.filterHoldFrames[l] < b.filterEgHold[l]) {
                state = kEgDecay;
            }
            break;
        case kEgDecay:
            if (s <= e) {
                e += (s - e) * fdt * b.filterDecayRate[l];
            } else {
                e = s;
            }
            break;
        case kEgRelease:
            if (e >= 0.00001f) {
                e += e * fdt * b.filterReleaseRate[l];
            } else {
                e = 0.0f;
                state = kEgIdle;
            }
            break;
        default:
            break;
        }
    }

    // 2. Amplitude envelope.
    float& g = b.ampEgLevel[l];
    {
        int& state = b.ampEgState[l];
        const float s = clamp01(p[TimbreParam::AmpEgSustain].current);
        switch (state) {
        case kEgAttack:
            g += (1.3f - g) * fdt * b.ampAttackRate[l];
            if (g >= 1.0f) {
                g = 1.0f;
                state = kEgTopHold;
            }
            break;
        case kEgTopHold:
            b.ampEgHold[l] += dt;
            if (b.ampHoldFrames[l] < b.ampEgHold[l]) {
                if (p[TimbreParam::NoteOnControl].value == kNoteOnKeyOff) {
                    DeallocVoice(t, key, false); // a one-shot key-off sound goes to release
                } else {
                    state = kEgDecay;
                }
            }
            break;
        case kEgDecay:
            if (s <= g) {
                g += (s - g) * fdt * b.ampDecayRate[l];
            } else {
                g = s;
            }
            break;
        case kEgRelease:
            if (g >= 0.04f) {
                g += g * fdt * b.ampReleaseRate[l];
            } else if (g > 0.001f) {
                g *= 0.5f;
            } else {
                EndVoice_(lane);
                return;
            }
            break;
        case kEgQuickStop:
            if (g <= 0.0f) {
                EndVoice_(lane);
                return;
            }
            g = 0.0f;
            break;
        case kEgStopRestart:
            if (g <= 0.0f) {
                RestartParked_(lane);
                return;
            }
            g = 0.0f;
            break;
        default:
            break;
        }
    }

    const int dest = p[TimbreParam::MgDest].value;
    const float mg = mg_[t].output;
    const float depth = p[TimbreParam::MgDepth].current + 0.02f * modWheelFloat_;

    // 3. Pitch.
    float pitch =
        p[TimbreParam::FineTune].current + masterTune_ + p[TimbreParam::BendRange].current * bendFloat_;
    if (dest == kMgDestPitch) {
        pitch += depth * mg * 48.0f;
    }
    const float tp = std::clamp(b.notePitch[l] + pitch + static_cast<float>(p[TimbreParam::Transpose].value),
                                0.0f, static_cast<float>(kMaxPitch));
    if (const std::uint32_t changes = source_->ZoneChanges(); changes != zoneChangesSeen_) [[unlikely]] {
        ForgetZones_();
        zoneChangesSeen_ = changes;
    }
    if (std::isnan(b.zoneRoot[l])) [[unlikely]] {
        const SampleParameter* zone = source_->GetZone(b.slot[l], b.handle[l]);
        b.zoneRoot[l] = zone != nullptr
                            ? static_cast<float>(zone->rootKey) + static_cast<float>(zone->fine) / 256.0f
                            : 64.0f;
        b.zoneLoopTune[l] = zone != nullptr ? static_cast<float>(zone->loopTune) * (1.0f / 127.0f) : 0.0f;
    }
    const float loopTune = b.zoneLoopTune[l];
    const float r = tp - b.zoneRoot[l];
    const QTGTables& tables = *tables_;
    // The increments of the same offsets as before need no new look-up (a NaN offset always takes one).
    if (!(r == b.incBeforeLoopFrom[l])) {
        b.incBeforeLoop[l] = tables.Increment(r);
        b.incBeforeLoopFrom[l] = r;
    }
    const float inLoop = r + loopTune;
    if (!(inLoop == b.incInLoopFrom[l])) {
        b.incInLoop[l] = tables.Increment(inLoop);
        b.incInLoopFrom[l] = inLoop;
    }

    // 4. Oscillator gain.
    const float invDt =
        dt <= kMaxFramesPerUpdate ? kFrameReciprocals[static_cast<std::size_t>(dt)] : 1.0f / fdt;
    {
        const float target = b.startFlag[l] != 0 ? b.layerGain[l] * b.zoneLevel[l] : 0.0f;
        b.gainTarget[l] = target;
        b.gainStep[l] = (target - b.gain[l]) * invDt;
    }

    // 5. Filter.
    {
        float c = p[TimbreParam::FilterCutoff].current + b.filterEgAmount[l] * b.filterEgLevel[l];
        if (dest == kMgDestCutoff) {
            c += depth * mg;
        }
        const float x = std::clamp(127.0f * c + b.cutoffKeyTerm[l] + b.cutoffVelocityTerm[l], 0.0f, 127.0f);
        const float fc = tables.CutoffCoefficient(x);
        const float over = std::max(fc - 0.6368228f, 0.0f);
        const float q = b.resonance[l] * (1.0f - 1.5f * over * over);
        const float fTarget = (0.5f + 0.5f * q) * fc;
        const float dTarget = (1.0f - 0.5f * fc) * (1.0f - q);
        const float mTarget = b.filterTrim[l];
        b.freqTarget[l] = fTarget;
        b.freqStep[l] = (fTarget - b.freq[l]) * invDt;
        b.dampTarget[l] = dTarget;
        b.dampStep[l] = (dTarget - b.damp[l]) * invDt;
        b.inputTarget[l] = mTarget;
        b.inputStep[l] = (mTarget - b.input[l]) * invDt;
    }

    // 6. Level and pan.
    {
        float k = 0.5f;
        if (dest == kMgDestAmp) {
            k = clamp01(depth * mg * 0.5f + 0.5f);
        }
        const float gk = g * k;
        float a = gk * gk * p[TimbreParam::OutputVolume].current * b.velocityAmp[l];
        a = std::clamp(a * b.ampKeyFactor[l], 0.0f, 2.0f);
        float pan = b.stereo[l] != 0 ? (b.rightChannel[l] != 0 ? 1.0f : -1.0f) : 0.0f;
        if (dest == kMgDestPan) {
            pan = std::clamp(pan + mg * depth, -1.0f, 1.0f);
        }
        const float lt = 4.0f * a * std::min((1.0f - pan) * (1.0f - pan), 1.0f);
        const float rt = 4.0f * a * std::min((1.0f + pan) * (1.0f + pan), 1.0f);
        b.leftTarget[l] = lt;
        b.leftStep[l] = (lt - b.left[l]) * invDt;
        b.rightTarget[l] = rt;
        b.rightStep[l] = (rt - b.right[l]) * invDt;
    }
}

// ---- modulation generators -----------------------------------------------------------------------

float QTGTG::MgValue_(int t, float phase) {
    QTGCommonMG& m = mg_[t];
    switch (Int_(t, TimbreParam::MgWaveform)) {
    case 0:
        return 1.0f - std::fabs(phase);
    case 1:
        return 0.5f - 0.5f * phase;
    case 2:
        return 0.5f + 0.5f * phase;
    case 3:
        return phase < 0.0f ? 1.0f : 0.0f;
    default:
        if (m.newCycle) {
            const std::uint32_t r = m.random;
            const std::uint32_t bit = ((r ^ (r << 1) ^ (r << 4) ^ (r << 12)) >> 15) & 1u;
            m.random = static_cast<std::uint16_t>(((r << 1) | bit) & 0xFFFFu);
            const std::int32_t shifted = static_cast<std::int32_t>(r << 17) >> 24;
            m.held = static_cast<float>(shifted) / 256.0f + 0.5f;
        }
        return m.held;
    }
}

void QTGTG::UpdateCommonMG_(int t, int dt) {
    QTGCommonMG& m = mg_[t];
    m.output = MgValue_(t, m.phase) - 0.5f;
    m.newCycle = false;
    if (Int_(t, TimbreParam::MgTempoSync) != 0) {
        m.phase = static_cast<float>(2.0 * m.tempoAccumulator / m.tempoPeriod - 1.0);
        return;
    }
    const float f = clamp01(Real_(t, TimbreParam::MgFrequency));
    m.phase += (0.01f + 199.9f * f * f * f) * static_cast<float>(dt) / sampleRate_;
    if (m.phase >= 1.0f) {
        m.phase -= 2.0f;
        m.newCycle = true;
    }
}

void QTGTG::RestartCommonMG_(int t) {
    QTGCommonMG& m = mg_[t];
    m.phase = -1.0f;
    m.newCycle = true;
    m.output = MgValue_(t, m.phase) - 0.5f;
    m.newCycle = false;
}

void QTGTG::UpdateCommonMG1() {
    UpdateCommonMG_(0, 1);
}
void QTGTG::UpdateCommonMG2() {
    UpdateCommonMG_(1, 1);
}

// Per-voice generators follow the common ones' shape; nothing in the sound path reads them.
void QTGTG::UpdateMG1(int lane) {
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    b.mgOutput[0][l] = mg_[0].output;
    b.mgNewCycle[0][l] = false;
}

void QTGTG::UpdateMG2(int lane) {
    VOICE_PARAM& b = Block_(lane);
    const int l = lane % kLanesPerGroup;
    b.mgOutput[1][l] = mg_[1].output;
    b.mgNewCycle[1][l] = false;
}

// The hidden routing parameters select no audible destination: the per-voice destinations are cleared.
void QTGTG::CheckExtModSrcDest() {
    for (int v = 0; v < activeLanes_; ++v) {
        modDestination_[v] = 0.0f;
    }
}

// ---- oscillator ----------------------------------------------------------------------------------

std::int32_t QTGTG::FetchSample_(VOICE_PARAM& b, int l, std::uint32_t index) {
    if (b.runCount[l] != 0 && index >= b.runFirst[l] && index - b.runFirst[l] < b.runCount[l]) {
        return b.runSamples[l][index - b.runFirst[l]];
    }
    if (b.handle[l] < QTGSampleSource::kFirstHandle) {
        return 0;
    }
    const PCM::PCMReadResult run = source_->Read(b.slot[l], b.handle[l], index);
    if (run.samples == nullptr || run.count == 0) {
        b.runCount[l] = 0;
        return 0;
    }
    b.runSamples[l] = run.samples;
    b.runFirst[l] = index;
    b.runCount[l] = run.count;
    return run.samples[0];
}

// The position passed the zone's end: release a held-zone key, stop a key-off one-shot, wrap or hold.
void QTGTG::OscillatorEnd_(VOICE_PARAM& b, int l, std::int32_t& out) {
    const std::uint64_t end = static_cast<std::uint64_t>(b.loopEnd[l]) << kPositionFractionBits;
    const std::uint64_t loop = static_cast<std::uint64_t>(b.loopStart[l]) << kPositionFractionBits;
    const int t = b.timbre[l];
    const int key = b.key[l];
    auto endRules = [&] {
        const int zone = Int_(t, TimbreParam::HoldKeyZone);
        if (zone != -1 && key >= zone) {
            DeallocVoice(t, key, false);
        }
        if (Int_(t, TimbreParam::NoteOnControl) == kNoteOnKeyOff && b.ampEgState[l] < kEgQuickStop) {
            b.ampEgState[l] = kEgQuickStop;
        }
    };
    if (b.loopStart[l] < b.loopEnd[l]) {
        const std::uint64_t length = end - loop;
        while (b.position[l] >= end) {
            endRules();
            const std::uint64_t w = b.position[l] - end;
            b.position[l] = loop + w % length;
        }
        return;
    }
    endRules();
    // Hold just before the end: step back, but never below 0 (the last step may have added the in-loop
    // increment, larger than the one taken back) and never at or past the end.
    const std::uint64_t back = b.position[l] - std::min(b.position[l], std::uint64_t{b.incBeforeLoop[l]});
    b.position[l] = end > 0 ? std::min(back, end - 1) : 0;
    out = FetchSample_(b, l, b.loopEnd[l]);
}

// Two neighbouring samples outside the lane's current run: read through the storage.
[[gnu::noinline]] void QTGTG::FetchPair_(VOICE_PARAM& b, int l, std::uint32_t i, std::int32_t& s0,
                                         std::int32_t& s1) {
    s0 = FetchSample_(b, l, i);
    s1 = FetchSample_(b, l, i + 1);
}

[[gnu::always_inline]] inline std::int32_t QTGTG::OscillatorStep_(VOICE_PARAM& b, int l) {
    const std::uint64_t pos = b.position[l];
    const std::uint32_t i = static_cast<std::uint32_t>(pos >> kPositionFractionBits);
    const std::int32_t fraction = static_cast<std::int32_t>(pos & (kPositionOne - 1));
    std::int32_t s0, s1;
    const std::uint32_t off = i - b.runFirst[l];
    if (i >= b.runFirst[l] && off + 1 < b.runCount[l]) [[likely]] {
        s0 = b.runSamples[l][off];
        s1 = b.runSamples[l][off + 1];
    } else {
        FetchPair_(b, l, i, s0, s1);
    }
    std::int32_t out = s0 + (((s1 - s0) * fraction) >> kPositionFractionBits);
    const std::uint64_t next = pos + (i < b.loopStart[l] ? b.incBeforeLoop[l] : b.incInLoop[l]);
    b.position[l] = next;
    if (next >= (static_cast<std::uint64_t>(b.loopEnd[l]) << kPositionFractionBits)) [[unlikely]] {
        OscillatorEnd_(b, l, out);
    }
    return out;
}

// ---- output stage --------------------------------------------------------------------------------

// A lane's oscillator over `count` frames, into out[0], out[4], out[8], ... (one lane of a group's rows):
// frames inside the current run and short of the zone's end take the tight loops below (first those
// counted in advance, then checked one by one); any other frame takes one full step, which reads
// through the storage or handles the end.
void QTGTG::OscillatorRun_(VOICE_PARAM& b, int l, std::int32_t* out, int count) {
    int n = 0;
    while (n < count) {
        std::uint64_t pos = b.position[l];
        const std::int16_t* const run = b.runSamples[l];
        const std::uint32_t first = b.runFirst[l];
        const std::uint32_t runCount = b.runCount[l];
        const std::uint32_t loopStart = b.loopStart[l];
        const std::uint32_t incBefore = b.incBeforeLoop[l];
        const std::uint32_t incIn = b.incInLoop[l];
        const std::uint64_t end = static_cast<std::uint64_t>(b.loopEnd[l]) << kPositionFractionBits;
        // Frames that stay inside the run, on one side of the loop start and short of the end need no
        // checks: count them and take them in a plain loop.
        const std::uint64_t firstPos = static_cast<std::uint64_t>(first) << kPositionFractionBits;
        if (runCount > 0 && pos >= firstPos) {
            const bool beforeLoop = (pos >> kPositionFractionBits) < loopStart;
            const std::uint64_t inc = beforeLoop ? incBefore : incIn;
            // Positions below `limit` read samples off and off + 1 of the run and step short of the end.
            std::uint64_t limit = (static_cast<std::uint64_t>(first) + runCount - 1) << kPositionFractionBits;
            limit = std::min(limit, end > inc ? end - inc : 0);
            if (beforeLoop)
                limit = std::min(limit, static_cast<std::uint64_t>(loopStart) << kPositionFractionBits);
            if (pos < limit) {
                // Usually every remaining frame fits (a product); else count them (a division).
                const auto rest = static_cast<std::uint64_t>(count - n);
                const std::uint64_t frames =
                    pos + (rest - 1) * inc < limit ? rest : (limit - pos + inc - 1) / inc;
                const int plain = n + static_cast<int>(std::min(frames, rest));
                // The position relative to the run's first sample (whose fraction is 0).
                std::uint64_t at = pos - firstPos;
                std::int32_t* o = out + 4 * n;
                std::int32_t* const stop = out + 4 * plain;
                for (; o != stop; o += 4) {
                    const std::size_t off = at >> kPositionFractionBits;
                    const std::int32_t s0 = run[off];
                    const std::int32_t s1 = run[off + 1];
                    const std::int32_t fraction = static_cast<std::int32_t>(at & (kPositionOne - 1));
                    *o = s0 + (((s1 - s0) * fraction) >> kPositionFractionBits);
                    at += inc;
                }
                pos = at + firstPos;
                n = plain;
            }
        }
        for (; n < count; ++n) {
            const std::uint32_t i = static_cast<std::uint32_t>(pos >> kPositionFractionBits);
            const std::uint32_t off = i - first;
            if (i < first || off + 1 >= runCount) [[unlikely]] {
                break;
            }
            const std::uint64_t next = pos + (i < loopStart ? incBefore : incIn);
            if (next >= end) [[unlikely]] {
                break;
            }
            const std::int32_t s0 = run[off];
            const std::int32_t s1 = run[off + 1];
            const std::int32_t fraction = static_cast<std::int32_t>(pos & (kPositionOne - 1));
            out[4 * n] = s0 + (((s1 - s0) * fraction) >> kPositionFractionBits);
            pos = next;
        }
        b.position[l] = pos;
        if (n < count) {
            out[4 * n] = OscillatorStep_(b, l);
            ++n;
        }
    }
}

namespace {

// Eight lanes: two groups' four, or two quantities of one group, side by side. The functions that take
// or give them are always inlined, and only into the functions built for AVX2, so no call passes one
// in registers, which is what GCC's note on the calling convention of such vectors is about. GCC gives
// the note when it finishes the translation unit, so it is turned off from here to the unit's end.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float Float8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));

// _mm_min_ps(a, b) is a < b ? a : b and _mm_max_ps(a, b) is a > b ? a : b (b where either is NaN); the
// eight-lane forms are the same comparisons. They call the compiler's built-ins: the AVX intrinsics may
// not be inlined into these templates (built for plain x86-64 and inlined into the AVX2 functions only),
// and the comparisons written out compile to a compare and a blend.
[[gnu::always_inline]] inline QTGFloat4 vmin(const QTGFloat4& a, const QTGFloat4& b) {
    return _mm_min_ps(a, b);
}
[[gnu::always_inline]] inline QTGFloat4 vmax(const QTGFloat4& a, const QTGFloat4& b) {
    return _mm_max_ps(a, b);
}
#if defined(__clang__)
// clang takes no AVX built-in outside a function built for AVX (these templates are not), so there the
// same comparisons are written out: the same results, by a compare and a blend.
[[gnu::always_inline]] inline Float8 vmin(const Float8& a, const Float8& b) {
    const Int8 takeA = a < b;
    return reinterpret_cast<Float8>((takeA & reinterpret_cast<Int8>(a)) |
                                    (~takeA & reinterpret_cast<Int8>(b)));
}
[[gnu::always_inline]] inline Float8 vmax(const Float8& a, const Float8& b) {
    const Int8 takeA = a > b;
    return reinterpret_cast<Float8>((takeA & reinterpret_cast<Int8>(a)) |
                                    (~takeA & reinterpret_cast<Int8>(b)));
}
#else
[[gnu::always_inline]] inline Float8 vmin(const Float8& a, const Float8& b) {
    return __builtin_ia32_minps256(a, b);
}
[[gnu::always_inline]] inline Float8 vmax(const Float8& a, const Float8& b) {
    return __builtin_ia32_maxps256(a, b);
}
#endif
// |x|: the sign bit cleared.
[[gnu::always_inline]] inline QTGFloat4 magnitude(const QTGFloat4& x) {
    const QTGFloat4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    return _mm_andnot_ps(-zero, x);
}
[[gnu::always_inline]] inline Float8 magnitude(const Float8& x) {
    return reinterpret_cast<Float8>(reinterpret_cast<Int8>(x) & 0x7FFFFFFF);
}
template <class V> [[gnu::always_inline]] inline V joined(const QTGFloat4& low, const QTGFloat4& high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
template <class V> [[gnu::always_inline]] inline V joined(const QTGInt4& low, const QTGInt4& high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline QTGFloat4 lowHalf(const Float8& v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
// The high half as one extract: GCC makes the shuffle a vperm2f128, which some processors split into
// many micro-operations.
[[gnu::always_inline]] inline QTGFloat4 highHalf(const Float8& v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
#else
    return __builtin_ia32_vextractf128_ps256(v, 1);
#endif
}

// A linear ramp as bounds: a rising ramp (step > 0) stops at its target from below, any other at its
// target from above, so one step is min(max(value + step, low), high) with the unused bound infinite,
// the comparisons of a plain ramp step.
// Over a span the clamped value equals the running sum of the steps, clamped: until the sum passes the
// target the two are the same number, and once it has, both stay at the target (the sum keeps moving
// away from it). So the loop-carried work per frame is one addition.
template <class V> struct Ramp {
    V sum, step, low, high;
    [[gnu::always_inline]] Ramp(const V& value, const V& target, const V& stepPerFrame)
        : sum(value), step(stepPerFrame) {
        const V infinity = V{} + HUGE_VALF;
        const auto rising = step > 0.0f;
        low = rising ? -infinity : target;
        high = rising ? target : infinity;
    }
    [[gnu::always_inline]] V Value() const { return vmin(vmax(sum, low), high); }
    [[gnu::always_inline]] V Next() {
        sum += step;
        return Value();
    }
};

// The ramp of twice the value: every step and bound doubled, which is exact, so its values are exactly
// twice the plain ramp's.
template <class V>
[[gnu::always_inline]] inline Ramp<V> doubledRamp(const V& value, const V& target, const V& stepPerFrame) {
    return Ramp<V>(value + value, target + target, stepPerFrame + stepPerFrame);
}

// x > 1 ? 1 : (x < -1 ? -1 : x), as two comparisons of the same order.
template <class V> [[gnu::always_inline]] inline V clampUnit(const V& x) {
    const V one = V{} + 1.0f;
    return vmax(-one, vmin(one, x));
}

// A group's ramps (oscillator gain, F, D, m, left, right) for a span.
struct GroupRamps {
    Ramp<QTGFloat4> gain, freq, damp, input, left, right;
    QTGFloat4 gainNow;

    // F and D ramp at twice their values, as the filter takes them.
    explicit GroupRamps(const QTGVoiceParam& b)
        : gain(b.gain, b.gainTarget, b.gainStep), freq(doubledRamp(b.freq, b.freqTarget, b.freqStep)),
          damp(doubledRamp(b.damp, b.dampTarget, b.dampStep)), input(b.input, b.inputTarget, b.inputStep),
          left(b.left, b.leftTarget, b.leftStep), right(b.right, b.rightTarget, b.rightStep),
          gainNow(b.gain) {}
    // One frame: the oscillator output takes the gain before the frame's ramp steps, the filter the
    // other ramps after them.
    [[gnu::always_inline]] void Frame(QTGFloat4 oscillators, QTGRenderRow& row, QTGStereo4& gains) {
        const QTGFloat4 scale = {1.0f / kSampleFullScale, 1.0f / kSampleFullScale, 1.0f / kSampleFullScale,
                                 1.0f / kSampleFullScale};
        const QTGFloat4 x = oscillators * scale * gainNow;
        row.freq2 = freq.Next();
        const QTGFloat4 m = input.Next();
        row.damp2 = damp.Next();
        gainNow = gain.Next();
        row.input = x * m;
        gains.left = left.Next();
        gains.right = right.Next();
    }
    // The ramps' values after the span.
    void Store(QTGVoiceParam& b) const {
        b.gain = gainNow;
        b.freq = freq.Value() * 0.5f;
        b.damp = damp.Value() * 0.5f;
        b.input = input.Value();
        b.left = left.Value();
        b.right = right.Value();
    }
};

static_assert(offsetof(QTGRenderRow, freq2) == offsetof(QTGRenderRow, damp2) + sizeof(QTGFloat4) &&
                  offsetof(QTGRenderRow, damp2) % sizeof(Float8) == 0 && sizeof(QTGRenderRow) == 64 &&
                  offsetof(QTGStereo4, right) == offsetof(QTGStereo4, left) + sizeof(QTGFloat4),
              "the paired ramps are written to neighbouring fields");

// Two neighbouring fields of a group (`first` and the one after it) as one 256-bit vector, the first in
// the low half, and back.
[[gnu::always_inline]] inline Float8 loadPair(const QTGFloat4& first) {
    Float8 v;
    std::memcpy(&v, &first, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void storePair(QTGFloat4& first, const Float8& v) {
    std::memcpy(&first, &v, sizeof v);
}

// Whether a field at offset `second` follows the one at `first`.
constexpr bool neighbours(std::size_t first, std::size_t second) {
    return second == first + sizeof(QTGFloat4);
}
static_assert(neighbours(offsetof(QTGVoiceParam, gain), offsetof(QTGVoiceParam, input)) &&
                  neighbours(offsetof(QTGVoiceParam, gainTarget), offsetof(QTGVoiceParam, inputTarget)) &&
                  neighbours(offsetof(QTGVoiceParam, gainStep), offsetof(QTGVoiceParam, inputStep)) &&
                  neighbours(offsetof(QTGVoiceParam, damp), offsetof(QTGVoiceParam, freq)) &&
                  neighbours(offsetof(QTGVoiceParam, dampTarget), offsetof(QTGVoiceParam, freqTarget)) &&
                  neighbours(offsetof(QTGVoiceParam, dampStep), offsetof(QTGVoiceParam, freqStep)) &&
                  neighbours(offsetof(QTGVoiceParam, left), offsetof(QTGVoiceParam, right)) &&
                  neighbours(offsetof(QTGVoiceParam, leftTarget), offsetof(QTGVoiceParam, rightTarget)) &&
                  neighbours(offsetof(QTGVoiceParam, leftStep), offsetof(QTGVoiceParam, rightStep)),
              "the ramps stepped together are neighbours");

// The same ramps stepped two to a 256-bit vector (the low half the first): the gain and m, D and F (at
// twice their values), left and right; the same operations on every lane.
struct PairedGroupRamps {
    Ramp<Float8> gainInput, dampFreq, leftRight;
    QTGFloat4 gainNow;

    [[gnu::always_inline]] explicit PairedGroupRamps(const QTGVoiceParam& b)
        : gainInput(loadPair(b.gain), loadPair(b.gainTarget), loadPair(b.gainStep)),
          dampFreq(doubledRamp(loadPair(b.damp), loadPair(b.dampTarget), loadPair(b.dampStep))),
          leftRight(loadPair(b.left), loadPair(b.leftTarget), loadPair(b.leftStep)), gainNow(b.gain) {}
    [[gnu::always_inline]] void Frame(QTGFloat4 oscillators, QTGRenderRow& row, QTGStereo4& gains) {
        const QTGFloat4 scale = {1.0f / kSampleFullScale, 1.0f / kSampleFullScale, 1.0f / kSampleFullScale,
                                 1.0f / kSampleFullScale};
        const QTGFloat4 x = oscillators * scale * gainNow;
        const Float8 df2 = dampFreq.Next();
        const Float8 gm = gainInput.Next();
        gainNow = lowHalf(gm);
        row.input = x * highHalf(gm);
        storePair(row.damp2, df2);
        const Float8 lr = leftRight.Next();
        storePair(gains.left, lr);
    }
    [[gnu::always_inline]] void Store(QTGVoiceParam& b) const {
        storePair(b.gain, gainInput.Value());
        storePair(b.damp, dampFreq.Value() * 0.5f);
        storePair(b.left, leftRight.Value());
    }
};

// A group's filter and level follower over its rows.
struct GroupFilter {
    QTGFloat4 band, low, follower;
    const QTGRenderRow* rows; // the group's ring of rows
    QTGStereo4* out;          // the group's ring of left and right gains, which become its outputs
    int frame;                // the next frame to filter

    // The filter's state back into the group.
    void Store(QTGVoiceParam& b) const {
        b.band = band;
        b.low = low;
        b.follower = follower;
    }
};

// One frame of the clamped state-variable low-pass: h = x m - L - 2 D B, B += 2 F h, L += 2 F B, each
// clamped to +-1; the lane's output is L, which also feeds the level follower (|L|: it only ever compares,
// so the sign of a zero does not matter). Returns the output. A lane not in use gives 0 (of either sign,
// which the mix's sums, starting at +0, do not keep): its filter came to rest at 0 when it left use
// (RestLaneFilter_) and its input is 0 since.
template <class V>
[[gnu::always_inline]] inline V filterStep(V& band, V& low, V& follower, const V& input, const V& damp2,
                                           const V& freq2) {
    const V zero = {};
    const V decay = zero + kFollowerDecay;
    const V h = clampUnit(input - low - damp2 * band);
    band = clampUnit(band + freq2 * h);
    low = clampUnit(low + freq2 * band);
    follower = vmax(follower * decay, magnitude(low));
    return low;
}

// One frame of a group's filter: its output times the frame's left and right gains, in their place.
[[gnu::always_inline]] inline void filterFrame(QTGFloat4& band, QTGFloat4& low, QTGFloat4& follower,
                                               const QTGRenderRow& row, QTGStereo4& out) {
    const QTGFloat4 y = filterStep(band, low, follower, row.input, row.damp2, row.freq2);
    out.left = y * out.left;
    out.right = y * out.right;
}

// One frame of two groups' filters (a's lanes in the low half), into each group's outputs.
[[gnu::always_inline]] inline void filterFramePair(Float8& band, Float8& low, Float8& follower,
                                                   const QTGRenderRow& a, const QTGRenderRow& b,
                                                   QTGStereo4& outA, QTGStereo4& outB) {
    const Float8 y = filterStep(band, low, follower, joined<Float8>(a.input, b.input),
                                joined<Float8>(a.damp2, b.damp2), joined<Float8>(a.freq2, b.freq2));
    const QTGFloat4 yA = lowHalf(y), yB = highHalf(y);
    outA.left = yA * outA.left;
    outA.right = yA * outA.right;
    outB.left = yB * outB.left;
    outB.right = yB * outB.right;
}

// K filters side by side for `count` frames: their chains of dependent steps overlap. On the wide path
// the places run in pairs, two groups to a 256-bit vector (with an odd K the last one on its own).
template <int K, bool Wide> [[gnu::always_inline]] inline void filterPass(GroupFilter* filters, int count) {
    constexpr int kPairs = Wide ? K / 2 : 0;
    static_assert(Wide || K <= 4, "the 128-bit path has registers for four filters");
    std::array<Float8, kPairs> pairBand, pairLow, pairFollower;
    QTGFloat4 band[K], low[K], follower[K];
    const QTGRenderRow* rows[K];
    QTGStereo4* out[K];
    int first[K];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
        band[k] = filters[k].band;
        low[k] = filters[k].low;
        follower[k] = filters[k].follower;
        rows[k] = filters[k].rows;
        out[k] = filters[k].out;
        first[k] = filters[k].frame;
    }
#pragma GCC unroll 4
    for (int p = 0; p < kPairs; ++p) {
        pairBand[p] = joined<Float8>(band[2 * p], band[2 * p + 1]);
        pairLow[p] = joined<Float8>(low[2 * p], low[2 * p + 1]);
        pairFollower[p] = joined<Float8>(follower[2 * p], follower[2 * p + 1]);
    }
    // Up to the nearest ring end of the places at a time, so each place's rows and outputs are read and
    // written at a pointer that steps one frame.
    for (int n = 0; n < count;) {
        int span = count - n;
        const QTGRenderRow* row[K];
        QTGStereo4* o[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            const int r = (first[k] + n) & (kRenderRingFrames - 1);
            span = std::min(span, kRenderRingFrames - r);
            row[k] = rows[k] + r;
            o[k] = out[k] + r;
        }
        for (int j = 0; j < span; ++j) {
#pragma GCC unroll 4
            for (int p = 0; p < kPairs; ++p) {
                filterFramePair(pairBand[p], pairLow[p], pairFollower[p], row[2 * p][j], row[2 * p + 1][j],
                                o[2 * p][j], o[2 * p + 1][j]);
            }
#pragma GCC unroll 8
            for (int k = 2 * kPairs; k < K; ++k) {
                filterFrame(band[k], low[k], follower[k], row[k][j], o[k][j]);
            }
        }
        n += span;
    }
#pragma GCC unroll 4
    for (int p = 0; p < kPairs; ++p) {
        band[2 * p] = lowHalf(pairBand[p]);
        band[2 * p + 1] = highHalf(pairBand[p]);
        low[2 * p] = lowHalf(pairLow[p]);
        low[2 * p + 1] = highHalf(pairLow[p]);
        follower[2 * p] = lowHalf(pairFollower[p]);
        follower[2 * p + 1] = highHalf(pairFollower[p]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
        filters[k].band = band[k];
        filters[k].low = low[k];
        filters[k].follower = follower[k];
        filters[k].frame = first[k] + count;
    }
}

template <int K>

void filterJoint(GroupFilter* filters, int count) {
    filterPass<K, false>(filters, count);
}

template <int K>

[[gnu::target("avx2")]] void filterJointWide(GroupFilter* filters, int count) {
    filterPass<K, true>(filters, count);
}

// The frames, from the first of the span, that every lane in use takes inside its run, on one side of
// its loop start and short of its zone's end (the unchecked frames of OscillatorRun_), all four lanes at
// once: per lane a position relative to its run's first sample (below 2^31, so 32 bits hold it and the
// step after it) and the pair of neighbouring samples read as one 32-bit word. The interpolation
// s0 + (((s1 - s0) f) >> 13) equals (s0 (8192 - f) + s1 f) >> 13 (s0 8192 is a multiple of 8192), one
// multiply-add of 16-bit pairs. Returns the number of frames taken; the lanes' positions move past them.
template <class Ramps>
[[gnu::always_inline]] inline int sideBySide(QTGVoiceParam& b, int count, Ramps& ramps, QTGRenderRow* rows,
                                             QTGStereo4* gains, int from) {
    static const std::int16_t kSilentPair[2] = {0, 0};
    const std::int16_t* base[kLanesPerGroup];
    alignas(16) std::uint32_t at[kLanesPerGroup];
    alignas(16) std::uint32_t inc[kLanesPerGroup];
    int frames = count;
    for (int l = 0; l < kLanesPerGroup && frames > 0; ++l) {
        if ((b.mask >> l & 1u) == 0) {
            base[l] = kSilentPair; // an unused lane's output is 0
            at[l] = 0;
            inc[l] = 0;
            continue;
        }
        const std::uint64_t pos = b.position[l];
        const std::uint32_t first = b.runFirst[l];
        const std::uint32_t runCount = b.runCount[l];
        const std::uint64_t firstPos = static_cast<std::uint64_t>(first) << kPositionFractionBits;
        if (runCount == 0 || pos < firstPos) {
            return 0;
        }
        const std::uint32_t loopStart = b.loopStart[l];
        const bool beforeLoop = (pos >> kPositionFractionBits) < loopStart;
        const std::uint64_t step = beforeLoop ? b.incBeforeLoop[l] : b.incInLoop[l];
        const std::uint64_t end = static_cast<std::uint64_t>(b.loopEnd[l]) << kPositionFractionBits;
        std::uint64_t limit = (static_cast<std::uint64_t>(first) + runCount - 1) << kPositionFractionBits;
        limit = std::min(limit, end > step ? end - step : 0);
        if (beforeLoop) {
            limit = std::min(limit, static_cast<std::uint64_t>(loopStart) << kPositionFractionBits);
        }
        limit = std::min(limit, firstPos + (std::uint64_t{1} << 31));
        if (pos >= limit || step >= (std::uint64_t{1} << 31)) {
            return 0;
        }
        const auto rest = static_cast<std::uint64_t>(frames);
        const std::uint64_t taken = pos + (rest - 1) * step < limit ? rest : (limit - pos + step - 1) / step;
        frames = static_cast<int>(std::min(taken, rest));
        base[l] = b.runSamples[l];
        at[l] = static_cast<std::uint32_t>(pos - firstPos);
        inc[l] = static_cast<std::uint32_t>(step);
    }
    if (frames <= 0) {
        return 0;
    }
    // The positions step twice: in a vector for the fractions, and lane by lane in general registers
    // for the addresses (the same 32-bit sums), so no position leaves the vector unit to be read.
    __m128i position = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i advance = _mm_load_si128(reinterpret_cast<const __m128i*>(inc));
    const __m128i fractionMask = _mm_set1_epi32(static_cast<int>(kPositionOne - 1));
    const __m128i one = _mm_set1_epi32(static_cast<int>(kPositionOne));
    std::uint32_t at0 = at[0], at1 = at[1], at2 = at[2], at3 = at[3];
    const std::uint32_t inc0 = inc[0], inc1 = inc[1], inc2 = inc[2], inc3 = inc[3];
    const std::int16_t *const base0 = base[0], *const base1 = base[1], *const base2 = base[2],
                              *const base3 = base[3];
    const auto pair = [](const std::int16_t* p, std::uint32_t position) {
        std::int32_t word;
        std::memcpy(&word, p + (position >> kPositionFractionBits), sizeof word);
        return _mm_cvtsi32_si128(word);
    };
    // Up to the ring's end at a time, the rows at a pointer that steps one frame.
    for (int n = 0; n < frames;) {
        const int r = (from + n) & (kRenderRingFrames - 1);
        QTGRenderRow* row = rows + r;
        QTGStereo4* gain = gains + r;
        QTGRenderRow* const stop = row + std::min(frames - n, kRenderRingFrames - r);
        n += static_cast<int>(stop - row);
        for (; row != stop; ++row, ++gain) {
            const __m128i p01 = _mm_unpacklo_epi32(pair(base0, at0), pair(base1, at1));
            const __m128i p23 = _mm_unpacklo_epi32(pair(base2, at2), pair(base3, at3));
            const __m128i samples = _mm_unpacklo_epi64(p01, p23);
            const __m128i fraction = _mm_and_si128(position, fractionMask);
            const __m128i weights = _mm_or_si128(_mm_slli_epi32(fraction, 16), _mm_sub_epi32(one, fraction));
            const __m128i out = _mm_srai_epi32(_mm_madd_epi16(samples, weights), kPositionFractionBits);
            ramps.Frame(reinterpret_cast<QTGFloat4>(_mm_cvtepi32_ps(out)), *row, *gain);
            position = _mm_add_epi32(position, advance);
            at0 += inc0;
            at1 += inc1;
            at2 += inc2;
            at3 += inc3;
        }
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(at), position);
    for (int l = 0; l < kLanesPerGroup; ++l) {
        if ((b.mask >> l & 1u) != 0) {
            b.position[l] = (static_cast<std::uint64_t>(b.runFirst[l]) << kPositionFractionBits) + at[l];
        }
    }
    return frames;
}

} // namespace

bool QTGTG::LaneByLane_(int group) const {
    if (referenceRender_) {
        return false;
    }
    if (Int_(0, TimbreParam::HoldKeyZone) == -1 && Int_(1, TimbreParam::HoldKeyZone) == -1) {
        return true; // no timbre has a hold key zone
    }
    const VOICE_PARAM& b = voiceParams_[group];
    for (int l = 0; l < kLanesPerGroup; ++l) {
        if ((b.mask >> l & 1u) != 0) {
            const int zone = Int_(b.timbre[l], TimbreParam::HoldKeyZone);
            if (zone != -1 && b.key[l] >= zone) {
                return false;
            }
        }
    }
    return true;
}

void QTGTG::RenderGroupTo_(int group, int frame) {
    if (!inRender_ || renderedTo_[group] >= frame) {
        return;
    }
    if (voiceParams_[group].mask == 0) {
        // Nothing sounds: the group's state rests. Frames it rendered before must reach the mix first.
        if (mixedTo_[group] < renderedTo_[group]) {
            MixThrough_(renderedTo_[group]);
        }
        renderedTo_[group] = filteredTo_[group] = mixedTo_[group] = frame;
        return;
    }
    if (frame - mixedTo_[group] > kRenderRingFrames) {
        // More frames than the ring holds: the mix first goes on to where the span's rows fit.
        MixThrough_(frame - kRenderRingFrames);
    }
    PrepareGroup_(group, frame);
}

// Every group that sounds is brought to the frame (at most a ring past its mixed frames at a time, the
// rest following through the mix), which is never past the frame the chunk has reached: nothing that
// changes a group later acts on the frames before it.
void QTGTG::MixThrough_(int frame) {
    for (;;) {
        Flush_();
        bool behind = false;
        for (int g = 0; g < groupCount_; ++g) {
            if (voiceParams_[g].mask != 0 && renderedTo_[g] < frame) {
                const int to = std::min(frame, mixedTo_[g] + kRenderRingFrames);
                if (to > renderedTo_[g]) {
                    PrepareGroup_(g, to);
                }
                behind = true;
            }
        }
        if (!behind) {
            return;
        }
    }
}

void QTGTG::RenderAllTo_(int frame) {
    for (int g = 0; g < groupCount_; ++g) {
        RenderGroupTo_(g, frame);
    }
}

// The frames every lane takes unchecked run all four oscillators and the ramps in one pass; the frames
// after them run lane by lane over the rest of the span first. A group with a lane whose zone end
// releases voices steps its oscillators frame by frame in lane order instead (those ends must come in
// order).
template <bool Wide> [[gnu::always_inline]] inline void QTGTG::PrepareGroupWith_(int group, int to) {
    VOICE_PARAM& b = voiceParams_[group];
    const int from = renderedTo_[group];
    const int count = to - from;
    QTGRenderRow* const rows = GroupRows_(group);
    QTGStereo4* const gains = GroupOutput_(group);
    std::conditional_t<Wide, PairedGroupRamps, GroupRamps> ramps(b);
    const std::uint32_t mask = b.mask;
    if (LaneByLane_(group)) {
        const int side = sideBySide(b, count, ramps, rows, gains, from);
        const int rest = count - side;
        if (rest > 0) {
            const QTGInt4 zero = {0, 0, 0, 0};
            QTGInt4* const raw = oscillatorRows_;
            std::fill(raw, raw + rest, zero);
            for (int l = 0; l < kLanesPerGroup; ++l) {
                if ((mask >> l & 1u) != 0) {
                    OscillatorRun_(b, l, reinterpret_cast<std::int32_t*>(raw) + l, rest);
                }
            }
            for (int n = 0; n < rest; ++n) {
                const int r = (from + side + n) & (kRenderRingFrames - 1);
                ramps.Frame(__builtin_convertvector(raw[n], QTGFloat4), rows[r], gains[r]);
            }
        }
    } else {
        const bool lane0 = (mask & 1u) != 0, lane1 = (mask & 2u) != 0, lane2 = (mask & 4u) != 0,
                   lane3 = (mask & 8u) != 0;
        for (int n = from; n < to; ++n) {
            const QTGFloat4 oscillators = {lane0 ? static_cast<float>(OscillatorStep_(b, 0)) : 0.0f,
                                           lane1 ? static_cast<float>(OscillatorStep_(b, 1)) : 0.0f,
                                           lane2 ? static_cast<float>(OscillatorStep_(b, 2)) : 0.0f,
                                           lane3 ? static_cast<float>(OscillatorStep_(b, 3)) : 0.0f};
            ramps.Frame(oscillators, rows[n & (kRenderRingFrames - 1)], gains[n & (kRenderRingFrames - 1)]);
        }
    }
    if (count > 0) {
        ramps.Store(b);
    }
    renderedTo_[group] = to;
}

void QTGTG::PrepareGroup_(int group, int to) {
    if (wideVectors_) {
        PrepareGroupWide_(group, to);
    } else {
        PrepareGroupNarrow_(group, to);
    }
}

void QTGTG::PrepareGroupNarrow_(int group, int to) {
    PrepareGroupWith_<false>(group, to);
}

[[gnu::target("avx2")]] void QTGTG::PrepareGroupWide_(int group, int to) {
    PrepareGroupWith_<true>(group, to);
}

bool QTGTG::WideVectorsAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

void QTGTG::FilterGroup_(int group) {
    VOICE_PARAM& b = voiceParams_[group];
    GroupFilter f = {b.band, b.low, b.follower, GroupRows_(group), GroupOutput_(group), filteredTo_[group]};
    filterJoint<1>(&f, renderedTo_[group] - filteredTo_[group]);
    f.Store(b);
    filteredTo_[group] = renderedTo_[group];
}

// Groups take the places in turn; a pass runs as many frames as every place has left.
void QTGTG::Flush_() {
    // Each filter's frame is one chain of dependent steps: more chains side by side keep the vector unit
    // busy, two groups to a chain on the 256-bit path.
    const int places = wideVectors_ ? kWideJointGroups : kJointGroups;
    GroupFilter filters[kWideJointGroups];
    int groups[kWideJointGroups];
    int count = 0;
    int next = 0;
    for (;;) {
        for (; count < places && next < groupCount_; ++next) {
            if (filteredTo_[next] < renderedTo_[next]) {
                const VOICE_PARAM& b = voiceParams_[next];
                filters[count] = {b.band,           b.low, b.follower, GroupRows_(next), GroupOutput_(next),
                                  filteredTo_[next]};
                groups[count++] = next;
            }
        }
        if (count == 0) {
            break;
        }
        int frames = INT_MAX;
        for (int k = 0; k < count; ++k) {
            frames = std::min(frames, renderedTo_[groups[k]] - filters[k].frame);
        }
        using FilterPass = void (*)(GroupFilter*, int);
        static constexpr FilterPass kNarrow[] = {filterJoint<1>, filterJoint<2>, filterJoint<3>,
                                                 filterJoint<4>};
        static constexpr FilterPass kWide[] = {filterJoint<1>,     filterJointWide<2>, filterJointWide<3>,
                                               filterJointWide<4>, filterJointWide<5>, filterJointWide<6>,
                                               filterJointWide<7>, filterJointWide<8>};
        static_assert(std::size(kNarrow) == kJointGroups && std::size(kWide) == kWideJointGroups,
                      "one pass per number of places");
        (wideVectors_ ? kWide : kNarrow)[count - 1](filters, frames);
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const int g = groups[k];
            filteredTo_[g] = filters[k].frame;
            if (filteredTo_[g] < renderedTo_[g]) {
                filters[kept] = filters[k];
                groups[kept++] = g;
            } else {
                filters[k].Store(voiceParams_[g]);
            }
        }
        count = kept;
    }
    MixFiltered_();
}

// A frame goes into the mix once every group that sounds has filtered it, and then from every group that
// has it, in group order: each frame sums the groups in the same order however the chunk's frames were
// rendered (at control updates, events and the ends of calls), so the sound does not hang on how the
// host cuts its blocks. A group that rests adds nothing past the frames it rendered before it fell
// silent, and holds nothing back.
void QTGTG::MixFiltered_() {
    int ready = INT_MAX;
    for (int g = 0; g < groupCount_; ++g) {
        if (voiceParams_[g].mask != 0) {
            ready = std::min(ready, filteredTo_[g]);
        }
    }
    for (int g = 0; g < groupCount_; ++g) {
        const int to = std::min(ready, filteredTo_[g]);
        if (mixedTo_[g] < to) {
            MixGroup_(g, to);
        }
    }
}

namespace {

// Adds `count` frames of a group's outputs into the mix; on the wide path a frame's left and right to a
// vector.
template <bool Wide>
[[gnu::always_inline]] inline void addFrames(QTGStereo4* mix, const QTGStereo4* from, int count) {
    for (int n = 0; n < count; ++n) {
        if constexpr (Wide) {
            Float8 sum = loadPair(mix[n].left);
            sum += loadPair(from[n].left);
            storePair(mix[n].left, sum);
        } else {
            mix[n].left += from[n].left;
            mix[n].right += from[n].right;
        }
    }
}

[[gnu::target("avx2")]] void addFramesWide(QTGStereo4* mix, const QTGStereo4* from, int count) {
    addFrames<true>(mix, from, count);
}

} // namespace

void QTGTG::MixGroup_(int group, int to) {
    const QTGStereo4* const ring = GroupOutput_(group);
    for (int n = mixedTo_[group]; n < to;) {
        // Up to the ring's end at a time.
        const int r = n & (kRenderRingFrames - 1);
        const int count = std::min(to - n, kRenderRingFrames - r);
        if (wideVectors_) {
            addFramesWide(mix_ + n, ring + r, count);
        } else {
            addFrames<false>(mix_ + n, ring + r, count);
        }
        n += count;
    }
    mixedTo_[group] = std::max(mixedTo_[group], to);
    mixDirtyFrames_ = std::max(mixDirtyFrames_, to);
}

} // namespace vesk::bramel::plugin::QTG
