// Helpers of the MIDI-CI product tests: an app whose set list, engine tracks, layer channels, knob layers
// and settings the test sets directly, over two real program layers; a product and subscription manager
// over it; and the JSON and chunk checks every reply must pass.
#pragma once

#include "app/midi/ci/MIDI_CI_DeviceManager.h"
#include "app/midi/ci/MIDI_CI_OrvaneProduct.h"
#include "app/midi/ci/MIDI_CI_SubscriptionDeviceManager.h"
#include "app/shell/BramelSettingRecord.h"
#include "tests/app/midi/ControlLayerTestSupport.h"
#include "tests/app/midi/MidiCiTestSupport.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testsupport {

// Plug-in ids of the engine's twelve instrument tracks: 100 + track index.
inline constexpr int kFirstPluginId = 100;

// The getters answer from the public members at the moment of the call, so a test changes the app
// simply by assigning to them. Nothing here locks or notifies: a test that needs the product to
// notice a change must refresh it or post the notification itself, and must not write a member
// while another thread may be reading it.
class FakeMidiCiApp final : public MidiCiAppState {
public:
    struct Song {
        std::string id;
        // An absent title or program name differs from an empty one, and the getters pass that
        // difference on. programNames is indexed by layer.
        std::optional<std::string> title;
        std::optional<std::string> programNames[2];
    };

    FakeMidiCiApp() : layers{std::make_unique<KeyboardLayerRig>(0), std::make_unique<KeyboardLayerRig>(1)} {
        // Tracks run through the instruments of layer 0 and then those of layer 1. With twelve
        // tracks that is six per layer, so plug-ins 100 and 106 share an instrument name and
        // differ only in id and program name, "Prog 0" and "Prog 6".
        for (int track = 0; track < 2 * kBramelInstrumentCount; ++track) {
            const int id = kFirstPluginId + track;
            pluginNames[id] = kBramelInstrumentFolders[track % kBramelInstrumentCount];
            setProgram(id, "Prog " + std::to_string(track), "Var");
        }
        ccTable = vesk::bramel::BramelSettingRecord::createDefaultMidiCCSettings();
    }

    // Numbering continues from the songs already present: after addSongs(2), addSongs(1) adds
    // "id3" with the programs "Piano 3" and "Strings 3". Ids stay unique as long as songs are only
    // added this way.
    void addSongs(int count, const std::string& prefix = "Song ") {
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(songs.size() + 1);
            songs.push_back({"id" + n, prefix + n, {"Piano " + n, "Strings " + n}});
        }
    }
    // The plug-in id of a layer's instrument track.
    static int pluginOf(int layer, BramelInstrumentType type) {
        // Inverse of the track order used in the constructor: with six instruments per layer,
        // instrument 2 of layer 1 is 100 + 6 + 2 = 108.
        return kFirstPluginId + layer * kBramelInstrumentCount + type;
    }
    void setProgram(int pluginId, const std::string& name, const std::string& variation) {
        // The name is stored in encoded form, with program and variation packed in one string,
        // because PluginProgramName hands it out unchanged and its reader has to decode it.
        vesk::uilayer::ProgramDescriptor d;
        d.Version = 1;
        d.ProgramName = name;
        d.VariationName = variation;
        programNames[pluginId] = vesk::uilayer::EncodeName(d);
    }
    // A knob layer of `knobs` descriptors under the instrument's name; values through `backend`.
    vesk::dspif::TrackUILayer& addKnobLayer(int layer, BramelInstrumentType type,
                                            std::vector<vesk::dspif::UIKnobInfo> knobs) {
        // The key is the layer and the instrument's folder name, the same pair KnobLayer looks up.
        // A second call with that pair replaces the slot's contents, so a reference returned by
        // the first call must not be used afterwards.
        auto& slot = knobLayers[{layer, kBramelInstrumentFolders[type]}];
        slot.backend = std::make_unique<RecordingBackend>();
        slot.layer = std::make_unique<vesk::dspif::TrackUILayer>(std::move(knobs));
        // The layer gets a plain pointer to the backend, and the slot keeps ownership. The backend
        // is on the heap, so its address holds even if the slot itself is moved.
        slot.layer->SetBackend(slot.backend.get());
        return *slot.layer;
    }
    void setInstrument(int layer, BramelInstrumentType type) {
        // The layer must be 0 or 1; it is not checked. This reaches the rig directly, so it also
        // works while withProgramLayers is false.
        layers[layer]->programLayer->SetCurrentInstrument(type);
    }

    int NumOfSongs() const override { return static_cast<int>(songs.size()); }
    int CurrentSongOrder() const override { return currentSong; }
    std::string SearchSongIdWithSongOrder(int order) const override {
        // An order outside the list, including the initial currentSong of -1, gives an empty id,
        // which find then fails to match among songs from addSongs.
        return order >= 0 && order < NumOfSongs() ? songs[std::size_t(order)].id : std::string();
    }
    std::optional<std::string> SongTitleWithSongId(const std::string& id) const override {
        const Song* song = find(id);
        // An unknown id and a song without a title both give nullopt, so a caller cannot tell them
        // apart.
        return song ? song->title : std::nullopt;
    }
    std::optional<std::string> ProgramNameWithSongId(const std::string& id, int layer) const override {
        const Song* song = find(id);
        // The layer check comes before the index because programNames has just two entries.
        return song && (layer == 0 || layer == 1) ? song->programNames[layer] : std::nullopt;
    }
    std::optional<std::string> CurrentSetListTitle() const override { return setListTitle; }
    vesk::uilayer::BramelProgramLayer* ProgramLayer(int layer) const override {
        // Clearing withProgramLayers makes the app look as if it had no program layers, while the
        // rigs stay alive. The returned pointer is borrowed from its rig.
        return withProgramLayers && (layer == 0 || layer == 1) ? layers[layer]->programLayer.get() : nullptr;
    }
    int InstrumentTrackCount() const override { return trackCount; }
    int InstrumentPluginIdOfTrack(int index) const override {
        // Lowering trackCount hides the later tracks, which then answer -1. Their names and
        // programs stay in the maps and can still be read by plug-in id.
        return index >= 0 && index < trackCount ? kFirstPluginId + index : -1;
    }
    std::optional<std::string> PluginName(int id) const override {
        const auto it = pluginNames.find(id);
        return it != pluginNames.end() ? std::optional<std::string>(it->second) : std::nullopt;
    }
    float PluginParameter(int id, int index) const override {
        const auto it = pluginParameters.find({id, index});
        // Parameters a test has not set read as 0, so only the ones that matter need an entry.
        return it != pluginParameters.end() ? it->second : 0.0f;
    }
    std::string PluginProgramName(int id) const override {
        const auto it = programNames.find(id);
        return it != programNames.end() ? it->second : std::string();
    }
    // Every layer other than 0 reads the second channel, unlike the song and program layer
    // getters, which return nothing for an unknown layer.
    int SequencerLayerMidiChannel(int layer) const override { return layerChannels[layer == 0 ? 0 : 1]; }
    vesk::dspif::TrackUILayer* KnobLayer(int layer, const std::string& name) const override {
        const auto it = knobLayers.find({layer, name});
        return it != knobLayers.end() ? it->second.layer.get() : nullptr;
    }
    int GlobalMidiChannel() const override { return globalChannel; }
    orvane::platform::foundation::PropertyValue::Dictionary MidiCCSettings() const override {
        return ccTable;
    }

    // Members are destroyed in reverse order, so the layer goes before the backend it points to.
    // Keep the backend declared first.
    struct KnobSlot {
        std::unique_ptr<RecordingBackend> backend;
        std::unique_ptr<vesk::dspif::TrackUILayer> layer;
    };

    std::unique_ptr<KeyboardLayerRig> layers[2];
    bool withProgramLayers = true;
    std::vector<Song> songs;
    int currentSong = -1;
    std::optional<std::string> setListTitle = "Live";
    int trackCount = 2 * kBramelInstrumentCount;
    std::map<int, std::string> pluginNames;
    std::map<std::pair<int, int>, float> pluginParameters;
    std::map<int, std::string> programNames;
    int layerChannels[2] = {1, 2};
    int globalChannel = 0;
    std::map<std::pair<int, std::string>, KnobSlot> knobLayers;
    orvane::platform::foundation::PropertyValue::Dictionary ccTable;

private:
    const Song* find(const std::string& id) const {
        // The first match wins if ids repeat. The pointer goes into the songs vector, so it is
        // valid only until songs are added or removed; the getters copy from it at once.
        for (const Song& song : songs) {
            if (song.id == id)
                return &song;
        }
        return nullptr;
    }
};

// The acoustic piano's panel: knob 0 unused, then the six knobs the CC table addresses.
inline std::vector<vesk::dspif::UIKnobInfo> pianoKnobs() {
    // 64 / 127 is about 0.504 and turns back into exactly 64 on a 0 to 127 scale. A plain 0.5
    // would give 63.5 and make the expected value depend on rounding.
    const float centre = 64.0f / 127.0f;
    return {{"", 0, 0.0f, true, false, false},           {"EQ Low", 128, centre, false, true, false},
            {"EQ Mid", 128, centre, false, true, false}, {"EQ High", 128, centre, false, true, false},
            {"Damper", 128, 0.5f, false, true, false},   {"Release", 128, 0.25f, false, true, false},
            {"Output", 128, 1.0f, false, true, false}};
}

// Knobs 0 to 10 named "Knob <index>", for instruments whose names do not matter.
inline std::vector<vesk::dspif::UIKnobInfo> numberedKnobs(int count = 11) {
    std::vector<vesk::dspif::UIKnobInfo> knobs;
    for (int i = 0; i < count; ++i)
        knobs.push_back({"Knob " + std::to_string(i), 128, 0.0f, false, true, false});
    return knobs;
}

// Whether a text is exactly one JSON value (blanks around it allowed) by a JSON library's reading; the
// error otherwise.
inline std::string jsonError(const std::string& text) {
    picojson::value value;
    std::string error;
    // The parser stops after the first value and reports no error for what follows, so the rest
    // has to be checked here. For "{} x" the loop skips the blank, stops at x, and the result is
    // "text after the value in: {} x". An empty result means the text is good.
    auto end = picojson::parse(value, text.begin(), text.end(), &error);
    while (error.empty() && end != text.end() && std::string(" \t\r\n").find(*end) != std::string::npos)
        ++end;
    if (error.empty() && end != text.end())
        error = "text after the value";
    return error.empty() ? std::string() : error + " in: " + text;
}

// Whether every byte between F0 and F7 of a whole SysEx message is a data byte.
inline bool sevenBit(const MidiCi::Bytes& message) {
    // The size check must come first, because front() and back() on an empty vector are undefined.
    // It also refuses a lone F0 or F7.
    if (message.size() < 2 || message.front() != 0xF0 || message.back() != 0xF7)
        return false;
    // The first and last bytes are left out since F0 and F7 themselves have the high bit set. A
    // message of just those two passes.
    for (std::size_t i = 1; i + 1 < message.size(); ++i) {
        if (message[i] >= 0x80)
            return false;
    }
    return true;
}

// A device manager, the product and the subscription manager over a fake app, as MIDI-CI start makes them.
struct ProductRig {
    // Tasks given to the notification centre run at once on the posting thread, so a test sees
    // their effect as soon as post returns and needs no event loop. The MUID source is fixed at
    // 0x0123456 to make messages repeatable.
    ProductRig()
        : notifications([](std::function<void()> task) { task(); }),
          devices(connections, scheduler, [] { return 0x0123456u; }), product(&app) {
        MidiCiDeviceDescription description;
        description.manufacturer = "Orvane";
        description.family = "VESK Orvane";
        description.model = "Orvane";
        description.version = "2.3.1";
        devices.SetDescription(description);
        MidiCi::DeviceIdentity identity{};
        identity[0] = 0x7D;
        identity[3] = 1;
        identity[5] = 1;
        identity[7] = 2;
        devices.SetIdentity(identity);
        // This manager is made in the body because it needs the finished devices and product. It
        // asks for the MUID through a call instead of keeping a copy, so a changed MUID is seen.
        // The lambda holds this, so the rig must stay at the address where it was built.
        subscriptions = std::make_unique<MIDI_CI_SubscriptionDeviceManager>(
            connections, [this] { return devices.Muid(); }, product, scheduler, notifications);
        // Resources are registered before the dispatcher is given the product, so no message can
        // reach a product without them.
        product.RegisterResources();
        devices.SetProduct(&product);
    }

    // A Get of `header` through the dispatcher: the reply's header and the property data of all chunks.
    std::pair<std::string, std::string> get(const std::string& header, std::uint32_t initiator = 0x0111111) {
        // The header is taken from the first reply and the data joined in the order the replies
        // come back. With no reply, both strings are empty.
        const auto replies = handle(MidiCi::kInquiryGetPropertyData, initiator, header);
        std::string head, data;
        for (std::size_t i = 0; i < replies.size(); ++i) {
            MidiCiReplyToGetPropertyDataPayload read;
            // EXPECT is used because gtest's ASSERT macros need a function that returns void.
            // After a failed read the loop goes on with a fresh record, which adds no data from
            // the previous chunk.
            EXPECT_TRUE(ParsePropertyExchangeMessage(replies[i].data() + 1, replies[i].size() - 1, read));
            EXPECT_LE(replies[i].size(), MidiCi::kMaxChunkMessageBytes);
            EXPECT_TRUE(sevenBit(replies[i])) << header;
            if (i == 0)
                head = read.headerData;
            data += read.propertyData;
        }
        return {head, data};
    }
    // A Subscription inquiry; the header of the reply.
    std::string subscribe(const std::string& header, std::uint32_t initiator) {
        const auto replies = handle(MidiCi::kSubscription, initiator, header);
        EXPECT_EQ(replies.size(), 1u);
        MidiCiReplyToGetPropertyDataPayload read;
        if (replies.empty() ||
            !ParsePropertyExchangeMessage(replies[0].data() + 1, replies[0].size() - 1, read)) {
            // An empty header is returned after the failure above has been recorded, so the
            // caller's own comparison fails instead of the test reading a reply that is not there.
            return {};
        }
        // The parsed universal header starts after F0, so the type is at index 3 here but at index
        // 4 of the whole message.
        EXPECT_EQ(read.universalHeader[3], MidiCi::kReplySubscription);
        return read.headerData;
    }
    // Sends one inquiry the way a device would: a single chunk addressed to the current MUID,
    // written to bytes and passed on without F0. Only the replies that HandleMessage returns are
    // collected; what goes out through the connections at other times has to be read there.
    std::vector<MidiCi::Bytes> handle(std::uint8_t type, std::uint32_t initiator, const std::string& header) {
        MidiCiReplyToGetPropertyDataPayload request;
        request.SetFrame(type, initiator, devices.Muid());
        request.SetRequestId(7);
        request.SetHeader(header);
        request.SetChunks(1, 1);
        request.SetPropertyData("");
        const MidiCi::Bytes bytes = ConvertToSysExBytes(request);
        std::vector<MidiCi::Bytes> out;
        for (const auto& reply : devices.HandleMessage(bytes.data() + 1, bytes.size() - 1, connections)) {
            out.push_back(MidiCi::BytesOf(reply));
        }
        return out;
    }

    // The order of these members matters: devices and product are built from the ones above them,
    // and destruction runs backwards, so the subscription manager goes first while everything it
    // was given still exists.
    FakeMidiCiApp app;
    ManualScheduler scheduler;
    RecordingConnections connections;
    orvane::platform::foundation::NotificationCenter notifications;
    MIDI_CI_DeviceManager devices;
    MIDI_CI_OrvaneProduct product;
    std::unique_ptr<MIDI_CI_SubscriptionDeviceManager> subscriptions;
};

} // namespace orvane::testsupport
