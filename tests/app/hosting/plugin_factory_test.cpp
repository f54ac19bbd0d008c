// The plug-in factory: the registry's names, types and order, creation by name, the shipped bundle and
// the user's program file read into the user bank, and the upload of the sample-based instruments'
// user files to the extension's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/AppTundrelPlugin.h"
#include "app/hosting/OrvaneAUv3ExtensionCompanion.h"
#include "app/hosting/PXPindleCreators.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/ProgramBundle.h"
#include "app/hosting/VOApplicationPaths.h"
#include "core/macro/MacroProgramFile.h"
#include "platform/foundation/FoundationConstants.h"
#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace fs = std::filesystem;
using vesk::morv::AppPluginComponent;
using vesk::morv::PXPindleFactory;
using vesk::morv::PXPindleFactoryBuilder;

namespace {

constexpr std::size_t kMiscEnabledOffset = 8; // the low byte of the enabled word (little-endian)

const std::vector<std::string> kInstruments = {"BramelAPiano", "BramelEPiano", "BramelClav",
                                               "BramelOrgan",  "BramelSample", "BramelVA"};

// Every test gets its own Library and app-group folders.
class PluginFactoryTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: temp_ has to come first because the two
    // environment overrides take their paths from it. The factory is filled in the body, when both
    // overrides are in place.
    PluginFactoryTest()
        : library_(orvane::platform::foundation::kEnvLibraryDir, (temp_ / "Library").string()),
          group_(orvane::platform::foundation::kEnvAppGroupDir, (temp_ / "group").string()) {
        PXPindleFactoryBuilder::preparePindleFactory(factory);
    }

    orvane::testing::TemporaryDirectory temp_;
    orvane::testing::ScopedEnvironment library_;
    orvane::testing::ScopedEnvironment group_;
    PXPindleFactory factory;
};

TEST_F(PluginFactoryTest, KeysAreTheElevenNamesSortedWithoutRegardToCase) {
    EXPECT_EQ(factory.count(), 11u);
    const std::vector<std::string> expected = {"BramelAPiano", "BramelClav", "BramelEPiano", "BramelOrgan",
                                               "BramelSample", "BramelVA",   "Bypass",       "ChannelStrip",
                                               "GenericMixer", "HallReverb", "MasterLimiter"};
    EXPECT_EQ(factory.keys(), expected);
    // A lower-case name sorts among the others by its letters, not before or after every capital.
    factory.submitCreator(std::make_shared<vesk::morv::PXPindleEffectCreator>(), "bypasz");
    const auto keys = factory.keys();
    // "bypasz" differs from "Bypass" in its last letter, and z comes after s, so it lands directly
    // behind index 6. A missing key would make the difference 12, so the check covers that too.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "bypasz") - keys.begin(), 7);
}

TEST_F(PluginFactoryTest, TypesAndReplacement) {
    struct Case {
        const char* name;
        std::int32_t type;
    };
    // 0 stands for an instrument, 1 for an effect and 2 for a mixer. An unregistered name also
    // answers 0, so the type can't tell whether a name exists; create() can, by answering null.
    for (const Case c :
         {Case{"GenericMixer", 2}, Case{"ChannelStrip", 1}, Case{"MasterLimiter", 1}, Case{"HallReverb", 1},
          Case{"Bypass", 1}, Case{"BramelAPiano", 0}, Case{"BramelVA", 0}, Case{"Unknown", 0}}) {
        EXPECT_EQ(factory.typeForKey(c.name), c.type) << c.name;
    }
    // A second creator under a registered name replaces the first.
    factory.submitCreator(std::make_shared<vesk::morv::PXPindleMixerCreator>(), "Bypass");
    // The count shows that no second entry was added, and the type moves from 1 to 2 with the new
    // creator.
    EXPECT_EQ(factory.count(), 11u);
    EXPECT_EQ(factory.typeForKey("Bypass"), 2);
}

TEST_F(PluginFactoryTest, CreatesByNameAndAnswersNullForUnknownNames) {
    EXPECT_EQ(factory.create("Unknown"), nullptr);
    // Asked directly, the effect creator answers null for HallReverb, although the factory makes
    // that plug-in in the loop below.
    EXPECT_EQ(vesk::morv::PXPindleEffectCreator().createWithTitle("HallReverb"), nullptr);

    const auto bypass = factory.create("Bypass");
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->plugin->name, "Bypass");
    // The cast is unchecked and relies on Bypass being given the mock edit interface. That
    // interface has to point back to the very component that holds it.
    EXPECT_EQ(static_cast<vesk::morv::MockEditInterface&>(*bypass->editInterface).attachedComponent(),
              bypass.get());
    orvane::testsupport::StereoBlock block;
    std::fill(block.inL.begin(), block.inL.end(), 0.25f);
    bypass->plugin->generator->process2(block.frames(64));
    // This is the last of the 64 frames, compared exactly: Bypass passes the sample on unchanged.
    EXPECT_EQ(block.outL[63], 0.25f);

    // The limiter and the reverb start disabled unless their shipped bundle's misc chunk switches
    // them on.
    const auto shippedEnabled = [](const std::string& name) {
        const auto folder = vesk::morv::ShippedProgramBundlePath(name);
        if (!folder)
            return false;
        const std::string misc = orvane::testing::readTextFile(fs::path(*folder) / "misc.bin");
        return misc.size() > kMiscEnabledOffset && misc[kMiscEnabledOffset] != 0;
    };
    struct Case {
        const char* name;
        std::int32_t kind;
        bool enabled;
    };
    for (const Case c :
         {Case{"GenericMixer", vesk::morv::kGeneratorKindMixer, true},
          Case{"ChannelStrip", vesk::morv::kGeneratorKindEffect, true},
          Case{"MasterLimiter", vesk::morv::kGeneratorKindEffect, shippedEnabled("MasterLimiter")},
          Case{"HallReverb", vesk::morv::kGeneratorKindEffect, shippedEnabled("HallReverb")}}) {
        const auto component = factory.create(c.name);
        ASSERT_NE(component, nullptr) << c.name;
        EXPECT_EQ(component->plugin->generator->kind(), c.kind) << c.name;
        EXPECT_EQ(component->plugin->enabled.load(), c.enabled) << c.name;
    }
}

TEST_F(PluginFactoryTest, InstrumentsWithoutAUserFileGetAnEmptyUserBankOfTheirRecordSize) {
    for (const std::string& name : kInstruments) {
        const auto component = factory.create(name);
        ASSERT_NE(component, nullptr) << name;
        EXPECT_EQ(component->plugin->generator->kind(), vesk::morv::kGeneratorKindInstrument);
        // The shipped bundle gave the instrument its controls; the sample-based ones carry a sample list.
        EXPECT_GT(component->plugin->macroController->getNumControls(), 0u) << name;
        // Compares two booleans: the sample list must exist for five instruments and be absent for
        // BramelVA, so an unexpected list fails as well.
        EXPECT_EQ(component->plugin->generator->getSampleLibrary() != nullptr, name != "BramelVA") << name;
        auto& controller = *component->plugin->macroController;
        const auto& user = controller.getBank(1);
        EXPECT_EQ(user.getNumPrograms(), 0u) << name;
        // A record is 224 fixed bytes plus 4 bytes per control, so ten controls would give 264.
        // The size has to follow the control count even while the bank is empty.
        EXPECT_EQ(user.getRecordSize(), 224u + 4u * controller.getNumControls()) << name;
        // Nothing to hand to the extension.
        const auto uploaded =
            vesk::morv::OrvaneAUv3ExtensionCompanion::retrieveUserProgramFilePathInAppGroups(name);
        // The path is known even when no file is behind it. The has_value() test comes first
        // because an empty optional must not be dereferenced.
        EXPECT_TRUE(uploaded.has_value() && !fs::exists(*uploaded)) << name;
    }
}

TEST_F(PluginFactoryTest, TheUserFileFillsBankOneAndSampleInstrumentsUploadIt) {
    for (const std::string& name : {std::string("BramelEPiano"), std::string("BramelVA")}) {
        const auto first = factory.create(name);
        ASSERT_NE(first, nullptr);
        // The bank belongs to `first`, which therefore has to live until the file is written.
        auto& bank = first->plugin->macroController->getBank(1);
        bank.addProgram();
        bank.addProgram();
        const std::string path = vesk::morv::VOApplicationPaths::userProgramFilePath(name);
        ASSERT_TRUE(vesk::morv::MacroProgramFile::writeFile(path, bank));

        const auto second = factory.create(name);
        ASSERT_NE(second, nullptr);
        // An instrument without a file has no user programs, so a count of two shows that creation
        // read the file.
        EXPECT_EQ(second->plugin->macroController->getBank(1).getNumPrograms(), 2u) << name;
        const auto uploaded =
            vesk::morv::OrvaneAUv3ExtensionCompanion::retrieveUserProgramFilePathInAppGroups(name);
        ASSERT_TRUE(uploaded.has_value());
        // The synthesizer's file reaches the extension only when a user program is saved.
        EXPECT_EQ(fs::exists(*uploaded), name != "BramelVA") << name;
    }
}

TEST_F(PluginFactoryTest, ARefusedUserFileStillLeavesAUserBankOfTheRightSize) {
    const std::string path = vesk::morv::VOApplicationPaths::userProgramFilePath("BramelOrgan");
    // This text can't be read as a program file, yet create() must still return a component, and
    // its user bank then looks just as it does with no file.
    orvane::testing::writeTextFile(path, "not a program file");
    const auto component = factory.create("BramelOrgan");
    ASSERT_NE(component, nullptr);
    auto& controller = *component->plugin->macroController;
    EXPECT_EQ(controller.getBank(1).getNumPrograms(), 0u);
    EXPECT_EQ(controller.getBank(1).getRecordSize(), 224u + 4u * controller.getNumControls());
}

TEST_F(PluginFactoryTest, TheSynthesizersSampleFolderIsTheContainersForKindZeroOnly) {
    const std::string folder = vesk::bramel::plugin::va::AppTundrelPlugin::SampleFolder(0);
    // The rest of the path depends on the container, so just the last part is compared.
    EXPECT_EQ(fs::path(folder).filename(), "TundrelSamples");
    EXPECT_EQ(vesk::bramel::plugin::va::AppTundrelPlugin::SampleFolder(1), "");
}

// Uses plain TEST, not the fixture: comparing two addresses needs no folders and no prepared
// factory.
TEST(PluginFactoryShared, TheSharedFactoryIsOneInstance) {
    EXPECT_EQ(&PXPindleFactory::sharedInstance(), &PXPindleFactory::sharedInstance());
}

} // namespace
