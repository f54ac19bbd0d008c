// Pieces the app's own effects share: the timed reset messages of a block, little-endian chunk words,
// and one-pole smoothing toward a target.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/hosting/AppEffectConstants.h"
#include "app/hosting/EffectParameterInfo.h"
#include "core/midi/MidiMessage.h"

namespace vesk::effect::appfx {

// The block's messages as an effect keeps them: short messages only (held inline, so copying them
// never allocates), at most the capacity reserved at construction; the rest of a block's list is
// dropped. Taken in time order as the block's samples advance.
class PendingMessages {
public:
    static constexpr std::size_t kCapacity = 128;

    PendingMessages() { messages_.reserve(kCapacity); }

    void replace(const morv::MidiMessage* first, std::size_t count) {
        messages_.clear();
        next_ = 0;
        for (std::size_t i = 0; i < count && messages_.size() < kCapacity; ++i) {
            if (first[i].size > 0 && first[i].size <= morv::MidiMessage::kInlineCapacity) {
                messages_.push_back(first[i]);
            }
        }
    }

    bool pending() const { return next_ < messages_.size(); }

    // Takes every message due at `sample` (sample offset not later than it); true when one of them
    // asks for a reset (F4 03, or FA 03).
    bool takeDue(std::uint64_t sample) {
        bool reset = false;
        while (next_ < messages_.size() && messages_[next_].timeStamp <= sample) {
            const morv::MidiMessage& m = messages_[next_++];
            if (m.size >= 2 && m.data[1] == kResetKind &&
                (m.data[0] == kInternalResetStatus || m.data[0] == kLegacyResetStatus)) {
                reset = true;
            }
        }
        return reset;
    }

private:
    std::vector<morv::MidiMessage> messages_;
    std::size_t next_ = 0;
};

inline std::int32_t readInt32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

inline void writeInt32(std::uint8_t* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 64-byte chunk of an effect: version word 0x1000, the values as 32-bit integers, zeros after.
template <std::size_t N> void writeValueChunk(std::uint8_t* out, const std::array<std::int32_t, N>& values) {
    static_assert(kChunkValuesOffset + 4 * N <= kChunkBytes);
    std::memset(out, 0, kChunkBytes);
    writeInt32(out, static_cast<std::int32_t>(kChunkVersion));
    for (std::size_t i = 0; i < N; ++i)
        writeInt32(out + kChunkValuesOffset + 4 * i, values[i]);
}

// Reads the values of such a chunk, each brought into its row's range; false (and `values` untouched)
// for a chunk of another size or version.
template <std::size_t N>
bool readValueChunk(const std::uint8_t* chunk, std::size_t size, const EffectParameterInfo (&rows)[N],
                    std::array<std::int32_t, N>& values) {
    if (chunk == nullptr || size != kChunkBytes ||
        static_cast<std::uint32_t>(readInt32(chunk)) != kChunkVersion) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        values[i] =
            std::clamp(readInt32(chunk + kChunkValuesOffset + 4 * i), rows[i].minimum, rows[i].maximum);
    }
    return true;
}

// Loads such a chunk into an effect value by value through its SetParameter; false (nothing changed)
// for a chunk of another size or version.
template <class Effect, std::size_t N>
bool loadValueChunk(Effect& effect, const std::uint8_t* chunk, std::size_t size,
                    const EffectParameterInfo (&rows)[N]) {
    std::array<std::int32_t, N> values{};
    if (!readValueChunk(chunk, size, rows, values)) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        effect.SetParameter(static_cast<std::int32_t>(i), values[i]);
    }
    return true;
}

// smoothed += kSmoothing x (target - smoothed).
inline void smoothToward(float& smoothed, float target) {
    smoothed += kSmoothing * (target - smoothed);
}

// Ends a block: a value that has all but reached its target takes it exactly.
inline void snapToTarget(float& smoothed, float target) {
    const float distance = smoothed - target;
    if (distance < kSnapDistance && distance > -kSnapDistance)
        smoothed = target;
}

inline float clampUnit(float x) {
    return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
}

} // namespace vesk::effect::appfx
