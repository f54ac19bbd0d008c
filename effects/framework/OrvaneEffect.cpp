/*
 * Supplies the neutral defaults that concrete units override, the copying of timed messages into a
 * unit, and a bitwise test for silent blocks.
 */
#include "effects/framework/OrvaneEffect.h"

#include "effects/framework/EffectConstants.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace vesk::bramel::effect {

OrvaneEffect::OrvaneEffect() : sampleRate_(kEngineSampleRate) {
    midiMessages_.reserve(kMessageCapacity);
}

OrvaneEffect::~OrvaneEffect() = default;

void OrvaneEffect::Process(float**, unsigned) {}

void OrvaneEffect::SetTempo(int) {}

void OrvaneEffect::UnusedOperation(int) {}

void OrvaneEffect::SetMidiMessages(const MessageList& messages) {
    // Copying the list onto itself would clear it before it is read.
    if (&messages == &midiMessages_) {
        return;
    }
    CopyShortMessages(messages, midiMessages_);
}

void OrvaneEffect::CopyShortMessages(const MessageList& from, MessageList& to) {
    // Clearing keeps the capacity reserved in the constructor, which is what lets the copy run
    // without allocating.
    to.clear();
    for (const auto& message : from) {
        if (message.size <= vesk::morv::MidiMessage::kInlineCapacity)
            to.push_back(message);
    }
}

void OrvaneEffect::SampleRateChanged() {}

bool OrvaneEffect::PassSilence(unsigned) {
    return false;
}

// Raw bits are OR-ed, so -0, whose sign bit is set, counts as non-silent although it compares
// equal to 0. For 10 samples the vector loop takes 8 and the scalar loop 2; a count of 0 gives
// true.
bool OrvaneEffect::AllPositiveZero(const float* samples, std::size_t count) {
    __m128i bits = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k)));
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k + 4)));
    }
    std::uint32_t rest = 0;
    for (; k < count; ++k) {
        std::uint32_t word;
        std::memcpy(&word, samples + k, sizeof word);
        rest |= word;
    }
    return rest == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) == 0xFFFF;
}

} // namespace vesk::bramel::effect
