// The app and the plug-in lay a program's knob values over its variation with the same merge: from one
// factory program of every instrument both build the same values, also when the program's record is
// too short for one of its knobs (that knob's control keeps the variation's value). The one named
// difference, an instrument without knobs, is checked as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/hosting/ProgramDspBuilders.h"
#include "core/macro/MacroChunk.h"
#include "core/macro/MacroController.h"
#include "core/program/BramelInstrumentType.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneDspBuilder.h"
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/FactoryDesign.h"

namespace {

namespace fs = std::filesystem;

struct NullProcessor {
    void setParameter(std::int32_t, float) {}
};

fs::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Built {
    std::vector<float> app, plugin;
};

// Both deliverables' program merges of one program over one variation, with the instrument's knob table.
Built buildBoth(std::int32_t type, const std::vector<float>& program, const std::vector<float>& variation) {
    const auto& knobs = OrvaneAUv3KnobTable::KnobList(type);
    const auto& assigns = OrvaneAUv3KnobTable::DspAssigns(type);
    Built b;
    vesk::uilayer::ProgramDspBuilder(knobs, assigns)(program, variation, b.app);
    ::ProgramDspBuilder(&knobs, &assigns)(program, variation, b.plugin);
    return b;
}

// The largest control a knob of the instrument drives, or -1.
std::int32_t lastKnobControl(std::int32_t type) {
    const auto& knobs = OrvaneAUv3KnobTable::KnobList(type);
    const auto& assigns = OrvaneAUv3KnobTable::DspAssigns(type);
    std::int32_t last = -1;
    for (std::size_t i = 0; i < knobs.size() && i < assigns.size(); ++i) {
        if (!knobs[i].fixed) last = std::max(last, assigns[i]);
    }
    return last;
}

TEST(KnobOverlay, AppAndPlugInBuildTheSameValuesFromOneProgram) {
    const auto instruments = orvane::tools::factory::FactoryInstruments();
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        const auto& spec = instruments.at(static_cast<std::size_t>(type));
        SCOPED_TRACE(spec.folder);
        const auto chunk = readFile(bundleDir() / spec.folder / orvane::tools::factory::kMacroChunkFileName);
        NullProcessor processor;
        vesk::morv::MacroController<NullProcessor> controller(&processor);
        ASSERT_TRUE(vesk::morv::loadMacroChunk(controller, chunk.data(), chunk.size(), true));
        const auto& bank = controller.getBank(0);
        ASSERT_GT(bank.getNumPrograms(), spec.programs.size());
        // The first program over the bank's first variation (after the programs), and over itself.
        const std::vector<float> program = bank.getProgramValues(0);
        std::vector<float> variation = bank.getProgramValues(spec.programs.size());
        for (const auto& base : {variation, program}) {
            const Built whole = buildBoth(type, program, base);
            ASSERT_EQ(whole.app.size(), base.size());
            EXPECT_EQ(whole.app, whole.plugin);
        }

        // The program's record ends before the last control a knob drives: both keep the variation's
        // value there (not 0), and agree on every other control.
        const std::int32_t last = lastKnobControl(type);
        ASSERT_GE(last, 0);
        ASSERT_LT(static_cast<std::size_t>(last), variation.size());
        variation[static_cast<std::size_t>(last)] = 0.625f;
        const std::vector<float> shortProgram(program.begin(), program.begin() + last);
        const Built cut = buildBoth(type, shortProgram, variation);
        ASSERT_EQ(cut.app.size(), variation.size());
        EXPECT_EQ(cut.app, cut.plugin);
        EXPECT_EQ(cut.app[static_cast<std::size_t>(last)], 0.625f);
        EXPECT_EQ(cut.plugin[static_cast<std::size_t>(last)], 0.625f);
    }
}

// An instrument without knobs: the plug-in's merge leaves the output as it came (the load then applies
// nothing), the app's takes the base record.
TEST(KnobOverlay, WithoutKnobsThePlugInLeavesTheOutputAndTheAppTakesTheBase) {
    const std::vector<vesk::dspif::UIKnobInfo> none;
    const std::vector<std::int32_t> noAssigns;
    std::vector<float> plugin;
    std::vector<float> app;
    ::ProgramDspBuilder(&none, &noAssigns)({0.9f, 0.8f}, {0.1f, 0.2f}, plugin);
    vesk::uilayer::ProgramDspBuilder(none, noAssigns)({0.9f, 0.8f}, {0.1f, 0.2f}, app);
    EXPECT_TRUE(plugin.empty());
    EXPECT_EQ(app, (std::vector<float>{0.1f, 0.2f}));
}

} // namespace
