// The app process with its parts faked: start-up order, the voice limit, preinstalled documents, the
// app-group version, the Settings-pane values, and the background, foreground and termination policy.
#include "app/shell/OrvaneAppDelegate.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/hosting/AppFileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyValue;
using orvane::platform::foundation::UserDefaults;
using vesk::bramel::plugin::OrvaneSharedVoiceCounter;
using vesk::morv::OrvaneAppDelegate;

namespace {

using Log = std::vector<std::string>;

// Every fake writes what it was asked into one shared log.
struct FakeAudio : vesk::morv::AppAudioOutput {
    // The log is held by reference, so it has to exist before the fake and outlive it.
    explicit FakeAudio(Log& log) : log(log) {}
    bool open() override {
        log.push_back("audio.open");
        // A test clears opens to play a failed open. Opening leaves running alone, since only
        // start and stop change it.
        return opens;
    }
    void start() override {
        log.push_back("audio.start");
        running = true;
    }
    void stop() override {
        log.push_back("audio.stop");
        running = false;
    }
    // Queries are answered without a log entry, so the expected logs hold commands only and do not
    // depend on how often the delegate asks for the state.
    bool isRunning() const override { return running; }
    void activate() override { log.push_back("audio.activate"); }
    void deactivate() override { log.push_back("audio.deactivate"); }
    void requestSuspend() override { log.push_back("audio.requestSuspend"); }
    void requestResume() override { log.push_back("audio.requestResume"); }
    void resumeSessionCategory() override { log.push_back("audio.resumeSessionCategory"); }
    // The answer comes straight from the flag and not from the stored "background_audio" value, so
    // a test picks the background policy by setting backgroundRunnable.
    bool isBackgroundAudioRunnable() const override { return backgroundRunnable; }
    Log& log;
    bool opens = true;
    bool running = false;
    bool backgroundRunnable = false;
};

struct FakeSequencer : vesk::morv::AppSequencerThread {
    explicit FakeSequencer(Log& log) : log(log) {}
    bool isRunning() const override { return running; }
    void cancel() override {
        log.push_back("sequencer.cancel");
        running = false;
    }
    void restart() override {
        log.push_back("sequencer.restart");
        running = true;
    }
    Log& log;
    // Starts out true, so a return to the foreground logs sequencer.restart only if a cancel came
    // before it.
    bool running = true;
};

struct FakePlayer : vesk::morv::AppSongPlayer {
    explicit FakePlayer(Log& log) : log(log) {}
    void pause() override { log.push_back("player.pause"); }
    Log& log;
};

struct FakeMidi : vesk::morv::AppMidiConnections {
    explicit FakeMidi(Log& log) : log(log) {}
    void startMidiCi() override { log.push_back("midi.startMidiCi"); }
    void suspendMidiCi() override { log.push_back("midi.suspendMidiCi"); }
    void reloadNetworkMidiSetting() override { log.push_back("midi.reloadNetworkMidi"); }
    Log& log;
};

struct FakeEngine : vesk::morv::AppEngine {
    explicit FakeEngine(Log& log) : log(log) {}
    void onInitializeApp() override { log.push_back("engine.onInitializeApp"); }
    void destroy() override { log.push_back("engine.destroy"); }
    Log& log;
};

struct FakeStores : vesk::morv::AppDataStores {
    explicit FakeStores(Log& log) : log(log) {}
    void saveSetListBackup() override { log.push_back("stores.saveSetList"); }
    void saveSettings() override { log.push_back("stores.saveSettings"); }
    void loadSettings() override { log.push_back("stores.loadSettings"); }
    Log& log;
};

// Unlike the other fakes this one keeps the last value set and logs nothing, so screen calls never
// show up in an expected log. An empty optional means the setter was not called, which a plain
// false could not tell apart.
struct FakeScreen : vesk::morv::AppScreen {
    void setIdleTimerDisabled(bool disabled) override { idleTimerDisabled = disabled; }
    void setRotaryKnobGesture(bool value) override { rotary = value; }
    std::optional<bool> idleTimerDisabled;
    std::optional<bool> rotary;
};

// Creates the missing parent folders first, because an ofstream does not, and replaces a file that
// is already there. The stream is a temporary, so the text is flushed and the file closed before
// the function returns.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Wires a real delegate and a real settings store to faked parts. Start-up is left to each test,
// so that some can look at the state before it.
class AppLifecycleTest : public orvane::testsupport::AppRootsTest {
protected:
    void SetUp() override {
        AppRootsTest::SetUp();
        // Tests that open a second UserDefaults on this same path see what was really written to
        // the file, or act as another process that changes it.
        defaults_ = std::make_unique<UserDefaults>("standard", Root("library") / "standard.plist");
        folders_ = {Root("docs"), Root("bundle") / "preinstalled"};
        delegate_ = std::make_unique<OrvaneAppDelegate>(*defaults_, folders_);
        // Without a pause, the tests that call willTerminate do not have to wait.
        delegate_->setTerminationPause(std::chrono::milliseconds(0));
        // The parts are plain pointers to members of the fixture, which keeps ownership of them.
        auto& parts = delegate_->parts();
        parts.audio = &audio_;
        parts.sequencer = &sequencer_;
        parts.player = &player_;
        parts.midi = &midi_;
        parts.engine = &engine_;
        parts.stores = &stores_;
        parts.screen = &screen_;
    }

    // Brings the delegate to the started state with empty start-up steps, then clears the log so
    // that a test sees only what its own calls cause. A failed ASSERT here leaves this helper but
    // not the calling test.
    void launch() {
        ASSERT_TRUE(delegate_->didFinishLaunching({}));
        // Fixes the output state by hand, so the background tests begin with a running output
        // whatever start-up did.
        audio_.running = true;
        log_.clear();
    }

    // Declared before the fakes because they bind to it, and members are initialised in the order
    // of declaration. The tests compare the whole vector, so an extra, missing or swapped call
    // fails them.
    Log log_;
    FakeAudio audio_{log_};
    FakeSequencer sequencer_{log_};
    FakePlayer player_{log_};
    FakeMidi midi_{log_};
    FakeEngine engine_{log_};
    FakeStores stores_{log_};
    FakeScreen screen_;
    std::unique_ptr<UserDefaults> defaults_;
    OrvaneAppDelegate::Folders folders_;
    // Declared last and so destroyed first, while the fakes and the defaults it refers to still
    // exist.
    std::unique_ptr<OrvaneAppDelegate> delegate_;
};

// The limit does not simply rise with the number: 140 gives 64 and 150 gives 72, but 240 drops
// back to 32. A change to one boundary has to be checked against all three lists.
TEST(VoiceLimit, DefaultByDeviceGeneration) {
    for (int generation : {110, 120, 130, 240, 245}) {
        EXPECT_EQ(OrvaneAppDelegate::defaultVoiceNumber(generation), 32) << generation;
    }
    for (int generation : {140, 250, 255}) {
        EXPECT_EQ(OrvaneAppDelegate::defaultVoiceNumber(generation), 64) << generation;
    }
    for (int generation : {0, 150, 160, 260}) {
        EXPECT_EQ(OrvaneAppDelegate::defaultVoiceNumber(generation), 72) << generation;
    }
}

struct VoiceCase {
    const char* label;
    // No value means that the key is removed before the call, not that an empty value is stored.
    std::optional<PropertyValue> stored;
    std::int32_t limit;
    std::optional<PropertyValue> afterwards; // what "max_voice_num" holds then
};

// Three outcomes are told apart. An accepted number is used as it is, a number that is turned down
// gives 72, and a missing key, a zero or a value of another type gives the device default, here
// 64.
TEST_F(AppLifecycleTest, SetupMaxVoiceTable) {
    delegate_->setDeviceGeneration(250); // default 64
    // Accepted rows are 32, 48, 56.0 and 112. Turned down are 24 and -8 below them, 120 above
    // them, and 36, which lies between 32 and 48 but is no multiple of 8. Only the absent, string
    // and array rows have 64 written back; numbers stay in the store unchanged, even 0 and 1e300,
    // which does not fit an int32.
    const std::vector<VoiceCase> cases = {
        {"absent", std::nullopt, 64, PropertyValue(64)},
        {"48", PropertyValue(48), 48, PropertyValue(48)},
        {"32", PropertyValue(32), 32, PropertyValue(32)},
        {"112", PropertyValue(112), 112, PropertyValue(112)},
        {"36", PropertyValue(36), 72, PropertyValue(36)},
        {"120", PropertyValue(120), 72, PropertyValue(120)},
        {"24", PropertyValue(24), 72, PropertyValue(24)},
        {"-8", PropertyValue(-8), 72, PropertyValue(-8)},
        {"0", PropertyValue(0), 64, PropertyValue(0)},
        {"real 56.0", PropertyValue(56.0), 56, PropertyValue(56.0)},
        {"huge real", PropertyValue(1e300), 72, PropertyValue(1e300)},
        {"string", PropertyValue("48"), 64, PropertyValue(64)},
        {"array", PropertyValue(PropertyValue::Array{}), 64, PropertyValue(64)},
    };
    for (const VoiceCase& c : cases) {
        // All rows share one store, so the absent case has to remove the key to be independent of
        // the rows before it.
        if (c.stored) {
            defaults_->setObject("max_voice_num", *c.stored);
        } else {
            defaults_->removeObject("max_voice_num");
        }
        // No row expects 1, so the counter check below can pass only if setupMaxVoice itself set
        // the limit.
        OrvaneSharedVoiceCounter::SetMaxVoice(1);
        EXPECT_EQ(delegate_->setupMaxVoice(), c.limit) << c.label;
        EXPECT_EQ(OrvaneSharedVoiceCounter::GetMaxVoice(), c.limit) << c.label;
        // The store is written to its file: a fresh reader sees the same value.
        UserDefaults reread("standard", Root("library") / "standard.plist");
        EXPECT_EQ(reread.objectForKey("max_voice_num"), c.afterwards) << c.label;
    }
    // The limit is static state shared by the whole process, so it is put back for the tests that
    // run after this one.
    OrvaneSharedVoiceCounter::SetMaxVoice(OrvaneSharedVoiceCounter::kDefaultMaxVoice);
}

TEST_F(AppLifecycleTest, PreinstalledDocumentsCopiedOnceWithMarker) {
    write(folders_.preinstalled / "Set A.plist", "new a");
    write(folders_.preinstalled / "Set B.plist", "new b");
    write(folders_.preinstalled / "readme.txt", "not a plist");
    // The same name exists in both folders with different text, which shows whether copying
    // overwrites the user's document.
    write(folders_.documents / "Set B.plist", "user's b");

    // Only "Set A.plist" qualifies: "Set B.plist" already exists and "readme.txt" is no property
    // list. The marker made along the way does not raise the result.
    EXPECT_EQ(OrvaneAppDelegate::preparePreinstalledData(folders_), 1);
    EXPECT_TRUE(fs::exists(folders_.documents / "Set A.plist"));
    EXPECT_FALSE(fs::exists(folders_.documents / "readme.txt"));
    std::ifstream kept(folders_.documents / "Set B.plist");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "user's b");
    // The marker is a readable property list.
    EXPECT_TRUE(PropertyList::readFile(folders_.documents / "project_indice.plist"));

    // A document the user deleted does not come back at the next start.
    fs::remove(folders_.documents / "Set A.plist");
    // "Set A.plist" is still in the preinstalled folder, so it is the marker left by the first
    // call that keeps it from being copied again.
    EXPECT_EQ(OrvaneAppDelegate::preparePreinstalledData(folders_), 0);
    EXPECT_FALSE(fs::exists(folders_.documents / "Set A.plist"));
}

TEST_F(AppLifecycleTest, PreinstalledMarkerFromBundleIsKept) {
    write(folders_.preinstalled / "project_indice.plist", "<plist><dict/></plist>");
    // Here the marker is itself a preinstalled file and accounts for the result of 1. Comparing
    // its exact text below shows that it was not replaced by a generated one.
    EXPECT_EQ(OrvaneAppDelegate::preparePreinstalledData(folders_), 1);
    std::ifstream marker(folders_.documents / "project_indice.plist");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "<plist><dict/></plist>");
}

TEST_F(AppLifecycleTest, StartUpRunsInOrder) {
    // Makes a callable that logs its name, so the start-up steps and the calls to the fakes land
    // in one sequence. The name is captured as a pointer, which is fine for string literals.
    auto step = [&](const char* name) { return [&log = log_, name] { log.push_back(name); }; };
    // The steps are filled in by position, so their order here has to follow the order of the
    // fields in StartUpSteps.
    OrvaneAppDelegate::StartUpSteps startUp{step("window"),      step("factory"),    step("engine"),
                                            step("audioOutput"), step("midiClient"), step("viewController"),
                                            step("showWindow")};
    write(Root("bundle") / "Info.plist", PropertyList::toXml(PropertyValue(PropertyValue::Dictionary{
                                             {"CFBundleShortVersionString", PropertyValue("2.5")},
                                             {"CFBundleVersion", PropertyValue("77")}})));
    delegate_->didBecomeActive(); // ignored before start-up has finished
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(delegate_->didFinishLaunching(startUp));
    EXPECT_TRUE(delegate_->initialized());
    // The output is opened and started between the midiClient and viewController steps. The later
    // stop and start enclose engine.onInitializeApp, and the settings are loaded only once the
    // output has been started again.
    const Log expected = {"window",         "factory",
                          "engine",         "audioOutput",
                          "midiClient",     "audio.open",
                          "audio.start",    "midi.reloadNetworkMidi",
                          "viewController", "showWindow",
                          "audio.stop",     "engine.onInitializeApp",
                          "audio.start",    "stores.loadSettings"};
    EXPECT_EQ(log_, expected);
    // The marker is written even though this test supplies no preinstalled documents.
    EXPECT_TRUE(fs::exists(Root("docs") / "project_indice.plist"));
    EXPECT_EQ(OrvanePCMFileManager::groupVersion(), "2.5");
    EXPECT_EQ(defaults_->stringForKey("application_version"), "2.5 (77)");
    EXPECT_EQ(screen_.idleTimerDisabled, true); // "disable_auto_lock" absent: YES
    // With "knob_gesture" absent the setter is still called, with false; an untouched optional
    // would not equal false.
    EXPECT_EQ(screen_.rotary, false);
    OrvaneSharedVoiceCounter::SetMaxVoice(OrvaneSharedVoiceCounter::kDefaultMaxVoice);
}

TEST_F(AppLifecycleTest, StartUpWithoutAudioDevice) {
    audio_.opens = false;
    // A failed open is not fatal: start-up still reports success. Compared with the full order
    // only the first audio.start is gone, and the empty steps add no entries.
    EXPECT_TRUE(delegate_->didFinishLaunching({}));
    // The output is not started after a failed open, but the voice limit step still stops and starts it.
    const Log expected = {"audio.open",  "midi.reloadNetworkMidi", "audio.stop", "engine.onInitializeApp",
                          "audio.start", "stores.loadSettings"};
    EXPECT_EQ(log_, expected);
    OrvaneSharedVoiceCounter::SetMaxVoice(OrvaneSharedVoiceCounter::kDefaultMaxVoice);
}

TEST_F(AppLifecycleTest, SettingsPaneValues) {
    defaults_->setBool("disable_auto_lock", false);
    // Of the values tried, 1 turns the rotary gesture on and 2 turns it off again.
    defaults_->setInteger("knob_gesture", 1);
    delegate_->loadSettingBundle();
    EXPECT_EQ(screen_.idleTimerDisabled, false);
    EXPECT_EQ(screen_.rotary, true);
    defaults_->setInteger("knob_gesture", 2);
    delegate_->loadKnobGestureSetting();
    EXPECT_EQ(screen_.rotary, false);
    EXPECT_TRUE(delegate_->midiCIEnabled()); // absent: YES
    defaults_->setBool("enable_midi_ci", false);
    EXPECT_FALSE(delegate_->midiCIEnabled());
}

TEST_F(AppLifecycleTest, BackgroundWithoutBackgroundAudioStopsEverything) {
    launch();
    delegate_->didEnterBackground();
    // The player and the sequencer are halted before the output they feed, the suspend request
    // precedes the stop, and the session is deactivated only after it. Saving comes last.
    const Log expected = {"player.pause",       "sequencer.cancel",   "audio.requestSuspend",
                          "audio.stop",         "audio.deactivate",   "midi.suspendMidiCi",
                          "stores.saveSetList", "stores.saveSettings"};
    EXPECT_EQ(log_, expected);
    EXPECT_FALSE(delegate_->observingBackgroundAudio());
    EXPECT_TRUE(delegate_->observingEnableMidiCi());

    log_.clear();
    delegate_->willEnterForeground();
    // The output is running again before the sequencer restarts. Both entries are there because
    // the trip to the background left the two fakes not running.
    const Log back = {"audio.requestResume",    "audio.resumeSessionCategory",
                      "audio.activate",         "audio.start",
                      "sequencer.restart",      "midi.startMidiCi",
                      "midi.reloadNetworkMidi", "stores.loadSettings"};
    EXPECT_EQ(log_, back);
}

TEST_F(AppLifecycleTest, BackgroundWithBackgroundAudioKeepsRunning) {
    launch();
    audio_.backgroundRunnable = true;
    delegate_->didEnterBackground();
    // Only the saving is left: player, sequencer, output and MIDI-CI are not touched.
    EXPECT_EQ(log_, (Log{"stores.saveSetList", "stores.saveSettings"}));
    EXPECT_TRUE(delegate_->observingBackgroundAudio());
    EXPECT_TRUE(delegate_->observingEnableMidiCi());

    log_.clear();
    delegate_->willEnterForeground(); // running output and sequencer are left as they are
    // midi.startMidiCi is called although nothing suspended it, so the real part has to cope with
    // a start while already started.
    EXPECT_EQ(log_, (Log{"audio.requestResume", "midi.startMidiCi", "midi.reloadNetworkMidi",
                         "stores.loadSettings"}));
}

TEST_F(AppLifecycleTest, WatchedSettingsGateMidiCi) {
    launch();
    delegate_->observeValueForKeyPath(
        "enable_midi_ci"); // not watched before the first trip to the background
    EXPECT_TRUE(log_.empty());
    audio_.backgroundRunnable = true;
    delegate_->didEnterBackground();
    log_.clear();

    // A change written by another process reaches the app at the next poll.
    UserDefaults other("standard", Root("library") / "standard.plist");
    // This instance shares only the file with the delegate's defaults, so the poll has to pick the
    // change up from disk.
    other.setBool("enable_midi_ci", false);
    delegate_->pollObservedSettings();
    EXPECT_EQ(log_, (Log{"midi.suspendMidiCi"}));
    delegate_->pollObservedSettings(); // no change, nothing done
    // The log is not cleared in between, so a size of 1 means that the second poll added nothing.
    EXPECT_EQ(log_.size(), 1u);
    other.setBool("enable_midi_ci", true);
    delegate_->pollObservedSettings();
    EXPECT_EQ(log_, (Log{"midi.suspendMidiCi", "midi.startMidiCi"}));

    log_.clear();
    defaults_->setBool("background_audio", true);
    delegate_->observeValueForKeyPath("background_audio");
    // A change of "background_audio" also leads to the MIDI-CI handling. "enable_midi_ci" is true
    // again by now, hence a start and not a suspend.
    EXPECT_EQ(log_, (Log{"midi.startMidiCi"}));
}

TEST_F(AppLifecycleTest, TerminationOrder) {
    launch();
    audio_.backgroundRunnable = true;
    // Going through the background first turns both watches on, so the checks at the end show that
    // termination ends them.
    delegate_->didEnterBackground();
    log_.clear();
    delegate_->willTerminate();
    // Data is saved before anything is torn down, the sequencer is cancelled before the output
    // stops, and the engine goes last.
    const Log expected = {"stores.saveSetList", "stores.saveSettings", "midi.suspendMidiCi",
                          "sequencer.cancel",   "audio.stop",          "engine.destroy"};
    EXPECT_EQ(log_, expected);
    EXPECT_FALSE(delegate_->observingBackgroundAudio());
    EXPECT_FALSE(delegate_->observingEnableMidiCi());
    OrvaneSharedVoiceCounter::SetMaxVoice(OrvaneSharedVoiceCounter::kDefaultMaxVoice);
}

TEST_F(AppLifecycleTest, TerminationBeforeStartUpFinished) {
    delegate_->willTerminate(); // nothing was loaded, so nothing is saved over the stored settings
    // The teardown calls are the same as after a full start-up; just the two stores entries are
    // missing.
    EXPECT_EQ(log_, (Log{"midi.suspendMidiCi", "sequencer.cancel", "audio.stop", "engine.destroy"}));
}

struct FakeServices : vesk::morv::AppHostedServices {
    void configureBackend(const vesk::morv::HostedServiceSettings&) override { ++backend; }
    void configureRatingPrompt(const vesk::morv::HostedServiceSettings&) override { ++rating; }
    void enteredForeground() override { ++foreground; }
    int backend = 0, rating = 0, foreground = 0;
};

TEST_F(AppLifecycleTest, HostedServicesStayOffUntilConfigured) {
    FakeServices services;
    delegate_->setHostedServices(&services);
    ASSERT_TRUE(delegate_->didFinishLaunching({}));
    // The counters only go up, so a sum of zero means that both are zero.
    EXPECT_EQ(services.backend + services.rating, 0); // empty settings: nothing is configured
    for (const char* key :
         {"backend_application_id", "backend_client_key", "backend_server_address", "rating_store_id"}) {
        defaults_->setString(key, "set");
    }
    // The settings are read again at each launch, so a second call on the same delegate picks up
    // the new keys. Each counter then stands at 1 because the first launch added nothing.
    ASSERT_TRUE(delegate_->didFinishLaunching({}));
    EXPECT_EQ(services.backend, 1);
    EXPECT_EQ(services.rating, 1);
    OrvaneSharedVoiceCounter::SetMaxVoice(OrvaneSharedVoiceCounter::kDefaultMaxVoice);
}

TEST(HostedServices, OffWithEmptySettings) {
    orvane::testing::TemporaryDirectory dir;
    UserDefaults defaults("standard", dir / "standard.plist");
    auto settings = vesk::morv::HostedServiceSettings::read(defaults);
    EXPECT_FALSE(settings.backendConfigured());
    EXPECT_FALSE(settings.ratingConfigured());
    // The backend needs all three of its keys: with the id and the client key alone it still
    // counts as not configured, and the server address completes it.
    defaults.setString("backend_application_id", "id");
    defaults.setString("backend_client_key", "key");
    EXPECT_FALSE(vesk::morv::HostedServiceSettings::read(defaults).backendConfigured());
    defaults.setString("backend_server_address", "https://127.0.0.1:1");
    EXPECT_TRUE(vesk::morv::HostedServiceSettings::read(defaults).backendConfigured());
}

} // namespace
