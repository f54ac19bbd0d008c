// The factory content as written into the bundle: every instrument's macro chunk loads into a macro
// controller, matches the design it was built from, and holds playable, well-named programs and
// variations; every program sounds as itself over its variation; the edit knobs of every variation have
// labels; the clav's pickup codes find four different variations; the instrument folders describe their
// files; and the content manifest, package folders, file stems and catalogue agree with each other and
// with the stored program names; the app's and the plug-in's program merges build the same values.
#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/hosting/ProgramDspBuilders.h"
#include "core/content/ContentManifest.h"
#include "core/macro/MacroChunk.h"
#include "core/macro/MacroController.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/PCMConstants.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/KnownPackages.h"
#include "core/program/ProgramDescriptor.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneDspBuilder.h"
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/FactoryDesign.h"

namespace {

using orvane::tools::factory::InstrumentSpec;
namespace fs = std::filesystem;

constexpr std::size_t kMinimumPrograms = 8;
constexpr int kSampleInstrumentParameterCount = 294;
// The synthesizer's programs reach its tone generator and level (below 655) and its three effect slots
// (662..697); the oversampling switch, the unused rows and the knob assignments are not theirs.
constexpr int kSynthesizerParameterCount = 655;
constexpr int kSynthesizerEffectFirst = 662, kSynthesizerEffectLast = 697;
constexpr std::uint64_t kForeignPackageIndex = 8;

// Records every parameter the controller sets.
struct RecordingProcessor {
    std::vector<std::pair<std::int32_t, float>> changes;
    void setParameter(std::int32_t index, float value) { changes.emplace_back(index, value); }
};

fs::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<InstrumentSpec>& design() {
    static const std::vector<InstrumentSpec> instruments = orvane::tools::factory::FactoryInstruments();
    return instruments;
}

class FactoryInstrumentTest : public ::testing::TestWithParam<std::size_t> {
protected:
    const InstrumentSpec& spec() const { return design().at(GetParam()); }
};

TEST_P(FactoryInstrumentTest, WrittenChunkIsTheDesignAndReproducible) {
    const auto written = readFile(bundleDir() / spec().folder / orvane::tools::factory::kMacroChunkFileName);
    ASSERT_FALSE(written.empty()) << spec().folder;
    EXPECT_EQ(written, orvane::tools::factory::BuildMacroChunk(spec()));
    EXPECT_EQ(orvane::tools::factory::BuildMacroChunk(spec()),
              orvane::tools::factory::BuildMacroChunk(spec()));
}

TEST_P(FactoryInstrumentTest, EveryProgramLoadsWithANameThatDecodes) {
    const auto chunk = readFile(bundleDir() / spec().folder / orvane::tools::factory::kMacroChunkFileName);
    RecordingProcessor processor;
    vesk::morv::MacroController<RecordingProcessor> controller(&processor);
    ASSERT_TRUE(vesk::morv::loadMacroChunk(controller, chunk.data(), chunk.size(), true));
    ASSERT_EQ(controller.getNumControls(), spec().controls.size());
    const auto& bank = controller.getBank(0);
    ASSERT_GE(bank.getNumPrograms(), kMinimumPrograms);
    const auto known = vesk::uilayer::GetPackages();
    const int parameterCount =
        spec().sampleBased ? kSampleInstrumentParameterCount : kSynthesizerParameterCount;
    // Names and sounds are told apart among the programs and among the variations (a program may sound
    // as its variation).
    std::map<std::int32_t, std::set<std::string>> names;
    std::map<std::int32_t, std::set<std::vector<float>>> values;
    for (std::size_t i = 0; i < bank.getNumPrograms(); ++i) {
        const std::string stored = bank.getProgramName(i);
        const auto d = vesk::uilayer::ProgramDescriptor::DecodeName(stored);
        SCOPED_TRACE(stored);
        EXPECT_EQ(vesk::uilayer::EncodeName(d), stored);
        EXPECT_FALSE(d.ProgramName.empty());
        EXPECT_FALSE(d.VariationName.empty());
        EXPECT_TRUE(d.PresetType == orvane::tools::factory::kFactoryProgramType ||
                    d.PresetType == orvane::tools::factory::kFactoryVariationType);
        EXPECT_NE(vesk::uilayer::BramelProgramLayerTable::GetCategoryName(d.CategoryID, 1),
                  vesk::uilayer::kUnknownNameText);
        EXPECT_GT(d.CategoryID, 0);
        EXPECT_NE(std::find(known.begin(), known.end(), d.Package), known.end());
        EXPECT_NE(vesk::uilayer::BramelProgramLayerTable::GetPackageName(d.Package, 0),
                  vesk::uilayer::kUnknownNameText);
        EXPECT_TRUE(names[d.PresetType].insert(d.ProgramName).second) << "name repeats";
        EXPECT_TRUE(values[d.PresetType].insert(bank.getProgramValues(i)).second) << "sounds as another";

        processor.changes.clear();
        controller.loadProgram(static_cast<std::int32_t>(i), 0);
        EXPECT_EQ(controller.getProgramName(), stored);
        ASSERT_FALSE(processor.changes.empty());
        for (const auto& [index, value] : processor.changes) {
            EXPECT_GE(index, 0);
            const bool effectSlot =
                !spec().sampleBased && index >= kSynthesizerEffectFirst && index <= kSynthesizerEffectLast;
            if (!effectSlot) {
                EXPECT_LT(index, parameterCount);
            }
            EXPECT_GE(value, 0.0f) << "parameter " << index;
            EXPECT_LE(value, 1.0f) << "parameter " << index;
        }
    }
    EXPECT_EQ(names[orvane::tools::factory::kFactoryProgramType].size(), spec().programs.size());
    EXPECT_EQ(names[orvane::tools::factory::kFactoryVariationType].size(), spec().variations.size());
}

// The bank's variations are the design's, after its programs; every program's variation is one of
// them, and a program laid over its variation as the program layers load it (its knob controls over the
// variation's others) gives the program's own values: the program sounds as it is stored.
TEST_P(FactoryInstrumentTest, EveryProgramPlaysOverAVariationOfItsInstrument) {
    constexpr std::size_t kSeveral = 4;
    const auto type = static_cast<std::int32_t>(GetParam());
    const auto& programs = spec().programs;
    const auto& variations = spec().variations;
    ASSERT_GE(variations.size(), kSeveral);
    const auto chunk = readFile(bundleDir() / spec().folder / orvane::tools::factory::kMacroChunkFileName);
    RecordingProcessor processor;
    vesk::morv::MacroController<RecordingProcessor> controller(&processor);
    ASSERT_TRUE(vesk::morv::loadMacroChunk(controller, chunk.data(), chunk.size(), true));
    const auto& bank = controller.getBank(0);
    ASSERT_EQ(bank.getNumPrograms(), programs.size() + variations.size());
    std::map<std::string, std::size_t> variationRecords;
    for (std::size_t v = 0; v < variations.size(); ++v) {
        const std::size_t record = programs.size() + v;
        const auto d = vesk::uilayer::ProgramDescriptor::DecodeName(bank.getProgramName(record));
        EXPECT_EQ(d.PresetType, orvane::tools::factory::kFactoryVariationType);
        EXPECT_EQ(d.VariationName, variations[v].name);
        EXPECT_EQ(d.ProgramName, variations[v].name);
        variationRecords.emplace(d.VariationName, record);
    }
    const ProgramDspBuilder builder(&OrvaneAUv3KnobTable::KnobList(type),
                                    &OrvaneAUv3KnobTable::DspAssigns(type));
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const auto d = vesk::uilayer::ProgramDescriptor::DecodeName(bank.getProgramName(p));
        SCOPED_TRACE(d.ProgramName);
        EXPECT_EQ(d.PresetType, orvane::tools::factory::kFactoryProgramType);
        const auto variation = variationRecords.find(d.VariationName);
        ASSERT_NE(variation, variationRecords.end()) << d.VariationName;
        EXPECT_EQ(
            vesk::uilayer::ProgramDescriptor::DecodeName(bank.getProgramName(variation->second)).Package,
            d.Package);
        if (type == BramelInstrumentVA) {
            continue; // the synthesizer plays a program over itself
        }
        std::vector<float> merged;
        builder(bank.getProgramValues(p), bank.getProgramValues(variation->second), merged);
        EXPECT_EQ(merged, bank.getProgramValues(p));
    }
}

TEST_P(FactoryInstrumentTest, ReadmeNamesTheFolderFiles) {
    std::ifstream in(bundleDir() / spec().folder / orvane::tools::factory::kReadmeFileName);
    picojson::value root;
    const std::string error = picojson::parse(root, in);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(root.is<picojson::object>());
    const picojson::value& processor = root.get("processor");
    ASSERT_TRUE(processor.is<picojson::object>());
    ASSERT_TRUE(processor.get("plugin_chunk").is<std::string>());
    ASSERT_TRUE(processor.get("macro_chunk").is<std::string>());
    EXPECT_EQ(processor.get("macro_chunk").get<std::string>(), orvane::tools::factory::kMacroChunkFileName);
    EXPECT_EQ(processor.get("plugin_chunk").get<std::string>(), spec().pluginChunk);
}

INSTANTIATE_TEST_SUITE_P(AllInstruments, FactoryInstrumentTest, ::testing::Range<std::size_t>(0, 6),
                         [](const auto& info) { return design().at(info.param).folder; });

// The sample instrument's and the synthesizer's name files label every edit knob of every variation.
TEST(FactoryVariations, EveryEditKnobOfEveryVariationHasALabel) {
    for (const std::int32_t type : {BramelInstrumentSample, BramelInstrumentVA}) {
        const InstrumentSpec& spec = design().at(static_cast<std::size_t>(type));
        SCOPED_TRACE(spec.folder);
        BramelAssignableParameterLibrary::_dict.clear();
        BramelAssignableParameterLibrary::append(
            type, (bundleDir() / spec.folder / orvane::tools::factory::kAssignNamesFileName).string());
        std::vector<std::int32_t> editKnobs;
        for (const auto& knob : OrvaneAUv3KnobTable::KnobList(type)) {
            if (knob.name.rfind("Edit ", 0) == 0) {
                editKnobs.push_back(std::stoi(knob.name.substr(5)) - 1);
            }
        }
        ASSERT_EQ(editKnobs.size(), type == BramelInstrumentVA ? 8u : 4u);
        for (const auto& variation : spec.variations) {
            for (std::int32_t index : editKnobs) {
                const std::string label =
                    BramelAssignableParameterLibrary::getParameterName(type, variation.name, index);
                EXPECT_FALSE(label.empty()) << variation.name << " " << index;
                EXPECT_NE(label, "Edit " + std::to_string(index + 1)) << variation.name;
            }
        }
    }
    BramelAssignableParameterLibrary::_dict.clear();
}

// The clav's pickup switches load the first variation of the program's package whose name holds their
// code: each of the four codes finds one, and the four sound different. The piano panels' label tables
// find their rows among the variation names.
TEST(FactoryVariations, PickupCodesAndLabelRowsFindTheirVariations) {
    const InstrumentSpec& clav = design().at(BramelInstrumentClav);
    std::set<std::vector<float>> sounds;
    for (const char* code : {"CA", "CB", "DA", "DB"}) {
        const auto found = std::find_if(clav.variations.begin(), clav.variations.end(), [&](const auto& v) {
            return v.name.find(code) != std::string::npos && v.companyId == clav.programs.front().companyId &&
                   v.packageId == clav.programs.front().packageId;
        });
        ASSERT_NE(found, clav.variations.end()) << code;
        sounds.insert(found->values);
    }
    EXPECT_EQ(sounds.size(), 4u);
    for (const auto& v : clav.variations) {
        int codes = 0;
        for (const char* code : {"CA", "CB", "DA", "DB"}) {
            codes += v.name.find(code) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(codes, 1) << v.name;
    }
    const std::vector<std::pair<std::int32_t, std::vector<std::string>>> labelRows = {
        {BramelInstrumentAPiano, {"Heavy Touch Piano", "Light Touch Piano", "Chorus E.Grand"}},
        {BramelInstrumentEPiano,
         {"Normal Reed EP", "Hard Reed EP", "Soft Reed EP", "Synth Reed EP", "Basic FM E.Piano",
          "Bright FM E.Piano", "Twinkle FM E.Piano", "Soft FM E.Piano", "Dynamic FM EP"}},
    };
    for (const auto& [type, rows] : labelRows) {
        const auto& variations = design().at(static_cast<std::size_t>(type)).variations;
        for (const std::string& row : rows) {
            EXPECT_TRUE(std::any_of(variations.begin(), variations.end(), [&row](const auto& v) {
                return v.name == row;
            })) << row;
        }
    }
}

TEST(FactoryContentConsistency, ManifestFoldersStemsAndCatalogueAgree) {
    const auto& manifest = orvane::content::ContentManifest::Shared();
    ASSERT_TRUE(manifest.Error().empty()) << manifest.Error();
    const auto known = vesk::uilayer::GetPackages();
    // Every package the stored names know is a manifest package.
    for (const auto& package : known) {
        bool found = false;
        for (const auto& m : manifest.Packages()) {
            found = found || (m.companyId == package.CompanyID && m.packageId == package.PackageID);
        }
        EXPECT_TRUE(found) << package.CompanyID << "/" << package.PackageID;
    }
    // Package index i: manifest stem, file names and folder agree (index 8 has no folder of its own).
    for (std::uint64_t i = 1; i < vesk::bramel::PCM::kPackageCount; ++i) {
        const auto* package = manifest.FindByPcmIndex(static_cast<std::int64_t>(i));
        if (package == nullptr || i == kForeignPackageIndex) {
            continue;
        }
        SCOPED_TRACE(package->title);
        EXPECT_EQ(OrvanePCMFileNames::GetPCMName(i), package->fileStem);
        EXPECT_EQ(OrvanePCMFileNames::GetAllFileName(i).at(0), package->fileStem + "_mspara.bin.mod");
        EXPECT_EQ(OrvanePCMFileManager::relativePCMDirectory(i), "Expansion/" + package->title);
    }
    // Catalogue rows with sample-instrument sound data name the manifest's package of that index.
    for (const auto& row : manifest.Catalogue()) {
        if (row.pcmIndex < 0 || row.pcmIndex >= static_cast<std::int32_t>(vesk::bramel::PCM::kPackageCount)) {
            continue;
        }
        const auto* package = manifest.FindByPcmIndex(row.pcmIndex);
        ASSERT_NE(package, nullptr) << row.title;
        EXPECT_EQ(package->title, row.title);
        EXPECT_EQ(package->companyId, row.companyId);
        EXPECT_EQ(package->packageId, row.packageId);
    }
    // The built-in package's files are in the bundle.
    for (const std::string& name : OrvanePCMFileNames::GetAllFileName(0)) {
        EXPECT_TRUE(
            fs::exists(bundleDir() / name) ||
            fs::exists(fs::path(std::getenv("ORVANE_CONTENT_DIR") ? std::getenv("ORVANE_CONTENT_DIR") : "") /
                       name))
            << name;
    }
}

// The app and the plug-in lay a program's knob values over its variation with the same merge: from one
// factory program of every instrument both build the same values, also when the program's record is
// too short for one of its knobs (that knob's control keeps the variation's value).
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
        if (!knobs[i].fixed)
            last = std::max(last, assigns[i]);
    }
    return last;
}

TEST(KnobOverlay, AppAndPlugInBuildTheSameValuesFromOneProgram) {
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        const auto& spec = design().at(static_cast<std::size_t>(type));
        SCOPED_TRACE(spec.folder);
        const auto chunk = readFile(bundleDir() / spec.folder / orvane::tools::factory::kMacroChunkFileName);
        RecordingProcessor processor;
        vesk::morv::MacroController<RecordingProcessor> controller(&processor);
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
