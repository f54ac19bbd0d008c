// Notes and voice allocation of the sample-based tone generator: velocity layers, damper, hold key zone,
// note-on control, poly and mono legato, stealing and the shared voice count.
#include <gtest/gtest.h>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "tests/tonegen/qtg/QTGTestFixture.h"

namespace qtgtest {
namespace {

using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

class QTGVoiceAllocation : public QTGFixture {
protected:
    void SetUp() override {
        counter = OrvaneSharedVoiceCounter::GetInstance();
        base = counter->GetVoiceCount();
        QTGFixture::SetUp();
    }
    std::uint64_t counted() const { return counter->GetVoiceCount() - base; }
    std::shared_ptr<OrvaneSharedVoiceCounter> counter;
    std::uint64_t base = 0;
};

struct LayerCase {
    int velocity;
    int layer;
};

class QTGVelocityLayers : public QTGVoiceAllocation, public ::testing::WithParamInterface<LayerCase> {};

// Each layer plays its own multisound (0, 2, 4, 6: half a semitone apart), told apart by pitch.
TEST_P(QTGVelocityLayers, ChosenAtBottomVelocities) {
    for (int k = 0; k < kLayerCount; ++k) {
        setWave(0, k, 2 * k);
    }
    noteOn(60, GetParam().velocity);
    const Stereo out = render(22050);
    EXPECT_EQ(laneSlot(0), GetParam().layer * 2);
    const double expected = keyHz(60) * std::exp2(2 * GetParam().layer * 0.25 / 12.0);
    EXPECT_NEAR(cents(measureHz(out.left, 4410), expected), 0.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, QTGVelocityLayers,
                         ::testing::Values(LayerCase{127, 0}, LayerCase{100, 0}, LayerCase{90, 0},
                                           LayerCase{89, 1}, LayerCase{70, 1}, LayerCase{60, 1},
                                           LayerCase{59, 2}, LayerCase{45, 2}, LayerCase{30, 2},
                                           LayerCase{29, 3}, LayerCase{28, 3}, LayerCase{10, 3}));

TEST_F(QTGVoiceAllocation, LowVelocityPlaysAs28) {
    setWave(0, 3, 6);
    noteOn(60, 10);
    render(64);
    EXPECT_EQ(tg->Group(0).velocity[0], 28);
}

TEST_F(QTGVoiceAllocation, DamperHoldsReleasedNotesUntilLifted) {
    enableControllers();
    cc(64, 127);
    noteOn(60, 100);
    render(640);
    noteOff(60);
    render(640);
    EXPECT_NE(ampState(0), kEgRelease);
    EXPECT_EQ(counted(), static_cast<std::uint64_t>(kLanesPerNote));
    cc(64, 0);
    render(64);
    EXPECT_EQ(ampState(0), kEgRelease);
    EXPECT_EQ(counted(), 0u);
}

TEST_F(QTGVoiceAllocation, HoldKeyZoneKeepsKeysAtOrAboveIt) {
    setInt(0, TimbreParam::HoldKeyZone, 72, 129, -1);
    noteOn(80, 100);
    noteOn(60, 100);
    render(640);
    noteOff(80);
    noteOff(60);
    render(64);
    ASSERT_GE(laneOf(80), 0);
    ASSERT_GE(laneOf(60), 0);
    EXPECT_NE(ampState(laneOf(80)), kEgRelease);
    EXPECT_EQ(ampState(laneOf(60)), kEgRelease);
}

TEST_F(QTGVoiceAllocation, HeldZoneNoteIsReleasedWhenItsSampleReachesTheLoop) {
    setInt(0, TimbreParam::HoldKeyZone, 72, 129, -1);
    noteOn(80, 100);
    render(64);
    EXPECT_EQ(counted(), static_cast<std::uint64_t>(kLanesPerNote));
    render(44100); // far past the first loop wrap
    EXPECT_TRUE(ampState(0) == kEgRelease || !laneInUse(0));
    EXPECT_EQ(counted(), 0u); // its voice left the count with its release
    noteOff(80);
    render(64);
    EXPECT_EQ(counted(), 0u);
}

TEST_F(QTGVoiceAllocation, KeyOffTimbreSoundsOnlyAtReleaseWithTheNoteVelocity) {
    setInt(0, TimbreParam::NoteOnControl, kNoteOnKeyOff, 3, 0);
    noteOn(60, 95);
    render(640);
    EXPECT_EQ(laneOf(60), -1);
    noteOff(60);
    render(64);
    ASSERT_GE(laneOf(60), 0);
    EXPECT_EQ(tg->Group(laneOf(60) / 4).velocity[laneOf(60) % 4], 95);
}

TEST_F(QTGVoiceAllocation, KeyDamperTimbreSoundsOnlyWhileDamperDown) {
    enableControllers();
    setInt(0, TimbreParam::NoteOnControl, kNoteOnKeyDamper, 3, 0);
    noteOn(60, 100);
    render(64);
    EXPECT_EQ(laneOf(60), -1);
    cc(64, 127);
    noteOn(62, 100);
    render(64);
    EXPECT_GE(laneOf(62), 0);
}

// A key struck again releases its earlier voice, also while the damper holds that voice (the new strike
// replaces its own sound rather than sounding on beneath it); another key sounds on.
TEST_F(QTGVoiceAllocation, PolyRepeatedKeyReleasesThePreviousVoice) {
    for (const bool damper : {false, true}) {
        SCOPED_TRACE(damper ? "damper down" : "damper up");
        tg.reset(); // a fresh generator, its voice count read after the last one gave its voices back
        SetUp();
        enableControllers();
        cc(64, damper ? 127 : 0);
        noteOn(64, 100);
        noteOn(60, 100);
        render(640);
        if (damper) {
            noteOff(60);
            noteOff(64);
            render(640);
        }
        const int first = laneOf(60), other = laneOf(64);
        noteOn(60, 100);
        render(64);
        EXPECT_EQ(ampState(first), kEgRelease);
        const int second = voiceOfKey(60)->voice;
        EXPECT_NE(second, first);
        EXPECT_NE(ampState(second), kEgRelease);
        EXPECT_NE(ampState(other), kEgRelease);
        EXPECT_EQ(counted(), static_cast<std::uint64_t>(2 * kLanesPerNote));
    }
}

// A sustained key struck four times under the damper settles at the level of one strike, not four times
// over, and lifting the damper ends it.
TEST_F(QTGVoiceAllocation, AKeyStruckFourTimesUnderTheDamperSoundsOnce) {
    enableControllers();
    const auto settled = [this](int strikes) {
        cc(64, 127);
        for (int i = 0; i < strikes; ++i) {
            noteOn(67, 100);
            render(1000);
            noteOff(67);
            render(1000);
        }
        const float level = rms(render(44100).left, 22050);
        cc(64, 0);
        render(64);
        EXPECT_EQ(counted(), 0u);
        tg->MidiEvents(0xB0, 120, 0, 0); // all sound off before the next take
        render(64);
        return level;
    };
    const float once = settled(1), fourTimes = settled(4);
    ASSERT_GT(once, 1e-3f);
    EXPECT_NEAR(20.0 * std::log10(fourTimes / once), 0.0, 1.0);
}

TEST_F(QTGVoiceAllocation, MonoSingleTriggerIsLegato) {
    setInt(0, TimbreParam::KeyAssignMode, kAssignMono, 2, 0);
    setInt(0, TimbreParam::TriggerMode, kTriggerSingle, 2, 0);
    noteOn(60, 100);
    render(4410);
    ASSERT_EQ(tg->ActiveLaneCount(), 1);
    const float levelBefore = tg->Group(0).ampEgLevel[0];
    const std::uint64_t position = tg->Group(0).position[0];
    noteOn(67, 100);
    render(1, 1);
    EXPECT_EQ(laneKey(0), 67);
    EXPECT_GE(tg->Group(0).ampEgLevel[0], levelBefore); // no new attack from zero
    EXPECT_GT(tg->Group(0).position[0], position);      // the sample keeps playing
    Stereo out = render(22050);
    EXPECT_NEAR(cents(measureHz(out.left, 4410), keyHz(67)), 0.0, 2.0);
    noteOff(67);
    render(64);
    EXPECT_EQ(laneKey(0), 60);
    out = render(22050);
    EXPECT_NEAR(cents(measureHz(out.left, 4410), keyHz(60)), 0.0, 2.0);
    noteOff(60);
    render(64);
    EXPECT_EQ(ampState(0), kEgRelease);
}

TEST_F(QTGVoiceAllocation, MonoMultipleTriggerRestartsTheVoice) {
    setInt(0, TimbreParam::KeyAssignMode, kAssignMono, 2, 0);
    noteOn(60, 100);
    render(4410);
    noteOn(64, 100);
    render(1, 1);
    EXPECT_EQ(ampState(0), kEgStopRestart); // the old note falls silent before the new one starts
    render(64 * 3);
    EXPECT_EQ(laneKey(0), 64);
    EXPECT_NE(ampState(0), kEgStopRestart);
    EXPECT_EQ(counted(), 1u);
}

TEST_F(QTGVoiceAllocation, AllLanesBusyReplacesTheQuietestVoice) {
    for (int k = 0; k < kLayerCount; ++k) { // both timbres sound, so every lane of every note plays
        setWave(0, k, 0);
        setWave(1, k, 1);
    }
    // The level that decides is the voice's signal level before its envelope and velocity gains: the
    // soft note plays the quiet fourth layer.
    setReal(0, TimbreParam::Ms1Level + 9, 0.3f);
    setReal(1, TimbreParam::Ms1Level + 9, 0.3f);
    render(64);
    const int lanes = tg->ActiveLaneCount();
    ASSERT_EQ(lanes, tg->Capacity());
    for (int k = 0; k < lanes / 2; ++k) {
        noteOn(20 + k, k == 17 ? 28 : 127);
    }
    render(8820);
    float lowest = 10.0f;
    int quietest = -1;
    for (int lane = 0; lane < lanes; ++lane) {
        const float f = tg->Group(lane / 4).follower[lane % 4];
        if (f < lowest) {
            lowest = f;
            quietest = lane;
        }
    }
    ASSERT_EQ(laneKey(quietest), 37); // the soft note
    EXPECT_EQ(counted(), static_cast<std::uint64_t>(lanes));
    noteOn(110, 100);
    render(64 * 4);
    EXPECT_EQ(laneKey(quietest), 110);
    EXPECT_EQ(laneOf(37), -1);
    EXPECT_EQ(counted(), static_cast<std::uint64_t>(lanes));
    EXPECT_EQ(voiceOfKey(37), nullptr);
}

// A timbre whose layer has no multisound starts no voice in POLY either: a single-timbre chord takes one
// lane and one count unit a note, so a budget of 32 plays 32 notes without stealing. Both timbres
// sounding take two a note.
class QTGVoiceBudget : public QTGVoiceAllocation {
protected:
    void SetUp() override {
        savedBudget = OrvaneSharedVoiceCounter::GetMaxVoice();
        OrvaneSharedVoiceCounter::SetMaxVoice(32);
        QTGVoiceAllocation::SetUp();
    }
    void TearDown() override { OrvaneSharedVoiceCounter::SetMaxVoice(savedBudget); }
    std::int32_t savedBudget = 0;
};

TEST_F(QTGVoiceBudget, SingleTimbreNotesTakeOneVoiceEach) {
    struct Case {
        int notes;
        bool bothTimbres;
        std::uint64_t counted;
    };
    for (const Case c : {Case{16, false, 16}, Case{32, false, 32}, Case{16, true, 32}}) {
        SCOPED_TRACE(testing::Message() << c.notes << " notes, both timbres " << c.bothTimbres);
        setWave(1, 0, c.bothTimbres ? 1 : -1);
        cc(120, 0);
        render(64);
        ASSERT_EQ(counted(), 0u);
        for (int k = 0; k < c.notes; ++k)
            noteOn(40 + k, 100);
        render(640);
        EXPECT_EQ(counted(), c.counted);
        EXPECT_EQ(tg->ActiveVoiceCount(), static_cast<std::size_t>(c.counted));
        for (int k = 0; k < c.notes; ++k) {
            const int lane = laneOf(40 + k);
            ASSERT_GE(lane, 0) << "key " << 40 + k << " was stolen";
            EXPECT_LT(ampState(lane), 4) << "key " << 40 + k << " is not sounding"; // attack, hold or decay
        }
    }
}

TEST_F(QTGVoiceAllocation, VoiceCountReturnsToZeroAfterEveryKindOfReset) {
    for (int k = 40; k < 60; ++k) {
        noteOn(k, 100);
    }
    render(640);
    EXPECT_EQ(counted(), 20u * kLanesPerNote);
    cc(120, 0); // all sound off
    render(64);
    EXPECT_EQ(counted(), 0u);
    for (int k = 40; k < 60; ++k) {
        noteOn(k, 100);
    }
    render(640);
    tg->SetSampleRate(48000.0f);
    EXPECT_EQ(counted(), 0u);
    for (int k = 40; k < 50; ++k) {
        noteOn(k, 100);
    }
    render(640);
    setInt(0, TimbreParam::KeyAssignMode, kAssignMono, 2, 0); // lane count changes at the next block
    render(64);
    EXPECT_EQ(counted(), 0u);
    setInt(0, TimbreParam::KeyAssignMode, kAssignPoly, 2, 0);
    render(64);
    noteOn(50, 100);
    render(64);
    tg->Resume();
    EXPECT_EQ(counted(), 0u);
    noteOn(50, 100);
    render(64);
    tg.reset();
    EXPECT_EQ(counted(), 0u);
}

TEST_F(QTGVoiceAllocation, NotesEndNaturallyAndReleaseTheirCount) {
    setReal(0, TimbreParam::AmpEgRelease, 0.1f);
    for (int k = 60; k < 64; ++k) {
        noteOn(k, 100);
    }
    render(640);
    for (int k = 60; k < 64; ++k) {
        noteOff(k);
    }
    render(44100);
    EXPECT_EQ(counted(), 0u);
    EXPECT_FALSE(tg->IsVoiceActive());
    EXPECT_EQ(src->liveVoices, 0);
}

TEST_F(QTGVoiceAllocation, DamperParameterActsLikeTheController) {
    setInt(0, TimbreParam::Damper, 127, 128, 0);
    EXPECT_EQ(tg->Damper(), 127);
    noteOn(60, 100);
    render(640);
    noteOff(60);
    render(64);
    EXPECT_NE(ampState(0), kEgRelease);
    setInt(0, TimbreParam::Damper, 10, 128, 0);
    render(64);
    EXPECT_EQ(ampState(0), kEgRelease);
}

TEST_F(QTGVoiceAllocation, AllSoundOffSilencesAtOnceAndStrayNoteOffsAreIgnored) {
    noteOff(61); // no note-on counted: nothing happens
    noteOn(60, 127);
    noteOn(64, 127);
    render(4410);
    EXPECT_TRUE(tg->IsVoiceActive());
    cc(120, 0, 10); // taken even while "Control Change" is off
    const Stereo out = render(64);
    EXPECT_FALSE(tg->IsVoiceActive());
    for (int n = 12; n < 64; ++n) {
        EXPECT_EQ(out.left[static_cast<std::size_t>(n)], 0.0f);
    }
    EXPECT_EQ(counted(), 0u);
}

TEST_F(QTGVoiceAllocation, EqualTempRandomDetunesEachNoteSlightly) {
    tg->SetGlobalParameter(GlobalParam::ScaleType, CParameter::RegulateFromInt(kScaleEqualRandom, 16, 0), 0);
    int different = 0;
    for (int i = 0; i < 16; ++i) {
        noteOn(60, 100);
        render(64);
        const int lane = voiceOfKey(60)->voice;
        const float pitch = tg->Group(lane / 4).notePitch[lane % 4];
        EXPECT_NEAR(pitch, 60.0f, 0.17f);
        different += pitch != 60.0f;
    }
    EXPECT_GT(different, 4);
}

TEST_F(QTGVoiceAllocation, PureAndUserScalesOffsetByDegree) {
    tg->SetGlobalParameter(GlobalParam::ScaleType, CParameter::RegulateFromInt(kScalePureMajor, 16, 0), 0);
    tg->SetGlobalParameter(GlobalParam::ScaleKey, CParameter::RegulateFromInt(2, 12, 0), 0); // D
    noteOn(66, 100); // F#: degree 4 above D
    render(64);
    EXPECT_FLOAT_EQ(tg->Group(0).notePitch[0], 66.0f - 0.14141414f);
    ASSERT_TRUE(tg->SetUserScale(3, 7, -50));
    EXPECT_FALSE(tg->SetUserScale(0, 0, 100));
    EXPECT_FALSE(tg->SetUserScale(12, 0, 0));
    tg->SetGlobalParameter(GlobalParam::ScaleType, CParameter::RegulateFromInt(kScaleUserFirst + 3, 16, 0),
                           0);
    noteOn(67, 100);
    render(64);
    const int lane = laneOf(67);
    EXPECT_FLOAT_EQ(tg->Group(lane / 4).notePitch[lane % 4], 66.5f);
}

} // namespace
} // namespace qtgtest
