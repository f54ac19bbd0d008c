// The property-data side of the app's MIDI-CI responder: the resources an initiator can read (the
// resource list, device information, the edited keyboard layer as a channel list, the current set list as
// a program list, the parameters of the layer's instrument and their schemas), the subscribable ones, the
// Reply to Discovery, and the layer, track and plug-in queries behind them.
//
// Threads: Get, Subscription and Discovery handling run on the MIDI receive thread. Everything they need
// of the app is copied on the main thread into a snapshot (RefreshSnapshot, called at registration and by
// the subscription manager on every notification it hears) and read under a lock, so the receive thread
// never touches a main-thread object. The layer queries, the parameter model and the subscription
// updates belong to the main thread. The current layer is an atomic.
#pragma once

#include "app/midi/ci/MIDI_CI_ParameterModel.h"
#include "app/midi/ci/MidiCiAppState.h"
#include "app/midi/ci/MidiCiProduct.h"
#include "core/program/ProgramDescriptor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class MIDI_CI_SubscriptionDeviceManager;
struct MidiCiDeviceDescription;

enum AddOrRemoveEnum : std::int32_t { kSubscriptionAdd = 0, kSubscriptionRemove = 1 };

struct MidiCiStandardResource {
    std::string resource;
    bool canSubscribe = false;
};

struct MidiCiSchemaResource {
    std::string resource;
    std::string title;
    std::string schemaId;
    std::int32_t canSet = 0; // 2 full, 1 partial, else none
    bool canSubscribe = false;
};

struct MidiCiSubscribableResource {
    std::string resource;
    std::string subscribeId;
    std::int32_t resourceFlag = 0;
    std::function<void(AddOrRemoveEnum)> callback;
};

// One program of the program list: a song of the current set list.
struct MidiCiSongEntry {
    std::int32_t position = 0;
    std::string title; // folded to ASCII
};

// An instrument plug-in of a track.
struct MidiCiPluginEntry {
    std::int32_t pluginId = -1;
    std::string name;
};

// What the receive thread answers from, taken on the main thread.
struct MidiCiProductSnapshot {
    std::int32_t channel = 1;
    std::int32_t currentSongOrder = -1; // -1: no current song
    std::string programTitle = "-";     // folded
    std::string setListTitle;           // folded
    std::shared_ptr<const std::vector<MidiCiSongEntry>> songs =
        std::make_shared<std::vector<MidiCiSongEntry>>();
    std::vector<MidiCiParameterEntry> parameters;
};

class MIDI_CI_OrvaneProduct : public MidiCiProduct {
public:
    static constexpr int kStatusOk = 200;
    static constexpr int kStatusNotFound = 404;
    static constexpr const char* kVeskPrefix = "VESK ";
    static constexpr const char* kProgramListResId = "setlist";

    // `app` may be null: no set list, no tracks, default settings.
    explicit MIDI_CI_OrvaneProduct(MidiCiAppState* app);
    ~MIDI_CI_OrvaneProduct() override;

    // Fills the resource table and the subscribable list, creates the parameter model when missing and
    // takes the first snapshot. Main thread, once.
    void RegisterResources();
    void CreateParameterModel();
    bool ParameterModelCreated() const { return m_parameterModel != nullptr; }
    MIDI_CI_ParameterModel* ParameterModel() { return m_parameterModel.get(); }
    void SetSubscriptionManager(MIDI_CI_SubscriptionDeviceManager* manager) { m_subscriptions = manager; }
    MidiCiAppState* App() const { return m_app; }

    static std::vector<MidiCiStandardResource> MakeStandardResources();
    static std::vector<MidiCiSchemaResource> MakeSchemaResources();

    // The dispatcher's operations (receive thread).
    bool BuildReplyToDiscovery(const MIDI_CI_DeviceManager& manager, MidiCiConnectionManager& connections,
                               MidiCi::Bytes& message, std::uint32_t initiatorMuid) override;
    bool GetPropertyData(const MIDI_CI_DeviceManager& manager, const HeaderProperties& header,
                         MidiCiConnectionManager& connections, std::uint32_t initiatorMuid,
                         std::vector<MidiCiReplyToGetPropertyDataPayload>& chunks) override;
    bool HandleSubscription(const MIDI_CI_DeviceManager& manager, const HeaderProperties& header,
                            const std::string& command, const std::string& subscribeId,
                            MidiCiConnectionManager& connections, MidiCiReplyToGetPropertyDataPayload& reply,
                            std::uint32_t initiatorMuid) override;
    // The peer's subscriptions end as if it had sent "end" for each.
    void ForgetPeer(std::uint32_t muid) override;

    // Header on the first chunk; the body split by the chunk rule, each message within `maxMessageBytes`
    // (an empty body still gives one chunk).
    static std::vector<MidiCiReplyToGetPropertyDataPayload>
    BuildGetPropertyReply(std::uint32_t ownMuid, std::uint32_t initiatorMuid, const std::string& headerText,
                          const std::string& bodyText,
                          std::size_t maxMessageBytes = MidiCi::kMaxChunkMessageBytes);
    // Backslash before every double quote and backslash; control characters and everything beyond ASCII
    // as \uXXXX escapes, so the text is 7-bit (a malformed UTF-8 byte becomes U+FFFD).
    static std::string EscapeJsonText(const std::string& text);
    // UTF-8 to printable ASCII by the product's table (a malformed byte counts as one unknown character).
    static std::string FoldToAscii(const std::string& text);

    // Bodies of the resources, from a snapshot (receive thread) or the fixed tables.
    static std::string ResourceListBody();
    static std::string DeviceInfoBody(const MidiCi::DeviceIdentity& identity,
                                      const MidiCiDeviceDescription& texts);
    static std::string ChannelListBody(const MidiCiProductSnapshot& snapshot, const std::string& title);
    static std::string ProgramListBody(const std::vector<MidiCiSongEntry>& songs, std::int32_t offset,
                                       std::int32_t limit);
    static std::string ParameterListBody(const std::vector<MidiCiParameterEntry>& entries);
    static std::string ProgramEditBody(const std::vector<MidiCiParameterEntry>& entries);
    // The schema text of a resId; empty for an unknown one.
    static std::string JsonSchemaBody(const std::string& resId);

    // Main thread: the layer queries.
    void SetCurrentLayer(std::int32_t layer) { m_currentLayer.store(layer); }
    std::int32_t GetCurrentLayer() const { return m_currentLayer.load(); }
    std::optional<MidiCiPluginEntry> GetLayerInstrumentPlugin(std::int32_t layer) const;
    std::int32_t GetCurrentInstrumentPluginId() const;
    std::optional<MidiCiPluginEntry> FindInstrumentPlugin(std::int32_t pluginId) const;
    std::string GetCurrentInstrumentName() const;
    std::int32_t GetLayerMidiChannel() const;
    vesk::uilayer::ProgramDescriptor GetLayerProgramDescriptor() const;

    // Main thread: the subscription side.
    void InvokeSubscriptionCallback(const std::string& subscribeId,
                                    AddOrRemoveEnum addOrRemove = kSubscriptionAdd);
    bool CollectSubscriptionUpdates(const std::string& subscribeId,
                                    std::vector<MidiCiSubscriptionUpdate>& updates);

    // Main thread: copies what the resources show. Without `songs` the song list of the last snapshot is
    // kept (a parameter change does not re-read a long set list).
    void RefreshSnapshot(bool songs = true);
    // Any thread.
    std::shared_ptr<const MidiCiProductSnapshot> Snapshot() const;

private:
    using GetHandler = std::string (MIDI_CI_OrvaneProduct::*)(const MIDI_CI_DeviceManager&,
                                                              const HeaderProperties&,
                                                              const MidiCiProductSnapshot&,
                                                              std::string&) const;

    // Each returns the body and sets the header.
    std::string GetResourceList(const MIDI_CI_DeviceManager&, const HeaderProperties&,
                                const MidiCiProductSnapshot&, std::string& header) const;
    std::string GetDeviceInfo(const MIDI_CI_DeviceManager& manager, const HeaderProperties&,
                              const MidiCiProductSnapshot&, std::string& header) const;
    std::string GetChannelList(const MIDI_CI_DeviceManager& manager, const HeaderProperties&,
                               const MidiCiProductSnapshot& snapshot, std::string& header) const;
    std::string GetProgramList(const MIDI_CI_DeviceManager&, const HeaderProperties& request,
                               const MidiCiProductSnapshot& snapshot, std::string& header) const;
    std::string GetJsonSchema(const MIDI_CI_DeviceManager&, const HeaderProperties& request,
                              const MidiCiProductSnapshot&, std::string& header) const;
    std::string GetParameterList(const MIDI_CI_DeviceManager&, const HeaderProperties&,
                                 const MidiCiProductSnapshot& snapshot, std::string& header) const;
    std::string GetProgramEdit(const MIDI_CI_DeviceManager&, const HeaderProperties&,
                               const MidiCiProductSnapshot& snapshot, std::string& header) const;

    std::shared_ptr<const std::vector<MidiCiSongEntry>> CollectSongs_() const;
    std::string CurrentProgramTitle_(std::int32_t order) const;

    MidiCiAppState* m_app;
    std::unordered_map<std::string, GetHandler> m_resources;
    std::vector<MidiCiSubscribableResource> m_subscribable;
    std::atomic<std::int32_t> m_currentLayer{0};
    std::unique_ptr<MIDI_CI_ParameterModel> m_parameterModel;
    MIDI_CI_SubscriptionDeviceManager* m_subscriptions = nullptr;
    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const MidiCiProductSnapshot> m_snapshot = std::make_shared<MidiCiProductSnapshot>();
};
