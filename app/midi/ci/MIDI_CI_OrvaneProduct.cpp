/*
 * Answers MIDI-CI Property Exchange requests with JSON text about the app's channel, set list,
 * instrument parameters and device. The main thread reads the app state through the layer queries
 * and publishes it as a snapshot that is not changed afterwards. The receive thread looks up a
 * requested resource by name, builds its body from that snapshot and cuts the result into chunks
 * the peer can take. Subscriptions start and end on the receive thread too, under the subscription
 * manager's mutex. RegisterResources fills the lookup tables and publishes a snapshot, so it has
 * to run before requests can be answered.
 */
#include "app/midi/ci/MIDI_CI_OrvaneProduct.h"

#include "app/hosting/BramelProgramLayer.h"
#include "app/midi/ci/MIDI_CI_DeviceManager.h"
#include "app/midi/ci/MIDI_CI_SubscriptionDeviceManager.h"

#include <algorithm>

namespace {

// Instrument tracks are split evenly between the layers, so this number also fixes where each
// layer's tracks begin.
constexpr int kLayerCount = 2;
constexpr int kHighestChannel = 16;
constexpr int kFallbackChannel = 1;
constexpr const char* kNoTitle = "-";
// A song further down the set list is still listed, but without a "bankPC" field.
constexpr std::int32_t kHighestProgramNumber = 127;

using MIDI_CI_PropertyExchangeUtil::GetHeaderStatusData;

// Text of a 32-bit number, signed.
std::string Decimal(std::int64_t value) {
    return std::to_string(value);
}

// Any number other than 1 and 2 reads as "none"; both schema resources in MakeSchemaResources
// carry 0.
const char* CanSetText(std::int32_t canSet) {
    switch (canSet) {
    case 2:
        return "full";
    case 1:
        return "partial";
    default:
        return "none";
    }
}

// "bankPC":[0,0,position], with its comma, for a song that a program change selects (positions 0 to 127,
// bank 0/0); nothing for no current song or a song beyond the program numbers, whose values the format
// could not carry.
std::string BankPcField(std::int32_t position) {
    // Position 5 gives "bankPC":[0,0,5], while -1 and 128 give nothing. Because the comma travels
    // with the field, callers can insert the result between two other fields without checking
    // whether it is empty.
    if (position < 0 || position > kHighestProgramNumber) {
        return {};
    }
    return "\"bankPC\":[0,0," + Decimal(position) + "],";
}

// The subscribable entry whose `field` equals `value`; null when none.
const MidiCiSubscribableResource* FindSubscribable(const std::vector<MidiCiSubscribableResource>& entries,
                                                   std::string MidiCiSubscribableResource::*field,
                                                   const std::string& value) {
    // The pointer returned points into `entries`, so it holds only as long as that vector is not
    // reassigned. The member pointer lets one search serve both directions: by resource name for
    // "start" and by subscribeId for "end".
    const auto it =
        std::find_if(entries.begin(), entries.end(),
                     [&](const MidiCiSubscribableResource& entry) { return entry.*field == value; });
    return it != entries.end() ? &*it : nullptr;
}

} // namespace

MIDI_CI_OrvaneProduct::MIDI_CI_OrvaneProduct(MidiCiAppState* app) : m_app(app) {}

MIDI_CI_OrvaneProduct::~MIDI_CI_OrvaneProduct() = default;

// The flag is canSubscribe. Names here have to match the keys set in RegisterResources, or a peer
// would be offered a resource that GetPropertyData refuses. ResourceList itself is answered but
// not listed.
std::vector<MidiCiStandardResource> MIDI_CI_OrvaneProduct::MakeStandardResources() {
    return {{"DeviceInfo", false}, {"ChannelList", true}, {"ProgramList", true}, {"JSONSchema", false}};
}

// These entries are used twice: in full by ResourceListBody, and by name as extra links in
// ChannelListBody. An entry added here shows up in both replies.
std::vector<MidiCiSchemaResource> MIDI_CI_OrvaneProduct::MakeSchemaResources() {
    return {{"X-ParameterList", "Parameter List", "parameterListSchema", 0, true},
            {"X-ProgramEdit", "Program Edit", "programEditSchema", 0, true}};
}

void MIDI_CI_OrvaneProduct::CreateParameterModel() {
    // An existing model is kept, so calling this again, directly or through RegisterResources,
    // does not replace it.
    if (!m_parameterModel) {
        m_parameterModel = std::make_unique<MIDI_CI_ParameterModel>(*this);
    }
}

// GetPropertyData and HandleSubscription read both tables without a lock of their own, so this
// must finish before messages are dispatched. Both tables are assigned whole, so a second call
// replaces the entries instead of doubling them.
void MIDI_CI_OrvaneProduct::RegisterResources() {
    m_resources = {
        {"ResourceList", &MIDI_CI_OrvaneProduct::GetResourceList},
        {"DeviceInfo", &MIDI_CI_OrvaneProduct::GetDeviceInfo},
        {"ChannelList", &MIDI_CI_OrvaneProduct::GetChannelList},
        {"ProgramList", &MIDI_CI_OrvaneProduct::GetProgramList},
        {"JSONSchema", &MIDI_CI_OrvaneProduct::GetJsonSchema},
        {"X-ParameterList", &MIDI_CI_OrvaneProduct::GetParameterList},
        {"X-ProgramEdit", &MIDI_CI_OrvaneProduct::GetProgramEdit},
    };
    // "chlst" and "pglst" share one observation.
    auto setList = [this](AddOrRemoveEnum addOrRemove) {
        // The pointer is tested when the callback runs, not when it is registered, so the
        // subscription manager may be attached after this method.
        if (m_subscriptions != nullptr) {
            m_subscriptions->SetObserved(MIDI_CI_SubscriptionDeviceManager::kProgramListId, addOrRemove);
        }
    };
    auto parameters = [this](AddOrRemoveEnum addOrRemove) {
        if (m_subscriptions != nullptr) {
            m_subscriptions->SetObserved(MIDI_CI_SubscriptionDeviceManager::kProgramEditId, addOrRemove);
        }
    };
    // Each row gives the resource name, the subscribeId, the flag handed on to AddSubscription and
    // the callback. X-ParameterList has nothing to observe, but its empty lambda is needed because
    // HandleSubscription calls the matched entry's callback without testing it.
    m_subscribable = {
        {"ChannelList", MIDI_CI_SubscriptionDeviceManager::kChannelListId, 1, setList},
        {"ProgramList", MIDI_CI_SubscriptionDeviceManager::kProgramListId, 0, setList},
        {"X-ParameterList", MIDI_CI_SubscriptionDeviceManager::kParameterListId, 1, [](AddOrRemoveEnum) {}},
        {"X-ProgramEdit", MIDI_CI_SubscriptionDeviceManager::kProgramEditId, 1, parameters},
    };
    // The model has to exist before the snapshot is taken, because RefreshSnapshot leaves the
    // parameters out when there is none.
    CreateParameterModel();
    RefreshSnapshot();
}

// ---- the dispatcher's side (receive thread) ----

bool MIDI_CI_OrvaneProduct::BuildReplyToDiscovery(const MIDI_CI_DeviceManager& manager,
                                                  MidiCiConnectionManager&, MidiCi::Bytes& message,
                                                  std::uint32_t initiatorMuid) {
    message = MidiCi::MakeReplyToDiscovery(manager.Muid(), initiatorMuid, manager.Identity());
    return true;
}

bool MIDI_CI_OrvaneProduct::GetPropertyData(const MIDI_CI_DeviceManager& manager,
                                            const HeaderProperties& header, MidiCiConnectionManager&,
                                            std::uint32_t initiatorMuid,
                                            std::vector<MidiCiReplyToGetPropertyDataPayload>& chunks) {
    // Cleared first, so a caller that gets false for an unknown resource is not left with chunks
    // from an earlier request.
    chunks.clear();
    const auto it = m_resources.find(header.resource);
    if (it == m_resources.end()) {
        return false;
    }
    // One snapshot serves the whole request. If the main thread publishes a newer one meanwhile,
    // this pointer keeps the old one alive and the body does not mix values from two states.
    const std::shared_ptr<const MidiCiProductSnapshot> snapshot = Snapshot();
    std::string headerText;
    // The table holds member function pointers. The handler returns the body and fills headerText
    // by reference, so it must run before the chunks are built.
    const std::string body = (this->*(it->second))(manager, header, *snapshot, headerText);
    // The chunk size follows what this initiator announced in its Discovery, at most 253 bytes a
    // message, so the same body may take more chunks for one peer than for another.
    chunks = BuildGetPropertyReply(manager.Muid(), initiatorMuid, headerText, body,
                                   manager.ReplyMessageLimit(initiatorMuid));
    return true;
}

std::vector<MidiCiReplyToGetPropertyDataPayload>
MIDI_CI_OrvaneProduct::BuildGetPropertyReply(std::uint32_t ownMuid, std::uint32_t initiatorMuid,
                                             const std::string& headerText, const std::string& bodyText,
                                             std::size_t maxMessageBytes) {
    return SplitIntoChunks(MidiCi::kReplyGetPropertyData, ownMuid, initiatorMuid, headerText, bodyText,
                           maxMessageBytes);
}

// Returns false for an unknown command, subscribeId or resource, for an "end" from a peer that is
// not the subscriber, and when no subscription manager is attached. `reply` is written only on
// success.
bool MIDI_CI_OrvaneProduct::HandleSubscription(const MIDI_CI_DeviceManager& manager,
                                               const HeaderProperties& header, const std::string& command,
                                               const std::string& subscribeId, MidiCiConnectionManager&,
                                               MidiCiReplyToGetPropertyDataPayload& reply,
                                               std::uint32_t initiatorMuid) {
    if (m_subscriptions == nullptr) {
        return false;
    }
    MidiCiReplyToGetPropertyDataPayload record;
    record.SetFrame(MidiCi::kReplySubscription, manager.Muid(), initiatorMuid);
    // Held from the lookup to the end, so the subscriber cannot change between the check and the
    // removal. The entry's callback therefore also runs with this mutex held.
    std::lock_guard lock(m_subscriptions->Mutex());
    const MidiCiSubscribableResource* match = nullptr;
    if (command == "end") {
        match = FindSubscribable(m_subscribable, &MidiCiSubscribableResource::subscribeId, subscribeId);
        // Only the subscriber ends its subscription.
        if (match == nullptr) {
            return false;
        }
        const std::optional<std::uint32_t> subscriber =
            m_subscriptions->FindSubscriberMuid(match->subscribeId);
        // With no recorded subscriber the check passes, so an "end" for a known subscribeId that
        // nobody holds is still answered with OK.
        if (subscriber.has_value() && *subscriber != initiatorMuid) {
            return false;
        }
        record.SetHeader(GetHeaderStatusData(kStatusOk));
        match->callback(kSubscriptionRemove);
        m_subscriptions->RemoveSubscription(match->subscribeId);
    } else if (command == "start") {
        match = FindSubscribable(m_subscribable, &MidiCiSubscribableResource::resource, header.resource);
        if (match == nullptr) {
            return false;
        }
        // The OK header of a "start" also carries the subscribeId, which the initiator must send
        // back to end the subscription.
        record.SetHeader(MIDI_CI_PropertyExchangeUtil::GetStartSubscriptionHeaderStatusData(
            match->subscribeId, kStatusOk));
        match->callback(kSubscriptionAdd);
        m_subscriptions->AddSubscription(match->subscribeId, initiatorMuid, match->resourceFlag);
    } else {
        return false;
    }
    // The outcome is told entirely by the header, so the reply is a single chunk, 1 of 1, with an
    // empty body.
    record.SetChunks(1, 1);
    record.SetPropertyData("");
    reply = std::move(record);
    return true;
}

// HandleSubscription refuses an "end" from anyone but the recorded subscriber, so a subscription
// left behind by a departed peer could not be ended by another one.
void MIDI_CI_OrvaneProduct::ForgetPeer(std::uint32_t muid) {
    if (m_subscriptions != nullptr) {
        m_subscriptions->EndSubscriptionsOf(muid);
    }
}

// ---- resources ----

std::string MIDI_CI_OrvaneProduct::ResourceListBody() {
    std::string body = "[";
    for (const MidiCiStandardResource& resource : MakeStandardResources()) {
        body += "{\"resource\":\"" + resource.resource + "\"";
        // For standard resources the field is written only when true; the schema resources below
        // state it either way.
        if (resource.canSubscribe) {
            body += ",\"canSubscribe\":true";
        }
        body += "},";
    }
    for (const MidiCiSchemaResource& resource : MakeSchemaResources()) {
        body += "{\"resource\":\"" + resource.resource + "\",";
        body += std::string("\"canSet\":\"") + CanSetText(resource.canSet) + "\",";
        body += std::string("\"canSubscribe\":") + (resource.canSubscribe ? "true" : "false") + ",";
        body += "\"schema\": {\"title\":\"" + resource.title +
                "\",\"type\":\"object\",\"$ref\":\"midi+jsonschema://" + resource.schemaId + "\"}},";
    }
    // Each entry above ends in a comma, and the last one must go to keep the JSON valid. This
    // relies on at least one resource being listed.
    body.pop_back();
    return body + "]";
}

std::string MIDI_CI_OrvaneProduct::GetResourceList(const MIDI_CI_DeviceManager&, const HeaderProperties&,
                                                   const MidiCiProductSnapshot&, std::string& header) const {
    header = GetHeaderStatusData(kStatusOk);
    return ResourceListBody();
}

std::string MIDI_CI_OrvaneProduct::DeviceInfoBody(const MidiCi::DeviceIdentity& b,
                                                  const MidiCiDeviceDescription& texts) {
    // With no manufacturer ID set there is no device to describe, and the body stays empty;
    // GetDeviceInfo still sends it with an OK header.
    if (b[0] == 0 && b[1] == 0 && b[2] == 0) {
        return {};
    }
    // Identity bytes are written as decimal numbers: 0-2 manufacturer, 3-4 family, 5-6 model, 7-10
    // version. The bytes after those are not part of this reply.
    const auto n = [&b](std::size_t i) { return Decimal(b[i]); };
    return "{\"manufacturerId\":[" + n(0) + "," + n(1) + "," + n(2) + "],\"manufacturer\":\"" +
           EscapeJsonText(texts.manufacturer) + "\",\"familyId\":[" + n(3) + "," + n(4) + "],\"family\":\"" +
           EscapeJsonText(texts.family) + "\",\"modelId\":[" + n(5) + "," + n(6) + "],\"model\":\"" +
           EscapeJsonText(texts.model) + "\",\"versionId\":[" + n(7) + "," + n(8) + "," + n(9) + "," + n(10) +
           "],\"version\":\"" + EscapeJsonText(texts.version) + "\"}";
}

std::string MIDI_CI_OrvaneProduct::GetDeviceInfo(const MIDI_CI_DeviceManager& manager,
                                                 const HeaderProperties&, const MidiCiProductSnapshot&,
                                                 std::string& header) const {
    header = GetHeaderStatusData(kStatusOk);
    return DeviceInfoBody(manager.Identity(), manager.Description());
}

std::string MIDI_CI_OrvaneProduct::ChannelListBody(const MidiCiProductSnapshot& snapshot,
                                                   const std::string& title) {
    // The list always holds exactly one channel, that of the current layer. BankPcField brings its
    // own comma, so "links" follows correctly whether or not the song has a program number.
    std::string body =
        "[{\"title\":\"" + EscapeJsonText(title) + "\",\"channel\":" + Decimal(snapshot.channel) +
        ",\"programTitle\":\"" + EscapeJsonText(snapshot.programTitle) + "\"," +
        BankPcField(snapshot.currentSongOrder) + "\"links\":[{\"resource\":\"ProgramList\",\"resId\":\"" +
        kProgramListResId + "\",\"title\":\"" + EscapeJsonText(snapshot.setListTitle) + "\"}";
    for (const MidiCiSchemaResource& resource : MakeSchemaResources()) {
        body += ",{\"resource\":\"" + resource.resource + "\"}";
    }
    // Closes the links array, the channel object and the outer list, in that order.
    return body + "]}]";
}

std::string MIDI_CI_OrvaneProduct::GetChannelList(const MIDI_CI_DeviceManager& manager,
                                                  const HeaderProperties&,
                                                  const MidiCiProductSnapshot& snapshot,
                                                  std::string& header) const {
    header = GetHeaderStatusData(kStatusOk);
    // The channel's title is the family text: the prefix and the bundle name.
    return ChannelListBody(snapshot, manager.Description().family);
}

std::string MIDI_CI_OrvaneProduct::ProgramListBody(const std::vector<MidiCiSongEntry>& songs,
                                                   std::int32_t offset, std::int32_t limit) {
    // A negative offset counts as 0, and a limit of 0 or less means no limit.
    const std::size_t first = offset >= 0 ? static_cast<std::size_t>(offset) : 0;
    const std::size_t count = limit > 0 ? static_cast<std::size_t>(limit) : songs.size();
    std::string body = "[";
    if (first < songs.size()) {
        // The count is cut to the songs that remain, which also keeps the sum from overflowing.
        // With 10 songs, offset 8 and limit 5, end is 8 + min(5, 2) = 10. An offset past the last
        // song skips the loop and gives "[]".
        const std::size_t end = first + std::min(count, songs.size() - first);
        for (std::size_t i = first; i < end; ++i) {
            if (i > first) {
                body += ",";
            }
            std::string entry =
                "{\"title\":\"" + EscapeJsonText(songs[i].title) + "\"," + BankPcField(songs[i].position);
            // The entry ends in a comma with or without "bankPC", so overwriting its last
            // character closes the object in both cases.
            entry.back() = '}';
            body += entry;
        }
    }
    return body + "]";
}

std::string MIDI_CI_OrvaneProduct::GetProgramList(const MIDI_CI_DeviceManager&,
                                                  const HeaderProperties& request,
                                                  const MidiCiProductSnapshot& snapshot,
                                                  std::string& header) const {
    // totalCount is the size of the whole set list, not of the page returned, so an initiator
    // asking with offset and limit can tell how much is left.
    header = GetHeaderStatusData(
        kStatusOk, {{"totalCount", Decimal(static_cast<std::int64_t>(snapshot.songs->size()))}});
    return ProgramListBody(*snapshot.songs, request.offset, request.limit);
}

// ---- layer queries (main thread) ----

std::optional<MidiCiPluginEntry> MIDI_CI_OrvaneProduct::GetLayerInstrumentPlugin(std::int32_t layer) const {
    if (m_app == nullptr || layer < 0 || layer >= kLayerCount) {
        return std::nullopt;
    }
    const vesk::uilayer::BramelProgramLayer* programLayer = m_app->ProgramLayer(layer);
    if (programLayer == nullptr) {
        return std::nullopt;
    }
    const int tracks = m_app->InstrumentTrackCount();
    // The tracks of layer 0 come first, then those of layer 1. With 16 tracks each layer has 8, so
    // instrument 3 of layer 1 is track 8 + 3 = 11.
    const int index = layer * (tracks / kLayerCount) + programLayer->GetCurrentInstrument();
    if (index < 0 || index >= tracks) {
        return std::nullopt;
    }
    const int pluginId = m_app->InstrumentPluginIdOfTrack(index);
    if (pluginId < 0) {
        return std::nullopt;
    }
    const std::optional<std::string> name = m_app->PluginName(pluginId);
    if (!name.has_value()) {
        return std::nullopt;
    }
    return MidiCiPluginEntry{pluginId, *name};
}

std::int32_t MIDI_CI_OrvaneProduct::GetCurrentInstrumentPluginId() const {
    const std::optional<MidiCiPluginEntry> plugin = GetLayerInstrumentPlugin(GetCurrentLayer());
    // GetLayerInstrumentPlugin turns negative IDs away, so -1 cannot be mistaken for a real
    // plugin.
    return plugin.has_value() ? plugin->pluginId : -1;
}

std::optional<MidiCiPluginEntry> MIDI_CI_OrvaneProduct::FindInstrumentPlugin(std::int32_t pluginId) const {
    if (m_app == nullptr || pluginId < 0) {
        return std::nullopt;
    }
    const int tracks = m_app->InstrumentTrackCount();
    for (int index = 0; index < tracks; ++index) {
        if (m_app->InstrumentPluginIdOfTrack(index) == pluginId) {
            const std::optional<std::string> name = m_app->PluginName(pluginId);
            // The first track with this plugin settles the answer. Later tracks would ask for the
            // name of the same ID, so the search does not go on when it is missing.
            return name.has_value() ? std::optional<MidiCiPluginEntry>(MidiCiPluginEntry{pluginId, *name})
                                    : std::nullopt;
        }
    }
    return std::nullopt;
}

std::string MIDI_CI_OrvaneProduct::GetCurrentInstrumentName() const {
    const std::optional<MidiCiPluginEntry> plugin = GetLayerInstrumentPlugin(GetCurrentLayer());
    return plugin.has_value() ? plugin->name : std::string();
}

std::int32_t MIDI_CI_OrvaneProduct::GetLayerMidiChannel() const {
    if (m_app == nullptr) {
        return kFallbackChannel;
    }
    // Any current layer other than 0 reads the channel of layer 1.
    const int channel = m_app->SequencerLayerMidiChannel(GetCurrentLayer() == 0 ? 0 : 1);
    if (channel <= kHighestChannel) {
        return channel;
    }
    // Above 16 the layer follows the global channel; omni or anything odd reads as channel 1.
    const int global = m_app->GlobalMidiChannel();
    // With the layer above 16, a global channel of 5 gives 5, while 0 or 17 gives 1.
    return global >= 1 && global <= kHighestChannel ? global : kFallbackChannel;
}

vesk::uilayer::ProgramDescriptor MIDI_CI_OrvaneProduct::GetLayerProgramDescriptor() const {
    const std::optional<MidiCiPluginEntry> plugin = GetLayerInstrumentPlugin(GetCurrentLayer());
    if (!plugin.has_value()) {
        // Without a plugin on the current layer the caller gets a default descriptor, not an
        // error.
        return {};
    }
    return vesk::uilayer::ProgramDescriptor::DecodeName(m_app->PluginProgramName(plugin->pluginId));
}

// ---- subscriptions (main thread) ----

void MIDI_CI_OrvaneProduct::InvokeSubscriptionCallback(const std::string& subscribeId,
                                                       AddOrRemoveEnum addOrRemove) {
    // An unknown subscribeId is ignored. Unlike HandleSubscription, this takes no lock and leaves
    // the subscription table alone; only the observation changes.
    if (const MidiCiSubscribableResource* entry =
            FindSubscribable(m_subscribable, &MidiCiSubscribableResource::subscribeId, subscribeId)) {
        entry->callback(addOrRemove);
    }
}

bool MIDI_CI_OrvaneProduct::CollectSubscriptionUpdates(const std::string& subscribeId,
                                                       std::vector<MidiCiSubscriptionUpdate>& updates) {
    // Only the program edit subscription is served from the parameter model. For others, or before
    // the model exists, false is returned and `updates` is left as it was.
    if (subscribeId != MIDI_CI_SubscriptionDeviceManager::kProgramEditId || !m_parameterModel) {
        return false;
    }
    m_parameterModel->CollectChanges(updates);
    return true;
}

// ---- the snapshot ----

std::shared_ptr<const std::vector<MidiCiSongEntry>> MIDI_CI_OrvaneProduct::CollectSongs_() const {
    auto songs = std::make_shared<std::vector<MidiCiSongEntry>>();
    // A missing app or a negative count becomes 0; cast to std::size_t unchanged, a negative count
    // would ask reserve for an enormous size.
    const int count = m_app != nullptr ? std::max(m_app->NumOfSongs(), 0) : 0;
    songs->reserve(static_cast<std::size_t>(count));
    for (int position = 0; position < count; ++position) {
        const std::string songId = m_app->SearchSongIdWithSongOrder(position);
        // A song without a title is kept with an empty one, so each entry's index equals its
        // position and offsets in ProgramListBody stay correct.
        songs->push_back({position, FoldToAscii(m_app->SongTitleWithSongId(songId).value_or(""))});
    }
    return songs;
}

std::string MIDI_CI_OrvaneProduct::CurrentProgramTitle_(std::int32_t order) const {
    if (m_app == nullptr || order < 0) {
        return kNoTitle;
    }
    const std::string songId = m_app->SearchSongIdWithSongOrder(order);
    const std::string name = m_app->ProgramNameWithSongId(songId, GetCurrentLayer()).value_or("");
    // Positions start at 0 but are shown from 1: order 4 with the program name "Intro" gives
    // "5.Intro". Widening before the addition keeps the largest 32-bit order from overflowing.
    const std::string title = FoldToAscii(Decimal(static_cast<std::int64_t>(order) + 1) + "." + name);
    return title.empty() ? kNoTitle : title;
}

// Builds a complete new snapshot and then swaps it in, instead of editing the published one, which
// the receive thread may be reading.
void MIDI_CI_OrvaneProduct::RefreshSnapshot(bool songs) {
    auto snapshot = std::make_shared<MidiCiProductSnapshot>();
    snapshot->channel = GetLayerMidiChannel();
    const int order = m_app != nullptr ? m_app->CurrentSongOrder() : -1;
    snapshot->currentSongOrder = order < 0 ? -1 : order;
    snapshot->programTitle = CurrentProgramTitle_(order);
    snapshot->setListTitle = m_app != nullptr ? FoldToAscii(m_app->CurrentSetListTitle().value_or("")) : "";
    // With `songs` false the previous snapshot's list is shared rather than read again, so one
    // with a list must already be published. Snapshot() locks m_snapshotMutex itself, so this has
    // to stay ahead of the lock below.
    snapshot->songs = songs ? CollectSongs_() : Snapshot()->songs;
    if (m_parameterModel) {
        snapshot->parameters = m_parameterModel->CollectEntries();
    }
    // Locked only for the swap, so a request on the receive thread does not wait while the app is
    // being queried.
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::move(snapshot);
}

std::shared_ptr<const MidiCiProductSnapshot> MIDI_CI_OrvaneProduct::Snapshot() const {
    // The lock covers just the copy of the pointer. The caller then reads without it, and its copy
    // keeps the snapshot alive after a newer one is published.
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}
