// Fixture for tone generator tests: a QTGTG over a TestSampleSource with package 0 holding distinct
// sine multisounds, set up for plain sustained playing (POLY, full sustain, open filter).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/param/CParameter.h"
#include "tests/tonegen/qtg/QTGTestSource.h"
#include "tonegen/qtg/QTGTG.h"

namespace qtgtest {

using namespace vesk::bramel::plugin::QTG;

struct Stereo {
    std::vector<float> left, right;
};

class QTGFixture : public ::testing::Test {
protected:
    static constexpr int kMultiSounds = 10;

    // The multisound counts are filled in first, because setWave scales its selection by the count
    // of the selected package. Tests may call SetUp again after tg.reset() to get a fresh
    // generator.
    void SetUp() override {
        auto source = std::make_unique<TestSampleSource>();
        // Taken before the move below hands ownership to the generator, so src must not be used
        // once tg has been reset.
        src = source.get();
        src->multisoundCounts[0] = kMultiSounds;
        src->multisoundCounts[3] = 4;
        // Multisound m of package 0: zones rooted at 48, 60, 72, each sounding at the key's pitch times
        // 2^(m/12 * 0.25), so every multisound has its own fundamental.
        for (int m = 0; m < kMultiSounds; ++m) {
            // Multisound 4, for example, gets 2^(1/12), exactly one semitone above multisound 0.
            src->library[{0, m}] = sineMultiSound({48, 60, 72}, std::exp2(m * 0.25 / 12.0));
        }
        tg = std::make_unique<QTGTG>(std::move(source));
        setPlainProgram(0);
        setPlainProgram(1);
        setInt(0, TimbreParam::KeyAssignMode, kAssignPoly, 2, 0);
        setWave(0, 0, 0);
        setWave(1, 0, -1);
    }
    // Timbre B has no multisound, so in POLY every note takes one lane (and one unit of the shared
    // voice count), for timbre A.
    static constexpr int kLanesPerNote = 1;

    // `steps` is the number of values and `first` the lowest one: Transpose with 49 and -24 spans
    // -24 to 24.
    void setInt(int t, int index, int value, int steps, int first) {
        tg->SetTimbreParameter(t, index, CParameter::RegulateFromInt(value, steps, first), 0);
    }
    // Maps linearly to the normalized range without clamping: 0 in -1 to 1 becomes 0.5.
    void setReal(int t, int index, float value, float minimum = 0.0f, float maximum = 1.0f) {
        tg->SetTimbreParameter(t, index, (value - minimum) / (maximum - minimum), 0);
    }
    // Selection -1 means no multisound, hence n + 1 values from -1: with 10 multisounds, -1 to 9.
    // The count comes from the timbre's current PCM file, so change that file before calling this.
    void setWave(int t, int layer, int w) {
        const int n = tg->GetNumMultisounds(tg->TimbreParameter(t, TimbreParam::PcmFileIndex).value);
        tg->SetTimbreParameter(t, TimbreParam::Ms1WaveSelect + 3 * layer,
                               CParameter::RegulateFromInt(w, n + 1, -1), 0);
    }
    void setPlainProgram(int t) {
        for (int k = 0; k < kLayerCount; ++k) {
            setWave(t, k, -1);
            setReal(t, TimbreParam::Ms1Level + 3 * k, 1.0f);
        }
        // The thresholds split velocity into 1-29, 30-59, 60-89 and 90-127. The velocity layer
        // tests expect the top band to play the wave of layer 0 and the lowest that of layer 3.
        setInt(t, TimbreParam::Ms1BottomVelo, 1, 127, 1);
        setInt(t, TimbreParam::Ms1BottomVelo + 3, 30, 127, 1);
        setInt(t, TimbreParam::Ms1BottomVelo + 6, 60, 127, 1);
        setInt(t, TimbreParam::Ms1BottomVelo + 9, 90, 127, 1);
        setReal(t, TimbreParam::FilterCutoff, 1.0f);
        setReal(t, TimbreParam::AmpEgSustain, 1.0f);
        setReal(t, TimbreParam::FilterEgSustain, 1.0f);
        setReal(t, TimbreParam::AmpEgDecay, 0.5f);
        setReal(t, TimbreParam::OutputVolume, 1.0f);
        setInt(t, TimbreParam::AmpVelSens, 64, 128, 0);
        // With -1 no key is held: under this default a note-off still releases its note when the
        // damper is up.
        setInt(t, TimbreParam::HoldKeyZone, -1, 129, -1);
        setInt(t, TimbreParam::EgKeyTrackCenter, 60, 128, 0);
        setReal(t, TimbreParam::FineTune, 0.0f, -1.0f, 1.0f);
        setInt(t, TimbreParam::Transpose, 0, 49, -24);
        // These amounts are bipolar, so zero modulation is the middle of the range. With the
        // default 0 to 1 limits, 0.0 would select the negative extreme instead.
        setReal(t, TimbreParam::FilterVelInt, 0.0f, -1.0f, 1.0f);
        setReal(t, TimbreParam::FilterEgInt, 0.0f, -1.0f, 1.0f);
        setReal(t, TimbreParam::FilterEgVelInt, 0.0f, -1.0f, 1.0f);
        setReal(t, TimbreParam::FilterKeyTrack, 0.0f, -2.0f, 2.0f);
        setInt(t, TimbreParam::AmpKeyTrack, 0, 201, -100);
        for (int i : {TimbreParam::FilterEgHoldKeyTrack, TimbreParam::FilterEgDecayKeyTrack,
                      TimbreParam::FilterEgReleaseKeyTrack, TimbreParam::AmpEgHoldKeyTrack,
                      TimbreParam::AmpEgDecayKeyTrack, TimbreParam::AmpEgReleaseKeyTrack,
                      TimbreParam::EgKeyTrackUpper, TimbreParam::EgKeyTrackLower}) {
            setInt(t, i, 0, 201, -100);
        }
    }

    // Renders in blocks of `block` frames, adding into zeroed buffers.
    Stereo render(int frames, int block = 64) {
        Stereo out{std::vector<float>(static_cast<std::size_t>(frames)),
                   std::vector<float>(static_cast<std::size_t>(frames))};
        for (int i = 0; i < frames; i += block) {
            // The last block may be shorter: 100 frames in blocks of 64 render as 64 and 36.
            const int n = std::min(block, frames - i);
            tg->Process(out.left.data() + i, out.right.data() + i, n);
        }
        return out;
    }
    void noteOn(int key, int velocity, int offset = 0) { tg->MidiEvents(0x90, key, velocity, offset); }
    void noteOff(int key, int offset = 0) { tg->MidiEvents(0x80, key, 0, offset); }
    void cc(int controller, int value, int offset = 0) { tg->MidiEvents(0xB0, controller, value, offset); }
    // Needed before damper messages (controller 64) count, while all sound off (120) is taken
    // without it.
    void enableControllers() { tg->SetGlobalParameter(GlobalParam::ControlChange, 1.0f, 0); }

    // Lane state helpers (timbre A's voice of a key).
    const VOICE_DATA* voiceOfKey(int key) const {
        // Returns the first match in list order, as a pointer into the live list, so read it
        // before rendering again.
        for (auto* n = tg->ActiveVoices().Head(); n != nullptr; n = n->next) {
            if (n->value.key == key && n->value.timbre == 0) {
                return &n->value;
            }
        }
        return nullptr;
    }
    // The lane of timbre A playing `key`, -1 when none.
    int laneOf(int key) const {
        // Lanes still in release count as in use, and the lowest match wins. After a key is struck
        // again this can be the old lane, so use voiceOfKey to find the new one.
        for (int lane = 0; lane < tg->ActiveLaneCount(); ++lane) {
            if (laneInUse(lane) && laneKey(lane) == key && tg->Group(lane / 4).timbre[lane % 4] == 0) {
                return lane;
            }
        }
        return -1;
    }
    // Lanes are packed four to a group: lane 6 is element 2 of group 1.
    int ampState(int lane) const { return tg->Group(lane / 4).ampEgState[lane % 4]; }
    bool laneInUse(int lane) const { return (tg->Group(lane / 4).mask >> (lane % 4) & 1u) != 0; }
    int laneSlot(int lane) const { return tg->Group(lane / 4).slot[lane % 4]; }
    int laneKey(int lane) const { return tg->Group(lane / 4).key[lane % 4]; }

    TestSampleSource* src = nullptr;
    std::unique_ptr<QTGTG> tg;
};

// Frequency of a signal from its rising zero crossings, interpolated between samples.
inline double measureHz(const std::vector<float>& x, std::size_t from, double sampleRate = 44100.0) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t n = from + 1; n < x.size(); ++n) {
        // The strict and non-strict comparisons make a sample of exactly zero count once.
        if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
            // Going from -1 to 3 places the crossing 0.25 of a sample after n - 1.
            const double t = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0) {
                first = t;
            }
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods: 11 crossings over 1000 samples give 441 Hz at 44100.
    // Fewer than two give 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

// A measured 0 Hz yields minus infinity, so a silent signal fails a tolerance check.
inline double cents(double hz, double reference) {
    return 1200.0 * std::log2(hz / reference);
}

inline float rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    double s = 0;
    // Clamping lets the default `to` mean the end of the signal; an empty range returns 0 rather
    // than dividing by zero.
    to = std::min(to, x.size());
    for (std::size_t n = from; n < to; ++n) {
        s += static_cast<double>(x[n]) * x[n];
    }
    return to > from ? static_cast<float>(std::sqrt(s / static_cast<double>(to - from))) : 0.0f;
}

} // namespace qtgtest
