// Virtual-analogue tone generator: pitch, voice budget and stealing, mono modes, arpeggiator timing,
// filter bounds, modulation shapes and display texts.
#include <gtest/gtest.h>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "tests/tonegen/va/ArpeggioMeasure.h"
#include "tests/tonegen/va/SharedTundrelTG.h"
#include "tonegen/va/TundrelTG.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vesk::bramel::plugin::va;
using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

namespace {

constexpr float kTgRate = 44100.0f;

// Puts a tone generator back to a known patch: one saw through an open 12 dB low-pass, full sustain,
// 16 voices, 120 BPM, no oversampling; arpeggiator off with gate 1 and step 1 active.
void SetPlainSaw(TundrelTG& g) {
    auto set = [&g](int index, float value) { g.SetFloatParameter(index, value); };
    g.Suspend();
    g.SetOverSamplingRate(1.0f);
    g.SetTempo(120.0f);
    for (int i = 0; i < tg::kParameterCount; ++i)
        set(i, 0.0f);
    set(tg::kVoiceCountParam, 15.5f / 32); // 16 voices
    set(tg::kTranspose, 0.5f);
    set(tg::kFineTune, 0.5f);
    set(tg::kVcoFirst, 1.0f);           // Vco1 on
    set(tg::kVcoFirst + 1, 1.0f / 126); // Saw
    set(tg::kVcoFirst + 2, 4.5f / 29);  // ratio 1
    set(tg::kVcoFirst + 3, 0.5f);       // tune 0
    set(tg::kVcoFirst + 4, 0.5f);       // coarse 0
    set(tg::kVcoFirst + 5, 0.5f);
    set(tg::kVcoFirst + 6, 0.5f);
    set(tg::kVcoFirst + 7, 1.0f);     // level
    set(tg::kFilterType, 2.5f / 127); // LPF12
    set(tg::kFilterCutoff, 1.0f);
    set(tg::kFilterEgInt, 0.5f);
    set(tg::kFilterKeyTrack, 0.5f);
    set(tg::kAmpLevel, 1.0f);
    set(tg::kEgFirst + 4 + 2, 1.0f); // Amp EG sustain
    set(tg::kEgFirst + 4 + 3, 0.1f); // Amp EG release
    set(tg::kMidiPitchbend, 0.5f);
    set(tg::kArpGate, 1.0f);
    set(tg::kArpActiveFirst, 1.0f);
    g.Resume();
}

// One tone generator shared by the tests (the wavetables take a moment to build), put back to a known
// patch before each test.
class TundrelTGTest : public orvane::testsupport::SharedTundrelTGTest {
protected:
    void SetUp() override {
        tg_ = shared_;
        SetPlainSaw(*tg_);
    }
    void TearDown() override {
        tg_->Suspend();
        Render(64);
    }

    void Set(int index, float value) { tg_->SetFloatParameter(index, value); }
    std::vector<float> Render(int frames, std::vector<float>* right = nullptr) {
        std::vector<float> l(frames), r(frames);
        float* out[2] = {l.data(), r.data()};
        tg_->ProcessReplacing(nullptr, out, frames);
        if (right)
            *right = r;
        return l;
    }
    void NoteOn(int note, int velocity = 100) { tg_->ProcessMidiMessage(0x90, note, velocity, 0); }
    void NoteOff(int note) { tg_->ProcessMidiMessage(0x80, note, 0, 0); }
    std::vector<int> ActiveNotes() const {
        std::vector<int> notes;
        for (int s = 0; s < tg::kVoiceCount; ++s) {
            if (tg_->Voice(s).active)
                notes.push_back(tg_->Voice(s).note);
        }
        return notes;
    }

    TundrelTG* tg_ = nullptr;
};

// Frequency from the phase advance of the 440 Hz DFT bin between two windows half a second apart.
double MeasureNear440(const std::vector<float>& x, int start) {
    const int n = 8820;
    auto bin = [&](int offset) {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
            const double t = (offset + i) / static_cast<double>(kTgRate);
            sum += w * x[offset + i] * std::polar(1.0, -2 * M_PI * 440.0 * t);
        }
        return sum;
    };
    const int gap = 22050;
    const double dphi = std::arg(bin(start + gap) / bin(start));
    return 440.0 + dphi / (2 * M_PI * gap / kTgRate);
}

TEST_F(TundrelTGTest, SawAtNote69IsAt440HzWithinOneCent) {
    Set(tg::kPitchbendRange, 0.0f);
    NoteOn(69);
    const auto x = Render(44100);
    const double f = MeasureNear440(x, 4410);
    EXPECT_NEAR(1200.0 * std::log2(f / 440.0), 0.0, 1.0) << f;
}

TEST_F(TundrelTGTest, PitchBendAndCoarseMoveThePitch) {
    Set(tg::kVcoFirst + 4, 0.5f + 12.0f / 48.0f); // coarse +12 semitones
    Set(tg::kPitchbendRange, 12.0f / 24.0f);      // 12 semitones
    tg_->ProcessMidiMessage(0xE0, 0, 0, 0);       // full bend down: −12
    NoteOn(69);
    const auto x = Render(44100);
    EXPECT_NEAR(1200.0 * std::log2(MeasureNear440(x, 4410) / 440.0), 0.0, 1.0);
}

TEST_F(TundrelTGTest, VoiceCountOneSteals) {
    Set(tg::kVoiceCountParam, 0.0f);
    NoteOn(60);
    Render(256);
    NoteOn(64);
    Render(256);
    EXPECT_EQ(ActiveNotes(), std::vector<int>{64});
}

TEST_F(TundrelTGTest, FullSharedBudgetStealsOwnOldestReleasingVoice) {
    auto counter = OrvaneSharedVoiceCounter::GetInstance();
    const int budget = OrvaneSharedVoiceCounter::GetMaxVoice() / 4;
    // Another tone generator holds all but three voices of the budget.
    const auto others = static_cast<std::uint32_t>((budget - 3) * 4);
    Set(tg::kVoiceCountParam, 1.0f); // 32: the shared budget is the limit
    counter->Allocate(others);
    NoteOn(60);
    Render(128);
    NoteOn(62);
    Render(128);
    NoteOn(64);
    Render(128);
    NoteOff(62);
    Render(128);
    NoteOn(67);
    Render(128);
    EXPECT_EQ(ActiveNotes().size(), 3u);
    const auto notes = ActiveNotes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 62), 0);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 60), 1);
    // With no releasing voice the oldest goes.
    NoteOn(69);
    Render(128);
    const auto after = ActiveNotes();
    EXPECT_EQ(std::count(after.begin(), after.end(), 60), 0);
    counter->Release(others);
}

TEST_F(TundrelTGTest, MonoLegatoGlidesBackWithoutNewAttackRetriggerRestarts) {
    for (int mode : {tg::kMonoLegato, tg::kMonoRetrigger}) {
        SetUp();
        Set(tg::kAllocMode, (mode + 0.5f) / 3);
        NoteOn(60);
        Render(512);
        NoteOn(64);
        Render(512);
        const int recent = [&] {
            for (int s = 0; s < 32; ++s)
                if (tg_->Voice(s).active && tg_->Voice(s).note == 64)
                    return s;
            return -1;
        }();
        ASSERT_GE(recent, 0);
        NoteOff(64);
        Render(512);
        const auto notes = ActiveNotes();
        ASSERT_FALSE(notes.empty());
        bool sixtySounding = false;
        for (int s = 0; s < 32; ++s) {
            const auto& v = tg_->Voice(s);
            if (v.active && v.note == 60 && v.eg[tg::kAmpEg].state != tg::kEgRelease &&
                v.eg[tg::kAmpEg].state != tg::kEgDamp) {
                sixtySounding = true;
                if (mode == tg::kMonoLegato)
                    EXPECT_EQ(s, recent) << "legato keeps the same voice";
                else
                    EXPECT_NE(s, recent) << "retrigger starts a new voice";
            }
        }
        EXPECT_TRUE(sixtySounding) << mode;
        tg_->Suspend();
    }
}

TEST_F(TundrelTGTest, DamperHoldsReleasedNotes) {
    NoteOn(60);
    Render(256);
    tg_->ProcessMidiMessage(0xB0, 64, 64, 0);
    NoteOff(60);
    Render(256);
    ASSERT_EQ(ActiveNotes().size(), 1u);
    int slot = 0;
    while (!tg_->Voice(slot).active)
        ++slot;
    EXPECT_NE(tg_->Voice(slot).eg[tg::kAmpEg].state, tg::kEgRelease);
    tg_->ProcessMidiMessage(0xB0, 64, 63, 0);
    Render(256);
    EXPECT_EQ(tg_->Voice(slot).eg[tg::kAmpEg].state, tg::kEgRelease);
}

TEST_F(TundrelTGTest, ArpProgramStepOffPlaysNothing) {
    Set(tg::kArpSwitch, 1.0f);
    Set(tg::kArpType, 9.5f / 10); // Program
    Set(tg::kArpNoteFirst, 0.0f); // "Off"
    NoteOn(60);
    Render(4410);
    EXPECT_TRUE(ActiveNotes().empty());
}

TEST_F(TundrelTGTest, FilterStaysWithinClampAtMaximumResonance) {
    Set(tg::kFilterPeak, 1.0f);
    for (int o = 0; o < 4; ++o) {
        Set(tg::kVcoFirst + o * tg::kVcoRows, 1.0f);
        Set(tg::kVcoFirst + o * tg::kVcoRows + 7, 1.0f);
        Set(tg::kVcoFirst + o * tg::kVcoRows + 2, 4.5f / 29);
        Set(tg::kVcoFirst + o * tg::kVcoRows + 4, 0.5f);
    }
    Set(tg::kNoiseLevel, 1.0f);
    for (float cutoff : {0.0f, 0.3f, 0.6f, 0.9f, 1.0f}) {
        for (int type = 0; type < 4; ++type) {
            Set(tg::kFilterCutoff, cutoff);
            Set(tg::kFilterType, (type + 0.5f) / 127);
            NoteOn(36);
            NoteOn(84);
            for (int b = 0; b < 20; ++b) {
                std::vector<float> r;
                const auto l = Render(256, &r);
                for (std::size_t i = 0; i < l.size(); ++i)
                    ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
                for (int s = 0; s < 32; ++s) {
                    for (const auto& ch : tg_->Voice(s).filter) {
                        for (float v : {ch.hp, ch.bp, ch.lp, ch.p1, ch.p2})
                            ASSERT_LE(std::fabs(v), 16.0f);
                    }
                }
            }
            NoteOff(36);
            NoteOff(84);
        }
    }
}

TEST_F(TundrelTGTest, FilterTypeAboveLpf24AndReservedModesAreSilent) {
    for (auto [index, value] :
         {std::pair{tg::kFilterType, 4.5f / 127}, std::pair{tg::kFilterMode, 1.5f / 4}}) {
        SetUp();
        Set(index, value);
        NoteOn(60);
        const auto x = Render(4096);
        for (float s : x)
            ASSERT_EQ(s, 0.0f);
        tg_->Suspend();
    }
}

TEST(TundrelTGStatic, MGSignalShapesAndRatios) {
    EXPECT_FLOAT_EQ(TundrelTG::CalculateMGSignal(0.2f, 4, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(TundrelTG::CalculateMGSignal(0.2f, 5, 0.2f), -1.0f);
    EXPECT_FLOAT_EQ(TundrelTG::CalculateMGSignal(0.0f, 6, 0.3f), 0.0f);
    EXPECT_FLOAT_EQ(TundrelTG::GetVcoFreqRatio(0).first, 0.25f);
    EXPECT_FLOAT_EQ(TundrelTG::GetVcoFreqRatio(4).first, 1.0f);
    EXPECT_FLOAT_EQ(TundrelTG::GetVcoFreqRatio(28).first, 24.0f);
    EXPECT_FLOAT_EQ(TundrelTG::GetVcoFreqRatio(99).first, 24.0f);
}

TEST_F(TundrelTGTest, FilterTablesMonotoneAndAnchored) {
    const std::pair<int, float> cutoffRows[] = {
        {0, 0.001167f},  {12, 0.002334f}, {36, 0.009337f},  {60, 0.037341f},  {69, 0.062773f},
        {84, 0.148845f}, {96, 0.294385f}, {108, 0.562767f}, {120, 0.875219f}, {127, 0.986389f}};
    for (const auto& [row, value] : cutoffRows)
        EXPECT_FLOAT_EQ(tg_->FilterCutoffTable(row), value) << "row " << row;
    EXPECT_EQ(tg_->FilterCutoffTable(128), 0.0f);
    // Near a semitone a step at the bottom of the range.
    for (int i = 1; i <= 60; ++i)
        EXPECT_NEAR(tg_->FilterCutoffTable(i) / tg_->FilterCutoffTable(i - 1), std::exp2(1.0 / 12), 2e-3)
            << i;
    EXPECT_NEAR(tg_->FilterDampingTable(127), 0.996032f, 1e-5f);
    EXPECT_NEAR(tg_->FilterInputGainTable(127), 0.249977f, 1e-5f);
    for (int i = 1; i < 128; ++i) {
        EXPECT_GT(tg_->FilterCutoffTable(i), tg_->FilterCutoffTable(i - 1));
        EXPECT_GT(tg_->FilterDampingTable(i), tg_->FilterDampingTable(i - 1));
        EXPECT_LT(tg_->FilterInputGainTable(i), tg_->FilterInputGainTable(i - 1));
    }
}

// Open low-pass, no modulation, no peak: the cutoff coefficient is the top row's half.
TEST_F(TundrelTGTest, FullCutoffWithoutPeakGivesHalfTheTopRow) {
    NoteOn(60);
    Render(64);
    const auto notes = ActiveNotes();
    ASSERT_EQ(notes.size(), 1u);
    for (int s = 0; s < tg::kVoiceCount; ++s) {
        if (tg_->Voice(s).active) {
            EXPECT_FLOAT_EQ(tg_->Voice(s).cutoff.value, 0.4931945f);
            EXPECT_FLOAT_EQ(tg_->Voice(s).cutoff.target, 0.4931945f);
        }
    }
}

// ---- Virtual patch ----------------------------------------------------------------------------------

// One patch slot's settings as normalised values: source and control of 64 positions, target of 512,
// depth -1..1.
void SetPatch(TundrelTG& g, int slot, int source, int control, int target, float depth) {
    const int base =
        slot < 8 ? tg::kPatchFirstA + tg::kPatchRows * slot : tg::kPatchFirstB + tg::kPatchRows * (slot - 8);
    g.SetFloatParameter(base, (source + 0.5f) / 64.0f);
    g.SetFloatParameter(base + 1, (control + 0.5f) / 64.0f);
    g.SetFloatParameter(base + 2, (target + 0.5f) / 512.0f);
    g.SetFloatParameter(base + 3, (depth + 1.0f) / 2.0f);
}

const TundrelVoice* ActiveVoice(const TundrelTG& g) {
    for (int s = 0; s < tg::kVoiceCount; ++s) {
        if (g.Voice(s).active)
            return &g.Voice(s);
    }
    return nullptr;
}

struct PatchRow {
    int slot, source, control, target;
    float depth;
};
struct PatchCase {
    const char* what;
    std::vector<PatchRow> rows;
    int note, velocity;
    std::vector<std::uint8_t> midi; // status, data1, data2 triples sent before the note
    int destination;
    double expected; // sum of truncate(32767 x depth x signal) / 32767
};

// Each source's signal, scaled by the depth in steps of 1/32767 and summed per destination; a control
// alone sends itself, source times control when both are set; sources 16..63 send nothing.
TEST_F(TundrelTGTest, VirtualPatchSourcesAndRouting) {
    auto step = [](double depth, double signal) { return std::trunc(32767.0 * depth * signal) / 32767.0; };
    const double vel100 = 100.0f / 127.0f;
    const double key96 = (96.0 * 2.0 - 120.0) / 127.0;
    const PatchCase cases[] = {
        {"control alone",
         {{0, 0, 2, tg::kDestCutoff, 1.0f}},
         60,
         100,
         {},
         tg::kDestCutoff,
         step(1.0, vel100)},
        {"gate x velocity",
         {{0, 1, 2, tg::kDestSubLevel, -0.5f}},
         60,
         100,
         {},
         tg::kDestSubLevel,
         step(-0.5, vel100)},
        {"key track", {{3, 3, 0, tg::kDestAmpLevel, 1.0f}}, 96, 100, {}, tg::kDestAmpLevel, step(1.0, key96)},
        {"pitch bend",
         {{8, 4, 0, tg::kDestPitch, 0.5f}},
         60,
         100,
         {0xE0, 0, 96},
         tg::kDestPitch,
         step(0.5, (96 * 128 - 8192) / 8191.0)},
        {"mod wheel",
         {{15, 5, 0, tg::kDestNoiseLevel, 1.0f}},
         60,
         100,
         {0xB0, 1, 64},
         tg::kDestNoiseLevel,
         step(1.0, 64.0f / 127.0f)},
        {"after touch",
         {{9, 15, 0, tg::kDestFineTune, -1.0f}},
         60,
         100,
         {0xD0, 32, 0},
         tg::kDestFineTune,
         step(-1.0, 32.0f / 127.0f)},
        {"two slots sum",
         {{0, 1, 0, tg::kDestResonance, 0.25f}, {12, 2, 0, tg::kDestResonance, 0.5f}},
         60,
         127,
         {},
         tg::kDestResonance,
         step(0.25, 1.0) + step(0.5, 1.0)},
        {"unused source", {{0, 20, 0, tg::kDestCutoff, 1.0f}}, 60, 100, {}, tg::kDestCutoff, 0.0},
        {"target beyond the list", {{0, 1, 0, 300, 1.0f}}, 60, 100, {}, tg::kDestCutoff, 0.0},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const PatchRow& r : c.rows)
            SetPatch(*tg_, r.slot, r.source, r.control, r.target, r.depth);
        for (std::size_t i = 0; i + 2 < c.midi.size(); i += 3)
            tg_->ProcessMidiMessage(c.midi[i], c.midi[i + 1], c.midi[i + 2], 0);
        NoteOn(c.note, c.velocity);
        Render(256);
        const TundrelVoice* v = ActiveVoice(*tg_);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->destination[c.destination], c.expected, 1e-6);
        tg_->Suspend();
        Render(64);
    }
}

// The event clock after every block reads the microseconds of the samples rendered since the rate was
// set: the quotient samples x 10^6 / rate, rounded to a double, then truncated. The first two blocks end
// on whole seconds at 44100.5 Hz, where a quotient taken by the rate's reciprocal lands just below;
// blocks of 441 samples end on whole milliseconds at 44.1 kHz.
TEST(TundrelClock, ReadsTheTruncatedQuotientAtEveryRate) {
    TundrelTG g;
    struct Rate {
        float hz, factor;
    };
    const Rate rates[] = {{44100.0f, 1.0f}, {44100.0f, 2.0f}, {48000.0f, 1.0f}, {96000.0f, 2.0f},
                          {22050.0f, 1.0f}, {44100.5f, 1.0f}, {32000.0f, 2.0f}, {8000.0f, 1.0f}};
    const int blocks[] = {88201, 88201, 441, 1, 64, 882, 1000, 4410, 7, 96000, 441, 441, 200000, 3};
    std::vector<float> l(200000), r(200000);
    float* out[2] = {l.data(), r.data()};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(rate.hz * rate.factor);
        g.SetOverSamplingRate(rate.factor);
        g.SetSampleRate(rate.hz);
        const std::uint64_t base = g.Clock();
        std::uint64_t samples = 0;
        for (int round = 0; round < 3; ++round) {
            for (const int n : blocks) {
                g.ProcessReplacing(nullptr, out, static_cast<std::uint32_t>(n));
                samples += static_cast<std::uint64_t>(n);
                const double quotient = static_cast<double>(samples) * 1e6 /
                                        (static_cast<double>(rate.factor) * static_cast<double>(rate.hz));
                ASSERT_EQ(g.Clock(), base + static_cast<std::uint64_t>(quotient)) << samples << " samples";
            }
        }
    }
}

// A slot changed while its note sounds moves its share at the voice's next update: a new destination
// takes it from the old one, a new depth or source replaces it, no source at all takes it out; a slot
// whose share stays is left as it is.
TEST_F(TundrelTGTest, PatchSlotChangedDuringANoteMovesItsShare) {
    auto step = [](double depth, double signal) { return std::trunc(32767.0 * depth * signal) / 32767.0; };
    const double vel = 100.0f / 127.0f;
    struct Change {
        const char* what;
        PatchRow row;
        double cutoff, resonance;
    };
    const Change changes[] = {
        {"first routing", {10, 0, 2, tg::kDestCutoff, 1.0f}, step(1.0, vel), 0.0},
        {"same again", {10, 0, 2, tg::kDestCutoff, 1.0f}, step(1.0, vel), 0.0},
        {"new destination", {10, 0, 2, tg::kDestResonance, 1.0f}, 0.0, step(1.0, vel)},
        {"new depth", {10, 0, 2, tg::kDestResonance, -0.5f}, 0.0, step(-0.5, vel)},
        {"new source", {10, 1, 0, tg::kDestResonance, -0.5f}, 0.0, step(-0.5, 1.0)},
        {"no source", {10, 0, 0, tg::kDestResonance, -0.5f}, 0.0, 0.0},
        {"routed back", {10, 2, 0, tg::kDestCutoff, 0.25f}, step(0.25, vel), 0.0},
    };
    SetPatch(*tg_, 3, 1, 0, tg::kDestCutoff, 0.5f); // a second share on the cutoff that stays
    const double kept = step(0.5, 1.0);
    NoteOn(60, 100);
    Render(256);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        SetPatch(*tg_, c.row.slot, c.row.source, c.row.control, c.row.target, c.row.depth);
        Render(256);
        const TundrelVoice* v = ActiveVoice(*tg_);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->destination[tg::kDestCutoff], kept + c.cutoff, 1e-6);
        EXPECT_NEAR(v->destination[tg::kDestResonance], c.resonance, 1e-6);
        EXPECT_EQ(v->accumulator[tg::kDestCutoff], std::lround((kept + c.cutoff) * 32767.0));
    }
}

// The sub oscillator's start, length and loop start are part-wide; each voice's control update sets
// them from that voice's modulation, so two notes whose velocity moves the start take turns.
TEST_F(TundrelTGTest, SubWindowFollowsTheVoiceBeingUpdated) {
    SetPatch(*tg_, 0, 2, 0, tg::kDestSubStart, 1.0f); // velocity -> "SubOsc Start"
    NoteOn(60, 127);
    Render(30); // the second voice's updates fall between the first's
    NoteOn(64, 64);
    const float loud = 0.9999f; // clamped
    const float soft = static_cast<float>(std::trunc(32767.0 * 64.0f / 127.0f) / 32767.0);
    int loudUpdates = 0, softUpdates = 0;
    for (int i = 0; i < 2000; ++i) {
        Render(1);
        const float start = tg_->SubPart().start();
        loudUpdates += std::fabs(start - loud) < 1e-4f;
        softUpdates += std::fabs(start - soft) < 1e-4f;
    }
    EXPECT_GT(loudUpdates, 100);
    EXPECT_GT(softUpdates, 100);
    EXPECT_EQ(loudUpdates + softUpdates, 2000);
}

// ---- Glide, envelope delay, arpeggiator types ------------------------------------------------------

int SlotOfNote(const TundrelTG& g, int note);

// The control updates of the voice playing `note`, one sample at a time: calls `seen` after every
// sample on which that voice took an update. A voice that already sounds is named by `slot`; a new
// voice takes its first update on the sample that starts it.
template <class Seen> void EachUpdate(TundrelTG& g, int note, int samples, Seen seen, int slot = -1) {
    std::uint64_t last = slot >= 0 ? g.Voice(slot).lastUpdate : 0;
    std::vector<float> l(1), r(1);
    float* out[2] = {l.data(), r.data()};
    for (int i = 0; i < samples; ++i) {
        g.ProcessReplacing(nullptr, out, 1);
        const int now = slot >= 0 ? slot : SlotOfNote(g, note);
        if (now < 0)
            continue;
        if (now != slot || g.Voice(now).lastUpdate != last) {
            slot = now;
            last = g.Voice(now).lastUpdate;
            seen(g.Voice(now));
        }
    }
}

int SlotOfNote(const TundrelTG& g, int note) {
    for (int s = 0; s < tg::kVoiceCount; ++s) {
        if (g.Voice(s).active && g.Voice(s).note == note)
            return s;
    }
    return -1;
}

// Each update moves the glide pitch by k of its remaining distance, k = min(0.0015 x 4545454.5 /
// (2,000,000 p^2 + 0.001), 1) with p the "Portamento" value: p = 0 jumps at once.
TEST_F(TundrelTGTest, GlideMovesAFixedShareOfTheDistancePerUpdate) {
    for (const float p : {0.0f, 0.05f, 0.1f, 0.3f}) {
        SCOPED_TRACE(p);
        SetUp();
        Set(tg::kAllocMode, (tg::kMonoLegato + 0.5f) / 3);
        Set(tg::kPortamento, p);
        NoteOn(48);
        Render(512);
        const int slot = SlotOfNote(*tg_, 48);
        ASSERT_GE(slot, 0);
        ASSERT_EQ(tg_->Voice(slot).glidePitch, 48.0f); // the first note of a mono line does not glide
        NoteOn(60); // legato: the voice takes the new note and glides to it
        const double k = std::min(0.0015 * 4545454.5 / (2000000.0 * p * p + 0.001), 1.0);
        double expected = 48.0;
        int updates = 0;
        EachUpdate(
            *tg_, 60, 20 * 67,
            [&](const TundrelVoice& v) {
                expected += k * (60.0 - expected);
                if (updates++ < 12) {
                    EXPECT_NEAR(v.glidePitch, expected, 1e-4) << "update " << updates;
                }
            },
            slot);
        EXPECT_GE(updates, 19);
        tg_->Suspend();
    }
}

// A portamento changed during a glide sets the share of the following steps: a glide slowed half way
// moves by the new share, one set to 0 lands on the note at the next update.
TEST_F(TundrelTGTest, PortamentoChangedDuringAGlideTakesTheNextStep) {
    Set(tg::kAllocMode, (tg::kMonoLegato + 0.5f) / 3);
    Set(tg::kPortamento, 0.1f);
    NoteOn(48);
    Render(512);
    const int slot = SlotOfNote(*tg_, 48);
    ASSERT_GE(slot, 0);
    NoteOn(60);
    auto share = [](double p) { return std::min(0.0015 * 4545454.5 / (2000000.0 * p * p + 0.001), 1.0); };
    double expected = 48.0;
    const std::pair<float, int> phases[] = {{0.1f, 5}, {0.3f, 3}}; // portamento, updates
    for (const auto& [portamento, count] : phases) {
        SCOPED_TRACE(portamento);
        Set(tg::kPortamento, portamento);
        int updates = 0;
        EachUpdate(
            *tg_, 60, count * 67,
            [&](const TundrelVoice& v) {
                expected += share(portamento) * (60.0 - expected);
                ++updates;
                EXPECT_NEAR(v.glidePitch, expected, 1e-4) << "update " << updates;
            },
            slot);
        ASSERT_GE(updates, count - 1);
    }
    ASSERT_LT(expected, 59.0);
    Set(tg::kPortamento, 0.0f);
    int after = 0;
    EachUpdate(
        *tg_, 60, 67,
        [&](const TundrelVoice& v) {
            if (after++ == 0) {
                EXPECT_EQ(v.glidePitch, 60.0f);
            }
        },
        slot);
    EXPECT_GE(after, 1);
}

// An envelope waits in its delay state for ceil(25 x delay^4 / 0.0015) control updates before its
// attack; a delay of 0 passes at the first update.
TEST_F(TundrelTGTest, EnvelopeDelayHoldsTheAttackForItsUpdates) {
    for (const float delay : {0.0f, 0.2f, 0.3f, 0.35f}) {
        SCOPED_TRACE(delay);
        SetUp();
        Set(tg::kEgDelayFirst + tg::kAmpEg, delay);
        NoteOn(60);
        const double d4 = static_cast<double>(delay) * delay * delay * delay;
        const int expected = delay == 0.0f ? 1 : static_cast<int>(std::ceil(25.0 * d4 / 0.0015));
        int updates = 0, attackAt = -1;
        EachUpdate(*tg_, 60, (expected + 3) * 67, [&](const TundrelVoice& v) {
            ++updates;
            if (attackAt < 0 && v.eg[tg::kAmpEg].state != tg::kEgDelay)
                attackAt = updates;
            if (attackAt < 0) {
                EXPECT_EQ(v.eg[tg::kAmpEg].level, 0.0f);
            }
        });
        EXPECT_NEAR(attackAt, expected, 1) << "updates " << updates;
        tg_->Suspend();
    }
}

struct ArpTypeCase {
    const char* name;
    int type;               // "Arp Type" position
    std::vector<int> notes; // the first steps' notes for keys 60, 64, 67 (empty: checked by rule)
};

// With keys 60, 64 and 67 held, each type plays its order; "Trigger" plays every key on every step and
// the random types pick held keys (octave up too for "Rand 2").
TEST_F(TundrelTGTest, ArpeggiatorTypesPlayTheirOrder) {
    const ArpTypeCase cases[] = {
        {"Up 1", 0, {60, 64, 67, 60, 64, 67, 60}},
        {"Up 2", 1, {60, 64, 67, 72, 76, 79, 60, 64}},
        {"Down 1", 2, {67, 64, 60, 67, 64, 60}},
        {"Down 2", 3, {79, 76, 72, 67, 64, 60, 79}},
        {"Alt 1", 4, {60, 64, 67, 67, 64, 60, 60, 64}},
        {"Alt 2", 5, {60, 64, 67, 72, 76, 79, 79, 76, 72, 67, 64, 60, 60}},
        {"Rand 1", 6, {}},
        {"Rand 2", 7, {}},
        {"Trigger", 8, {}},
    };
    constexpr int kSteps = 24;
    constexpr int kStepSamples = 5512; // a sixteenth at 120 BPM is 125 ms
    for (const ArpTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Set(tg::kArpSwitch, 1.0f);
        Set(tg::kArpType, (c.type + 0.5f) / 10);
        Set(tg::kArpSpeed, 8.5f / 11);
        Set(tg::kArpGate, 0.5f);
        for (int key : {64, 60, 67})
            NoteOn(key);
        // Every voice start within a step: a voice the arpeggiator starts waits for its first control
        // update until the next sample.
        std::vector<std::vector<int>> steps;
        std::array<bool, tg::kVoiceCount> counted{};
        for (int i = 0; i < kSteps * kStepSamples; ++i) {
            Render(1);
            for (int s = 0; s < tg::kVoiceCount; ++s) {
                const TundrelVoice& v = tg_->Voice(s);
                const bool starting = v.active && v.pendingFirstUpdate;
                if (starting && !counted[s]) {
                    const auto step = static_cast<std::size_t>((i + kStepSamples / 2) / kStepSamples);
                    if (steps.size() <= step)
                        steps.resize(step + 1);
                    steps[step].push_back(v.note);
                }
                counted[s] = starting;
            }
        }
        ASSERT_GE(steps.size(), static_cast<std::size_t>(kSteps - 1));
        if (!c.notes.empty()) {
            for (std::size_t n = 0; n < c.notes.size(); ++n) {
                ASSERT_EQ(steps[n].size(), 1u) << "step " << n;
                EXPECT_EQ(steps[n][0], c.notes[n]) << "step " << n;
            }
            continue;
        }
        std::set<int> heard;
        for (std::size_t n = 0; n + 1 < steps.size(); ++n) {
            if (c.type == 8) {
                std::vector<int> all = steps[n];
                std::sort(all.begin(), all.end());
                EXPECT_EQ(all, (std::vector<int>{60, 64, 67})) << "step " << n;
                continue;
            }
            ASSERT_EQ(steps[n].size(), 1u) << "step " << n;
            heard.insert(steps[n][0]);
        }
        if (c.type == 6) {
            EXPECT_EQ(heard, (std::set<int>{60, 64, 67}));
        } else if (c.type == 7) {
            for (int note : heard)
                EXPECT_TRUE(note == 60 || note == 64 || note == 67 || note == 72 || note == 76 || note == 79)
                    << note;
            EXPECT_GE(heard.size(), 4u);
        }
    }
}

TEST_F(TundrelTGTest, DisplayTexts) {
    Set(tg::kMgFirst + 5, 1.0f);
    EXPECT_EQ(tg_->GetParameterDisplay(tg::kMgFirst + 5), "+10.00 (48.00semi)");
    Set(tg::kMgFirst + 5, 0.5f);
    EXPECT_EQ(tg_->GetParameterDisplay(tg::kMgFirst + 5), "0.00 (0.00semi)");
    Set(tg::kArpNoteFirst, 0.0f);
    EXPECT_EQ(tg_->GetParameterDisplay(tg::kArpNoteFirst), "Off");
    Set(tg::kArpNoteFirst, 1.0f);
    EXPECT_EQ(tg_->GetParameterDisplay(tg::kArpNoteFirst), "+24");
    Set(tg::kAllocMode, 0.0f);
    EXPECT_EQ(tg_->GetParameterDisplay(tg::kAllocMode), "Poly");
}

TEST_F(TundrelTGTest, IOControlLeavesUnknownSelectorsUntouched) {
    float result = 7.0f;
    const std::uint32_t selector = 6;
    tg_->IOControl(&selector, &result);
    EXPECT_EQ(result, 7.0f);
    const std::uint32_t bend = 3;
    tg_->IOControl(&bend, &result);
    EXPECT_NEAR(result, 0.5f, 1e-3f);
}

// Arpeggio timing as heard: every step, the first included, starts on the tempo's grid in the rendered
// audio, whatever the block size, and gate 0.5 lets each note fall after half its step. Each case
// builds its own tone generator, so the first step falls in the first 1.5 ms of the event clock.
struct ArpeggioCase {
    float bpm;
    float speed;          // "Arp Speed" value
    double stepsPerWhole; // the note value it selects
    int block;            // frames per render call
    float oversampling;
    int steps; // steps to measure
};

class ArpeggioTimingTest : public ::testing::TestWithParam<ArpeggioCase> {};

TEST_P(ArpeggioTimingTest, EveryStepOnTheGridWithHalfGate) {
    const ArpeggioCase& c = GetParam();
    TundrelTG g;
    SetPlainSaw(g);
    g.SetOverSamplingRate(c.oversampling);
    g.SetTempo(c.bpm);
    g.SetFloatParameter(tg::kEgFirst + 4 + 3, 0.0f); // Amp EG release 0: silence between the notes
    g.SetFloatParameter(tg::kArpSwitch, 1.0f);
    g.SetFloatParameter(tg::kArpSpeed, c.speed);
    g.SetFloatParameter(tg::kArpGate, 0.5f);
    g.ProcessMidiMessage(0x90, 93, 100, 0); // 1760 Hz: a short period keeps the measurement sharp

    const double rate = c.oversampling * kTgRate;
    const double stepMs = 240000.0 / c.bpm / c.stepsPerWhole;
    const auto frames = static_cast<std::size_t>((c.steps + 0.9) * stepMs * rate / 1000.0);
    std::vector<float> x(frames), r(frames);
    for (std::size_t done = 0; done < frames;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(c.block, frames - done));
        float* out[2] = {x.data() + done, r.data() + done};
        g.ProcessReplacing(nullptr, out, n);
        done += n;
    }
    const auto ms = [rate](double samples) { return samples * 1000.0 / rate; };
    const auto notes = arpeggio_measure::FindNotes(x, static_cast<std::size_t>(0.005 * rate),
                                                   static_cast<std::size_t>(rate / 1760.0) + 2);
    ASSERT_GE(notes.size(), static_cast<std::size_t>(c.steps));
    // The first step sounds at the key press, after the envelopes' first control update.
    EXPECT_LT(ms(notes[0].onset), 2.0);
    for (int n = 1; n < c.steps; ++n) {
        EXPECT_NEAR(ms(notes[n].onset - notes[n - 1].onset), stepMs, 1.0) << "interval " << n;
        EXPECT_NEAR(ms(notes[n].onset - notes[0].onset), n * stepMs, 1.0) << "step " << n;
    }
    for (int n = 0; n < c.steps; ++n) {
        ASSERT_GE(notes[n].fall, 0.0) << "note " << n;
        EXPECT_NEAR(ms(notes[n].fall - notes[n].onset), 0.5 * stepMs, 1.5) << "note " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TempiAndBlocks, ArpeggioTimingTest,
    ::testing::Values(ArpeggioCase{120.0f, 8.5f / 11, 16.0, 64, 1.0f, 9}, // 1/16 at 120 BPM: 125 ms
                      ArpeggioCase{120.0f, 8.5f / 11, 16.0, 480, 1.0f, 9},
                      ArpeggioCase{120.0f, 8.5f / 11, 16.0, 7, 1.0f, 9},   // tiny blocks add no drift
                      ArpeggioCase{120.0f, 8.5f / 11, 16.0, 480, 2.0f, 9}, // 2x oversampling
                      ArpeggioCase{173.0f, 8.5f / 11, 16.0, 64, 1.0f, 12}, // 86.7 ms
                      ArpeggioCase{93.0f, 7.5f / 11, 12.0, 480, 1.0f, 6}), // 1/12 at 93 BPM: 215.1 ms
    [](const auto& info) {
        const ArpeggioCase& c = info.param;
        return "bpm" + std::to_string(static_cast<int>(c.bpm)) + "_1_" +
               std::to_string(static_cast<int>(c.stepsPerWhole)) + "_block" + std::to_string(c.block) + "_x" +
               std::to_string(static_cast<int>(c.oversampling));
    });

} // namespace
