/*
 * Drives a QTGVst wrapper as a host would, through parameter writes, MIDI events, state chunks and
 * audio blocks, and checks its stored record, its tone generator and the sound that comes out. A
 * fixture builds a fresh wrapper before each test around a source of sine samples, so pitch and
 * level can be predicted. Host parameters are floats addressed by index, and
 * CParameter::RegulateFromInt turns integer settings into them. The chunk tests start from the
 * wrapper's own record or from helper-made bytes, load them with SetChunkAllData, then look at the
 * record, the voices or the output. The last test reads files from a bundle directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/param/CParameter.h"
#include "core/pcm/MasterParameterReader.h"
#include "tests/tonegen/qtg/AllDataChunkTestUtil.h"
#include "tests/tonegen/qtg/QTGTestFixture.h"
#include "tests/tonegen/qtg/QTGTestSource.h"
#include "tonegen/qtg/vst/QTGVst.h"

namespace QTG = vesk::bramel::plugin::QTG;
using QTG::QTGVst;
using namespace qtgvst_test;

namespace {

constexpr int kFrames = 256;

class QTGVstTest : public ::testing::Test {
protected:
    // Package 0 of the test source holds `multisounds` sine multisounds at the keys' own pitch.
    void Build(int multisounds = 10) {
        // The count is captured by value, so the factory does not depend on Build's argument
        // staying alive. Assigning here destroys the earlier wrapper, so a reference taken from
        // tg() must not be used after a second Build.
        vst = std::make_unique<QTGVst>([multisounds] {
            auto source = std::make_unique<qtgtest::TestSampleSource>();
            source->multisoundCounts[0] = multisounds;
            for (int m = 0; m < multisounds; ++m) {
                source->library[{0, m}] = qtgtest::sineMultiSound({48, 60, 72});
            }
            return std::make_unique<QTG::QTGTG>(std::move(source));
        });
    }
    void SetUp() override { Build(); }

    QTG::QTGTG& tg() { return *vst->TG(0); }

    // Renders `frames` through the wrapper in blocks.
    qtgtest::Stereo Render(int frames) {
        // Both channels start at 9.0, so a sample the wrapper fails to write stands out: the
        // silence checks compare with exactly 0.0.
        qtgtest::Stereo out{std::vector<float>(static_cast<std::size_t>(frames), 9.0f),
                            std::vector<float>(static_cast<std::size_t>(frames), 9.0f)};
        for (int i = 0; i < frames; i += kFrames) {
            float* buffers[2] = {out.left.data() + i, out.right.data() + i};
            // The last block may be short: 300 frames go out as 256 and then 44.
            vst->ProcessReplacing(nullptr, buffers, std::min(kFrames, frames - i));
        }
        return out;
    }
    // A plain sustained sound on timbre A, multisound 0.
    void PlainSound() {
        // Picks 0 from eleven values running from -1 to 9, which fits the ten multisounds of the
        // default Build plus -1. Another multisound count would need another range here.
        vst->SetParameter(6, CParameter::RegulateFromInt(0, 11, -1));
        vst->SetParameter(39, 1.0f); // Amp EG Sustain
    }
    // The wrapper's record as an uncompressed chunk after `edit`.
    template <typename F> std::vector<std::uint8_t> ChunkOfState(F edit) {
        // Edits a copy, so the wrapper is untouched until the chunk is loaded. The size word holds
        // the total length less 8, and `edit` runs last, so it can override the header words too.
        QTG::tagQR7AllParam r = vst->AllParam();
        r.SetWord(L::kVersionOffset, L::kVersion0701);
        r.SetWord(L::kSizeWordOffset, static_cast<std::uint32_t>(L::kRecordSize - 8));
        edit(r);
        return {r.bytes.begin(), r.bytes.end()};
    }
    // `count` is the number of steps and `first` the lowest value: Normalised(7, 49, -24) places 7
    // in the range -24 to 24.
    static float Normalised(int value, int count, int first) {
        return CParameter::RegulateFromInt(value, count, first);
    }

    std::unique_ptr<QTGVst> vst;
};

TEST_F(QTGVstTest, HostIndexesOutsideTheSpaceChangeNothing) {
    // 294 is one past the last index and -1 is below the first. Comparing the whole record also
    // catches a write that lands on some other parameter.
    const QTG::tagQR7AllParam before = vst->AllParam();
    vst->SetParameter(294, 0.3f);
    vst->SetParameter(-1, 0.3f);
    EXPECT_EQ(vst->AllParam().bytes, before.bytes);
    vst->SetParameter(293, 0.7f); // reserved miscellaneous 93: stored only
    EXPECT_FLOAT_EQ(vst->StoredParameter(293), 0.7f);
    // Miscellaneous values begin at host index 200, so 293 is number 93 and sits 4 * 93 bytes into
    // their block.
    EXPECT_FLOAT_EQ(vst->AllParam().Float(L::kMiscParams + 4 * 93), 0.7f);
    EXPECT_FLOAT_EQ(vst->LevelSquared(), 1.0f);
}

TEST_F(QTGVstTest, ForcedPolyStoresTheValueButSendsPoly) {
    for (const int index : {1, 83}) {
        vst->SetParameter(index, 0.0f);
        EXPECT_FLOAT_EQ(vst->StoredParameter(index), 0.0f);
        // A timbre takes 82 indexes: 1 / 82 is 0 and 83 / 82 is 1, so the two writes reach the
        // same setting on timbres 0 and 1.
        EXPECT_EQ(tg().TimbreParameter(index / 82, QTG::TimbreParam::KeyAssignMode).value, QTG::kAssignPoly);
    }
    vst->SetForcePoly(false);
    // The stored value is already 0.0, so the check below fails if an unchanged value is not sent
    // on once forcing is off.
    vst->SetParameter(1, 0.0f);
    EXPECT_EQ(tg().TimbreParameter(0, QTG::TimbreParam::KeyAssignMode).value, QTG::kAssignMono);
}

TEST_F(QTGVstTest, EffectTypeChangeRenormalisesTheEditValues) {
    // Fetched once and read after two type changes, so the test relies on this interface staying
    // valid while the effect type changes.
    vesk::bramel::effect::IParameter* p = vst->InsertEffect(0)->getParameterIF();
    vst->SetParameter(165, 1.0f); // switch on
    const float storedSwitch = vst->StoredParameter(165);
    vst->SetParameter(164, Normalised(1, 46, 0)); // "3-Band Piano EQ"
    vst->SetParameter(166, 0.25f);
    vst->SetParameter(164, Normalised(14, 46, 0)); // "Drive": other ranges
    // Slot parameters 0 and 1 are type and switch; 2 to 11 are the edit values at host indexes 166
    // to 175. Each stored float must match the effect's integer in the new type's range, where a
    // range of 0 to 100 would give a count of 101.
    for (int i = 2; i < 12; ++i) {
        const auto* d = p->getParameterDescription(i);
        EXPECT_FLOAT_EQ(
            vst->StoredParameter(164 + i),
            CParameter::RegulateFromInt(p->getParameter(i), d->maximum - d->minimum + 1, d->minimum))
            << i;
    }
    EXPECT_FLOAT_EQ(vst->StoredParameter(165), storedSwitch);
}

TEST_F(QTGVstTest, TempoIsHeldWithinItsLimitsAndReachesEverySlot) {
    struct Case {
        float bpm, stored;
        int tenths;
    };
    // The limits are 20 and 400 bpm: 10 is raised to 20 and 500 lowered to 400, while 133.3 passes
    // unchanged. Effects take the tempo in tenths, so 133.3 arrives as 1333.
    for (const Case c : {Case{10.0f, 20.0f, 200}, Case{500.0f, 400.0f, 4000}, Case{133.3f, 133.3f, 1333}}) {
        vst->SetHostTempo(c.bpm);
        EXPECT_FLOAT_EQ(vst->HostTempo(), c.stored);
        EXPECT_FLOAT_EQ(tg().m_tempo, c.stored);
        for (auto* fx : {vst->InsertEffect(0), vst->ModEffect(), vst->AmbiEffect()}) {
            EXPECT_EQ(fx->Tempo(), c.tenths);
        }
    }
}

TEST_F(QTGVstTest, AllSoundOffActsAtOnceEvenWhileSuspendedUnlessControlChangesAreOff) {
    PlainSound();
    vst->ProcessMidiEvent(0x90, 60, 100, 0);
    Render(kFrames);
    ASSERT_GT(tg().ActiveVoiceCount(), 0u);
    vst->Suspend();
    // Controller 120 is All Sound Off. No block is rendered before the check, so the voices must
    // be gone when this call returns.
    vst->ProcessMidiEvent(0xB0, 120, 0, 0);
    EXPECT_EQ(tg().ActiveVoiceCount(), 0u);

    // "Control Change" off: the message is dropped like any control change.
    vst->Resume();
    // Global value 3 is the "Control Change" switch. The rest of the chunk repeats the current
    // state, so the plain sound survives the load and the next note can be heard.
    const auto chunk =
        ChunkOfState([](QTG::tagQR7AllParam& r) { r.SetFloat(L::kGlobalParams + 4 * 3, 0.0f); });
    ASSERT_EQ(vst->SetChunkAllData(chunk.data(), chunk.size()), QTG::AllDataChunk::Result::kLoaded);
    vst->ProcessMidiEvent(0x90, 60, 100, 0);
    Render(kFrames);
    ASSERT_GT(tg().ActiveVoiceCount(), 0u);
    vst->ProcessMidiEvent(0xB0, 120, 0, 0);
    // Rendering a block gives a queued message its chance to act, so surviving voices show that it
    // was dropped.
    Render(kFrames);
    EXPECT_GT(tg().ActiveVoiceCount(), 0u);
}

TEST_F(QTGVstTest, SuspendedWrapperRendersSilenceAndRunsNoEffect) {
    PlainSound();
    vst->SetParameter(188, Normalised(34, 46, 0)); // "Hall Reverb"
    vst->SetParameter(189, 1.0f);
    vst->ProcessMidiEvent(0x90, 60, 100, 0);
    const auto sounding = Render(8192);
    // Skips the first 4096 samples to measure past the attack. It proves there is sound, without
    // which the silence check below would mean nothing.
    EXPECT_GT(qtgtest::rms(sounding.left, 4096), 1e-3f);
    vst->Suspend();
    const auto out = Render(4096);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f);
        ASSERT_EQ(out.right[i], 0.0f);
    }
    EXPECT_EQ(vst->FadeState(), 0);
}

TEST_F(QTGVstTest, LevelFollowsItsShortRamp) {
    PlainSound();
    vst->ProcessMidiEvent(0x90, 60, 100, 0);
    const auto full = Render(8192);
    vst->SetParameter(200, 0.5f); // "Orvane Level": gain 0.25 after 1/1500 s
    // Read before any block is rendered: the squared level, 0.5 * 0.5, is the ramp's target and is
    // available at once.
    EXPECT_FLOAT_EQ(vst->LevelSquared(), 0.25f);
    const auto quiet = Render(8192);
    // The ramp lasts about 29 samples at 44.1 kHz, so both measurements, starting at 4096, see a
    // settled level and their ratio is the gain itself.
    EXPECT_NEAR(qtgtest::rms(quiet.left, 4096) / qtgtest::rms(full.left, 4096), 0.25f, 0.02f);
}

class QTGVstKnobTest : public QTGVstTest {
protected:
    // Assignment `a` owns five host parameters from 201 + 5 * a: source, destination, then the
    // curve's low, middle and high values. Sources run from -1 to 127, where 0 is the first knob;
    // destinations run from -1 to 200 and are host indexes.
    void Assign(int a, int uiSrc, int dest, float lo, float mid, float hi) {
        const int base = 200 + 1 + 5 * a;
        vst->SetParameter(base, Normalised(uiSrc, 129, -1));
        vst->SetParameter(base + 1, Normalised(dest, 202, -1));
        vst->SetParameter(base + 2, lo);
        vst->SetParameter(base + 3, mid);
        vst->SetParameter(base + 4, hi);
    }
    void Knob(int k, float x) { vst->SetParameter(200 + 76 + k, x); }
};

TEST_F(QTGVstKnobTest, KnobMovesItsAssignedDestinationAlongTheCurve) {
    // The curve is two straight lines meeting at knob position 0.5. Position 0.25 is halfway from
    // 0.0 to 0.8, giving 0.4, and the level squares that to 0.16.
    Assign(4, 2, 200, 0.0f, 0.8f, 1.0f); // assignment 5: knob 3 -> "Orvane Level"
    Knob(2, 0.25f);
    EXPECT_FLOAT_EQ(vst->StoredParameter(200), 0.4f);
    EXPECT_NEAR(vst->LevelSquared(), 0.16f, 1e-6f);
    Knob(3, 1.0f); // another knob: nothing
    EXPECT_FLOAT_EQ(vst->StoredParameter(200), 0.4f);
}

TEST_F(QTGVstKnobTest, AssignmentsOfOneKnobApplyInOrder) {
    // Equal low, middle and high values make each curve flat, so the knob position does not matter
    // and the result shows which assignment wrote last.
    Assign(0, 0, 53, 0.1f, 0.1f, 0.1f); // both to timbre A "Output Volume"
    Assign(1, 0, 53, 0.7f, 0.7f, 0.7f);
    Knob(0, 0.5f);
    EXPECT_FLOAT_EQ(vst->StoredParameter(53), 0.7f);
}

TEST_F(QTGVstKnobTest, ChangingMaxReappliesAtTheAssignmentsOwnKnob) {
    Knob(6, 1.0f);                      // "Knob 7" at its top
    // The knob moved beforehand is number 7, matching the assignment's number, not the bound knob
    // 10. Both expected results are the curve's high value, which belongs to position 1.0.
    Assign(6, 9, 53, 0.0f, 0.2f, 0.5f); // assignment 7, bound to knob 10, to timbre A "Output Volume"
    EXPECT_FLOAT_EQ(vst->StoredParameter(53), 0.5f);
    // Works out to 235: assignment index 6 starts at 231 and its high value is the fifth of its
    // parameters.
    vst->SetParameter(200 + 5 + 5 * 6, 0.9f); // "Assign7 Max"
    EXPECT_FLOAT_EQ(vst->StoredParameter(53), 0.9f);
}

// ---- chunks through the wrapper ----------------------------------------------------------------------

TEST_F(QTGVstTest, ShortPlainChunkZeroesTheStateKeepsGeneralBytesAndCutsVoices) {
    PlainSound();
    vst->ProcessMidiEvent(0x90, 60, 100, 0);
    Render(kFrames);
    ASSERT_GT(tg().ActiveVoiceCount(), 0u);

    const auto chunk = PlainChunk(40, L::kVersion0701);
    ASSERT_EQ(vst->SetChunkAllData(chunk.data(), chunk.size()), QTG::AllDataChunk::Result::kLoaded);
    EXPECT_EQ(tg().ActiveVoiceCount(), 0u);
    const auto& r = vst->AllParam();
    for (std::size_t i = 40; i < L::kGeneralOffset; ++i) {
        // Each effect slot covers 48 bytes, twelve floats, and holds what the slot reports after
        // the load, which need not be zero.
        if (i >= L::kInsertParams && i < L::kInsertParams + 48)
            continue; // read back from the slots
        if (i >= L::kModFxParams && i < L::kModFxParams + 48)
            continue;
        if (i >= L::kAmbiFxParams && i < L::kAmbiFxParams + 48)
            continue;
        ASSERT_EQ(r.bytes[i], 0) << i;
    }
    EXPECT_EQ(r.bytes[L::kGeneralOffset + 0], 0); // kept from before
    EXPECT_EQ(r.bytes[L::kGeneralOffset + 1], 0);
}

TEST_F(QTGVstTest, RejectedChunkLeavesStateAndVoicesAlone) {
    PlainSound();
    vst->ProcessMidiEvent(0x90, 60, 100, 0);
    Render(kFrames);
    const std::size_t voices = tg().ActiveVoiceCount();
    ASSERT_GT(voices, 0u);
    const QTG::tagQR7AllParam before = vst->AllParam();
    // One byte more than the record can hold after its header, so the failure shows up in the
    // compressed stream.
    const auto tooLong = DeflatedChunkOf(L::kRecordSize - L::kHeaderSize + 1, L::kVersion0701);
    EXPECT_EQ(vst->SetChunkAllData(tooLong.data(), tooLong.size()), QTG::AllDataChunk::Result::kBadStream);
    // The length is right here but the size word contradicts it, which gives a different error.
    auto badSize = PlainChunk(L::kRecordSize, L::kVersion0701);
    PutWord(badSize, L::kSizeWordOffset, 100);
    EXPECT_EQ(vst->SetChunkAllData(badSize.data(), badSize.size()), QTG::AllDataChunk::Result::kBadSize);
    EXPECT_EQ(vst->AllParam().bytes, before.bytes);
    // No block is rendered after the count was taken, so a lower number could come only from the
    // rejected loads.
    EXPECT_EQ(tg().ActiveVoiceCount(), voices);
}

TEST_F(QTGVstTest, LoadClearsTheEditorFlagsButTakesAudition) {
    // Setting all eight bytes to 1 tells three outcomes apart: 2 and 4 are taken from the chunk,
    // 3, 5, 6 and 7 are cleared, and 0 and 1 keep their earlier zeros.
    const auto chunk = ChunkOfState([](QTG::tagQR7AllParam& r) {
        for (std::size_t b = 0; b < 8; ++b)
            r.bytes[L::kGeneralOffset + b] = 1;
    });
    ASSERT_EQ(vst->SetChunkAllData(chunk.data(), chunk.size()), QTG::AllDataChunk::Result::kLoaded);
    const auto& r = vst->AllParam();
    EXPECT_EQ(r.bytes[L::kGeneralOffset + 4], 1);
    EXPECT_EQ(r.bytes[L::kGeneralOffset + 2], 1);
    for (const std::size_t b : {3, 5, 6, 7})
        EXPECT_EQ(r.bytes[L::kGeneralOffset + b], 0) << b;
    for (const std::size_t b : {0, 1})
        EXPECT_EQ(r.bytes[L::kGeneralOffset + b], 0) << b; // kept from before
}

TEST_F(QTGVstTest, OlderChunkSetsTimbreFromItsProgramArea) {
    std::vector<std::uint8_t> chunk(L::kRecord0700Size, 0);
    PutWord(chunk, L::kSizeWordOffset, static_cast<std::uint32_t>(chunk.size() - 8));
    PutWord(chunk, L::kVersionOffset, L::kVersion0700);
    // The global block and the program area are copied whole, since only their offsets differ
    // between the two layouts as used here.
    std::memcpy(chunk.data() + L::kGlobal0700Offset, vst->AllParam().bytes.data() + L::kGlobalOffset,
                L::kGlobalSize);
    std::memcpy(chunk.data() + L::kProgramArea0700Offset,
                vst->AllParam().bytes.data() + L::kProgramAreaOffset, L::kProgramAreaSize);
    const float transpose = Normalised(7, 49, -24);
    std::memcpy(chunk.data() + L::kProgramArea0700Offset + L::kTimbreAInProgram + 4 * 20, &transpose, 4);
    chunk[100] = 0x77; // older content: dropped
    ASSERT_EQ(vst->SetChunkAllData(chunk.data(), chunk.size()), QTG::AllDataChunk::Result::kLoaded);
    EXPECT_EQ(tg().TimbreParameter(0, QTG::TimbreParam::Transpose).value, 7);
    // The record keeps the version word of the chunk it came from; loading does not raise it to
    // 0701.
    EXPECT_EQ(vst->AllParam().Word(L::kVersionOffset), L::kVersion0700);
    EXPECT_EQ(vst->AllParam().bytes[100], 0);
}

TEST_F(QTGVstTest, MutatedChunksLoadOrAreRejectedWithoutHarm) {
    // A fixed seed repeats the same mutations on each run, so a failure can be reproduced.
    std::mt19937 random(5489);
    QTG::tagQR7AllParam r = vst->AllParam();
    r.SetWord(L::kVersionOffset, L::kVersion0701);
    const std::vector<std::uint8_t> plain(r.bytes.begin(), r.bytes.end());
    const std::vector<std::vector<std::uint8_t>> seeds = {
        plain, DeflatedChunk(plain, std::vector<std::uint8_t>(plain.begin() + L::kHeaderSize, plain.end()))};
    float buffer[2][64];
    float* out[2] = {buffer[0], buffer[1]};
    for (int n = 0; n < 1000; ++n) {
        std::vector<std::uint8_t> chunk = seeds[static_cast<std::size_t>(n % 2)];
        for (int e = 1 + static_cast<int>(random() % 6); e > 0; --e) {
            chunk[random() % chunk.size()] = static_cast<std::uint8_t>(random());
        }
        if (chunk.size() >= L::kHeaderSize) {
            // Repairs the size word after the random writes. Otherwise a hit on it would end in
            // kBadSize before the damaged content was looked at.
            PutWord(chunk, L::kSizeWordOffset, static_cast<std::uint32_t>(chunk.size() - 8));
        }
        // The result is ignored because loading and rejection are both acceptable; what counts is
        // that the wrapper keeps working.
        vst->SetChunkAllData(chunk.data(), chunk.size());
        // Twenty of the 1000 rounds also play a note, so that loaded values reach the audio path
        // and must still give finite samples.
        if (n % 50 == 0) {
            vst->ProcessMidiEvent(0x90, 60, 100, 0);
            vst->ProcessReplacing(nullptr, out, 64);
            for (int i = 0; i < 64; ++i) {
                ASSERT_TRUE(std::isfinite(buffer[0][i]) && std::isfinite(buffer[1][i]));
            }
        }
    }
}

// ---- end to end with a factory chunk -----------------------------------------------------------------

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector and no exception, so callers must check
    // the size.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string BundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? dir : ORVANE_DEFAULT_BUNDLE_DIR;
}

TEST_F(QTGVstTest, FactoryChunkPlaysTheNotesPitchThroughAllThreeSlots) {
    std::vector<vesk::bramel::MultiSoundInfo> list;
    vesk::bramel::PCM::MasterParameterReader::ReadFrom(BundleDir() + "/builtin_sounds_mspara.bin.mod", list);
    ASSERT_FALSE(list.empty());
    // Must come before the load, because it replaces the wrapper and any state in it.
    Build(static_cast<int>(list.size())); // the same multisound count as the built-in package
    const auto chunk = ReadFile(BundleDir() + "/BramelClav/init_chunk.bin");
    ASSERT_GT(chunk.size(), L::kHeaderSize);
    ASSERT_NE(qtgvst_test::GetWord(chunk.data(), L::kFlagsOffset) & L::kFlagCompressed, 0u);
    ASSERT_EQ(vst->SetChunkAllData(chunk.data(), chunk.size()), QTG::AllDataChunk::Result::kLoaded);
    // After a compressed load the size word describes the full record, not the shorter chunk that
    // was read.
    EXPECT_EQ(vst->AllParam().Word(L::kSizeWordOffset), L::kRecordSize - 8);
    // Insert, "Mod Fx" and "Ambi Fx" all carry a switched-on effect.
    for (auto* fx : {vst->InsertEffect(0), vst->ModEffect(), vst->AmbiEffect()}) {
        EXPECT_NE(fx->getParameterIF()->getParameter(0), 0);
        EXPECT_EQ(fx->getParameterIF()->getParameter(1), 1);
    }
    // A host's nonsense rate is ignored: the note below still sounds at 44.1 kHz's pitch.
    for (const float bad : {0.0f, -44100.0f, std::nanf(""), HUGE_VALF}) {
        vst->SetSampleRate(bad);
    }
    vst->ProcessMidiEvent(0x90, 69, 100, 0);
    // The key sits in the default held zone: it sounds for one pass through its loop (about 0.45 s here).
    const auto out = Render(16384);
    EXPECT_GT(qtgtest::rms(out.left, 4096), 1e-2f);
    EXPECT_GT(qtgtest::rms(out.right, 4096), 1e-2f);
    // The whole render lasts about 0.37 s at 44.1 kHz, so it ends within the loop pass. Dropping
    // 4096 samples, about 93 ms, leaves the attack out of the pitch measurement.
    const std::vector<float> steady(out.left.begin() + 4096, out.left.end());
    // Zero crossings through an auto-wah and a reverb wander a little; a wrong key or transposition is a
    // semitone or more away.
    EXPECT_NEAR(qtgtest::cents(qtgtest::measureHz(steady, 0), 440.0), 0.0, 35.0);
    vst->Suspend();
    const auto silent = Render(4096);
    EXPECT_EQ(qtgtest::rms(silent.left), 0.0f);
    EXPECT_EQ(qtgtest::rms(silent.right), 0.0f);
}

} // namespace
