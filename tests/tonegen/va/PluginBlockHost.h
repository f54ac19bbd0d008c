// Plays a generator the way a host does in the virtual-analogue tests: MIDI and parameter changes
// queued in `midi_` and `ring_` travel with the next block's processing record, and each block returns
// its left channel. Also the pitch measure those tests share.
#pragma once

#include "core/midi/MidiMessage.h"
#include "core/plugin/Generator.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace va_test {

class PluginBlockHost {
protected:
    // Call before the first block (the record then points at this host's buffers and queues).
    void Attach(vesk::morv::Generator<float>& generator) {
        generator_ = &generator;
        data_.outputs = out_;
        data_.parameterRing = &ring_;
        data_.midiMessages = &midi_;
    }

    // Processes one block (with the queued MIDI) into buffers prefilled with 1.0, so a generator that
    // leaves them untouched shows; returns the left channel.
    std::vector<float> Process(std::uint32_t frames) {
        left_.assign(frames, 1.0f);
        right_.assign(frames, 1.0f);
        out_[0] = left_.data();
        out_[1] = right_.data();
        data_.frames = frames;
        generator_->process2(data_);
        midi_.clear();
        return left_;
    }

    std::vector<float> Render(std::size_t frames, std::uint32_t block = 512) {
        std::vector<float> x;
        x.reserve(frames);
        while (x.size() < frames) {
            const auto piece =
                Process(static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - x.size())));
            x.insert(x.end(), piece.begin(), piece.end());
        }
        return x;
    }

    vesk::morv::ParameterChangeRing ring_{vesk::morv::ParameterChangeRing::kProcessorCapacity};
    std::vector<vesk::morv::MidiMessage> midi_;
    std::vector<float> left_, right_;
    vesk::morv::ProcessDataStructure data_;

private:
    vesk::morv::Generator<float>* generator_ = nullptr;
    float* out_[2] = {nullptr, nullptr};
};

// Frequency from the upward zero crossings of x[from, to), interpolated between samples.
inline double UpwardCrossingHz(const std::vector<float>& x, double rate, std::size_t from, std::size_t to) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (crossings == 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

inline double Cents(double f, double reference) {
    return 1200.0 * std::log2(f / reference);
}

} // namespace va_test
