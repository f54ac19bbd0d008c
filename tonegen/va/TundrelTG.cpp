#include "tonegen/va/TundrelTG.h"

#include "core/param/CParameter.h"
#include "tonegen/va/BufferOps.h"
#include "tonegen/va/TundrelFilter.h"
#include "tonegen/va/TundrelMultiSampleGenerator.h"
#include "tonegen/va/TundrelMultiSampleGeneratorHelper.h"
#include "tonegen/va/TundrelNoise.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelRampRows.h"
#include "tonegen/va/TundrelSamplePath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <iterator>
#include <type_traits>
#include <utility>
#include <xmmintrin.h>

namespace vesk::bramel::plugin::va {
using namespace tg;

namespace {

constexpr float kPi = 3.14159265358979f;

float clampf(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}
[[gnu::always_inline]] inline float frac(float v) {
    return v - std::floor(v);
}
float random24(std::uint32_t r) {
    return static_cast<float>(r & 0xFFFFFF);
}

// Filter tables over a position 0..127 (see the header): cutoff as a coefficient rising a semitone per
// step and bending toward 1, damping and input gain, each through its anchor rows.
struct FilterTables {
    std::array<float, 129> cutoff{};
    std::array<float, 128> damping{};
    std::array<float, 128> inputGain{};

    static float piecewise(const float (*anchors)[2], int count, int i) {
        for (int a = 1; a < count; ++a) {
            if (i <= anchors[a][0]) {
                const float t = (i - anchors[a - 1][0]) / (anchors[a][0] - anchors[a - 1][0]);
                return anchors[a - 1][1] + t * (anchors[a][1] - anchors[a - 1][1]);
            }
        }
        return anchors[count - 1][1];
    }

    FilterTables() {
        // Geometric between neighbouring rows: a semitone a step at the bottom, bending toward 1 at
        // the top, every row met exactly.
        static const double cutoffRows[][2] = {
            {0, 0.001167},  {12, 0.002334}, {36, 0.009337},  {60, 0.037341},  {69, 0.062773},
            {84, 0.148845}, {96, 0.294385}, {108, 0.562767}, {120, 0.875219}, {127, 0.986389}};
        for (std::size_t a = 1; a < std::size(cutoffRows); ++a) {
            const auto [i0, w0] = std::pair{static_cast<int>(cutoffRows[a - 1][0]), cutoffRows[a - 1][1]};
            const auto [i1, w1] = std::pair{static_cast<int>(cutoffRows[a][0]), cutoffRows[a][1]};
            for (int i = i0; i <= i1; ++i)
                cutoff[i] =
                    static_cast<float>(w0 * std::pow(w1 / w0, static_cast<double>(i - i0) / (i1 - i0)));
        }
        cutoff[128] = 0.0f;
        static const float dampingAnchors[][2] = {{0, 0.0f},      {8, 0.11456f},   {40, 0.50315f},
                                                  {88, 0.87699f}, {120, 0.98686f}, {127, 0.996032f}};
        static const float gainAnchors[][2] = {
            {0, 1.0f}, {40, 0.81747f}, {88, 0.59843f}, {120, 0.36681f}, {127, 0.249977f}};
        for (int i = 0; i < 128; ++i) {
            damping[i] = piecewise(dampingAnchors, 6, i);
            inputGain[i] = piecewise(gainAnchors, 5, i);
        }
    }
};

const FilterTables& filterTables() {
    static const FilterTables tables;
    return tables;
}

float waveSample(int wave, int k) {
    const float x = 2.0f * kPi * k / kWaveCycle;
    switch (wave) {
    case 0:
        return 2.0f * std::fabs(k / 1024.0f - 1.0f) - 1.0f;
    case 1:
        return 1.0f - k / 1024.0f;
    case 2:
        return k / 2048.0f <= 0.5f ? -1.0f : 1.0f;
    case 3:
        return k / 2048.0f <= 0.25f ? -1.0f / 3.0f : 1.0f;
    case 4:
        return std::sin(x);
    case 5:
        return (std::sin(1.25f * x) + std::sin(x) + std::sin(1.5f * x)) * (0.5f - 0.5f * std::cos(x));
    default:
        return 0.0f;
    }
}

} // namespace

TundrelTG::TundrelTG()
    : sub_(44100.0f, tg::kSubMaxDurationSeconds), counter_(OrvaneSharedVoiceCounter::GetInstance()) {
    events_.reserve(kEventCapacity);
    dueEvents_.reserve(kEventCapacity);
    voiceOut_.assign(static_cast<std::size_t>(kVoiceCount) * kRowCount * kRenderSpan, 0.0f);
    for (int m = 0; m < 2; ++m) {
        freeRunningSlot_[m] = AllocateModulation_(m, 0);
    }
    for (int i = 0; i < kVoiceCount; ++i) {
        voices_[i].number = i + 1;
        voices_[i].noiseRegister = static_cast<std::uint32_t>(i + 1);
    }
    for (int i = 0; i < kParameterCount; ++i) {
        SetFloatParameter(i, 0.0f);
    }
    GenerateWavetable_();
}

TundrelTG::~TundrelTG() {
    sub_.switchToSample(nullptr); // the loader releases what it handed over
    for (int i = activeCount_ - 1; i >= 0; --i) {
        DeallocateVoice_(active_[i]);
    }
}

// ---- Wavetables -------------------------------------------------------------------------------------

void TundrelTG::GenerateWavetable_() {
    auto helper = std::make_shared<TundrelMultiSampleGeneratorHelper>();
    const auto design = helper->DesignMultiSample(kWaveCycle);
    // One silent table serves every note of the wave numbers without a shape.
    auto silentTable = std::make_shared<std::vector<float>>(kWaveCycle + 1, 0.0f);
    static std::vector<float> silent(kWaveCycle + 1, 0.0f);
    std::array<float, kWaveCycle> cycle{};
    for (int w = 0; w < kWaveNumbers; ++w) {
        WaveSet& set = waveSets_[w];
        if (w >= kBuiltInWaves) {
            set.data.fill(silent.data());
            set.length.fill(static_cast<float>(kWaveCycle));
            continue;
        }
        float peak = 0.0f;
        for (int k = 0; k < kWaveCycle; ++k) {
            cycle[k] = waveSample(w, k);
            peak = std::max(peak, std::fabs(cycle[k]));
        }
        if (w == 5 && peak > 0.0f) {
            for (float& s : cycle)
                s /= peak;
        }
        auto generator =
            std::make_shared<const TundrelMultiSampleGenerator>(helper, cycle.data(), kWaveCycle);
        for (auto it = design.begin(); it != design.end(); ++it) {
            auto source = std::make_shared<TundrelAudioPlayerSourceLazyAntialias>(generator, it->second);
            auto player = std::make_shared<TundrelAudioPlayer>(source);
            player->Prepare(0);
            set.players.push_back(player);
            const int first = std::clamp(it->first, 0, kNotes - 1);
            const auto next = std::next(it);
            const int last = next == design.end() ? kNotes - 1 : std::clamp(next->first - 1, 0, kNotes - 1);
            for (int n = first; n <= last; ++n) {
                set.data[n] = player->Data();
                set.length[n] = static_cast<float>(player->Length() - 1);
            }
        }
    }
}

std::pair<float, int> TundrelTG::GetVcoFreqRatio(int index) {
    static const std::pair<float, int> kSmall[] = {{1, 4}, {3, 8}, {1, 2}, {3, 4},
                                                   {1, 1}, {3, 2}, {2, 1}, {3, 1}};
    index = std::clamp(index, 0, 28);
    if (index < 8) {
        return {kSmall[index].first / kSmall[index].second, kSmall[index].second};
    }
    return {static_cast<float>(index - 4), 1};
}

namespace {

// log2 of every oscillator ratio (GetVcoFreqRatio's indexes 0..28), taken once.
const std::array<float, 29>& ratioOctaves() {
    static const std::array<float, 29> octaves = [] {
        std::array<float, 29> table{};
        for (int i = 0; i < 29; ++i)
            table[i] = std::log2(TundrelTG::GetVcoFreqRatio(i).first);
        return table;
    }();
    return octaves;
}

// A plain copy of a voice's oscillators, sixteen bytes at a time (a block copy would start up slower than
// this takes).
void copyOscillators(std::array<TundrelOscillator, 4>& to, const std::array<TundrelOscillator, 4>& from) {
    static_assert(std::is_trivially_copyable_v<TundrelOscillator> && sizeof(from) % 16 == 0);
    const auto* source = reinterpret_cast<const unsigned char*>(from.data());
    auto* target = reinterpret_cast<unsigned char*>(to.data());
    // Unrolled: as a loop the compiler turns it into a string move, whose start-up costs more than the copy.
#pragma GCC unroll 32
    for (std::size_t b = 0; b < sizeof(from); b += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + b),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + b)));
}

} // namespace

float TundrelTG::FilterCutoffTable(int i) const {
    return filterTables().cutoff[std::clamp(i, 0, 128)];
}
float TundrelTG::FilterDampingTable(int i) const {
    return filterTables().damping[std::clamp(i, 0, 127)];
}
float TundrelTG::FilterInputGainTable(int i) const {
    return filterTables().inputGain[std::clamp(i, 0, 127)];
}

// ---- Parameters -------------------------------------------------------------------------------------

float TundrelTG::GetFloatParameter(int index) const {
    return index >= 0 && index < kParameterCount ? raw_[index] : 0.0f;
}

void TundrelTG::SetFloatParameter(int index, float value, int) {
    if (index < 0 || index >= kParameterCount) {
        return;
    }
    const float x = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    raw_[index] = x;
    conv_[index] = TundrelParameterMap::ConvertToneGeneratorValue(index, x);
    const float c = conv_[index];
    UpdatePatchRoute_(index);
    if (index >= kVcoFirst && index < kVcoFirst + 4 * kVcoRows && (index - kVcoFirst) % kVcoRows == 0) {
        const std::uint32_t bit = 1u << ((index - kVcoFirst) / kVcoRows);
        enableMask_ = c >= 0.5f ? (enableMask_ | bit) : (enableMask_ & ~bit);
        return;
    }
    if (index >= kArpActiveFirst && index < kArpActiveFirst + kSteps) {
        UpdateArpActiveStep_();
        return;
    }
    for (int m = 0; m < 2; ++m) {
        const int first = kMgStepFirst + m * kMgStepRows;
        if (index >= first && index < first + kSteps) {
            UpdateMGActiveStep_(m);
            return;
        }
    }
    switch (index) {
    case kArpSwitch:
        arpOn_ = c >= 0.5f;
        break;
    case kArpSpeed:
        UpdateArpSpeed_();
        break;
    case kPortamento:
        glideRate_ = GlideRate(x);
        break;
    case kAllocMode: {
        const int mode = static_cast<int>(c);
        if (mode != allocMode_) {
            allocMode_ = mode;
            AllSoundOffNow();
        }
        break;
    }
    case kMidiPitchbend:
        bendPosition_ = TundrelParameterMap::PitchBendPosition(x);
        bendAmount_ = c;
        break;
    case kMidiModWheel:
        modWheel_ = x;
        break;
    case kMidiDamper:
        ProcessEvent_({clock_, TundrelEvent::Damper, static_cast<std::int32_t>(c), 0});
        break;
    case kSubSwitch:
        sub_.setMute(c >= 0.5f ? 0 : 1);
        break;
    case kSubLoopOn:
        sub_.setLoopSwitch(c >= 0.5f);
        break;
    case kSubSnapOn:
        sub_.setLoopZeroCrossFitSwitch(c >= 0.5f);
        break;
    case kSubReverse:
        sub_.setDirection(c >= 0.5f ? 1 : 0);
        break;
    case kSubFade:
        sub_.setFade(x);
        break;
    case kSubSample:
        // Found and loaded off the render thread, switched to at a following render. No such folder
        // or file unloads the previous sample: the sub oscillator falls silent rather than keep playing
        // a sample the parameter no longer names.
        subLoader_.Ask(sub_, CParameter::Quantize(raw_[kSubSample], 32768, 0),
                       CParameter::Quantize(raw_[kSubSource], 32767, 0),
                       CParameter::Quantize(raw_[kSubFolder], 32768, 0));
        break;
    default:
        break;
    }
}

std::string TundrelTG::GetSubOscWavePath() const {
    const int file = CParameter::Quantize(raw_[kSubSample], 32768, 0);
    const int source = CParameter::Quantize(raw_[kSubSource], 32767, 0);
    const int folder = CParameter::Quantize(raw_[kSubFolder], 32768, 0);
    return TundrelSamplePath(file, source, folder);
}

void TundrelTG::SetSampleRate(float hz) {
    if (!orvane::engine::ValidSampleRate(hz))
        return;
    RebaseClock_();
    sampleRate_ = hz;
    TakeRate_();
    sub_.setSampleRate(hz);
}

void TundrelTG::SetOverSamplingRate(float factor) {
    RebaseClock_();
    oversampling_ = factor;
    TakeRate_();
}

void TundrelTG::TakeRate_() {
    const double rate = static_cast<double>(oversampling_) * sampleRate_;
    inverseRate_ = 1.0 / rate;
    samplesPerMicrosecond_ = rate / 1e6;
    lastTimedValid_ = false;
}

void TundrelTG::RebaseClock_() {
    clockBase_ = clock_;
    clockSamples_ = 0;
    lastTimedValid_ = false;
}

std::uint64_t TundrelTG::TimeOfSample_(std::uint64_t sample) const {
    // The control loop asks for the sample that ends a quiet stretch twice in a row: once to find it,
    // once when it is reached.
    if (sample == lastTimed_.first && lastTimedValid_)
        return lastTimed_.second;
    const double micros = static_cast<double>(sample) * 1e6;
    // The quotient micros / rate, rounded, then truncated. Taken by the rate's reciprocal, the product lies
    // within 3 x 2^-53 of the rounded quotient, relatively; where no whole number falls within 2^-50 of
    // it either way, both truncate to the same number. Otherwise (the quotient at or next to a whole
    // number) the division itself decides.
    const double estimate = micros * inverseRate_;
    const double margin = estimate * 0x1p-50;
    const double low = estimate - margin, high = estimate + margin;
    const std::uint64_t elapsed =
        high < 0x1p62 && static_cast<std::int64_t>(low) == static_cast<std::int64_t>(high)
            ? static_cast<std::uint64_t>(static_cast<std::int64_t>(low))
            : static_cast<std::uint64_t>(micros / (static_cast<double>(oversampling_) * sampleRate_));
    const std::uint64_t time = clockBase_ + elapsed;
    lastTimed_ = {sample, time};
    lastTimedValid_ = true;
    return time;
}

int TundrelTG::ControlSamples_() const {
    return std::max(1, static_cast<int>(kControlSeconds * oversampling_ * sampleRate_));
}

// ---- MIDI and events --------------------------------------------------------------------------------

void TundrelTG::ProcessMidiMessage(int status, int data1, int data2, std::uint32_t sampleOffset) {
    if (status < 0x80 || status >= 0xF0) {
        return;
    }
    // The same stamp that sample `sampleOffset` of the next block gets, so the event is due exactly there.
    const std::uint64_t time = TimeOfSample_(clockSamples_ + sampleOffset);
    auto queue = [&](std::int32_t kind, int value, int velocity) {
        if (events_.size() < events_.capacity()) {
            events_.push_back({time, kind, value, velocity});
        }
    };
    const int note = std::clamp(data1, 0, 127);
    switch (status & 0xF0) {
    case 0x80:
        queue(TundrelEvent::NoteOff, note, 0);
        break;
    case 0x90:
        queue(data2 > 0 ? TundrelEvent::NoteOn : TundrelEvent::NoteOff, note, data2);
        break;
    case 0xB0:
        switch (data1) {
        case 1:
            modWheel_ = data2 / 127.0f;
            break;
        case 64:
            queue(TundrelEvent::Damper, data2, 0);
            break;
        case 120:
            for (int i = activeCount_ - 1; i >= 0; --i)
                DeallocateVoice_(active_[i]);
            break;
        case 121:
            SetDamper_(false);
            bendPosition_ = 8192;
            bendAmount_ = 0.0f;
            modWheel_ = 0.0f;
            break;
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
            AllSlotsNoteOff_();
            break;
        default:
            break;
        }
        break;
    case 0xD0:
        pressure_ = data1 / 127.0f;
        break;
    case 0xE0: {
        const int v = std::clamp(data2, 0, 127) * 128 + std::clamp(data1, 0, 127);
        bendPosition_ = v;
        bendAmount_ = TundrelParameterMap::PitchBendAmount(v);
        break;
    }
    default:
        break;
    }
}

void TundrelTG::SetDamper_(bool down) {
    const bool wasDown = damper_;
    damper_ = down;
    if (wasDown && !down) {
        for (auto& v : voices_) {
            if (v.damperHeld) {
                v.damperHeld = false;
                for (auto& e : v.eg)
                    e.state = kEgRelease;
            }
        }
    }
}

void TundrelTG::ProcessEvent_(const TundrelEvent& e) {
    switch (e.kind) {
    case TundrelEvent::Damper:
        SetDamper_(e.value > 63);
        break;
    case TundrelEvent::NoteOff:
        NoteOffEvent_(e.value, e.time);
        break;
    default:
        NoteOnNow_(e.value, e.velocity, e.time);
        break;
    }
}

void TundrelTG::NoteOffEvent_(int note, std::uint64_t) {
    note = std::clamp(note, 0, 127);
    if (heldVelocity_[note] > 0) {
        --heldCount_;
        if (heldCount_ == 0) {
            AllSlotsNoteOff_();
        }
    }
    heldVelocity_[note] = 0;
    if (!arpOn_) {
        SingleNoteOffNow_(note);
    }
}

void TundrelTG::NoteOnNow_(int note, int velocity, std::uint64_t time) {
    note = std::clamp(note, 0, 127);
    if (velocity <= 0) {
        NoteOffEvent_(note, time);
        return;
    }
    if (heldCount_ == 0) {
        RestartArp_(time);
    }
    if (heldVelocity_[note] == 0) {
        ++heldCount_;
    }
    lastNote_ = note;
    lastVelocity_ = velocity;
    heldVelocity_[note] = velocity;
    if (!arpOn_) {
        SingleNoteOnNow_(note, velocity, time);
    }
}

void TundrelTG::SingleNoteOnNow_(int note, int velocity, std::uint64_t time) {
    VoiceOnNow_(note, velocity, time);
    if (allocMode_ == kMonoLegato || allocMode_ == kMonoRetrigger) {
        if (monoSize_ == kMonoStackSize) {
            std::move(monoStack_.begin() + 1, monoStack_.end(), monoStack_.begin());
            --monoSize_;
        }
        monoStack_[monoSize_++] = {note, velocity};
    }
    glideTarget_ = static_cast<float>(note);
}

void TundrelTG::AllSlotsNoteOff_() {
    for (auto& v : voices_) {
        SingleNoteOffNow_(v.note);
    }
}

void TundrelTG::ReleaseVoice_(TundrelVoice& v) {
    if (damper_) {
        v.damperHeld = true;
    } else {
        for (auto& e : v.eg)
            e.state = kEgRelease;
    }
}

void TundrelTG::ReleaseVoicesOfNote_(int note) {
    for (int i = 0; i < activeCount_; ++i) {
        TundrelVoice& v = voices_[active_[i]];
        if (v.note == note) {
            ReleaseVoice_(v);
        }
    }
}

void TundrelTG::SingleNoteOffNow_(int note) {
    const bool mono = allocMode_ == kMonoLegato || allocMode_ == kMonoRetrigger;
    if (mono && monoSize_ > 0 && monoStack_[monoSize_ - 1].first == note) {
        --monoSize_;
        if (monoSize_ > 0) {
            const auto top = monoStack_[monoSize_ - 1];
            if (allocMode_ == kMonoLegato) {
                voices_[recent_].note = top.first;
                glideTarget_ = static_cast<float>(top.first);
            } else {
                --monoSize_;
                ReleaseVoicesOfNote_(note);
                SingleNoteOnNow_(top.first, top.second, clock_);
            }
        } else {
            ReleaseVoicesOfNote_(note);
        }
    } else {
        ReleaseVoicesOfNote_(note);
    }
    int kept = 0;
    for (int i = 0; i < monoSize_; ++i) {
        if (monoStack_[i].first != note)
            monoStack_[kept++] = monoStack_[i];
    }
    monoSize_ = kept;
}

// ---- Voices -----------------------------------------------------------------------------------------

void TundrelTG::VoiceOnNow_(int note, int velocity, std::uint64_t time) {
    const bool mono = allocMode_ == kMonoLegato || allocMode_ == kMonoRetrigger;
    // Legato is decided before a slot is taken, so a held voice is never stolen just to be kept.
    if (allocMode_ == kMonoLegato) {
        if (activeCount_ > 0 && voices_[recent_].active && voices_[recent_].eg[kAmpEg].state != kEgRelease) {
            voices_[recent_].note = note;
            return;
        }
        glideNote_ = glideTarget_ = static_cast<float>(note);
    }
    const int slot = AllocateVoice_();
    FlushVoice_(slot, spanFrame_);
    TundrelVoice& v = voices_[slot];
    float copiedAmp = 0.0f;
    if (mono) {
        for (int i = 0; i < activeCount_; ++i)
            voices_[active_[i]].eg[kAmpEg].state = kEgDamp;
        if (slot != recent_) {
            FlushVoice_(recent_, spanFrame_);
            const int number = v.number;
            const std::uint32_t reg = v.noiseRegister;
            const bool wasActive = v.active;
            v = voices_[recent_];
            v.active = wasActive;
            v.number = number;
            v.noiseRegister = reg;
        }
        copiedAmp = v.eg[kAmpEg].level;
    }
    if (!v.active) {
        v.active = true;
        int pos = activeCount_;
        while (pos > 0 && active_[pos - 1] > slot) {
            active_[pos] = active_[pos - 1];
            --pos;
        }
        active_[pos] = slot;
        ++activeCount_;
        counter_->Allocate(kVoiceUnits);
    }
    v.noteOnTime = time;
    v.lastUpdate = 0;
    v.pendingFirstUpdate = true;
    v.damperHeld = false;
    v.note = note;
    v.midiVelocity = std::clamp(velocity, 0, 127);
    v.velocity = v.midiVelocity / 127.0f;
    v.glidePitch = glideNote_;
    for (auto& e : v.eg)
        e = TundrelEnvelope{};
    if (mono)
        v.eg[kAmpEg].level = copiedAmp;
    v.filter = {};
    for (int m = 0; m < 2; ++m) {
        v.mgSlot[m] = AllocateModulation_(m, static_cast<int>(conv_[kMgFirst + m * kMgRows]));
    }
    for (auto& r : v.random) {
        r = (random24(Random_()) - 8388608.0f) / 8388608.0f;
    }
    v.accumulator.fill(0);
    v.destination.fill(0.0f);
    v.lastContribution.fill(0);
    v.lastTarget.fill(0);
    v.patchesSettled = 0;
    UpdateVoiceModulation_(v);
    recent_ = slot;
    sub_.triggerOn(slot, v.midiVelocity);
}

int TundrelTG::AllocateVoice_() {
    const int budget =
        std::min(OrvaneSharedVoiceCounter::GetMaxVoice() / 4, static_cast<int>(conv_[kVoiceCountParam]));
    const auto used = static_cast<std::int64_t>(counter_->GetVoiceCount() / kVoiceUnits);
    if (used < budget || activeCount_ == 0) {
        for (int i = 0; i < kVoiceCount; ++i) {
            if (!voices_[i].active)
                return i;
        }
    }
    int chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (int i = 0; i < activeCount_; ++i) {
            const int s = active_[i];
            const TundrelVoice& v = voices_[s];
            const int state = v.eg[kAmpEg].state;
            if (pass == 0 && state != kEgRelease && state != kEgDamp)
                continue;
            if (chosen < 0 || v.noteOnTime < voices_[chosen].noteOnTime ||
                (v.noteOnTime == voices_[chosen].noteOnTime && v.note > voices_[chosen].note)) {
                chosen = s;
            }
        }
    }
    DeallocateVoice_(chosen);
    return chosen;
}

void TundrelTG::DeallocateVoice_(int slot) {
    FlushVoice_(slot, spanFrame_);
    TundrelVoice& v = voices_[slot];
    if (v.active) {
        int pos = 0;
        while (pos < activeCount_ && active_[pos] != slot)
            ++pos;
        for (; pos + 1 < activeCount_; ++pos)
            active_[pos] = active_[pos + 1];
        --activeCount_;
        v.active = false;
        counter_->Release(kVoiceUnits);
        ReleaseModulation_(v.mgSlot[0]);
        ReleaseModulation_(v.mgSlot[1]);
    }
    sub_.triggerOff(slot);
}

void TundrelTG::AllSoundOffNow() {
    for (int i = activeCount_ - 1; i >= 0; --i) {
        DeallocateVoice_(active_[i]);
    }
}

void TundrelTG::ResetCommon_() {
    sub_.reset();
    SetDamper_(false);
    bendPosition_ = 8192;
    bendAmount_ = 0.0f;
    modWheel_ = 0.0f;
    AllSoundOffNow();
    AllSlotsNoteOff_();
}

void TundrelTG::Resume() {
    ResetCommon_();
}

void TundrelTG::Suspend() {
    ResetCommon_();
    arp_.gate = false;
    heldCount_ = 0;
    heldVelocity_.fill(0);
}

float TundrelTG::Glide_(float value, float target) const {
    return value + glideRate_ * (target - value);
}

// ---- Rendering --------------------------------------------------------------------------------------

void TundrelTG::ProcessReplacing(float**, float** outputs, std::uint32_t frames) {
    subLoader_.Deliver(sub_);
    // Stable insertion sort: equal times keep their arrival order, no extra buffer.
    for (std::size_t i = 1; i < events_.size(); ++i) {
        const TundrelEvent e = events_[i];
        std::size_t j = i;
        while (j > 0 && events_[j - 1].time > e.time) {
            events_[j] = events_[j - 1];
            --j;
        }
        events_[j] = e;
    }
    std::size_t next = 0;
    // Control work runs frame by frame; each voice renders lazily up to the frame where something
    // touches its state (its control update, its allocation or release), into its own row of the span,
    // and the rows are summed in slot order at the span's end: the same sums, frame by frame, as
    // adding the voices one after the other at every frame.
    subWindowKnown_ = false;
    spanFilterOn_ = conv_[kFilterMode] == 0.0f;
    spanFilterType_ = static_cast<int>(conv_[kFilterType]);
    for (std::uint32_t start = 0; start < frames; start += kRenderSpan) {
        const int n = static_cast<int>(std::min<std::uint32_t>(kRenderSpan, frames - start));
        for (int i = 0; i < n; ++i) {
            spanFrame_ = i;
            const std::uint64_t c = TimeOfSample_(clockSamples_ + start + i);
            while (next < events_.size() && events_[next].time <= c) {
                ProcessEvent_(events_[next++]);
            }
            ProcessUpdateModulations_(c);
            int finished[kVoiceCount];
            int finishedCount = 0;
            for (int a = 0; a < activeCount_; ++a) {
                const int s = active_[a];
                TundrelVoice& v = voices_[s];
                // A new voice takes its first control update at once, whatever the clock reads (also in
                // the first 1.5 ms after construction), so every note starts the same time after its event.
                if (!v.pendingFirstUpdate && c < v.lastUpdate + kControlTicks)
                    continue;
                RenderVoiceTo_(s, i);
                v.lastUpdate = c;
                v.glidePitch = Glide_(v.glidePitch, static_cast<float>(v.note));
                const auto& amp = v.eg[kAmpEg];
                if ((amp.state == kEgRelease || amp.state == kEgDamp) && amp.level < kSilentLevel) {
                    finished[finishedCount++] = s;
                    continue;
                }
                UpdateVoice_(s, c);
            }
            for (int f = 0; f < finishedCount; ++f)
                DeallocateVoice_(finished[f]);
            if (c >= lastGlideUpdate_ + kControlTicks) {
                glideNote_ = Glide_(glideNote_, glideTarget_);
                lastGlideUpdate_ = c;
            }
            if (arpOn_) {
                ProcessArpeggiator_(c);
            } else {
                // Everything above waits for a time; until the next one is due, frames change nothing.
                i = LastQuietFrame_(NextDue_(next), start, i, n);
            }
        }
        RenderAllVoicesTo_(n);
        FilterSpan_(n);
        MixSpan_(outputs[0] + start, outputs[1] + start, n);
    }
    spanFrame_ = 0;
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(next));
    clockSamples_ += frames;
    clock_ = TimeOfSample_(clockSamples_);
}

std::uint64_t TundrelTG::NextDue_(std::size_t nextEvent) const {
    std::uint64_t due = lastGlideUpdate_ + kControlTicks;
    if (nextEvent < events_.size())
        due = std::min(due, events_[nextEvent].time);
    for (int li = 0; li < modulationCount_; ++li) {
        const TundrelModulation& m = modulations_[modulationList_[li]];
        due = std::min(due, m.reset ? 0 : m.lastUpdate + kControlTicks);
    }
    for (int a = 0; a < activeCount_; ++a) {
        const TundrelVoice& v = voices_[active_[a]];
        due = std::min(due, v.pendingFirstUpdate ? 0 : v.lastUpdate + kControlTicks);
    }
    return due;
}

int TundrelTG::LastQuietFrame_(std::uint64_t due, std::uint32_t start, int frame, int frames) const {
    const std::uint64_t first = clockSamples_ + start + static_cast<std::uint64_t>(frame) + 1;
    const std::uint64_t end = clockSamples_ + start + static_cast<std::uint64_t>(frames);
    // Every sample's time is at least the base: nothing to pass over when `due` is not past it.
    if (first >= end || due <= clockBase_)
        return frame;
    // The clock never falls as samples pass: from an estimate of the first sample whose time reaches
    // `due`, step to it exactly (to `first` itself when its time reaches `due`).
    const double estimate = static_cast<double>(due - clockBase_) * samplesPerMicrosecond_;
    std::uint64_t sample = estimate <= static_cast<double>(first) ? first
                           : estimate >= static_cast<double>(end) ? end
                                                                  : static_cast<std::uint64_t>(estimate);
    while (sample > first && TimeOfSample_(sample - 1) >= due)
        --sample;
    while (sample < end && TimeOfSample_(sample) < due)
        ++sample;
    return frame + static_cast<int>(sample - first);
}

void TundrelTG::AdvanceEnvelopes_(TundrelVoice& v) {
    constexpr float d = kControlSeconds;
    for (int g = 0; g < 4; ++g) {
        TundrelEnvelope& e = v.eg[g];
        const int base = kEgFirst + 4 * g;
        const int dest = kDestEgFirst + 5 * g;
        auto sum = [&](float p, int destination) { return clampf(p + Dest_(v, destination), 0.0f, 1.0f); };
        switch (e.state) {
        case kEgDelay: {
            const float delay = sum(raw_[kEgDelayFirst + g], kDestEgDelay + g);
            const float dl = delay * delay * delay * delay;
            e.counter = dl <= 0.0f ? 1.0f : e.counter + d / (25.0f * dl);
            if (e.counter >= 1.0f) {
                e.state = kEgAttack;
                e.counter = 0.0f;
            }
            break;
        }
        case kEgAttack: {
            const float a = sum(raw_[base], dest);
            e.level += d * (1.3f - e.level) / (12.999f * a * a * a * a + 0.001f);
            if (e.level >= 1.0f) {
                e.level = 1.0f;
                e.state = kEgDecay;
            }
            break;
        }
        case kEgDecay: {
            const float dc = clampf(raw_[base + 1] + Dest_(v, dest + 1) + Dest_(v, dest + 4), 0.0f, 1.0f);
            const float s = sum(raw_[base + 2], dest + 2);
            e.level += d * (s - e.level) / (24.999f * dc * dc * dc * dc + 0.001f);
            break;
        }
        case kEgRelease: {
            const float rl = clampf(raw_[base + 3] + Dest_(v, dest + 3) + Dest_(v, dest + 4), 0.0f, 1.0f);
            e.level += d * e.level / (-24.998f * rl * rl * rl * rl - 0.002f);
            break;
        }
        case kEgDamp:
            e.level *= 1.0f - 499.99997f * d;
            break;
        default:
            break;
        }
        e.level = clampf(e.level, 0.0f, 1.0f);
    }
}

void TundrelTG::UpdateVoice_(int slot, std::uint64_t time) {
    TundrelVoice& v = voices_[slot];
    AdvanceEnvelopes_(v);
    UpdateVoiceModulation_(v);
    ComputeTargets_(v, slot);
    if (v.pendingFirstUpdate) {
        v.pendingFirstUpdate = false;
        v.noteOnTime = time;
    }
}

namespace {

// Four oscillators' values side by side: lane o holds oscillator o's.
__m128 clamp4(__m128 v, float lo, float hi) {
    // min(max(v, lo), hi) as clampf takes it, NaN lanes included.
    return _mm_min_ps(_mm_set1_ps(hi), _mm_max_ps(_mm_set1_ps(lo), v));
}
template <typename Field> __m128 gatherRamp(const std::array<TundrelOscillator, 4>& osc, Field field) {
    return _mm_setr_ps((osc[0].*field).value, (osc[1].*field).value, (osc[2].*field).value,
                       (osc[3].*field).value);
}
// Four ramps' fields as rows (value, target, step, remaining) written back as the four ramps, each
// sixteen bytes in that order.
static_assert(sizeof(TundrelRamp) == 16 && offsetof(TundrelRamp, value) == 0 &&
              offsetof(TundrelRamp, target) == 4 && offsetof(TundrelRamp, step) == 8 &&
              offsetof(TundrelRamp, remaining) == 12);
template <typename Field>
void storeRamps(std::array<TundrelOscillator, 4>& osc, Field field, __m128 value, __m128 target, __m128 step,
                __m128i remaining) {
    __m128 r3 = _mm_castsi128_ps(remaining);
    _MM_TRANSPOSE4_PS(value, target, step, r3);
    _mm_storeu_ps(reinterpret_cast<float*>(&(osc[0].*field)), value);
    _mm_storeu_ps(reinterpret_cast<float*>(&(osc[1].*field)), target);
    _mm_storeu_ps(reinterpret_cast<float*>(&(osc[2].*field)), step);
    _mm_storeu_ps(reinterpret_cast<float*>(&(osc[3].*field)), r3);
}
// TundrelRamp::Linear of four ramps at once: the step's division for all four in one, the jump of a step
// below 1e-7 chosen by a mask (a NaN step does not jump, as there).
template <typename Field>
void linear4(std::array<TundrelOscillator, 4>& osc, Field field, __m128 target, int samples) {
    const __m128 value = gatherRamp(osc, field);
    const __m128 step = _mm_div_ps(_mm_sub_ps(target, value), _mm_set1_ps(static_cast<float>(samples)));
    const __m128 jump =
        _mm_and_ps(_mm_cmpgt_ps(step, _mm_set1_ps(-1e-7f)), _mm_cmplt_ps(step, _mm_set1_ps(1e-7f)));
    storeRamps(osc, field, _mm_or_ps(_mm_and_ps(jump, target), _mm_andnot_ps(jump, value)), target,
               _mm_andnot_ps(jump, step), _mm_andnot_si128(_mm_castps_si128(jump), _mm_set1_epi32(samples)));
}
// TundrelRamp::Quarter of four ramps at once.
template <typename Field>
void quarter4(std::array<TundrelOscillator, 4>& osc, Field field, __m128 goal, int samples) {
    const __m128 value = gatherRamp(osc, field);
    const __m128 target = _mm_add_ps(value, _mm_mul_ps(_mm_set1_ps(0.25f), _mm_sub_ps(goal, value)));
    const __m128 step = _mm_div_ps(_mm_sub_ps(target, value), _mm_set1_ps(static_cast<float>(samples)));
    storeRamps(osc, field, value, target, step, _mm_set1_epi32(samples));
}

} // namespace

void TundrelTG::ComputeTargets_(TundrelVoice& v, int slot) {
    const int n = ControlSamples_();
    const bool first = v.pendingFirstUpdate;
    const float engineRate = oversampling_ * sampleRate_;
    const float base = v.glidePitch + conv_[kTranspose] + conv_[kFineTune] + Dest_(v, kDestFineTune) +
                       48.0f * Dest_(v, kDestPitch) +
                       bendAmount_ * std::trunc(24.0f * raw_[kPitchbendRange] + 0.5f);
    const float detuneAmount = clampf(conv_[kVcoDetune] + Dest_(v, kDestDetune), 0.0f, 1.0f);
    const float spread = clampf(raw_[kVcoSpread] + Dest_(v, kDestSpread), 0.0f, 1.0f);
    // The four oscillators in the lanes of one register: every lane takes the operations, in the order,
    // of one oscillator's scalar formula, so each gives the same value.
    auto rows = [&](const std::array<float, kParameterCount>& values, int row) {
        const float* r = values.data() + kVcoFirst + row;
        return _mm_setr_ps(r[0], r[kVcoRows], r[2 * kVcoRows], r[3 * kVcoRows]);
    };
    auto dest = [&](int first4) { return _mm_loadu_ps(v.destination.data() + first4); };
    // The ratio's step: Quantize(x, 29, 0) held to 0..28 (a NaN product gives 0, as there).
    const __m128 ratioProduct = _mm_mul_ps(_mm_set1_ps(29.0f), _mm_add_ps(rows(raw_, 2), dest(kDestRatio)));
    alignas(16) std::int32_t ratio[4];
    _mm_store_si128(
        reinterpret_cast<__m128i*>(ratio),
        _mm_cvttps_epi32(_mm_min_ps(_mm_set1_ps(28.0f), _mm_max_ps(ratioProduct, _mm_setzero_ps()))));
    const auto& octaveTable = ratioOctaves();
    const __m128 octaves = _mm_setr_ps(octaveTable[ratio[0]], octaveTable[ratio[1]], octaveTable[ratio[2]],
                                       octaveTable[ratio[3]]);
    const __m128 coarse =
        _mm_mul_ps(clamp4(_mm_add_ps(rows(conv_, 4), dest(kDestCoarse)), -1.0f, 1.0f), _mm_set1_ps(24.0f));
    const __m128 tune = clamp4(_mm_add_ps(rows(conv_, 3), dest(kDestTune)), -1.0f, 1.0f);
    const __m128 detune = _mm_mul_ps(
        _mm_mul_ps(_mm_set1_ps(2.0f), clamp4(_mm_add_ps(rows(conv_, 5), dest(kDestDPitch)), -1.0f, 1.0f)),
        _mm_set1_ps(detuneAmount));
    const __m128 analog = _mm_mul_ps(_mm_set1_ps(0.5f * conv_[kVcoAnalog]), _mm_loadu_ps(v.random.data()));
    __m128 sum = _mm_add_ps(_mm_set1_ps(base), _mm_mul_ps(_mm_set1_ps(12.0f), octaves));
    sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(sum, coarse), tune), detune), analog);
    const __m128 note = clamp4(sum, 0.0f, 127.0f);
    alignas(16) float exponent[4], notes[4], increment[4];
    _mm_store_ps(notes, note);
    _mm_store_ps(exponent, _mm_sub_ps(_mm_div_ps(note, _mm_set1_ps(12.0f)), _mm_set1_ps(5.75f)));
    const __m128 power = _mm_setr_ps(std::exp2(exponent[0]), std::exp2(exponent[1]), std::exp2(exponent[2]),
                                     std::exp2(exponent[3]));
    _mm_store_ps(increment, _mm_div_ps(_mm_mul_ps(power, _mm_set1_ps(masterTune_)), _mm_set1_ps(engineRate)));
    for (int o = 0; o < 4; ++o) {
        v.osc[o].note = notes[o];
        v.osc[o].increment = increment[o];
    }
    const __m128 level = clamp4(_mm_add_ps(rows(raw_, 7), dest(kDestLevel)), 0.0f, 1.0f);
    const __m128 pan = clamp4(_mm_add_ps(rows(conv_, 6), dest(kDestDPan)), -1.0f, 1.0f);
    const __m128 depth = clamp4(_mm_add_ps(rows(raw_, 8), dest(kDestModDepth)), 0.0f, 1.0f);
    const __m128 warp =
        clamp4(_mm_add_ps(_mm_loadu_ps(raw_.data() + kWarpDepthFirst), dest(kDestWarpDepth)), 0.0f, 1.0f);
    const __m128 levelSquared = _mm_mul_ps(level, level);
    const __m128 panShare = _mm_mul_ps(_mm_set1_ps(0.5f * spread), pan);
    const __m128 panLeft = _mm_sub_ps(_mm_set1_ps(0.5f), panShare);
    const __m128 panRight = _mm_add_ps(_mm_set1_ps(0.5f), panShare);
    if (first) {
        alignas(16) float l[4], pl[4], pr[4];
        _mm_store_ps(l, levelSquared);
        _mm_store_ps(pl, panLeft);
        _mm_store_ps(pr, panRight);
        for (int o = 0; o < 4; ++o) {
            TundrelOscillator& osc = v.osc[o];
            osc.level.Jump(l[o]);
            osc.panLeft.Jump(pl[o]);
            osc.panRight.Jump(pr[o]);
            const float u = random24(Random_()) / 16777216.0f;
            osc.master = osc.read = osc.slave = frac(raw_[kPhaseFirst + o] + raw_[kPhaseRandFirst + o] * u);
        }
    } else {
        linear4(v.osc, &TundrelOscillator::level, levelSquared, n);
        linear4(v.osc, &TundrelOscillator::panLeft, panLeft, n);
        linear4(v.osc, &TundrelOscillator::panRight, panRight, n);
    }
    linear4(v.osc, &TundrelOscillator::modDepth, depth, n);
    quarter4(v.osc, &TundrelOscillator::warpDepth, warp, n);
    // Noise.
    const float bit = clampf(raw_[kNoiseBit] + Dest_(v, kDestNoiseBit), 0.0f, 1.0f);
    const float cut = clampf(raw_[kNoiseCutoff] + Dest_(v, kDestNoiseCutoff), 0.0f, 1.0f);
    const float nl = clampf(raw_[kNoiseLevel] + Dest_(v, kDestNoiseLevel), 0.0f, 1.0f);
    v.noiseRate = 0.01f + 0.99f * bit * bit;
    v.noiseCoefficient = 0.001f + 0.999f * cut * cut;
    v.noiseLevel = nl * nl;
    // Filter.
    const float kp = clampf(
        (v.glidePitch + conv_[kTranspose] + conv_[kFineTune]) * 2.0f / 127.0f - 120.0f / 127.0f, -1.0f, 1.0f);
    const float pos = clampf(Dest_(v, kDestCutoff) + raw_[kFilterCutoff] +
                                 (2.0f * raw_[kFilterEgInt] - 1.0f) * v.eg[kFilterEg].level +
                                 (2.0f * raw_[kFilterKeyTrack] - 1.0f) * kp,
                             0.0f, 1.0f);
    const float q = clampf(Dest_(v, kDestResonance) + raw_[kFilterPeak], 0.0f, 1.0f);
    const auto& t = filterTables();
    const float fi = 127.0f * pos;
    const int i0 = static_cast<int>(fi);
    const float w = t.cutoff[i0] + (fi - i0) * (t.cutoff[i0 + 1] - t.cutoff[i0]);
    const int qi = static_cast<int>(127.0f * q);
    const float rho = t.damping[qi];
    const float c = std::max(w - 0.6368228f, 0.0f);
    const float r = rho * (1.0f - 1.5f * c * c);
    const float phi = w * (0.5f + 0.5f * r);
    const float delta = (1.0f - 0.5f * w) * (1.0f - r);
    if (first) {
        v.cutoff.Jump(phi);
        v.damping.Jump(delta);
        v.inputGain.Jump(t.inputGain[qi]);
    } else {
        v.cutoff.Quarter(phi, n);
        v.damping.Quarter(delta, n);
        v.inputGain.Quarter(t.inputGain[qi], n);
    }
    // Amplifier and sub oscillator.
    v.amp.Linear(v.eg[kAmpEg].level * clampf(raw_[kAmpLevel] + Dest_(v, kDestAmpLevel), 0.0f, 1.0f), n);
    const float subLevel = clampf(raw_[kSubLevel] + Dest_(v, kDestSubLevel), 0.0f, 1.0f);
    v.sub.Linear(2.0f * subLevel * subLevel, n);
    const float cents =
        100.0f * (base + 24.0f * clampf(Dest_(v, kDestSubPitch), -1.0f, 1.0f) + conv_[kSubSemi]) - 6000.0f;
    sub_.setTransposeImmediately(slot, static_cast<int>(cents));
    ApplySubSettings_(v);
    (void)engineRate;
}

// The part-wide window of the sub oscillator follows the voice being updated.
void TundrelTG::ApplySubSettings_(const TundrelVoice& v) {
    const std::array<float, 3> window = {
        clampf(raw_[kSubStart] + Dest_(v, kDestSubStart), 0.0f, 0.9999f),
        clampf(raw_[kSubLength] + Dest_(v, kDestSubLength), 0.0001f, 1.0f),
        clampf(raw_[kSubLoopStart] + Dest_(v, kDestSubLoopStart), 0.0f, 0.9999f)};
    if (subWindowKnown_ && window == subWindow_)
        return;
    // Every voice reads the window: those not yet rendered up to this frame take the old one first.
    RenderAllVoicesTo_(spanFrame_);
    subWindow_ = window;
    subWindowKnown_ = true;
    sub_.setStart(window[0]);
    sub_.setLength(window[1]);
    sub_.setLoopStart(window[2]);
}

namespace {

// One oscillator's wave over a span of frames: the two neighbouring note tables and the blend between
// them follow the oscillator's pitch, which moves only at control updates. No field has a default: the
// voice render sets every one, and would otherwise clear them all first on every call.
struct TableRead {
    const float* first;
    const float* second;
    float firstLength, secondLength;
    int firstCount, secondCount;
    float blend;
    bool single;

    // A phase already in [0, 1), where frac would return it unchanged.
    [[gnu::always_inline]] static float ReadWithin(const float* d, float n, int count, float phase) {
        const float at = phase * n;
        const float pos = at >= 0.0f ? at : 0.0f;
        int k = static_cast<int>(pos);
        if (k >= count)
            k = count - 1;
        return d[k] + (pos - k) * (d[k + 1] - d[k]);
    }
    [[gnu::always_inline]] float Read(float phase) const { return ReadWithin(frac(phase)); }
    [[gnu::always_inline]] float ReadWithin(float phase) const {
        const float x1 = ReadWithin(first, firstLength, firstCount, phase);
        if (single)
            return x1;
        return x1 + blend * (ReadWithin(second, secondLength, secondCount, phase) - x1);
    }
    // Four phases in [0, 1) at once, each read with the operations of ReadWithin above: the same values.
    [[gnu::always_inline]] static __m128 ReadWithin4(const float* d, float n, int count, __m128 phase) {
        const __m128 at = _mm_mul_ps(phase, _mm_set1_ps(n));
        // at >= 0 ? at : 0 (a NaN gives 0, as the comparison fails for it).
        const __m128 pos = _mm_and_ps(_mm_cmpge_ps(at, _mm_setzero_ps()), at);
        const __m128i truncated = _mm_cvttps_epi32(pos);
        const __m128i last = _mm_set1_epi32(count - 1);
        const __m128i over = _mm_cmpgt_epi32(truncated, last);
        const __m128i k = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, truncated));
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
        // Each place's two neighbouring values in one eight-byte load, then sorted into the two rows.
        auto pair = [&](int k) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + index[k])));
        };
        const __m128 low = _mm_unpacklo_ps(pair(0), pair(1)), high = _mm_unpacklo_ps(pair(2), pair(3));
        const __m128 d0 = _mm_movelh_ps(low, high), d1 = _mm_movehl_ps(high, low);
        return _mm_add_ps(d0, _mm_mul_ps(_mm_sub_ps(pos, _mm_cvtepi32_ps(k)), _mm_sub_ps(d1, d0)));
    }
    [[gnu::always_inline]] __m128 ReadWithin4(__m128 phase) const {
        const __m128 x1 = ReadWithin4(first, firstLength, firstCount, phase);
        if (single)
            return x1;
        const __m128 x2 = ReadWithin4(second, secondLength, secondCount, phase);
        return _mm_add_ps(x1, _mm_mul_ps(_mm_set1_ps(blend), _mm_sub_ps(x2, x1)));
    }
};

} // namespace

void TundrelTG::FlushVoice_(int slot, int frame) {
    RenderVoiceTo_(slot, frame);
    FilterVoiceTo_(slot, frame);
}

void TundrelTG::FilterVoiceTo_(int slot, int frame) {
    int& cursor = filterCursor_[slot];
    if (cursor >= frame)
        return;
    if (voices_[slot].active && spanFilterOn_) {
        filter::Voice(voices_[slot].filter, spanFilterType_, Rows_(slot), kRenderSpan, cursor, frame);
    }
    cursor = frame;
}

// Four voices' filters over frames [0, frames), one voice a lane, with the single voice's operations in
// the same order (so every lane's samples equal what the voice's filter alone gives). min and max take
// their operands in the order that makes _mm_min_ps / _mm_max_ps pick exactly what std::min / std::max
// pick.
void TundrelTG::FilterQuad_(const int* slots, int frames) {
    float* rows[4];
    for (int k = 0; k < 4; ++k)
        rows[k] = Rows_(slots[k]);
    auto gather = [&](int row, int i) {
        return _mm_setr_ps(rows[0][row * kRenderSpan + i], rows[1][row * kRenderSpan + i],
                           rows[2][row * kRenderSpan + i], rows[3][row * kRenderSpan + i]);
    };
    filter::Lanes state[2];
    for (int ch = 0; ch < 2; ++ch) {
        auto field = [&](float TundrelFilterChannel::*m) {
            return _mm_setr_ps(voices_[slots[0]].filter[ch].*m, voices_[slots[1]].filter[ch].*m,
                               voices_[slots[2]].filter[ch].*m, voices_[slots[3]].filter[ch].*m);
        };
        state[ch] = {field(&TundrelFilterChannel::hp), field(&TundrelFilterChannel::bp),
                     field(&TundrelFilterChannel::lp), field(&TundrelFilterChannel::p1),
                     field(&TundrelFilterChannel::p2)};
    }
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 two = _mm_set1_ps(2.0f), slope = _mm_set1_ps(2.6664f);
    const int type = spanFilterType_;
    for (int i = 0; i < frames; ++i) {
        const __m128 phi = gather(2, i), delta = gather(3, i), gin = gather(4, i), amp = gather(5, i);
        const __m128 f = _mm_min_ps(one, _mm_mul_ps(slope, phi));
        const __m128 g =
            _mm_add_ps(_mm_sub_ps(one, f), _mm_mul_ps(phi, _mm_max_ps(zero, _mm_sub_ps(half, phi))));
        const __m128 twoDelta = _mm_mul_ps(two, delta), twoPhi = _mm_mul_ps(two, phi);
        for (int ch = 0; ch < 2; ++ch) {
            filter::Lanes& s = state[ch];
            filter::Step(s, gather(ch, i), gin, twoDelta, twoPhi, f, g);
            const __m128 out = filter::Output(s, type);
            alignas(16) float lane[4];
            _mm_store_ps(lane, _mm_mul_ps(out, amp));
            for (int k = 0; k < 4; ++k)
                rows[k][ch * kRenderSpan + i] = lane[k];
        }
    }
    for (int ch = 0; ch < 2; ++ch) {
        alignas(16) float hp[4], bp[4], lp[4], p1[4], p2[4];
        _mm_store_ps(hp, state[ch].hp);
        _mm_store_ps(bp, state[ch].bp);
        _mm_store_ps(lp, state[ch].lp);
        _mm_store_ps(p1, state[ch].p1);
        _mm_store_ps(p2, state[ch].p2);
        for (int k = 0; k < 4; ++k)
            voices_[slots[k]].filter[ch] = {hp[k], bp[k], lp[k], p1[k], p2[k]};
    }
}

// The filters of every sounding voice to the span's end: voices filtered from the span's start four at
// a time, any other one by itself.
void TundrelTG::FilterSpan_(int frames) {
    std::array<int, kVoiceCount> whole{};
    int count = 0;
    for (int s = 0; s < kVoiceCount; ++s) {
        if (!voices_[s].active || filterCursor_[s] >= frames)
            continue;
        if (filterCursor_[s] == 0 && spanFilterOn_) {
            whole[count++] = s;
        } else {
            FilterVoiceTo_(s, frames);
        }
    }
    int k = 0;
    for (; k + 4 <= count; k += 4)
        FilterQuad_(&whole[k], frames);
    for (; k < count; ++k)
        FilterVoiceTo_(whole[k], frames);
    for (int s = 0; s < kVoiceCount; ++s)
        filterCursor_[s] = frames;
}

void TundrelTG::RenderVoiceTo_(int slot, int frame) {
    int& cursor = spanCursor_[slot];
    if (cursor >= frame)
        return;
    float* left = Rows_(slot);
    float* right = left + kRenderSpan;
    if (voices_[slot].active) {
        if (!spanUsed_[slot]) {
            std::fill(left, left + cursor, 0.0f);
            std::fill(right, right + cursor, 0.0f);
            spanUsed_[slot] = true;
        }
        RenderVoice_(slot, cursor, frame, left);
    } else if (spanUsed_[slot]) {
        std::fill(left + cursor, left + frame, 0.0f);
        std::fill(right + cursor, right + frame, 0.0f);
    }
    cursor = frame;
}

void TundrelTG::RenderAllVoicesTo_(int frame) {
    for (int s = 0; s < kVoiceCount; ++s) {
        // A slot neither sounding nor written in this span has nothing to render or clear.
        if (!voices_[s].active && !spanUsed_[s]) {
            spanCursor_[s] = std::max(spanCursor_[s], frame);
            continue;
        }
        RenderVoiceTo_(s, frame);
    }
}

void TundrelTG::MixSpan_(float* left, float* right, int frames) {
    // The first voice is added to zeros as it is written, the others to the sum.
    bool summed = false;
    for (int s = 0; s < kVoiceCount; ++s) {
        if (!spanUsed_[s])
            continue;
        const float* l = Rows_(s);
        if (summed) {
            AddInto(left, l, static_cast<std::size_t>(frames));
            AddInto(right, l + kRenderSpan, static_cast<std::size_t>(frames));
        } else {
            AddToZeros(left, l, static_cast<std::size_t>(frames));
            AddToZeros(right, l + kRenderSpan, static_cast<std::size_t>(frames));
            summed = true;
        }
    }
    if (!summed) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
    spanUsed_.fill(false);
    spanCursor_.fill(0);
    filterCursor_.fill(0);
}

// Built twice: the copy for processors with SSE4.1 rounds with one instruction where the plain copy
// expands std::floor and std::ceil into compare-and-branch sequences; both round exactly alike. The
// sanitizer builds keep one plain copy: the loader picks a copy before their runtime is set up, and
// an instrumented picker crashes there. clang 14 takes clones only on a function's first declaration,
// which here is the class's; its builds keep the plain copy too.
#if defined(ORVANE_SANITIZER_BUILD) || defined(__clang__)
#define ORVANE_VOICE_RENDER_CLONES
#else
#define ORVANE_VOICE_RENDER_CLONES [[gnu::target_clones("sse4.1", "default")]]
#endif
ORVANE_VOICE_RENDER_CLONES
void TundrelTG::RenderVoice_(int slot, int from, int to, float* rows) {
    TundrelVoice& v = voices_[slot];
    // The state the loop advances is held in locals and stored back once at the end: the rows and the
    // sub oscillator's call could otherwise alias it, forcing a load and a store of every field per frame.
    std::array<TundrelOscillator, 4> ob;
    copyOscillators(ob, v.osc);
    TundrelRamp cutoff = v.cutoff, damping = v.damping, inputGain = v.inputGain, ampRamp = v.amp,
                subRamp = v.sub;
    noise::State noiseState{v.noisePhase, v.noiseHeld, v.noiseSmoothed, v.noiseRegister};
    const float noiseRate = v.noiseRate, noiseCoefficient = v.noiseCoefficient, noiseLevel = v.noiseLevel;
    const bool filterOn = spanFilterOn_;
    // Everything the per-frame work reads that stays fixed until the next control update.
    const int type = static_cast<int>(conv_[kVcoModType]);
    const int mode = static_cast<int>(conv_[kVcoModMode]);
    std::array<int, 4> warp{};
    std::array<bool, 4> enabled{};
    std::array<TableRead, 4> table;
    for (int o = 0; o < 4; ++o) {
        warp[o] = static_cast<int>(conv_[kWarpFirst + o]);
        enabled[o] = (enableMask_ & (1u << o)) != 0;
        const WaveSet& set = waveSets_[static_cast<int>(conv_[kVcoFirst + o * kVcoRows + 1])];
        // Held to the tables before any conversion to an index (a NaN reads the lowest table).
        const float note = ob[o].note + 1.0f;
        const float a = note >= 0.0f ? std::min(note, 128.0f) : 0.0f;
        const int b = static_cast<int>(a);
        const int i1 = std::min(b, 127);
        const int i2 = std::min(b, 126) + 1;
        TableRead& t = table[o];
        t.first = set.data[i1];
        t.firstLength = set.length[i1];
        t.firstCount = static_cast<int>(t.firstLength);
        t.second = set.data[i2];
        t.secondLength = set.length[i2];
        t.secondCount = static_cast<int>(t.secondLength);
        t.blend = a - static_cast<float>(i1);
        // Neighbouring notes mostly share one table: both reads then give the same x and the blend adds
        // blend * (x - x) = +0, which changes nothing but the sign of a zero read (and every sum a read
        // ends in starts from +0, where a zero's sign is lost).
        t.single = i2 == i1 || (t.first == t.second && t.firstLength == t.secondLength);
    }
    auto single = [&](int o, float phase) __attribute__((always_inline)) {
        if (!enabled[o])
            return 0.0f;
        float value = table[o].Read(phase);
        if (warp[o] == 2 && ob[o].slave >= 1.0f)
            return 0.0f;
        if (warp[o] == 3) {
            const float d = 1.0f - ob[o].warpDepth.value;
            const float f = 1.0f + 255.0f * d * d * d;
            value = clampf(std::ceil(f * value) / f, -1.0f, 1.0f);
        }
        return value;
    };
    auto plain = [&](int o) __attribute__((always_inline)) {
        return single(o, ob[o].read);
    };
    auto at = [&](int o, float offset) __attribute__((always_inline)) {
        return single(o, frac(ob[o].read + offset));
    };
    auto dep = [&](int o) { return ob[o].modDepth.value; };
    // One frame of an oscillator's phases.
    auto advance = [&](int o) __attribute__((always_inline)) {
        TundrelOscillator& os = ob[o];
        const float h = os.increment;
        const float d = os.warpDepth.Tick();
        os.master += h;
        const bool wrapped = os.master >= 1.0f;
        os.master = frac(os.master);
        float hs = h;
        if (warp[o] == 2)
            hs = h + (0.5f - h) * d * d;
        else if (warp[o] == 1)
            hs = h * (1.0f + 3.0f * d);
        os.slave = wrapped ? os.master : os.slave + hs;
        os.read = frac(wrapped ? os.master : os.read + hs);
        os.modDepth.Tick();
    };

    // Unwarped oscillators' phases over frames [from, to), up to four side by side (their chains share
    // nothing, so they overlap), each frame's read phase written to the oscillator's row in `out`. With
    // the increment in [0, 1) and the phases in [0, 1) a sum of two stays below 2, where frac is a
    // subtraction of 1 at or above 1 and nothing below: the same values, with the wrap a branch that is
    // almost never taken instead of a rounding on every frame's dependency chain. Places left over run
    // a still phase into a spare row.
    alignas(16) float phaseRows[4][kRenderSpan];
    alignas(16) float spareRow[kRenderSpan];
    auto phases = [&](TundrelOscillator* const* list, float* const* out, int count, int from, int to)
        __attribute__((always_inline)) {
        float h[4], master[4], slave[4], read[4];
        float* row[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const bool used = k < count;
            h[k] = used ? list[k]->increment : 0.0f;
            master[k] = used ? list[k]->master : 0.0f;
            slave[k] = used ? list[k]->slave : 0.0f;
            read[k] = used ? list[k]->read : 0.0f;
            row[k] = used ? out[k] : spareRow;
        }
        // The four places as the lanes of one register: a frame in which no master or read phase
        // reaches 1 is three additions; in one that does, 1 is subtracted where it is reached (0
        // elsewhere, which changes nothing) and a wrapped master sets its slave and read phases. The read
        // phases go to the rows four frames at a time.
        const __m128 h4 = _mm_loadu_ps(h), one = _mm_set1_ps(1.0f);
        __m128 m4 = _mm_loadu_ps(master), s4 = _mm_loadu_ps(slave), r4 = _mm_loadu_ps(read);
        auto step = [&]() __attribute__((always_inline)) {
            m4 = _mm_add_ps(m4, h4);
            s4 = _mm_add_ps(s4, h4);
            r4 = _mm_add_ps(r4, h4);
            const __m128 wrapped = _mm_cmpge_ps(m4, one), over = _mm_cmpge_ps(r4, one);
            if (_mm_movemask_ps(_mm_or_ps(wrapped, over)) != 0) [[unlikely]] {
                m4 = _mm_sub_ps(m4, _mm_and_ps(wrapped, one));
                r4 = _mm_sub_ps(r4, _mm_and_ps(over, one));
                s4 = _mm_or_ps(_mm_and_ps(wrapped, m4), _mm_andnot_ps(wrapped, s4));
                r4 = _mm_or_ps(_mm_and_ps(wrapped, m4), _mm_andnot_ps(wrapped, r4));
            }
            return r4;
        };
        int i = from;
        for (; i + 4 <= to; i += 4) {
            const __m128 a = step();
            const __m128 b = step();
            const __m128 c = step();
            StoreFourFrames(a, b, c, step(), row, i);
        }
        for (; i < to; ++i) {
            alignas(16) float lane[4];
            _mm_store_ps(lane, step());
            for (int k = 0; k < 4; ++k)
                row[k][i] = lane[k];
        }
        _mm_storeu_ps(master, m4);
        _mm_storeu_ps(slave, s4);
        _mm_storeu_ps(read, r4);
        for (int k = 0; k < count; ++k) {
            list[k]->master = master[k];
            list[k]->slave = slave[k];
            list[k]->read = read[k];
        }
    };
    auto inRange = [](float x) { return x >= 0.0f && x < 1.0f; };
    // An oscillator's reads at the phases `phase` times level and pans added to the sums `sums` (left,
    // then right a row further), one table or two blended, four frames at a time: per frame the same
    // operations in the same order as one frame at a time.
    // `fresh`: the first share in the sums, added to zeros instead of to what they hold.
    auto sounding = [&](TundrelOscillator & os, int from, int to, const TableRead& t, const float* phase,
                        float* sums, bool fresh) __attribute__((always_inline)) {
        const float level = os.level.value, left = os.panLeft.value, right = os.panRight.value;
        const TableRead r = t;
        const __m128 level4 = _mm_set1_ps(level), left4 = _mm_set1_ps(left), right4 = _mm_set1_ps(right);
        auto run = [&](auto freshTag) __attribute__((always_inline)) {
            auto sum = [&](const float* at) {
                return decltype(freshTag)::value ? _mm_setzero_ps() : _mm_loadu_ps(at);
            };
            int i = from;
            for (; i + 4 <= to; i += 4) {
                const __m128 out = _mm_mul_ps(r.ReadWithin4(_mm_loadu_ps(phase + i)), level4);
                _mm_storeu_ps(sums + i, _mm_add_ps(sum(sums + i), _mm_mul_ps(out, left4)));
                _mm_storeu_ps(sums + kRenderSpan + i,
                              _mm_add_ps(sum(sums + kRenderSpan + i), _mm_mul_ps(out, right4)));
            }
            for (; i < to; ++i) {
                const float out = r.ReadWithin(phase[i]) * level;
                sums[i] = (decltype(freshTag)::value ? 0.0f : sums[i]) + out * left;
                sums[kRenderSpan + i] =
                    (decltype(freshTag)::value ? 0.0f : sums[kRenderSpan + i]) + out * right;
            }
        };
        if (fresh)
            run(std::true_type{});
        else
            run(std::false_type{});
    };

    float* sumL = rows;
    float* sumR = rows + kRenderSpan;
    // No oscillator modulates another: each runs through the span by itself, its share added to the
    // voice's sums in oscillator order (the same additions, in the same order, as frame by frame). One
    // at level 0 adds a zero whatever it reads (the tables hold finite values), so its table is not read.
    const bool independent = type == 0 && mode <= 4;
    if (independent) {
        // The sums start from zeros: the first share is added to zeros as it is written (the same sums
        // as clearing the rows first), and rows no share reaches are cleared at the end.
        bool summed = false;
        // Unwarped, at a constant level and pan: the phases of all such oscillators first, together,
        // then each one's table read; the depth ramps (which only modulation and warps read) move on in
        // one go. A switched-off or silent one adds only zeros: its phases move on, nothing is read.
        std::array<bool, 4> steady{}, heard{};
        TundrelOscillator* list[4];
        float* out[4];
        int listed = 0;
        for (int o = 0; o < 4; ++o) {
            const TundrelOscillator& os = ob[o];
            steady[o] = warp[o] == 0 && inRange(os.increment) && inRange(os.master) && inRange(os.read) &&
                        os.level.Steady() && os.panLeft.Steady() && os.panRight.Steady();
            if (!steady[o])
                continue;
            heard[o] = enabled[o] && os.level.value != 0.0f;
            list[listed] = &ob[o];
            out[listed++] = heard[o] ? phaseRows[o] : spareRow;
        }
        if (listed > 0)
            phases(list, out, listed, from, to);
        for (int o = 0; o < 4; ++o) {
            TundrelOscillator& os = ob[o];
            if (steady[o]) {
                if (heard[o]) {
                    sounding(os, from, to, table[o], phaseRows[o], sumL, !summed);
                    summed = true;
                }
                for (TundrelRamp* r : {&os.level, &os.panLeft, &os.panRight, &os.modDepth, &os.warpDepth})
                    r->Advance(to - from);
                continue;
            }
            for (int i = from; i < to; ++i) {
                advance(o);
                const float level = os.level.Tick();
                const float out = level == 0.0f ? 0.0f : plain(o) * level;
                sumL[i] = (summed ? sumL[i] : 0.0f) + out * os.panLeft.Tick();
                sumR[i] = (summed ? sumR[i] : 0.0f) + out * os.panRight.Tick();
            }
            summed = true;
        }
        if (!summed) {
            std::fill(sumL + from, sumL + to, 0.0f);
            std::fill(sumR + from, sumR + to, 0.0f);
        }
    }

    alignas(16) float subLeft[kRenderSpan], subRight[kRenderSpan];
    // The rest of the voice, frame by frame. A sub oscillator that plays nothing adds zeros, and so does
    // noise at level 0 (its state still moves on): the sums, which never hold -0, stay as they are.
    auto voiceFrames = [&](auto subOn, auto noiseOn) __attribute__((always_inline)) {
        for (int i = from; i < to; ++i) {
            float inL = 0.0f, inR = 0.0f;
            if (independent) {
                inL = sumL[i];
                inR = sumR[i];
            } else {
                float osc[4];
                for (int o = 0; o < 4; ++o)
                    advance(o);
                float o1 = plain(0), o2 = 0, o3 = 0, o4 = 0;
                if (type == 1 && mode <= 4) {
                    switch (mode) {
                    case 0:
                        o2 = at(1, 2 + 2 * o1 * dep(0));
                        o3 = plain(2);
                        o4 = plain(3);
                        break;
                    case 1:
                        o2 = at(1, 2 + 2 * o1 * dep(0));
                        o3 = at(2, 2 + 2 * o1 * dep(0));
                        o4 = at(3, 2 + 2 * o1 * dep(0));
                        break;
                    case 2:
                        o2 = at(1, 2 + 2 * o1 * dep(0));
                        o3 = plain(2);
                        o4 = at(3, 2 + 2 * o3 * dep(2));
                        break;
                    case 3:
                        o2 = plain(1);
                        o3 = plain(2);
                        o4 = at(3, 6 + 2 * (o1 * dep(0) + o2 * dep(1) + o3 * dep(2)));
                        break;
                    default:
                        o2 = at(1, 2 + 2 * o1 * dep(0));
                        o3 = at(2, 2 + 2 * o2 * dep(1));
                        o4 = plain(3);
                        break;
                    }
                } else if (type == 2 && mode <= 4) {
                    o2 = plain(1);
                    o3 = plain(2);
                    o4 = plain(3);
                    switch (mode) {
                    case 0:
                        o2 *= o1 * dep(0);
                        break;
                    case 1:
                        o2 *= o1 * dep(0);
                        o3 *= o1 * dep(0);
                        o4 *= o1 * dep(0);
                        break;
                    case 2:
                        o2 *= o1 * dep(0);
                        o4 *= o3 * dep(2);
                        break;
                    case 3:
                        o4 *= o1 * dep(0) * o2 * dep(1) * o3 * dep(2);
                        break;
                    default:
                        o3 *= o2 * o1 * dep(0) * dep(1);
                        break;
                    }
                } else {
                    o1 = 0.0f;
                    if (mode == 0) {
                        o3 = plain(2);
                        o4 = plain(3);
                    }
                }
                osc[0] = o1 * ob[0].level.Tick();
                osc[1] = o2 * ob[1].level.Tick();
                osc[2] = o3 * ob[2].level.Tick();
                osc[3] = o4 * ob[3].level.Tick();
                for (int o = 0; o < 4; ++o) {
                    inL += osc[o] * ob[o].panLeft.Tick();
                    inR += osc[o] * ob[o].panRight.Tick();
                }
            }
            if constexpr (subOn || noiseOn) {
                const float smoothed = noise::Step(noiseState, noiseRate, noiseCoefficient);
                float subOut[2] = {0.0f, 0.0f};
                if constexpr (subOn) {
                    subOut[0] = subLeft[i - from];
                    subOut[1] = subRight[i - from];
                }
                const float subGain = subRamp.Tick();
                const float noise = smoothed * noiseLevel;
                inL += subOut[0] * subGain + noise;
                inR += subOut[1] * subGain + noise;
            }
            rows[i] = inL;
            rows[kRenderSpan + i] = inR;
        }
    };
    const bool subOn = !sub_.isSilent(slot), noiseOn = noiseLevel != 0.0f;
    if (subOn)
        sub_.process(slot, subLeft, subRight, to - from);
    if (subOn && noiseOn)
        voiceFrames(std::true_type{}, std::true_type{});
    else if (subOn)
        voiceFrames(std::true_type{}, std::false_type{});
    else if (noiseOn)
        voiceFrames(std::false_type{}, std::true_type{});
    else {
        // Nothing adds to the oscillators' sums: the noise and the sub oscillator's gain only move on.
        noise::Skip(noiseState, noiseRate, noiseCoefficient, to - from);
        subRamp.Advance(to - from);
        if (!independent)
            voiceFrames(std::false_type{}, std::false_type{});
    }
    // The filter's coefficients and the amplifier, frame by frame: with fewer than four voices the span's
    // filter pass would filter this one by itself, so when every frame before `from` has been filtered it
    // is filtered here, the ramps ticking beside the filter; else into their rows for the filter pass. A
    // voice not heard leaves zeros in its rows, which adds nothing to the mix.
    if (filterOn && activeCount_ < 4 && filterCursor_[slot] == from) {
        filter::VoiceTicking(v.filter, spanFilterType_, {&cutoff, &damping, &inputGain, &ampRamp},
                             rows + from, rows + kRenderSpan + from, to - from);
        filterCursor_[slot] = to;
    } else if (filterOn) {
        TickRampRows<kRenderSpan>({&cutoff, &damping, &inputGain, &ampRamp},
                                  {rows + 2 * kRenderSpan + from, rows + 3 * kRenderSpan + from,
                                   rows + 4 * kRenderSpan + from, rows + 5 * kRenderSpan + from},
                                  to - from);
    } else {
        for (TundrelRamp* r : {&cutoff, &damping, &inputGain, &ampRamp})
            r->Advance(to - from);
        std::fill(rows + from, rows + to, 0.0f);
        std::fill(rows + kRenderSpan + from, rows + kRenderSpan + to, 0.0f);
    }
    copyOscillators(v.osc, ob);
    v.cutoff = cutoff;
    v.damping = damping;
    v.inputGain = inputGain;
    v.amp = ampRamp;
    v.sub = subRamp;
    v.noisePhase = noiseState.phase;
    v.noiseHeld = noiseState.held;
    v.noiseSmoothed = noiseState.smoothed;
    v.noiseRegister = noiseState.reg;
}

// ---- Status -----------------------------------------------------------------------------------------

void TundrelTG::IOControl(const std::uint32_t* selector, float* result) const {
    if (selector == nullptr || result == nullptr)
        return;
    const TundrelVoice& v = voices_[recent_];
    switch (*selector) {
    case 0:
    case 1: {
        const int slot = v.active ? v.mgSlot[*selector] : freeRunningSlot_[*selector];
        *result = static_cast<float>(std::max(modulations_[slot].currentStep, 0) % kSteps);
        break;
    }
    case 2:
        *result = heldCount_ > 0 ? static_cast<float>(arp_.programStep) : 0.0f;
        break;
    case 3:
        *result = CParameter::RegulateFromInt(bendPosition_, 16384, 0);
        break;
    case 4:
        *result = modWheel_;
        break;
    case 5:
        *result = sub_.getVoiceLocation(recent_);
        break;
    default:
        break;
    }
}

} // namespace vesk::bramel::plugin::va
