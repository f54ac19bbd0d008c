// The set lists in the app: the binding over the real engine (behind the offline audio device), its two
// program layers over the factory instruments and the control layer; MIDI-CI's view of the songs; and
// the `orvane` program keeping its set list across runs through the backup.
#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/EngineConstants.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/engine/OutputStage.h"
#include "app/engine/StandardMidiFile.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/setlists/BramelMidiPlayer.h"
#include "app/setlists/BramelSetListRecord.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/setlists/SetListConstants.h"
#include "app/shell/BramelSettingRecord.h"
#include "app/shell/EngineBindings.h"
#include "app/shell/EngineMidiCiState.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/support/OrvaneProcess.h"
#include "tests/support/WaitFor.h"
#include "tools/midigen/DemoSongs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>

using namespace vesk::bramel;
using orvane::platform::audio::AudioSession;
using orvane::platform::audio::AudioTimeStamp;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::testsupport::runPython;
using orvane::testsupport::SetListHome;

namespace {

constexpr unsigned kFrames = 256;

// The engine as the app runs it, rendered block by block through the offline device.
class SetListEngineRig {
public:
    SetListEngineRig()
        : tmp_(orvane::platform::foundation::kEnvTemporaryDir, home_.home.path().string()),
          notifier_(home_.center, loop_) {
        static bool prepared = false;
        if (!prepared) {
            vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(
                vesk::morv::PXPindleFactory::sharedInstance());
            prepared = true;
        }
        Engine::Options options;
        options.startSequencerThread = false;
        engine_ = std::make_unique<Engine>(options);
        engine_->SetEventQueue(notifier_.getEventQueue());
        auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0);
        device_ = offline.get();
        session_ = std::make_unique<AudioSession>(std::move(offline), home_.center);
        io_ = std::make_unique<vesk::morv::IPhoneAudioIO>(
            44100.0f, *session_, home_.defaults, vesk::morv::AudioRecorder::Options{{}, {}, &home_.center});
        engine_->SetAudioOutput(io_.get());
        io_->SetListener(engine_.get());
        bindings_ = std::make_unique<EngineBindings>(*engine_);
    }
    ~SetListEngineRig() {
        binding.reset();
        manager.reset();
        io_.reset();
        session_.reset();
        engine_.reset();
        vesk::bramel::testing::TakeEngineEvents();
    }

    bool start() {
        if (!io_->open())
            return false;
        engine_->OnInitializeApp();
        io_->start();
        render(4);
        manager = home_.makeManager();
        SetListAppBinding::Parts parts{engine_.get(), bindings_.get(), bindings_.get(),
                                       BramelSettingRecord::createDefaultMidiCCSettings(), &home_.center};
        binding = SetListAppBinding::bind(*manager, parts);
        return binding != nullptr;
    }
    // Renders, then hands the engine's events to the notification centre as the app's timer does.
    void render(int blocks) {
        for (int b = 0; b < blocks; ++b) {
            device_->render(out_.data(), kFrames, AudioTimeStamp{vesk::bramel::testing::Now(), true});
            lastPeak_ = 0.0f;
        }
        notifier_.timerFired();
    }
    // One block at a given host time, with the sequencer's pass for it first (its thread does not run).
    void renderAt(std::uint64_t hostTime) {
        engine_->GetSequencer().Advance(hostTime, kFrames * 1'000'000'000ull / 44100);
        device_->render(out_.data(), kFrames, AudioTimeStamp{hostTime, true});
        notifier_.timerFired();
    }
    float slotPeak(const std::string& trackName) {
        auto tracks = engine_->ReadTracks();
        for (const auto& track : tracks->instrumentTracks) {
            if (track->GetName() != trackName)
                continue;
            const PluginSlot* slot = engine_->GetRenderCore().GetSlot(track->GetPluginIdAt(0));
            float p = 0.0f;
            for (unsigned i = 0; slot != nullptr && slot->outputCount > 0 && i < kFrames; ++i) {
                p = std::max(p, std::fabs(slot->outputs[0][i]));
            }
            return p;
        }
        return 0.0f;
    }
    HostedPlugin* pluginOf(const std::string& trackName) {
        auto tracks = engine_->ReadTracks();
        for (const auto& track : tracks->instrumentTracks) {
            if (track->GetName() == trackName)
                return dynamic_cast<HostedPlugin*>(track->GetPluginAt(0));
        }
        return nullptr;
    }
    Engine& engine() { return *engine_; }
    SetListHome& home() { return home_; }

    std::unique_ptr<BramelSetListDataManager> manager;
    std::unique_ptr<SetListAppBinding> binding;

private:
    SetListHome home_;
    orvane::testing::ScopedEnvironment tmp_;
    orvane::platform::foundation::RunLoop loop_;
    BramelEventNotifier notifier_;
    std::unique_ptr<Engine> engine_;
    OfflineAudioDevice* device_ = nullptr;
    std::unique_ptr<AudioSession> session_;
    std::unique_ptr<vesk::morv::IPhoneAudioIO> io_;
    std::unique_ptr<EngineBindings> bindings_;
    std::vector<float> out_ = std::vector<float>(2 * kFrames);
    float lastPeak_ = 0.0f;
};

std::string songTable(const std::filesystem::path& backup) {
    return runPython(R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
for s in sorted(d['Songs'].values(), key=lambda s: s['SongOrder']):
    print(s['SongOrder'], s['SongTitle'], s['InstrumentType'], s['ProgramDescriptorInitialized'], s['ProgramName'])
)",
                     {backup.string()});
}

} // namespace

TEST(SetListApp, PresetSongsLoadIntoTheRealLayersAndProgramChangesSelectSongs) {
    SetListEngineRig rig;
    ASSERT_TRUE(rig.start());
    BramelSetListDataManager& manager = *rig.manager;
    rig.render(8);
    ASSERT_EQ(manager.numOfSongs(), 5u);
    auto& first = rig.binding->programLayer(KeyboardLayer::First);
    const auto organ =
        first.GetProgramDescriptor(first.GetPluginFactoryProgramFilter(BramelInstrumentOrgan), 0);
    ASSERT_FALSE(organ.Program.ProgramName.empty());

    manager.setCurrentSongOrder(3);
    rig.render(8);
    EXPECT_EQ(first.GetCurrentInstrument(), BramelInstrumentOrgan);
    EXPECT_EQ(first.GetCurrentProgramDescriptor().Program.ProgramName, organ.Program.ProgramName);
    const std::string organTrack = rig.binding->currentTrack(KeyboardLayer::First);
    HostedPlugin* organPlugin = rig.pluginOf(organTrack);
    ASSERT_NE(organPlugin, nullptr);
    EXPECT_EQ(organPlugin->name, "BramelOrgan");
    EXPECT_EQ(vesk::uilayer::ProgramDescriptor::DecodeName(
                  organPlugin->controllable().macroController->getProgramName())
                  .ProgramName,
              organ.Program.ProgramName);
    // The first layer plays it: a note on the organ's track sounds.
    rig.engine().ReceiveMidi(organTrack, RingMidiMessage::Make(0x90, 60, 100, 0));
    EXPECT_TRUE(orvane::testing::waitFor(std::chrono::seconds(60), [&] {
        rig.render(1);
        return rig.slotPeak(organTrack) > 1e-4f;
    })) << "the organ sounds";
    rig.engine().ReceiveMidi(organTrack, RingMidiMessage::Make(0x80, 60, 0, 0));

    const auto ids = manager.songIDsSortedWithSongOrder();
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_TRUE(manager.isProgramDescriptorInitializedWithSongID(ids[3]));
    EXPECT_EQ(manager.instrumentTypeWithSongID(ids[3], 0), 3u);
    EXPECT_EQ(manager.programNameWithSongID(ids[3], 0), organ.Program.ProgramName);
    for (std::size_t k : {1u, 2u, 4u})
        EXPECT_FALSE(manager.isProgramDescriptorInitializedWithSongID(ids[k])) << k;

    // What the app saves when it goes to the background holds all five songs.
    ASSERT_TRUE(manager.saveRecordToBackup());
    const std::string table = songTable(BramelSetListRecord::pathForBackedUpSetListFile());
    EXPECT_NE(table.find("3 Song 4 3 True " + organ.Program.ProgramName + "\n"), std::string::npos) << table;
    for (const char* line : {"1 Song 2 1 False", "2 Song 3 2 False", "4 Song 5 4 False"}) {
        EXPECT_NE(table.find(line), std::string::npos) << table;
    }

    // MIDI-CI reports the songs.
    EngineMidiCiState state(rig.engine(), {}, {});
    state.SetSetListReader(&rig.binding->midiCiReader());
    EXPECT_EQ(state.NumOfSongs(), 5);
    EXPECT_EQ(state.CurrentSongOrder(), 3);
    const std::string song4 = state.SearchSongIdWithSongOrder(3);
    EXPECT_EQ(state.SongTitleWithSongId(song4), "Song 4");
    EXPECT_EQ(state.ProgramNameWithSongId(song4, 0), organ.Program.ProgramName);
    EXPECT_EQ(state.CurrentSetListTitle(), "New Set List");
    EXPECT_EQ(state.SongTitleWithSongId("x"), std::nullopt);

    // A program change the engine receives selects the song at its number; one past the end nothing.
    rig.engine().OnProgramChange("any", 1);
    rig.render(1);
    EXPECT_EQ(manager.currentSongOrder(), 1);
    EXPECT_EQ(first.GetCurrentInstrument(), BramelInstrumentEPiano);
    rig.engine().OnProgramChange("any", 5);
    rig.render(1);
    EXPECT_EQ(manager.currentSongOrder(), 1);
}

// A set list whose every number is NaN, +-1e300 or an integer limit (one song each) loads each song into
// the real layers and engine, plays a note, and is saved with every value inside its field's range. The
// output stage's gain stays finite whatever volume the file held.
TEST(SetListApp, SongsOfHostileNumbersLoadPlayAndSaveInRange) {
    using Dictionary = BramelSetListRecord::Dictionary;
    using Value = BramelSetListRecord::Value;
    const Value hostile[] = {Value(std::numeric_limits<double>::quiet_NaN()), Value(1e300), Value(-1e300),
                             Value(std::numeric_limits<std::int64_t>::max()),
                             Value(std::numeric_limits<std::int64_t>::min())};
    SetListEngineRig rig;
    Dictionary songs;
    for (std::size_t s = 0; s < std::size(hostile); ++s) {
        Dictionary song{{"SongTitle", Value("Song " + std::to_string(s))},
                        {"SongOrder", Value(int(s))},
                        {"DataVersion", Value(kSongDataVersion)},
                        {"ProgramDescriptorInitialized", Value(true)}};
        for (int key = 0; key < kSongKeyCount; ++key) {
            const std::string name(kSongKeys[std::size_t(key)]);
            if (song.count(name) == 0 && key != SongKeyProgramUIState && key != SongKeyProgramUIStateLayer2) {
                song[name] = hostile[s];
            }
        }
        song["ProgramUIState"] = Value(Dictionary{{"0", hostile[s]}, {"1", hostile[s]}});
        song["ProgramUIState_Layer2"] = Value(Dictionary{{"0", hostile[s]}});
        songs[std::to_string(s + 1)] = Value(std::move(song));
    }
    {
        const std::string bytes =
            orvane::platform::foundation::PropertyList::toBinary(Value(Dictionary{{"Songs", Value(songs)}}));
        ASSERT_FALSE(bytes.empty());
        std::ofstream(rig.home().documentsPath("New Set List.mdsl"), std::ios::binary) << bytes;
    }
    ASSERT_TRUE(rig.start());
    BramelSetListDataManager& manager = *rig.manager;
    rig.render(8);
    ASSERT_EQ(manager.numOfSongs(), std::size(hostile));
    OutputStage& stage = rig.engine().GetRenderCore().GetOutputStage();
    for (std::size_t s = 0; s < std::size(hostile); ++s) {
        manager.setCurrentSongOrder(std::int64_t(s));
        rig.render(8);
        EXPECT_EQ(manager.currentSongOrder(), std::int64_t(s));
        EXPECT_TRUE(std::isfinite(stage.GetTargetGain())) << s;
        EXPECT_LE(stage.GetTargetGain(), OutputStage::TargetGainFor(6.0f, kProgramBoostDb)) << s;
        const std::string track = rig.binding->currentTrack(KeyboardLayer::First);
        ASSERT_FALSE(track.empty()) << s;
        rig.engine().ReceiveMidi(track, RingMidiMessage::Make(0x90, 60, 100, 0));
        bool finite = true;
        EXPECT_TRUE(orvane::testing::waitFor(std::chrono::seconds(60),
                                             [&] {
                                                 rig.render(1);
                                                 finite = finite && std::isfinite(rig.slotPeak(track));
                                                 return !finite || rig.slotPeak(track) > 1e-4f;
                                             }))
            << "song " << s << " sounds";
        EXPECT_TRUE(finite) << s;
        EXPECT_TRUE(std::isfinite(stage.GetCurrentGain())) << s;
        rig.engine().ReceiveMidi(track, RingMidiMessage::Make(0x80, 60, 0, 0));
        rig.render(2);
    }
    // Saved, every field is inside its range (read by an outside reader).
    ASSERT_TRUE(manager.saveRecord());
    const std::string report = runPython(R"(
import math, plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
ranges = {'ProgramVolumedB': (-200, 6), 'Layer1Level': (0, 1), 'Layer2Level': (0, 1), 'Layer1Octave': (-2, 2),
          'Layer2Octave': (-2, 2), 'Layer1MidiChannel': (0, 17), 'Layer2MidiChannel': (0, 17), 'LayerMode': (0, 2),
          'SongKeyIndexSplitModeSplitPoint': (0, 127), 'Layer1MidiFilter': (0, 1), 'Layer2MidiFilter': (0, 1),
          'InstrumentType': (0, 5), 'InstrumentType_Layer2': (0, 5), 'PlayerVolumedB': (-30, 0), 'MarkPosition': (0, 1),
          'TimePitchRate': (0.25, 1.5), 'DocumentType': (0, 3)}
bad = []
for song in d['Songs'].values():
    for key, (low, high) in ranges.items():
        v = song[key]
        if not (low <= v <= high) or (key == 'ProgramVolumedB' and -200 < v < -30): bad.append((key, v))
    for state in ('ProgramUIState', 'ProgramUIState_Layer2'):
        bad += [(state, v) for v in song[state].values() if not (0 <= v <= 1)]
    # Every number field (text and flag fields holding a number read as missing or as a flag).
    numbers = ['SongOrder', 'DocumentCurrentPage', 'AudioFilePID', 'TimePitchType', 'DataVersion'] + [
        k + l for k in ('ProgramVersion', 'ProgramPresetType', 'ProgramCategoryID', 'ProgramCompanyID', 'ProgramPackageID')
        for l in ('', '_Layer2')]
    for key in list(ranges) + numbers:
        v = song[key]
        if isinstance(v, float) and not math.isfinite(v): bad.append((key, v))
print(len(d['Songs']), bad)
)",
                                         {rig.home().documentsPath("New Set List.mdsl").string()});
    EXPECT_EQ(report, "5 []\n");
}

// ---- The program
// --------------------------------------------------------------------------------------------

namespace {

// orvane playing headless on the offline device, in its own folders, until SIGTERM.
int runOrvaneUntilPlaying(const std::filesystem::path& home, std::string& log) {
    const std::filesystem::path logPath = home / "orvane.log";
    std::filesystem::remove(logPath); // the last run's log must not be read as this one's
    const pid_t pid = orvane::testing::startInHome(home, {ORVANE_PROGRAM, "--audio-api", "offline"}, logPath);
    int status = 0;
    bool ended = false;
    const bool playing = orvane::testing::waitFor(std::chrono::seconds(180), [&] {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        return ended || orvane::testing::readTextFile(logPath).find("playing on") != std::string::npos;
    });
    // An ended program's number may already belong to another process: it gets no signal.
    bool killed = false;
    if (!ended) {
        const auto end =
            orvane::testing::endChild(pid, playing ? SIGTERM : SIGKILL, std::chrono::seconds(60));
        status = end.status;
        killed = playing && end.killed;
    }
    log = orvane::testing::readTextFile(logPath) +
          (killed ? "\n(killed: no end within 60 s of SIGTERM)\n" : "");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(SetListApp, OrvaneFillsThePresetSongsAndRestoresItsBackupAtTheNextStart) {
    orvane::testing::TemporaryDirectory home;
    std::string log;
    ASSERT_EQ(runOrvaneUntilPlaying(home.path(), log), 0) << log;
    const auto backup = home.path() / "Library" / kSetListBackupFolder / kSetListBackupFile;
    ASSERT_TRUE(std::filesystem::exists(backup)) << log;
    const std::string first = songTable(backup);
    EXPECT_NE(first.find("0 Song 1 0 "), std::string::npos) << first;
    EXPECT_NE(first.find("3 Song 4 3 False"), std::string::npos) << first;
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents" / "New Set List.mdsl"));

    // An edit that was never saved (as the backup holds it: a song whose program was loaded, so the preset
    // songs are not filled in again) comes back at the next start and is backed up again at its end.
    ASSERT_EQ(runPython(R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
for s in d['Songs'].values():
    if s['SongOrder'] == 4: s['SongTitle'], s['ProgramDescriptorInitialized'] = 'Encore', True
plistlib.dump(d, open(sys.argv[1], 'wb'))
print('ok')
)",
                        {backup.string()}),
              "ok\n");
    ASSERT_EQ(runOrvaneUntilPlaying(home.path(), log), 0) << log;
    const std::string second = songTable(backup);
    EXPECT_NE(second.find("4 Encore 4 True"), std::string::npos) << second;
    EXPECT_NE(second.find("0 Song 1 0 "), std::string::npos) << second;
}

// orvane whose settings cannot be written (its settings file replaced by a folder, or its settings folder
// read-only) says so once, and the set-list backup it writes names its own set list: killed (SIGKILL),
// the next start brings the backup back under that title, not under the one the stale settings name,
// and Save then writes that list's file, never another list's.
TEST(SetListApp, UnwritableSettingsAreReportedOnceAndTheBackupKeepsItsOwnTitleAcrossACrash) {
    namespace fs = std::filesystem;
    namespace foundation = orvane::platform::foundation;
    // The superuser writes into read-only folders; without that power it meets them as a user does.
    const bool root = ::geteuid() == 0;
    const bool canDrop = fs::exists("/usr/bin/setpriv");
    for (const bool folderInPlace : {true, false}) {
        SCOPED_TRACE(folderInPlace ? "settings file replaced by a folder" : "settings folder read-only");
        if (!folderInPlace && root && !canDrop) {
            std::printf("skipped the read-only folder: running as root without setpriv to drop that power\n");
            continue;
        }
        orvane::testing::TemporaryDirectory home;
        const fs::path config = home.path() / "config";
        const fs::path settings = config / (std::string(foundation::kStandardSuiteName) + ".plist");
        {
            // Another set list, "Other", saved; the settings still name it for a backup (as a run leaves
            // them whose removal of the name could not be written).
            orvane::testing::ScopedEnvironment documents(foundation::kEnvDocumentsDir,
                                                         (home.path() / "Documents").string());
            fs::create_directories(home.path() / "Documents");
            BramelSetListRecord other = BramelSetListRecord::initWithPlistName("Other.mdsl");
            other.setSongInformation(1, SongKeySongTitle,
                                     BramelSetListRecord::Value(std::string("Song of Other")));
            ASSERT_TRUE(other.writeToFile());
            foundation::UserDefaults defaults(foundation::kStandardSuiteName, settings);
            ASSERT_TRUE(defaults.setString(std::string(kSetListFileNameDefault), "Other.mdsl"));
        }
        const std::string other = orvane::testing::readTextFile(home.path() / "Documents" / "Other.mdsl");
        if (folderInPlace) {
            fs::remove(settings);
            fs::create_directories(settings);
        } else {
            fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            fs::permissions(config, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        }
        // The run: it fills the preset songs into "New Set List", backs them up, and is killed.
        const fs::path logPath = home.path() / "orvane.log";
        std::vector<std::string> arguments{ORVANE_PROGRAM, "--audio-api", "offline"};
        if (root)
            arguments.insert(arguments.begin(),
                             {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"});
        const pid_t pid = orvane::testing::startInHome(home.path(), arguments, logPath);
        const fs::path backup = home.path() / "Library" / kSetListBackupFolder / kSetListBackupFile;
        const bool backedUp = orvane::testing::waitFor(std::chrono::seconds(180), [&] {
            return orvane::testing::readTextFile(logPath).find("playing on") != std::string::npos &&
                   fs::exists(backup);
        });
        orvane::testing::endChild(pid, SIGKILL, std::chrono::seconds(30));
        const std::string log = orvane::testing::readTextFile(logPath);
        ASSERT_TRUE(backedUp) << log;
        std::size_t said = 0;
        for (std::size_t at = log.find("cannot be written"); at != std::string::npos;
             at = log.find("cannot be written", at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << "said once, not once per write:\n" << log;
        // The next start (the settings as they are), and Save.
        orvane::testing::ScopedEnvironment documents(foundation::kEnvDocumentsDir,
                                                     (home.path() / "Documents").string());
        orvane::testing::ScopedEnvironment library(foundation::kEnvLibraryDir,
                                                   (home.path() / "Library").string());
        foundation::UserDefaults defaults(foundation::kStandardSuiteName, settings);
        foundation::NotificationCenter center([](std::function<void()> delivery) { delivery(); });
        BramelSetListDataManager manager(defaults, center);
        EXPECT_EQ(manager.currentSetListTitle(), "New Set List") << log;
        EXPECT_EQ(manager.numOfSongs(), 5u) << "the preset songs, as backed up";
        EXPECT_TRUE(manager.saveRecord());
        EXPECT_EQ(orvane::testing::readTextFile(home.path() / "Documents" / "Other.mdsl"), other)
            << "Save wrote over another list";
        EXPECT_TRUE(fs::exists(home.path() / "Documents" / "New Set List.mdsl"));
        fs::permissions(config, fs::perms::owner_all);
    }
}

// orvane finding a set-list backup that names a file of Documents that is no set list (a recording, a
// text file, a property list, a name without the set-list extension) brings its songs back as an unsaved
// set list of a free title, keeps the backup aside whole (the backup it writes itself names the new list)
// and says where it was kept; at the next start Save and Rename write and delete no file that was there.
TEST(SetListApp, ABackupNamingAnotherFileOfDocumentsComesBackAsAnUnsavedList) {
    namespace fs = std::filesystem;
    namespace foundation = orvane::platform::foundation;
    const std::pair<const char*, const char*> cases[] = {
        {"My Take.wav", "My Take"}, {"Gig.txt", "Gig - 1"}, {"notes.plist", "notes"}, {"Gig", "Gig - 1"}};
    for (const auto& [name, title] : cases) {
        SCOPED_TRACE(name);
        orvane::testing::TemporaryDirectory home;
        const fs::path documents = home.path() / "Documents";
        fs::create_directories(documents);
        // A recording, a text file and a property list beside a saved set list "Gig".
        {
            std::ofstream take(documents / "My Take.wav", std::ios::binary);
            for (int i = 0; i < 4096; ++i)
                take.put(char(i * 7));
        }
        orvane::testing::writeTextFile(documents / "Gig.txt", "set: intro, verse, encore\n");
        orvane::testing::writeTextFile(documents / "notes.plist", "<plist><dict/></plist>\n");
        const fs::path backup = home.path() / "Library" / kSetListBackupFolder / kSetListBackupFile;
        ASSERT_EQ(runPython(R"(
import os, plistlib, sys
documents, backup, name = sys.argv[1:4]
def song(order, title):
    return {'SongOrder': order, 'SongTitle': title, 'DataVersion': 0x30000, 'ProgramDescriptorInitialized': True,
            'InstrumentType': 0, 'ProgramName': 'Grand'}
plistlib.dump({'Songs': {'1': song(0, 'Saved Gig')}}, open(os.path.join(documents, 'Gig.mdsl'), 'wb'))
os.makedirs(os.path.dirname(backup), exist_ok=True)
plistlib.dump({'Songs': {'1': song(0, 'Unsaved edit'), '2': song(1, 'Encore')}, 'Set List file name': name},
              open(backup, 'wb'))
print('ok')
)",
                            {documents.string(), backup.string(), name}),
                  "ok\n");
        std::map<std::string, std::string> before;
        for (const auto& entry : fs::directory_iterator(documents))
            before[entry.path().filename().string()] = orvane::testing::readTextFile(entry.path());
        const std::string found = orvane::testing::readTextFile(backup);

        std::string log;
        ASSERT_EQ(runOrvaneUntilPlaying(home.path(), log), 0) << log;
        const fs::path kept = backup.string() + std::string(kUnreadableBackupSuffix);
        EXPECT_EQ(orvane::testing::readTextFile(kept), found) << "kept aside whole";
        EXPECT_NE(log.find(kept.string()), std::string::npos) << "says where it was kept:\n" << log;
        // The backup it wrote on its way out names the unsaved list's own new file.
        const std::string songs = songTable(backup);
        EXPECT_NE(songs.find("0 Unsaved edit"), std::string::npos) << songs;
        EXPECT_NE(orvane::testing::readTextFile(backup).find(std::string(title) + ".mdsl"),
                  std::string::npos);

        // The next start, Save and Rename.
        orvane::testing::ScopedEnvironment documentsDir(foundation::kEnvDocumentsDir, documents.string());
        orvane::testing::ScopedEnvironment library(foundation::kEnvLibraryDir,
                                                   (home.path() / "Library").string());
        foundation::UserDefaults defaults(foundation::kStandardSuiteName,
                                          home.path() / "config" /
                                              (std::string(foundation::kStandardSuiteName) + ".plist"));
        foundation::NotificationCenter center([](std::function<void()> delivery) { delivery(); });
        BramelSetListDataManager manager(defaults, center);
        EXPECT_EQ(manager.currentSetListTitle(), title);
        EXPECT_EQ(manager.songTitleWithSongID(1), "Unsaved edit");
        EXPECT_TRUE(manager.saveRecord());
        EXPECT_TRUE(manager.renameSetListWithTitle("Renamed").has_value());
        for (const auto& [file, bytes] : before) {
            EXPECT_EQ(orvane::testing::readTextFile(documents / file), bytes)
                << file << " was written or deleted";
        }
        EXPECT_EQ(orvane::testing::readTextFile(kept), found);
    }
}

TEST(SetListApp, MidiFilePlayerPlaysTheDemoSongOnTheRealLayersAndStopsAtItsLength) {
    SetListEngineRig rig;
    ASSERT_TRUE(rig.start());
    rig.render(8);
    const auto song = orvane::tools::midigen::MakeDemoSong();
    const std::filesystem::path path = rig.home().home.path() / "Documents" / song.fileName;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.bytes.data()), std::streamsize(song.bytes.size()));
    std::uint64_t now = vesk::bramel::testing::Now();
    SequencerHost& sequencer = rig.engine().GetSequencerHost();
    BramelMidiPlayer player(sequencer, [&] { return now; }, {});
    player.setFirstLayerTrackKeys(rig.binding->programLayer(KeyboardLayer::First).GetTrackKeys());
    player.setSecondLayerTrackKeys(rig.binding->programLayer(KeyboardLayer::Second).GetTrackKeys());
    ASSERT_FALSE(player.firstLayerTrackKeys().empty());
    player.fileChanged(path.string(), "demo");
    const double seconds = double(sequencer.GetSongLength()) / kMidiFileTicksPerSecond;
    ASSERT_GT(seconds, 30.0); // sixteen bars at 96 beats a minute
    const std::string track = rig.binding->currentTrack(KeyboardLayer::First);
    const std::uint64_t block = kFrames * 1'000'000'000ull / 44100;
    rig.renderAt(now);
    now += block;
    player.startSequence();
    const std::uint64_t started = now;
    float loudest = 0.0f;
    float lastMarker = 0.0f;
    bool markerMoved = false;
    while (now - started < std::uint64_t((seconds + 2.0) * 1e9)) {
        rig.renderAt(now);
        now += block;
        loudest = std::max(loudest, rig.slotPeak(track));
        const float marker = player.markerValue();
        markerMoved = markerMoved || marker > lastMarker;
        lastMarker = marker;
        if (now - started > 100'000'000 && !player.sequencerPlayState())
            break;
    }
    const double playedFor = double(now - started) * 1e-9;
    EXPECT_FALSE(player.sequencerPlayState());
    EXPECT_NEAR(playedFor, seconds, 0.1) << "stops by itself at its length";
    EXPECT_GT(loudest, 1e-4f) << "the first layer's instrument sounds";
    EXPECT_TRUE(markerMoved);
    EXPECT_EQ(player.markerValue(), 0.0f);
    CurrentMidiPlayerFile() = {};
}
