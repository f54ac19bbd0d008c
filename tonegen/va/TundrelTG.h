// The virtual-analogue synthesizer engine of one timbre: MIDI and parameters in, a microsecond event
// clock, up to 32 voices of four wavetable oscillators, noise and a sample sub oscillator through a
// multimode filter and amplifier, two step MGs, sixteen patch slots and an arpeggiator; stereo out.
#pragma once

#include "core/plugin/HostValues.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "core/selvan/DunmarPCMPart.h"
#include "tonegen/va/TundrelAudioPlayer.h"
#include "tonegen/va/TundrelEvent.h"
#include "tonegen/va/TundrelModulation.h"
#include "tonegen/va/TundrelSubSampleLoader.h"
#include "tonegen/va/TundrelToneConstants.h"
#include "tonegen/va/TundrelVoice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vesk::bramel::plugin::va {

class TundrelTG {
public:
    // One wave number's tables: per note the table data (n + 1 floats) and its length n.
    struct WaveSet {
        std::array<const float*, tg::kNotes> data{};
        std::array<float, tg::kNotes> length{};
        std::vector<std::shared_ptr<TundrelAudioPlayer>> players;
    };

    TundrelTG();
    ~TundrelTG();
    TundrelTG(const TundrelTG&) = delete;
    TundrelTG& operator=(const TundrelTG&) = delete;

    void SetFloatParameter(int index, float value, int unused = 0);
    float GetFloatParameter(int index) const;
    void ProcessMidiMessage(int status, int data1, int data2, std::uint32_t sampleOffset);
    void ProcessReplacing(float** inputs, float** outputs, std::uint32_t frames);

    void SetSampleRate(float hz);
    void SetOverSamplingRate(float factor);
    // Values outside the host range are ignored (orvane::engine::Valid*): the last good one stays.
    void SetMasterTune(float hz) {
        if (orvane::engine::ValidMasterTune(hz))
            masterTune_ = hz;
    }
    void SetTempo(float bpm) {
        if (orvane::engine::ValidTempo(bpm))
            tempo_ = bpm;
    }
    float GetOverSamplingRate() const { return oversampling_; }

    void Resume();
    void Suspend();
    void AllSoundOffNow();
    bool IsVoiceActive() const { return activeCount_ > 0; }
    int ActiveVoiceCount() const { return activeCount_; }
    void IOControl(const std::uint32_t* selector, float* result) const;
    std::string GetParameterDisplay(int index) const;

    // Oscillator ratio table entry (ratio, denominator), index clamped to 0..28.
    static std::pair<float, int> GetVcoFreqRatio(int index);
    static float CalculateMGSignal(float x, int shape, float k);
    std::string GetSubOscWavePath() const;

    // Introspection for tests and the plug-in.
    const TundrelVoice& Voice(int slot) const { return voices_[slot]; }
    std::uint64_t Clock() const { return clock_; }
    const WaveSet& GetWaveSet(int wave) const { return waveSets_[wave]; }
    const vesk::selvan::DunmarPCMPart& SubPart() const { return sub_; }
    float FilterCutoffTable(int i) const;
    float FilterDampingTable(int i) const;
    float FilterInputGainTable(int i) const;

private:
    struct ArpState {
        std::uint64_t lastTime = 0;
        double position = 0.0;
        std::int32_t stepCounter = 0;
        bool gate = false;
        bool down = false;
        int lastKey = 0;
        int octave = 0;
        int programStep = 15;
    };

    void GenerateWavetable_();
    void ProcessEvent_(const TundrelEvent& e);
    void NoteOnNow_(int note, int velocity, std::uint64_t time);
    void NoteOffEvent_(int note, std::uint64_t time);
    void SingleNoteOnNow_(int note, int velocity, std::uint64_t time);
    void SingleNoteOffNow_(int note);
    void AllSlotsNoteOff_();
    void ReleaseVoicesOfNote_(int note);
    void ReleaseVoice_(TundrelVoice& v);
    void VoiceOnNow_(int note, int velocity, std::uint64_t time);
    int AllocateVoice_();
    void DeallocateVoice_(int slot);
    void SetDamper_(bool down);
    void ResetCommon_();

    void UpdateVoice_(int slot, std::uint64_t time);
    void AdvanceEnvelopes_(TundrelVoice& v);
    void ComputeTargets_(TundrelVoice& v, int slot);
    float Glide_(float value, float target) const;
    // The share of the distance a glide step covers at portamento `p`.
    static constexpr float GlideRate(float p) {
        return std::min(0.0015f * 4545454.5f / (2000000.0f * p * p + 0.001f), 1.0f);
    }
    // Voice `slot`'s frames [from, to) of the current span up to its filter: the filter's input and
    // coefficients into the slot's rows.
    void RenderVoice_(int slot, int from, int to, float* rows);
    void RenderVoiceTo_(int slot, int frame);
    void RenderAllVoicesTo_(int frame);
    void FilterVoiceTo_(int slot, int frame);
    void FilterSpan_(int frames);
    void FilterQuad_(const int* slots, int frames);
    // Rendered and filtered up to `frame`: before anything resets, copies or ends the voice.
    void FlushVoice_(int slot, int frame);
    void MixSpan_(float* left, float* right, int frames);
    // In the class, so the calls inline (an out-of-line member of a position-independent library is
    // called through the symbol table).
    float* Rows_(int slot) {
        return voiceOut_.data() + static_cast<std::size_t>(slot) * kRowCount * kRenderSpan;
    }

    int AllocateModulation_(int mg, int mode);
    void ReleaseModulation_(int slot);
    void ProcessUpdateModulations_(std::uint64_t time);
    void UpdateModulationSpeed_(int slot);
    void UpdateVoiceModulation_(TundrelVoice& v);
    // The first parameter of patch slot `p` (0..15).
    static constexpr int PatchBase(int p) {
        return p < 8 ? tg::kPatchFirstA + tg::kPatchRows * p : tg::kPatchFirstB + tg::kPatchRows * (p - 8);
    }
    // Takes the source, control and destination of the patch slot that parameter `index` belongs to, if any.
    void UpdatePatchRoute_(int index);
    float CalculateVirtualPatchSignal_(const TundrelVoice& v, int source) const;
    void UpdateMGActiveStep_(int mg);
    void UpdateArpActiveStep_();
    void UpdateArpSpeed_();
    void ProcessArpeggiator_(std::uint64_t time);
    void ArpPlayStep_(std::uint64_t time);
    void ArpVoiceOn_(int key, std::uint64_t time);
    void RestartArp_(std::uint64_t time);
    void ApplySubSettings_(const TundrelVoice& v);

    // Frames a voice renders in one go at most between two mixes.
    static constexpr int kRenderSpan = 256;
    // Rows per slot: left and right (filter input, then the voice's output), cutoff, damping, input
    // gain and amplifier.
    static constexpr int kRowCount = 6;

    // Event-clock time of the engine sample `sample` samples after the last clock rebase.
    std::uint64_t TimeOfSample_(std::uint64_t sample) const;
    // The earliest time at which the next event (index `nextEvent`), a modulation's or a voice's control
    // update or the glide step is due; 0 when one is due at once.
    std::uint64_t NextDue_(std::size_t nextEvent) const;
    // The last frame of the span starting at block frame `start` (of `frames`) before the first frame
    // after `frame` whose time reaches `due`; `frame` itself when the next one does.
    int LastQuietFrame_(std::uint64_t due, std::uint32_t start, int frame, int frames) const;
    void RebaseClock_();
    // Takes the engine rate's reciprocal after oversampling_ or sampleRate_ changed.
    void TakeRate_();

    float Raw_(int index) const { return raw_[index]; }
    float Conv_(int index) const { return conv_[index]; }
    float Dest_(const TundrelVoice& v, int d) const { return v.destination[d]; }
    std::uint32_t Random_() { return static_cast<std::uint32_t>(rng_()); }
    int ControlSamples_() const;

    std::mt19937 rng_{tg::kRandomSeed};
    float sampleRate_ = 44100.0f;
    float masterTune_ = 440.0f;
    float tempo_ = 120.0f;
    float oversampling_ = 1.0f;
    // The event clock in microseconds is derived from the count of engine samples rendered since the
    // engine rate last changed, so block sizes never add rounding drift to note and step times.
    std::uint64_t clock_ = 0;
    std::uint64_t clockBase_ = 0;    // microseconds at the last rebase
    std::uint64_t clockSamples_ = 0; // engine samples since the last rebase
    // The last sample TimeOfSample_ converted and its time, while the base and the rate stay.
    mutable std::pair<std::uint64_t, std::uint64_t> lastTimed_{};
    mutable bool lastTimedValid_ = false;
    double inverseRate_ = 1.0 / 44100.0;           // 1 / (oversampling_ x sampleRate_)
    double samplesPerMicrosecond_ = 44100.0 / 1e6; // the rate over 10^6, for estimates
    bool damper_ = false;
    std::array<float, tg::kParameterCount> raw_{};
    std::array<float, tg::kParameterCount> conv_{};
    int allocMode_ = tg::kPoly;
    std::uint32_t enableMask_ = 0;

    std::vector<TundrelEvent> events_;
    std::vector<TundrelEvent> dueEvents_;

    int heldCount_ = 0;
    std::array<int, tg::kNotes> heldVelocity_{};
    int lastNote_ = 60;
    int lastVelocity_ = 0;
    std::array<std::pair<int, int>, tg::kMonoStackSize> monoStack_{};
    int monoSize_ = 0;

    float glideNote_ = 60.0f;
    float glideTarget_ = 60.0f;
    float glideRate_ = GlideRate(0.0f); // of raw_[kPortamento]
    std::uint64_t lastGlideUpdate_ = 0;
    int bendPosition_ = 8192;
    float bendAmount_ = 0.0f;
    float modWheel_ = 0.0f;
    float pressure_ = 0.0f;

    std::array<TundrelVoice, tg::kVoiceCount> voices_{};
    std::array<int, tg::kVoiceCount> active_{}; // sorted slot indices
    int activeCount_ = 0;
    int recent_ = 0;

    std::array<TundrelModulation, tg::kModulationSlots> modulations_{};
    std::array<int, tg::kModulationSlots> modulationList_{};
    int modulationCount_ = 0;
    std::array<int, 2> freeRunningSlot_{};
    std::array<std::array<bool, tg::kSteps>, 2> mgActive_{};
    // Each patch slot's source, control and destination as whole numbers, as conv_ holds them.
    struct PatchRoute {
        int source = 0, control = 0, target = 0;
    };
    std::array<PatchRoute, tg::kPatchSlots> patchRoutes_{};
    std::uint32_t routedPatches_ = 0;   // bit p: slot p has a source or a control
    std::uint64_t patchGeneration_ = 1; // counts changes of the patch slots' settings

    bool arpOn_ = false;
    float arpStepsPerWhole_ = 4.0f;
    std::array<bool, tg::kSteps> arpActive_{};
    ArpState arp_;

    std::array<WaveSet, tg::kWaveNumbers> waveSets_;
    selvan::DunmarPCMPart sub_;
    // The sub oscillator's samples are found and loaded on this loader's thread, never on the render
    // thread; the part plays from what it hands over.
    TundrelSubSampleLoader subLoader_{tg::kSubMaxDurationSeconds};
    std::shared_ptr<OrvaneSharedVoiceCounter> counter_;

    // The render span: per slot its rows, how far the slot is rendered and filtered and whether its
    // rows hold anything; the control step's frame within the span; the filter's mode and type, fixed
    // for a block.
    std::vector<float> voiceOut_;
    std::array<int, tg::kVoiceCount> spanCursor_{};
    std::array<int, tg::kVoiceCount> filterCursor_{};
    bool spanFilterOn_ = true;
    int spanFilterType_ = 0;
    std::array<bool, tg::kVoiceCount> spanUsed_{};
    int spanFrame_ = 0;
    // The sub oscillator's window (start, length, loop start) last handed to it in this block.
    std::array<float, 3> subWindow_{};
    bool subWindowKnown_ = false;
};

} // namespace vesk::bramel::plugin::va
