// The last plug-in of every track: level, pan and mute on the track's stereo output (outputs 0 and 1),
// a second stereo output scaled by the send level for the effect bus (outputs 2 and 3, taken from the
// strip's input), and peaks of the main output for the level meters. Gains move toward their targets
// with a one-pole smoother per sample, so changes never click.
//
// Threads: process2 (and the parameter changes it drains) on the render thread; TakePeakLevel and
// getStatus from the meters on any thread; setChunk when the strip is created.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/plugin/Generator.h"

namespace vesk::morv {

class ChannelStrip final : public Generator<float> {
public:
    enum Parameter : std::int32_t { kLevel = 0, kPan, kSend1, kSend2, kMute, kSolo, kNumParameters };
    static constexpr std::uint32_t kChunkVersion = 0x100;
    static constexpr std::uint32_t kChunkMagic = 0x70786373; // "pxcs"
    static constexpr std::size_t kChunkSize = 32;
    static constexpr int kCurveSize = 128;

    // Starts at every parameter's default (level 0 dB, pan centre), which is also what it sounds like.
    ChannelStrip();

    std::int32_t numOutputs() const override { return 4; }
    std::int32_t numInputs() const override { return 2; }
    // Needs four output channels; with fewer, the send outputs are not written.
    void process2(ProcessDataStructure& data) override;
    std::int32_t kind() const override { return kGeneratorKindEffect; }

    std::int32_t numParameters() const override { return kNumParameters; }
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) const override;
    bool getParameterDescription(std::int32_t index, ParameterDescription& out) override;
    std::string getParameterDisplay(std::int32_t index) override;
    // Display text of an integer value of a parameter ("L63", "Center", "R01", "On", " 64", ...).
    static std::string FormatParameter(std::int32_t index, std::int32_t value);

    void setTempo(float) override {}
    void setSampleRate(float) override {} // fixed for the engine's rate
    void setMasterTune(float) override {}
    void resume() override {}
    void suspend() override {}

    void getChunk(void** data, std::uint32_t* size) override;
    // Takes a 32-byte chunk of version 0x100 and magic "pxcs"; any other chunk changes nothing.
    void setChunk(const void* data, std::uint32_t size) override;

    // Selector 0: the left peak, any other: the right; the peak read is reset to 0.
    float getStatus(std::int32_t selector) const override { return TakePeakLevel(selector == 0 ? 0 : 1); }
    // The largest absolute main output sample of the channel since the previous call, then 0.
    float TakePeakLevel(int channel) const;

    std::int32_t GetStoredValue(std::int32_t index) const;
    // Gain targets per side (tests and meters).
    float MainTarget(int side) const { return mainTarget_[static_cast<std::size_t>(side)]; }
    float SendTarget(int side) const { return sendTarget_[static_cast<std::size_t>(side)]; }

    static const std::array<float, kCurveSize>& LevelCurve();
    static const std::array<float, kCurveSize>& PanLeftCurve();
    static const std::array<float, kCurveSize>& PanRightCurve();

private:
    using Pair = std::array<float, 2>;
    void updateTargets_();

    std::array<std::int32_t, kNumParameters> values_{};
    Pair level_{1.0f, 1.0f}, pan_{1.0f, 1.0f}, send_{0.0f, 0.0f}, mute_{1.0f, 1.0f}, solo_{1.0f, 1.0f};
    Pair mainTarget_{1.0f, 1.0f}, mainSmoothed_{1.0f, 1.0f}, sendTarget_{0.0f, 0.0f},
        sendSmoothed_{0.0f, 0.0f};
    mutable std::array<std::atomic<float>, 2> peak_{};
};

// Sums the stereo pairs of its block into one stereo output ("GenericMixer"). No parameters.
class PXMixerPlugin final : public Generator<float> {
public:
    std::int32_t numOutputs() const override { return 2; }
    std::int32_t numInputs() const override { return inputCount_; }
    // Clears both outputs, then adds every input pair (2i, 2i + 1) of the block; an odd last input
    // is ignored.
    void process2(ProcessDataStructure& data) override;
    std::int32_t kind() const override { return kGeneratorKindMixer; }
    std::int32_t numParameters() const override { return 0; }
    void setParameter(std::int32_t, float) override {}
    float getParameter(std::int32_t) const override { return 0.0f; }
    // Every index: "N/A", 0, 1, 1, step 1.
    bool getParameterDescription(std::int32_t index, ParameterDescription& out) override;
    // Index 0: the input count as three digits ("000"); other indices have no text.
    std::string getParameterDisplay(std::int32_t index) override;
    void setTempo(float) override {}
    void setSampleRate(float) override {}
    void setMasterTune(float) override {}
    void resume() override {}
    void suspend() override {}
    void getChunk(void** data, std::uint32_t* size) override;
    void setChunk(const void*, std::uint32_t) override {}
    float getStatus(std::int32_t) const override { return 0.0f; }

    virtual std::string typeName() const { return "Mixer"; }

private:
    std::int32_t inputCount_ = 0;
};

} // namespace vesk::morv
