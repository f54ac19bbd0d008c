// Turns a plain DSP block (no base class, no virtual operations) into an effect unit. A block carries its
// own timed message list (consumed by its process with DueMessageReader; F4 03 clears its state) and its
// own time-constant flag; it designs for 44,100 Hz and ignores the slot's sample rate.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffect.h"

#include <concepts>
#include <vector>

namespace vesk::bramel::effect {

// What EffectAdapter needs of a block. setParameter takes the block's own index: 0 for the slot's Edit1,
// 1 for Edit2. A block that follows the tempo also has setTempo(float beatsPerMinute).
template <class Block>
concept AdaptableEffectBlock = std::default_initializable<Block> &&
    requires(Block block, float** channels, unsigned frames, int index, int value, bool flag,
             const std::vector<vesk::morv::MidiMessage>& list) {
    block.process(channels, frames);
    { block.setParameter(index, value) } -> std::convertible_to<int>;
    block.reset();
    block.setTimeConstantFlag(flag);
    { block.midiMessages() } -> std::same_as<std::vector<vesk::morv::MidiMessage>&>;
};

template <AdaptableEffectBlock Block> class EffectAdapter final : public OrvaneEffect {
public:
    EffectAdapter() = default;

    void Process(float** channels, unsigned frames) override { block_.process(channels, frames); }

    // Edit1 and Edit2 reach the block as its parameters 0 and 1; other indexes change nothing.
    int SetParameter(int index, int value) override {
        if (index == kFirstEditParameter || index == kFirstEditParameter + 1) {
            return block_.setParameter(index - kFirstEditParameter, value);
        }
        return value;
    }

    void SetTempo(int tenthsBpm) override {
        if constexpr (requires(Block block, float bpm) { block.setTempo(bpm); }) {
            block_.setTempo(static_cast<float>(tenthsBpm) * 0.1f);
        }
    }

    void Reset() override { block_.reset(); }

    void UpdateTimeConstants(bool immediate) override { block_.setTimeConstantFlag(immediate); }

    void HandleEvent(int code) override {
        if (code == kEventReset) {
            Reset();
        }
    }

    void SetMidiMessages(const MessageList& messages) override {
        auto& own = block_.midiMessages();
        if (&messages != &own) {
            CopyShortMessages(messages, own);
        }
    }

    Block& block() { return block_; }
    const Block& block() const { return block_; }

private:
    Block block_;
};

} // namespace vesk::bramel::effect
