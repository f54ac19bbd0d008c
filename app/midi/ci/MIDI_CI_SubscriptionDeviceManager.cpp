/*
 * Turns notifications from the app into subscription messages for MIDI-CI peers. A notification
 * enters through OnNotification_, which refreshes the product's snapshot and then picks the
 * subscribe ids concerned. Each message ends in Send_, which looks up the subscriber of the id and
 * sends nothing when there is none. Parameter and program changes take a longer path through
 * HandleParameterChange, where a new program name leads to a refresh of all four ids and a recent
 * one mutes the update. The mutex has to be recursive, because these methods call one another
 * while holding it.
 */
#include "app/midi/ci/MIDI_CI_SubscriptionDeviceManager.h"

#include <algorithm>
#include <cstdint>

namespace {

using orvane::platform::foundation::Notification;

constexpr const char* kNotify = "notify";
constexpr const char* kPartial = "partial";
constexpr const char* kEnd = "end";
// The engine's notifications of a parameter update and of a program change reaching an instrument.
constexpr const char* kPluginParameterUpdated = "BramelEventPluginParameterUpdated";
constexpr const char* kMacroProgramChanged = "BramelEventMacroProgramChanged";
constexpr const char* kSeqMidiChannelChanged = "BramelEventSeqMidiChannelChanged";

// The observations that subscriptions switch on: the set lists (for "chlst" and "pglst") and the parameters.
const std::vector<const char*> kSetListNames = {BramelSetListDidChangeCurrentSetListNotification,
                                                BramelSetListDidChangeCurrentSongIDNotification};
const std::vector<const char*> kParameterNames = {kPluginParameterUpdated, kMacroProgramChanged};

// The result points to a static list and is not owned by the caller. Null means that the id has
// nothing to switch, as with "modcc".
const std::vector<const char*>* NamesOf(const std::string& subscribeId) {
    if (subscribeId == MIDI_CI_SubscriptionDeviceManager::kProgramListId ||
        subscribeId == MIDI_CI_SubscriptionDeviceManager::kChannelListId) {
        return &kSetListNames;
    }
    if (subscribeId == MIDI_CI_SubscriptionDeviceManager::kProgramEditId) {
        return &kParameterNames;
    }
    return nullptr;
}

// The edited layer as the program screen posts it (any integer type); 0 when absent.
std::int32_t LayerOf(const Notification& notification) {
    const char* key = BramelProgramViewControllerCurrentLayerKey;
    // The types are tried in turn and the first that yields a value wins; when none does, the
    // result is layer 0, as with a missing key.
    if (const int* value = notification.value<int>(key))
        return *value;
    if (const long* value = notification.value<long>(key))
        return static_cast<std::int32_t>(*value);
    if (const long long* value = notification.value<long long>(key))
        return static_cast<std::int32_t>(*value);
    if (const unsigned* value = notification.value<unsigned>(key))
        return static_cast<std::int32_t>(*value);
    return 0;
}

} // namespace

// The change time starts at construction, so the mute window first runs from here. The last
// program name starts empty, so the first non-empty name counts as a change. The product and the
// notification center must outlive this object, since the destructor still uses both.
MIDI_CI_SubscriptionDeviceManager::MIDI_CI_SubscriptionDeviceManager(
    MidiCiConnectionManager& connections, std::function<std::uint32_t()> ownMuid,
    MIDI_CI_OrvaneProduct& product, MidiCiScheduler& clock,
    orvane::platform::foundation::NotificationCenter& notifications)
    : m_connections(connections), m_ownMuid(std::move(ownMuid)), m_product(product), m_clock(clock),
      m_notifications(notifications), m_lastProgramChangeNs(clock.NowNanoseconds()) {
    m_product.SetSubscriptionManager(this);
    if (!m_product.ParameterModelCreated()) {
        m_product.CreateParameterModel();
    }
    // All eight names stay registered for the whole lifetime. SetObserved only decides whether
    // four of them also lead to messages; the snapshot is refreshed either way.
    for (const char* name :
         {BramelProgramViewControllerNotificationLayerChanged, kSeqMidiChannelChanged,
          BramelSetListDidChangeNumOfSongsNotification, BramelSetListDidChangeCurrentSongOrderNotification,
          BramelSetListDidChangeCurrentSetListNotification, BramelSetListDidChangeCurrentSongIDNotification,
          kPluginParameterUpdated, kMacroProgramChanged}) {
        Observe_(name);
    }
}

MIDI_CI_SubscriptionDeviceManager::~MIDI_CI_SubscriptionDeviceManager() {
    // The callbacks capture `this`, so they are removed before anything else is taken down.
    for (const auto token : m_tokens) {
        m_notifications.removeObserver(token);
    }
    std::lock_guard lock(m_mutex);
    m_observed.clear();
    // The entries stay in the list during the loop because Send_ finds the subscriber there; an
    // entry erased first would get no "end". The connections and `ownMuid` must therefore still
    // work at this point.
    for (const Subscription& subscription : std::vector<Subscription>(m_subscriptions)) {
        SendEnd(subscription.subscribeId);
    }
    m_product.SetSubscriptionManager(nullptr);
}

void MIDI_CI_SubscriptionDeviceManager::Observe_(const char* name) {
    m_tokens.push_back(
        m_notifications.addObserver(name, [this](const Notification& n) { OnNotification_(n); }));
}

void MIDI_CI_SubscriptionDeviceManager::OnNotification_(const Notification& notification) {
    std::lock_guard lock(m_mutex);
    const std::string& name = notification.name;
    if (name == BramelProgramViewControllerNotificationLayerChanged) {
        // The layer is stored first so that the refresh already runs with the new one.
        m_product.SetCurrentLayer(LayerOf(notification));
        m_product.RefreshSnapshot(false);
        // These sends do not ask IsObserved; an id without a subscriber is dropped in Send_.
        SendNotify(kChannelListId);
        SendNotify(kProgramEditId);
        SendNotify(kParameterListId);
    } else if (name == kSeqMidiChannelChanged) {
        m_product.RefreshSnapshot(false);
        SendNotify(kChannelListId);
    } else if (name == BramelSetListDidChangeNumOfSongsNotification ||
               name == BramelSetListDidChangeCurrentSongOrderNotification) {
        m_product.RefreshSnapshot();
        SendNotify(kProgramListId);
    } else if (name == BramelSetListDidChangeCurrentSetListNotification ||
               name == BramelSetListDidChangeCurrentSongIDNotification) {
        m_product.RefreshSnapshot();
        if (IsObserved(name)) {
            RefreshAll();
        }
    } else {
        // A parameter or program change.
        m_product.RefreshSnapshot(false);
        // This branch takes whatever was not matched above, which is the two names in
        // kParameterNames. A newly registered name would also be treated as a parameter change
        // unless it gets its own branch.
        if (IsObserved(name)) {
            HandleParameterChange(kProgramEditId);
        }
    }
}

void MIDI_CI_SubscriptionDeviceManager::AddSubscription(const std::string& subscribeId,
                                                        std::uint32_t subscriberMuid,
                                                        std::int32_t resourceFlag) {
    std::lock_guard lock(m_mutex);
    // Removing the old entry first keeps one entry per id, so a second start replaces the earlier
    // subscriber. FindSubscriberMuid relies on this when it returns the first match.
    RemoveSubscription(subscribeId);
    m_subscriptions.push_back({subscribeId, subscriberMuid, resourceFlag});
}

void MIDI_CI_SubscriptionDeviceManager::RemoveSubscription(const std::string& subscribeId) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_subscriptions, [&](const Subscription& s) { return s.subscribeId == subscribeId; });
}

std::optional<std::uint32_t>
MIDI_CI_SubscriptionDeviceManager::FindSubscriberMuid(const std::string& subscribeId) const {
    std::lock_guard lock(m_mutex);
    for (const Subscription& subscription : m_subscriptions) {
        if (subscription.subscribeId == subscribeId) {
            return subscription.subscriberMuid;
        }
    }
    return std::nullopt;
}

std::vector<MIDI_CI_SubscriptionDeviceManager::Subscription>
MIDI_CI_SubscriptionDeviceManager::Subscriptions() const {
    std::lock_guard lock(m_mutex);
    return m_subscriptions;
}

void MIDI_CI_SubscriptionDeviceManager::EndSubscriptionsOf(std::uint32_t muid) {
    std::lock_guard lock(m_mutex);
    // The loop runs over a copy because RemoveSubscription erases from the list, which would
    // invalidate both the iteration and the id string passed by reference.
    for (const Subscription& subscription : std::vector<Subscription>(m_subscriptions)) {
        if (subscription.subscriberMuid == muid) {
            m_product.InvokeSubscriptionCallback(subscription.subscribeId, kSubscriptionRemove);
            RemoveSubscription(subscription.subscribeId);
        }
    }
}

void MIDI_CI_SubscriptionDeviceManager::SetObserved(const std::string& subscribeId,
                                                    AddOrRemoveEnum addOrRemove) {
    const std::vector<const char*>* names = NamesOf(subscribeId);
    if (names == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // The names form a set, not a count: adding twice changes nothing, and one removal undoes any
    // number of adds.
    for (const char* name : *names) {
        if (addOrRemove == kSubscriptionAdd) {
            m_observed.insert(name);
        } else {
            m_observed.erase(name);
        }
    }
}

bool MIDI_CI_SubscriptionDeviceManager::IsObserved(const std::string& notificationName) const {
    std::lock_guard lock(m_mutex);
    return m_observed.contains(notificationName);
}

void MIDI_CI_SubscriptionDeviceManager::Send_(const std::string& subscribeId, const std::string& command,
                                              const std::string& data) {
    std::lock_guard lock(m_mutex);
    const std::optional<std::uint32_t> subscriber = FindSubscriberMuid(subscribeId);
    if (!subscriber.has_value()) {
        return;
    }
    MidiCiReplyToGetPropertyDataPayload message;
    message.SetFrame(MidiCi::kSubscription, m_ownMuid(), *subscriber);
    message.SetRequestId(0);
    // The header becomes, for example, {"command":"notify","subscribeId":"chlst"}. The id is
    // inserted without escaping, so it must not contain quotes or backslashes.
    message.SetHeader("{\"command\":\"" + command + "\",\"subscribeId\":\"" + subscribeId + "\"}");
    message.SetChunks(1, 1);
    message.SetPropertyData(data);
    // The message is posted, not sent at once, so the mutex is not held during the output itself.
    // It goes to all outputs, and the subscriber's MUID in the frame says whom it is for.
    m_connections.PostToAllOutputs(0, ConvertToSysExBytes(message));
}

void MIDI_CI_SubscriptionDeviceManager::SendNotify(const std::string& subscribeId) {
    Send_(subscribeId, kNotify, "");
}

void MIDI_CI_SubscriptionDeviceManager::SendPartial(const std::string& subscribeId, const std::string& path,
                                                    const std::string& value) {
    // The value is inserted as raw JSON, so a string must arrive already quoted: path "a/b" with
    // value 5 gives {"/a/b":5}.
    Send_(subscribeId, kPartial, "{\"/" + path + "\":" + value + "}");
}

void MIDI_CI_SubscriptionDeviceManager::SendEnd(const std::string& subscribeId) {
    Send_(subscribeId, kEnd, "");
}

// Not a pure query: a change is recorded together with its time, so a second call with the same
// name answers false. An empty name is no change and leaves the recorded one alone.
bool MIDI_CI_SubscriptionDeviceManager::CheckProgramChanged() {
    std::lock_guard lock(m_mutex);
    const std::string name = m_product.GetLayerProgramDescriptor().ProgramName;
    if (name.empty() || name == m_lastProgramName) {
        return false;
    }
    m_lastProgramName = name;
    m_lastProgramChangeNs = m_clock.NowNanoseconds();
    return true;
}

void MIDI_CI_SubscriptionDeviceManager::RefreshAll() {
    std::lock_guard lock(m_mutex);
    // The result is not needed here. The call records the new name and starts the mute window, so
    // parameter updates that follow are not taken for another program change.
    CheckProgramChanged();
    for (const char* id : {kChannelListId, kProgramListId, kProgramEditId, kParameterListId}) {
        SendNotify(id);
        m_product.InvokeSubscriptionCallback(id, kSubscriptionAdd);
    }
}

void MIDI_CI_SubscriptionDeviceManager::HandleParameterChange(const std::string& subscribeId) {
    std::lock_guard lock(m_mutex);
    if (CheckProgramChanged()) {
        RefreshAll();
        return;
    }
    // An update 200 ms after the change is dropped, not delayed; one at exactly 500 ms passes.
    if (m_clock.NowNanoseconds() - m_lastProgramChangeNs < kProgramChangeMuteNs) {
        return;
    }
    std::vector<MidiCiSubscriptionUpdate> updates;
    if (!m_product.CollectSubscriptionUpdates(subscribeId, updates)) {
        return;
    }
    for (const MidiCiSubscriptionUpdate& update : updates) {
        if (update.subscribeId != subscribeId) {
            continue;
        }
        // A full update goes out as a single "notify" without data, and its pairs are not read.
        // Otherwise each pair becomes a "partial" of its own, so three pairs make three messages.
        if (update.full) {
            SendNotify(subscribeId);
            continue;
        }
        for (const auto& [path, value] : update.pairs) {
            SendPartial(subscribeId, path, value);
        }
    }
}
