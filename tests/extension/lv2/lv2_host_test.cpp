// Orvane Pro loaded as LV2 through a real lilv host from the build tree's bundle: its description
// (ports, 68 parameters, a preset per factory program, valid Turtle), notes at every host rate and block
// size, presets whose reported parameters match the program, state saved from one instance and
// restored into another, and a storm of random and malformed atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>

#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/audiounit/OrvaneAUv3StateDocuments.h"
#include "extension/lv2/OrvaneProLv2.h"
#include "extension/lv2/OrvaneProLv2Instance.h"
#include "extension/ui/OrvaneProRemote.h"
#include "extension/ui/OrvaneProSynthPanels.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/ui/MainQueue.h"
#include "tests/extension/audiounit/UnitRig.h"
#include "tests/extension/lv2/Lv2Host.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tools/demo/AudioMeasure.h"
#include "tools/prorender/OfflineHost.h"
#include <lv2/log/log.h>
#include <lv2/time/time.h>

namespace {

using namespace lv2test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new unittest::UnitEnvironment);

constexpr double kMiddleCHz = 261.6255653005986;
constexpr double kMaxCents = 5.0;

LilvNode* uri(const char* text) {
    return lilv_new_uri(World::shared().world, text);
}

std::string paramUri(std::uint64_t address) {
    return "urn:orvane:pro#param" + std::to_string(address);
}

// The addresses and names of the unit's public parameters, from the unit itself.
const orvane::tools::prorender::OfflineHost& reference() {
    static orvane::tools::prorender::OfflineHost host{orvane::tools::prorender::HostOptions{}};
    return host;
}

std::string runCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    const int raw = pipe != nullptr ? ::pclose(pipe) : -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Plays C4 after the first program's samples are read; retries (for up to 20 s) while the loader
// threads catch up.
bool playsMiddleC(Plugin& p, double& cents, float& rms) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        p.runFor(0.25, 1ms);
        std::this_thread::sleep_for(20ms);
        p.left.clear();
        p.right.clear();
        p.midi(0, {0x90, 60, 100});
        p.runFor(0.8);
        p.midi(0, {0x80, 60, 0});
        p.run(std::min<std::uint32_t>(p.block(), 64));
        std::vector<float> mid(p.left.size());
        for (std::size_t i = 0; i < mid.size(); ++i) {
            mid[i] = 0.5f * (p.left[i] + p.right[i]);
        }
        rms = orvane::tools::demo::Rms(mid);
        if (rms > 1e-3f) {
            const double hz = orvane::tools::demo::MeasureHz(mid, static_cast<std::size_t>(0.1 * p.rate()),
                                                             kMiddleCHz, p.rate());
            cents = orvane::tools::demo::Cents(hz, kMiddleCHz);
            return true;
        }
    }
    return false;
}

// ---- the bundle's description ----------------------------------------------------------------------------

TEST(Lv2Bundle, DescribesPortsParametersAndAPresetPerFactoryProgram) {
    World& w = World::shared();
    ASSERT_NE(w.plugin, nullptr) << "no plug-in in " << bundlePath();
    EXPECT_EQ(lilv_plugin_get_num_ports(w.plugin), 5u);
    LilvNode* name = lilv_plugin_get_name(w.plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "Orvane Pro");
    lilv_node_free(name);

    LilvNode* writable = uri(LV2_PATCH__writable);
    LilvNodes* parameters = lilv_world_find_nodes(w.world, lilv_plugin_get_uri(w.plugin), writable, nullptr);
    EXPECT_EQ(lilv_nodes_size(parameters), 68u);
    const auto& tree = const_cast<orvane::tools::prorender::OfflineHost&>(reference())
                           .unit()
                           .parameterTree()
                           ->allParameters();
    LilvNode* label = uri("http://www.w3.org/2000/01/rdf-schema#label");
    for (const auto& p : tree) {
        LilvNode* node = uri(paramUri(p->address()).c_str());
        EXPECT_TRUE(lilv_nodes_contains(parameters, node)) << p->displayName();
        LilvNode* text = lilv_world_get(w.world, node, label, nullptr);
        ASSERT_NE(text, nullptr) << p->displayName();
        EXPECT_EQ(lilv_node_as_string(text), p->displayName());
        lilv_node_free(text);
        lilv_node_free(node);
    }
    lilv_nodes_free(parameters);
    lilv_node_free(writable);

    LilvNode* presetClass = uri(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(w.plugin, presetClass);
    EXPECT_EQ(lilv_nodes_size(presets),
              const_cast<orvane::tools::prorender::OfflineHost&>(reference()).unit().factoryPresets().size());
    std::set<std::string> names;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(w.world, preset);
        LilvNode* text = lilv_world_get(w.world, preset, label, nullptr);
        ASSERT_NE(text, nullptr);
        names.insert(lilv_node_as_string(text));
        lilv_node_free(text);
    }
    EXPECT_EQ(names.count("Concert Grand"), 1u);
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    lilv_node_free(label);
}

TEST(Lv2Bundle, OutsideToolsListThePluginAndTheTurtleIsValid) {
    int status = 0;
    const std::string listed =
        runCommand("LV2_PATH=" + bundlePath().parent_path().string() + " lv2ls", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find(kPluginUri), std::string::npos) << listed;
    const std::string info =
        runCommand("LV2_PATH=" + bundlePath().parent_path().string() + " lv2info " + kPluginUri, status);
    EXPECT_EQ(status, 0) << info;
    for (const char* expected :
         {"Orvane Pro", "control", "notify", "out_l", "out_r", "Presets:", "Concert Grand"}) {
        EXPECT_NE(info.find(expected), std::string::npos) << expected;
    }
    // Against the specification's own data only (the bundles whose manifest describes a specification or
    // an ontology): other plug-ins installed on the machine are not ours to judge.
    std::string specification;
    for (const auto& entry : fs::directory_iterator(ORVANE_LV2_SPEC_DIR)) {
        std::ifstream in(entry.path() / "manifest.ttl");
        const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (manifest.find("Specification") != std::string::npos ||
            manifest.find("owl:Ontology") != std::string::npos) {
            specification += (entry.path() / "*.ttl").string() + " ";
        }
    }
    const std::string validation =
        runCommand("sord_validate " + specification + (bundlePath() / "*.ttl").string(), status);
    EXPECT_EQ(status, 0) << validation;
    EXPECT_NE(validation.find("Found 0 errors"), std::string::npos) << validation;
}

// ---- playing
// -------------------------------------------------------------------------------------------------

struct PlayCase {
    double rate;
    std::uint32_t block;
    // Bytes the control port's sequence lies past an 8-byte boundary: 4 in Ardour 7, whose events' 64-bit
    // times are then misaligned.
    std::size_t controlOffset = 0;
};

class Lv2Play : public ::testing::TestWithParam<PlayCase> {};

TEST_P(Lv2Play, NotesSoundInTuneAtEveryRateAndBlockSize) {
    PluginOptions options;
    options.controlOffset = GetParam().controlOffset;
    Plugin p(GetParam().rate, GetParam().block, options);
    ASSERT_TRUE(p.ok());
    double cents = 0.0;
    float rms = 0.0f;
    // A take whose start a starved sample reader answered with silence measures off pitch; a plug-in out
    // of tune is off on every take, so up to five are played.
    for (int take = 0; take < 5; ++take) {
        ASSERT_TRUE(playsMiddleC(p, cents, rms)) << "no sound";
        if (std::fabs(cents) <= kMaxCents)
            break;
    }
    EXPECT_NEAR(cents, 0.0, kMaxCents);
    EXPECT_GT(rms, 1e-3f);
    EXPECT_LE(std::max(orvane::tools::demo::Peak(p.left), orvane::tools::demo::Peak(p.right)), 1.0f);
    EXPECT_TRUE(orvane::tools::demo::AllFinite(p.left) && orvane::tools::demo::AllFinite(p.right));
}

std::vector<PlayCase> playCases() {
    std::vector<PlayCase> cases;
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (std::uint32_t block : {1u, 64u, 1024u, 4096u}) {
            cases.push_back({rate, block});
        }
    }
    cases.push_back({48000.0, 1024u, 4});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, Lv2Play, ::testing::ValuesIn(playCases()), [](const auto& info) {
    return std::to_string(static_cast<int>(info.param.rate)) + "_" + std::to_string(info.param.block) +
           (info.param.controlOffset != 0 ? "_SequenceOffBy" + std::to_string(info.param.controlOffset) : "");
});

// ---- presets, parameters, state
// ------------------------------------------------------------------------------

// Runs blocks until the values the plug-in reported match `expected`, or the time is up.
bool reportsSettleOn(Plugin& p, const std::map<LV2_URID, float>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        p.run(256);
        bool same = true;
        for (const auto& [urid, value] : expected) {
            const auto it = p.reported.find(urid);
            same = same && it != p.reported.end() && it->second == value;
        }
        if (same) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(Lv2Presets, APresetLoadsItsProgramAndTheReportedParametersFollow) {
    World& w = World::shared();
    Plugin p(48000.0, 256);
    ASSERT_TRUE(p.ok());
    LilvNode* presetClass = uri(LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(w.plugin, presetClass);
    for (int number : {4, 17, 45}) {
        SCOPED_TRACE(number);
        LilvNode* node = uri(("urn:orvane:pro#preset-" + std::to_string(number)).c_str());
        EXPECT_TRUE(lilv_nodes_contains(presets, node));
        lilv_node_free(node);
        ASSERT_TRUE(applyPreset(p, number));

        // What the unit itself holds for that program.
        orvane::tools::prorender::OfflineHost unit{orvane::tools::prorender::HostOptions{}};
        std::string error;
        ASSERT_TRUE(unit.selectPresetNumber(number, error)) << error;
        // The program's instrument's parameters (the other instruments keep what they had).
        const std::uint64_t type = static_cast<std::uint64_t>(
            unit.unit().programLayer()->GetCurrentProgramDescriptor().Macro.Instrument);
        std::map<LV2_URID, float> expected;
        for (const auto& parameter : unit.unit().parameterTree()->allParameters()) {
            if (parameter->address() >> 16 == type) {
                expected[Plugin::map(paramUri(parameter->address()))] =
                    unit.unit().kernel().getAUParameter(parameter->address());
            }
        }
        ASSERT_GE(expected.size(), 9u);
        EXPECT_TRUE(reportsSettleOn(p, expected));
    }
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);

    // A host's patch:Set moves the value (snapped to the knob's steps) and is reported back; a patch:Get
    // reports all 68.
    const LV2_URID keyoff = Plugin::map(paramUri(1u << 16 | 1u));
    p.setParameter(0, keyoff, 0.3f);
    p.run(256);
    p.reports = 0;
    p.getParameters(0);
    p.run(256);
    EXPECT_EQ(p.reports, 68u);
    EXPECT_EQ(p.reported[keyoff], 0.0f);
}

TEST(Lv2State, StateSavedFromOneInstanceSoundsTheSameInAnother) {
    World& w = World::shared();
    Plugin a(44100.0, 512), b(44100.0, 512);
    ASSERT_TRUE(a.ok() && b.ok());
    // A program and an edit of one of its knobs on the first instance (a short piano: nothing in it runs free
    // of the notes, like a tremolo, so two instances can sound sample for sample alike).
    ASSERT_TRUE(applyPreset(a, 6));
    a.runFor(0.5, 1ms);
    const LV2_URID level = Plugin::map(paramUri(6u));
    const auto before = a.reported.find(level);
    const float programValue = before != a.reported.end() ? before->second : -1.0f;
    a.setParameter(0, level, 0.5f);
    a.run(512);
    // The state is taken once the edit is applied: an instance whose samples are still being read holds
    // its events back for a block, and a state saved meanwhile still carries the program's value.
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < deadline;) {
        const auto now = a.reported.find(level);
        if (programValue == 0.5f || (now != a.reported.end() && now->second != programValue))
            break;
        a.run(256);
        std::this_thread::sleep_for(1ms);
    }

    LilvState* saved =
        lilv_state_new_from_instance(w.plugin, a.instance(), w.urids.mapFeature(), nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 0, w.urids.features());
    ASSERT_NE(saved, nullptr);
    lilv_state_restore(saved, b.instance(), nullptr, nullptr, 0, w.urids.features());
    lilv_state_free(saved);

    std::map<LV2_URID, float> expected = a.reported;
    ASSERT_TRUE(reportsSettleOn(b, expected));
    // Both play the phrase until its samples are read (the readers work while the instances run), then,
    // after the notes have died away, once more for the comparison.
    const auto phrase = [](Plugin& p) {
        p.left.clear();
        p.right.clear();
        p.midi(10, {0x90, 60, 100});
        p.midi(300, {0x90, 64, 90});
        p.runFor(0.5);
        p.midi(0, {0x80, 60, 0});
        p.midi(0, {0x80, 64, 0});
        p.run(512);
    };
    for (Plugin* p : {&a, &b}) {
        bool sounded = false;
        for (const auto deadline = std::chrono::steady_clock::now() + 20s;
             !sounded && std::chrono::steady_clock::now() < deadline;) {
            phrase(*p);
            sounded = orvane::tools::demo::Rms(p->left) > 1e-3f;
            p->runFor(0.3, 2ms);
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(sounded);
    }
    // A streaming thread starved by a busy machine answers a late read with silence, so one take of the
    // phrase can differ; a wrong program or value differs on every take, so the pair plays up to five
    // times.
    float largest = 0.0f, difference = 0.0f;
    for (int take = 0; take < 5; ++take) {
        for (Plugin* p : {&a, &b}) {
            p->runFor(3.0, 1ms);
            phrase(*p);
        }
        ASSERT_EQ(a.left.size(), b.left.size());
        largest = 0.0f;
        difference = 0.0f;
        for (std::size_t i = 0; i < a.left.size(); ++i) {
            largest = std::max(largest, std::fabs(a.left[i]));
            difference =
                std::max({difference, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
        }
        if (largest > 1e-3f && difference < 1e-3f)
            break;
    }
    EXPECT_GT(largest, 1e-3f);
    // The same program and values play the same phrase: below -60 dB of full scale (a wrong program or
    // value differs by far more). The instances' loader threads put samples in place at their own
    // moments, which leaves differences far below hearing.
    EXPECT_LT(difference, 1e-3f);
}

// ---- values, threads, work and copies ---------------------------------------------------------------------

// The documents an instance stores in its state, by key.
std::map<std::string, std::string> documentsOf(Plugin& p) {
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(p.instance(), LV2_STATE__interface));
    struct Out {
        World* world;
        std::map<std::string, std::string> documents;
    } out{&p.world(), {}};
    if (state == nullptr) {
        return out.documents;
    }
    state->save(
        lilv_instance_get_handle(p.instance()),
        [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t,
           std::uint32_t) {
            auto* o = static_cast<Out*>(h);
            const char* uri = o->world->urids.unmap(key);
            o->documents[uri != nullptr ? uri : ""] = std::string(static_cast<const char*>(value), size);
            return LV2_STATE_SUCCESS;
        },
        &out, LV2_STATE_IS_POD, nullptr);
    return out.documents;
}

// Runs small blocks until the plug-in has reported every parameter at least once (at most `runs`).
bool reportsAll(Plugin& p, int runs) {
    for (int i = 0; i < runs && p.reported.size() < 68u; ++i) {
        p.run(64);
    }
    return p.reported.size() == 68u;
}

// The unit's own values, by parameter URID, for a fresh unit on its first program.
std::map<LV2_URID, float> startValues() {
    std::map<LV2_URID, float> values;
    auto& unit = const_cast<orvane::tools::prorender::OfflineHost&>(reference()).unit();
    for (const auto& parameter : unit.parameterTree()->allParameters()) {
        values[Plugin::map(paramUri(parameter->address()))] =
            unit.kernel().getAUParameter(parameter->address());
    }
    return values;
}

// Runs small blocks until the plug-in reports `value` for the parameter (an instance whose samples are
// still being read holds its events back meanwhile), or the time is up.
bool reportsValue(Plugin& p, LV2_URID parameter, float value) {
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < deadline;) {
        p.run(64);
        if (p.reported.count(parameter) > 0 && p.reported[parameter] == value) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(Lv2Values, AllValuesReachAHostWithASmallNotifyBufferAfterInstantiationAndAfterARestore) {
    // A buffer for a dozen messages a run: the report goes on where the last run stopped.
    PluginOptions small;
    small.notifyBytes = 1024;
    Plugin a(48000.0, 256, small);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(reportsAll(a, 20)) << a.reported.size() << " of 68 reported";
    EXPECT_EQ(a.reported, startValues());

    // A program and an edit of one of its knobs, saved and restored into a second instance: it reports all
    // 68 of them.
    ASSERT_TRUE(applyPreset(a, 17));
    orvane::tools::prorender::OfflineHost unit{orvane::tools::prorender::HostOptions{}};
    std::string error;
    ASSERT_TRUE(unit.selectPresetNumber(17, error)) << error;
    const std::uint64_t type = static_cast<std::uint64_t>(
        unit.unit().programLayer()->GetCurrentProgramDescriptor().Macro.Instrument);
    std::map<LV2_URID, float> expected;
    std::uint64_t edited = 0;
    for (const auto& parameter : unit.unit().parameterTree()->allParameters()) {
        if (parameter->address() >> 16 == type) {
            const float value = unit.unit().kernel().getAUParameter(parameter->address());
            expected[Plugin::map(paramUri(parameter->address()))] = value;
            if (edited == 0 && value != 0.0f && value != 1.0f) {
                edited = parameter->address();
            }
        }
    }
    ASSERT_NE(edited, 0u);
    ASSERT_TRUE(reportsSettleOn(a, expected));
    const LV2_URID level = Plugin::map(paramUri(edited));
    // The ends of the range lie on every knob's steps.
    a.setParameter(0, level, 1.0f);
    a.run(64);
    EXPECT_TRUE(reportsValue(a, level, 1.0f));
    a.getParameters(0);
    for (int i = 0; i < 20; ++i) {
        a.run(64);
    }
    World& w = World::shared();
    LilvState* saved =
        lilv_state_new_from_instance(w.plugin, a.instance(), w.urids.mapFeature(), nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 0, w.urids.features());
    ASSERT_NE(saved, nullptr);
    Plugin b(48000.0, 256, small);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(reportsAll(b, 20));
    b.reported.clear();
    lilv_state_restore(saved, b.instance(), nullptr, nullptr, 0, w.urids.features());
    lilv_state_free(saved);
    ASSERT_TRUE(reportsAll(b, 20));
    EXPECT_EQ(b.reported, a.reported);

    // A run of no frames still applies its events.
    b.setParameter(0, level, 0.0f);
    b.run(0);
    b.reports = 0;
    b.getParameters(0);
    EXPECT_TRUE(reportsValue(b, level, 0.0f));
    for (int i = 0; i < 20; ++i) {
        b.run(64);
    }
    EXPECT_GE(b.reports, 68u);
}

// A value changed on the run thread by a bound controller, or by the window through the layer, is reported
// at the next run; runs in which nothing changed report nothing.
TEST(Lv2Values, ValuesSetByAControllerOrTheWindowAreReportedAndRunsAtRestReportNothing) {
    Plugin p(48000.0, 256);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(reportsAll(p, 20));
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    OrvaneAUv3ProgramLayer* layer = instance->unit().programLayer();
    const OrvaneAUv3Kernel& kernel = instance->unit().kernel();
    p.runFor(0.5, 1ms);
    p.reports = 0;
    p.runFor(1.0);
    EXPECT_EQ(p.reports, 0u);

    const BramelInstrumentType type = layer->GetCurrentInstrument();
    std::vector<std::uint64_t> own;
    for (const auto& parameter : instance->unit().parameterTree()->allParameters()) {
        if (parameter->address() >> 16 == static_cast<std::uint64_t>(type)) {
            own.push_back(parameter->address());
        }
    }
    ASSERT_GE(own.size(), 2u);
    // Runs until the unit's value of `address` is no longer `before`, then expects it reported.
    const auto reportedOnceMoved = [&](std::uint64_t address, float before) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (kernel.getAUParameter(address) == before && std::chrono::steady_clock::now() < deadline) {
            p.run(64);
            std::this_thread::sleep_for(1ms);
        }
        const float now = kernel.getAUParameter(address);
        EXPECT_NE(now, before);
        p.run(64);
        const auto it = p.reported.find(Plugin::map(paramUri(address)));
        return it != p.reported.end() && it->second == now;
    };

    const auto index = static_cast<std::int32_t>(own[0] & 0xFFFF);
    const std::int32_t bound = layer->getUserCCAssign(type, index);
    layer->setUserCCAssign(type, index, 21);
    p.midi(0, {0xB0, 21, 0});
    p.runFor(0.1);
    for (const std::uint8_t value : {std::uint8_t{127}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(value));
        const float before = kernel.getAUParameter(own[0]);
        p.midi(0, {0xB0, 21, value});
        EXPECT_TRUE(reportedOnceMoved(own[0], before));
    }
    if (bound >= 0) {
        layer->setUserCCAssign(type, index, static_cast<std::uint8_t>(bound));
    } else {
        layer->clearUserCCAssign(type, index);
    }

    const auto knob = static_cast<std::int32_t>(own[1] & 0xFFFF);
    for (const float value : {1.0f, 0.0f}) {
        SCOPED_TRACE(value);
        const float before = kernel.getAUParameter(own[1]);
        if (before == value) {
            continue;
        }
        layer->setParameterViaUI(type, knob, value);
        EXPECT_TRUE(reportedOnceMoved(own[1], before));
    }
    p.reports = 0;
    p.runFor(0.5);
    EXPECT_EQ(p.reports, 0u);
}

TEST(Lv2Threads, RunLeavesTheSchedulingOfTheHostsThreadAlone) {
    // The host's render thread, at a real-time priority when the system grants one.
    Scheduling before, after;
    std::vector<Scheduling> during;
    bool realTime = false;
    std::thread host([&] {
        sched_param param{};
        param.sched_priority = 10;
        realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        Plugin p(48000.0, 256);
        ASSERT_TRUE(p.ok());
        before = Scheduling::current();
        for (int block = 0; block < 400; ++block) {
            if (block % 40 == 0) {
                p.midi(0, {0x90, 60, 100});
                p.getParameters(0);
            }
            p.run(256);
            ASSERT_EQ(Scheduling::current(), before) << "after block " << block;
            std::this_thread::sleep_for(100us);
        }
        after = Scheduling::current();
        during = p.schedulingAtWork();
    });
    host.join();
    std::printf("host thread %s\n",
                realTime ? "at SCHED_FIFO 10" : "at the normal policy (no real-time granted)");
    EXPECT_EQ(after, before);
    ASSERT_FALSE(during.empty()) << "the plug-in never asked for work";
    for (const Scheduling& s : during) {
        EXPECT_EQ(s, before);
    }
}

// Arms the plug-in's MIDI learn for one parameter as its screens would (they run in the host's process
// and reach the unit's program layer directly).
void armLearn(Plugin& p, BramelInstrumentType type, std::int32_t index) {
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    instance->unit().programLayer()->enterMIDILearnMode(type, index);
}

TEST(Lv2Worker, ALearntBindingIsSavedByTheWorkerWithinASecondAndTheNextInstanceHasIt) {
    const fs::path file = unittest::containerRoot().path() / "Orvane Pro" / "UserCCAssign.json";
    std::error_code ec;
    fs::remove(file, ec);
    {
        Plugin p(48000.0, 256);
        ASSERT_TRUE(p.ok());
        p.runFor(0.1);
        // The electric piano's last public parameter, the seventeenth column of the binding table.
        armLearn(p, BramelInstrumentEPiano, 16);
        p.midi(0, {0xB0, 74, 64});
        p.run(256);
        const auto learnt = std::chrono::steady_clock::now();
        std::optional<std::vector<orvane::extension::OrvaneCCAssignInfo>> saved;
        while (std::chrono::steady_clock::now() - learnt < 1s) {
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            saved = text.empty() ? std::nullopt : orvane::extension::ReadCCAssignFile(text);
            if (saved)
                break;
            p.run(256); // a host keeps running its plug-ins; nothing spins a run loop
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(saved) << "no bindings file within a second of the learn";
        const orvane::extension::OrvaneCCAssignInfo expected{BramelInstrumentEPiano, 16, 74};
        EXPECT_NE(std::find(saved->begin(), saved->end(), expected), saved->end());
        auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
        instance->unit().programLayer()->exitMIDILearnMode();
    }
    Plugin next(48000.0, 256);
    ASSERT_TRUE(next.ok());
    const auto global = orvane::extension::ReadGlobalState(documentsOf(next)["urn:orvane:pro#globalData"]);
    ASSERT_TRUE(global);
    const orvane::extension::OrvaneCCAssignInfo expected{BramelInstrumentEPiano, 16, 74};
    EXPECT_NE(std::find(global->ccAssigns.begin(), global->ccAssigns.end(), expected),
              global->ccAssigns.end());
    fs::remove(file, ec);
}

// Two copies of the bundle in two folders, each loaded by its own world into this one process. Run in a
// child process of this test program whose environment names no container, as a user's host has it.
constexpr const char* kTwoCopiesChild = "ORVANE_LV2_TWO_COPIES_CHILD";

TEST(Lv2Bundle, TwoCopiesInTwoFoldersLoadInOneProcessAndEachReadsItsOwnContent) {
    if (std::getenv(kTwoCopiesChild) == nullptr) {
        int status = 0;
        const std::string output =
            runCommand(std::string(kTwoCopiesChild) + "=1 /proc/" + std::to_string(::getpid()) +
                           "/exe --gtest_filter=Lv2Bundle.TwoCopies*",
                       status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    ::unsetenv(orvane::platform::foundation::kEnvAppGroupDir);
    ::unsetenv(orvane::platform::foundation::kEnvBundleDir);
    orvane::testing::TemporaryDirectory folder;
    // Each copy has its own container folder ("content": the shared sample sets linked in) and its own
    // resources; the second copy's container holds a learnt binding, the first copy's clavinet folder is
    // damaged.
    const std::vector<fs::path> copies = {folder / "one" / "orvane-pro.lv2",
                                          folder / "two" / "orvane-pro.lv2"};
    for (const fs::path& copy : copies) {
        fs::create_directories(copy / "content");
        for (const auto& entry : fs::directory_iterator(bundlePath())) {
            if (entry.path().filename() == "content") {
                for (const auto& item : fs::directory_iterator(entry.path())) {
                    fs::create_directory_symlink(item.path(), copy / "content" / item.path().filename());
                }
            } else {
                fs::copy(entry.path(), copy / entry.path().filename(), fs::copy_options::recursive);
            }
        }
    }
    fs::remove(copies[0] / "resources" / "BramelClav" / "readme.json");
    std::ofstream(copies[0] / "resources" / "BramelClav" / "readme.json") << "{";
    fs::create_directories(copies[1] / "content" / "Orvane Pro");
    {
        std::ofstream out(copies[1] / "content" / "Orvane Pro" / "UserCCAssign.json");
        out << orvane::extension::WriteCCAssignFile({{BramelInstrumentAPiano, 2, 30}});
    }
    World one(copies[0]), two(copies[1]);
    ASSERT_NE(one.plugin, nullptr);
    ASSERT_NE(two.plugin, nullptr);
    PluginOptions first, second;
    first.world = &one;
    second.world = &two;
    Plugin a(48000.0, 256, first), b(48000.0, 256, second);
    ASSERT_TRUE(a.ok() && b.ok());
    // The modules stay mapped until the process ends: a helper thread of a module may still wake after its
    // last instance is gone (a fault of its own, not what this test is about).
    for (const fs::path& copy : copies) {
        EXPECT_NE(::dlopen((copy / "orvane-pro.so").c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE),
                  nullptr);
    }
    EXPECT_EQ(std::getenv(orvane::platform::foundation::kEnvAppGroupDir), nullptr);
    EXPECT_EQ(std::getenv(orvane::platform::foundation::kEnvBundleDir), nullptr);
    const auto bindings = [](Plugin& p) {
        const auto global = orvane::extension::ReadGlobalState(documentsOf(p)["urn:orvane:pro#globalData"]);
        return global ? global->ccAssigns : std::vector<orvane::extension::OrvaneCCAssignInfo>{};
    };
    const orvane::extension::OrvaneCCAssignInfo own{BramelInstrumentAPiano, 2, 30};
    const auto ofA = bindings(a), ofB = bindings(b);
    EXPECT_EQ(std::find(ofA.begin(), ofA.end(), own), ofA.end());
    EXPECT_NE(std::find(ofB.begin(), ofB.end(), own), ofB.end());
    // Each read its own resources: the first copy's clavinet folder is damaged, the second's is whole.
    const auto setupErrors = [](Plugin& p) {
        return static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()))
            ->unit()
            .kernel()
            .setupErrors();
    };
    ASSERT_EQ(setupErrors(a).size(), 1u);
    EXPECT_EQ(setupErrors(a)[0].rfind("BramelClav:", 0), 0u) << setupErrors(a)[0];
    EXPECT_TRUE(setupErrors(b).empty());
    // Both play.
    for (Plugin* p : {&a, &b}) {
        double cents = 0.0;
        float rms = 0.0f;
        EXPECT_TRUE(playsMiddleC(*p, cents, rms));
    }
}

// ---- offline renders -------------------------------------------------------------------------------------

// A dense passage: chords of four notes every 50 ms over two octaves, each held 150 ms, for 2 s.
struct Passage {
    std::vector<float> left, right;
    std::vector<std::uint64_t> onsets; // frame of each chord
};

Passage playPassage(Plugin& p) {
    Passage out;
    p.left.clear();
    p.right.clear();
    const auto rate = static_cast<std::uint64_t>(p.rate());
    const std::uint64_t step = rate / 20, held = 3 * step, total = 2 * rate;
    std::vector<std::pair<std::uint64_t, std::array<std::uint8_t, 3>>> events;
    for (std::uint64_t at = 0, i = 0; at + held < total; at += step, ++i) {
        out.onsets.push_back(at);
        for (std::uint8_t k = 0; k < 4; ++k) {
            const auto note = static_cast<std::uint8_t>(48 + (i * 5 + k * 4) % 24);
            events.push_back({at, {0x90, note, 100}});
            events.push_back({at + held, {0x80, note, 0}});
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t next = 0;
    for (std::uint64_t at = 0; at < total; at += p.block()) {
        const std::uint64_t end = std::min<std::uint64_t>(at + p.block(), total);
        for (; next < events.size() && events[next].first < end; ++next) {
            const auto& bytes = events[next].second;
            p.midi(static_cast<std::uint32_t>(events[next].first - at), {bytes[0], bytes[1], bytes[2]});
        }
        p.run(static_cast<std::uint32_t>(end - at));
    }
    out.left = p.left;
    out.right = p.right;
    return out;
}

// Keeps every core busy for its lifetime.
class BusyMachine {
public:
    BusyMachine() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                volatile std::uint64_t x = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    x = x + 1;
                }
            });
        }
    }
    ~BusyMachine() {
        stop_ = true;
        for (auto& t : threads_) {
            t.join();
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// A fresh free-wheeling instance on a sampled program (the electric piano streams its samples).
Passage freeWheelingTake() {
    PluginOptions offline;
    offline.freeWheeling = true;
    Plugin p(48000.0, 512, offline);
    EXPECT_TRUE(p.ok());
    EXPECT_TRUE(applyPreset(p, 9));
    // The program change's fade and its load (which a free-wheeling run waits for), then half a second
    // more: the same number of blocks in every take. The instrument's free-running modulators and effects
    // move on with every block, so a count that waited for the host's worker to answer would start the
    // passage at another phase whenever the worker's thread was late.
    p.runFor(0.6);
    return playPassage(p);
}

// The frames in which two takes of the same length differ (either channel): how many, and the first.
struct Differences {
    std::size_t count = 0;
    std::size_t first = 0;
};
Differences framesThatDiffer(const std::vector<float>& leftA, const std::vector<float>& rightA,
                             const std::vector<float>& leftB, const std::vector<float>& rightB) {
    Differences d{0, leftA.size()};
    for (std::size_t i = 0; i < leftA.size(); ++i) {
        if (leftA[i] != leftB[i] || rightA[i] != rightB[i]) {
            d.first = std::min(d.first, i);
            ++d.count;
        }
    }
    return d;
}

TEST(Lv2Offline, AFreeWheelingRenderOfADensePassageOnABusyMachineIsTheSameTwiceAndSoundsEveryNote) {
    Passage first, second;
    {
        const BusyMachine busy;
        first = freeWheelingTake();
        second = freeWheelingTake();
    }
    ASSERT_EQ(first.left.size(), second.left.size());
    // Where the takes part and how much differs tells a shifted or silent start from a changed sound.
    const Differences d = framesThatDiffer(first.left, first.right, second.left, second.right);
    const std::size_t differing = d.count, firstDifference = d.first;
    EXPECT_EQ(differing, 0u) << "two offline renders differ in " << differing << " of " << first.left.size()
                             << " frames, first at frame " << firstDifference << ": "
                             << (differing > 0 ? first.left[firstDifference] : 0.0f) << " against "
                             << (differing > 0 ? second.left[firstDifference] : 0.0f);
    // In both takes every chord sounds from its first 10 ms on.
    const std::size_t window = 480;
    for (const Passage* take : {&first, &second}) {
        std::size_t silent = 0;
        std::string peaks;
        for (const std::uint64_t at : take->onsets) {
            float peak = 0.0f;
            for (std::size_t i = at; i < std::min<std::size_t>(at + window, take->left.size()); ++i) {
                peak = std::max({peak, std::fabs(take->left[i]), std::fabs(take->right[i])});
            }
            silent += peak < 1e-3f ? 1 : 0;
            peaks += std::to_string(peak) + " ";
        }
        EXPECT_EQ(silent, 0u) << (take == &first ? "first" : "second") << " take, of " << take->onsets.size()
                              << " chords: " << peaks;
    }
}

// A host that starts an export right after a program change made in real time turns free-wheeling on
// while the load still runs. The first offline block waits for the load like every later one, so a note
// at its start sounds with the new program; it is not dropped as notes are while a load runs, which
// would leave the export's first notes to how fast the loading thread happened to be.
TEST(Lv2Offline, TheFirstFreeWheelingBlockWaitsForALoadStartedInRealTimeAndPlaysItsNotes) {
    int caught = 0;
    for (int attempt = 0; attempt < 20 && caught < 3; ++attempt) {
        Plugin p(48000.0, 512);
        ASSERT_TRUE(p.ok());
        const auto* layer = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()))
                                ->unit()
                                .programLayer();
        ASSERT_TRUE(applyPreset(p, 9));
        // Real-time blocks through the fade, up to the one that starts the load.
        bool loading = false;
        for (int i = 0; i < 50 && !loading; ++i) {
            p.run(512);
            loading = layer->getProgramChangeState() == OrvaneAUv3ProgramLayer::Loading;
        }
        if (!loading) {
            continue; // the load ended before its block did: no load to turn free-wheeling on during
        }
        ++caught;
        p.setFreeWheeling(true);
        p.left.clear();
        p.right.clear();
        p.midi(0, {0x90, 60, 100});
        p.runFor(0.2);
        EXPECT_GT(orvane::tools::demo::Peak(p.left), 1e-3f) << "attempt " << attempt;
    }
    EXPECT_GT(caught, 0) << "no load was still running when its block ended";
}

// A program change in the middle of an export: the block whose start begins the load is split by a note
// later in it. The render waits for the load it started, so the note meets the new program instead of
// being dropped while the loading thread still works (or not, as its pace decides).
TEST(Lv2Offline, ANoteLaterInTheBlockThatStartsAFreeWheelingLoadSounds) {
    PluginOptions offline;
    offline.freeWheeling = true;
    Plugin p(48000.0, 512, offline);
    ASSERT_TRUE(p.ok());
    const auto* layer =
        static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()))->unit().programLayer();
    p.runFor(0.2);
    ASSERT_TRUE(applyPreset(p, 9));
    // The fade: its last block leaves the change waiting to load, which the next block's start begins.
    for (int i = 0; i < 50 && layer->getProgramChangeState() != OrvaneAUv3ProgramLayer::FadeDone; ++i) {
        p.run(512);
    }
    ASSERT_EQ(layer->getProgramChangeState(), OrvaneAUv3ProgramLayer::FadeDone);
    p.left.clear();
    p.right.clear();
    p.midi(256, {0x90, 60, 100});
    p.runFor(0.3);
    EXPECT_GT(orvane::tools::demo::Peak(p.left), 1e-3f);
}

// The host's transport at the start of the next block: a time:Position with its speed (0 stands, 1 rolls).
void transport(Plugin& p, float speed) {
    LV2_Atom_Forge& forge = p.forge();
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &object, 0, Plugin::map(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, Plugin::map(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, speed);
    lv2_atom_forge_pop(&forge, &object);
}

// An export as a host makes it: free-wheeling with the transport standing (the instrument's program
// loaded, a note played and let go), then the transport rolls. At that block the instrument starts its
// sound afresh on the run thread, and it must do so as a run does everything: that block and the ones
// after it allocate and free nothing, touch no file and take no more locks than free-wheeling blocks that
// start nothing (a free-wheeling run looks once at the sample readers, under their lock). A sampled
// program that sent its parameters again would load its samples anew on the loader threads, which the
// following runs wait for. One program of each instrument.
TEST(Lv2Offline, TheTransportStartOfAnExportRestartsTheSoundWithoutAllocatingOrWaitingOnTheRunThread) {
    for (const int preset : {0, 45}) { // Concert Grand (sampled), Warm Pad (the synthesizer)
        SCOPED_TRACE("preset " + std::to_string(preset));
        PluginOptions offline;
        offline.freeWheeling = true;
        offline.worker = false; // a run then calls nothing of the host's
        Plugin p(48000.0, 512, offline);
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(applyPreset(p, preset));
        transport(p, 0.0f);
        p.runFor(0.6, 1ms);
        p.midi(0, {0x90, 60, 100});
        p.runFor(0.3, 1ms);
        p.midi(0, {0x80, 60, 0});
        p.runFor(0.5, 1ms);
        std::optional<orvane::testing::RenderThreadGuard> guard;
        p.beforeRun = [&] { guard.emplace(); };
        p.afterRun = [&] { guard.reset(); };
        // Guarded blocks, each after a pause that lets the other threads finish what they were asked.
        const auto guardedBlocks = [&](int blocks, bool rolls) {
            orvane::testing::RenderThreadViolations most;
            for (int i = 0; i < blocks; ++i) {
                std::this_thread::sleep_for(5ms);
                if (i == 0 && rolls) {
                    transport(p, 1.0f);
                }
                orvane::testing::resetRenderThreadViolations();
                p.run(512);
                const auto v = orvane::testing::renderThreadViolations();
                EXPECT_EQ(v.allocations + v.frees + v.fileAccesses, 0)
                    << (rolls ? "rolling" : "standing") << " block " << i << ": "
                    << orvane::testing::renderThreadViolationSummary();
                most.waitingLocks = std::max(most.waitingLocks, v.waitingLocks);
            }
            return most;
        };
        const auto standing = guardedBlocks(8, false);
        const auto rolling = guardedBlocks(40, true);
        p.beforeRun = nullptr;
        p.afterRun = nullptr;
        EXPECT_LE(rolling.waitingLocks, standing.waitingLocks)
            << "a block from the transport's start on took " << rolling.waitingLocks
            << " waiting locks, a free-wheeling block that starts nothing " << standing.waitingLocks;
        // The sound after the restart: a note plays.
        p.left.clear();
        p.midi(0, {0x90, 64, 100});
        p.runFor(0.3);
        EXPECT_GT(orvane::tools::demo::Peak(p.left), 1e-3f);
    }
}

// An export as Ardour runs it: the session's instance is made and its state restored on the main thread,
// and runs on the process thread, first in real time with the transport standing, then free-wheeling,
// where the host does the plug-in's work at once inside the run; the first free-wheeling cycle is a short
// one, the transport then rolls and the cycles have every length. Meanwhile the main thread saves the
// instance's state again and again and makes, restores, runs and frees another instance. Every export
// gives the same samples (under the address sanitizer, nothing the plug-in's threads touch is freed or
// overrun).
TEST(Lv2Offline, AnExportAsArdourRunsItIsTheSameEveryTimeWhileTheHostSavesTheStateAndMakesAnotherInstance) {
    const auto exportOnce = [](Passage& take) {
        PluginOptions host;
        host.workInFreeWheelingRun = true;
        Plugin p(48000.0, 1024, host);
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(applyPreset(p, 0)); // Concert Grand: streamed samples
        std::atomic<bool> rolling{false}, done{false};
        std::size_t workBefore = 0, workInRuns = 0;
        std::thread process([&] {
            transport(p, 0.0f);
            for (int i = 0; i < 40; ++i) {
                p.run(1024);
                std::this_thread::sleep_for(1ms);
            }
            p.setFreeWheeling(true);
            p.run(17);
            p.left.clear();
            p.right.clear();
            workBefore = p.workAsked();
            rolling = true;
            std::uint32_t seed = 7;
            for (int i = 0; i < 240; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const std::uint32_t frames = i % 3 == 0 ? 1 + (seed >> 8) % 1024 : 1024;
                if (i == 0) {
                    transport(p, 1.0f);
                }
                if (i == 5) {
                    p.getParameters(0); // the values and the window's messages again: work for the worker
                }
                if (i == 30) {
                    p.setParameter(0, Plugin::map(paramUri(1)), 0.3f);
                }
                if (i % 24 == 1) {
                    p.midi(0, {0x90, static_cast<std::uint8_t>(48 + i % 25), 100});
                }
                if (i % 24 == 13) {
                    p.midi(frames / 2, {0x80, static_cast<std::uint8_t>(48 + (i - 12) % 25), 0});
                }
                p.run(frames);
            }
            workInRuns = p.workAsked() - workBefore;
            done = true;
        });
        while (!rolling) {
            std::this_thread::sleep_for(1ms);
        }
        for (int round = 0; !done; ++round) {
            EXPECT_EQ(documentsOf(p).size(), 2u);
            if (round % 4 == 0) {
                Plugin other(48000.0, 256);
                if (other.ok() && applyPreset(other, 0)) {
                    other.run(256);
                }
            }
            std::this_thread::sleep_for(2ms);
        }
        process.join();
        EXPECT_GT(workInRuns, 0u) << "no work was done inside a free-wheeling run";
        take.left = p.left;
        take.right = p.right;
    };
    Passage first, second;
    exportOnce(first);
    exportOnce(second);
    ASSERT_FALSE(first.left.empty());
    EXPECT_GT(orvane::tools::demo::Peak(first.left), 1e-2f);
    ASSERT_EQ(first.left.size(), second.left.size());
    const Differences d = framesThatDiffer(first.left, first.right, second.left, second.right);
    EXPECT_EQ(d.count, 0u) << "the two exports differ in " << d.count << " of " << first.left.size()
                           << " frames, first at frame " << d.first;
}

TEST(Lv2State, AStateRestoredIntoASecondInstancePlaysBitIdenticalOutput) {
    PluginOptions offline;
    offline.freeWheeling = true;
    Plugin a(44100.0, 512, offline), b(44100.0, 512, offline);
    ASSERT_TRUE(a.ok() && b.ok());
    // "Saw Lead" on both, with one knob turned on the first (the loads are waited for: the host renders
    // offline, so both run the same blocks).
    for (Plugin* p : {&a, &b}) {
        ASSERT_TRUE(applyPreset(*p, 42));
        p->runFor(0.2);
    }
    a.setParameter(0, Plugin::map(paramUri(5u << 16 | 3u)), 1.0f);
    for (Plugin* p : {&a, &b}) {
        p->runFor(0.2);
    }
    World& w = World::shared();
    LilvState* saved =
        lilv_state_new_from_instance(w.plugin, a.instance(), w.urids.mapFeature(), nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 0, w.urids.features());
    ASSERT_NE(saved, nullptr);
    // The first's state goes into both, so both instruments have the same history (the synthesizer's
    // modulators run free); anything the state does not carry exactly keeps each instance's own value
    // and differs.
    for (Plugin* p : {&a, &b}) {
        lilv_state_restore(saved, p->instance(), nullptr, nullptr, 0, w.urids.features());
        p->runFor(0.3);
    }
    lilv_state_free(saved);
    const Passage one = playPassage(a), two = playPassage(b);
    float largest = 0.0f;
    for (float v : one.left) {
        largest = std::max(largest, std::fabs(v));
    }
    EXPECT_GT(largest, 1e-3f);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < one.left.size(); ++i) {
        differing += one.left[i] != two.left[i] || one.right[i] != two.right[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "samples differ of " << one.left.size();
}

// ---- hostile input
// -----------------------------------------------------------------------------------------------

TEST(Lv2Robustness, RandomAndMalformedMessagesNeitherCrashNorCorruptTheOutput) {
    Plugin p(48000.0, 128);
    ASSERT_TRUE(p.ok());
    std::mt19937 random(1234);
    auto any = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<LV2_URID> properties;
    for (const auto& parameter : const_cast<orvane::tools::prorender::OfflineHost&>(reference())
                                     .unit()
                                     .parameterTree()
                                     ->allParameters()) {
        properties.push_back(Plugin::map(paramUri(parameter->address())));
    }
    properties.push_back(Plugin::map("urn:orvane:pro#param999999"));
    const float values[] = {0.0f, 1.0f, 0.5f, -3.0f, 7.0f, NAN, INFINITY, -INFINITY, 1e30f, 0.25f};
    const LV2_URID types[] = {Plugin::map(LV2_MIDI__MidiEvent), Plugin::map(LV2_ATOM__Object),
                              Plugin::map(LV2_ATOM__Float), Plugin::map(LV2_ATOM__Blank), 999};
    int sent = 0;
    while (sent < 10000) {
        const int events = 1 + any(12);
        for (int e = 0; e < events; ++e, ++sent) {
            const auto frame = static_cast<std::uint32_t>(any(128));
            switch (any(5)) {
            case 0: { // any MIDI bytes, including running status, data bytes and SysEx starts
                const int length = any(4);
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
                for (auto& b : bytes) {
                    b = static_cast<std::uint8_t>(any(256));
                }
                p.raw(frame, types[0], bytes, static_cast<std::uint32_t>(bytes.size()));
                break;
            }
            case 1: // a note, so the synthesizer and the samples are busy
                p.midi(frame, {static_cast<std::uint8_t>(0x90 | any(16)), static_cast<std::uint8_t>(any(128)),
                               static_cast<std::uint8_t>(any(128))});
                break;
            case 2:
                p.setParameter(frame,
                               properties[static_cast<std::size_t>(any(static_cast<int>(properties.size())))],
                               values[any(10)]);
                break;
            case 3: { // an object or blank whose body is random bytes (possibly shorter than it claims)
                std::vector<std::uint8_t> body(static_cast<std::size_t>(any(24)));
                for (auto& b : body) {
                    b = static_cast<std::uint8_t>(any(256));
                }
                // Sizes that claim more than the bytes that follow, or fewer.
                const auto claimed =
                    static_cast<std::uint32_t>(std::max(0, static_cast<int>(body.size()) + any(40) - 16));
                p.raw(frame, types[1 + any(4)], body, claimed);
                break;
            }
            default:
                p.getParameters(frame);
                break;
            }
        }
        p.run(static_cast<std::uint32_t>(1 + any(128)));
    }
    p.midi(0, {0xB0, 123, 0});
    p.runFor(0.1);
    EXPECT_TRUE(orvane::tools::demo::AllFinite(p.left) && orvane::tools::demo::AllFinite(p.right));
    EXPECT_LE(std::max(orvane::tools::demo::Peak(p.left), orvane::tools::demo::Peak(p.right)), 1.0f);
}

// A host's log that keeps the lines it is given.
struct LogRecorder;
int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* format, ...);

struct LogRecorder {
    LV2_Log_Log log{};
    LV2_Feature feature{LV2_LOG__log, &log};
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<LV2_URID> types; // one per line: log:Error, log:Warning, ...

    LogRecorder() {
        log.handle = this;
        log.printf = logPrintf;
        log.vprintf = [](LV2_Log_Handle h, LV2_URID type, const char* format, va_list args) {
            char line[2048];
            const int n = std::vsnprintf(line, sizeof line, format, args);
            auto* self = static_cast<LogRecorder*>(h);
            const std::lock_guard<std::mutex> lock(self->mutex);
            self->lines.emplace_back(line);
            self->types.push_back(type);
            return n;
        };
    }
    std::vector<std::string> take() {
        const std::lock_guard<std::mutex> lock(mutex);
        types.clear();
        return std::exchange(lines, {});
    }
    std::vector<std::pair<LV2_URID, std::string>> takeTyped() {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<LV2_URID, std::string>> out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            out.emplace_back(types[i], lines[i]);
        lines.clear();
        types.clear();
        return out;
    }
};

int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = static_cast<LogRecorder*>(h)->log.vprintf(h, type, format, args);
    va_end(args);
    return n;
}

std::string programName(Plugin& p) {
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    return instance->unit().programLayer()->GetCurrentProgramDescriptor().Program.ProgramName;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The value list of a saved program, from its "[" to its "]".
std::string withParameters(const std::string& text, const std::string& parameters) {
    const auto key = text.find("\"parameters\"");
    const auto open = text.find('[', key);
    const auto close = text.find(']', open);
    return text.substr(0, open) + parameters + text.substr(close + 1);
}

// The saved program's values as written, and a value list made of such texts.
std::vector<std::string> savedValues(const std::string& text) {
    const auto open = text.find('[', text.find("\"parameters\""));
    const auto close = text.find(']', open);
    std::vector<std::string> values;
    std::string item;
    std::istringstream in(text.substr(open + 1, close - open - 1));
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(" \n");
        if (first != std::string::npos)
            values.push_back(item.substr(first, item.find_last_not_of(" \n") - first + 1));
    }
    return values;
}

std::string listOf(const std::vector<std::string>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        list += (i == 0 ? "" : ", ") + values[i];
    return list + "]";
}

std::string firstValueSetTo(const std::string& text, const std::string& value) {
    const auto open = text.find('[', text.find("\"parameters\""));
    const auto start = text.find_first_of("-0123456789", open);
    const auto end = text.find_first_of(",\n]", start);
    return text.substr(0, start) + value + text.substr(end);
}

// A host that asks for a sample rate the unit cannot run at gets no instance and one error line in its
// log that says why.
TEST(Lv2Log, AnInstanceThatCannotStartSaysWhyInTheHostsLog) {
    struct Case {
        double rate;
        const char* said;
    };
    for (const Case& c : {Case{500.0, "the host's sample rate of 500 Hz is outside 1000..768000 Hz"},
                          Case{1e6, "the host's sample rate of 1000000 Hz is outside 1000..768000 Hz"}}) {
        SCOPED_TRACE(c.rate);
        LogRecorder recorder;
        PluginOptions options;
        options.log = &recorder.feature;
        Plugin p(c.rate, 256, options);
        EXPECT_FALSE(p.ok());
        const auto lines = recorder.takeTyped();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, Plugin::map(LV2_LOG__Error));
        EXPECT_EQ(lines[0].second, std::string("Orvane Pro: could not start: ") + c.said + "\n");
    }
    // The same host at a rate the unit runs at: an instance, and nothing in the log.
    LogRecorder recorder;
    PluginOptions options;
    options.log = &recorder.feature;
    Plugin p(48000.0, 256, options);
    EXPECT_TRUE(p.ok());
    EXPECT_TRUE(recorder.take().empty());
}

// More control events in one run than the unit takes: the run drops the rest without a word on the
// audio thread, and the worker says afterwards in one warning how many were dropped.
TEST(Lv2Log, ControlEventsPastWhatOneRunTakesAreSaidInTheHostsLog) {
    LogRecorder recorder;
    PluginOptions options;
    options.log = &recorder.feature;
    options.controlBytes = 1 << 18;
    Plugin p(48000.0, 256, options);
    ASSERT_TRUE(p.ok());
    p.runFor(0.1, 1ms);
    recorder.take();
    constexpr std::size_t kSent = orvane::lv2::Instance::kMaxEvents + 1000;
    for (std::size_t i = 0; i < kSent; ++i) {
        p.midi(static_cast<std::uint32_t>(i % 256), {0xFE}); // active sensing: taken, and ignored
    }
    p.run(256);
    std::vector<std::pair<LV2_URID, std::string>> lines;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lines.empty() && std::chrono::steady_clock::now() < deadline) {
        p.runFor(0.01, 1ms);
        lines = recorder.takeTyped();
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Plugin::map(LV2_LOG__Warning));
    EXPECT_EQ(lines[0].second, "Orvane Pro: 1000 control events were dropped: one run takes at most 4096\n");
    // Runs within the limit say nothing more.
    for (int i = 0; i < 4; ++i)
        p.midi(0, {0xFE});
    p.runFor(0.3, 1ms);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Lv2State, AHostileStateRestoresWhatCanBeReadAndSaysInOneLineWhatItDropped) {
    LogRecorder recorder;
    PluginOptions options;
    options.log = &recorder.feature;
    // The state to damage: a program of another instrument than the one a fresh instance plays.
    Plugin source(48000.0, 256);
    ASSERT_TRUE(source.ok());
    ASSERT_TRUE(applyPreset(source, 20));
    source.runFor(0.3, 1ms);
    const std::string savedProgram = programName(source);
    auto* sourceInstance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(source.instance()));
    const auto kernel = sourceInstance->unit().getKernelData();
    const auto global = sourceInstance->unit().getGlobalData();
    ASSERT_TRUE(kernel && global);
    const std::string good(kernel->begin(), kernel->end());
    const std::string goodGlobal(global->begin(), global->end());

    const LV2_URID chunk = Plugin::map(LV2_ATOM__Chunk);
    const LV2_URID kernelKey = Plugin::map(orvane::lv2::kKernelDataUri);
    const LV2_URID globalKey = Plugin::map(orvane::lv2::kGlobalDataUri);
    const LV2_URID presetKey = Plugin::map(orvane::lv2::kFactoryPresetUri);
    const auto asInt = [](std::int32_t n) {
        return StoredValue{std::string(reinterpret_cast<const char*>(&n), sizeof n),
                           Plugin::map(LV2_ATOM__Int)};
    };
    std::mt19937 random(87);
    std::string noise(good.size(), '\0');
    for (char& c : noise) {
        c = static_cast<char>(random() % 256);
    }

    // Short, long and out-of-range value lists, and a master tune out of range: restored as far as they
    // go, and said.
    const std::vector<std::string> values = savedValues(good);
    ASSERT_GT(values.size(), 100u);
    const std::string controls = std::to_string(values.size());
    std::vector<std::string> outOfRange = values;
    outOfRange[0] = "1.7";
    outOfRange[2] = "-0.5";
    std::vector<std::string> longer = values;
    longer.insert(longer.end(), {"0.5", "0.5"});
    const std::string shortBy100 =
        std::to_string(values.size() - 100) + " of " + controls + " parameter values (100 saved)";
    const std::string shortBy3 =
        std::to_string(values.size() - 3) + " of " + controls + " parameter values (3 saved)";
    const std::string clamped =
        "the saved state was restored with 2 values clamped to 0..1 (#0 1.7 to 1.0, #2 -0.5 to 0.0)";
    const std::string surplus = "the 2 parameter values past the instrument's " + controls + " (ignored)";

    struct Case {
        std::string name;
        StoredState state;
        std::string said; // what the one log line names; empty: no line
        bool programKept; // the saved program is playing afterwards (else the instance's own)
    };
    const std::vector<Case> cases = {
        {"a whole state", {{kernelKey, {good, chunk}}, {globalKey, {goodGlobal, chunk}}}, "", true},
        {"random kernelData", {{kernelKey, {noise, chunk}}}, "the saved program and its values", false},
        {"truncated JSON",
         {{kernelKey, {good.substr(0, good.size() / 2), chunk}}},
         "the saved program and its values",
         false},
        {"a value of 1e308",
         {{kernelKey, {firstValueSetTo(good, "1e308"), chunk}}},
         "parameter values (out of range)",
         true},
        {"parameters as a string",
         {{kernelKey, {withParameters(good, "\"loud\""), chunk}}},
         "the parameter values",
         true},
        {"instrument type -1",
         {{kernelKey,
           {replaced(good,
                     "\"macroInstrumentType\": " + std::to_string(sourceInstance->unit()
                                                                      .programLayer()
                                                                      ->GetCurrentProgramDescriptor()
                                                                      .Macro.Instrument),
                     "\"macroInstrumentType\": -1"),
            chunk}}},
         "instrument type -1",
         false},
        {"instrument type 99",
         {{kernelKey,
           {replaced(good,
                     "\"macroInstrumentType\": " + std::to_string(sourceInstance->unit()
                                                                      .programLayer()
                                                                      ->GetCurrentProgramDescriptor()
                                                                      .Macro.Instrument),
                     "\"macroInstrumentType\": 99"),
            chunk}}},
         "instrument type 99",
         false},
        {"factoryPreset 99999",
         {{presetKey, asInt(99999)}, {kernelKey, {good, chunk}}},
         "factory preset 99999",
         true},
        {"factoryPreset as a string",
         {{presetKey, {"20", Plugin::map(LV2_ATOM__String)}}},
         "the factory preset",
         false},
        {"globalData of another type",
         {{kernelKey, {good, chunk}}, {globalKey, {goodGlobal, Plugin::map(LV2_ATOM__String)}}},
         "master tune and learnt controllers",
         true},
        {"globalData with a tune of 1e308",
         {{globalKey, {replaced(goodGlobal, "\"masterTune\": 440.0", "\"masterTune\": 1e308"), chunk}}},
         "master tune and learnt controllers",
         false},
        {"100 values",
         {{kernelKey, {withParameters(good, listOf({values.begin(), values.begin() + 100})), chunk}}},
         "restored without " + shortBy100,
         true},
        {"3 values",
         {{kernelKey, {withParameters(good, listOf({values.begin(), values.begin() + 3})), chunk}}},
         "restored without " + shortBy3,
         true},
        {"2 values more",
         {{kernelKey, {withParameters(good, listOf(longer)), chunk}}},
         "restored without " + surplus,
         true},
        {"values 1.7 and -0.5",
         {{kernelKey, {withParameters(good, listOf(outOfRange)), chunk}}},
         clamped,
         true},
        {"a master tune of 99999",
         {{kernelKey, {good, chunk}},
          {globalKey, {replaced(goodGlobal, "\"masterTune\": 440.0", "\"masterTune\": 99999"), chunk}}},
         "the saved state was restored with the master tune clamped (99999.0 to 460.0 Hz)",
         true},
        {"3 values and a master tune of 99999",
         {{kernelKey, {withParameters(good, listOf({"2.5", values[1], values[2]})), chunk}},
          {globalKey, {replaced(goodGlobal, "\"masterTune\": 440.0", "\"masterTune\": 99999"), chunk}}},
         "the saved state was restored without " + shortBy3 +
             "; with 1 value clamped to 0..1 (#0 2.5 to 1.0); the master tune clamped (99999.0 to 460.0 Hz)",
         true},
    };
    const LV2_URID problemKind = Plugin::map(orvane::lv2ui::kRestoreProblem);
    const LV2_URID dataKey = Plugin::map(orvane::lv2ui::kDataKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin p(48000.0, 256, options);
        ASSERT_TRUE(p.ok());
        p.runFor(0.2, 1ms);
        const std::string own = programName(p);
        ASSERT_NE(own, savedProgram);
        // The window's status line as the plug-in sends it after the restore.
        std::optional<std::string> shown;
        p.onObject = [&](const LV2_Atom_Object& object) {
            const LV2_Atom* data = nullptr;
            if (object.body.otype != problemKind)
                return;
            lv2_atom_object_get(&object, dataKey, &data, 0);
            ASSERT_NE(data, nullptr);
            orvane::lv2ui::WireReader r(data + 1, data->size);
            shown = r.str();
            EXPECT_TRUE(r.ok());
        };
        recorder.take();
        ASSERT_TRUE(restoreInto(p, c.state));
        const std::vector<std::string> lines = recorder.take();
        if (c.said.empty()) {
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
            EXPECT_EQ(lines[0].find('\n'), lines[0].size() - 1) << lines[0];
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!shown && std::chrono::steady_clock::now() < deadline)
            p.runFor(0.01, 1ms);
        ASSERT_TRUE(shown) << "no status line was sent to the window";
        EXPECT_EQ(lines.empty() ? "" : "Orvane Pro: " + *shown + "\n", lines.empty() ? "" : lines[0]);
        EXPECT_EQ(shown->empty(), lines.empty()) << *shown;
        p.onObject = nullptr;
        EXPECT_EQ(programName(p), c.programKept ? savedProgram : own);
        // It plays on: a note sounds, and nothing but finite samples within full scale comes out.
        double cents = 0.0;
        float rms = 0.0f;
        EXPECT_TRUE(playsMiddleC(p, cents, rms));
        EXPECT_TRUE(orvane::tools::demo::AllFinite(p.left) && orvane::tools::demo::AllFinite(p.right));
        EXPECT_LE(std::max(orvane::tools::demo::Peak(p.left), orvane::tools::demo::Peak(p.right)), 1.0f);
    }
}

} // namespace

namespace {

// The window's remote connected to a plug-in of the test host: its requests go into the next block's
// control events, the plug-in's messages on notify go to it.
struct WindowLink {
    explicit WindowLink(Plugin& plugin) : p(plugin) {
        for (int i = 0; i < static_cast<int>(orvane::lv2ui::MessageKind::Count); ++i)
            kinds.push_back(
                Plugin::map(orvane::lv2ui::MessageUri(static_cast<orvane::lv2ui::MessageKind>(i))));
        dataKey = Plugin::map(orvane::lv2ui::kDataKey);
        chunk = Plugin::map(LV2_ATOM__Chunk);
        orvane::lv2ui::OrvaneProRemote::Transport t;
        // Held for the next block: what the window answers to the plug-in's messages goes out after them.
        t.message = [this](orvane::lv2ui::MessageKind kind, const std::vector<std::uint8_t>& data) {
            outgoing.emplace_back(kind, data);
        };
        t.get = [this] { p.getParameters(0); };
        remote = std::make_unique<orvane::lv2ui::OrvaneProRemote>(std::move(t));
        p.onObject = [this](const LV2_Atom_Object& object) {
            const auto it = std::find(kinds.begin(), kinds.end(), object.body.otype);
            const LV2_Atom* data = nullptr;
            lv2_atom_object_get(&object, dataKey, &data, 0);
            if (it == kinds.end() || data == nullptr || data->type != chunk)
                return;
            ++messages;
            if (!remote->receive(static_cast<orvane::lv2ui::MessageKind>(it - kinds.begin()), data + 1,
                                 data->size))
                ++rejected;
        };
    }
    // Puts the window's messages into the next block's control events.
    void flush() {
        for (const auto& [kind, data] : outgoing) {
            LV2_Atom_Forge& f = p.forge();
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_frame_time(&f, 0);
            lv2_atom_forge_object(&f, &frame, 0, kinds[static_cast<std::size_t>(kind)]);
            lv2_atom_forge_key(&f, dataKey);
            lv2_atom_forge_atom(&f, static_cast<std::uint32_t>(data.size()), chunk);
            if (!data.empty())
                lv2_atom_forge_write(&f, data.data(), static_cast<std::uint32_t>(data.size()));
            lv2_atom_forge_pop(&f, &frame);
        }
        outgoing.clear();
    }
    // Runs blocks (with short pauses for the worker and the loader) until `done` or 10 s.
    template <typename Done> bool runUntil(Done done) {
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline;) {
            flush();
            p.run(p.block());
            if (done())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // Runs blocks until the plug-in has been quiet for a second (no message to the window, no work asked
    // for or in hand) or 10 s have passed: what it was still to send has been sent.
    void runUntilQuiet() {
        auto seen = std::make_pair(messages, p.workAsked());
        auto quietSince = std::chrono::steady_clock::now();
        runUntil([&] {
            const auto now = std::chrono::steady_clock::now();
            const auto current = std::make_pair(messages, p.workAsked());
            if (current != seen || p.workDone() != current.second) {
                seen = current;
                quietSince = now;
                return false;
            }
            return now - quietSince >= 1s;
        });
    }
    Plugin& p;
    std::vector<LV2_URID> kinds;
    LV2_URID dataKey, chunk;
    std::unique_ptr<orvane::lv2ui::OrvaneProRemote> remote;
    std::vector<std::pair<orvane::lv2ui::MessageKind, std::vector<std::uint8_t>>> outgoing;
    int messages = 0;
    int rejected = 0;
};

} // namespace

TEST(Lv2Window, TheWholeListCrossesAnEightKilobyteNotifyBufferAndALoadIsAnnounced) {
    PluginOptions small;
    small.notifyBytes = orvane::lv2ui::kMinimumNotifyBytes;
    Plugin p(48000.0, 256, small);
    ASSERT_TRUE(p.ok());
    WindowLink w(p);
    w.remote->hello();
    ASSERT_TRUE(w.runUntil([&] { return w.remote->hasProgramList() && w.remote->hasCurrentProgram(); }));
    EXPECT_EQ(w.rejected, 0);
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    const auto& programs = instance->unit().programLayer()->programs();
    const auto* master = w.remote->GetMasterProgramFilter();
    EXPECT_GT(orvane::lv2ui::WriteProgramPages(programs).size(), 1u); // the list takes several pages
    EXPECT_EQ(w.remote->GetProgramCount(master),
              instance->unit().programLayer()->GetProgramCount(
                  instance->unit().programLayer()->GetMasterProgramFilter()));
    EXPECT_EQ(w.remote->GetCurrentProgramDescriptor().Program.ProgramName,
              instance->unit().programLayer()->GetCurrentProgramDescriptor().Program.ProgramName);
    // A load by row of the window's own list reaches the plug-in by instrument, bank and number.
    const auto wanted = w.remote->GetProgramDescriptor(master, 7);
    w.remote->LoadProgram(master, 7);
    ASSERT_TRUE(w.runUntil([&] { return w.remote->GetCurrentProgramDescriptor().Macro == wanted.Macro; }));
    EXPECT_EQ(instance->unit().programLayer()->GetCurrentProgramDescriptor().Program.ProgramName,
              wanted.Program.ProgramName);
    // Master tune and browser state come back from the plug-in.
    w.remote->setMasterTune(441.0f);
    vesk::uilayer::CategoryTag tag;
    tag.Type = vesk::uilayer::CategoryTag::kTypeCategory;
    tag.Cate = 3;
    tag.IsActive = true;
    w.remote->SetBrowserState(tag);
    ASSERT_TRUE(w.runUntil([&] {
        return instance->unit().programLayer()->getMasterTune() == 441.0f &&
               instance->unit().programLayer()->GetBrowserState().IsSameEntry(tag);
    }));
    // A knob turned in the window arrives as patch:Set and comes back on notify.
    const auto params = w.remote->publicParameters();
    ASSERT_EQ(params.size(), 68u);
    w.remote->setParameterViaUI(params[3].first, params[3].second, 0.25f);
    const LV2_URID key = Plugin::map(
        orvane::lv2::ParameterUri((static_cast<std::uint64_t>(params[3].first) << 16) | params[3].second));
    ASSERT_TRUE(
        w.runUntil([&] { return p.reported.count(key) && std::fabs(p.reported[key] - 0.25f) < 0.02f; }));
    instance->unit().programLayer()->setMasterTune(440.0f);
}

// A window on a plug-in at rest gives its worker nothing to do; a knob that is no public parameter, moved
// in the plug-in, still reaches the window.
TEST(Lv2Window, AWindowAtRestAsksForNoWorkAndAKnobMovedInThePluginStillReachesIt) {
    Plugin p(48000.0, 256);
    ASSERT_TRUE(p.ok());
    WindowLink w(p);
    w.remote->hello();
    ASSERT_TRUE(w.runUntil([&] { return w.remote->hasProgramList() && w.remote->hasCurrentProgram(); }));
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    OrvaneAUv3ProgramLayer* layer = instance->unit().programLayer();
    const auto settle = std::chrono::steady_clock::now() + 1s;
    w.runUntil([&] { return std::chrono::steady_clock::now() > settle; });
    const std::size_t asked = p.schedulingAtWork().size();
    const int messages = w.messages;
    const std::size_t reports = p.reports;
    for (int block = 0; block < 2 * 48000 / 256; ++block) {
        w.flush();
        p.run(256);
        if (block % 8 == 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(p.schedulingAtWork().size(), asked);
    EXPECT_EQ(w.messages, messages);
    EXPECT_EQ(p.reports, reports);

    const auto publicParameters = w.remote->publicParameters();
    std::int32_t type = -1, index = -1;
    for (std::int32_t t = 0; t < kBramelInstrumentCount && type < 0; ++t) {
        const auto count = static_cast<std::int32_t>(OrvaneAUv3KnobTable::KnobList(t).size());
        for (std::int32_t i = 1; i < count && type < 0; ++i) {
            if (std::find(publicParameters.begin(), publicParameters.end(), std::make_pair(t, i)) ==
                publicParameters.end()) {
                type = t;
                index = i;
            }
        }
    }
    ASSERT_GE(type, 0);
    const float before = layer->getParameter(static_cast<BramelInstrumentType>(type), index);
    const float wanted = before < 0.5f ? 1.0f : 0.0f;
    layer->setParameterViaUI(static_cast<BramelInstrumentType>(type), index, wanted);
    EXPECT_TRUE(w.runUntil([&] {
        const float now = layer->getParameter(static_cast<BramelInstrumentType>(type), index);
        return now != before && w.remote->getParameter(type, index) == now;
    }));
}

TEST(Lv2Window, LearningKeepsTheLastValidControllerAndTheWindowSeesIt) {
    Plugin p(48000.0, 256);
    ASSERT_TRUE(p.ok());
    WindowLink w(p);
    w.remote->hello();
    ASSERT_TRUE(w.runUntil([&] { return !w.remote->publicParameters().empty(); }));
    const auto parameter = w.remote->publicParameters()[5];
    const std::int32_t type = parameter.first, index = parameter.second;
    const std::int32_t before = w.remote->getUserCCAssign(type, index);
    w.remote->enterMIDILearnMode(type, index);
    ASSERT_TRUE(w.remote->isMIDILearnMode());
    // The window shows learning at once; the controllers count once the plug-in itself has taken the request.
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    ASSERT_TRUE(w.runUntil([&] { return instance->unit().programLayer()->isMIDILearnMode(); }));
    p.midi(0, {0xB0, 21, 64});
    p.run(256);
    p.midi(0, {0xB0, 22, 64});
    ASSERT_TRUE(w.runUntil([&] { return w.remote->getUserCCAssign(type, index) == 22; }));
    for (std::uint8_t cc : {0, 32, 120}) {
        p.midi(0, {0xB0, cc, 64});
        p.runFor(0.05);
    }
    w.runUntilQuiet(); // nothing more to come; the table stays
    EXPECT_EQ(w.remote->getUserCCAssign(type, index), 22);
    w.remote->exitMIDILearnMode();
    if (before >= 0)
        w.remote->setUserCCAssign(type, index, static_cast<std::uint8_t>(before));
    else
        w.remote->clearUserCCAssign(type, index);
    EXPECT_TRUE(w.runUntil([&] { return !w.remote->isMIDILearnMode(); }));
}

TEST(Lv2Window, TwoInstancesInOneProcessEachAnnounceOnlyTheirOwnProgramChanges) {
    Plugin a(48000.0, 256), b(48000.0, 256);
    ASSERT_TRUE(a.ok() && b.ok());
    WindowLink wa(a), wb(b);
    wa.remote->hello();
    wb.remote->hello();
    ASSERT_TRUE(wa.runUntil([&] { return wa.remote->hasProgramList(); }));
    ASSERT_TRUE(wb.runUntil([&] { return wb.remote->hasProgramList(); }));
    const auto bBefore = wb.remote->GetCurrentProgramDescriptor();
    const auto* master = wa.remote->GetMasterProgramFilter();
    std::int32_t row = 0;
    while (wa.remote->GetProgramDescriptor(master, row).Macro.Instrument == bBefore.Macro.Instrument)
        ++row;
    const auto wanted = wa.remote->GetProgramDescriptor(master, row);
    int bAnnouncements = 0;
    orvane::platform::ui::NotificationObservers watch(wb.remote->center());
    watch.add(OrvaneAUv3ExtensionNotificationProgramDidChange, [&](const auto&) { ++bAnnouncements; });
    wa.remote->LoadProgram(master, row);
    ASSERT_TRUE(wa.runUntil([&] {
        b.run(256);
        return wa.remote->GetCurrentProgramDescriptor().Macro == wanted.Macro;
    }));
    b.runFor(0.3);
    EXPECT_EQ(bAnnouncements, 0);
    EXPECT_EQ(wb.remote->GetCurrentProgramDescriptor().Macro, bBefore.Macro);
}

// The master-effect and synthesizer panels over the real plug-in: a modulation type picked in the panel
// travels as a knob message, comes back as a knob notice, and only then brings its default edits; the
// pitch wheel reaches the synthesizer, whose status value follows, and returns it to the centre.
TEST(Lv2Window, APickedEffectTypeBringsItsDefaultsAfterTheRoundTripAndThePitchWheelReachesTheSynthesizer) {
    orvane::testing::UiTestClock clock;
    Plugin p(48000.0, 256);
    ASSERT_TRUE(p.ok());
    WindowLink w(p);
    w.remote->hello();
    ASSERT_TRUE(w.runUntil([&] {
        return w.remote->hasProgramList() && w.remote->hasCurrentProgram() &&
               !w.remote->publicParameters().empty();
    }));
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    OrvaneAUv3ProgramLayer& layer = *instance->unit().programLayer();
    const std::int32_t type = w.remote->GetCurrentProgramDescriptor().Macro.Instrument;
    const auto bt = static_cast<BramelInstrumentType>(type);
    const std::int32_t offset =
        orvane::lv2ui::OrvaneAUMasterEffectViewController::retrieveEffectParameterOffset(type);
    ASSERT_GE(offset, 0);
    auto fx = std::make_shared<orvane::lv2ui::OrvaneAUMasterEffectViewController>(w.remote.get());
    fx->view();
    fx->viewWillAppear(false);
    const float tube = 16.0f / 45.0f;
    if (std::fabs(layer.getParameter(bt, offset) - tube) < 0.01f) {
        fx->setModFxType(0);
        ASSERT_TRUE(w.runUntil([&] { return layer.getParameter(bt, offset) < 0.01f; }));
    }
    fx->setModFxType(12); // "Tube Drive"
    EXPECT_TRUE(w.runUntil([&] {
        return std::fabs(layer.getParameter(bt, offset) - tube) < 0.01f &&
               std::fabs(layer.getParameter(bt, offset + 1) - 64.0f / 127) < 0.005f &&
               std::fabs(layer.getParameter(bt, offset + 2) - 100.0f / 127) < 0.005f;
    })) << layer.getParameter(bt, offset)
        << " " << layer.getParameter(bt, offset + 1) << " " << layer.getParameter(bt, offset + 2);
    EXPECT_EQ(fx->modFxButton()->currentTitle(), "TUBE DRIVE");
    fx->viewWillDisappear(false);

    // The synthesizer: its panel subscribes to the status values while it shows.
    const auto* master = w.remote->GetMasterProgramFilter();
    const std::int32_t synth = w.remote->FindProgram(
        master, [](const vesk::uilayer::TotalDescriptor& d) { return d.Macro.Instrument == 5; });
    ASSERT_GE(synth, 0);
    w.remote->LoadProgram(master, synth);
    ASSERT_TRUE(w.runUntil([&] { return w.remote->GetCurrentProgramDescriptor().Macro.Instrument == 5; }));
    auto va = std::make_shared<orvane::lv2ui::OrvaneAUFlatVAViewController>();
    va->setEngine(w.remote.get());
    va->view();
    va->viewWillAppear(false);
    va->pitchBendKnob()->setValue(1.0f);
    va->pitchBendKnobValueChanged();
    EXPECT_TRUE(w.runUntil([&] { return w.remote->getStatus(5, 3) > 0.99f; })) << w.remote->getStatus(5, 3);
    clock.advance(1.0 / 30.0);
    EXPECT_GT(va->pitchBendKnob()->value(), 0.99f);
    va->pitchBendKnobTouchUp();
    EXPECT_TRUE(w.runUntil([&] { return std::fabs(w.remote->getStatus(5, 3) - 0.5f) < 0.001f; }))
        << w.remote->getStatus(5, 3);
    clock.advance(1.0 / 30.0);
    EXPECT_NEAR(va->pitchBendKnob()->value(), 0.5f, 0.001f);
    va->viewWillDisappear(false);
}

// A host's output buffer may end where the frames it asked for end (a short cycle at the start of an
// export, a split cycle around a transport change): a run writes those frames and not one after them, at
// any rate, for runs of every length, real time and free-wheeling, with notes and a transport start.
TEST(Lv2Play, ARunWritesNoFramePastTheOnesAskedFor) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const int preset : {0, 45}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz, preset " + std::to_string(preset));
            Plugin p(rate, 4096);
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(applyPreset(p, preset));
            std::uint32_t seed = 12345;
            const auto nextLength = [&] {
                seed = seed * 1664525u + 1013904223u;
                const std::uint32_t pick = seed >> 24;
                return pick < 64 ? 1 + (seed >> 8) % 4096 : pick < 128 ? 1 + (seed >> 8) % 64 : 1024u;
            };
            for (int i = 0; i < 400; ++i) {
                if (i == 100) {
                    p.setFreeWheeling(true);
                    transport(p, 0.0f);
                }
                if (i == 120) {
                    transport(p, 1.0f);
                }
                if (i % 10 == 0) {
                    p.midi(0, {0x90, static_cast<std::uint8_t>(48 + i % 24), 100});
                }
                p.run(nextLength());
            }
            EXPECT_EQ(p.framesWrittenPastTheRun, 0u);
        }
    }
}
