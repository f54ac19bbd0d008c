// Virtual-analogue tone generator, the signal sources of a voice checked sample by sample against their
// formulas: cross-modulation of the four oscillators (every VPM and ring routing), the warp modes, the
// noise generator, and the modulation generators' step engine (synced speeds, one-shot, key-sync slot
// sharing, sample and hold).
//
// The oscillators and the noise are observed where they enter the filter: the filter's first stage is
// hp = gain x in - lp - 2 x damping x bp, so a voice's state before and after one sample gives back the
// sample that went in.
#include <gtest/gtest.h>

#include "tests/tonegen/va/SharedTundrelTG.h"
#include "tonegen/va/TundrelTG.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace vesk::bramel::plugin::va;

namespace {

constexpr double kRate = 44100.0;
constexpr int kSine = 4;

// Normalised value that selects position k of a parameter with `count` positions.
float Pick(int k, int count) {
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
}

int OscParam(int osc, int row) {
    return tg::kVcoFirst + osc * tg::kVcoRows + row;
}
int MgParam(int mg, int row) {
    return tg::kMgFirst + mg * tg::kMgRows + row;
}
// MG step rows: 0 Active, 1 Shape, 2 Skew, 3 Depth, 4 Roll; 16 steps each.
int StepParam(int mg, int row, int step) {
    return tg::kMgStepFirst + mg * tg::kMgStepRows + row * tg::kSteps + step;
}

double Wave(double phase) {
    return std::sin(2.0 * std::numbers::pi * phase);
}

class TundrelSourcesTest : public orvane::testsupport::SharedTundrelTGTest {
protected:
    // Four sine oscillators at ratios 1, 2, 3/2 and 1/2 with distinct levels and depths, no noise, no
    // sub oscillator, an open 12 dB low-pass, full sustain, 120 BPM.
    void SetUp() override {
        tg_ = shared_;
        tg_->Suspend();
        tg_->SetOverSamplingRate(1.0f);
        tg_->SetTempo(120.0f);
        for (int i = 0; i < tg::kParameterCount; ++i)
            Set(i, 0.0f);
        Set(tg::kVoiceCountParam, Pick(15, 32)); // 16 voices
        Set(tg::kTranspose, 0.5f);
        Set(tg::kFineTune, 0.5f);
        const int ratios[4] = {4, 6, 5, 2};
        const float levels[4] = {1.0f, 0.9f, 0.8f, 0.7f};
        const float depths[4] = {0.3f, 0.6f, 0.9f, 0.5f};
        for (int o = 0; o < 4; ++o) {
            Set(OscParam(o, 0), 1.0f);
            Set(OscParam(o, 1), Pick(kSine, 127));
            Set(OscParam(o, 2), Pick(ratios[o], 29));
            for (int row = 3; row <= 6; ++row)
                Set(OscParam(o, row), 0.5f); // tune, coarse, pitch, pan centred
            Set(OscParam(o, 7), levels[o]);
            Set(OscParam(o, 8), depths[o]);
        }
        Set(tg::kFilterType, Pick(2, 127)); // LPF12
        Set(tg::kFilterCutoff, 1.0f);
        Set(tg::kFilterEgInt, 0.5f);
        Set(tg::kFilterKeyTrack, 0.5f);
        Set(tg::kAmpLevel, 1.0f);
        Set(tg::kEgFirst + 4 + 2, 1.0f); // Amp EG sustain
        Set(tg::kMidiPitchbend, 0.5f);
        tg_->Resume();
    }
    void TearDown() override {
        tg_->Suspend();
        Render(64);
    }

    void Set(int index, float value) { tg_->SetFloatParameter(index, value); }
    void Render(int frames) {
        std::vector<float> l(frames), r(frames);
        float* out[2] = {l.data(), r.data()};
        tg_->ProcessReplacing(nullptr, out, frames);
    }
    void NoteOn(int note, int velocity = 100) { tg_->ProcessMidiMessage(0x90, note, velocity, 0); }
    void NoteOff(int note) { tg_->ProcessMidiMessage(0x80, note, 0, 0); }
    int ActiveSlot() const {
        for (int s = 0; s < tg::kVoiceCount; ++s) {
            if (tg_->Voice(s).active)
                return s;
        }
        return -1;
    }
    int SlotOf(int note) const {
        for (int s = 0; s < tg::kVoiceCount; ++s) {
            if (tg_->Voice(s).active && tg_->Voice(s).note == note)
                return s;
        }
        return -1;
    }
    // The current step of MG1 of the most recent voice.
    int Mg1Step() const {
        const std::uint32_t selector = 0;
        float step = -1.0f;
        tg_->IOControl(&selector, &step);
        return static_cast<int>(step);
    }

    TundrelTG* tg_ = nullptr;
};

// The left input of the voice's filter in the sample that took `before` to `after`.
double FilterInput(const TundrelVoice& before, const TundrelVoice& after) {
    const TundrelFilterChannel& b = before.filter[0];
    return (after.filter[0].hp + b.lp + 2.0 * after.damping.value * b.bp) / after.inputGain.value;
}

// ---- Cross-modulation ------------------------------------------------------------------------------

struct Oscillator {
    double phase, depth, level;
};

// The four outputs (before level gains) of the routing of type t and mode m, from the oscillators' read
// phases and depths, as the routing table gives them.
std::array<double, 4> Routed(int t, int m, const std::array<Oscillator, 4>& o) {
    auto plain = [&](int i) { return Wave(o[i].phase); };
    auto at = [&](int i, double offset) { return Wave(o[i].phase + offset); };
    const double o1 = plain(0), o2 = plain(1), o3 = plain(2), o4 = plain(3);
    const double d1 = o[0].depth, d2 = o[1].depth, d3 = o[2].depth;
    if (t == 0 && m <= 4)
        return {o1, o2, o3, o4};
    if (t == 1) {
        switch (m) {
        case 0:
            return {o1, at(1, 2 + 2 * o1 * d1), o3, o4};
        case 1:
            return {o1, at(1, 2 + 2 * o1 * d1), at(2, 2 + 2 * o1 * d1), at(3, 2 + 2 * o1 * d1)};
        case 2:
            return {o1, at(1, 2 + 2 * o1 * d1), o3, at(3, 2 + 2 * o3 * d3)};
        case 3:
            return {o1, o2, o3, at(3, 6 + 2 * (o1 * d1 + o2 * d2 + o3 * d3))};
        case 4: {
            const double s2 = at(1, 2 + 2 * o1 * d1);
            return {o1, s2, at(2, 2 + 2 * s2 * d2), o4};
        }
        default:
            break;
        }
    }
    if (t == 2) {
        switch (m) {
        case 0:
            return {o1, o2 * o1 * d1, o3, o4};
        case 1:
            return {o1, o2 * o1 * d1, o3 * o1 * d1, o4 * o1 * d1};
        case 2:
            return {o1, o2 * o1 * d1, o3, o4 * o3 * d3};
        case 3:
            return {o1, o2, o3, o4 * o1 * d1 * o2 * d2 * o3 * d3};
        case 4:
            return {o1, o2, o3 * o2 * o1 * d1 * d2, o4};
        default:
            break;
        }
    }
    // Any other combination: silence, except that mode 0 keeps oscillators 3 and 4.
    return m == 0 ? std::array<double, 4>{0, 0, o3, o4} : std::array<double, 4>{0, 0, 0, 0};
}

TEST_F(TundrelSourcesTest, CrossModulationFollowsEveryRoutingRow) {
    struct Row {
        int type, mode;
        float depth1; // "Vco1 Mod Depth" (the others as set up)
    };
    std::vector<Row> rows;
    for (int t = 0; t <= 2; ++t) {
        for (int m = 0; m <= 4; ++m)
            rows.push_back({t, m, 0.3f});
    }
    rows.push_back({2, 0, 0.0f}); // ring with no depth silences oscillator 2
    rows.push_back({3, 0, 0.3f}); // unused type, mode 0: oscillators 3 and 4 only
    rows.push_back({3, 2, 0.3f}); // unused type: silence
    rows.push_back({1, 5, 0.3f}); // unused mode: silence
    rows.push_back({0, 9, 0.3f});
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " mode " + std::to_string(row.mode) + " depth " +
                     std::to_string(row.depth1));
        SetUp();
        Set(tg::kVcoModType, Pick(row.type, 16));
        Set(tg::kVcoModMode, Pick(row.mode, 16));
        Set(OscParam(0, 8), row.depth1);
        NoteOn(48);
        Render(100); // past the first control update
        const int slot = ActiveSlot();
        ASSERT_GE(slot, 0);
        double largest = 0.0;
        for (int n = 0; n < 400; ++n) {
            const TundrelVoice before = tg_->Voice(slot);
            Render(1);
            const TundrelVoice& v = tg_->Voice(slot);
            std::array<Oscillator, 4> osc{};
            for (int o = 0; o < 4; ++o)
                osc[o] = {v.osc[o].read, v.osc[o].modDepth.value, v.osc[o].level.value};
            const std::array<double, 4> out = Routed(row.type, row.mode, osc);
            double expected = 0.0;
            for (int o = 0; o < 4; ++o)
                expected += 0.5 * osc[o].level * out[o]; // centred pan
            const double got = FilterInput(before, v);
            largest = std::max(largest, std::fabs(expected));
            ASSERT_NEAR(got, expected, 2e-3) << "sample " << n;
        }
        const bool silent = (row.type == 3 && row.mode != 0) || row.mode > 4;
        EXPECT_EQ(largest < 1e-9, silent);
        tg_->Suspend();
        Render(64);
    }
}

// ---- Warp modes ---------------------------------------------------------------------------------------

// One oscillator through each warp mode: the master, slave and read phases advance as the mode says,
// and the value read is the table at the read phase, 0 while a pulse-width slave is past its cycle, or
// the value quantised to 1 + 255 x (1 - depth)^3 levels (rounded up).
TEST_F(TundrelSourcesTest, WarpModesAdvanceAndShapeAsSpecified) {
    struct Row {
        const char* what;
        int mode;
        float depth;
    };
    const Row rows[] = {
        {"off", 0, 0.7f},      {"sync", 1, 0.0f},     {"sync", 1, 0.5f},     {"sync", 1, 1.0f},
        {"pwm", 2, 0.3f},      {"pwm", 2, 1.0f},      {"quantize", 3, 0.5f}, {"quantize", 3, 0.9f},
        {"quantize", 3, 1.0f}, {"like off", 7, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " depth " + std::to_string(row.depth));
        SetUp();
        for (int o = 1; o < 4; ++o)
            Set(OscParam(o, 0), 0.0f); // oscillator 1 alone
        Set(tg::kWarpFirst, Pick(row.mode, 16));
        Set(tg::kWarpDepthFirst, row.depth);
        NoteOn(60);
        Render(6000); // the warp depth closes in on its setting a quarter per control interval
        const int slot = ActiveSlot();
        ASSERT_GE(slot, 0);
        EXPECT_NEAR(tg_->Voice(slot).osc[0].warpDepth.value, row.depth, 1e-4);
        int silent = 0, levels = 0;
        std::set<double> values;
        for (int n = 0; n < 600; ++n) {
            const TundrelVoice before = tg_->Voice(slot);
            Render(1);
            const TundrelVoice& v = tg_->Voice(slot);
            const TundrelOscillator &a = before.osc[0], &b = v.osc[0];
            const float h = b.increment, d = b.warpDepth.value;
            const float master = a.master + h;
            const bool wrapped = master >= 1.0f;
            const float slaveStep = row.mode == 2   ? h + (0.5f - h) * d * d
                                    : row.mode == 1 ? h * (1.0f + 3.0f * d)
                                                    : h;
            const float newMaster = master - std::floor(master);
            const float slave = wrapped ? newMaster : a.slave + slaveStep;
            const float read = wrapped ? newMaster : a.read + slaveStep;
            ASSERT_NEAR(b.master, newMaster, 1e-6) << n;
            ASSERT_NEAR(b.slave, slave, 1e-5) << n;
            ASSERT_NEAR(b.read, read - std::floor(read), 1e-5) << n;

            double value = Wave(b.read);
            if (row.mode == 2 && b.slave >= 1.0f) {
                value = 0.0;
                ++silent;
            }
            if (row.mode == 3) {
                const double f = 1.0 + 255.0 * std::pow(1.0 - d, 3.0);
                if (std::fabs(f * value - std::round(f * value)) < 1e-2)
                    continue; // too near a step edge
                value = std::clamp(std::ceil(f * value) / f, -1.0, 1.0);
                values.insert(value);
                ++levels;
            }
            ASSERT_NEAR(FilterInput(before, v), 0.5 * b.level.value * value, 2e-3) << n;
        }
        if (row.mode == 2) {
            // Depth 1: the slave runs at half a cycle a sample, so the wave lasts two samples a cycle.
            EXPECT_GT(silent, row.depth == 1.0f ? 580 : 0);
        }
        if (row.mode == 3 && row.depth == 1.0f) {
            EXPECT_GT(levels, 100);
            for (double x : values)
                EXPECT_TRUE(x == -1.0 || x == 0.0 || x == 1.0) << x;
        }
        tg_->Suspend();
        Render(64);
    }
}

// ---- Noise ------------------------------------------------------------------------------------------

// Every sample the register shifts (exclusive-or 0x20C9 when bit 30 was clear); when the clock phase
// wraps the held value takes +-0.5 from that bit; the smoothed value follows the held one; the voice
// hears smoothed x level^2. Rate, smoothing and level follow their squared laws.
TEST_F(TundrelSourcesTest, NoiseFollowsItsRegisterClockAndSmoothing) {
    struct Row {
        float bit, cutoff, level;
    };
    const Row rows[] = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.5f}, {0.5f, 0.2f, 0.8f}, {0.1f, 0.7f, 0.3f}};
    for (const Row& row : rows) {
        SCOPED_TRACE("bit " + std::to_string(row.bit) + " cutoff " + std::to_string(row.cutoff));
        SetUp();
        for (int o = 0; o < 4; ++o)
            Set(OscParam(o, 0), 0.0f);
        Set(tg::kNoiseBit, row.bit);
        Set(tg::kNoiseCutoff, row.cutoff);
        Set(tg::kNoiseLevel, row.level);
        NoteOn(60);
        Render(100);
        const int slot = ActiveSlot();
        ASSERT_GE(slot, 0);
        const TundrelVoice& v = tg_->Voice(slot);
        EXPECT_FLOAT_EQ(v.noiseRate, 0.01f + 0.99f * row.bit * row.bit);
        EXPECT_FLOAT_EQ(v.noiseCoefficient, 0.001f + 0.999f * row.cutoff * row.cutoff);
        EXPECT_FLOAT_EQ(v.noiseLevel, row.level * row.level);
        int flips = 0;
        for (int n = 0; n < 2000; ++n) {
            const TundrelVoice before = v;
            Render(1);
            const bool b = (before.noiseRegister >> 30) & 1u;
            const std::uint32_t reg = (before.noiseRegister << 1) ^ (b ? 0u : 0x20C9u);
            ASSERT_EQ(v.noiseRegister, reg) << n;
            float phase = before.noisePhase + v.noiseRate;
            float held = before.noiseHeld;
            if (phase >= 1.0f) {
                phase -= std::floor(phase);
                held = b ? -0.5f : 0.5f;
            }
            flips += held != before.noiseHeld;
            ASSERT_NEAR(v.noisePhase, phase, 1e-6) << n;
            ASSERT_EQ(v.noiseHeld, held) << n;
            const double smoothed = before.noiseSmoothed + v.noiseCoefficient * (held - before.noiseSmoothed);
            ASSERT_NEAR(v.noiseSmoothed, smoothed, 1e-6) << n;
            ASSERT_NEAR(FilterInput(before, v), smoothed * v.noiseLevel, 1e-4) << n;
        }
        EXPECT_GT(flips, 0) << "the held value never changed";
        tg_->Suspend();
        Render(64);
    }
}

// ---- Modulation generators ----------------------------------------------------------------------------

// MG1 of one note: every step active, key sync "Voice" (restarts with the note), depth 1 to `target`.
void SetMg1(TundrelTG& g, int target) {
    g.SetFloatParameter(MgParam(0, 0), Pick(2, 3));
    g.SetFloatParameter(MgParam(0, 5), 1.0f);
    g.SetFloatParameter(MgParam(0, 6), Pick(target, 512));
    for (int s = 0; s < tg::kSteps; ++s) {
        g.SetFloatParameter(StepParam(0, 0, s), 1.0f);
        g.SetFloatParameter(StepParam(0, 1, s), Pick(7, 9));  // "Flat"
        g.SetFloatParameter(StepParam(0, 2, s), 0.5f);        // skew 0
        g.SetFloatParameter(StepParam(0, 3, s), 1.0f);        // step depth 1
        g.SetFloatParameter(StepParam(0, 4, s), Pick(3, 16)); // roll 1
    }
}

// Synced speeds take a note value at the tempo (steps per second = tempo / 240 / note value); free
// speeds 0.01 + 99.99 a^3. The step counter moves on at each whole step from the note's start.
TEST_F(TundrelSourcesTest, MgSpeedsSyncedToTheTempoOrFree) {
    struct Row {
        const char* what;
        float tempo;
        bool synced;
        float value;      // "MG1 Sync Speed" (position of 16) or "MG1 Speed"
        double perSecond; // steps per second
    };
    const Row rows[] = {
        {"1/16 at 120", 120.0f, true, Pick(11, 16), 120.0 / 240.0 * 16.0},
        {"1/8 at 90", 90.0f, true, Pick(9, 16), 90.0 / 240.0 * 8.0},
        {"1/12 at 150", 150.0f, true, Pick(10, 16), 150.0 / 240.0 * 12.0},
        {"3/16 at 100", 100.0f, true, Pick(8, 16), 100.0 / 240.0 * 16.0 / 3.0},
        {"1/1 at 200", 200.0f, true, Pick(3, 16), 200.0 / 240.0},
        {"free 0.5", 120.0f, false, 0.5f, 0.01 + 99.99 * 0.125},
        {"free 0.3", 120.0f, false, 0.3f, 0.01 + 99.99 * 0.027},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        tg_->SetTempo(row.tempo);
        SetMg1(*tg_, 300);
        Set(MgParam(0, 1), row.synced ? 1.0f : 0.0f);
        Set(MgParam(0, row.synced ? 4 : 3), row.value);
        NoteOn(60);
        const int steps = std::min(20, static_cast<int>(2.0 * row.perSecond) + 2);
        int rendered = 0;
        for (int k = 0; k < steps; ++k) {
            // Half way through step k.
            const int at = static_cast<int>((k + 0.5) / row.perSecond * kRate);
            Render(at - rendered);
            rendered = at;
            ASSERT_EQ(Mg1Step(), k % 16) << "step " << k << " at " << at / kRate << " s";
        }
        tg_->Suspend();
        Render(64);
    }
}

// One-shot: the MG plays its active steps once from the note's start, then sends 0 (destination -1 at
// depth 1) until a new note restarts its slot.
TEST_F(TundrelSourcesTest, OneShotMgStopsAfterOnePassUntilRestarted) {
    SetMg1(*tg_, tg::kDestCutoff);
    for (int s = 4; s < tg::kSteps; ++s)
        Set(StepParam(0, 0, s), 0.0f); // steps 1..4 active
    Set(MgParam(0, 2), 1.0f);          // one-shot
    Set(MgParam(0, 3), 0.5f);          // 12.51 steps a second
    const double perSecond = 0.01 + 99.99 * 0.125;
    const int pass = static_cast<int>(4.0 / perSecond * kRate);
    for (int note : {60, 62}) {
        SCOPED_TRACE(note);
        NoteOn(note);
        Render(pass / 2);
        const int slot = SlotOf(note);
        ASSERT_GE(slot, 0);
        EXPECT_FLOAT_EQ(tg_->Voice(slot).destination[tg::kDestCutoff], 1.0f) << "during the pass";
        Render(pass / 2 + 300);
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(tg_->Voice(slot).destination[tg::kDestCutoff], -1.0f) << "after the pass";
            Render(pass);
        }
        NoteOff(note);
        Render(4410);
        ASSERT_EQ(tg_->ActiveVoiceCount(), 0);
    }
}

// Key sync: "Off" is one free-running slot for every note; "Timbre" voices share a slot that restarts
// (at its first active step) only when a note starts after all its voices ended; "Voice" gives each
// voice its own slot, restarted with the voice.
TEST_F(TundrelSourcesTest, KeySyncModesShareAndRestartSlots) {
    SetMg1(*tg_, tg::kDestCutoff);
    for (int s = 0; s < tg::kSteps; ++s) {
        Set(StepParam(0, 0, s), s == 2 || s == 6 ? 1.0f : 0.0f); // steps 3 and 7 active
        Set(StepParam(0, 1, s), Pick(2, 9));                     // "Saw Up": output rises 0..1 in a step
    }
    Set(MgParam(0, 3), 0.2f); // 0.81 steps a second
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("key sync " + std::to_string(mode));
        Set(MgParam(0, 0), Pick(mode, 3));
        NoteOn(60);
        Render(30000);
        NoteOn(64);
        Render(200);
        ASSERT_GE(SlotOf(60), 0);
        ASSERT_GE(SlotOf(64), 0);
        const TundrelVoice& first = tg_->Voice(SlotOf(60));
        const TundrelVoice& second = tg_->Voice(SlotOf(64));
        const int firstSlot = first.mgSlot[0];
        EXPECT_EQ(firstSlot == second.mgSlot[0], mode != 2);
        if (mode != 2) {
            // Both read the one slot (each at its own control update, 1.5 ms apart at most).
            EXPECT_NEAR(first.destination[tg::kDestCutoff], second.destination[tg::kDestCutoff], 0.01);
        } else {
            // The new voice's MG starts at its first active step with output 0.
            EXPECT_EQ(Mg1Step(), 2);
            EXPECT_NEAR(second.destination[tg::kDestCutoff], -1.0, 0.01);
        }
        if (mode != 0) {
            EXPECT_GT(first.destination[tg::kDestCutoff], -0.6) << "the first note's MG ran on";
        }
        // Both notes end; a new note finds the slot idle.
        NoteOff(60);
        NoteOff(64);
        Render(4410);
        ASSERT_EQ(tg_->ActiveVoiceCount(), 0);
        NoteOn(67);
        Render(100);
        ASSERT_GE(SlotOf(67), 0);
        const TundrelVoice& third = tg_->Voice(SlotOf(67));
        if (mode == 0) {
            EXPECT_EQ(third.mgSlot[0], firstSlot) << "one free-running slot";
        } else {
            EXPECT_EQ(Mg1Step(), 2);
            EXPECT_NEAR(third.destination[tg::kDestCutoff], -1.0, 0.01) << "restarted";
        }
        NoteOff(67);
        Render(4410);
    }
}

// Sample and hold with skew 0 holds one value through each of a step's `roll` segments and draws a new
// one at every segment's start; the held values lie within the step's depth.
TEST_F(TundrelSourcesTest, SampleAndHoldChangesOncePerSegment) {
    for (int roll : {1, 2, 4}) {
        SCOPED_TRACE("roll " + std::to_string(roll));
        SetUp();
        SetMg1(*tg_, tg::kDestCutoff);
        for (int s = 0; s < tg::kSteps; ++s) {
            Set(StepParam(0, 1, s), Pick(6, 9));
            Set(StepParam(0, 3, s), 0.8f);
            Set(StepParam(0, 4, s), Pick(4 * roll - 1, 16));
        }
        Set(MgParam(0, 3), 0.2f); // 0.81 steps a second
        const double perSecond = 0.01 + 99.99 * 0.008;
        NoteOn(60);
        Render(1);
        const int slot = ActiveSlot();
        ASSERT_GE(slot, 0);
        // From the middle of the first segment over four steps.
        const int segment = static_cast<int>(kRate / perSecond / roll);
        Render(segment / 2);
        float last = tg_->Voice(slot).destination[tg::kDestCutoff];
        int changes = 0;
        for (int n = 0; n < 4 * roll * segment; n += 64) {
            Render(64);
            const float now = tg_->Voice(slot).destination[tg::kDestCutoff];
            changes += now != last;
            last = now;
            // output (0.5 + 0.5 held) x 0.8 with |held| <= 1: 2 x output - 1.
            EXPECT_LE(now, 2.0f * 0.8f - 1.0f + 1e-4f);
            EXPECT_GE(now, -1.0f);
        }
        EXPECT_EQ(changes, 4 * roll);
        tg_->Suspend();
        Render(64);
    }
}

} // namespace
