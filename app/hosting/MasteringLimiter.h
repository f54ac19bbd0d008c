// The master track's stereo look-ahead peak limiter. The signal is delayed by 64 samples; the gain
// that brings the loudest sample of the last 64 to full scale (never more than the threshold's gain)
// is released exponentially, smoothed with a 64-tap raised-cosine window kept as running integer
// sums, and applied to the delayed signal. Wet (limited, scaled by the output ceiling) and dry
// (delayed) parts are mixed at the output. Time constants are fixed for 44,100 Hz.
//
// Render thread: Process, Reset, SetParameter, SetMidiMessages. GetChunk/SetChunk where the owner
// saves or loads state. All memory is allocated at construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/hosting/AppEffectSupport.h"
#include "app/hosting/EffectParameterInfo.h"

namespace vesk::effect {

class MasteringLimiter {
public:
    enum Parameter : std::int32_t {
        kThreshold = 0,
        kOutCeiling,
        kRelease,
        kWetLevel,
        kDryLevel,
        kNumParameters
    };

    static constexpr std::size_t kDelaySize = 32768; // per channel, a power of two
    static constexpr std::uint32_t kDelayMask = kDelaySize - 1;
    static constexpr std::int32_t kLookAhead = 64; // samples
    static constexpr std::int32_t kWindow = 64;    // peak window and smoothing window
    static constexpr std::size_t kChunkSize = appfx::kChunkBytes;

    MasteringLimiter();

    std::int32_t GetNumParameters() const { return kNumParameters; }
    // The row of the parameter table; an index of 5 or more gives the row "INVALID", 0, 0, 0.
    const EffectParameterInfo* GetParameterInfo(std::int32_t index) const;
    // Stores the value (WetLevel masked to 7 bits) and recomputes every derived value; returns the
    // stored value. Indices outside 0..4 do nothing and return 0.
    std::int32_t SetParameter(std::int32_t index, std::int32_t value);
    std::int32_t GetParameter(std::int32_t index) const;
    // "-12dB", "1ms", decimal levels; empty for other indices.
    std::string FormatParameter(std::int32_t index, std::int32_t value) const;

    void WriteChunk(std::uint8_t* out) const;
    // Takes the five values of a 64-byte chunk of version 0x1000, each clamped to its row's range;
    // any other chunk is refused (false) and nothing changes.
    bool SetChunk(const std::uint8_t* chunk, std::size_t size);

    // Silences the signal path and sets the gain to the threshold's gain.
    void Reset();
    // The block's timed messages (sample offsets); F4 03 or FA 03 resets at its sample.
    void SetMidiMessages(const morv::MidiMessage* first, std::size_t count) {
        pending_.replace(first, count);
    }
    // Renders `frames` stereo samples; inputs and outputs may be the same buffers.
    void Process(float* const* inputs, float* const* outputs, std::uint32_t frames);

    // Read-outs for tests and meters.
    float ReleaseCoefficient() const { return releaseCoefficient_; }
    float ThresholdTarget() const { return thresholdTarget_; }
    float CeilingTarget() const { return ceilingTarget_; }
    float WetTarget() const { return wetTarget_; }
    float DryTarget() const { return dryTarget_; }
    float SmoothedWet() const { return wetSmoothed_; }
    float PreviousGain() const { return previousGain_; }

private:
    void updateDerived_();
    std::int32_t gainWord_(float gain) const;

    std::array<std::int32_t, kNumParameters> values_{};
    std::vector<float> delayLeft_, delayRight_;
    std::uint32_t writeIndex_ = 0;
    std::array<float, 2 * kWindow> peakTree_{}; // leaves at 64..127, root at 1
    std::int32_t leafIndex_ = 0;
    std::array<std::int32_t, kWindow + 1> cosine_{}, sine_{}; // with a guard entry each
    std::int32_t phase_ = 0;
    std::int32_t cosineSum_ = 0, sineSum_ = 0, gainSum_ = 0; // wrap as 32-bit two's complement
    std::array<std::int32_t, kWindow> cosineRing_{}, sineRing_{}, gainRing_{};
    std::int32_t ringIndex_ = 0;
    float previousGain_ = 0.0f;
    float releaseCoefficient_ = 0.0f;
    float thresholdTarget_ = 1.0f, ceilingTarget_ = 1.0f, wetTarget_ = 0.0f, dryTarget_ = 0.0f;
    float thresholdSmoothed_ = 1.0f, ceilingSmoothed_ = 1.0f, wetSmoothed_ = 0.0f, drySmoothed_ = 0.0f;
    appfx::PendingMessages pending_;
};

} // namespace vesk::effect
