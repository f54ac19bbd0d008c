// The sample-based processor under values no sensible host sends: NaN, infinities, 0, negatives and
// huge numbers for the master tune, tempo, sample rate and every host parameter, chunks carrying NaN,
// a zone of length 0, and odd frame counts. The output stays finite and bounded, and the sanitizer
// builds see no undefined behaviour or out-of-bounds access.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/param/CParameter.h"
#include "tests/tonegen/qtg/QTGTestFixture.h"
#include "tests/tonegen/qtg/QTGTestSource.h"
#include "tonegen/qtg/vst/QTGAllParam.h"
#include "tonegen/qtg/vst/QTGVst.h"

namespace {

namespace QTG = vesk::bramel::plugin::QTG;
namespace L = QTG::AllParamLayout;
using QTG::QTGVst;
using QTG::TimbreParam::BendRange;
using QTG::TimbreParam::FilterCutoff;
using QTG::TimbreParam::FineTune;
using QTG::TimbreParam::MgDepth;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::vector<float> kHostileValues = {0.0f, -1.0f, kNaN, kInf, -kInf, 1e30f, FLT_MAX, 2.58e38f};
// Far above anything the instruments and effects make from a full-scale chord.
constexpr float kOutputBound = 64.0f;

::testing::AssertionResult FiniteAndBounded(const std::vector<float>& x) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > kOutputBound) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << x[i];
        }
    }
    return ::testing::AssertionSuccess();
}

class QTGHostileValues : public ::testing::Test {
protected:
    void SetUp() override {
        vst = std::make_unique<QTGVst>([] {
            auto source = std::make_unique<qtgtest::TestSampleSource>();
            source->multisoundCounts[0] = 4;
            for (int m = 0; m < 4; ++m) {
                source->library[{0, m}] = qtgtest::sineMultiSound({48, 60, 72});
            }
            return std::make_unique<QTG::QTGTG>(std::move(source));
        });
        vst->SetParameter(6, CParameter::RegulateFromInt(0, 5, -1)); // multisound 0 on layer 1
        vst->SetParameter(39, 1.0f);                                 // Amp EG Sustain
    }
    // Renders `frames` (in one call when `block` is 0) and returns both channels one after the other.
    std::vector<float> Render(int frames, int block = 256) {
        std::vector<float> left(static_cast<std::size_t>(frames), 0.0f), right = left;
        const int step = block == 0 ? std::max(frames, 1) : block;
        for (int i = 0; i < frames; i += step) {
            float* out[2] = {left.data() + i, right.data() + i};
            vst->ProcessReplacing(nullptr, out, std::min(step, frames - i));
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }
    void Chord(bool on) {
        for (int key : {48, 55, 60, 64, 67, 72}) {
            vst->ProcessMidiEvent(on ? 0x90 : 0x80, static_cast<std::uint8_t>(key), 100, 0);
        }
    }
    std::unique_ptr<QTGVst> vst;
};

// Master tune, tempo and sample rate: each hostile value is ignored or held, and a chord played right
// after it sounds finite and bounded.
TEST_F(QTGHostileValues, HostSettersKeepOutputFinite) {
    using Setter = void (QTGVst::*)(float);
    struct Case {
        const char* name;
        Setter set;
    };
    for (const Case c : {Case{"master tune", &QTGVst::SetMasterTune}, Case{"tempo", &QTGVst::SetHostTempo},
                         Case{"sample rate", &QTGVst::SetSampleRate}}) {
        for (const float v : kHostileValues) {
            SCOPED_TRACE(::testing::Message() << c.name << " " << v);
            (vst.get()->*c.set)(v);
            Chord(true);
            EXPECT_TRUE(FiniteAndBounded(Render(2048)));
            Chord(false);
        }
    }
    EXPECT_FLOAT_EQ(vst->SampleRate(), 44100.0f);
    EXPECT_TRUE(std::isfinite(vst->TG(0)->MasterTuneSemitones()));
    EXPECT_TRUE(std::isfinite(vst->HostTempo()));
}

// Every host parameter, effect types included, takes every hostile value while a chord sounds; the stored
// value stays a normalised number.
TEST_F(QTGHostileValues, EveryHostParameterKeepsOutputFinite) {
    Chord(true);
    for (int index = 0; index < QTG::VstParam::kCount; ++index) {
        SCOPED_TRACE(index);
        for (const float v : kHostileValues) {
            vst->SetParameter(index, v);
            const float stored = vst->StoredParameter(index);
            ASSERT_TRUE(stored >= 0.0f && stored <= 1.0f) << "value " << v << " stored as " << stored;
        }
        ASSERT_TRUE(FiniteAndBounded(Render(128)));
        vst->SetParameter(index, 0.5f);
    }
}

// A chunk whose fine tune, bend range, modulation depth and cutoff are NaN (or infinite) loads without
// taking those values: the previous ones stay and the sound stays finite.
TEST_F(QTGHostileValues, ChunkWithNonFiniteValuesKeepsThePreviousOnes) {
    for (const float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        QTG::tagQR7AllParam record = vst->AllParam();
        record.SetWord(L::kVersionOffset, L::kVersion0701);
        record.SetWord(L::kSizeWordOffset, static_cast<std::uint32_t>(L::kRecordSize - 8));
        for (const int index : {FineTune, BendRange, MgDepth, FilterCutoff}) {
            record.SetFloat(L::kTimbreAParams + 4u * static_cast<std::size_t>(index), bad);
        }
        record.SetFloat(L::kGlobalParams, bad); // master tune
        record.SetFloat(L::kMiscParams, bad);   // level
        const float fineBefore = vst->StoredParameter(FineTune);
        ASSERT_EQ(vst->SetChunkAllData(record.bytes.data(), record.bytes.size()),
                  QTG::AllDataChunk::Result::kLoaded);
        EXPECT_FLOAT_EQ(vst->StoredParameter(FineTune), fineBefore);
        vst->ProcessMidiEvent(0xE0, 0, 0, 0); // full bend down: bend range times bend
        Chord(true);
        EXPECT_TRUE(FiniteAndBounded(Render(4096)));
        Chord(false);
    }
}

// A huge finite value on the bend range is held to the top of its range, so bend 0 times it is 0.
TEST_F(QTGHostileValues, HugeBendRangeWithCentredBendStaysInTune) {
    vst->SetParameter(BendRange, 2.58e38f);
    EXPECT_FLOAT_EQ(vst->StoredParameter(BendRange), 1.0f);
    EXPECT_TRUE(std::isfinite(vst->TG(0)->TimbreParameter(0, BendRange).current));
    Chord(true);
    EXPECT_TRUE(FiniteAndBounded(Render(4096)));
}

// Frame counts of 0, of one frame and above the largest host block render (or do nothing) safely.
TEST_F(QTGHostileValues, OddFrameCounts) {
    Chord(true);
    for (const int frames : {0, 1, 2049, 8192, 65536}) {
        SCOPED_TRACE(frames);
        EXPECT_TRUE(FiniteAndBounded(Render(frames, 0)));
    }
    float* none[2] = {nullptr, nullptr};
    vst->ProcessReplacing(nullptr, none, 512);
    vst->ProcessReplacing(nullptr, nullptr, 512);
}

// A zone of length 0 (start, loop start and end equal, what the package reader leaves of an invalid
// zone) with a negative loop tune: the voice stays silent and its position never leaves the zone.
class QTGZeroLengthZone : public qtgtest::QTGFixture {};

TEST_F(QTGZeroLengthZone, PlaysSilenceAndStaysInside) {
    qtgtest::TestMultiSound empty;
    vesk::bramel::SampleParameter zone{};
    zone.topKey = 127;
    zone.rootKey = 60;
    zone.loopTune = -127;
    zone.level = 65535;
    empty.zones.push_back(zone);
    empty.data.assign(4, 1000);
    src->library[{0, 9}] = empty;
    setWave(0, 0, 9);
    for (const int key : {36, 60, 96}) {
        tg->NoteOn(key, 100);
    }
    const qtgtest::Stereo out = render(44100);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
    for (int lane = 0; lane < tg->ActiveLaneCount(); ++lane) {
        const auto& b = tg->Group(lane / QTG::kLanesPerGroup);
        EXPECT_LE(b.position[lane % QTG::kLanesPerGroup] >> QTG::kPositionFractionBits, 1u) << lane;
    }
}

// The same zone with data: a one-shot whose loop start equals its end holds its last sample once it
// passes the end, never stepping below the zone's start.
TEST_F(QTGZeroLengthZone, OneShotHoldsAtItsEnd) {
    qtgtest::TestMultiSound shot;
    qtgtest::addSineZone(shot, 127, 60, 261.6, 20, 0, false);
    shot.zones[0].loopTune = -127;
    src->library[{0, 8}] = shot;
    setWave(0, 0, 8);
    tg->NoteOn(60, 100);
    const qtgtest::Stereo out = render(44100);
    for (float s : out.left) {
        ASSERT_TRUE(std::isfinite(s));
    }
    const std::uint32_t end = shot.zones[0].end;
    for (int lane = 0; lane < tg->ActiveLaneCount(); ++lane) {
        const auto& b = tg->Group(lane / QTG::kLanesPerGroup);
        EXPECT_LE(b.position[lane % QTG::kLanesPerGroup] >> QTG::kPositionFractionBits, end) << lane;
    }
}

#if defined(__x86_64__)
// The render runs with subnormal numbers flushed (flush-to-zero and denormals-are-zero), and the
// caller's floating-point mode is back afterwards.
class ModeRecordingSource : public qtgtest::TestSampleSource {
public:
    bool BeginRender() override {
        modeInRender = _mm_getcsr();
        return TestSampleSource::BeginRender();
    }
    unsigned modeInRender = 0;
};

TEST(QTGDenormals, RenderFlushesSubnormalsAndRestoresTheMode) {
    ModeRecordingSource* source = nullptr;
    QTGVst vst([&source] {
        auto s = std::make_unique<ModeRecordingSource>();
        s->multisoundCounts[0] = 1;
        s->library[{0, 0}] = qtgtest::sineMultiSound({60});
        source = s.get();
        return std::make_unique<QTG::QTGTG>(std::move(s));
    });
    vst.SetParameter(6, CParameter::RegulateFromInt(0, 2, -1));
    vst.ProcessMidiEvent(0x90, 60, 100, 0);
    const unsigned before = _mm_getcsr();
    std::vector<float> left(256), right(256);
    float* out[2] = {left.data(), right.data()};
    vst.ProcessReplacing(nullptr, out, 256);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->modeInRender & 0x8040u, 0x8040u);
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

} // namespace
