// Helpers of the program bundle and file operation tests: a hosted limiter with a rich program state
// (controls over every parameter, two factory programs, a user program, expressions, blacklist,
// enabled flag and controller values) and the checks that compare two such states.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/AudioIO.h"
#include "app/hosting/MasteringLimiter.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/PluginFileOperations.h"
#include "core/macro/MacroChunk.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "tests/support/TemporaryDirectory.h"

namespace orvane::testsupport {

// Every root folder of the app (container, both bundles, Documents, Library, runtime folder) plus a
// folder "outside" in one temporary folder for the whole test program, named in the environment. The
// app-group container is found once per process and keeps the root it found first, so every test of
// a program that reaches the container (directly, or through the app's start-up) must use these
// folders: the first call decides, later calls return the same folder.
inline const std::filesystem::path& appRoots() {
    static const orvane::testing::TemporaryDirectory temp;
    static const bool named = [] {
        const std::pair<const char*, const char*> variables[] = {
            {"ORVANE_APP_GROUP_DIR", "group"},
            {"ORVANE_BUNDLE_DIR", "bundle"},
            {"ORVANE_EXTENSION_BUNDLE_DIR", "appex"},
            {"ORVANE_DOCUMENTS_DIR", "docs"},
            {"ORVANE_LIBRARY_DIR", "library"},
            {"ORVANE_TMPDIR", "tmp"},
            // The user-defaults files too: test programs run side by side and would share them.
            {"ORVANE_CONFIG_DIR", "config"}};
        for (const auto& [name, folder] : variables) {
            ::setenv(name, (temp.path() / folder).string().c_str(), 1);
        }
        return true;
    }();
    (void)named;
    return temp.path();
}

// The folders of appRoots(); each test starts from empty folders.
class AppRootsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { appRoots(); }
    static void TearDownTestSuite() {}
    void SetUp() override {
        for (const char* folder :
             {"group", "bundle", "appex", "docs", "library", "tmp", "config", "outside"}) {
            std::filesystem::remove_all(appRoots() / folder);
            std::filesystem::create_directories(appRoots() / folder);
        }
        ASSERT_NE(OrvanePCMFileManager::sharedOrvaneContainer(), nullptr);
    }
    static std::filesystem::path Root(const char* folder) { return appRoots() / folder; }
};

// The app's audio output as the file operations see it (no sound card here; the real output's own
// tests run it on JACK and the offline device).
class RecordingOutput final : public vesk::morv::AudioIO {
public:
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    void activate() override {}
    void deactivate() override {}
    void start() override {
        running = true;
        ++starts;
    }
    int stop() override {
        running = false;
        ++stops;
        return 0;
    }
    bool isRunning() const override { return running; }
    std::int64_t getLatency() const override { return 0; }

    bool running = true;
    int starts = 0;
    int stops = 0;
};

using Limiter = vesk::effect::PluginEffect<vesk::effect::MasteringLimiter>;

inline std::unique_ptr<vesk::morv::AppPluginComponent> makeLimiterComponent() {
    return vesk::morv::makePluginComponent("MasterLimiter", std::make_unique<Limiter>());
}

// Sets the controller's current program name and creator (as a loaded program would).
inline void setProgramText(vesk::morv::MacroController<vesk::morv::Generator<float>>& controller,
                           const std::string& name, const std::string& creator) {
    const std::string text = name + creator;
    controller.setProgramState(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0, 0,
                               static_cast<std::uint32_t>(name.size()),
                               static_cast<std::uint32_t>(creator.size()));
}

// A limiter whose every part of the program state differs from a fresh one.
inline std::unique_ptr<vesk::morv::AppPluginComponent> makeRichLimiter() {
    auto component = makeLimiterComponent();
    vesk::morv::PluginFileOperations(nullptr, {}).initializeMacroProgram(*component, true);
    auto& controller = *component->plugin->macroController;
    const auto controls = static_cast<std::uint32_t>(controller.getNumControls());
    controller.getBank(0).resizePrograms(controls);
    controller.getBank(1).resizePrograms(controls);
    const float first[] = {0.1f, 0.9f, 0.3f, 0.5f, 0.25f};
    const float second[] = {0.8f, 0.2f, 0.7f, 0.125f, 0.6f};
    controller.applyValues(first, 5);
    setProgramText(controller, "Warm", "Tester");
    controller.getBank(0).addProgram();
    controller.applyValues(second, 5);
    setProgramText(controller, "Bright", "Tester");
    controller.getBank(0).addProgram();
    controller.getBank(1).addProgram();
    controller.setCurrentProgramLocation(1, 0);
    controller.getControl(1).setExpressions({"x * 2", "1 - x"});
    controller.getControl(3).setExpressions({"x"});
    controller.automationBlacklist() = {4, 1};
    component->plugin->enabled.store(true);
    component->controller->setControllerValue("oct_range", vesk::morv::any(3));
    component->controller->setControllerValue("key_bottom", vesk::morv::any(48));
    return component;
}

inline std::vector<std::uint8_t> pluginChunkOf(vesk::morv::AppPluginComponent& component) {
    void* data = nullptr;
    std::uint32_t size = 0;
    component.plugin->generator->getChunk(&data, &size);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(data),
                                    static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    return bytes;
}

// Every part of the program state a bundle carries is the same in both components.
inline void expectSameProgramState(vesk::morv::AppPluginComponent& expected,
                                   vesk::morv::AppPluginComponent& actual) {
    auto& a = *expected.plugin->macroController;
    auto& b = *actual.plugin->macroController;
    // The macro chunk holds controls, curves, factory bank, values, name, creator, time and selection.
    EXPECT_EQ(vesk::morv::writeMacroChunk(a), vesk::morv::writeMacroChunk(b));
    ASSERT_EQ(a.getNumControls(), b.getNumControls());
    for (std::size_t i = 0; i < a.getNumControls(); ++i) {
        EXPECT_EQ(a.getControl(i).getExpressions(), b.getControl(i).getExpressions()) << "control " << i;
        EXPECT_EQ(a.getControl(i).getName(), b.getControl(i).getName()) << "control " << i;
    }
    EXPECT_EQ(a.getProgramName(), b.getProgramName());
    EXPECT_EQ(a.getProgramCreator(), b.getProgramCreator());
    EXPECT_EQ(a.automationBlacklist(), b.automationBlacklist());
    EXPECT_EQ(expected.plugin->enabled.load(), actual.plugin->enabled.load());
    EXPECT_EQ(pluginChunkOf(expected), pluginChunkOf(actual));
    for (const char* key : vesk::morv::PXMockController::kKeys) {
        ASSERT_EQ(expected.controller->hasControllerValue(key), actual.controller->hasControllerValue(key))
            << key;
        if (expected.controller->hasControllerValue(key)) {
            EXPECT_EQ(*expected.controller->getControllerValue(key).get<int>(),
                      *actual.controller->getControllerValue(key).get<int>())
                << key;
        }
    }
}

} // namespace orvane::testsupport
