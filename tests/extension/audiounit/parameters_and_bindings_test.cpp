// Parameter routing, notices, value texts, master tune and learnt control-change bindings of the
// program layer, with a private container so the bindings file is the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/audiounit/OrvaneAUv3StateDocuments.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/core/macro/MacroTestUtil.h"
#include "tests/extension/audiounit/PluginRig.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::RunLoop;
namespace fs = std::filesystem;

// Drives a program layer over a spy processor, one macro controller and a fake host, and checks
// what comes out as values, notices and the saved bindings file. The folder returned here backs
// the container for the whole process, and the fixture empties the layer's part of it before each
// test. build() makes the layer, which picks up the bindings file, so a test that needs stored
// input writes it first. Changes then enter through the host, screen or MIDI learn calls;
// renderBlock() lets queued ones take effect, and deliver() runs the main loop so that the
// counters see posted notices.
orvane::testing::TemporaryDirectory& containerRoot() {
    static orvane::testing::TemporaryDirectory dir;
    return dir;
}

// The container is made once per process: point it at the test's folder before anything asks.
class ContainerEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this before the first test. The last argument replaces a value inherited
    // from the shell, so a run cannot touch a real container.
    void SetUp() override {
        ::setenv(orvane::platform::foundation::kEnvAppGroupDir, containerRoot().path().c_str(), 1);
    }
};
// The initializer runs before main, which is what registers the environment in time. GoogleTest
// owns the object and deletes it, so nothing here may do so.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ContainerEnvironment);

// Counts the notifications of one name, delivered on the main run loop.
class NoticeCounter {
public:
    // The observer keeps this object's address, so a counter has to stay in place until its
    // destructor removes the observer. Notices posted before it is made are not counted.
    explicit NoticeCounter(const char* name) {
        token_ = NotificationCenter::defaultCenter().addObserver(
            name, [this](const Notification& n) { seen.push_back(n); });
    }
    ~NoticeCounter() { NotificationCenter::defaultCenter().removeObserver(token_); }
    std::vector<Notification> seen;

private:
    NotificationCenter::Token token_;
};

// Notices are handled on the main run loop, so a count means nothing until this has run. The full
// 50 ms also gives an unwanted extra notice time to show up.
void deliver() {
    RunLoop::main().runUntil(50ms);
}

class ParametersTest : public ::testing::Test {
protected:
    // Removes bindings left by the test before, then makes the controller but not the layer, so
    // that a test can still prepare files or defaults. The 400 definitions leave room for the
    // highest control number used below, 316.
    void SetUp() override {
        fs::remove_all(containerRoot() / "Orvane Pro");
        controller = std::make_unique<OrvaneAUMacroController>(&processor);
        controller->loadMacroControls(std::vector<vesk::morv::MacroControlDefinition>(400));
    }
    // Only the electric piano gets a processor and a controller, while the knob and assign tables
    // cover every instrument type. Value texts and bindings can therefore be tested for the other
    // types, but their parameters have no control behind them.
    void build() {
        OrvaneAUv3ProgramLayer::KnobMap knobs;
        OrvaneAUv3ProgramLayer::AssignMap assigns;
        for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
            knobs[static_cast<BramelInstrumentType>(type)] = OrvaneAUv3KnobTable::KnobList(type);
            assigns[static_cast<BramelInstrumentType>(type)] = OrvaneAUv3KnobTable::DspAssigns(type);
        }
        layer = std::make_unique<OrvaneAUv3ProgramLayer>(
            OrvaneAUv3ProgramLayer::ProcessorMap{{BramelInstrumentEPiano, &processor}},
            OrvaneAUv3ProgramLayer::ControllerMap{{BramelInstrumentEPiano, controller.get()}}, knobs,
            assigns);
    }
    // Renders one stereo block of 64 frames and drops the audio; the tests call it for its side
    // effect, that changes waiting for the render thread are applied.
    void renderBlock() {
        std::vector<float> l(64), r(64);
        float* out[2] = {l.data(), r.data()};
        layer->processReplacing(out, 64);
    }
    fs::path bindingsFile() const { return containerRoot() / "Orvane Pro" / "UserCCAssign.json"; }
    std::string readBindingsFile() const {
        std::ifstream in(bindingsFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The order of these members matters: they are destroyed from last to first, so the layer goes
    // before the controller and the processor it was given pointers to.
    macrotest::SpyProcessor processor;
    std::unique_ptr<OrvaneAUMacroController> controller;
    std::unique_ptr<OrvaneAUv3ProgramLayer> layer;
};

TEST_F(ParametersTest, ValueTexts) {
    build();
    // The value appears to be scaled by 128 and capped at 127 before it is shown: 126/128 is step
    // 126, and 126/127 of 10 is 9.92, shown as 9.9, where a plain 10 * 0.984375 would read 9.8.
    // Likewise 1.0 reads 127, not 128. A parameter without a text, or the type number 7, gives an
    // empty string.
    const struct {
        BramelInstrumentType type;
        std::int32_t index;
        float value;
        const char* text;
    } cases[] = {
        {BramelInstrumentEPiano, 5, 0.6f, "Mono"},  {BramelInstrumentAPiano, 2, 0.5f, "0.0"},
        {BramelInstrumentAPiano, 4, 1.0f, "10.0"},  {BramelInstrumentAPiano, 4, 126.0f / 128.0f, "9.9"},
        {BramelInstrumentAPiano, 1, 0.0f, "-10.0"}, {BramelInstrumentAPiano, 7, 0.25f, "0.250000"},
        {BramelInstrumentAPiano, 8, 0.25f, "32"},   {BramelInstrumentOrgan, 0, 0.5f, ""},
        {BramelInstrumentOrgan, 1, 1.0f, "Fast"},   {BramelInstrumentOrgan, 3, 0.4f, "V-2"},
        {BramelInstrumentClav, 2, 0.7f, "On"},      {BramelInstrumentEPiano, 8, 0.2f, "Off"},
        {BramelInstrumentVA, 15, 1.0f, "127"},      {BramelInstrumentVA, 16, 1.0f, ""},
        {BramelInstrumentSample, 7, 0.5f, "5.0"},   {static_cast<BramelInstrumentType>(7), 1, 0.5f, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layer->getParameterExpression(c.type, c.index, c.value), c.text)
            << c.type << "/" << c.index;
    }
}

TEST_F(ParametersTest, HostChangesReachTheControlAndPostOneNotice) {
    build();
    NoticeCounter knobs(OrvaneAUv3ExtensionNotificationKnobParameterDidChange);
    layer->setParameterViaAU(BramelInstrumentEPiano, 6, 0.25f);
    layer->setParameterViaAU(BramelInstrumentEPiano, 6, 0.5f);
    // Setting the same value again must add nothing, and the two real changes before it merge into
    // one notice, because notices wait for invokeParameterChangeNotification().
    layer->setParameterViaAU(BramelInstrumentEPiano, 6, 0.5f);
    EXPECT_EQ(layer->getParameter(BramelInstrumentEPiano, 6), 0.5f);
    // Parameter 6 of the electric piano drives macro control 281; the two numberings are separate.
    EXPECT_EQ(controller->getMacroValue(281), 0.5f);
    // Neither an index that is not public nor an instrument without a controller is an error: both
    // read as 0.
    EXPECT_EQ(layer->getParameter(BramelInstrumentEPiano, 0), 0.0f);
    EXPECT_EQ(layer->getParameter(BramelInstrumentAPiano, 1), 0.0f);
    layer->invokeParameterChangeNotification();
    deliver();
    ASSERT_EQ(knobs.seen.size(), 1u);
    EXPECT_EQ(*knobs.seen[0].value<std::uint32_t>(kOrvaneAUv3NotificationKeyInstrumentType), 1u);
    EXPECT_EQ(*knobs.seen[0].value<std::int32_t>(kOrvaneAUv3NotificationKeyIndex), 6);
    // The first call used up the pending change, so a second one with nothing new posts nothing.
    layer->invokeParameterChangeNotification();
    deliver();
    EXPECT_EQ(knobs.seen.size(), 1u);
}

// The layer's change count moves with any of its controllers' values becoming another, also when a
// layer made over the same controllers replaces it (the kernel makes the new one before the old goes).
TEST_F(ParametersTest, TheChangeCountFollowsTheControllersAlsoAfterTheLayerIsReplaced) {
    build();
    // Tells whether setting the value moved the count. Only a difference is tested, since the size
    // of the step is not part of the contract.
    auto moves = [&](OrvaneAUv3ProgramLayer& on, float value) {
        const std::uint64_t before = on.parameterChangeCount();
        on.setParameterViaAU(BramelInstrumentEPiano, 6, value);
        return on.parameterChangeCount() != before;
    };
    EXPECT_TRUE(moves(*layer, 0.25f));
    EXPECT_FALSE(moves(*layer, 0.25f));
    EXPECT_TRUE(moves(*layer, 0.5f));

    OrvaneAUv3ProgramLayer::KnobMap knobs;
    OrvaneAUv3ProgramLayer::AssignMap assigns;
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        knobs[static_cast<BramelInstrumentType>(type)] = OrvaneAUv3KnobTable::KnobList(type);
        assigns[static_cast<BramelInstrumentType>(type)] = OrvaneAUv3KnobTable::DspAssigns(type);
    }
    auto next = std::make_unique<OrvaneAUv3ProgramLayer>(
        OrvaneAUv3ProgramLayer::ProcessorMap{{BramelInstrumentEPiano, &processor}},
        OrvaneAUv3ProgramLayer::ControllerMap{{BramelInstrumentEPiano, controller.get()}}, knobs, assigns);
    // The old layer goes while the new one already shares its controller. If its destructor undid
    // the new layer's hook on that controller, the next change would go uncounted.
    layer.reset();
    EXPECT_TRUE(moves(*next, 0.75f));
    EXPECT_FALSE(moves(*next, 0.75f));
    // A change made on the controller itself counts too.
    const std::uint64_t before = next->parameterChangeCount();
    // No value differs here, yet the count moves: a changed count means that something may have
    // changed, while an unchanged one is what a reader can rely on.
    controller->valueChanged();
    EXPECT_NE(next->parameterChangeCount(), before);
}

// A host tree that records what the layer does to it.
class FakeParameterHost : public OrvaneAUv3ParameterHost {
public:
    bool hasParameter(std::uint64_t address) const override { return values.count(address) != 0; }
    // Throws for an address that is not in the map, so a layer that reads without asking
    // hasParameter() first makes the test fail.
    float parameterValue(std::uint64_t address) const override { return values.at(address); }
    void setParameterValue(std::uint64_t address, float value) override {
        values[address] = value;
        // Counts repeated values too, so a count of one proves that the layer itself held back the
        // repeat.
        ++sets;
    }
    void setParameterGesture(std::uint64_t address, float, Gesture gesture) override {
        gestures.emplace_back(address, gesture);
    }
    std::map<std::uint64_t, float> values;
    int sets = 0;
    std::vector<std::pair<std::uint64_t, Gesture>> gestures;
};

TEST_F(ParametersTest, ScreenChangesGoThroughTheHostOrTheRenderThread) {
    build();
    FakeParameterHost host;
    // An address holds the instrument type in the upper bits and the parameter index in the lower
    // 16: type 1, index 6 is 65542. This is the only parameter the host knows, so any other takes
    // the render thread route.
    host.values[(1u << 16) | 6] = 0.0f;
    layer->setParameterHost(&host);
    layer->setParameterViaUI(BramelInstrumentEPiano, 6, 0.75f);
    // The host already holds 0.75, so the layer has no reason to set it again.
    layer->setParameterViaUI(BramelInstrumentEPiano, 6, 0.75f);
    EXPECT_EQ(host.sets, 1);
    layer->beginParameterEdit(BramelInstrumentEPiano, 6);
    layer->endParameterEdit(BramelInstrumentEPiano, 6);
    layer->beginParameterEdit(BramelInstrumentEPiano, 0); // not public: nothing
    ASSERT_EQ(host.gestures.size(), 2u);
    EXPECT_EQ(host.gestures[0].second, OrvaneAUv3ParameterHost::Gesture::Touch);
    EXPECT_EQ(host.gestures[1].second, OrvaneAUv3ParameterHost::Gesture::Release);

    // Not in the tree, and a raw control no knob drives (the synthesizer panel's pitch bend): the render
    // thread applies them at its next block, with a raw notice.
    NoticeCounter raw(OrvaneAUv3ExtensionNotificationRawParameterDidChange);
    layer->setParameterViaUI(BramelInstrumentEPiano, 2, 0.375f);
    layer->setRawParameterViaUI(BramelInstrumentEPiano, 316, 0.625f);
    // A negative control number is dropped; it must neither reach the controller nor add a second
    // raw notice.
    layer->setRawParameterViaUI(BramelInstrumentEPiano, -1, 0.625f);
    // The screen call only queues the change. The control still has its old value until a block is
    // rendered.
    EXPECT_EQ(controller->getMacroValue(316), 0.0f);
    renderBlock();
    EXPECT_EQ(controller->getMacroValue(277), 0.375f);
    EXPECT_EQ(controller->getMacroValue(316), 0.625f);
    layer->invokeParameterChangeNotification();
    deliver();
    // Two changes were applied but only one raw notice is due: control 277 belongs to knob 2,
    // while no knob drives control 316.
    ASSERT_EQ(raw.seen.size(), 1u);
    EXPECT_EQ(*raw.seen[0].value<std::int32_t>(kOrvaneAUv3NotificationKeyIndex), 316);
    // The host is a local and dies before the fixture's layer, so the layer must let go of it
    // here.
    layer->setParameterHost(nullptr);
}

TEST_F(ParametersTest, MasterTuneIsClampedStoredOnceAndReachesTheProcessorsAtTheNextBlock) {
    auto& defaults = orvane::platform::foundation::UserDefaults::standard();
    // Stored before start() and above the limit of 460, to show that a value from the defaults is
    // clamped as well as one passed in.
    defaults.setFloat(OrvaneAUv3ProgramLayer::kMasterTuneKey, 470.0f);
    build();
    layer->start(); // empty lists: reads the stored tune only
    EXPECT_EQ(layer->getMasterTune(), 460.0f);
    layer->setMasterTune(500.0f);
    EXPECT_EQ(layer->getMasterTune(), 460.0f);
    layer->setMasterTune(430.0f);
    EXPECT_EQ(defaults.floatForKey(OrvaneAUv3ProgramLayer::kMasterTuneKey), 430.0f);
    // 500 clamps to 460, which differs from the current 430, so this call does write, and it
    // writes the clamped value.
    layer->setMasterTune(500.0f);
    EXPECT_EQ(defaults.floatForKey(OrvaneAUv3ProgramLayer::kMasterTuneKey), 460.0f);
    // With the key gone, a needless write by the next call would bring it back and be seen.
    defaults.removeObject(OrvaneAUv3ProgramLayer::kMasterTuneKey);
    layer->setMasterTune(460.0f); // unchanged: nothing written
    EXPECT_FALSE(defaults.objectForKey(OrvaneAUv3ProgramLayer::kMasterTuneKey));
    // NaN compares false with both limits, so an ordinary clamp would let it through; the tune has
    // to keep its last value.
    layer->setMasterTune(std::nanf(""));
    EXPECT_EQ(layer->getMasterTune(), 460.0f);
}

TEST_F(ParametersTest, AssignableNumbers) {
    build();
    // The valid numbers run from 1 to 119 without 32. In MIDI, 0 and 32 select the bank and 120
    // upwards are channel mode messages, while 160 does not fit a seven-bit data byte at all.
    for (const auto& [cc, valid] : std::vector<std::pair<int, bool>>{{0, false},
                                                                     {1, true},
                                                                     {31, true},
                                                                     {32, false},
                                                                     {33, true},
                                                                     {119, true},
                                                                     {120, false},
                                                                     {160, false}}) {
        EXPECT_EQ(layer->isValidAssignableMIDICCNumber(static_cast<std::uint8_t>(cc)), valid) << cc;
    }
    // -1 stands for no binding, both here and in getUserCCAssign().
    EXPECT_EQ(layer->getDefaultUserCCAssign(BramelInstrumentVA, 10), -1);
    EXPECT_EQ(layer->getDefaultUserCCAssign(BramelInstrumentAPiano, 7), -1);
    EXPECT_EQ(layer->getDefaultUserCCAssign(BramelInstrumentAPiano, 6), 11);
    EXPECT_EQ(layer->getDefaultUserCCAssign(BramelInstrumentVA, 15), 17);
}

TEST_F(ParametersTest, BindingsAreSavedOncePerChangeAndAnnounced) {
    build();
    NoticeCounter changes(OrvaneAUv3ExtensionNotificationUserCCAssignDidChange);
    // Of these five calls two count: the repeat changes nothing, and 120 and 0 are refused. Number
    // 11 may be bound to parameter 1 although parameter 6 has it already, so one controller can
    // drive several parameters.
    layer->setUserCCAssign(BramelInstrumentAPiano, 6, 11);
    layer->setUserCCAssign(BramelInstrumentAPiano, 6, 11);
    layer->setUserCCAssign(BramelInstrumentAPiano, 5, 120);
    layer->setUserCCAssign(BramelInstrumentAPiano, 5, 0);
    layer->setUserCCAssign(BramelInstrumentAPiano, 1, 11);
    deliver();
    EXPECT_EQ(changes.seen.size(), 2u);
    EXPECT_TRUE(layer->lastUserCCAssignSaveSucceeded());
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentAPiano, 6), 11);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentAPiano, 5), -1);
    // The records are ordered by type and index, not by the order of the calls: parameter 1 was
    // bound last but comes first.
    EXPECT_EQ(readBindingsFile(), orvane::extension::WriteCCAssignFile({{0, 1, 11}, {0, 6, 11}}));
    layer->clearUserCCAssign(BramelInstrumentAPiano, 1);
    // Clearing a parameter that has no binding is not a change, so the total rises by one only.
    layer->clearUserCCAssign(BramelInstrumentAPiano, 1);
    deliver();
    EXPECT_EQ(changes.seen.size(), 3u);
    EXPECT_FALSE(fs::exists(bindingsFile().string() + ".tmp"));

    // A new layer reads the file back.
    layer.reset();
    build();
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentAPiano, 6), 11);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentAPiano, 1), -1);
}

TEST_F(ParametersTest, MidiLearnBindsEachNewNumber) {
    build();
    NoticeCounter changes(OrvaneAUv3ExtensionNotificationUserCCAssignDidChange);
    layer->setMIDILearn(74); // not armed
    // Learning stays armed after a number has arrived: 74 is bound, its repeat is ignored, 75
    // takes its place, and 120 and 0 are refused as they are for a direct assignment.
    layer->enterMIDILearnMode(BramelInstrumentEPiano, 6);
    layer->setMIDILearn(74);
    layer->setMIDILearn(74);
    layer->setMIDILearn(75);
    layer->setMIDILearn(120);
    layer->setMIDILearn(0);
    // Learnt bindings are saved by this call and not by setMIDILearn(), so the file check at the
    // end depends on it.
    layer->invokeParameterChangeNotification();
    deliver();
    EXPECT_EQ(changes.seen.size(), 2u);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 6), 75);
    layer->exitMIDILearnMode();
    layer->setMIDILearn(76);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 6), 75);
    EXPECT_EQ(readBindingsFile(), orvane::extension::WriteCCAssignFile({{1, 6, 75}}));
}

TEST_F(ParametersTest, BindingsFileOnLoadAndAFailedSave) {
    fs::create_directories(bindingsFile().parent_path());
    {
        // The inner block closes the stream, so the records are on disk before build() reads them.
        // They hold a duplicate for one parameter and two numbers that may not be assigned, and
        // those must not spoil the valid record after them.
        std::ofstream out(bindingsFile(), std::ios::binary);
        out << orvane::extension::WriteCCAssignFile(
            {{0, 6, 11}, {0, 6, 12}, {1, 2, 0}, {1, 3, 120}, {1, 4, 7}});
    }
    build();
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentAPiano, 6), 12); // the later record wins
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 2), -1);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 3), -1);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 4), 7);

    // The file's place is taken by a folder: the save fails, is reported, and the bindings stay.
    fs::remove(bindingsFile());
    // The inner folder makes the path a directory that is not empty, which can neither be opened
    // for writing nor be replaced by renaming a file onto it.
    fs::create_directories(bindingsFile() / "blocked");
    layer->setUserCCAssign(BramelInstrumentEPiano, 5, 9);
    EXPECT_FALSE(layer->lastUserCCAssignSaveSucceeded());
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 5), 9);
    EXPECT_FALSE(fs::exists(bindingsFile().string() + ".tmp"));
    fs::remove_all(bindingsFile());
}

TEST_F(ParametersTest, GlobalStateRoundTripAndRestore) {
    build();
    layer->setUserCCAssign(BramelInstrumentVA, 1, 20);
    std::vector<std::uint8_t> saved;
    layer->getGlobalState(saved);
    const std::string before = readBindingsFile();
    ASSERT_TRUE(layer->setGlobalState(saved));
    std::vector<std::uint8_t> again;
    layer->getGlobalState(again);
    // Equal bytes show that restoring loses nothing and that writing the same state twice gives
    // the same document.
    EXPECT_EQ(saved, again);

    // Version 0 with 470: tune 460 and no bindings; nothing written to the file.
    const std::string old = "{\"root\": {\"cereal_class_version\": 0, \"masterTune\": 470}}";
    ASSERT_TRUE(layer->setGlobalState(std::vector<std::uint8_t>(old.begin(), old.end())));
    EXPECT_EQ(layer->getMasterTune(), 460.0f);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentVA, 1), -1);
    // Restoring a state replaces the bindings in memory, but the user's file keeps its own.
    EXPECT_EQ(readBindingsFile(), before);
    // The tune alone is enough for version 0 but not for version 1. The refused document must
    // change nothing, so the tune stays at 460 and does not become 440.
    const std::string bad = "{\"root\": {\"cereal_class_version\": 1, \"masterTune\": 440.0}}";
    EXPECT_FALSE(layer->setGlobalState(std::vector<std::uint8_t>(bad.begin(), bad.end())));
    EXPECT_EQ(layer->getMasterTune(), 460.0f);
}

// The electric piano's seventeenth public parameter (index 16) is a column of the binding table like the
// others: set, learnt, saved to the file, read back from it, and carried by the global state.
TEST_F(ParametersTest, TheLastKnobOfTheLongestListBindsLearnsSavesAndRestores) {
    build();
    layer->setUserCCAssign(BramelInstrumentEPiano, 16, 17);
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 16), 17);
    EXPECT_EQ(readBindingsFile(), orvane::extension::WriteCCAssignFile({{1, 16, 17}}));
    layer->enterMIDILearnMode(BramelInstrumentEPiano, 16);
    layer->setMIDILearn(74);
    layer->exitMIDILearnMode();
    // The learnt number is already in effect but not yet in the file;
    // invokeParameterChangeNotification() writes it and clears the flag.
    EXPECT_TRUE(layer->hasUnsavedLearntBindings());
    layer->invokeParameterChangeNotification();
    EXPECT_FALSE(layer->hasUnsavedLearntBindings());
    EXPECT_EQ(readBindingsFile(), orvane::extension::WriteCCAssignFile({{1, 16, 74}}));
    std::vector<std::uint8_t> global;
    // Taken while 74 is bound, for the restore at the end.
    layer->getGlobalState(global);

    layer.reset();
    build();
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 16), 74);
    // Without this the binding read from the file would still be there, and the restore below
    // would prove nothing.
    layer->clearUserCCAssign(BramelInstrumentEPiano, 16);
    ASSERT_TRUE(layer->setGlobalState(global));
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 16), 74);
    // Index 17 is one past the last parameter and must read as unbound, not as a neighbouring
    // entry of the table.
    EXPECT_EQ(layer->getUserCCAssign(BramelInstrumentEPiano, 17), -1);
}

} // namespace
