#include "tonegen/va/TundrelTG.h"

#include "core/param/CParameter.h"
#include "tonegen/va/TundrelMultiSampleGenerator.h"
#include "tonegen/va/TundrelMultiSampleGeneratorHelper.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelSamplePath.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::plugin::va {
using namespace tg;

namespace {

constexpr float kPi = 3.14159265358979f;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
float clampFilter(float v) { return clampf(v, -kFilterClamp, kFilterClamp); }
float frac(float v) { return v - std::floor(v); }
float random24(std::uint32_t r) { return static_cast<float>(r & 0xFFFFFF); }

// Filter tables over a position 0..127 (see the header): cutoff as a coefficient rising a semitone per
// step and bending toward 1, damping and input gain through their anchor rows.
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
        for (int i = 0; i < 128; ++i) {
            const float a = 0.001167f * std::exp2(i / 12.0f);
            cutoff[i] = a / std::pow(1.0f + a * a * a * a, 0.25f);
        }
        cutoff[128] = 0.0f;
        static const float dampingAnchors[][2] = {{0, 0.0f},        {8, 0.11456f},   {40, 0.50315f},
                                                  {88, 0.87699f},   {120, 0.98686f}, {127, 0.996032f}};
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
    case 0: return 2.0f * std::fabs(k / 1024.0f - 1.0f) - 1.0f;
    case 1: return 1.0f - k / 1024.0f;
    case 2: return k / 2048.0f <= 0.5f ? -1.0f : 1.0f;
    case 3: return k / 2048.0f <= 0.25f ? -1.0f / 3.0f : 1.0f;
    case 4: return std::sin(x);
    case 5: return (std::sin(1.25f * x) + std::sin(x) + std::sin(1.5f * x)) * (0.5f - 0.5f * std::cos(x));
    default: return 0.0f;
    }
}

} // namespace

TundrelTG::TundrelTG() : sub_(44100.0f, 10.0f), counter_(OrvaneSharedVoiceCounter::GetInstance()) {
    events_.reserve(kEventCapacity);
    dueEvents_.reserve(kEventCapacity);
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
            for (float& s : cycle) s /= peak;
        }
        auto generator = std::make_shared<const TundrelMultiSampleGenerator>(helper, cycle.data(), kWaveCycle);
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
    static const std::pair<float, int> kSmall[] = {{1, 4}, {3, 8}, {1, 2}, {3, 4}, {1, 1}, {3, 2}, {2, 1}, {3, 1}};
    index = std::clamp(index, 0, 28);
    if (index < 8) {
        return {kSmall[index].first / kSmall[index].second, kSmall[index].second};
    }
    return {static_cast<float>(index - 4), 1};
}

float TundrelTG::FilterCutoffTable(int i) const { return filterTables().cutoff[std::clamp(i, 0, 128)]; }
float TundrelTG::FilterDampingTable(int i) const { return filterTables().damping[std::clamp(i, 0, 127)]; }
float TundrelTG::FilterInputGainTable(int i) const { return filterTables().inputGain[std::clamp(i, 0, 127)]; }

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
    case kArpSwitch: arpOn_ = c >= 0.5f; break;
    case kArpSpeed: UpdateArpSpeed_(); break;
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
    case kMidiModWheel: modWheel_ = x; break;
    case kMidiDamper: ProcessEvent_({clock_, TundrelEvent::Damper, static_cast<std::int32_t>(c), 0}); break;
    case kSubSwitch: sub_.setMute(c >= 0.5f ? 0 : 1); break;
    case kSubLoopOn: sub_.setLoopSwitch(c >= 0.5f); break;
    case kSubSnapOn: sub_.setLoopZeroCrossFitSwitch(c >= 0.5f); break;
    case kSubReverse: sub_.setDirection(c >= 0.5f ? 1 : 0); break;
    case kSubFade: sub_.setFade(x); break;
    case kSubSample:
        // An empty path (no such folder or file) unloads the previous sample: the sub oscillator falls
        // silent rather than keep playing a sample the parameter no longer names.
        sub_.loadSampleAsAsync(GetSubOscWavePath());
        break;
    default: break;
    }
}

std::string TundrelTG::GetSubOscWavePath() const {
    const int file = CParameter::Quantize(raw_[kSubSample], 32768, 0);
    const int source = CParameter::Quantize(raw_[kSubSource], 32767, 0);
    const int folder = CParameter::Quantize(raw_[kSubFolder], 32768, 0);
    return TundrelSamplePath(file, source, folder);
}

void TundrelTG::SetSampleRate(float hz) {
    RebaseClock_();
    sampleRate_ = hz;
    sub_.setSampleRate(hz);
}

void TundrelTG::SetOverSamplingRate(float factor) {
    RebaseClock_();
    oversampling_ = factor;
}

void TundrelTG::RebaseClock_() {
    clockBase_ = clock_;
    clockSamples_ = 0;
}

std::uint64_t TundrelTG::TimeOfSample_(std::uint64_t sample) const {
    return clockBase_ + static_cast<std::uint64_t>(static_cast<double>(sample) * 1e6 /
                                                   (static_cast<double>(oversampling_) * sampleRate_));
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
    case 0x80: queue(TundrelEvent::NoteOff, note, 0); break;
    case 0x90: queue(data2 > 0 ? TundrelEvent::NoteOn : TundrelEvent::NoteOff, note, data2); break;
    case 0xB0:
        switch (data1) {
        case 1: modWheel_ = data2 / 127.0f; break;
        case 64: queue(TundrelEvent::Damper, data2, 0); break;
        case 120:
            for (int i = activeCount_ - 1; i >= 0; --i) DeallocateVoice_(active_[i]);
            break;
        case 121:
            SetDamper_(false);
            bendPosition_ = 8192;
            bendAmount_ = 0.0f;
            modWheel_ = 0.0f;
            break;
        case 123: case 124: case 125: case 126: case 127: AllSlotsNoteOff_(); break;
        default: break;
        }
        break;
    case 0xD0: pressure_ = data1 / 127.0f; break;
    case 0xE0: {
        const int v = std::clamp(data2, 0, 127) * 128 + std::clamp(data1, 0, 127);
        bendPosition_ = v;
        bendAmount_ = TundrelParameterMap::PitchBendAmount(v);
        break;
    }
    default: break;
    }
}

void TundrelTG::SetDamper_(bool down) {
    const bool wasDown = damper_;
    damper_ = down;
    if (wasDown && !down) {
        for (auto& v : voices_) {
            if (v.damperHeld) {
                v.damperHeld = false;
                for (auto& e : v.eg) e.state = kEgRelease;
            }
        }
    }
}

void TundrelTG::ProcessEvent_(const TundrelEvent& e) {
    switch (e.kind) {
    case TundrelEvent::Damper: SetDamper_(e.value > 63); break;
    case TundrelEvent::NoteOff: NoteOffEvent_(e.value, e.time); break;
    default: NoteOnNow_(e.value, e.velocity, e.time); break;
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
        for (auto& e : v.eg) e.state = kEgRelease;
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
        if (monoStack_[i].first != note) monoStack_[kept++] = monoStack_[i];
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
    TundrelVoice& v = voices_[slot];
    float copiedAmp = 0.0f;
    if (mono) {
        for (int i = 0; i < activeCount_; ++i) voices_[active_[i]].eg[kAmpEg].state = kEgDamp;
        if (slot != recent_) {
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
    for (auto& e : v.eg) e = TundrelEnvelope{};
    if (mono) v.eg[kAmpEg].level = copiedAmp;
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
    UpdateVoiceModulation_(v);
    recent_ = slot;
    sub_.triggerOn(slot, v.midiVelocity);
}

int TundrelTG::AllocateVoice_() {
    const int budget = std::min(OrvaneSharedVoiceCounter::GetMaxVoice() / 4, static_cast<int>(conv_[kVoiceCountParam]));
    const auto used = static_cast<std::int64_t>(counter_->GetVoiceCount() / kVoiceUnits);
    if (used < budget || activeCount_ == 0) {
        for (int i = 0; i < kVoiceCount; ++i) {
            if (!voices_[i].active) return i;
        }
    }
    int chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (int i = 0; i < activeCount_; ++i) {
            const int s = active_[i];
            const TundrelVoice& v = voices_[s];
            const int state = v.eg[kAmpEg].state;
            if (pass == 0 && state != kEgRelease && state != kEgDamp) continue;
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
    TundrelVoice& v = voices_[slot];
    if (v.active) {
        int pos = 0;
        while (pos < activeCount_ && active_[pos] != slot) ++pos;
        for (; pos + 1 < activeCount_; ++pos) active_[pos] = active_[pos + 1];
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

void TundrelTG::Resume() { ResetCommon_(); }

void TundrelTG::Suspend() {
    ResetCommon_();
    arp_.gate = false;
    heldCount_ = 0;
    heldVelocity_.fill(0);
}

float TundrelTG::Glide_(float value, float target) const {
    const float p = raw_[kPortamento];
    const float k = std::min(0.0015f * 4545454.5f / (2000000.0f * p * p + 0.001f), 1.0f);
    return value + k * (target - value);
}

// ---- Rendering --------------------------------------------------------------------------------------

void TundrelTG::ProcessReplacing(float**, float** outputs, std::uint32_t frames) {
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
    float* left = outputs[0];
    float* right = outputs[1];
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint64_t c = TimeOfSample_(clockSamples_ + i);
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
            if (!v.pendingFirstUpdate && c < v.lastUpdate + kControlTicks) continue;
            v.lastUpdate = c;
            v.glidePitch = Glide_(v.glidePitch, static_cast<float>(v.note));
            const auto& amp = v.eg[kAmpEg];
            if ((amp.state == kEgRelease || amp.state == kEgDamp) && amp.level < kSilentLevel) {
                finished[finishedCount++] = s;
                continue;
            }
            UpdateVoice_(s, c);
        }
        for (int f = 0; f < finishedCount; ++f) DeallocateVoice_(finished[f]);
        if (c >= lastGlideUpdate_ + kControlTicks) {
            glideNote_ = Glide_(glideNote_, glideTarget_);
            lastGlideUpdate_ = c;
        }
        if (arpOn_) ProcessArpeggiator_(c);
        float l = 0.0f, r = 0.0f;
        for (int a = 0; a < activeCount_; ++a) ProcessSignal_(active_[a], l, r);
        left[i] = l;
        right[i] = r;
    }
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(next));
    clockSamples_ += frames;
    clock_ = TimeOfSample_(clockSamples_);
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
            if (e.counter >= 1.0f) { e.state = kEgAttack; e.counter = 0.0f; }
            break;
        }
        case kEgAttack: {
            const float a = sum(raw_[base], dest);
            e.level += d * (1.3f - e.level) / (12.999f * a * a * a * a + 0.001f);
            if (e.level >= 1.0f) { e.level = 1.0f; e.state = kEgDecay; }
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
        case kEgDamp: e.level *= 1.0f - 499.99997f * d; break;
        default: break;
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

void TundrelTG::ComputeTargets_(TundrelVoice& v, int slot) {
    const int n = ControlSamples_();
    const bool first = v.pendingFirstUpdate;
    const float engineRate = oversampling_ * sampleRate_;
    const float base = v.glidePitch + conv_[kTranspose] + conv_[kFineTune] + Dest_(v, kDestFineTune) +
                       48.0f * Dest_(v, kDestPitch) +
                       bendAmount_ * std::trunc(24.0f * raw_[kPitchbendRange] + 0.5f);
    const float detuneAmount = clampf(conv_[kVcoDetune] + Dest_(v, kDestDetune), 0.0f, 1.0f);
    const float spread = clampf(raw_[kVcoSpread] + Dest_(v, kDestSpread), 0.0f, 1.0f);
    for (int o = 0; o < 4; ++o) {
        TundrelOscillator& osc = v.osc[o];
        const int p = kVcoFirst + o * kVcoRows;
        const float ratio =
            GetVcoFreqRatio(CParameter::Quantize(raw_[p + 2] + Dest_(v, kDestRatio + o), 29, 0)).first;
        const float coarse = clampf(conv_[p + 4] + Dest_(v, kDestCoarse + o), -1.0f, 1.0f) * 24.0f;
        const float tune = clampf(conv_[p + 3] + Dest_(v, kDestTune + o), -1.0f, 1.0f);
        const float detune = 2.0f * clampf(conv_[p + 5] + Dest_(v, kDestDPitch + o), -1.0f, 1.0f) * detuneAmount;
        const float analog = 0.5f * conv_[kVcoAnalog] * v.random[o];
        const float j = clampf(base + 12.0f * std::log2(ratio) + coarse + tune + detune + analog, 0.0f, 127.0f);
        osc.note = j;
        osc.increment = std::exp2(j / 12.0f - 5.75f) * masterTune_ / engineRate;
        const float level = clampf(raw_[p + 7] + Dest_(v, kDestLevel + o), 0.0f, 1.0f);
        const float pan = clampf(conv_[p + 6] + Dest_(v, kDestDPan + o), -1.0f, 1.0f);
        const float depth = clampf(raw_[p + 8] + Dest_(v, kDestModDepth + o), 0.0f, 1.0f);
        const float warp = clampf(raw_[kWarpDepthFirst + o] + Dest_(v, kDestWarpDepth + o), 0.0f, 1.0f);
        if (first) {
            osc.level.Jump(level * level);
            osc.panLeft.Jump(0.5f - 0.5f * spread * pan);
            osc.panRight.Jump(0.5f + 0.5f * spread * pan);
            const float u = random24(Random_()) / 16777216.0f;
            osc.master = osc.read = osc.slave = frac(raw_[kPhaseFirst + o] + raw_[kPhaseRandFirst + o] * u);
        } else {
            osc.level.Linear(level * level, n);
            osc.panLeft.Linear(0.5f - 0.5f * spread * pan, n);
            osc.panRight.Linear(0.5f + 0.5f * spread * pan, n);
        }
        osc.modDepth.Linear(depth, n);
        osc.warpDepth.Quarter(warp, n);
    }
    // Noise.
    const float bit = clampf(raw_[kNoiseBit] + Dest_(v, kDestNoiseBit), 0.0f, 1.0f);
    const float cut = clampf(raw_[kNoiseCutoff] + Dest_(v, kDestNoiseCutoff), 0.0f, 1.0f);
    const float nl = clampf(raw_[kNoiseLevel] + Dest_(v, kDestNoiseLevel), 0.0f, 1.0f);
    v.noiseRate = 0.01f + 0.99f * bit * bit;
    v.noiseCoefficient = 0.001f + 0.999f * cut * cut;
    v.noiseLevel = nl * nl;
    // Filter.
    const float kp = clampf((v.glidePitch + conv_[kTranspose] + conv_[kFineTune]) * 2.0f / 127.0f - 120.0f / 127.0f,
                            -1.0f, 1.0f);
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
    const float cents = 100.0f * (base + 24.0f * clampf(Dest_(v, kDestSubPitch), -1.0f, 1.0f) + conv_[kSubSemi]) - 6000.0f;
    sub_.setTransposeImmediately(slot, static_cast<int>(cents));
    ApplySubSettings_();
    (void)engineRate;
}

void TundrelTG::ApplySubSettings_() {
    const TundrelVoice& v = voices_[recent_];
    sub_.setStart(clampf(raw_[kSubStart] + Dest_(v, kDestSubStart), 0.0f, 0.9999f));
    sub_.setLength(clampf(raw_[kSubLength] + Dest_(v, kDestSubLength), 0.0001f, 1.0f));
    sub_.setLoopStart(clampf(raw_[kSubLoopStart] + Dest_(v, kDestSubLoopStart), 0.0f, 0.9999f));
}

float TundrelTG::ReadTable_(const TundrelVoice& v, int o, float phase) const {
    const WaveSet& set = waveSets_[static_cast<int>(conv_[kVcoFirst + o * kVcoRows + 1])];
    const float a = v.osc[o].note + 1.0f;
    const int b = static_cast<int>(a);
    const int i1 = std::min(b, 127);
    const int i2 = std::min(b, 126) + 1;
    auto read = [&](int t) {
        const float n = set.length[t];
        const float pos = frac(phase) * n;
        int k = static_cast<int>(pos);
        if (k >= static_cast<int>(n)) k = static_cast<int>(n) - 1;
        const float* d = set.data[t];
        return d[k] + (pos - k) * (d[k + 1] - d[k]);
    };
    const float x1 = read(i1);
    if (i2 == i1) return x1;
    return x1 + (a - i1) * (read(i2) - x1);
}

float TundrelTG::ProcessSingleVco_(const TundrelVoice& v, int o, float phase, int warp) const {
    if ((enableMask_ & (1u << o)) == 0) return 0.0f;
    float value = ReadTable_(v, o, phase);
    if (warp == 2 && v.osc[o].slave >= 1.0f) return 0.0f;
    if (warp == 3) {
        const float d = 1.0f - v.osc[o].warpDepth.value;
        const float f = 1.0f + 255.0f * d * d * d;
        value = clampf(std::ceil(f * value) / f, -1.0f, 1.0f);
    }
    return value;
}

void TundrelTG::ProcessVco_(TundrelVoice& v, float* out) {
    std::array<int, 4> warp{};
    for (int o = 0; o < 4; ++o) {
        TundrelOscillator& osc = v.osc[o];
        warp[o] = static_cast<int>(conv_[kWarpFirst + o]);
        const float h = osc.increment;
        const float d = osc.warpDepth.Tick();
        osc.master += h;
        const bool wrapped = osc.master >= 1.0f;
        osc.master = frac(osc.master);
        float hs = h;
        if (warp[o] == 2) hs = h + (0.5f - h) * d * d;
        else if (warp[o] == 1) hs = h * (1.0f + 3.0f * d);
        osc.slave = wrapped ? osc.master : osc.slave + hs;
        osc.read = frac(wrapped ? osc.master : osc.read + hs);
        osc.modDepth.Tick();
    }
    const int type = static_cast<int>(conv_[kVcoModType]);
    const int mode = static_cast<int>(conv_[kVcoModMode]);
    auto plain = [&](int o) { return ProcessSingleVco_(v, o, v.osc[o].read, warp[o]); };
    auto at = [&](int o, float offset) { return ProcessSingleVco_(v, o, frac(v.osc[o].read + offset), warp[o]); };
    auto dep = [&](int o) { return v.osc[o].modDepth.value; };
    float o1 = plain(0), o2 = 0, o3 = 0, o4 = 0;
    if (type == 0 && mode <= 4) {
        o2 = plain(1); o3 = plain(2); o4 = plain(3);
    } else if (type == 1 && mode <= 4) {
        switch (mode) {
        case 0: o2 = at(1, 2 + 2 * o1 * dep(0)); o3 = plain(2); o4 = plain(3); break;
        case 1: o2 = at(1, 2 + 2 * o1 * dep(0)); o3 = at(2, 2 + 2 * o1 * dep(0)); o4 = at(3, 2 + 2 * o1 * dep(0)); break;
        case 2: o2 = at(1, 2 + 2 * o1 * dep(0)); o3 = plain(2); o4 = at(3, 2 + 2 * o3 * dep(2)); break;
        case 3: o2 = plain(1); o3 = plain(2); o4 = at(3, 6 + 2 * (o1 * dep(0) + o2 * dep(1) + o3 * dep(2))); break;
        default: o2 = at(1, 2 + 2 * o1 * dep(0)); o3 = at(2, 2 + 2 * o2 * dep(1)); o4 = plain(3); break;
        }
    } else if (type == 2 && mode <= 4) {
        o2 = plain(1); o3 = plain(2); o4 = plain(3);
        switch (mode) {
        case 0: o2 *= o1 * dep(0); break;
        case 1: o2 *= o1 * dep(0); o3 *= o1 * dep(0); o4 *= o1 * dep(0); break;
        case 2: o2 *= o1 * dep(0); o4 *= o3 * dep(2); break;
        case 3: o4 *= o1 * dep(0) * o2 * dep(1) * o3 * dep(2); break;
        default: o3 *= o2 * o1 * dep(0) * dep(1); break;
        }
    } else {
        o1 = 0.0f;
        if (mode == 0) { o3 = plain(2); o4 = plain(3); }
    }
    out[0] = o1 * v.osc[0].level.Tick();
    out[1] = o2 * v.osc[1].level.Tick();
    out[2] = o3 * v.osc[2].level.Tick();
    out[3] = o4 * v.osc[3].level.Tick();
}

float TundrelTG::ProcessSignal_(int slot, float& left, float& right) {
    TundrelVoice& v = voices_[slot];
    float osc[4];
    ProcessVco_(v, osc);
    float inL = 0.0f, inR = 0.0f;
    for (int o = 0; o < 4; ++o) {
        inL += osc[o] * v.osc[o].panLeft.Tick();
        inR += osc[o] * v.osc[o].panRight.Tick();
    }
    // Noise.
    v.noisePhase += v.noiseRate;
    const bool b = (v.noiseRegister >> 30) & 1u;
    v.noiseRegister = (v.noiseRegister << 1) ^ (b ? 0u : 0x20C9u);
    if (v.noisePhase >= 1.0f) {
        v.noisePhase = frac(v.noisePhase);
        v.noiseHeld = b ? -0.5f : 0.5f;
    }
    v.noiseSmoothed += v.noiseCoefficient * (v.noiseHeld - v.noiseSmoothed);
    const float noise = v.noiseSmoothed * v.noiseLevel;
    float subOut[2] = {0.0f, 0.0f};
    sub_.process(slot, subOut);
    const float subGain = v.sub.Tick();
    inL += subOut[0] * subGain + noise;
    inR += subOut[1] * subGain + noise;
    const float phi = v.cutoff.Tick(), delta = v.damping.Tick(), gin = v.inputGain.Tick();
    const float amp = v.amp.Tick();
    const int type = static_cast<int>(conv_[kFilterType]);
    if (conv_[kFilterMode] != 0.0f) return 0.0f;
    const float in[2] = {inL, inR};
    float outs[2];
    const float f = std::min(2.6664f * phi, 1.0f);
    const float g = (1.0f - f) + phi * std::max(0.5f - phi, 0.0f);
    for (int ch = 0; ch < 2; ++ch) {
        TundrelFilterChannel& s = v.filter[ch];
        s.hp = clampFilter(gin * in[ch] - s.lp - 2.0f * delta * s.bp);
        s.bp = clampFilter(s.bp + 2.0f * phi * s.hp);
        s.lp = clampFilter(s.lp + 2.0f * phi * s.bp);
        s.p1 = clampFilter(f * s.lp + g * s.p1);
        s.p2 = clampFilter(f * s.p1 + g * s.p2);
        switch (type) {
        case 0: outs[ch] = s.hp; break;
        case 1: outs[ch] = s.bp; break;
        case 2: outs[ch] = s.lp; break;
        case 3: outs[ch] = s.p2; break;
        default: outs[ch] = 0.0f; break;
        }
    }
    left += outs[0] * amp;
    right += outs[1] * amp;
    return 0.0f;
}

// ---- Status -----------------------------------------------------------------------------------------

void TundrelTG::IOControl(const std::uint32_t* selector, float* result) const {
    if (selector == nullptr || result == nullptr) return;
    const TundrelVoice& v = voices_[recent_];
    switch (*selector) {
    case 0: case 1: {
        const int slot = v.active ? v.mgSlot[*selector] : freeRunningSlot_[*selector];
        *result = static_cast<float>(std::max(modulations_[slot].currentStep, 0) % kSteps);
        break;
    }
    case 2: *result = heldCount_ > 0 ? static_cast<float>(arp_.programStep) : 0.0f; break;
    case 3: *result = CParameter::RegulateFromInt(bendPosition_, 16384, 0); break;
    case 4: *result = modWheel_; break;
    case 5: *result = sub_.getVoiceLocation(recent_); break;
    default: break;
    }
}

} // namespace vesk::bramel::plugin::va
