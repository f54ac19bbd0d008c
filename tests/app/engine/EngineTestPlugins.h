// Plug-ins for engine tests: a null plug-in that records what the engine and render core do to it,
// and can play a constant level, mix its inputs or pass them through.
#pragma once

#include "app/engine/EnginePlugin.h"
#include "app/engine/MpscRing.h"
#include "core/midi/MidiMessage.h"
#include "core/plugin/ParameterChangeRing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace vesk::bramel::testing {

// A process call empties the parameter ring, records the MIDI it is given and then fills the
// outputs according to the chosen sound; the other overrides mostly count calls or store
// arguments. The records are fixed arrays that keep the first entries and ignore later ones, so
// recording allocates nothing while rendering. Apart from notesSeen the counters and records are
// plain fields: a test that reads them while another thread renders must first have the tracks
// stopped.
class NullPlugin : public EnginePlugin {
public:
    enum class Sound { Silent, Constant, PassThrough, Mix };

    NullPlugin(int kind, int inputs, int outputs, Sound sound = Sound::Silent, float level = 0.0f)
        : kind_(kind), inputs_(inputs), outputs_(outputs), sound_(sound), level_(level) {
        // frontMidi hands out pointers into this vector, and growth would move the messages. Up to
        // eight fit without that.
        midi_.reserve(8);
    }

    int numOutputs() const override { return outputs_; }
    int numInputs() const override { return inputs_; }
    void process(vesk::morv::ProcessDataStructure& record) override {
        ++processCalls;
        ++processCallsOnThisThread;
        vesk::morv::ParameterChangeEntry change;
        // The ring is popped to its end even when the array is full, so no entry is left over for
        // the next block.
        while (record.parameterRing != nullptr && record.parameterRing->pop(change)) {
            if (appliedCount < int(kApplied))
                applied[std::size_t(appliedCount++)] = change;
        }
        if (record.midiMessages != nullptr) {
            for (const auto& message : *record.midiMessages) {
                // The mask drops the channel and the bit that tells note on from note off: 0x80 to
                // 0x9F match, while 0xB0 gives 0xA0 and does not. A relaxed add is enough because
                // other threads read the number alone.
                if (message.size == 3 && (message.data[0] & 0xE0) == 0x80)
                    notesSeen.fetch_add(1, std::memory_order_relaxed);
                if (receivedCount < int(kReceived)) {
                    Received& r = received[std::size_t(receivedCount++)];
                    r.position = message.timeStamp;
                    r.size = message.size;
                    // At most four bytes are copied but the full size is stored, so for a longer
                    // message size is larger than what bytes holds.
                    std::memcpy(r.bytes, message.data, std::size_t(std::min(message.size, 4)));
                }
                // Messages of 5 to 1024 bytes are kept whole here as well, up to 48 of them.
                if (message.size > 4 && message.size <= int(kLongBytes) && longCount < int(kLongKept)) {
                    auto& kept = longMessages[std::size_t(longCount++)];
                    kept.size = message.size;
                    kept.position = message.timeStamp;
                    std::memcpy(kept.bytes, message.data, std::size_t(message.size));
                }
            }
        }
        const int frames = int(record.frames);
        for (int c = 0; c < record.outputCount; ++c) {
            float* out = record.outputs[c];
            switch (sound_) {
            case Sound::Silent:
                std::fill(out, out + frames, 0.0f);
                break;
            case Sound::Constant:
                std::fill(out, out + frames, c % 2 == 0 ? level_ : level_ * rightFactor);
                break;
            case Sound::PassThrough:
                // An output with no matching input gets silence, not whatever the buffer held
                // before.
                if (c < record.inputCount && record.inputs != nullptr) {
                    std::copy(record.inputs[c], record.inputs[c] + frames, out);
                } else {
                    std::fill(out, out + frames, 0.0f);
                }
                break;
            case Sound::Mix:
                std::fill(out, out + frames, 0.0f);
                // Even inputs go to even outputs and odd to odd: with six inputs, output 0 sums 0,
                // 2 and 4, and output 1 sums 1, 3 and 5. The count comes from the record, so a
                // mixer declared with no inputs still mixes what it is handed.
                for (int i = c % 2; i < record.inputCount; i += 2) {
                    for (int f = 0; f < frames; ++f)
                        out[f] += record.inputs[i][f];
                }
                break;
            }
        }
    }
    void prepareProgramChange() override { ++prepareCalls; }
    void setSmoothSoundTransition(bool enabled) override { smoothTransition = enabled ? 1 : 0; }
    int kind() const override { return kind_; }
    void setTempo(float bpm) override { tempo = bpm; }
    void setSampleRate(float hz) override { rate = hz; }
    void setMasterTune(float hz) override { tune = hz; }
    void resume() override { ++resumeCalls; }
    void suspend() override { ++suspendCalls; }

    bool pushControlEvent(const PluginControlEvent& event) override { return controls_.push(event); }
    const PluginControlEvent* frontControlEvent() const override { return controls_.front(); }
    void popControlEvent() override { controls_.pop(); }
    // Test thread only, before rendering.
    void queueMidi(const vesk::morv::MidiMessage& message) { midi_.push_back(message); }
    // Null once all queued messages have been read. Messages stay in the vector after being read,
    // so a pointer from here outlives popMidi.
    const vesk::morv::MidiMessage* frontMidi() const override {
        return midiRead_ < midi_.size() ? &midi_[midiRead_] : nullptr;
    }
    // Call it only after frontMidi gave a message: the index isn't checked, and a step past the
    // end would skip the next one queued.
    void popMidi() override { ++midiRead_; }

    void setMacroValue(int index, int position, vesk::morv::ProcessDataStructure& record,
                       float value) override {
        (void)position;
        // The offset tells in the applied list which call made an entry: macro 3 shows as 1003
        // here, 2003 for a temporary value, and restoring pushes 3000. The second ring gets the
        // bare index.
        record.parameterRing->push(1000 + index, value);
        record.secondRing->push(index, value);
        if (index >= 0 && index < kMacros)
            macros[index] = value;
    }
    void setMacroValueTemporarily(int index, int position, vesk::morv::ProcessDataStructure& record,
                                  float value) override {
        (void)position;
        // Unlike setMacroValue this leaves the second ring alone, but macros still takes the
        // value, and the former one isn't kept.
        record.parameterRing->push(2000 + index, value);
        if (index >= 0 && index < kMacros)
            macros[index] = value;
    }
    float macroValue(int index) const override {
        return index >= 0 && index < kMacros ? macros[index] : 0.0f;
    }
    void restoreMacroValues(int position, vesk::morv::ProcessDataStructure& record) override {
        (void)position;
        // Only leaves its mark in the ring; macros keeps its values.
        record.parameterRing->push(3000, 0.0f);
    }
    void loadProgram(int bank, int program, int position, vesk::morv::ProcessDataStructure& record) override {
        (void)position;
        (void)record;
        loadedBank = bank;
        loadedProgram = program;
    }
    std::unique_ptr<EnginePlugin> clone() const override {
        // Carries over the setup and the name. Counters, records, macros and queued MIDI start
        // afresh in the copy.
        auto copy = std::make_unique<NullPlugin>(kind_, inputs_, outputs_, sound_, level_);
        copy->name = name;
        return copy;
    }

    static constexpr std::size_t kApplied = 64;
    static constexpr std::size_t kReceived = 256;
    struct Received {
        std::uint64_t position = 0;
        int size = 0;
        std::uint8_t bytes[4] = {};
    };
    // Shared by all instances but separate for each thread, so a test can tell its own rendering
    // from the audio thread's. It isn't reset; take the difference of two readings.
    static inline thread_local int processCallsOnThisThread = 0; // over every test plug-in
    std::atomic<long> notesSeen{0};                              // note ons and offs that reached process
    static constexpr int kMacros = 8;
    float macros[kMacros] = {};
    int smoothTransition = -1; // -1 until told
    int processCalls = 0, prepareCalls = 0, resumeCalls = 0, suspendCalls = 0;
    float tempo = 0.0f, rate = 0.0f, tune = 0.0f, rightFactor = 1.0f;
    int loadedBank = -1, loadedProgram = -1;
    vesk::morv::ParameterChangeEntry applied[kApplied];
    int appliedCount = 0;
    Received received[kReceived];
    int receivedCount = 0;
    // The long messages (System Exclusive) that reached process, whole.
    static constexpr std::size_t kLongBytes = 1024, kLongKept = 48;
    struct LongReceived {
        std::uint64_t position = 0;
        int size = 0;
        std::uint8_t bytes[kLongBytes] = {};
    };
    LongReceived longMessages[kLongKept];
    int longCount = 0;

private:
    int kind_, inputs_, outputs_;
    Sound sound_;
    float level_;
    MpscRing<PluginControlEvent, 64> controls_;
    std::vector<vesk::morv::MidiMessage> midi_;
    std::size_t midiRead_ = 0;
};

inline std::unique_ptr<NullPlugin> MakeInstrument(float level = 0.0f) {
    // Level 0 selects Silent; any other level plays as a constant on both outputs.
    return std::make_unique<NullPlugin>(
        kPluginInstrument, 0, 2, level != 0.0f ? NullPlugin::Sound::Constant : NullPlugin::Sound::Silent,
        level);
}
// A channel strip: main pair and send pair, both a copy of its input.
class StripPlugin : public NullPlugin {
public:
    StripPlugin() : NullPlugin(kPluginEffect, 2, 4, Sound::PassThrough) {}
    void process(vesk::morv::ProcessDataStructure& record) override {
        // The base must run first: it copies inputs 0 and 1 to the main pair and writes silence to
        // outputs 2 and 3, which the loop then overwrites. In the other order the send pair would
        // end up silent.
        NullPlugin::process(record);
        for (int c = 2; c < 4; ++c) {
            // With a single input, output 2 gets the copy and output 3 keeps the base's silence.
            // The record needs four output buffers.
            if (record.inputCount > c - 2) {
                std::copy(record.inputs[c - 2], record.inputs[c - 2] + record.frames, record.outputs[c]);
            }
        }
    }
    // The inherited clone would build a plain NullPlugin, whose send pair stays silent.
    std::unique_ptr<EnginePlugin> clone() const override { return std::make_unique<StripPlugin>(); }
};
inline std::unique_ptr<NullPlugin> MakeStrip() {
    return std::make_unique<StripPlugin>();
}
inline std::unique_ptr<NullPlugin> MakeMixer() {
    return std::make_unique<NullPlugin>(kPluginMixer, 0, 2, NullPlugin::Sound::Mix);
}
inline std::unique_ptr<NullPlugin> MakeEffect() {
    return std::make_unique<NullPlugin>(kPluginEffect, 2, 2, NullPlugin::Sound::PassThrough);
}

} // namespace vesk::bramel::testing
