// The tone generator over its own sample storage and the generated factory packages: a generated
// multisound plays every key in tune, and a silent generator lets the streaming engine idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "core/param/CParameter.h"
#include "core/pcm/storage/BramelPCMStorage.h"
#include "core/pcm/stream/VirtualPCMEngine.h"
#include "tonegen/qtg/QTGStorageSampleSource.h"
#include "tonegen/qtg/QTGTG.h"

namespace {

using namespace vesk::bramel::plugin::QTG;

double keyHz(double key) {
    return 440.0 * std::exp2((key - 69.0) / 12.0);
}

// Frequency of the fundamental near an expected one: the phase advance of the Hann-windowed component
// at the expected frequency between two windows 4,096 samples apart gives the offset from it.
double measureHz(const std::vector<float>& x, std::size_t from, double expectedHz) {
    constexpr std::size_t kWindow = 4096, kGap = 4096;
    const double w = 2.0 * std::numbers::pi * expectedHz / 44100.0;
    auto component = [&](std::size_t start) {
        std::complex<double> z = 0;
        for (std::size_t n = 0; n < kWindow; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kWindow);
            const double t = static_cast<double>(start + n);
            z += hann * x[start + n] * std::complex<double>(std::cos(w * t), -std::sin(w * t));
        }
        return z;
    };
    const std::complex<double> a = component(from), b = component(from + kGap);
    return expectedHz + std::arg(b / a) / (2.0 * std::numbers::pi * kGap) * 44100.0;
}

class QTGPackages : public ::testing::Test {
protected:
    void SetUp() override {
        tg = std::make_unique<QTGTG>();
        tg->Resume();
    }
    void set(int index, float x) { tg->SetTimbreParameter(0, index, x, 0); }
    void setInt(int index, int value, int steps, int first) {
        set(index, CParameter::RegulateFromInt(value, steps, first));
    }
    int findMultiSound(const char* name) {
        auto& source = dynamic_cast<QTGStorageSampleSource&>(tg->Source());
        const auto& list = source.Storage().MultiSounds(0);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (std::strncmp(list[i].name, name, 8) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::vector<float> render(int frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; i += 512) {
            tg->Process(left.data() + i, right.data() + i, std::min(512, frames - i));
        }
        return left;
    }
    std::unique_ptr<QTGTG> tg;
};

TEST_F(QTGPackages, GeneratedMultisoundPlaysEveryKeyInTune) {
    const int n = tg->GetNumMultisounds(0);
    ASSERT_GT(n, 0) << "factory package 0 not found (ORVANE_BUNDLE_DIR)";
    const int clav = findMultiSound("Clav");
    ASSERT_GE(clav, 0);
    setInt(TimbreParam::KeyAssignMode, kAssignPoly, 2, 0);
    setInt(TimbreParam::HoldKeyZone, -1, 129, -1);
    set(TimbreParam::FilterCutoff, 1.0f);
    set(TimbreParam::AmpEgSustain, 1.0f);
    set(TimbreParam::Ms1Level, 1.0f);
    set(TimbreParam::OutputVolume, 1.0f);
    set(TimbreParam::FineTune, 0.5f);
    setInt(TimbreParam::Transpose, 0, 49, -24);
    set(TimbreParam::FilterKeyTrack, 0.5f);
    for (int i :
         {TimbreParam::AmpKeyTrack, TimbreParam::FilterEgHoldKeyTrack, TimbreParam::FilterEgDecayKeyTrack,
          TimbreParam::FilterEgReleaseKeyTrack, TimbreParam::AmpEgHoldKeyTrack,
          TimbreParam::AmpEgDecayKeyTrack, TimbreParam::AmpEgReleaseKeyTrack, TimbreParam::EgKeyTrackUpper,
          TimbreParam::EgKeyTrackLower}) {
        setInt(i, 0, 201, -100);
    }
    for (int k = 0; k < kLayerCount; ++k) {
        setInt(TimbreParam::Ms1WaveSelect + 3 * k, clav, n + 1, -1);
    }
    // Load and let the reader queue fill the memory-resident multisound.
    tg->MidiEvents(0x90, 60, 100, 0);
    render(512);
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        render(64);
    }
    tg->AllSoundOff();
    for (int key = 36; key <= 96; key += 3) { // the multisound's range of roots
        tg->MidiEvents(0x90, key, 127, 0);
        const std::vector<float> out = render(16384);
        const double hz = measureHz(out, 4096, keyHz(key));
        EXPECT_NEAR(1200.0 * std::log2(hz / keyHz(key)), 0.0, 2.0) << "key " << key;
        tg->AllSoundOff();
    }
}

// A reader of the source's zones may keep what a zone says until ZoneChanges moves: it moves when a load
// is asked (the slot answers no zones meanwhile) and again when the multisound is in place, whether the
// load runs on the loader thread or on the caller's.
TEST_F(QTGPackages, ZoneAnswersChangeOnlyAfterTheZoneChangeCountMoved) {
    auto& source = dynamic_cast<QTGStorageSampleSource&>(tg->Source());
    ASSERT_GT(tg->GetNumMultisounds(0), 1) << "factory package 0 not found (ORVANE_BUNDLE_DIR)";
    constexpr int kSlot = 7;
    const auto waitLoaded = [&] {
        for (int i = 0; i < 500 && source.SlotLoading(kSlot); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !source.SlotLoading(kSlot);
    };
    for (const bool asynchronous : {true, false}) {
        for (const int multisound : {0, 1}) {
            const std::uint32_t before = source.ZoneChanges();
            source.LoadMultiSound(0, multisound, kSlot, asynchronous);
            EXPECT_NE(source.ZoneChanges(), before) << asynchronous << " " << multisound;
            ASSERT_TRUE(waitLoaded());
            const vesk::bramel::SampleParameter* zone = source.GetZone(kSlot, 0);
            ASSERT_NE(zone, nullptr) << asynchronous << " " << multisound;
            // Asked, then made: two changes when the loader made it.
            EXPECT_GE(source.ZoneChanges() - before, asynchronous ? 2u : 1u)
                << asynchronous << " " << multisound;
            const std::uint32_t settled = source.ZoneChanges();
            EXPECT_EQ(source.GetZone(kSlot, 0), zone);
            EXPECT_EQ(source.ZoneChanges(), settled) << "reading a zone changes nothing";
        }
    }
}

TEST_F(QTGPackages, SilenceLetsTheStreamingEngineIdle) {
    tg->MidiEvents(0x90, 60, 100, 0);
    render(512);
    tg->MidiEvents(0xB0, 120, 0, 0);
    render(44100 * 10 + 1024);
    EXPECT_TRUE(tg->Idle());
    ASSERT_NE(vesk::bramel::PCM::PCMStorage::pVirtualPCMEngine, nullptr);
    EXPECT_TRUE(vesk::bramel::PCM::PCMStorage::pVirtualPCMEngine->Queue().IdleFlag());
    std::vector<float> left(256, 0.5f), right(256, 0.5f);
    tg->Process(left.data(), right.data(), 256);
    for (float v : left) {
        ASSERT_EQ(v, 0.5f);
    }
}

} // namespace
