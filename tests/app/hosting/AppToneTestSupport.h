// Helpers for the tests of the app's tone generators: the level of one frequency in a rendered
// signal, and timed note messages for a block's list.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/midi/MidiMessage.h"

namespace orvane::testsupport {

// Amplitude of the component at `hz` (Goertzel over the whole signal, Hann window), about the peak
// amplitude of a sine of that frequency.
inline double toneLevel(const std::vector<float>& x, double hz, double sampleRate = 44100.0) {
    if (x.empty()) {
        return 0.0;
    }
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        re += hann * x[i] * std::cos(w * static_cast<double>(i));
        im -= hann * x[i] * std::sin(w * static_cast<double>(i));
        windowSum += hann;
    }
    return 2.0 * std::hypot(re, im) / windowSum;
}

inline double keyHz(int key) {
    return 440.0 * std::exp2((key - 69) / 12.0);
}

inline vesk::morv::MidiMessage noteMessage(bool on, int key, int velocity = 100, std::uint64_t offset = 0) {
    return vesk::morv::MidiMessage(on ? 0x90 : 0x80, key, velocity, offset);
}

} // namespace orvane::testsupport
