// The app's readers: a Standard MIDI File loaded into the sequencer and played, MIDI input bytes and
// MIDI-CI messages from a source of the loopback MIDI system into the app's MIDI client (every reply a
// whole 7-bit System Exclusive message), and a settings file through the settings repair into the
// app's engine (every value the engine takes inside its range).
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/Engine.h"
#include "app/engine/PindleSequencer.h"
#include "app/engine/SettingRanges.h"
#include "app/engine/StandardMidiFile.h"
#include "app/main/OrvaneSong.h"
#include "app/midi/MidiClient.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/EngineBindings.h"
#include "app/shell/LinearVelocityCurve.h"
#include "app/shell/SettingsEngine.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/LoopbackMidiServices.h"
#include "tests/app/midi/MidiCiTestSupport.h"

namespace orvane::fuzz {

namespace {

using vesk::bramel::PindleSequencer;
using vesk::bramel::RingMidiMessage;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// What the sequencer hands on: every message must be one the instruments can take.
class CheckingListener final : public vesk::bramel::SequencerListener {
public:
    void OnMidiChannelChanged() override {}
    void SetTempo(float beatsPerMinute) override {
        Require(beatsPerMinute >= 20.0f && beatsPerMinute <= 1000.0f);
    }
    void BroadcastInternal3(std::uint64_t) override {}
    void BroadcastInternal4(std::uint64_t) override {}
    void OnPlayingStateChanged() override {}
    void ReceiveMidi(const std::string&, const RingMidiMessage& message) override {
        Require(message.size >= 1 && message.size <= 3);
        for (int i = 1; i < message.size; ++i)
            Require(message.bytes[i] < 0x80);
    }
    bool HandleControlChange(const std::string&, std::uint8_t controller, std::uint8_t value) override {
        Require(controller < 0x80 && value < 0x80);
        return false;
    }
    void OnNoteEvent(const std::string&, int note, int velocity) override {
        Require(note >= 0 && note < 128 && velocity >= 0 && velocity < 128);
    }
    void OnProgramChange(const std::string&, int program) override { Require(program >= 0 && program < 128); }
};

// Messages the client hands the engine: a status byte first, data bytes after it (a System Exclusive
// message ends on its F7).
class CheckingMidiListener final : public MidiInputListener {
public:
    void OnExternalMidi(std::uint32_t, std::uint64_t, const std::vector<std::uint8_t>& bytes) override {
        Require(!bytes.empty() && (bytes[0] & 0x80) != 0);
        const std::size_t dataEnd = bytes[0] == 0xF0 ? bytes.size() - 1 : bytes.size();
        for (std::size_t i = 1; i < dataEnd; ++i)
            Require(bytes[i] < 0x80);
    }
    void OnSourceRemoved(std::uint32_t) override {}
};

// A reply of the MIDI-CI responder: one whole System Exclusive message of 7-bit data.
void RequireWholeSysEx(const std::vector<std::uint8_t>& bytes) {
    Require(bytes.size() >= 2 && bytes.front() == 0xF0 && bytes.back() == 0xF7);
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
        Require(bytes[i] < 0x80);
}

constexpr std::uint32_t kClientMuid = 0x0123456;

struct MidiRig {
    MidiRig()
        : notifications([](std::function<void()> task) { task(); }),
          defaults("fuzz-midi", ScratchFolder() / "midi-defaults.plist") {
        sink = services.AddDestination(
            "Sink", "Sink", [](const auto& sent) { RequireWholeSysEx(sent.bytes); }, false);
        source = services.AddSource("Fuzz", "Fuzz", std::nullopt, false);
        ::MidiClientEnvironment environment;
        environment.services = &services;
        environment.notifications = &notifications;
        environment.defaults = &defaults;
        environment.postToMain = [](std::function<void()> task) { task(); };
        environment.scheduler = &scheduler;
        environment.random = [] { return kClientMuid; };
        environment.shortVersion = "0.1.0";
        client = std::make_unique<::MidiClient>("Orvane", &listener, std::move(environment));
        client->StartMidiCi();
    }
    orvane::platform::midi::LoopbackMidiServices services;
    orvane::platform::foundation::NotificationCenter notifications;
    orvane::platform::foundation::UserDefaults defaults;
    ManualScheduler scheduler; // tasks the MIDI-CI responder schedules run when the fuzzer moves it on
    CheckingMidiListener listener;
    orvane::platform::midi::Endpoint sink{};
    orvane::platform::midi::Endpoint source{};
    std::unique_ptr<::MidiClient> client;
};

MidiRig& Midi() {
    static MidiRig* rig = new MidiRig();
    return *rig;
}

} // namespace

void FuzzSmf(const std::uint8_t* data, std::size_t size) {
    static std::uint64_t clock = 1'000'000'000;
    static PindleSequencer* sequencer = new PindleSequencer(
        new CheckingListener(), [] { return clock; }, {}, false);
    const std::filesystem::path path = ScratchFolder() / "song.mid";
    WriteBytes(path, {data, size});
    const std::string error =
        vesk::bramel::LoadSongIntoSequencer(*sequencer, path.string(), {"first", "second"});
    if (!error.empty())
        return;
    // A few seconds of the song, pass by pass, then stopped.
    sequencer->StartSong(clock);
    for (int pass = 0; pass < 400; ++pass) {
        sequencer->Advance(clock, PindleSequencer::kPassNanoseconds);
        clock += PindleSequencer::kPassNanoseconds;
    }
    sequencer->StopSong(clock);
    sequencer->Advance(clock, PindleSequencer::kPassNanoseconds);
    clock += PindleSequencer::kPassNanoseconds;
    Require(!sequencer->IsSongPlaying());
}

// The MIDI-file reader alone, on an exactly sized copy: a refusal has a message and no tracks, a file read
// has paired notes of no negative tick or length, in order of their starts.
void FuzzSmfReader(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> exact(data, data + size);
    const vesk::bramel::MidiFileReadResult result =
        vesk::bramel::ParseStandardMidiFile(exact.data(), exact.size());
    Require(result.ok() || result.tracks.empty());
    for (const auto& track : result.tracks) {
        for (std::size_t i = 0; i < track.notes.size(); ++i) {
            const auto& note = track.notes[i];
            Require(note.start >= 0 && note.length >= 0 && note.channel < 16 && note.note < 128);
            Require(note.velocity >= 1 && note.velocity < 128);
            Require(i == 0 || track.notes[i - 1].start <= note.start);
        }
        for (const auto& event : track.events)
            Require(event.tick >= 0 && !event.bytes.empty());
    }
}

void FuzzMidiInput(const std::uint8_t* data, std::size_t size) {
    MidiRig& rig = Midi();
    ByteStream in(data, size);
    // Packets of any bytes, running status, real-time bytes and split System Exclusive included.
    std::vector<orvane::platform::midi::LoopbackMidiServices::TimedBytes> packets;
    std::uint64_t time = 1;
    while (!in.Empty() && packets.size() < 64) {
        const auto bytes = in.Take(1 + in.Byte() % 48);
        time += in.Byte();
        packets.push_back({time, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    rig.services.Play(rig.source, packets);
}

void FuzzMidiCi(const std::uint8_t* data, std::size_t size) {
    MidiRig& rig = Midi();
    ByteStream in(data, size);
    for (int message = 0; message < 16 && !in.Empty(); ++message) {
        const std::uint8_t flags = in.Byte();
        const auto body = in.Take(in.Word() % 2048);
        std::vector<std::uint8_t> bytes{0xF0, 0x7E, 0x7F, 0x0D};
        for (std::uint8_t b : body)
            bytes.push_back((flags & 4) != 0 ? b : std::uint8_t(b & 0x7F));
        bytes.push_back(0xF7);
        // Most replies need the message addressed to the client: its MUID as the destination.
        if ((flags & 1) != 0 && bytes.size() > 14) {
            for (int i = 0; i < 4; ++i)
                bytes[std::size_t(10 + i)] = std::uint8_t((kClientMuid >> (7 * i)) & 0x7F);
        }
        rig.services.Play(rig.source, {{std::uint64_t(message + 1), bytes}});
        if ((flags & 2) != 0)
            rig.scheduler.Advance(std::int64_t(in.Word()) * 1'000'000);
    }
    rig.scheduler.Advance(5'000'000'000);
}

namespace {

// The app's engine behind the settings, with every value it is handed checked against its range
// before it goes on.
class CheckedSettingsEngine final : public vesk::bramel::SettingsEngine {
public:
    explicit CheckedSettingsEngine(vesk::bramel::Engine& engine) : bindings_(engine) {}
    void SetVelocityCurve(std::unique_ptr<vesk::bramel::VelocityCurveBase> curve) override {
        auto* linear = dynamic_cast<vesk::bramel::LinearVelocityCurve*>(curve.get());
        Require(linear != nullptr);
        Require(linear->GetX() >= 0.0f && linear->GetX() <= 1.0f && linear->GetY() >= 0.0f &&
                linear->GetY() <= 1.0f);
        float velocities[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        linear->Apply(velocities, 5);
        for (float v : velocities)
            Require(v >= 0.0f && v <= 1.0f);
        bindings_.SetVelocityCurve(std::move(curve));
    }
    void SetMasterTune(float hertz) override {
        Require(hertz >= 420.0f && hertz <= 460.0f);
        bindings_.SetMasterTune(hertz);
    }
    void SetTranspose(int semitones) override {
        Require(semitones >= vesk::bramel::kTransposeMin && semitones <= vesk::bramel::kTransposeMax);
        bindings_.SetTranspose(semitones);
    }
    void SetMonoMix(bool) override {} // waits for the audio thread, which this rig does not run
    void SetSmoothSoundTransitionEnabled(bool enabled) override {
        bindings_.SetSmoothSoundTransitionEnabled(enabled);
    }
    void SetMidiChannel(int channel) override {
        Require(channel >= vesk::bramel::kMidiChannelMin && channel <= vesk::bramel::kMidiChannelMax);
        bindings_.SetMidiChannel(channel);
    }
    void SetSyncMode(int mode) override {
        Require(mode >= 0 && mode <= 2);
        bindings_.SetSyncMode(mode);
    }
    void SetTempo(std::uint64_t hostTime, float beatsPerMinute) override {
        Require(beatsPerMinute == 0.0f || (beatsPerMinute >= 20.0f && beatsPerMinute <= 1000.0f));
        bindings_.SetTempo(hostTime, beatsPerMinute);
    }

private:
    vesk::bramel::EngineBindings bindings_;
};

} // namespace

void FuzzSettingsFile(const std::uint8_t* data, std::size_t size) {
    static vesk::bramel::Engine* engine = [] {
        vesk::bramel::Engine::Options options;
        options.startSequencerThread = false;
        options.makePlugin = [](const std::string&) { return std::unique_ptr<vesk::bramel::EnginePlugin>(); };
        return new vesk::bramel::Engine(std::move(options));
    }();
    static auto* checked = new CheckedSettingsEngine(*engine);
    const std::filesystem::path path = ScratchFolder() / "settings.plist";
    WriteBytes(path, {data, size});
    orvane::platform::foundation::UserDefaults defaults("fuzz-settings", path);
    vesk::bramel::BramelSettingDataManager manager(defaults, checked, std::chrono::hours(1));
    manager.loadData();
    Require(engine->GetTranspose() >= vesk::bramel::kTransposeMin &&
            engine->GetTranspose() <= vesk::bramel::kTransposeMax);
    const int channel = engine->GetSequencer().GetMidiChannel();
    Require(channel >= vesk::bramel::kMidiChannelMin && channel <= vesk::bramel::kMidiChannelMax);
    engine->GetSequencer().Advance(1, PindleSequencer::kPassNanoseconds);
}

} // namespace orvane::fuzz
