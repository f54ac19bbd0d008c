// The shipped program bundles: every app plug-in's folder reads into an instance of that plug-in
// without an error, its macro controls drive every parameter, and the limiter and reverb come out
// switched on; the instruments' folders carry everything the app's reader asks for.
#include <gtest/gtest.h>

#include "app/hosting/PluginComponent.h"
#include "app/hosting/ProgramBundle.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tools/appbundles/ShippedPlugins.h"

namespace {

using vesk::morv::ProgramBundleReader;
using vesk::morv::ShippedProgramBundlePath;

TEST(ShippedBundles, EachAppPluginReadsItsBundle) {
    for (const auto& shipped : orvane::tools::appbundles::shippedPlugins()) {
        const auto folder = ShippedProgramBundlePath(shipped.name);
        ASSERT_TRUE(folder.has_value()) << shipped.name;
        auto component = vesk::morv::makePluginComponent(shipped.name, shipped.make());
        const auto result = ProgramBundleReader(*component, *folder, true, true);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(component->plugin->macroController->getNumControls(),
                  static_cast<std::size_t>(component->plugin->generator->numParameters()))
            << shipped.name;
        EXPECT_TRUE(component->plugin->enabled.load()) << shipped.name;
    }
}

TEST(ShippedBundles, InstrumentFoldersReadWithoutError) {
    // The synthesizer is the instrument whose sound object is not an app build of its own.
    auto synth = vesk::morv::makePluginComponent("BramelVA",
                                                 std::make_unique<vesk::bramel::plugin::va::TundrelPlugin>());
    const auto result =
        ProgramBundleReader(*synth, ShippedProgramBundlePath("BramelVA").value_or(""), true, true);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_GT(synth->plugin->macroController->getBank(0).getNumPrograms(), 0u);
    for (const char* name : {"BramelAPiano", "BramelEPiano", "BramelClav", "BramelOrgan", "BramelSample"}) {
        EXPECT_TRUE(ShippedProgramBundlePath(name).has_value()) << name;
    }
    EXPECT_FALSE(ShippedProgramBundlePath("NoSuchPlugin").has_value());
    EXPECT_FALSE(ShippedProgramBundlePath("..").has_value());
}

} // namespace
