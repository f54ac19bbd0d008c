// The synthesizer's voice render is locked to its audio: a table of settings (every oscillator
// modulation type and mode, the warps, the filter types, noise, detune and spread, modulated by the MGs
// and patch slots) plays a short passage with pedal and bend in blocks of several sizes, and the hash of
// every sample must equal the one taken from the render before it was made faster. A change of the
// arithmetic, however small, changes the hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/SampleHash.h"
#include "tonegen/va/TundrelTG.h"

using namespace vesk::bramel::plugin::va;
using orvane::testing::SampleHash;

namespace {

// Turns each row of settings into one test that plays a fixed passage and compares a 64-bit hash.
// A Setting reaches render as the test parameter; render builds its own TundrelTG, sets rates and
// parameters while it is suspended, resumes it, and then alternates MIDI events with calls of
// play. Each play cuts its span into blocks and feeds both channels to one SampleHash. The
// passage, the block sizes and the parameter values are all part of what the hashes lock, so a
// change to them invalidates the table just as a change in the synthesizer does.
struct Setting {
    const char* name;
    float modType; // index 0..2
    float modMode; // index 0..4
    float filterType;
    bool warps;
    bool modulated;
    std::uint64_t hash;
    // Members from here on have defaults, so a row can stop early. Rows are filled by position: a
    // new member belongs at the end, or existing rows would put their values into the wrong
    // members.
    int allocMode = 0; // poly, mono legato, mono retrigger
    int voices = 16;   // voice budget (2 steals voices)
    bool arpeggio = false;
    // Bit o belongs to oscillator o counted from 0, so 0b1010 switches off oscillators 1 and 3.
    std::uint32_t switchedOff = 0; // oscillators switched off, a bit each
    float peak = 0.7f;             // filter resonance
    // Compared with the oscillator number as a float, which is exact for such small integers; -1
    // matches none of them.
    float zeroLevel = -1;          // an oscillator (0..3) at level 0, or none
    float noise = 0.3f;            // noise level
    float cutoff = 0.55f;
    float sampleRate = 44100.0f;
    float overSampling = 1.0f;
};

// Aims at the middle of a position, so rounding cannot tip the value into a neighbour: index 2 of
// 3 gives 2.5 / 3 = 0.833, between the edges 0.667 and 1.
float indexValue(float index, float count) {
    return (index + 0.5f) / count;
}

SampleHash render(const Setting& s) {
    TundrelTG g;
    auto set = [&g](int index, float value) { g.SetFloatParameter(index, value); };
    g.Suspend();
    g.SetSampleRate(s.sampleRate);
    g.SetOverSamplingRate(s.overSampling);
    // Everything starts from 0, so the audio does not depend on the generator's default settings,
    // and what a row leaves out below stays at 0.
    for (int i = 0; i < tg::kParameterCount; ++i)
        set(i, 0.0f);
    set(tg::kVoiceCountParam, (static_cast<float>(s.voices) - 0.5f) / 32);
    set(tg::kAllocMode, indexValue(static_cast<float>(s.allocMode), 3));
    if (s.arpeggio) {
        set(tg::kArpSwitch, 1.0f);
        set(tg::kArpSpeed, 0.7f);
        set(tg::kArpGate, 0.6f);
        for (int i = 0; i < tg::kSteps; ++i)
            set(tg::kArpActiveFirst + i, 1.0f);
    }
    set(tg::kTranspose, 0.5f);
    set(tg::kFineTune, 0.5f);
    set(tg::kVcoDetune, 0.3f);
    set(tg::kVcoSpread, 0.7f);
    set(tg::kVcoAnalog, 0.4f);
    set(tg::kVcoModType, indexValue(s.modType, 16));
    set(tg::kVcoModMode, indexValue(s.modMode, 16));
    // The four oscillators get staggered values, for example levels of 0.9, 0.75, 0.6 and 0.45, so
    // that exchanging two of them would show in the hash.
    for (int o = 0; o < 4; ++o) {
        const int row = tg::kVcoFirst + o * tg::kVcoRows;
        set(row, (s.switchedOff >> o) & 1u ? 0.0f : 1.0f);
        set(row + 1, static_cast<float>(o + 1) / 126); // saw, square, pulse, sine
        set(row + 2, indexValue(static_cast<float>(4 + o), 29));
        set(row + 3, 0.45f + 0.03f * o);
        set(row + 4, 0.5f);
        set(row + 5, 0.2f + 0.2f * o);
        set(row + 6, 0.25f * o);
        set(row + 7, static_cast<float>(o) == s.zeroLevel ? 0.0f : 0.9f - 0.15f * o);
        set(row + 8, 0.3f + 0.15f * o);
        // Oscillator o gets warp position o, so a single row with warps covers positions 0 to 3,
        // at depths from 0.2 to 0.8.
        if (s.warps) {
            set(tg::kWarpFirst + o, indexValue(static_cast<float>(o), 16));
            set(tg::kWarpDepthFirst + o, 0.2f + 0.2f * o);
        }
        set(tg::kPhaseFirst + o, 0.1f * o);
        set(tg::kPhaseRandFirst + o, 0.5f);
    }
    set(tg::kNoiseLevel, s.noise);
    set(tg::kNoiseBit, 0.6f);
    set(tg::kNoiseCutoff, 0.4f);
    set(tg::kFilterType, indexValue(s.filterType, 127));
    set(tg::kFilterCutoff, s.cutoff);
    set(tg::kFilterPeak, s.peak);
    set(tg::kFilterEgInt, 0.8f);
    set(tg::kFilterKeyTrack, 0.6f);
    set(tg::kAmpLevel, 1.0f);
    for (int e = 0; e < 4; ++e) {
        set(tg::kEgFirst + 4 * e + 0, 0.2f);
        set(tg::kEgFirst + 4 * e + 1, 0.4f);
        set(tg::kEgFirst + 4 * e + 2, 0.6f);
        set(tg::kEgFirst + 4 * e + 3, 0.3f);
    }
    set(tg::kPitchbendRange, 0.2f);
    set(tg::kMidiPitchbend, 0.5f);
    if (s.modulated) {
        // Fixed pseudo-random MG, step and patch settings.
        std::uint32_t r = 12345;
        // The multiplication wraps modulo 2^32. Dropping 8 bits leaves 24, which a float holds
        // exactly, so dividing by 2^24 gives the same value in [0, 1) everywhere.
        auto next = [&r] {
            r = r * 1664525u + 1013904223u;
            return static_cast<float>(r >> 8) / 16777216.0f;
        };
        // All four loops draw from one sequence, so their order and lengths matter: one more draw
        // here would shift every value after it.
        for (int i = tg::kMgFirst; i < tg::kMgFirst + 2 * tg::kMgRows; ++i)
            set(i, next());
        for (int i = tg::kMgStepFirst; i < tg::kMgStepFirst + 2 * tg::kMgStepRows; ++i)
            set(i, next());
        // Stops short of kPitchbendRange, so the bend range set above is kept.
        for (int i = tg::kPatchFirstA; i < tg::kPitchbendRange; ++i)
            set(i, next());
        for (int i = tg::kPatchFirstB; i < tg::kSubSwitch; ++i)
            set(i, next());
    }
    g.Resume();

    SampleHash hash;
    std::vector<float> l(2048), r(2048);
    // The largest entry equals the length of the buffers above; a longer block would write past
    // them.
    const int blocks[] = {1, 64, 256, 1000, 2048, 17};
    int b = 0;
    auto play = [&](int frames) {
        while (frames > 0) {
            // The counter b runs on from one play to the next. The first play ends on a cut block
            // of 1293 frames, so the second begins with the block of 17.
            const int n = std::min(frames, blocks[b++ % 6]);
            float* out[2] = {l.data(), r.data()};
            g.ProcessReplacing(nullptr, out, static_cast<std::uint32_t>(n));
            // Left and right alternate frame by frame, so the order of hashing does not depend on
            // where blocks end.
            for (int k = 0; k < n; ++k) {
                hash.Add(l[k]);
                hash.Add(r[k]);
            }
            frames -= n;
        }
    };
    for (int key : {48, 55, 64, 67})
        g.ProcessMidiMessage(0x90, key, 70 + key / 2, 0);
    play(6000);
    // With the pedal down, the release of key 55 is held back until the pedal comes up. The bend
    // value is 90 x 128 = 11520, above the centre of 8192.
    g.ProcessMidiMessage(0xB0, 64, 127, 10);
    g.ProcessMidiMessage(0xE0, 0, 90, 100);
    g.ProcessMidiMessage(0x80, 55, 0, 200);
    g.ProcessMidiMessage(0x90, 72, 110, 300);
    play(9000);
    // Keys 67 and 72 get no note-off, so the last stretch holds sounding notes beside released
    // ones.
    g.ProcessMidiMessage(0xB0, 64, 0, 0);
    g.ProcessMidiMessage(0x80, 48, 0, 5);
    g.ProcessMidiMessage(0x80, 64, 0, 7);
    play(12000);
    return hash;
}

// Hashes taken from the render before it was reorganised.
const Setting kSettings[] = {
    {"plain_lowpass", 0, 0, 2, false, false, 0xcd8755c187db3ae0ull},
    {"warps_highpass", 0, 0, 0, true, false, 0x0f824b5e124107a6ull},
    {"warps_bandpass_mod", 0, 3, 1, true, true, 0xcb3eec034b15fd7eull},
    {"fm_mode0", 1, 0, 3, false, false, 0x0e710442193ffaaeull},
    {"fm_mode1", 1, 1, 2, true, false, 0x088e414168f9e379ull},
    {"fm_mode2", 1, 2, 2, false, true, 0x40981062f1edcdceull},
    {"fm_mode3", 1, 3, 3, true, false, 0x6ac568d0699125abull},
    {"fm_mode4", 1, 4, 2, false, false, 0x19cefb17e51e2c0eull},
    {"ring_mode0", 2, 0, 2, false, false, 0x747f222efd961248ull},
    {"ring_mode1", 2, 1, 1, true, false, 0xfe5c4707ace51bf5ull},
    {"ring_mode2", 2, 2, 3, false, true, 0x6241da5ac0683300ull},
    {"ring_mode3", 2, 3, 2, false, false, 0x195a31d42b11e12eull},
    {"ring_mode4", 2, 4, 0, true, true, 0xaf689f24f4326784ull},
    {"two_voices_stolen", 1, 2, 2, true, true, 0xbaee40fc1362b754ull, 0, 2},
    {"mono_legato", 0, 0, 2, true, true, 0x9cd9512b5a5bb4abull, 1},
    {"mono_retrigger", 2, 1, 3, false, true, 0x7354f52d7c5618eaull, 2},
    {"arpeggio", 0, 0, 2, true, false, 0x23bbc001d244c2a6ull, 0, 16, true},
    // Oscillators switched off or silent; full resonance and loud noise at high cutoffs.
    {"switched_off_and_silent", 0, 0, 2, false, false, 0xfbaab30dd24e7c6full, 0, 16, false, 0b1010u, 0.7f, 2},
    {"switched_off_modulated", 0, 0, 3, false, true, 0xd729f62090e1fca7ull, 0, 16, false, 0b0100u, 0.7f, 0},
    {"resonant_lowpass", 0, 0, 2, false, false, 0x5b3df4d83ea80d1full, 0, 16, false, 0u, 1.0f, -1, 1.0f,
     1.0f},
    {"resonant_bandpass_warps", 0, 0, 1, true, true, 0x34b4b773dace8eb7ull, 0, 16, false, 0u, 1.0f, -1, 1.0f,
     0.9f},
    {"open_highpass_fm", 1, 1, 0, false, false, 0xe813876b85485289ull, 0, 16, false, 0u, 0.0f, -1, 1.0f,
     1.0f},
    {"resonant_lowpass24_two_voices", 0, 0, 3, false, true, 0xb8ecda96d9698004ull, 0, 2, false, 0u, 0.5f, -1,
     1.0f, 0.95f},
    // Other engine rates: control updates and events land on frames the clock computes differently.
    {"rate_48k_modulated", 0, 0, 2, true, true, 0x7a3962e2f3d4e08dull, 0, 16, false, 0u, 0.7f, -1, 0.3f,
     0.55f, 48000.0f},
    {"rate_88k2_double", 1, 3, 3, false, true, 0xc41c3fe593ed8b30ull, 0, 16, false, 0u, 0.7f, -1, 0.3f, 0.55f,
     44100.0f, 2.0f},
    {"rate_22k05_mono", 0, 0, 2, false, true, 0xbb46110638ad8881ull, 1, 16, false, 0u, 0.7f, -1, 0.3f, 0.55f,
     22050.0f},
};

class TundrelRenderExact : public testing::TestWithParam<Setting> {};

TEST_P(TundrelRenderExact, AudioEqualsTheLockedRender) {
    const Setting& s = GetParam();
    const SampleHash hash = render(s);
    // A silent render would also give a stable hash, so the peak is checked separately.
    EXPECT_GT(hash.Peak(), 0.01f) << s.name << " should be heard";
    EXPECT_EQ(hash.Value(), s.hash) << s.name << " renders " << SampleHash::Literal(hash.Value());
}

INSTANTIATE_TEST_SUITE_P(Settings, TundrelRenderExact, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<Setting>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
