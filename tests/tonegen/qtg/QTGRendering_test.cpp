// Voice rendering of the sample-based tone generator: tables, pitch, zones, loops, envelopes, filter,
// level and pan, modulation generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "tests/tonegen/qtg/QTGTestFixture.h"
#include "tonegen/qtg/FloatingStackAllocator.h"
#include "tonegen/qtg/QTGTables.h"

namespace qtgtest {
namespace {

TEST(QTGTables, AnchorValues) {
    const QTGTables& t = QTGTables::Get();
    EXPECT_EQ(t.pcmPitchTable_[0], 50);
    EXPECT_EQ(t.pcmPitchTable_[88], 8192);
    EXPECT_EQ(t.pcmPitchTable_[100], 16384);
    EXPECT_EQ(t.pcmPitchTable_[215], 12568710);
    EXPECT_NEAR(t.pcmCentTable_[0], -1839, 1);
    EXPECT_EQ(t.pcmCentTable_[256], 0);
    EXPECT_EQ(t.pcmCentTable_[257], 7);
    EXPECT_NEAR(t.pcmCentTable_[256 + 254], 1932, 1);
    EXPECT_FLOAT_EQ(t.vcfFcTable_[0], 0.0011671730f);
    EXPECT_NEAR(t.vcfFcTable_[72], 0.0746299f, 1e-6);
    EXPECT_NEAR(t.vcfFcTable_[96], 0.2943850f, 1e-6);
    EXPECT_NEAR(t.vcfFcTable_[127], 0.9863886f, 1e-6);
    EXPECT_EQ(t.vcfFcTable_[128], 0.0f);
    EXPECT_NEAR(t.vcfResonanceTable_[64], 0.72142f, 1e-6);
    EXPECT_NEAR(t.vcfTrimTable_[127], 0.24998f, 1e-6);
    EXPECT_NEAR(t.veloToAmpTbl_[64], 0.0194095f, 1.0 / 65536);
    EXPECT_NEAR(t.veloToAmpTbl_[192], 0.4289464f, 1.0 / 65536);
    EXPECT_EQ(t.veloToAmpTbl_[255], 1.0f);
    for (int i = 1; i <= 127; ++i) {
        EXPECT_GT(t.vcfFcTable_[static_cast<std::size_t>(i)], t.vcfFcTable_[static_cast<std::size_t>(i - 1)])
            << i;
    }
    EXPECT_EQ(t.Increment(12.0f), 16384u);
    EXPECT_EQ(t.Increment(0.0f), 8192u);
}

// The increment takes the whole semitones by truncation toward zero: it equals the table reading through
// std::trunc everywhere, across the table, between -1 and 0, at the held ends and past them, and for NaN.
TEST(QTGTables, IncrementEqualsTheTruncatedTableReading) {
    const QTGTables& t = QTGTables::Get();
    const auto reference = [&t](float semitones) {
        semitones = std::isnan(semitones) ? 0.0f : std::clamp(semitones, -1.0e6f, 1.0e6f);
        const float whole = std::trunc(semitones);
        const int s = std::clamp(static_cast<int>(whole), kPitchTableLow, kPitchTableHigh);
        const int k = static_cast<int>((semitones - whole) * 255.0f);
        const std::int64_t a = t.pcmPitchTable_[static_cast<std::size_t>(s - kPitchTableLow)];
        const std::int64_t c = t.pcmCentTable_[static_cast<std::size_t>(k - kCentTableLow)];
        return static_cast<std::uint32_t>(a + ((c * a) >> 15));
    };
    std::vector<float> values = {-0.0f, 0.0f,  -1e-30f, 1e-30f, -0.999999f, 0.999999f,  1e6f,         -1e6f,
                                 3e9f,  -3e9f, 1e30f,   -1e30f, HUGE_VALF,  -HUGE_VALF, std::nanf("")};
    for (int i = -120000; i <= 150000; ++i) {
        values.push_back(static_cast<float>(i) * 0.001f + 1e-4f * static_cast<float>(i % 7));
    }
    for (const float v : values) {
        EXPECT_EQ(t.Increment(v), reference(v)) << v;
    }
}

TEST(QTGFloatingStackAllocator, PlacesArraysInOrderInOneBlock) {
    FloatingStackAllocator a;
    float* f = nullptr;
    double* d = nullptr;
    int* i = nullptr;
    a.Register(&f, 3);
    a.Register(&d, 5);
    a.Register(&i, 0);
    a.Allocate();
    ASSERT_NE(f, nullptr);
    EXPECT_LT(reinterpret_cast<char*>(f), reinterpret_cast<char*>(d));
    EXPECT_LE(reinterpret_cast<char*>(d) + 5 * sizeof(double), reinterpret_cast<char*>(i));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % FloatingStackAllocator::kAlignment, 0u);
    EXPECT_EQ(d[4], 0.0);
    FloatingStackAllocator empty;
    empty.Allocate();
    EXPECT_EQ(empty.Size(), 0u);
}

using QTGRendering = QTGFixture;

TEST_F(QTGRendering, OctaveAboveRootAdvancesTwoSamplesPerFrame) {
    src->library[{0, 8}] = sineMultiSound({60});
    setWave(0, 0, 8);
    noteOn(72, 100);
    render(64);
    const std::uint64_t before = tg->Group(0).position[0];
    render(1, 1);
    EXPECT_EQ(tg->Group(0).position[0] - before, 16384u);
    EXPECT_EQ(tg->Group(0).incInLoop[0], 16384u);
}

TEST_F(QTGRendering, EveryKeyWithinTwoCentsOfEqualTemperament) {
    for (int key = 24; key <= 108; key += 7) {
        noteOn(key, 100);
        const Stereo out = render(44100 / 2);
        const double hz = measureHz(out.left, 4410);
        EXPECT_NEAR(cents(hz, keyHz(key)), 0.0, 2.0) << "key " << key << " measured " << hz;
        noteOff(key);
        tg->AllSoundOff();
    }
}

TEST_F(QTGRendering, MasterTuneAndTransposeShiftPitch) {
    tg->SetMasterTune(466.16376f); // one semitone up
    setInt(0, TimbreParam::Transpose, -12, 49, -24);
    noteOn(69, 100);
    const Stereo out = render(22050);
    EXPECT_NEAR(cents(measureHz(out.left, 4410), keyHz(69 - 12 + 1)), 0.0, 2.0);
}

TEST_F(QTGRendering, PitchBendFollowsBendRange) {
    setReal(0, TimbreParam::BendRange, 2.0f, 0.0f, 24.0f);
    tg->MidiEvents(0xE0, 0x7F, 0x7F, 0);
    noteOn(60, 100);
    const Stereo out = render(22050);
    EXPECT_FLOAT_EQ(tg->PitchBend(), 1.0f);
    EXPECT_NEAR(cents(measureHz(out.left, 4410), keyHz(62)), 0.0, 2.0);
    tg->MidiEvents(0xE0, 0, 0, 0);
    render(64);
    EXPECT_FLOAT_EQ(tg->PitchBend(), -1.0f);
}

TEST_F(QTGRendering, OneShotWithoutLoopHoldsItsEndSample) {
    src->library[{0, 9}] = TestMultiSound{};
    addSineZone(src->library[{0, 9}], 127, 60, keyHz(60), 10, 500, false);
    setWave(0, 0, 9);
    noteOn(60, 100);
    render(64 * 40); // past the 500 + loop samples
    const auto& g = tg->Group(0);
    const std::uint64_t end = static_cast<std::uint64_t>(g.loopEnd[0]) << 13;
    EXPECT_LT(g.position[0], end);
    const std::uint64_t before = g.position[0];
    const Stereo a = render(64);
    EXPECT_EQ(tg->Group(0).position[0], before);
    // The output settles on a constant (the end sample through the filter).
    EXPECT_NEAR(a.left[63], a.left[62], 1e-4);
}

TEST_F(QTGRendering, ReleaseHalvesBelowThresholdAndEnds) {
    setReal(0, TimbreParam::AmpEgRelease, 0.15f);
    noteOn(60, 100);
    render(4410);
    noteOff(60);
    render(64);
    ASSERT_EQ(ampState(0), kEgRelease);
    float previous = tg->Group(0).ampEgLevel[0];
    bool halved = false;
    for (int i = 0; i < 44100 && laneInUse(0); ++i) {
        render(1, 1);
        const float g = tg->Group(0).ampEgLevel[0];
        if (g != previous && previous < 0.04f && previous > 0.001f) {
            EXPECT_FLOAT_EQ(g, previous * 0.5f);
            halved = true;
        }
        previous = g;
    }
    EXPECT_TRUE(halved);
    EXPECT_FALSE(laneInUse(0));
    EXPECT_LE(previous, 0.001f);
}

TEST_F(QTGRendering, ResonanceAndCutoffAtTopGiveDesignedCoefficients) {
    setReal(0, TimbreParam::FilterResonance, 1.0f);
    noteOn(60, 127);
    render(64);
    const QTGTables& t = QTGTables::Get();
    const float fc = t.vcfFcTable_[127];
    const float q = 0.99603f * (1.0f - 1.5f * (fc - 0.6368228f) * (fc - 0.6368228f));
    EXPECT_NEAR(q, 0.8135f, 1e-3);
    EXPECT_NEAR(tg->Group(0).freqTarget[0], (0.5f + 0.5f * q) * fc, 1e-4);
    EXPECT_NEAR(tg->Group(0).dampTarget[0], (1.0f - 0.5f * fc) * (1.0f - q), 1e-4);
    EXPECT_NEAR(tg->Group(0).inputTarget[0], t.vcfTrimTable_[127], 1e-6);
}

TEST_F(QTGRendering, LowCutoffDarkensTheSound) {
    noteOn(84, 127);
    const float open = rms(render(8820).left, 4410);
    tg->AllSoundOff();
    setReal(0, TimbreParam::FilterCutoff, 0.3f);
    noteOn(84, 127);
    const float closed = rms(render(8820).left, 4410);
    EXPECT_GT(open, 0.05f);
    EXPECT_LT(closed, open * 0.1f);
}

TEST_F(QTGRendering, MgPanWithFullDepthMovesMonoVoice) {
    // Rectangle wave: +0.5 at phase -1, so the pan moves to 0.5 at the first update.
    setInt(0, TimbreParam::MgWaveform, 3, 5, 0);
    setInt(0, TimbreParam::MgDest, kMgDestPan, 4, 0);
    setReal(0, TimbreParam::MgDepth, 1.0f);
    setReal(0, TimbreParam::MgFrequency, 0.0f);
    noteOn(60, 100);
    render(64 * 30);
    ASSERT_FLOAT_EQ(tg->CommonMgOutput(0), 0.5f);
    const auto& g = tg->Group(0);
    EXPECT_NEAR(g.leftTarget[0] * 4.0f, g.rightTarget[0], 1e-6);
    EXPECT_GT(g.rightTarget[0], 0.0f);
}

TEST_F(QTGRendering, SampleAndHoldKeepsItsValueForTheWholeCycle) {
    setInt(0, TimbreParam::MgWaveform, 4, 5, 0);
    setReal(0, TimbreParam::MgFrequency, 0.5f); // 0.01 + 199.9 / 8 per second over a phase range of 2
    noteOn(60, 100);
    std::vector<float> values;
    for (int i = 0; i < 44100 / 64; ++i) {
        render(64);
        values.push_back(tg->CommonMgOutput(0));
    }
    int changes = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        changes += values[i] != values[i - 1];
        EXPECT_GE(values[i], -0.5f);
        EXPECT_LT(values[i], 0.5f);
    }
    EXPECT_GE(changes, 9);
    EXPECT_LE(changes, 13);
}

TEST_F(QTGRendering, TempoSyncedMgFollowsTheBeat) {
    // Saw up: output = phase / 2. Base note index 3 (24 = a quarter note) and times 1: one cycle per beat.
    setInt(0, TimbreParam::MgWaveform, 2, 5, 0);
    setInt(0, TimbreParam::MgTempoSync, 1, 2, 0);
    tg->SetTimbreParameter(0, TimbreParam::MgBaseNote, CParameter::RegulateFromInt(3, 10, 0), 0);
    tg->SetTimbreParameter(0, TimbreParam::MgTimes, 1.0f, 0);
    ASSERT_EQ(tg->TimbreParameter(0, TimbreParam::MgBaseNote).value, 24);
    ASSERT_EQ(tg->TimbreParameter(0, TimbreParam::MgTimes).value, 1);
    tg->m_tempo = 120.0f; // a beat is 22,050 frames
    noteOn(60, 100);
    render(22050 + 64);
    std::vector<float> outputs;
    for (int q = 0; q < 4; ++q) {
        render(22050 / 4);
        outputs.push_back(tg->CommonMgOutput(0));
    }
    for (std::size_t q = 1; q < 3; ++q) {
        EXPECT_GT(outputs[q], outputs[q - 1]);
    }
    EXPECT_NEAR(outputs[1] - outputs[0], 0.25f, 0.02f);
}

// Long blocks let the tempo accumulators run over many frames at once; blocks of one frame step them
// frame by frame. Both timbres synced, at periods of two base notes, through whole and fractional
// tempos: the generators' outputs after every 64 frames are the same bits either way.
TEST_F(QTGRendering, TempoSyncedMgRestartsAtTheSameFramesWhateverTheBlockSize) {
    const auto outputs = [&](float tempo, int block) {
        SetUp();
        for (int t = 0; t < 2; ++t) {
            setInt(t, TimbreParam::MgWaveform, 2, 5, 0);
            setInt(t, TimbreParam::MgTempoSync, 1, 2, 0);
            tg->SetTimbreParameter(t, TimbreParam::MgBaseNote,
                                   CParameter::RegulateFromInt(t == 0 ? 3 : 2, 10, 0), 0);
            tg->SetTimbreParameter(t, TimbreParam::MgTimes, 1.0f, 0);
        }
        tg->m_tempo = tempo;
        noteOn(60, 100);
        std::vector<float> seen;
        for (int k = 0; k < 3 * 44100 / 64; ++k) {
            render(64, block);
            seen.push_back(tg->CommonMgOutput(0));
            seen.push_back(tg->CommonMgOutput(1));
        }
        return seen;
    };
    for (const float tempo : {120.0f, 97.0f, 133.25f, 1000.0f}) {
        SCOPED_TRACE(tempo);
        const std::vector<float> stepped = outputs(tempo, 1);
        const std::vector<float> long_ = outputs(tempo, 64);
        ASSERT_EQ(stepped.size(), long_.size());
        for (std::size_t i = 0; i < stepped.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(stepped[i]), std::bit_cast<std::uint32_t>(long_[i])) << i;
        }
        // The generators move: the comparison is of something.
        EXPECT_NE(*std::min_element(stepped.begin(), stepped.end()),
                  *std::max_element(stepped.begin(), stepped.end()));
    }
}

// The tempo clocks run on while no generator follows the tempo, notes restarting them (key sync) at their
// own frames inside blocks: once both timbres follow the tempo, the generators give the same bits as when
// they followed it throughout.
TEST_F(QTGRendering, TempoClockRunsOnWhileNoGeneratorFollowsIt) {
    const auto outputs = [&](float tempo, bool syncedThroughout) {
        SetUp();
        setInt(0, TimbreParam::MgKeySync, 1, 2, 0);
        for (int t = 0; t < 2; ++t) {
            setInt(t, TimbreParam::MgWaveform, 2, 5, 0);
            setInt(t, TimbreParam::MgTempoSync, syncedThroughout ? 1 : 0, 2, 0);
            tg->SetTimbreParameter(t, TimbreParam::MgBaseNote,
                                   CParameter::RegulateFromInt(t == 0 ? 3 : 2, 10, 0), 0);
            tg->SetTimbreParameter(t, TimbreParam::MgTimes, 1.0f, 0);
        }
        tg->m_tempo = tempo;
        noteOn(60, 100, 37);
        render(20000, 256);
        noteOff(60, 5);
        render(3000, 256);
        noteOn(62, 100, 101); // alone again: restarts the clocks
        render(31000, 512);
        for (int t = 0; t < 2; ++t) {
            setInt(t, TimbreParam::MgTempoSync, 1, 2, 0);
        }
        render(256);
        std::vector<float> seen;
        for (int k = 0; k < 2 * 44100 / 64; ++k) {
            render(64);
            seen.push_back(tg->CommonMgOutput(0));
            seen.push_back(tg->CommonMgOutput(1));
        }
        return seen;
    };
    for (const float tempo : {97.0f, 133.25f}) {
        SCOPED_TRACE(tempo);
        const std::vector<float> throughout = outputs(tempo, true);
        const std::vector<float> later = outputs(tempo, false);
        ASSERT_EQ(throughout.size(), later.size());
        for (std::size_t i = 0; i < throughout.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(throughout[i]), std::bit_cast<std::uint32_t>(later[i]))
                << i;
        }
        EXPECT_NE(*std::min_element(later.begin(), later.end()),
                  *std::max_element(later.begin(), later.end()));
    }
}

TEST_F(QTGRendering, MgRestartMessageResetsBothPhases) {
    setReal(0, TimbreParam::MgFrequency, 0.3f);
    noteOn(60, 100);
    render(10000);
    tg->MidiEvents(0xF4, 3, 0, 0);
    render(1, 1);
    // Triangle at phase -1 gives -0.5 at the next common update (within 64 frames).
    render(64);
    EXPECT_NEAR(tg->CommonMgOutput(0), -0.5f, 0.02f);
}

TEST_F(QTGRendering, KeySyncRestartsTheCommonMgAtTheFirstVoice) {
    setInt(0, TimbreParam::MgKeySync, 1, 2, 0);
    setReal(0, TimbreParam::MgFrequency, 0.3f);
    noteOn(60, 100);
    render(5000);
    noteOff(60);
    render(44100);
    ASSERT_FALSE(tg->IsVoiceActive());
    noteOn(62, 100);
    render(1, 1);
    EXPECT_NEAR(tg->CommonMgOutput(0), -0.5f, 0.02f);
}

TEST_F(QTGRendering, StereoPairPansHardLeftAndRight) {
    src->multisoundCounts[0] = kMultiSounds;
    setInt(0, TimbreParam::MonoStereo, 1, 2, 0);
    setWave(0, 0, 0);
    noteOn(60, 127);
    const Stereo out = render(8820);
    // Left voice plays multisound 0, right voice multisound 1: a quarter semitone apart.
    EXPECT_NEAR(cents(measureHz(out.left, 4410), keyHz(60)), 0.0, 2.0);
    EXPECT_NEAR(cents(measureHz(out.right, 4410), keyHz(60) * std::exp2(0.25 / 12.0)), 0.0, 2.0);
}

TEST_F(QTGRendering, OutputIsFiniteAndBoundedWithManyVoices) {
    setReal(0, TimbreParam::FilterResonance, 1.0f);
    for (int k = 30; k < 110; ++k) {
        noteOn(k, 127);
    }
    const Stereo out = render(8192, 512);
    for (std::size_t n = 0; n < out.left.size(); ++n) {
        ASSERT_TRUE(std::isfinite(out.left[n]) && std::isfinite(out.right[n]));
        ASSERT_LT(std::fabs(out.left[n]), 400.0f);
    }
}

// Voices render lazily, a group of four lanes at a time, up to the frame an event needs: blocks of 1, 7,
// 64 and 2048 frames give the same audio for a passage with notes starting and ending inside blocks,
// the damper, a modulation generator and parameter changes (made between blocks, at frames every block
// size reaches).
TEST_F(QTGRendering, BlockSizeDoesNotChangeTheAudio) {
    struct Event {
        int frame, status, data1, data2;
    };
    const Event events[] = {
        {0, 0x90, 60, 100},     {3, 0x90, 64, 40},     {1001, 0x90, 67, 127}, {2047, 0x90, 72, 90},
        {2049, 0x90, 48, 70},   {5000, 0xB0, 64, 127}, {9001, 0x80, 60, 0},   {9002, 0x80, 64, 0},
        {12000, 0x90, 76, 110}, {13000, 0x80, 76, 0},  {17001, 0xB0, 64, 0},  {18222, 0x90, 55, 64},
        {20000, 0x80, 67, 0},   {21000, 0x80, 72, 0},  {23333, 0x80, 48, 0},  {25000, 0x80, 55, 0},
    };
    constexpr int kChangeFrame = 14336; // a multiple of 7 and 2048
    constexpr int kFrames = 2 * kChangeFrame;
    std::vector<Stereo> takes;
    for (const int block : {2048, 64, 7, 1}) {
        SetUp();
        for (int layer = 0; layer < kLayerCount; ++layer) {
            setWave(0, layer, layer * 2);
        }
        setReal(0, TimbreParam::AmpEgRelease, 0.4f);
        setReal(0, TimbreParam::FilterCutoff, 0.6f);
        setInt(0, TimbreParam::MgDest, kMgDestCutoff, 4, 0);
        setReal(0, TimbreParam::MgDepth, 0.5f);
        enableControllers();
        Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
        std::size_t next = 0;
        for (int start = 0; start < kFrames; start += block) {
            const int n = std::min(block, kFrames - start);
            if (start == kChangeFrame) {
                setReal(0, TimbreParam::FilterCutoff, 0.9f);
                setReal(0, TimbreParam::OutputVolume, 0.5f);
            }
            for (; next < std::size(events) && events[next].frame < start + n; ++next) {
                const Event& e = events[next];
                tg->MidiEvents(e.status, e.data1, e.data2, e.frame - start);
            }
            tg->Process(out.left.data() + start, out.right.data() + start, n);
        }
        takes.push_back(std::move(out));
    }
    ASSERT_GT(rms(takes[0].left), 1e-3f);
    for (std::size_t t = 1; t < takes.size(); ++t) {
        for (std::size_t n = 0; n < static_cast<std::size_t>(kFrames); ++n) {
            ASSERT_NEAR(takes[t].left[n], takes[0].left[n], 1e-5f) << "take " << t << " frame " << n;
            ASSERT_NEAR(takes[t].right[n], takes[0].right[n], 1e-5f) << "take " << t << " frame " << n;
        }
    }
}

// Many voices over several groups of lanes, struck at frames that put their control updates out of step
// (a note every 4410 frames but one a frame early, as a score's times in seconds land), some released
// meanwhile: blocks of 2048, 512, 37 and 1 frames give the same bits, whatever frames the ends of the
// blocks cut the groups' lazily rendered spans at (each frame sums the groups in one order).
TEST_F(QTGRendering, ManyGroupsGiveTheSameBitsWhateverTheBlockSize) {
    constexpr int kNotes = 24;
    constexpr int kSpacing = 4410;
    constexpr int kFrames = 2205 + kNotes * kSpacing;
    std::vector<std::pair<int, int>> events; // frame, key (negative: off)
    for (int i = 0; i < kNotes; ++i) {
        const int on = 2205 + i * kSpacing - (i % 5 == 3 ? 1 : 0);
        events.emplace_back(on, 48 + i);
        events.emplace_back(on + 10 * kSpacing, -(48 + i));
    }
    std::sort(events.begin(), events.end());
    std::vector<Stereo> takes;
    for (const int block : {2048, 512, 37, 1}) {
        SetUp();
        for (int layer = 0; layer < kLayerCount; ++layer) {
            setWave(0, layer, 2);
        }
        setReal(0, TimbreParam::AmpEgRelease, 0.4f);
        Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
        std::size_t next = 0;
        for (int start = 0; start < kFrames; start += block) {
            const int n = std::min(block, kFrames - start);
            for (; next < events.size() && events[next].first < start + n; ++next) {
                const auto [frame, key] = events[next];
                if (key > 0) {
                    noteOn(key, 100, frame - start);
                } else {
                    noteOff(-key, frame - start);
                }
            }
            tg->Process(out.left.data() + start, out.right.data() + start, n);
        }
        takes.push_back(std::move(out));
    }
    ASSERT_GT(rms(takes[0].left), 1e-3f);
    for (std::size_t t = 1; t < takes.size(); ++t) {
        for (std::size_t n = 0; n < static_cast<std::size_t>(kFrames); ++n) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(takes[t].left[n]),
                      std::bit_cast<std::uint32_t>(takes[0].left[n]))
                << "take " << t << " frame " << n;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(takes[t].right[n]),
                      std::bit_cast<std::uint32_t>(takes[0].right[n]))
                << "take " << t << " frame " << n;
        }
    }
}

// An envelope's decay and release times (and their key tracking) edited while a note sounds, before the
// stage that reads them, render exactly as if they had been set before the note was struck: the control
// update works with the edited values from its next step on, for lanes already sounding as for new ones.
TEST_F(QTGRendering, EnvelopeTimesEditedWhileANoteSoundsTakeEffectAtTheirStage) {
    struct Case {
        const char* name;
        int index;
        float value, minimum, maximum;
    };
    const Case cases[] = {
        {"amp decay", TimbreParam::AmpEgDecay, 0.2f, 0.0f, 1.0f},
        {"amp release", TimbreParam::AmpEgRelease, 0.6f, 0.0f, 1.0f},
        {"filter decay", TimbreParam::FilterEgDecay, 0.7f, 0.0f, 1.0f},
        {"filter release", TimbreParam::FilterEgRelease, 0.5f, 0.0f, 1.0f},
        {"amp release key tracking", TimbreParam::AmpEgReleaseKeyTrack, 0.8f, -1.0f, 1.0f},
        {"upper key tracking of the times", TimbreParam::EgKeyTrackUpper, -0.7f, -1.0f, 1.0f},
    };
    constexpr int kEdit = 1024; // in the attack
    constexpr int kRelease = 30000;
    constexpr int kFrames = 60000;
    for (const Case& c : cases) {
        std::vector<float> takes[2];
        for (const bool editLater : {false, true}) {
            SetUp();
            setReal(0, TimbreParam::AmpEgAttack, 0.3f); // the top after about 7000 frames
            setReal(0, TimbreParam::FilterEgAttack, 0.3f);
            setReal(0, TimbreParam::EgKeyTrackUpper, 0.6f, -1.0f, 1.0f);
            setReal(0, TimbreParam::AmpEgDecayKeyTrack, 0.4f, -1.0f, 1.0f);
            setReal(0, TimbreParam::AmpEgReleaseKeyTrack, -0.4f, -1.0f, 1.0f);
            setReal(0, TimbreParam::AmpEgSustain, 0.4f);
            setReal(0, TimbreParam::FilterEgSustain, 0.2f);
            setReal(0, TimbreParam::FilterEgInt, 0.6f, -1.0f, 1.0f);
            setReal(0, TimbreParam::FilterCutoff, 0.4f);
            setReal(0, TimbreParam::AmpEgRelease, 0.3f);
            if (!editLater) {
                setReal(0, c.index, c.value, c.minimum, c.maximum);
            }
            noteOn(84, 100);
            noteOn(72, 90, 5);
            Stereo out = render(kEdit);
            if (editLater) {
                setReal(0, c.index, c.value, c.minimum, c.maximum);
            }
            Stereo rest = render(kRelease - kEdit);
            out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
            noteOff(84, 11);
            noteOff(72, 40);
            rest = render(kFrames - kRelease);
            out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
            takes[editLater ? 1 : 0] = std::move(out.left);
        }
        EXPECT_GT(rms(takes[0]), 1e-3f) << c.name;
        ASSERT_EQ(takes[0].size(), takes[1].size());
        EXPECT_EQ(std::memcmp(takes[0].data(), takes[1].data(), takes[0].size() * sizeof(float)), 0)
            << c.name;
    }
}

// The sample source replaces or empties a slot's multisound while a voice of it sounds (its handle stays
// valid): the lane's next control update plays from what the zone now says, not from what it said before.
TEST_F(QTGRendering, ZoneChangedUnderASoundingVoiceIsReadAtTheNextUpdate) {
    struct Case {
        const char* name;
        int multisound;  // put into the voice's slot; -1: a multisound the source does not have
        float semitones; // the key's offset from the root it then plays at (no zone: root 64)
    };
    const Case cases[] = {{"replaced by one rooted an octave lower", 7, 12.0f}, {"emptied", 99, -4.0f}};
    for (const Case& c : cases) {
        SetUp();
        src->library[{0, 8}] = sineMultiSound({60});
        src->library[{0, 7}] = sineMultiSound({48});
        setWave(0, 0, 8);
        noteOn(60, 100);
        render(256);
        ASSERT_EQ(tg->Group(0).incInLoop[0], 8192u) << c.name;
        src->LoadMultiSound(0, c.multisound, laneSlot(0), false);
        render(128); // two control updates
        const std::uint32_t expected = QTGTables::Get().Increment(c.semitones);
        EXPECT_EQ(tg->Group(0).incInLoop[0], expected) << c.name;
        EXPECT_EQ(tg->Group(0).incBeforeLoop[0], expected) << c.name;
    }
}

// A lane that ended, or was taken from its voice for a new note, and starts again on another zone plays
// at the new zone's root from its first update on.
TEST_F(QTGRendering, ALaneStartedAgainReadsItsNewZone) {
    struct Case {
        const char* name;
        int lanes; // the voice budget: with one lane the second note takes the first one's
        bool releaseFirst;
    };
    const Case cases[] = {{"ended", 4, true}, {"taken for a new note", 1, false}};
    const std::int32_t savedBudget = vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetMaxVoice();
    for (const Case& c : cases) {
        vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(c.lanes);
        SetUp();
        // Zones rooted at 48 (keys up to 60) and 72 (above).
        src->library[{0, 8}] = sineMultiSound({48, 72});
        setWave(0, 0, 8);
        setReal(0, TimbreParam::AmpEgRelease, 0.05f);
        noteOn(48, 100);
        render(1024);
        ASSERT_EQ(tg->Group(0).incInLoop[0], 8192u) << c.name;
        if (c.releaseFirst) {
            noteOff(48);
            for (int i = 0; i < 100 && laneInUse(0); ++i) {
                render(256);
            }
            ASSERT_FALSE(laneInUse(0)) << c.name;
        }
        noteOn(72, 100);
        const Stereo out = render(22050);
        ASSERT_EQ(laneKey(0), 72) << c.name;
        EXPECT_EQ(tg->Group(0).incInLoop[0], 8192u) << c.name;
        EXPECT_NEAR(cents(measureHz(out.left, 4410), keyHz(72)), 0.0, 2.0) << c.name;
    }
    vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(savedBudget);
}

} // namespace
} // namespace qtgtest
