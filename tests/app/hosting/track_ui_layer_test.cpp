// Track UI layers and the app's backend over an instrument's macro controls.
#include <gtest/gtest.h>

#include "tests/app/hosting/ProgramLayerTestSupport.h"

using orvane::testsupport::makeInstrument;
using orvane::testsupport::RecordingGenerator;
using orvane::testsupport::testAssigns;
using orvane::testsupport::testKnobs;
using vesk::dspif::TrackUILayer;
using vesk::dspif::UIKnobInfo;
using vesk::uilayer::BramelTrackUILayer;

namespace {

// An instrument with its backend and layer. The backend is built from component->plugin, so
// component has to be declared first; members go in reverse order, so the layer is destroyed
// before the backend it was given, and the backend before the component.
struct Backed {
    Backed()
        : component(makeInstrument("BramelClav")),
          backend(component->plugin.get(), testKnobs(), testAssigns()), layer(testKnobs()) {
        layer.SetBackend(&backend);
        // The observer keeps this, so a Backed must stay where it was built: in a copy or a moved
        // object the notices would still be counted in the old one.
        component->plugin->macroController->setChangeObserver([this] { ++notices; });
    }
    RecordingGenerator& generator() {
        // The cast is unchecked and relies on makeInstrument giving the plugin a
        // RecordingGenerator.
        return static_cast<RecordingGenerator&>(*component->plugin->generator);
    }
    float control(std::size_t i) { return component->plugin->macroController->getControl(i).getValue(); }

    std::unique_ptr<vesk::morv::AppPluginComponent> component;
    BramelTrackUILayer backend;
    TrackUILayer layer;
    int notices = 0;
};

} // namespace

TEST(TrackUILayer, WithoutBackendReadsZeroAndIgnoresWrites) {
    TrackUILayer layer(testKnobs());
    EXPECT_EQ(layer.GetKnobCount(), 4);
    EXPECT_EQ(layer.GetKnobInfo(1).name, "Drive");
    // With four knobs the valid indices are 0 to 3; -1 and 4 are the nearest ones outside and give
    // an empty info.
    EXPECT_EQ(layer.GetKnobInfo(-1), UIKnobInfo{});
    EXPECT_EQ(layer.GetKnobInfo(4), UIKnobInfo{});
    layer.SetParameter(0, 0.5f);
    layer.ResetParameters();
    EXPECT_EQ(layer.GetParameter(0), 0.0f);
    EXPECT_EQ(layer.GetRealtimeControl(3), 0.0f);

    vesk::dspif::TrackUILayerTable table;
    TrackUILayer* first = vesk::dspif::GetOrCreateTrackUILayer(table, "BramelClav");
    // The table keeps one layer per name, so a second request returns the same pointer. A layer
    // made this way starts without knobs or backend.
    EXPECT_EQ(vesk::dspif::GetOrCreateTrackUILayer(table, "BramelClav"), first);
    EXPECT_NE(vesk::dspif::GetOrCreateTrackUILayer(table, "BramelOrgan"), first);
    EXPECT_EQ(first->GetKnobCount(), 0);
    EXPECT_EQ(first->backend(), nullptr);
}

// One write is followed through each stage: the macro control's value and saved value, the
// generator's parameter, then the value read back through the layer.
TEST(TrackUILayer, KnobWritesGoThroughTheCurvesIntoTheGenerator) {
    Backed b;
    b.layer.SetParameter(0, 0.3f);
    EXPECT_FLOAT_EQ(b.control(0), 0.3f);
    EXPECT_FLOAT_EQ(b.component->plugin->macroController->getControl(0).getSavedValue(), 0.3f);
    EXPECT_FLOAT_EQ(b.generator().getParameter(0), 0.3f);
    EXPECT_FLOAT_EQ(b.layer.GetParameter(0), 0.3f);
    EXPECT_EQ(b.notices, 1);

    // A fixed knob and a knob without control read 0 and write nothing, but still notify.
    b.component->plugin->macroController->getControl(2).applyValue(0.9f);
    b.layer.SetParameter(2, 0.1f);
    b.layer.SetParameter(3, 0.1f);
    EXPECT_EQ(b.layer.GetParameter(2), 0.0f);
    EXPECT_EQ(b.layer.GetParameter(3), 0.0f);
    EXPECT_FLOAT_EQ(b.control(2), 0.9f);
    // One notice from the first write and one for each of the last two writes give 3; the
    // applyValue on control 2 raised none.
    EXPECT_EQ(b.notices, 3);

    // Direct writes by control index; a negative index is ignored (and notified).
    b.layer.SetParameterDirect(5, 0.65f);
    EXPECT_FLOAT_EQ(b.generator().getParameter(5), 0.65f);
    EXPECT_FLOAT_EQ(b.backend.GetParameterDirect(5), 0.65f);
    b.layer.SetParameterDirect(-1, 0.5f);
    b.layer.SetParameterDirect(TrackUILayer::kPitchBendControl, 0.5f); // beyond the controls
    // The three direct writes bring the count from 3 to 6, including the two that reach no
    // control.
    EXPECT_EQ(b.notices, 6);

    EXPECT_FLOAT_EQ(b.layer.GetRealtimeControl(TrackUILayer::kRealtimeModulationWheel), 0.4f);
    EXPECT_EQ(b.backend.GetName(), "----");
}

TEST(TrackUILayer, ResetWritesEveryInitialValueInOrder) {
    Backed b;
    b.layer.ResetParameters();
    EXPECT_FLOAT_EQ(b.control(0), 0.5f);
    EXPECT_FLOAT_EQ(b.control(1), 0.25f);
    EXPECT_EQ(b.control(2), 0.0f); // fixed
    EXPECT_EQ(b.notices, 4);       // one per knob
}
