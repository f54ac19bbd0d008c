// vesk::bramel::plugin::QTG::QTGVst: the sound processor of the sample-based instruments. Owns the tone
// generator(s), one insert slot per tone generator and the "Mod Fx" and "Ambi Fx" master slots; keeps the
// whole editable state as one all-data record, exposes it as 294 normalised parameters, gates MIDI,
// renders tone generator -> insert -> level ramp -> "Mod Fx" -> "Ambi Fx" and loads all-data chunks.
// Not thread-safe: the owner serialises every call (parameters, MIDI, chunk loads, rendering).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "effects/framework/OrvaneMultiEffect.h"
#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/vst/AllDataChunk.h"
#include "tonegen/qtg/vst/QTGAllParam.h"
#include "tonegen/qtg/vst/QTGParameterDescriptor.h"

namespace vesk::bramel::plugin::QTG {

namespace VstParam {
inline constexpr int kCount = 294;
inline constexpr int kTimbreBFirst = 82;
inline constexpr int kTimbreEnd = 164;
inline constexpr int kInsertFirst = 164;
inline constexpr int kModFxFirst = 176;
inline constexpr int kAmbiFxFirst = 188;
inline constexpr int kMiscFirst = 200;
inline constexpr int kSlotParams = 12;
inline constexpr int kFirstEditIndex = 2;
inline constexpr int kEffectTypeIndex = 0;
// Groups of SetProgParameter_.
inline constexpr int kGroupTimbre = 0;
inline constexpr int kGroupInsert = 1;
inline constexpr int kGroupModFx = 2;
inline constexpr int kGroupAmbiFx = 3;
inline constexpr int kGroupMisc = 4;
} // namespace VstParam

namespace VstTiming {
inline constexpr float kDefaultSampleRate = 44100.0f;
inline constexpr float kDefaultTempo = 120.0f;
inline constexpr float kMinTempo = 20.0f;
inline constexpr float kMaxTempo = 400.0f;
inline constexpr float kLevelRampSeconds = 0.00066666666f; // 1/1500 s
inline constexpr float kFadeSeconds = 1.0f;
} // namespace VstTiming

class QTGVst {
public:
    // Makes one tone generator; the owner decides what it plays from (a null result leaves the wrapper
    // without a tone generator: state, parameters and effect slots still work).
    using TGFactory = std::function<std::unique_ptr<QTGTG>()>;

    // `timbres`: 1 (the plug-in), or 2 for a build that switches between two tone generators, each with
    // its own insert slot and level ramp (other counts are taken as the nearer of the two).
    explicit QTGVst(TGFactory makeTG, std::size_t timbres = 1);
    virtual ~QTGVst();
    QTGVst(const QTGVst&) = delete;
    QTGVst& operator=(const QTGVst&) = delete;

    void SetParameter(int index, float value);
    void ProcessMidiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int offset);
    void ProcessReplacing(float** inputs, float** outputs, int frames);
    void Resume();
    void Suspend();
    // Render thread: the sound starts afresh as after a resume (voices silent, controllers, modulators,
    // level ramps and effects from their start) with the parameters and samples it has: no parameter is
    // sent again, so no multisound is asked to load, and nothing is allocated. Nothing while suspended or
    // between tone generators.
    void Restart();
    void SetSampleRate(float hz);
    void SetHostTempo(float bpm);
    void SetMasterTune(float hz);
    void SetForcePoly(bool on);
    // Loads an all-data chunk (0x0701 or 0x0700, optionally deflated). A rejected chunk leaves the
    // wrapper as it was; the result says why.
    AllDataChunk::Result SetChunkAllData(const void* data, std::size_t length);

    // The integer of a parameter (table 0 timbre, 4 miscellaneous, 5 global) by its descriptor's kind.
    int ConvertFloatToIntValue_(int table, int index, float value) const;

    // Read access for the owner, tools and tests.
    const tagQR7AllParam& AllParam() const { return m_allParam; }
    float StoredParameter(int index) const;
    float GlobalParameter(int index) const;
    float HostTempo() const { return m_hostTempo; }
    float SampleRate() const { return m_sampleRate; }
    bool ForcePoly() const { return m_forcePoly; }
    bool HostResumed() const { return m_hostResumed; }
    int FadeState() const { return m_fadeState; }
    float LevelSquared() const { return m_levelSquared; }
    std::size_t TGCount() const { return m_tgs.size(); }
    QTGTG* TG(std::size_t i) const { return i < m_tgs.size() ? m_tgs[i].get() : nullptr; }
    effect::OrvaneMultiEffect* InsertEffect(std::size_t i) const {
        return i < m_insertEffects.size() ? m_insertEffects[i].get() : nullptr;
    }
    effect::OrvaneMultiEffect* ModEffect() const { return m_modEffect.get(); }
    effect::OrvaneMultiEffect* AmbiEffect() const { return m_ambiEffect.get(); }
    // Render thread: whether a block with no messages would only write silence and change nothing:
    // suspended with no fade, or resumed with the tone generator, its insert slot and the common
    // slots at rest, no level ramp or transition running.
    bool AtRest() const;

protected:
    struct LevelRamp {
        float target = 1.0f;
        float current = 1.0f;
        float step = 0.0f;
        std::uint32_t count = 0;
        bool ramping = false;
    };
    struct Fade {
        float target = 1.0f;
        float current = 1.0f;
        float step = 0.0f;
        std::uint32_t count = 0;
        bool active = false;
    };

    void Construct_();
    void CreateTG_();
    void InitializeParams_();
    void InitializeGlobalParams_();
    // The three program records from the descriptor defaults, and the general bytes.
    void InitializeProgramParams_();
    void InitializeTG_();
    void Resume_();
    void SetProgParameter_(int group, int index, float value);
    void FetchEffectEditParams_(std::size_t tg, int slot);
    void SynchronizeEffects_();
    void ReflectProgMiscParameter_(std::size_t tg, int index, float value);
    void RefreshAllParameters_();
    void StopAudition_();
    void ApplyChunk_(const tagQR7AllParam& loaded);
    void ValidateChunkValues_(tagQR7AllParam& record) const;
    void ProcessReplacing_(bool processing, float** outputs, int frames);
    void StartFade_();
    void SendTimbre_(QTGTG& tg, int index, float value) const;
    void SendSlotParameter_(effect::OrvaneMultiEffect* slot, int index, float value);
    void ApplyRamp_(LevelRamp& ramp, float* left, float* right, int frames);
    // One effect slot over the outputs, told when they hold +0 throughout; true when they still do.
    static bool ProcessEffect_(effect::OrvaneMultiEffect& fx, float** outputs, int frames, bool positiveZero);
    // 0 <= index < the misc group's first index.
    void SetTimbreOrEffectParameter_(int index, float value);
    void SetAssignedDestination_(int destination, float value);

    effect::OrvaneMultiEffect* Slot_(int slot) const; // 0 insert of the active TG, 1 "Mod Fx", 2 "Ambi Fx"
    std::size_t SlotOffset_(int slot) const;
    std::size_t TimbreOffset_(int index) const;
    std::size_t MiscOffset_(int index) const;
    float Misc_(int index) const { return m_allParam.Float(MiscOffset_(index)); }
    bool GlobalSwitch_(int index) const;
    template <typename F> void ForEachSlot_(F f);

    TGFactory m_makeTG;
    std::size_t m_timbreCount = 1;

    bool m_transitionMode = false;
    tagQR7AllParam m_allParam;
    float m_sampleRate = VstTiming::kDefaultSampleRate;
    float m_hostTempo = VstTiming::kDefaultTempo;
    std::vector<std::unique_ptr<QTGTG>> m_tgs;
    std::vector<std::unique_ptr<effect::OrvaneMultiEffect>> m_insertEffects;
    std::unique_ptr<effect::OrvaneMultiEffect> m_modEffect;
    std::unique_ptr<effect::OrvaneMultiEffect> m_ambiEffect;
    bool m_tgRunning[2] = {false, false};
    std::uint64_t m_activeTG = 0;
    bool m_previousTGSounding = false;
    bool m_hostResumed = true;
    bool m_processing = false;
    int m_fadeState = 1;
    std::vector<LevelRamp> m_levelRamps;
    float m_levelSquared = 1.0f;
    float m_fadeSeconds = VstTiming::kFadeSeconds;
    Fade m_fade;
    // The ringing generator's two channels while another takes over: made with the unit, never resized.
    static constexpr std::size_t kScratchFrames = 512;
    std::vector<float> m_scratch = std::vector<float>(2 * kScratchFrames);
    bool m_forcePoly = true;
};

} // namespace vesk::bramel::plugin::QTG
