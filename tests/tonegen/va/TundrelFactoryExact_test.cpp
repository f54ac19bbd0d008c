// Every factory program of the synthesizer is locked to its audio: loaded through the instrument rig
// (from the generated bundle), its tone generator plays four seconds of a dense two-handed passage with
// pedal, and the hash of every sample must equal the one taken from the render before it was made faster.
// The tone generator is played by itself, so the hash holds its voices, filter, sub oscillator and
// arpeggiator, not the effects after them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/program/ProgramDescriptor.h"
#include "extension/audiounit/OrvaneAUProcessorTundrel.h"
#include "tests/support/SampleHash.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelTG.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/InstrumentRig.h"

namespace {

using orvane::testing::SampleHash;
using orvane::tools::demo::DemoEvent;
using orvane::tools::demo::InstrumentRig;
using orvane::tools::demo::kDemoSampleRate;

constexpr double kSeconds = 4.0;

struct Locked {
    const char* program;
    std::uint64_t hash;
};

// Hashes taken from the render before it was made faster.
const Locked kLocked[] = {
    {"Saw Lead", 0xec059b5d02058972ull},       {"Square Lead", 0x0e7bfa9ae322d14full},
    {"Soft Sine Lead", 0x4d7eba2455c7d3fbull}, {"Deep Bass", 0xb34c2a1247c75511ull},
    {"Square Bass", 0x776bf982a9c94971ull},    {"Warm Pad", 0xb9a29e21f9342f12ull},
    {"Glass Pad", 0x0549be7ca4ac9bc7ull},      {"Brass Stab", 0x980fa6cbb929162full},
    {"Pulse Sequence", 0x1d61680c9695686full}, {"Bell Keys", 0xd1b9de4609f5d877ull},
};

std::filesystem::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

class TundrelFactoryExact : public testing::TestWithParam<Locked> {};

TEST_P(TundrelFactoryExact, ToneGeneratorAudioEqualsTheLockedRender) {
    const Locked& locked = GetParam();
    InstrumentRig rig(bundleDir(), "BramelVA");
    std::size_t program = 0;
    while (program < rig.ProgramCount() &&
           vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(program)).ProgramName !=
               locked.program) {
        ++program;
    }
    ASSERT_LT(program, rig.ProgramCount()) << "no factory program " << locked.program;
    rig.LoadProgram(program);
    auto& processor = dynamic_cast<OrvaneAUProcessorTundrel&>(rig.GetProcessor());
    vesk::bramel::plugin::va::TundrelTG& tg = *processor.plugin().toneGenerator(0);

    const std::vector<DemoEvent> events = orvane::tools::demo::DensePassage(kDemoSampleRate, kSeconds);
    const std::size_t frames = static_cast<std::size_t>(kSeconds * kDemoSampleRate);
    // Blocks of several sizes, events at their frames within the block.
    const std::size_t sizes[] = {256, 64, 1, 300, 17, 1024};
    std::vector<float> left(1024), right(1024);
    SampleHash hash;
    std::size_t next = 0, b = 0;
    for (std::size_t frame = 0; frame < frames;) {
        const std::size_t n = std::min(sizes[b++ % std::size(sizes)], frames - frame);
        for (; next < events.size() && events[next].frame < frame + n; ++next) {
            const DemoEvent& e = events[next];
            const auto offset = static_cast<std::uint32_t>(e.frame > frame ? e.frame - frame : 0);
            tg.ProcessMidiMessage(e.status, e.data1, e.data2, offset);
        }
        float* outs[2] = {left.data(), right.data()};
        tg.ProcessReplacing(nullptr, outs, static_cast<std::uint32_t>(n));
        for (std::size_t k = 0; k < n; ++k) {
            hash.Add(left[k]);
            hash.Add(right[k]);
        }
        frame += n;
    }
    EXPECT_GT(hash.Peak(), 0.01f) << locked.program << " should be heard";
    EXPECT_EQ(hash.Value(), locked.hash)
        << locked.program << " renders " << SampleHash::Literal(hash.Value());
}

INSTANTIATE_TEST_SUITE_P(FactoryPrograms, TundrelFactoryExact, testing::ValuesIn(kLocked),
                         [](const testing::TestParamInfo<Locked>& info) {
                             std::string name = info.param.program;
                             for (char& c : name) {
                                 if (c == ' ')
                                     c = '_';
                             }
                             return name;
                         });

} // namespace
