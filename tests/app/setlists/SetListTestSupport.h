// Helpers of the set-list tests: private Documents and Library folders with their own user defaults, a
// notification centre that delivers at once and records what was posted, fakes of the parts the
// manager drives that write every call into one log, and python3's plistlib as the outside reader.
#pragma once

#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListParts.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testsupport {

using vesk::bramel::BramelSetListDataManager;

// Runs a python3 program with the arguments; its standard output, or "python3 failed" on error.
inline std::string runPython(const std::string& program, const std::vector<std::string>& arguments) {
    // The script's directory is a local, so it lives past the pclose below and python3 can still
    // read p.py while it runs.
    orvane::testing::TemporaryDirectory scratch;
    orvane::testing::writeTextFile(scratch / "p.py", program);
    std::string command = "python3 " + (scratch / "p.py").string();
    // The quotes make the shell pass an argument that contains spaces as one word.
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "python3 failed";
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    // Appends by count rather than as a C string, so zero bytes in the output are kept. The loop
    // ends when fread returns 0.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // pclose waits for python3 and returns its exit status. On a nonzero status the text printed
    // so far follows the failure prefix, which helps when a test shows the result in its message.
    return ::pclose(pipe) == 0 ? out : "python3 failed: " + out;
}

// The app's folders in a temporary home, and user defaults of the test's own.
struct SetListHome {
    // The environment variables are set while the members are built, so a manager made later
    // starts with the temporary folders. The centre runs each delivery inside the posting call, so
    // a test can read `posted` straight after the action.
    SetListHome()
        : documents(orvane::platform::foundation::kEnvDocumentsDir, (home / "Documents").string()),
          library(orvane::platform::foundation::kEnvLibraryDir, (home / "Library").string()),
          defaults("setlist-test", home.path() / "defaults.plist"),
          center([](std::function<void()> delivery) { delivery(); }) {
        std::filesystem::create_directories(home / "Documents");
        // The observer captures `this`, so the object has to stay at the address where it was
        // built.
        center.addObserver("", [this](const orvane::platform::foundation::Notification& n) {
            // rfind with position 0 is a prefix test: a name counts only if it starts with this
            // text, not if it has it further on.
            if (n.name.rfind("BramelSetList", 0) == 0)
                posted.push_back({n.name, n.object});
        });
    }
    // Each call builds a new manager on the same defaults and centre, so a second one starts from
    // what the first left in them.
    std::unique_ptr<BramelSetListDataManager> makeManager() {
        return std::make_unique<BramelSetListDataManager>(defaults, center);
    }
    // Names in posting order with duplicates kept. The sender pointers are left out.
    std::vector<std::string> postedNames() const {
        std::vector<std::string> names;
        for (const auto& p : posted)
            names.push_back(p.first);
        return names;
    }
    std::filesystem::path documentsPath(const std::string& name) const { return home / "Documents" / name; }

    // Declared first because the initialisers of the members below build their paths from it.
    // Members are initialised in declaration order, whatever the constructor's list says.
    orvane::testing::TemporaryDirectory home;
    orvane::testing::ScopedEnvironment documents;
    orvane::testing::ScopedEnvironment library;
    orvane::platform::foundation::UserDefaults defaults;
    orvane::platform::foundation::NotificationCenter center;
    // Name and sender of each recorded notification. The pointer serves to compare identity and
    // keeps nothing alive.
    std::vector<std::pair<std::string, const void*>> posted;
};

using CallLog = std::vector<std::string>;

// Load calls are logged and also change `instrument` and `current`, so the getters then answer for
// the program just loaded. Getters leave no log entry, so the log holds commands only.
class FakeProgramLayer final : public vesk::bramel::SetListProgramLayer {
public:
    FakeProgramLayer(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
    BramelInstrumentType GetCurrentInstrument() const override { return instrument; }
    vesk::uilayer::TotalDescriptor GetCurrentProgramDescriptor() const override { return current; }
    std::int32_t GetFactoryProgramCount(BramelInstrumentType) const override { return 3; }
    // Builds the descriptor on the spot, with type and index in the name: type 2, index 1 gives
    // "Factory 2.1". The index is not checked against the count of 3.
    vesk::uilayer::TotalDescriptor GetFactoryProgramDescriptor(BramelInstrumentType type,
                                                               std::int32_t index) const override {
        vesk::uilayer::TotalDescriptor d;
        d.Macro.Instrument = type;
        d.Program.ProgramName = "Factory " + std::to_string(int(type)) + "." + std::to_string(index);
        return d;
    }
    // Leaves `loadedDescriptor` and `loadedValues` alone, so those two still show the last load by
    // descriptor.
    void LoadFactoryProgram(BramelInstrumentType type, std::int32_t index) override {
        log("LoadFactoryProgram(" + std::to_string(int(type)) + "," + std::to_string(index) + ")");
        instrument = type;
        current = GetFactoryProgramDescriptor(type, index);
    }
    void LoadProgramByDescriptor(const vesk::uilayer::TotalDescriptor& d,
                                 const std::vector<float>& values) override {
        log("LoadProgramByDescriptor(" + d.Program.ProgramName + ")");
        // The log line carries only the program name, so a test checks the values and the full
        // descriptor through these fields.
        loadedValues = values;
        loadedDescriptor = d;
        instrument = BramelInstrumentType(d.Macro.Instrument);
        current = d;
    }
    // std::to_string prints six decimals, so a level of 0.5 is logged as
    // "SetLayerLevel(0.500000)". Expected strings must be written that way.
    void SetLayerLevel(float level) override { log("SetLayerLevel(" + std::to_string(level) + ")"); }
    void EnableLayer() override { log("EnableLayer"); }
    void DisableLayer() override { log("DisableLayer"); }

    BramelInstrumentType instrument = BramelInstrumentAPiano;
    vesk::uilayer::TotalDescriptor current;
    vesk::uilayer::TotalDescriptor loadedDescriptor;
    std::vector<float> loadedValues;

private:
    // The prefix tells two layers apart in a shared log, for example "L1.EnableLayer" and
    // "L2.EnableLayer".
    void log(const std::string& call) { log_.push_back(name_ + "." + call); }
    std::string name_;
    // Held by reference, so the log must outlive the fake.
    CallLog& log_;
};

// Logs its commands without a name prefix, unlike the program layers. Key ranges and MIDI messages
// are also kept as data, because the log text is awkward to check for them.
class FakeEngine final : public vesk::bramel::SetListEngine {
public:
    explicit FakeEngine(CallLog& log) : log_(log) {}
    void SetProgramVolume(float db) override {
        log_.push_back("SetProgramVolume(" + std::to_string(db) + ")");
    }
    void SetProgramBoost(bool on) override {
        log_.push_back(std::string("SetProgramBoost(") + (on ? "1" : "0") + ")");
    }
    // Layer 0 reads the first slot and any other number the second. No method here writes
    // `enabled`, so a test sets it directly; EnableLayer on a fake program layer does not change
    // it.
    bool IsLayerEnabled(int layer) override { return enabled[layer != 0]; }
    void SetLayerOctave(int layer, int octave) override {
        log_.push_back("SetLayerOctave(" + std::to_string(layer) + "," + std::to_string(octave) + ")");
    }
    void SetLayerKeyRange(int layer, std::uint16_t range) override {
        // The longest text is 36 characters and the terminator: 17 up to the bracket, 11 for the
        // layer, 3 for ",0x", 4 hex digits and the closing bracket.
        char text[48];
        std::snprintf(text, sizeof text, "SetLayerKeyRange(%d,0x%04X)", layer, unsigned(range));
        log_.push_back(text);
        // Keeps the latest range of a layer; earlier ones remain only in the log. A layer that was
        // never set has no entry.
        ranges[layer] = range;
    }
    void SetSplitMode(bool split) override {
        log_.push_back(std::string("SetSplitMode(") + (split ? "1" : "0") + ")");
    }
    void AssignTrackToLayer(const std::string& track, int layer) override {
        log_.push_back("AssignTrackToLayer(" + track + "," + std::to_string(layer) + ")");
    }
    // A constant, so a test can compare the time of a sent message exactly.
    std::uint64_t HostTime() override { return 1234; }
    void SendMidiToTrack(const std::string& track, std::uint64_t time,
                         const std::vector<std::uint8_t>& bytes) override {
        // Time and bytes are not in the log line; `sent` holds them in the same order as these
        // entries.
        log_.push_back("SendMidiToTrack(" + track + ")");
        sent.push_back({track, time, bytes});
    }
    void SetLayerMidiChannel(int layer, int rule) override {
        log_.push_back("SetLayerMidiChannel(" + std::to_string(layer) + "," + std::to_string(rule) + ")");
    }
    void SetLayerChannelMode(bool on) override {
        log_.push_back(std::string("SetLayerChannelMode(") + (on ? "1" : "0") + ")");
    }

    struct Sent {
        std::string track;
        std::uint64_t time;
        std::vector<std::uint8_t> bytes;
    };
    bool enabled[2] = {false, true}; // by engine layer
    std::map<int, std::uint16_t> ranges;
    std::vector<Sent> sent;

private:
    CallLog& log_;
};

class FakeAssignableLayer final : public vesk::bramel::SetListAssignableLayer {
public:
    explicit FakeAssignableLayer(CallLog& log) : log_(log) {}
    void SetDamperEnabled(int index, bool on) override {
        log_.push_back("SetDamperEnabled(" + std::to_string(index) + "," + (on ? "1" : "0") + ")");
        // The log shows the index as passed, while the state has two slots: index 5 is logged as 5
        // and stored in the second slot.
        damper[index != 0] = on;
    }
    bool IsDamperEnabled(int index) const override { return damper[index != 0]; }
    bool damper[2] = {false, false};

private:
    CallLog& log_;
};

// A test sets `player` to pretend that a track is loaded. removePlayer is logged even when the
// flag is already false.
class FakePlayer final : public vesk::bramel::AudioPlayerManager {
public:
    explicit FakePlayer(CallLog& log) : log_(log) {}
    bool hasPlayer() const override { return player; }
    void removePlayer() override {
        log_.push_back("removePlayer");
        player = false;
    }
    bool player = false;

private:
    CallLog& log_;
};

// A manager in a temporary home, bound to fakes as the main window binds the real parts.
struct BoundManager {
    BoundManager() : first("L1", log), second("L2", log), engine(log), assignable(log), player(log) {
        manager = home.makeManager();
        manager->setFirstProgramLayer(&first);
        manager->setSecondProgramLayer(&second);
        manager->setEngine(&engine);
        manager->setAssignableLayer(&assignable);
        manager->setAudioPlayerManager(&player);
        // The key names the layer and the instrument type, so a logged "T2-3" can only be the
        // second layer's track for type 3.
        BramelSetListDataManager::TrackKeyMap keys1, keys2;
        for (int t = 0; t < kBramelInstrumentCount; ++t) {
            keys1[BramelInstrumentType(t)] = "T1-" + std::to_string(t);
            keys2[BramelInstrumentType(t)] = "T2-" + std::to_string(t);
        }
        manager->setFirstLayerTrackKeys(keys1);
        manager->setSecondLayerTrackKeys(keys2);
    }
    vesk::bramel::BramelSetListRecord::SongID current() const { return manager->currentSongID(); }
    // Compares whole entries, so the call must include its prefix and arguments, as in
    // "L1.EnableLayer".
    std::size_t countOf(const std::string& call) const {
        std::size_t n = 0;
        for (const auto& c : log)
            n += c == call ? 1 : 0;
        return n;
    }
    // Position of the first equal entry, or -1. When two positions are compared for order, check
    // the earlier one for -1 too, since -1 is smaller than every real index.
    std::ptrdiff_t indexOf(const std::string& call) const {
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i] == call)
                return std::ptrdiff_t(i);
        }
        return -1;
    }

    // The order matters: the log precedes the fakes that refer to it, and the manager comes last
    // so that it is destroyed first, while the fakes it points to still exist.
    SetListHome home;
    CallLog log;
    FakeProgramLayer first;
    FakeProgramLayer second;
    FakeEngine engine;
    FakeAssignableLayer assignable;
    FakePlayer player;
    std::unique_ptr<BramelSetListDataManager> manager;
};

} // namespace orvane::testsupport
