// The app's build of the sample-based tone generator: two timbres (tone generator, insert slot and
// level ramp each) and a smooth sound transition between them on a program change, a message intake
// that takes the block's timed MIDI list, parameter descriptions and display texts for the screens, the
// program name, a writer of the all-data chunk and a reset to the descriptor defaults.
//
// Threads: SetSmoothSoundTransition on any thread (it only writes two atomic flags); SwitchTimbre,
// RouteMessages, ProcessReplacing and RefreshTimbre on the render thread; GetChunk, descriptions, texts,
// the program name and resets where the owner loads, saves or describes the plug-in (never while a
// block renders).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/midi/MidiMessage.h"
#include "core/plugin/Generator.h"
#include "tonegen/qtg/vst/QTGVst.h"

namespace vesk::bramel::plugin::QTG {

namespace AppVst {
inline constexpr std::size_t kTimbreCount = 2;
inline constexpr std::size_t kProgramNameOffset = 5312; // in the all-data record, header included
inline constexpr std::size_t kProgramNameField = 32;
inline constexpr std::size_t kProgramNameMax = 17;       // characters kept
inline constexpr std::uint32_t kChunkMagic = 0x66786220; // "fxb "
inline constexpr std::uint32_t kChunkKind = 0x51544720;  // "QTG "
inline constexpr std::size_t kBodyVersionOffset = 12292;
inline constexpr std::size_t kDeflateCapacity = 12580;
inline constexpr std::size_t kChunkBufferSlack = 16384;
inline constexpr int kReservedRow = 91; // the miscellaneous row named "reserved"
} // namespace AppVst

class AppQTGVst : public QTGVst {
public:
    static constexpr std::int32_t kNumParameters = VstParam::kCount;

    explicit AppQTGVst(TGFactory makeTG);

    // Smooth sound transition.
    void SetSmoothSoundTransition(bool on);
    void SwitchTimbre();
    void SetResumed(bool resumed);
    void RefreshTimbre(std::size_t index);
    void Resume() { SetResumed(true); }
    void Suspend() { SetResumed(false); }

    // The block: messages first, then the render (which applies a changed transition mode first).
    void RouteMessages(const std::vector<morv::MidiMessage>& messages);
    void ProcessReplacing(float** inputs, float** outputs, int frames);
    // Render thread: QTGVst::AtRest with no transition change waiting.
    bool AtRest() const {
        return m_transitionChanged.load(std::memory_order_relaxed) == 0 && QTGVst::AtRest();
    }

    float GetParameter(int index) const { return StoredParameter(index); }
    bool GetParameterDescription(int index, morv::ParameterDescription& out);
    std::string GetParameterDisplay(int index);

    std::string GetProgramName() const;
    void SetProgramName(const std::string& text);
    void ResetToDefaults();
    // The state as an all-data chunk (deflated when the compressor works). The buffer stays owned by
    // this object until the next call; null and 0 when it cannot be allocated.
    void GetChunk(const void*& data, std::size_t& size);
    float GetStatus(int selector) const;

    // Read access for tests and tools.
    bool TransitionApplied() const { return m_transitionMode; }
    bool TransitionInProgress() const { return m_previousTGSounding; }
    std::size_t CurrentTimbre() const { return static_cast<std::size_t>(m_activeTG); }
    bool TimbreActive(std::size_t i) const { return i < 2 && m_tgRunning[i]; }

private:
    void ApplyTransitionChange_();
    static bool HoldsSamples_(const QTGTG& tg, int index, float value);
    bool Routing_() const;
    void DescribeTimbre_(int index, morv::ParameterDescription& out);
    void DescribeEffect_(int index, morv::ParameterDescription& out);
    void DescribeMisc_(int row, morv::ParameterDescription& out) const;
    std::string TimbreText_(int index, float x);
    std::string MiscText_(int row, float x);
    std::string AssignedName_(int destination);
    int Multisounds_(int index);
    std::string MultisoundName_(int index, int multisound);
    effect::OrvaneMultiEffect* EffectSlotOf_(int hostIndex) const;

    std::atomic<std::uint8_t> m_transitionRequested{0};
    std::atomic<std::uint8_t> m_transitionChanged{0};
    std::vector<std::uint8_t> m_chunkBuffer;
};

} // namespace vesk::bramel::plugin::QTG
