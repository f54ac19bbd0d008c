// The abstract effect unit: one object per effect type of a slot, processing one stereo block in place.
// A slot (OrvaneMultiEffect) owns its units, makes one current and drives it through this interface.
#pragma once

#include "core/midi/MidiMessage.h"

#include <cstddef>
#include <vector>

namespace vesk::bramel::effect {

class OrvaneEffect {
public:
    using MessageList = std::vector<vesk::morv::MidiMessage>;

    OrvaneEffect();
    virtual ~OrvaneEffect();

    OrvaneEffect(const OrvaneEffect&) = delete;
    OrvaneEffect& operator=(const OrvaneEffect&) = delete;

    // Processes channels[0] (left) and channels[1] (right), `frames` samples each, in place. The base
    // does nothing. Units consume midiMessages_ in step with the block (see DueMessageReader).
    virtual void Process(float** channels, unsigned frames);

    // Sets one edit value: indexes 2..11 are the slot's "Edit1".."Edit10", values 0..127. Returns the
    // value the unit now holds for the index. May be called from the slot's parameter thread while the
    // audio thread processes the unit; each unit hands the change over safely (atomics or its lock).
    virtual int SetParameter(int index, int value) = 0;

    // Tempo in tenths of a beat per minute (1200 = 120 BPM). The base does nothing.
    virtual void SetTempo(int tenthsBpm);

    // Kept in its place of the interface; no unit uses it and nothing calls it.
    virtual void UnusedOperation(int value);

    // Clears the unit's signal state.
    virtual void Reset() = 0;

    // While the flag is set the unit applies parameter changes at once instead of gliding to them.
    virtual void UpdateTimeConstants(bool immediate) = 0;

    // An event for the unit; kEventReset (5) means reset.
    virtual void HandleEvent(int code) = 0;

    // Hands the unit the timed messages of the next block (a copy; a call with the unit's own list does
    // nothing). Does not allocate while the list fits the reserved room.
    virtual void SetMidiMessages(const MessageList& messages);
    // Copies the messages units read (up to four bytes: no System Exclusive, whose copy would allocate).
    static void CopyShortMessages(const MessageList& from, MessageList& to);

    // Told after the slot wrote a new sample rate. The base does nothing.
    virtual void SampleRateChanged();

    // For a block whose input is all +0 (every bit clear): when the unit's output for it would be all +0
    // too, advances the unit's state exactly as Process would (its modulators keep moving) and returns
    // true; otherwise changes nothing and returns false, and the caller runs Process. The base returns
    // false.
    virtual bool PassSilence(unsigned frames);

    // True when every one of `count` samples is +0 (every bit clear).
    static bool AllPositiveZero(const float* samples, std::size_t count);

    // Written by the slot before SampleRateChanged.
    void StoreSampleRate(float sampleRate) { sampleRate_ = sampleRate; }
    float SampleRate() const { return sampleRate_; }
    const MessageList& MidiMessages() const { return midiMessages_; }

protected:
    MessageList midiMessages_;
    float sampleRate_;
};

} // namespace vesk::bramel::effect
