// Core of the sample-based tone generator: parameter conversion, the event ring, deferred multisound
// loading and the render gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/tonegen/qtg/QTGTestFixture.h"

namespace qtgtest {
namespace {

using QTGCore = QTGFixture;

// Each step sets a normalised value and reads back either the stored integer (value) or the
// working number (current). Filter key track at 0.75 is halfway from centre to top, which gives
// 1.0 on a scale of -2 to 2. Volume 0.5 gives 0.25, its square.
TEST_F(QTGCore, ParameterConversions) {
    tg->SetTimbreParameter(0, TimbreParam::FilterKeyTrack, 0.75f, 0);
    EXPECT_FLOAT_EQ(tg->TimbreParameter(0, TimbreParam::FilterKeyTrack).current, 1.0f);
    tg->SetTimbreParameter(0, TimbreParam::OutputVolume, 0.5f, 0);
    EXPECT_FLOAT_EQ(tg->TimbreParameter(0, TimbreParam::OutputVolume).current, 0.25f);
    tg->SetTimbreParameter(0, TimbreParam::AmpKeyTrack, 1.0f, 0);
    EXPECT_EQ(tg->TimbreParameter(0, TimbreParam::AmpKeyTrack).value, 100);
    EXPECT_FLOAT_EQ(tg->TimbreParameter(0, TimbreParam::AmpKeyTrack).current, 1.0f);
    tg->SetTimbreParameter(0, TimbreParam::MgBaseNote, 1.0f, 0);
    EXPECT_EQ(tg->TimbreParameter(0, TimbreParam::MgBaseNote).value, 3);
    // Normalised 0 does not mean value 0: here it yields 16, and for the hold key zone below it
    // yields -1.
    tg->SetTimbreParameter(0, TimbreParam::MgTimes, 0.0f, 0);
    EXPECT_EQ(tg->TimbreParameter(0, TimbreParam::MgTimes).value, 16);
    tg->SetTimbreParameter(0, TimbreParam::HoldKeyZone, 0.0f, 0);
    EXPECT_EQ(tg->TimbreParameter(0, TimbreParam::HoldKeyZone).value, -1);
    // The top of Master Tune is 460 Hz, held as semitones from 440 Hz, about 0.77.
    tg->SetGlobalParameter(GlobalParam::MasterTune, 1.0f, 0);
    EXPECT_NEAR(tg->GlobalParameter(GlobalParam::MasterTune).current, 12.0f * std::log2(460.0f / 440.0f),
                1e-4);
    tg->SetGlobalParameter(GlobalParam::OutputGain, 1.0f, 0);
    EXPECT_FLOAT_EQ(tg->GlobalParameter(GlobalParam::OutputGain).current, 2.0f);
    // This setter takes Hz rather than a normalised value and reaches past the parameter's 460 Hz
    // top: 880 Hz is one octave, 12 semitones.
    tg->SetMasterTune(880.0f);
    EXPECT_NEAR(tg->MasterTuneSemitones(), 12.0f, 1e-4);
}

// A wave select change only marks a load as pending. A block without notes works off one load,
// while a note-on forces the rest so that its layers have their samples.
TEST_F(QTGCore, WaveSelectChangeLoadsOnePerBlockOrAllAtNoteOn) {
    render(64); // loads multisound 0 for MS1
    src->loads.clear();
    setWave(0, 1, 3);
    setWave(0, 2, 4);
    EXPECT_TRUE(src->loads.empty());
    EXPECT_EQ(tg->PendingLoads(), 2);
    render(64);
    ASSERT_EQ(src->loads.size(), 1u);
    EXPECT_EQ(src->loads[0].first, 2); // slot of MS2, left
    EXPECT_EQ(src->loads[0].second.second, 3);
    // The one load left over plus this change make two pending, so even a one-frame block holding
    // a note-on must bring the total to three.
    setWave(0, 3, 5);
    noteOn(60, 100);
    render(1, 1);
    EXPECT_EQ(src->loads.size(), 3u);
    EXPECT_EQ(tg->PendingLoads(), 0);
}

// In stereo, layer 1 takes multisound 7 for slot 0 and its successor 8 for slot 1. Each lane must
// feed one side only, hence the targets of exactly 0 on the opposite side.
TEST_F(QTGCore, StereoLayerPlaysNextMultisoundOnTheRight) {
    render(64);
    src->loads.clear();
    setInt(0, TimbreParam::MonoStereo, 1, 2, 0);
    setWave(0, 0, 7);
    noteOn(60, 100);
    render(64);
    bool left = false, right = false;
    for (const auto& l : src->loads) {
        left |= l.first == 0 && l.second.second == 7;
        right |= l.first == 1 && l.second.second == 8;
    }
    EXPECT_TRUE(left && right);
    EXPECT_EQ(laneSlot(0), 0);
    EXPECT_EQ(laneSlot(1), 1);
    const auto& g = tg->Group(0);
    EXPECT_GT(g.leftTarget[0], 0.0f);
    EXPECT_EQ(g.rightTarget[0], 0.0f);
    EXPECT_EQ(g.leftTarget[1], 0.0f);
    EXPECT_GT(g.rightTarget[1], 0.0f);
}

// The wave select is set once and then recomputed from its normalised 0.5 whenever the package
// changes: step 5 of 11 gives -1 + 5 = 4, step 2 of 5 gives -1 + 2 = 1, and an empty range leaves
// -1.
TEST_F(QTGCore, PackageChangeRequantisesWaveSelects) {
    tg->SetTimbreParameter(0, TimbreParam::Ms1WaveSelect, 0.5f, 0); // 11 steps over package 0: 4
    EXPECT_EQ(tg->TimbreParameter(0, TimbreParam::Ms1WaveSelect).value, 4);
    tg->SetTimbreParameter(0, TimbreParam::PcmFileIndex, CParameter::RegulateFromInt(3, 256, 0), 0);
    EXPECT_EQ(tg->TimbreParameter(0, TimbreParam::Ms1WaveSelect).value, 1); // 5 steps: -1..3
    tg->SetTimbreParameter(0, TimbreParam::PcmFileIndex, CParameter::RegulateFromInt(7, 256, 0), 0);
    EXPECT_EQ(tg->TimbreParameter(0, TimbreParam::Ms1WaveSelect).value, -1); // no such package
}

TEST_F(QTGCore, FullRingDecodesEverythingAtOnce) {
    enableControllers();
    render(64);
    // Only the last of the 1,024 events presses the damper, so a damper of 127 later proves that
    // the whole ring was decoded, through to its end.
    for (int i = 0; i < 1024; ++i) {
        cc(64, i == 1023 ? 127 : 0, 10);
    }
    EXPECT_EQ(tg->Damper(), 0);
    // The 1,025th event makes the first 1,024 take effect now, before their frame.
    noteOn(60, 100, 10);
    EXPECT_EQ(tg->Damper(), 127);
    // The note-on that forced the decoding is itself still queued, so no voice exists until
    // Process reaches its frame.
    EXPECT_EQ(tg->ActiveVoiceCount(), 0u);
    std::vector<float> l(64), r(64);
    tg->Process(l.data(), r.data(), 64);
    EXPECT_EQ(tg->ActiveVoiceCount(), static_cast<std::size_t>(kLanesPerNote));
}

TEST_F(QTGCore, ControllersAreGatedBySwitches) {
    cc(64, 127); // "Control Change" off: dropped
    render(64);
    EXPECT_EQ(tg->Damper(), 0);
    enableControllers();
    cc(64, 127);
    render(64);
    EXPECT_EQ(tg->Damper(), 127);
    // Data entry of the bend range never changes the bend range the voices use.
    cc(101, 0);
    cc(100, 0);
    // Controllers 101 and 100 at 0 select the bend range, and this enters 12 semitones. With the
    // parameter at 2, a full upward bend on key 60 must sound as key 62, not 72.
    cc(6, 12);
    setReal(0, TimbreParam::BendRange, 2.0f, 0.0f, 24.0f);
    tg->MidiEvents(0xE0, 0x7F, 0x7F, 0);
    noteOn(60, 100);
    const Stereo out = render(22050);
    EXPECT_NEAR(cents(measureHz(out.left, 4410), keyHz(62)), 0.0, 2.0);
}

// The block has to be split at the event's frame: samples 0 to 39 are exactly 0. Frame 40 itself
// is left unchecked, and sound is required only somewhere after it.
TEST_F(QTGCore, EventsTakeEffectAtTheirFrame) {
    render(64);
    noteOn(60, 127, 40);
    const Stereo out = render(64);
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(out.left[static_cast<std::size_t>(n)], 0.0f);
    }
    float peak = 0.0f;
    for (int n = 41; n < 64; ++n) {
        peak = std::max(peak, std::fabs(out.left[static_cast<std::size_t>(n)]));
    }
    EXPECT_GT(peak, 0.0f);
}

TEST_F(QTGCore, SilentGeneratorStopsRenderingAndWakesOnTheNextEvent) {
    setReal(0, TimbreParam::AmpEgRelease, 0.0f);
    noteOn(60, 100);
    render(4410);
    noteOff(60);
    render(4410); // the voice ends
    EXPECT_FALSE(tg->IsVoiceActive());
    // Ten seconds at 44,100 Hz plus a little outlasts the countdown of silence that must pass
    // before the generator goes idle.
    render(44100 * 10 + 64, 2048);
    EXPECT_TRUE(tg->Idle());
    EXPECT_TRUE(src->engineIdle);
    const int renders = src->renders;
    // Different non-zero fills show that an idle call neither clears nor adds to the buffers, and
    // the unchanged render count shows that the source is not asked either.
    std::vector<float> l(512, 0.25f), r(512, -0.25f);
    tg->Process(l.data(), r.data(), 512);
    EXPECT_EQ(src->renders, renders);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 0.25f; }));
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](float v) { return v == -0.25f; }));
    // A new event resumes rendering in the same block.
    noteOn(60, 127, 100);
    std::fill(l.begin(), l.end(), 0.0f);
    tg->Process(l.data(), r.data(), 512);
    EXPECT_FALSE(tg->Idle());
    EXPECT_FALSE(src->engineIdle);
    EXPECT_GT(rms(l, 101), 0.0f);
}

// Once its last voice has ended the generator counts its silence down, adding nothing but +0 to what the
// outputs hold (a -0 becomes +0, every other value stays), and says so; a call in which a voice sounds
// says it added sound, and one that follows a chunk of sound (2048 frames) adds no stale mix.
TEST_F(QTGCore, CallsWithoutVoicesAddOnlyPositiveZeroAndSaySo) {
    setReal(0, TimbreParam::AmpEgRelease, 0.0f);
    std::vector<float> l(2048), r(2048);
    noteOn(60, 100);
    EXPECT_FALSE(tg->Process(l.data(), r.data(), 2048));
    noteOff(60);
    render(4410);
    ASSERT_FALSE(tg->IsVoiceActive());
    // The subnormal would turn into 0 if the addition ran with subnormals flushed. Seven values,
    // with the right channel shifted by three, give the two channels different contents at each
    // frame.
    const float held[] = {-0.0f, 0.0f, 0.5f, -1e-40f, -3.0f, INFINITY, std::nanf("")};
    for (const int frames : {1, 7, 64, 2048, 300}) {
        for (int n = 0; n < frames; ++n) {
            l[static_cast<std::size_t>(n)] = held[n % 7];
            r[static_cast<std::size_t>(n)] = held[(n + 3) % 7];
        }
        EXPECT_TRUE(tg->Process(l.data(), r.data(), frames)) << frames;
        for (int n = 0; n < frames; ++n) {
            const float el = held[n % 7] + 0.0f, er = held[(n + 3) % 7] + 0.0f;
            // Bytes are compared because == would accept -0 for +0 and would reject a NaN that was
            // kept correctly.
            EXPECT_EQ(std::memcmp(&l[static_cast<std::size_t>(n)], &el, sizeof el), 0)
                << frames << " frames, left " << n;
            EXPECT_EQ(std::memcmp(&r[static_cast<std::size_t>(n)], &er, sizeof er), 0)
                << frames << " frames, right " << n;
        }
    }
    EXPECT_FALSE(tg->Idle()) << "still counting the silence down";
    // The note starts at frame 1500 of 2048, so leftovers of the earlier mix would show up in the
    // first 1500 samples, which must stay 0.
    noteOn(72, 100, 1500);
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    EXPECT_FALSE(tg->Process(l.data(), r.data(), 2048));
    EXPECT_EQ(rms(l, 0, 1500), 0.0f) << "nothing sounds before the note";
    EXPECT_GT(rms(l, 1501), 0.0f);
}

// A note is waiting, so a render count of 0 proves that both calls return before any rendering
// starts.
TEST_F(QTGCore, MissingBuffersOrZeroFramesDoNothing) {
    noteOn(60, 100);
    std::vector<float> l(8);
    tg->Process(nullptr, l.data(), 8);
    tg->Process(l.data(), l.data(), 0);
    EXPECT_EQ(src->renders, 0);
}

} // namespace
} // namespace qtgtest
