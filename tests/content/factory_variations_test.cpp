// The factory variations through the program layers that load them: the plug-in's layer (in the
// offline host, as a host runs the plug-in) lists every instrument's variations, finds every program's
// variation and plays each variation over a program of its instrument in tune; the app's layer, asked
// by the assignable control layer for the clav's four pickup settings, loads four different variations,
// and the four sound different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/TrackUILayer.h"
#include "app/midi/BramelAssignableControlLayer.h"
#include "core/program/BramelInstrumentType.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "tests/app/hosting/ProgramLayerTestSupport.h"
#include "tests/extension/audiounit/UnitRig.h"
#include "tools/demo/AudioMeasure.h"
#include "tools/demo/InstrumentRig.h"
#include "tools/factory/FactoryDesign.h"
#include "tools/prorender/OfflineHost.h"

namespace {

using orvane::tools::prorender::HostOptions;
using orvane::tools::prorender::OfflineHost;
using orvane::tools::prorender::Score;
using orvane::tools::prorender::ScoreEvent;
using vesk::uilayer::TotalDescriptor;

// This runs during static initialization, before any test starts. googletest takes ownership of
// the environment and deletes it itself, so nothing here may free it; the constant only gives the
// registration call a place to run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new unittest::UnitEnvironment);

constexpr double kMiddleCHz = 261.6255653005986;
// Five cents is a factor of about 1.0029, so a middle C may be off by roughly 0.76 Hz either way.
constexpr double kMaxCents = 5.0;
constexpr double kHeldSeconds = 1.2;
// The pitch is measured from here on, which keeps the note's onset out of the measurement.
constexpr double kSustainFromSeconds = 0.1;
constexpr float kMinRms = 1e-3f;
// The first letter gives the C flag and the second the A flag. The order matters, since
// variations, values and renders are all indexed in step with this array.
const char* const kPickupCodes[] = {"CA", "CB", "DA", "DB"};

// Built on the first call and kept for the whole run, so references into it, like the test's spec,
// stay valid.
const std::vector<orvane::tools::factory::InstrumentSpec>& design() {
    static const auto instruments = orvane::tools::factory::FactoryInstruments();
    return instruments;
}

// Averages the two channels. The left channel sets the length, so the right one must be at least
// as long.
std::vector<float> mid(const orvane::tools::prorender::Take& take) {
    std::vector<float> m(take.left.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        m[i] = 0.5f * (take.left[i] + take.right[i]);
    }
    return m;
}

// The single event sits at time 0, so a 0x90 score starts middle C with the first rendered frame
// and a 0x80 score releases it there.
Score note(std::uint8_t status, std::uint8_t velocity) {
    Score s;
    s.events.push_back(ScoreEvent{0.0, ScoreEvent::Kind::Midi, {status, 60, velocity}, 3, 0, 0.0f});
    return s;
}

TEST(FactoryVariationLoads, ThePluginLayerListsEveryVariationAndPlaysEachInTune) {
#ifdef ORVANE_SANITIZER_BUILD
    // Under the sanitizers only variations 0, 4, 8 and so on are played; the name checks still
    // cover the whole list.
    const std::int32_t stride = 4;
#else
    const std::int32_t stride = 1;
#endif
    OfflineHost host(HostOptions{});
    auto* layer = host.unit().programLayer();
    ASSERT_NE(layer, nullptr);
    const auto* master = layer->GetMasterProgramFilter();
    const auto frames = static_cast<std::uint64_t>(kHeldSeconds * host.options().sampleRate);
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        // The instrument type doubles as the index into the design, so both must keep the same
        // order. at() throws if the design has fewer instruments than the enumeration.
        const auto& spec = design().at(static_cast<std::size_t>(type));
        SCOPED_TRACE(spec.folder);
        const auto* filter = layer->GetVariationProgramFilter(static_cast<BramelInstrumentType>(type));
        ASSERT_NE(filter, nullptr);
        // Sets make the comparison independent of list order; a name that occurs twice counts
        // once.
        std::set<std::string> listed, designed;
        for (std::int32_t i = 0; i < layer->GetProgramCount(filter); ++i) {
            listed.insert(layer->GetProgramDescriptor(filter, i).Program.VariationName);
        }
        for (const auto& v : spec.variations) {
            designed.insert(v.name);
        }
        EXPECT_EQ(listed, designed);
        for (const auto& program : spec.programs) {
            EXPECT_TRUE(listed.count(program.variation)) << program.name << " over " << program.variation;
        }
        // A program of the instrument first; each variation then loads over it.
        const std::int32_t first = layer->FindProgram(
            master, [type](const TotalDescriptor& d) { return d.Macro.Instrument == type; });
        // A negative index means that the instrument has no program in the master list. The test
        // stops here because the index is used as a preset number next.
        ASSERT_GE(first, 0);
        std::string error;
        ASSERT_TRUE(host.selectPresetNumber(first, error)) << error;
        for (std::int32_t i = 0; i < layer->GetProgramCount(filter); i += stride) {
            const std::string name = layer->GetProgramDescriptor(filter, i).Program.VariationName;
            SCOPED_TRACE(name);
            // The load has to settle before the current name is read or a note is rendered.
            layer->LoadProgram(filter, i);
            ASSERT_TRUE(host.settle(error)) << error;
            // Without this check a load that did nothing would go unnoticed, as the variation
            // loaded before it would also play in tune.
            EXPECT_EQ(layer->GetCurrentProgramDescriptor().Program.VariationName, name);
            const std::vector<float> played = mid(host.render(note(0x90, 100), frames));
            // The output is discarded; this short render only delivers the note-off, so that the
            // key is not still held when the next variation loads.
            host.render(note(0x80, 0), 64);
            // Fatal, because a NaN or infinity would make the level and pitch figures below
            // meaningless.
            ASSERT_TRUE(orvane::tools::demo::AllFinite(played));
            EXPECT_GT(orvane::tools::demo::Rms(played), kMinRms);
            const double hz = orvane::tools::demo::MeasureHz(
                played, static_cast<std::size_t>(kSustainFromSeconds * host.options().sampleRate), kMiddleCHz,
                host.options().sampleRate);
            EXPECT_NEAR(orvane::tools::demo::Cents(hz, kMiddleCHz), 0.0, kMaxCents) << hz << " Hz";
        }
    }
}

// The app's program layer over the shipped clav: a factory program, then each pickup setting as the
// assignable control layer loads it. Returns the macro-control values each setting leaves.
std::vector<std::vector<float>> pickupValues(std::vector<std::string>& variations) {
    vesk::morv::PXPindleFactory factory;
    vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(factory);
    const BramelInstrumentType clav = BramelInstrumentClav;
    std::unique_ptr<vesk::morv::AppPluginComponent> component =
        factory.create(kBramelInstrumentFolders[clav]);
    // The ASSERT macros need a function returning void, so the failure is recorded here and the
    // empty result then trips the caller's size check.
    if (component == nullptr) {
        ADD_FAILURE() << "no clav plug-in";
        return {};
    }
    const auto& knobs = OrvaneAUv3KnobTable::KnobList(clav);
    const auto& assigns = OrvaneAUv3KnobTable::DspAssigns(clav);
    // The component, back end, UI layer and engine are handed on as raw pointers. They are
    // declared before the program layer, so they are destroyed after it.
    vesk::uilayer::BramelTrackUILayer backend(component->plugin.get(), knobs, assigns);
    vesk::dspif::TrackUILayer uiLayer(knobs);
    uiLayer.SetBackend(&backend);
    orvane::testsupport::RecordingEngine engine;
    using Layer = vesk::uilayer::BramelProgramLayer;
    Layer layer(Layer::TrackKeyMap{{clav, "clav"}}, Layer::ComponentMap{{clav, component.get()}},
                Layer::UILayerMap{{clav, &uiLayer}}, Layer::BackendMap{{clav, &backend}},
                Layer::KnobMap{{clav, knobs}}, Layer::AssignMap{{clav, assigns}}, 0, &engine, nullptr);
    auto& plugin = *component->plugin;
    // The render thread's part of a load: the queued program change runs in the macro controller.
    const auto render = [&plugin] {
        // Drains the ring until peek returns null. The message is read in place, so it is popped
        // only after its numbers have been used.
        while (const vesk::morv::MidiMessage* message = plugin.midiRing->peek()) {
            plugin.macroController->loadProgram(message->getProgramChangeNumber(),
                                                message->getProgramBankNumber());
            plugin.midiRing->pop();
        }
    };
    layer.LoadProgram(layer.GetPluginFactoryProgramFilter(clav), 0);
    render();
    std::vector<std::vector<float>> values;
    for (const char* code : kPickupCodes) {
        // "CB" gives pickupC true and pickupA false, "DA" the reverse. The call below takes the A
        // flag first, opposite to the order of the letters.
        const bool pickupC = code[0] == 'C', pickupA = code[1] == 'A';
        vesk::uilayer::BramelAssignableControlLayer::LoadClavVariation(&layer, pickupA, pickupC);
        // The load only queues a program change, so without this the controls read below would
        // still hold the previous setting's values.
        render();
        variations.push_back(layer.GetCurrentProgramDescriptor().Program.VariationName);
        std::vector<float> v;
        for (std::size_t i = 0; i < plugin.macroController->getNumControls(); ++i) {
            v.push_back(plugin.macroController->getControl(i).getValue());
        }
        values.push_back(std::move(v));
    }
    return values;
}

TEST(FactoryVariationLoads, TheClavPickupSwitchesLoadFourVariationsThatSoundDifferent) {
    std::vector<std::string> variations;
    const auto values = pickupValues(variations);
    // Guards the indexing below, and ends the test when the clav could not be created.
    ASSERT_EQ(values.size(), std::size(kPickupCodes));
    for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_NE(variations[k].find(kPickupCodes[k]), std::string::npos) << variations[k];
        // Comparing each setting with the earlier ones covers every pair once, six for four
        // settings. One differing control is enough to pass.
        for (std::size_t j = 0; j < k; ++j) {
            EXPECT_NE(values[k], values[j]) << kPickupCodes[k] << " and " << kPickupCodes[j];
        }
    }
    // Each setting's values played on the plug-in's clav processor: a held middle C.
    orvane::tools::demo::InstrumentRig rig(std::getenv("ORVANE_BUNDLE_DIR") != nullptr
                                               ? std::filesystem::path(std::getenv("ORVANE_BUNDLE_DIR"))
                                               : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR),
                                           kBramelInstrumentFolders[BramelInstrumentClav]);
    rig.LoadProgram(0);
    const auto frames = static_cast<std::size_t>(kHeldSeconds * orvane::tools::demo::kDemoSampleRate);
    std::vector<std::vector<float>> renders;
    for (const auto& v : values) {
        // Replaces the control values left by the previous setting; the rig then settles before
        // the key goes down.
        rig.Controller().applyValues(v.data(), v.size());
        std::vector<float> left(frames), right(frames);
        rig.Settle();
        rig.Midi(0x90, 60, 100);
        rig.Render(left.data(), right.data(), frames);
        rig.Midi(0x80, 60, 0);
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = 0.5f * (left[i] + right[i]);
        }
        EXPECT_GT(orvane::tools::demo::Rms(left), kMinRms);
        renders.push_back(std::move(left));
        // Renders the released note's tail away so that it does not ring into the next setting's
        // take. The right buffer is reused as scratch, so a take must be at least kSettleFrames
        // long.
        std::vector<float> tail(orvane::tools::demo::InstrumentRig::kSettleFrames);
        rig.Render(tail.data(), right.data(), tail.size());
    }
    // Two renders differ by more than a tenth of their level.
    for (std::size_t k = 0; k < renders.size(); ++k) {
        for (std::size_t j = 0; j < k; ++j) {
            std::vector<float> difference(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                difference[i] = renders[k][i] - renders[j][i];
            }
            // Subtracting sample by sample works because every take starts with its note-on. If
            // the earlier render has an RMS of 0.2, the difference must exceed 0.02; identical
            // renders give 0.
            EXPECT_GT(orvane::tools::demo::Rms(difference), 0.1f * orvane::tools::demo::Rms(renders[j]))
                << kPickupCodes[k] << " and " << kPickupCodes[j];
        }
    }
}

} // namespace
