// The acoustic piano beside a peer: the "mda Piano" LV2 plug-in (Debian's mda-lv2, loaded through lilv from
// the system's LV2 path), on the same material in blocks of 256 frames at 44.1 kHz, in thread CPU time.
// BM_DensePiano: the dense two-handed passage with pedal (60 s, from the demo tools), played by the peer
// (range 0), by our acoustic piano's tone generator alone (range 1, as the tone generator bench times it)
// and by the whole instrument with its factory effects (range 2); range 3 is range 1 with the tone
// generator's 128-bit vector path forced (where the processor has AVX2 ranges 1 and 2 take the 256-bit
// one; the two give the same samples). Counters: ns per frame, and for ours the
// sounding lanes (releasing ones included) and ns per frame per sounding lane.
// BM_HeldKeys: N keys struck together with the pedal down (N = 8 and 24), timed over the 2 s after the
// strike: ns per frame and per frame per key, so the cost of one more sounding key can be compared where
// the peer's own voice count cannot be read (the difference of the two runs over 16 keys).
// The peer runs with its defaults and its polyphony at the most it offers. Run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true to interleave the players.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "platform/audio/DenormalGuard.h"
#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/vst/QTGVst.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/InstrumentRig.h"

namespace {

using namespace orvane::tools::demo;
using vesk::bramel::plugin::QTG::QTGVst;

constexpr const char* kPeerUri = "http://drobilla.net/plugins/mda/Piano";
constexpr std::uint32_t kBlock = InstrumentRig::kBlockFrames;
constexpr double kRate = kDemoSampleRate;
constexpr double kPassageSeconds = 60.0;
constexpr double kHeldSeconds = 2.0;
constexpr std::size_t kAtomBytes = 1 << 14;

// A player of timed MIDI events in blocks: the peer or ours.
class Player {
public:
    virtual ~Player() = default;
    // Sends the events that fall in the block starting at `frame` (at their offsets where the player
    // takes them), renders the block into left/right and returns the render thread's CPU seconds.
    virtual double Block(const DemoEvent* events, std::size_t count, std::size_t frame, float* left,
                         float* right) = 0;
    // Sounding voices after the last block, where the player tells them (else 0).
    virtual double SoundingVoices() const { return 0.0; }
};

// URIDs for the peer (its only required feature).
class UridMap {
public:
    UridMap() {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); };
        feature_ = {LV2_URID__map, &map_};
    }
    LV2_URID Map(const char* uri) {
        const auto it = ids_.find(uri);
        if (it != ids_.end()) {
            return it->second;
        }
        const auto id = static_cast<LV2_URID>(ids_.size() + 1);
        ids_.emplace(uri, id);
        return id;
    }
    const LV2_Feature* Feature() const { return &feature_; }

private:
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Feature feature_{};
};

class PeerPlayer final : public Player {
public:
    // Empty Error() when the peer is loaded and running.
    PeerPlayer() {
        world_ = lilv_world_new();
        lilv_world_load_all(world_);
        LilvNode* uri = lilv_new_uri(world_, kPeerUri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
        if (plugin == nullptr) {
            error_ = "the peer plug-in is not installed (Debian package mda-lv2)";
            return;
        }
        const LV2_Feature* features[] = {urids_.Feature(), nullptr};
        instance_ = lilv_plugin_instantiate(plugin, kRate, features);
        if (instance_ == nullptr) {
            error_ = "the peer plug-in did not instantiate";
            return;
        }
        midiEvent_ = urids_.Map(LV2_MIDI__MidiEvent);
        sequence_ = urids_.Map(LV2_ATOM__Sequence);
        frameTime_ = urids_.Map(LV2_ATOM__frameTime);
        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
        controls_.assign(ports, 0.0f);
        std::vector<float> minimum(ports), maximum(ports), defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
        left_.assign(kBlock, 0.0f);
        right_.assign(kBlock, 0.0f);
        atoms_.assign(kAtomBytes / sizeof(std::uint64_t), 0);
        LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(world_, LV2_ATOM__AtomPort);
        int audioPorts = 0;
        for (std::uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            if (lilv_port_is_a(plugin, port, control)) {
                const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                controls_[p] = symbol == "polyphony" ? maximum[p] : defaults[p];
                lilv_instance_connect_port(instance_, p, &controls_[p]);
            } else if (lilv_port_is_a(plugin, port, audio)) {
                lilv_instance_connect_port(instance_, p, audioPorts++ == 0 ? left_.data() : right_.data());
            } else if (lilv_port_is_a(plugin, port, atom)) {
                lilv_instance_connect_port(instance_, p, atoms_.data());
            } else {
                lilv_instance_connect_port(instance_, p, nullptr);
            }
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(atom);
        if (audioPorts != 2) {
            error_ = "the peer plug-in has no stereo output";
            return;
        }
        lilv_instance_activate(instance_);
        active_ = true;
    }
    ~PeerPlayer() override {
        if (active_) {
            lilv_instance_deactivate(instance_);
        }
        if (instance_ != nullptr) {
            lilv_instance_free(instance_);
        }
        lilv_world_free(world_);
    }
    const std::string& Error() const { return error_; }

    double Block(const DemoEvent* events, std::size_t count, std::size_t frame, float* left,
                 float* right) override {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms_.data());
        sequence->atom.type = sequence_;
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = frameTime_;
        sequence->body.pad = 0;
        for (std::size_t i = 0; i < count; ++i) {
            struct {
                LV2_Atom_Event event;
                std::uint8_t bytes[4];
            } midi{};
            midi.event.time.frames =
                static_cast<std::int64_t>(events[i].frame > frame ? events[i].frame - frame : 0);
            midi.event.body.type = midiEvent_;
            midi.event.body.size = 3;
            midi.bytes[0] = events[i].status;
            midi.bytes[1] = events[i].data1;
            midi.bytes[2] = events[i].data2;
            if (lv2_atom_sequence_append_event(sequence, kAtomBytes - sizeof(LV2_Atom), &midi.event) ==
                nullptr) {
                break;
            }
        }
        const double before = orvane::bench::ThreadCpuSeconds();
        lilv_instance_run(instance_, kBlock);
        const double spent = orvane::bench::ThreadCpuSeconds() - before;
        std::copy(left_.begin(), left_.end(), left);
        std::copy(right_.begin(), right_.end(), right);
        return spent;
    }

private:
    LilvWorld* world_ = nullptr;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
    std::string error_;
    UridMap urids_;
    LV2_URID midiEvent_ = 0, sequence_ = 0, frameTime_ = 0;
    std::vector<float> controls_, left_, right_;
    std::vector<std::uint64_t> atoms_; // 8-byte aligned, as atoms are
};

// Our acoustic piano's first factory program: its tone generators alone, or the whole instrument; with
// `wide` false on the tone generators' 128-bit path.
class OurPlayer final : public Player {
public:
    OurPlayer(bool wholeInstrument, bool wide)
        : whole_(wholeInstrument), rig_(orvane::bench::BundleDir(), "BramelAPiano") {
        rig_.LoadProgram(0);
        // Silence until every tone generator but the one that plays has closed its render gate.
        std::vector<float> left(kBlock), right(kBlock);
        rig_.SetPaced(false);
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(6.0 * kRate); frame += kBlock) {
            rig_.Render(left.data(), right.data(), kBlock);
        }
        vst_ = &dynamic_cast<const OrvaneAUProcessorQTG&>(rig_.GetProcessor()).vst();
        for (std::size_t i = 0; i < vst_->TGCount(); ++i) {
            vst_->TG(i)->SetWideVectors(wide && vst_->TG(i)->WideVectors());
        }
    }
    double Block(const DemoEvent* events, std::size_t count, std::size_t, float* left,
                 float* right) override {
        for (std::size_t i = 0; i < count; ++i) {
            rig_.Midi(events[i].status, events[i].data1, events[i].data2);
        }
        std::fill_n(left, kBlock, 0.0f);
        std::fill_n(right, kBlock, 0.0f);
        const double before = orvane::bench::ThreadCpuSeconds();
        if (whole_) {
            rig_.Render(left, right, kBlock);
        } else {
            for (std::size_t i = 0; i < vst_->TGCount(); ++i) {
                vst_->TG(i)->Process(left, right, static_cast<int>(kBlock));
            }
        }
        const double spent = orvane::bench::ThreadCpuSeconds() - before;
        // The sample reads of the streamed layer are served between blocks, as at real time.
        if (++blocks_ % InstrumentRig::kBlocksPerPause == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(InstrumentRig::kPauseMicroseconds));
        }
        return spent;
    }
    double SoundingVoices() const override {
        int lanes = 0;
        for (std::size_t i = 0; i < vst_->TGCount(); ++i) {
            lanes += vst_->TG(i)->SoundingLaneCount();
        }
        return lanes;
    }

private:
    bool whole_;
    InstrumentRig rig_;
    const QTGVst* vst_ = nullptr;
    std::size_t blocks_ = 0;
};

const char* const kPlayers[] = {"peer_mda_Piano", "ours_tone_generator", "ours_with_effects",
                                "ours_tone_generator_128_bit"};

// The player of range 0, or null with the benchmark skipped.
std::unique_ptr<Player> MakePlayer(benchmark::State& state) {
    const auto which = state.range(0);
    state.SetLabel(kPlayers[which]);
    if (which == 0) {
        auto peer = std::make_unique<PeerPlayer>();
        if (!peer->Error().empty()) {
            state.SkipWithError(peer->Error().c_str());
            return nullptr;
        }
        return peer;
    }
    if (!InstrumentRig::CanRender("BramelAPiano")) {
        state.SkipWithError("this build cannot render the acoustic piano");
        return nullptr;
    }
    return std::make_unique<OurPlayer>(which == 2, which != 3);
}

struct Played {
    double seconds = 0.0;  // CPU time of the timed blocks
    double voiceSum = 0.0; // sounding voices summed over the blocks that had one
    double voiceBlocks = 0.0;
};

Played Play(Player& player, const std::vector<DemoEvent>& events, std::size_t frames) {
    const orvane::platform::audio::DenormalGuard denormals;
    std::vector<float> left(kBlock), right(kBlock);
    Played played;
    std::size_t next = 0;
    for (std::size_t frame = 0; frame < frames; frame += kBlock) {
        const std::size_t first = next;
        for (; next < events.size() && events[next].frame < frame + kBlock; ++next) {
        }
        played.seconds += player.Block(events.data() + first, next - first, frame, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        if (const double voices = player.SoundingVoices(); voices > 0.0) {
            played.voiceSum += voices;
            played.voiceBlocks += 1.0;
        }
    }
    return played;
}

// Plays `events` for `frames` frames on a fresh player per iteration and sets the counters; `keys` (when
// not 0) the number of keys held, for the cost per key.
void Measure(benchmark::State& state, const std::vector<DemoEvent>& events, std::size_t frames, int keys) {
    for (auto _ : state) {
        const std::unique_ptr<Player> player = MakePlayer(state);
        if (player == nullptr) {
            return;
        }
        const Played played = Play(*player, events, frames);
        const double nsPerFrame = played.seconds * 1e9 / static_cast<double>(frames);
        state.counters["ns_per_frame"] = nsPerFrame;
        if (keys > 0) {
            state.counters["ns_per_frame_key"] = nsPerFrame / keys;
        }
        if (played.voiceBlocks > 0.0) {
            const double voices = played.voiceSum / played.voiceBlocks;
            state.counters["avg_voices"] = voices;
            state.counters["ns_per_frame_voice"] = nsPerFrame / voices;
        }
    }
}

void BM_DensePiano(benchmark::State& state) {
    Measure(state, DensePassage(kRate, kPassageSeconds), static_cast<std::size_t>(kPassageSeconds * kRate),
            0);
}
BENCHMARK(BM_DensePiano)->DenseRange(0, 3)->ArgName("player")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HeldKeys(benchmark::State& state) {
    const auto keys = static_cast<int>(state.range(1));
    // Pedal down, then the keys from C2 upward in whole tones, struck together and held.
    std::vector<DemoEvent> events{{0, 0xB0, 64, 127}};
    for (int k = 0; k < keys; ++k) {
        events.push_back({0, 0x90, static_cast<std::uint8_t>(36 + 2 * k), 100});
    }
    Measure(state, events, static_cast<std::size_t>(kHeldSeconds * kRate), keys);
}
BENCHMARK(BM_HeldKeys)
    ->ArgsProduct({{0, 1, 2}, {8, 24}})
    ->ArgNames({"player", "keys"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
