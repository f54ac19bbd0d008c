// The instrument audio unit and its render kernel, driven as a host drives them: buses and parameters of
// a fresh unit, snapping of host values, presets, saved state, render calls with and without host memory,
// event timing through the rate converter, MIDI routing, learnt control changes, the notice throttle,
// and a render thread that neither allocates, waits nor touches files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/macro/MacroProgramFile.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAudioUnit.h"
#include "tests/core/macro/MacroTestUtil.h"
#include "tests/extension/audiounit/UnitRig.h"
#include "tests/support/RenderThreadGuard.h"
#include "tools/prorender/OfflineHost.h"

namespace {

using namespace unittest;
using orvane::tools::prorender::HostOptions;
using orvane::tools::prorender::OfflineHost;
using orvane::tools::prorender::Score;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UnitEnvironment);

constexpr std::uint64_t kTypeShift = 16;
constexpr std::uint64_t address(std::uint64_t type, std::uint64_t index) {
    return type << kTypeShift | index;
}

// A host whose first program is loaded and whose samples are read (unless `settled` is false: then
// the unit has not rendered yet).
std::unique_ptr<OfflineHost> makeHost(double rate = 44100.0, bool settled = true) {
    HostOptions options;
    options.sampleRate = rate;
    auto host = std::make_unique<OfflineHost>(options);
    std::string error;
    if (settled) {
        EXPECT_TRUE(host->settle(error)) << error;
    }
    return host;
}

// One render call of `frames` into fresh buffers; returns the left channel (right in `right`).
std::vector<float> renderCall(OrvaneAudioUnit& unit, std::int64_t at, std::uint32_t frames,
                              std::vector<au::RenderEvent> events = {}, std::vector<float>* right = nullptr) {
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    au::AudioBufferList list;
    list.numberBuffers = 2;
    list.buffers[0].data = l.data();
    list.buffers[1].data = r.data();
    au::AudioTimeStamp stamp;
    stamp.sampleTime = static_cast<double>(at);
    EXPECT_EQ(unit.render(stamp, frames, 0, &list, link(events)), au::kNoErr);
    if (right != nullptr) {
        *right = r;
    }
    return l;
}

std::string currentProgramName(OrvaneAudioUnit& unit) {
    return unit.programLayer()->GetCurrentProgramDescriptor().Program.ProgramName;
}

// The first factory preset of an instrument type.
std::int64_t firstPresetOf(OrvaneAudioUnit& unit, BramelInstrumentType type) {
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    for (const auto& preset : unit.factoryPresets()) {
        if (layer
                ->GetProgramDescriptor(layer->GetMasterProgramFilter(),
                                       static_cast<std::int32_t>(preset.number))
                .Macro.Instrument == type) {
            return preset.number;
        }
    }
    return -1;
}

// ---- a fresh unit ----------------------------------------------------------------------------------

TEST(AudioUnitSetup, FreshUnitHasOneStereoOutputAndTheSixtyEightParametersInHostOrder) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    EXPECT_TRUE(unit.kernel().setupErrors().empty());
    ASSERT_EQ(unit.outputBusses().size(), 1u);
    EXPECT_EQ(unit.outputBusses()[0]->format().sampleRate, 44100.0);
    EXPECT_EQ(unit.outputBusses()[0]->format().channelCount, 2u);
    EXPECT_EQ(unit.outputBusses()[0]->maximumChannelCount(), 2u);
    EXPECT_TRUE(unit.inputBusses().empty());
    EXPECT_EQ(unit.maximumFramesToRender(), 2048u);

    // Public indices per instrument, in the host's instrument order.
    const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> expected = {
        {0, {1, 2, 3, 4, 5, 6, 8, 9, 11, 12}},     {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}},
        {3, {1, 2, 3, 4, 5, 7, 8, 10, 11}},        {2, {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13}},
        {4, {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13}}, {5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15}},
    };
    std::vector<std::uint64_t> addresses;
    for (const auto& [type, indices] : expected) {
        for (std::uint64_t index : indices) {
            addresses.push_back(address(type, index));
        }
    }
    const auto& parameters = unit.parameterTree()->allParameters();
    ASSERT_EQ(parameters.size(), 68u);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const au::Parameter& p = *parameters[i];
        EXPECT_EQ(p.address(), addresses[i]) << i;
        EXPECT_EQ(p.identifier(), "param" + std::to_string(addresses[i]));
        EXPECT_EQ(p.minValue(), 0.0f);
        EXPECT_EQ(p.maxValue(), 1.0f);
        EXPECT_EQ(p.flags(), au::kParameterFlagIsReadable | au::kParameterFlagIsWritable);
        EXPECT_EQ(p.value(), unit.kernel().getAUParameter(p.address())) << p.displayName();
    }
    EXPECT_EQ(parameters.front()->displayName(), "[A.Piano] EQ Low");
    EXPECT_EQ(parameters.back()->displayName(), "[Hybrid] Ambi Fx Edit 2");
    EXPECT_EQ(unit.parameterTree()->parameterWithAddress(address(1, 1))->displayName(),
              "[E.Piano] Keyoff Noise");
    // No parameter for the placeholder or the two effect-type knobs.
    for (std::uint64_t missing :
         {address(0, 0), address(0, 7), address(0, 10), address(5, 10), address(5, 13)}) {
        EXPECT_EQ(unit.parameterTree()->parameterWithAddress(missing), nullptr) << missing;
    }
    EXPECT_EQ(unit.kernel().getAUParameterAddress(68), ~0ull);
    EXPECT_EQ(unit.kernel().getAUParameterAddress(0), address(0, 1));
    EXPECT_EQ(unit.parameterTree()->parameterWithAddress(address(0, 1))->stringFromValue(), "0.0");
}

// Every public parameter keeps the value a host sets (which content controls they move is checked
// with the factory design in the offline host's tests).
TEST(AudioUnitSetup, PublicParametersKeepTheValuesTheHostSets) {
    auto host = makeHost();
    OrvaneAUv3Kernel& kernel = host->unit().kernel();
    for (std::size_t i = 0; i < kernel.getNumberOfAUParameters(); ++i) {
        const std::uint64_t a = kernel.getAUParameterAddress(i);
        SCOPED_TRACE(kernel.getAUParameterName(a));
        EXPECT_EQ(kernel.setAUParameter(a, 1.0f), 1.0f);
        EXPECT_EQ(kernel.getAUParameter(a), 1.0f);
        kernel.setAUParameter(a, 0.0f);
        EXPECT_EQ(kernel.getAUParameter(a), 0.0f);
    }
}

// A damaged instrument folder fails alone and is reported; the others load and every parameter exists.
TEST(AudioUnitSetup, DamagedInstrumentFoldersFailAloneAndAreReported) {
    orvane::testing::TemporaryDirectory bundle;
    const fs::path source = std::getenv("ORVANE_BUNDLE_DIR");
    for (const auto& entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename();
        if (name != "BramelClav" && name != "BramelOrgan" && name != "BramelSample") {
            fs::create_directory_symlink(entry.path(), bundle.path() / name);
        }
    }
    // Not JSON; a chunk name that leaves the folder; no folder at all for the sample instrument.
    for (const auto& [folder, readme] : std::vector<std::pair<std::string, std::string>>{
             {"BramelClav", "{\"processor\": "},
             {"BramelOrgan", "{\"processor\": {\"plugin_chunk\": \"../BramelAPiano/init_chunk.bin\", "
                             "\"macro_chunk\": \"macro_chunk.bin\"}}"}}) {
        fs::create_directory(bundle.path() / folder);
        for (const auto& entry : fs::directory_iterator(source / folder)) {
            fs::create_symlink(entry.path(), bundle.path() / folder / entry.path().filename());
        }
        fs::remove(bundle.path() / folder / "readme.json");
        std::ofstream(bundle.path() / folder / "readme.json") << readme;
    }
    OrvaneAudioUnit unit(bundle.path());
    const auto& errors = unit.kernel().setupErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("BramelClav: readme.json: not valid JSON", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("BramelOrgan: readme.json: \"plugin_chunk\" is not a plain file name", 0), 0u)
        << errors[1];
    EXPECT_EQ(unit.parameterTree()->allParameters().size(), 68u);
    std::set<std::int32_t> instruments;
    for (const auto& preset : unit.factoryPresets()) {
        instruments.insert(unit.programLayer()
                               ->GetProgramDescriptor(unit.programLayer()->GetMasterProgramFilter(),
                                                      static_cast<std::int32_t>(preset.number))
                               .Macro.Instrument);
    }
    EXPECT_EQ(instruments,
              (std::set<std::int32_t>{BramelInstrumentAPiano, BramelInstrumentEPiano, BramelInstrumentVA}));
}

// Links the instrument folders and sound data of the generated bundle into `folder`, leaving out the
// files whose names `leave` accepts.
template <typename Leave> void linkBundle(const fs::path& folder, Leave leave) {
    for (const auto& entry : fs::directory_iterator(std::getenv("ORVANE_BUNDLE_DIR"))) {
        if (!leave(entry.path().filename().string())) {
            fs::create_directory_symlink(entry.path(), folder / entry.path().filename());
        }
    }
}

bool hasPreset(OrvaneAudioUnit& unit, const std::string& name) {
    for (const auto& preset : unit.factoryPresets()) {
        if (preset.name == name) {
            return true;
        }
    }
    return false;
}

TEST(AudioUnitSetup, WithoutThePresetSoundDataItsPackagesAreUnregisteredAndTheirProgramsHidden) {
    orvane::testing::TemporaryDirectory bundle, container;
    linkBundle(bundle.path(), [](const std::string& name) { return name.rfind("builtin_sounds_", 0) == 0; });
    OrvaneAudioUnit withoutData(bundle.path(), container.path());
    OrvaneAudioUnit whole;
    const vesk::uilayer::PackageDescriptor presetPackage{1, 1};
    EXPECT_TRUE(whole.programLayer()->IsPackageRegistered(presetPackage));
    EXPECT_FALSE(withoutData.programLayer()->IsPackageRegistered(presetPackage));
    EXPECT_FALSE(withoutData.programLayer()->IsPackageRegistered({1, 4}));
    EXPECT_LT(withoutData.factoryPresets().size(), whole.factoryPresets().size());
    EXPECT_TRUE(hasPreset(whole, "Concert Grand"));
    EXPECT_FALSE(hasPreset(withoutData, "Concert Grand"));
}

TEST(AudioUnitSetup, UserProgramsComeFromTheUnitsContainerAndADamagedFileLeavesTheBankEmpty) {
    orvane::testing::TemporaryDirectory container;
    const fs::path folder = container.path() / "Orvane Pro" / "AUv3 Extension" / "User Programs";
    fs::create_directories(folder);
    vesk::morv::MacroProgramDatabase bank(nullptr);
    const std::vector<std::uint8_t> chunk =
        macrotest::bank300(4, {{"1#2#1#0#0#Mine#", "Me", 0, {0.25f, 0.5f, 0.75f, 1.0f}}});
    bank.loadChunk(chunk.data(), 4, chunk.size());
    const std::vector<std::uint8_t> file = vesk::morv::MacroProgramFile::encode(bank);
    const fs::path path = folder / "BramelEPiano_User.prog";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    {
        OrvaneAudioUnit unit({}, container.path());
        ASSERT_TRUE(hasPreset(unit, "Mine"));
        OrvaneAUv3ProgramLayer* layer = unit.programLayer();
        const std::int32_t at = layer->FindProgram(
            layer->GetMasterProgramFilter(), [](const auto& d) { return d.Program.ProgramName == "Mine"; });
        const auto descriptor = layer->GetProgramDescriptor(layer->GetMasterProgramFilter(), at);
        EXPECT_EQ(descriptor.Macro.Instrument, BramelInstrumentEPiano);
        EXPECT_EQ(descriptor.Macro.Index.bank, 1);
        EXPECT_EQ(descriptor.Program.PresetType, 2);
        EXPECT_TRUE(unit.kernel().setupErrors().empty());
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), 10);
    OrvaneAudioUnit damaged({}, container.path());
    EXPECT_FALSE(hasPreset(damaged, "Mine"));
    EXPECT_FALSE(damaged.factoryPresets().empty());
}

// ---- snapping ----------------------------------------------------------------------------------------

TEST(AudioUnitParameters, HostValuesSnapToTheKnobsStepsExceptEffectTypes) {
    auto host = makeHost();
    const OrvaneAUv3Kernel& kernel = host->unit().kernel();
    struct Case {
        BramelInstrumentType type;
        std::int32_t index;
        float value;
        float expected;
    };
    const Case cases[] = {
        {BramelInstrumentEPiano, 1, 0.3f, 0.0f}, // "Keyoff Noise", 2 steps
        {BramelInstrumentEPiano, 1, 0.7f, 1.0f},
        {BramelInstrumentOrgan, 3, 0.99f, 1.0f},  // "Vibrato Preset", 6 steps
        {BramelInstrumentAPiano, 7, 0.3f, 0.3f},  // "Mod Fx Type": not snapped
        {BramelInstrumentAPiano, 10, 0.3f, 0.3f}, // "Ambi Fx Type"
        {BramelInstrumentVA, 10, 0.123f, 0.123f},
        {BramelInstrumentVA, 13, 0.123f, 0.123f},
        {BramelInstrumentAPiano, 99, 0.3f, 0.3f}, // no such knob: unchanged
        {BramelInstrumentAPiano, -1, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(kernel.alignParameterValue_(c.type, c.index, c.value), c.expected)
            << c.type << "/" << c.index << " " << c.value;
    }
    // 128 steps: a multiple of 1/127 within one step of the value.
    for (float v : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f}) {
        const float snapped = kernel.alignParameterValue_(BramelInstrumentAPiano, 1, v);
        EXPECT_NEAR(snapped * 127.0f, std::round(snapped * 127.0f), 1e-4f) << v;
        EXPECT_NEAR(snapped, v, 1.0f / 127.0f) << v;
    }
    // Through a render event too.
    const std::uint64_t keyoff = address(BramelInstrumentEPiano, 1);
    host->unit().kernel().setAUParameter(keyoff, 1.0f);
    renderCall(host->unit(), 0, 64, {parameterEvent(0, keyoff, 0.3f)});
    EXPECT_EQ(host->unit().kernel().getAUParameter(keyoff), 0.0f);
}

TEST(AudioUnitParameters, AScreenGestureReachesTheHostAsTouchAndReleaseWithTheirHostTimes) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    std::vector<au::AutomationEvent> seen;
    unit.parameterTree()->setAutomationObserver([&](const au::AutomationEvent& e) { seen.push_back(e); });
    const std::uint64_t knob = address(BramelInstrumentAPiano, 6);
    unit.programLayer()->beginParameterEdit(BramelInstrumentAPiano, 6);
    unit.setParameterValue(knob, 0.5f);
    unit.programLayer()->endParameterEdit(BramelInstrumentAPiano, 6);
    unit.parameterTree()->setAutomationObserver(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, au::AutomationEventType::Touch);
    EXPECT_EQ(seen[1].type, au::AutomationEventType::Value);
    EXPECT_EQ(seen[2].type, au::AutomationEventType::Release);
    for (const auto& e : seen) {
        EXPECT_EQ(e.address, knob);
    }
    EXPECT_GT(seen[0].hostTime, 0u);
    EXPECT_GE(seen[2].hostTime, seen[0].hostTime);
    EXPECT_EQ(seen[2].value, 0.5f);
}

// A value that reaches the unit as a render event (a host's or a plug-in window's parameter message)
// moves the host's tree too: the release of the screen gesture around it writes the tree's own value
// back, which must be the new one, not the one from before the gesture.
TEST(AudioUnitParameters, ARenderEventMovesTheTreeSoTheGesturesReleaseKeepsTheValue) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    struct Case {
        const char* what;
        BramelInstrumentType type;
        std::int32_t index;
        float value;
    };
    const Case cases[] = {
        {"piano level to its minimum", BramelInstrumentAPiano, 6, 0.0f},
        {"organ rotary to Fast", BramelInstrumentOrgan, 1, 1.0f},
        {"piano modulation edit 1", BramelInstrumentAPiano, 8, 0.25f},
    };
    std::int64_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t where =
            address(static_cast<std::uint64_t>(c.type), static_cast<std::uint64_t>(c.index));
        au::Parameter* parameter = unit.parameterTree()->parameterWithAddress(where);
        ASSERT_NE(parameter, nullptr);
        const float wanted = unit.kernel().alignParameterValue_(c.type, c.index, c.value);
        ASSERT_NE(unit.kernel().getAUParameter(where), wanted) << "the case must change the value";
        unit.programLayer()->beginParameterEdit(c.type, c.index);
        renderCall(unit, at, 64, {parameterEvent(at, where, c.value)});
        at += 64;
        EXPECT_EQ(parameter->value(), wanted) << "the tree follows the event";
        unit.programLayer()->endParameterEdit(c.type, c.index);
        for (int i = 0; i < 3; ++i, at += 64)
            renderCall(unit, at, 64);
        EXPECT_EQ(unit.kernel().getAUParameter(where), wanted) << "the release kept the value";
        EXPECT_EQ(parameter->value(), wanted);
    }
}

TEST(AudioUnitParameters, HostValuesApplyAtOnceBeforeTheFirstRenderAndAsEventsAfterIt) {
    auto host = makeHost(44100.0, false);
    OrvaneAudioUnit& unit = host->unit();
    au::Parameter* level = unit.parameterTree()->parameterWithAddress(address(BramelInstrumentAPiano, 6));
    ASSERT_NE(level, nullptr);
    level->setValue(0.0f);
    EXPECT_EQ(unit.kernel().getAUParameter(level->address()), 0.0f);
    renderCall(unit, 0, 64);
    level->setValue(1.0f);
    EXPECT_EQ(unit.kernel().getAUParameter(level->address()), 0.0f);
    renderCall(unit, 64, 64);
    EXPECT_EQ(unit.kernel().getAUParameter(level->address()), 1.0f);
}

TEST(AudioUnitParameters, EventsAtOneTimeApplyInListOrderAndRampsSetTheirEndValue) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    const std::uint64_t low = address(BramelInstrumentAPiano, 1);
    const std::uint64_t mid = address(BramelInstrumentAPiano, 2);
    renderCall(unit, 0, 256,
               {parameterEvent(100, low, 0.25f), parameterEvent(100, low, 0.75f),
                parameterEvent(100, mid, 1.0f, true)});
    EXPECT_FLOAT_EQ(unit.kernel().getAUParameter(low),
                    unit.kernel().alignParameterValue_(BramelInstrumentAPiano, 1, 0.75f));
    EXPECT_EQ(unit.kernel().getAUParameter(mid), 1.0f);
    // Values that are not numbers, and addresses of no instrument, change nothing.
    renderCall(unit, 256, 64,
               {parameterEvent(256, low, std::nanf("")), parameterEvent(256, address(9, 1), 0.0f)});
    EXPECT_FLOAT_EQ(unit.kernel().getAUParameter(low),
                    unit.kernel().alignParameterValue_(BramelInstrumentAPiano, 1, 0.75f));
}

// ---- presets and state ----------------------------------------------------------------------------------

TEST(AudioUnitPresets, FactoryPresetsFollowTheMasterListAndLoadThroughTheProgramLayer) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    const auto presets = unit.factoryPresets();
    ASSERT_EQ(static_cast<std::int32_t>(presets.size()),
              layer->GetProgramCount(layer->GetMasterProgramFilter()));
    ASSERT_GT(presets.size(), 3u);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].number, static_cast<std::int64_t>(i));
        EXPECT_EQ(presets[i].name,
                  layer->GetProgramDescriptor(layer->GetMasterProgramFilter(), static_cast<std::int32_t>(i))
                      .Program.ProgramName);
    }
    EXPECT_FALSE(unit.currentPreset().has_value());

    unit.setCurrentPreset(OrvaneAudioUnit::Preset{3, "anything"});
    ASSERT_TRUE(unit.currentPreset().has_value());
    EXPECT_EQ(unit.currentPreset()->number, 3);
    EXPECT_EQ(unit.currentPreset()->name, presets[3].name);
    std::string error;
    ASSERT_TRUE(host->settle(error)) << error;
    EXPECT_EQ(currentProgramName(unit), presets[3].name);

    // A user preset is remembered and loads nothing; an unknown number is refused.
    unit.setCurrentPreset(OrvaneAudioUnit::Preset{-1, "My Sound"});
    ASSERT_TRUE(host->settle(error)) << error;
    EXPECT_EQ(unit.currentPreset()->name, "My Sound");
    EXPECT_EQ(currentProgramName(unit), presets[3].name);
    EXPECT_FALSE(unit.selectPresetProgram(static_cast<std::int64_t>(presets.size())));
    EXPECT_EQ(unit.currentFactoryPresetIndex(), 3);
}

TEST(AudioUnitState, StateCarriesTheProgramLayersDocumentsAndRestoresIntoAnotherUnit) {
    auto first = makeHost();
    std::string error;
    ASSERT_TRUE(first->selectPresetNumber(5, error)) << error;
    first->unit().kernel().setAUParameter(address(BramelInstrumentAPiano, 6), 0.25f);

    const auto full = first->unit().fullState();
    EXPECT_EQ(full.count("kernelData"), 1u);
    EXPECT_EQ(full.count("globalData"), 0u);
    for (const char* key : {"type", "subtype", "manufacturer", "version"}) {
        EXPECT_EQ(full.count(key), 1u) << key;
    }
    const auto document = first->unit().fullStateForDocument();
    ASSERT_EQ(document.count("globalData"), 1u);

    auto second = makeHost();
    const std::string before = currentProgramName(second->unit());
    // Without the unit's key, with empty data, or with damaged data nothing changes.
    second->unit().setFullState({{"other", {1, 2, 3}}});
    second->unit().setFullState({{"kernelData", {}}});
    auto damaged = full.at("kernelData");
    damaged.resize(damaged.size() / 2);
    second->unit().setFullState({{"kernelData", damaged}});
    ASSERT_TRUE(second->settle(error)) << error;
    EXPECT_EQ(currentProgramName(second->unit()), before);
    // A streaming thread starved by a busy machine answers a note's first reads with silence; a unit that
    // lost its program is silent on every take, so the note is played up to five times.
    std::vector<float> right, left;
    for (int take = 0; take < 5; ++take) {
        const std::int64_t at = take * 8192;
        left = renderCall(second->unit(), at, 2048, {midiEvent(at, 0x90, 60, 100)}, &right);
        renderCall(second->unit(), at + 2048, 2048, {midiEvent(at + 2048, 0x80, 60, 0)});
        if (peak(left) > 1e-3f)
            break;
    }
    EXPECT_GT(peak(left), 1e-3f);

    second->unit().setFullStateForDocument(document);
    ASSERT_TRUE(second->settle(error)) << error;
    EXPECT_EQ(currentProgramName(second->unit()), first->unit().factoryPresets()[5].name);
    EXPECT_EQ(second->unit().kernel().getAUParameter(address(BramelInstrumentAPiano, 6)),
              first->unit().kernel().getAUParameter(address(BramelInstrumentAPiano, 6)));
    EXPECT_EQ(second->unit().fullStateForDocument().at("kernelData"), document.at("kernelData"));
}

// ---- render calls -----------------------------------------------------------------------------------------

TEST(AudioUnitRender, NullHostBuffersRenderIntoTheUnitsOwnMemoryAndOverlongCallsAreRefused) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    au::AudioBufferList list;
    list.numberBuffers = 2;
    au::AudioTimeStamp stamp;
    std::vector<au::RenderEvent> events = {midiEvent(0, 0x90, 60, 110)};
    float best = 0.0f;
    for (int call = 0; call < 8; ++call, stamp.sampleTime += 1024) {
        list.buffers[0].data = list.buffers[1].data = nullptr;
        ASSERT_EQ(unit.render(stamp, 1024, 0, &list, call == 0 ? link(events) : nullptr), au::kNoErr);
        ASSERT_NE(list.buffers[0].data, nullptr);
        ASSERT_NE(list.buffers[1].data, nullptr);
        EXPECT_NE(list.buffers[0].data, list.buffers[1].data);
        EXPECT_EQ(list.buffers[0].dataByteSize, 1024u * 4u);
        const auto* left = static_cast<const float*>(list.buffers[0].data);
        for (int i = 0; i < 1024; ++i) {
            best = std::max(best, std::fabs(left[i]));
        }
    }
    EXPECT_GT(best, 1e-3f);

    std::vector<float> l(4096, 7.0f), r(4096, 7.0f);
    list.buffers[0].data = l.data();
    list.buffers[1].data = r.data();
    EXPECT_EQ(unit.render(stamp, 4096, 0, &list, nullptr), au::kErrTooManyFramesToProcess);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 7.0f; }));
    list.buffers[0].data = list.buffers[1].data = nullptr;
    EXPECT_EQ(unit.render(stamp, 4096, 0, &list, nullptr), au::kErrTooManyFramesToProcess);
}

// The note of a 512-frame call at offset 100 sounds 100 host frames after the same note at offset 0
// (which sounds after the instrument's own attack and the converter's latency; at 44.1 kHz the
// converter passes the engine's frames through, so the step is exactly 100 frames).
class AudioUnitTiming : public ::testing::TestWithParam<double> {};

TEST_P(AudioUnitTiming, NoteOnSoundsFromItsOffsetPlusTheConvertersLatency) {
    // Both notes are timed on fresh units. On a starved machine the sample reader can still be busy when
    // a note arrives, and the instrument then holds its events for a block; a unit that places notes at
    // the wrong frame does so on every take, so a pair is measured again (up to five times) until one
    // pair is taken with both notes undelayed.
    const std::int64_t offsets[2] = {0, 100};
    const double wanted = 100.0;
    const double tolerance =
        GetParam() == 44100.0 ? 0.0 : 1.5; // 100 host frames are 91 engine frames at 48 kHz
    std::size_t onsets[2] = {};
    std::size_t length = 0;
    for (int take = 0; take < 5; ++take) {
        for (int k = 0; k < 2; ++k) {
            auto host = makeHost(GetParam());
            std::vector<float> out;
            for (int call = 0; call < 8; ++call) {
                std::vector<au::RenderEvent> events;
                if (call == 0) {
                    events.push_back(midiEvent(offsets[k], 0x90, 60, 120));
                }
                const auto block = renderCall(host->unit(), call * 512, 512, events);
                out.insert(out.end(), block.begin(), block.end());
            }
            onsets[k] = onset(out);
            length = out.size();
        }
        std::printf("%.0f Hz: a note at offset 0 sounds from frame %zu, at offset 100 from frame %zu\n",
                    GetParam(), onsets[0], onsets[1]);
        const bool sounded = onsets[0] < length && onsets[1] < length;
        if (sounded &&
            std::abs(static_cast<double>(onsets[1]) - static_cast<double>(onsets[0]) - wanted) <= tolerance) {
            break;
        }
    }
    ASSERT_LT(onsets[0], length);
    ASSERT_LT(onsets[1], length);
    EXPECT_NEAR(static_cast<double>(onsets[1]) - static_cast<double>(onsets[0]), wanted, tolerance);
}

INSTANTIATE_TEST_SUITE_P(HostRates, AudioUnitTiming, ::testing::Values(44100.0, 48000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST(AudioUnitRender, ConverterRequestsAboveTheBlockLimitRenderInPieces) {
    // Played on a fresh unit up to five times: a streaming thread starved by a busy machine answers the
    // notes' first reads with silence (a unit that drops the second piece does so on every take).
    std::vector<float> left(4096, 0.0f), right(4096, 0.0f), first, second;
    for (int take = 0; take < 5; ++take) {
        auto host = makeHost();
        OrvaneAudioUnit& unit = host->unit();
        renderCall(unit, 0, 512, {midiEvent(0, 0x90, 48, 120), midiEvent(0, 0x90, 60, 120)});
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        unit.kernel().OnFsConvProcessReplacing(nullptr, outputs, 4096);
        first.assign(left.begin(), left.begin() + 2048);
        second.assign(left.begin() + 2048, left.end());
        if (peak(first) > 1e-3f && peak(second) > 1e-3f)
            break;
    }
    EXPECT_GT(peak(first), 1e-3f);
    EXPECT_GT(peak(second), 1e-3f);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::isfinite(v); }));
}

TEST(AudioUnitMidi, ProgramChangesAreIgnoredAndEveryChannelPlays) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    const std::string before = currentProgramName(unit);
    renderCall(unit, 0, 512, {midiEvent(0, 0xC5, 0x10, 0, 2)});
    EXPECT_EQ(unit.programLayer()->getProgramChangeState(), OrvaneAUv3ProgramLayer::Idle);
    EXPECT_EQ(currentProgramName(unit), before);
    // Malformed messages are skipped: wrong lengths, data-only bytes, system messages.
    const auto quiet = renderCall(unit, 512, 512,
                                  {midiEvent(512, 0x90, 60, 100, 2), midiEvent(512, 0x40, 60, 100),
                                   midiEvent(512, 0xF0, 60, 100), midiEvent(512, 0x90, 60, 100, 4)});
    EXPECT_EQ(peak(quiet), 0.0f);
    // Up to five takes: a starved streaming thread answers a note's first reads with silence.
    std::vector<float> played;
    for (int take = 0; take < 5; ++take) {
        const std::int64_t at = 1024 + take * 8192;
        played = renderCall(unit, at, 2048, {midiEvent(at, 0x9F, 60, 100)});
        renderCall(unit, at + 2048, 2048, {midiEvent(at + 2048, 0x8F, 60, 0)});
        if (peak(played) > 1e-3f)
            break;
    }
    EXPECT_GT(peak(played), 1e-3f);
}

TEST(AudioUnitMidi, LearntControllerDrivesEveryBoundParameterOfTheCurrentInstrumentOnly) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    std::string error;
    ASSERT_TRUE(host->selectPresetNumber(firstPresetOf(unit, BramelInstrumentAPiano), error)) << error;
    const std::uint64_t low = address(BramelInstrumentAPiano, 1), high = address(BramelInstrumentAPiano, 3);
    layer->setUserCCAssign(BramelInstrumentAPiano, 1, 7);
    layer->setUserCCAssign(BramelInstrumentAPiano, 3, 7);
    unit.kernel().setAUParameter(low, 0.0f);
    unit.kernel().setAUParameter(high, 0.0f);
    renderCall(unit, 0, 256, {midiEvent(10, 0xB0, 7, 127)});
    EXPECT_EQ(unit.kernel().getAUParameter(low), 1.0f);
    EXPECT_EQ(unit.kernel().getAUParameter(high), 1.0f);
    EXPECT_EQ(unit.parameterTree()->parameterWithAddress(low)->value(), 1.0f);
    EXPECT_EQ(unit.parameterTree()->parameterWithAddress(high)->value(), 1.0f);
    EXPECT_EQ(unit.kernel().getAUParameter(address(BramelInstrumentAPiano, 2)), 0.5f);

    // With another instrument current the controller is an ordinary control change.
    ASSERT_TRUE(host->selectPresetNumber(firstPresetOf(unit, BramelInstrumentEPiano), error)) << error;
    unit.kernel().setAUParameter(low, 0.0f);
    renderCall(unit, 256, 256, {midiEvent(256, 0xB0, 7, 127)});
    EXPECT_EQ(unit.kernel().getAUParameter(low), 0.0f);
    layer->clearUserCCAssign(BramelInstrumentAPiano, 1);
    layer->clearUserCCAssign(BramelInstrumentAPiano, 3);
}

// ---- notices
// -------------------------------------------------------------------------------------------------

std::atomic<std::uint64_t> gFakeClock{1'000'000'000};
std::uint64_t fakeClock() {
    return gFakeClock.load();
}

TEST(AudioUnitNotices, ParameterNoticesAreMarkedAtMostThirtyTimesASecond) {
    auto host = makeHost();
    OrvaneAUv3Kernel& kernel = host->unit().kernel();
    kernel.setHostClock(&fakeClock);
    renderCall(host->unit(), 0, 64);
    const std::uint64_t start = kernel.noticeDispatchCount();
    // Two calls 10 ms apart: at most one dispatch.
    gFakeClock += 10'000'000;
    renderCall(host->unit(), 64, 64);
    EXPECT_LE(kernel.noticeDispatchCount() - start, 1u);
    // One second of calls every 10 ms: 30 dispatches (one per 1/30 s plus rounding).
    const std::uint64_t second = kernel.noticeDispatchCount();
    for (int i = 0; i < 100; ++i) {
        gFakeClock += 10'000'000;
        renderCall(host->unit(), 128 + i * 64, 64);
    }
    const std::uint64_t dispatched = kernel.noticeDispatchCount() - second;
    EXPECT_GE(dispatched, 24u);
    EXPECT_LE(dispatched, 30u);
    kernel.serviceMainThread();
}

TEST(AudioUnitNotices, AProgramChangeRefreshesTheHostVisibleValues) {
    auto host = makeHost();
    OrvaneAudioUnit& unit = host->unit();
    const std::uint64_t drive = address(BramelInstrumentEPiano, 9);
    unit.kernel().setAUParameter(drive, 1.0f);
    unit.kernel().serviceMainThread();
    std::string error;
    ASSERT_TRUE(host->selectPresetNumber(firstPresetOf(unit, BramelInstrumentEPiano), error)) << error;
    unit.kernel().serviceMainThread();
    for (const auto& p : unit.parameterTree()->allParameters()) {
        EXPECT_EQ(p->value(), unit.kernel().getAUParameter(p->address())) << p->displayName();
    }
    EXPECT_NE(unit.parameterTree()->parameterWithAddress(drive)->value(), 1.0f);
}

// ---- render thread
// -------------------------------------------------------------------------------------------

// Plays notes, pedal, bend, pressure and parameter changes through the unit at 48 kHz with blocks of
// 1 to 2048 frames and host memory or none, each call under the render-thread guard.
orvane::testing::RenderThreadViolations renderUnderGuard(OrvaneAudioUnit& unit) {
    std::vector<float> l(2048), r(2048);
    au::AudioBufferList list;
    list.numberBuffers = 2;
    std::vector<au::RenderEvent> events = {midiEvent(5, 0x90, 60, 100),
                                           midiEvent(7, 0x90, 64, 90),
                                           midiEvent(40, 0xB0, 64, 127),
                                           midiEvent(90, 0xE0, 0, 80),
                                           midiEvent(99, 0xD0, 30, 0, 2),
                                           parameterEvent(99, address(0, 6), 0.4f),
                                           parameterEvent(99, address(5, 1), 0.3f),
                                           midiEvent(99, 0x80, 64, 0)};
    orvane::testing::resetRenderThreadViolations();
    au::AudioTimeStamp stamp;
    for (std::uint32_t frames : {512u, 1u, 2048u, 333u, 64u}) {
        for (int call = 0; call < 6; ++call) {
            for (std::size_t i = 0; i < events.size(); ++i) {
                events[i].eventSampleTime =
                    static_cast<std::int64_t>(stamp.sampleTime) + events[i].eventSampleTime % 100;
            }
            list.buffers[0].data = call % 2 == 0 ? l.data() : nullptr;
            list.buffers[1].data = call % 2 == 0 ? r.data() : nullptr;
            const au::RenderEvent* head = link(events);
            orvane::testing::RenderThreadGuard guard;
            unit.render(stamp, frames, 0, &list, head);
            stamp.sampleTime += frames;
        }
    }
    return orvane::testing::renderThreadViolations();
}

class AudioUnitRenderSafety : public ::testing::TestWithParam<BramelInstrumentType> {};

// Loads happen on loader threads and the sample storage's lock is only tried by the render: no
// instrument allocates, frees, waits for a lock or touches a file while it renders.
TEST_P(AudioUnitRenderSafety, NoAllocationOrFileAccessOnTheRenderThreadAfterTheProgramLoaded) {
    auto host = makeHost(48000.0);
    OrvaneAudioUnit& unit = host->unit();
    std::string error;
    ASSERT_TRUE(host->selectPresetNumber(firstPresetOf(unit, GetParam()), error)) << error;
    const auto violations = renderUnderGuard(unit);
    const char* last = orvane::testing::lastRenderThreadViolation();
    EXPECT_EQ(violations.allocations, 0) << last;
    EXPECT_EQ(violations.frees, 0) << last;
    EXPECT_EQ(violations.fileAccesses, 0) << last;
    EXPECT_EQ(violations.waitingLocks, 0) << last;
}

INSTANTIATE_TEST_SUITE_P(Instruments, AudioUnitRenderSafety,
                         ::testing::Values(BramelInstrumentAPiano, BramelInstrumentEPiano,
                                           BramelInstrumentClav, BramelInstrumentOrgan,
                                           BramelInstrumentSample, BramelInstrumentVA),
                         [](const auto& info) { return std::string(kBramelInstrumentFolders[info.param]); });

} // namespace
