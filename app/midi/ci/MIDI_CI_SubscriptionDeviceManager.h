// The app's MIDI-CI property-exchange subscriptions: at most one subscriber per subscribe id, and the
// "notify", "partial" and "end" messages it sends them when the app's notifications say that the data
// behind a subscription changed. It also keeps the product's snapshot current: every notification it
// hears refreshes the snapshot before anything is sent.
//
// Threads: notifications arrive on the main thread; "start" and "end" come from the product on the MIDI
// receive thread. The subscription list, the observed names and every send are guarded by one recursive
// mutex, held for each whole observer action and for the product's "start" and "end" handling.
#pragma once

#include "app/midi/ci/MIDI_CI_OrvaneProduct.h"
#include "app/midi/ci/MidiCiScheduler.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class MIDI_CI_SubscriptionDeviceManager {
public:
    static constexpr const char* kChannelListId = "chlst";
    static constexpr const char* kProgramListId = "pglst";
    static constexpr const char* kParameterListId = "modcc";
    static constexpr const char* kProgramEditId = "param";
    // Parameter updates this soon after a program change are dropped.
    static constexpr std::int64_t kProgramChangeMuteNs = 500'000'000;

    struct Subscription {
        std::string subscribeId;
        std::uint32_t subscriberMuid = 0;
        std::int32_t resourceFlag = 0;
    };

    // `ownMuid` reads the device manager's MUID at each send; `clock` gives the steady time. Creates the
    // product's parameter model when missing and registers the observers.
    MIDI_CI_SubscriptionDeviceManager(MidiCiConnectionManager& connections,
                                      std::function<std::uint32_t()> ownMuid, MIDI_CI_OrvaneProduct& product,
                                      MidiCiScheduler& clock,
                                      orvane::platform::foundation::NotificationCenter& notifications);
    // Stops observing and sends "end" to every subscriber.
    virtual ~MIDI_CI_SubscriptionDeviceManager();
    MIDI_CI_SubscriptionDeviceManager(const MIDI_CI_SubscriptionDeviceManager&) = delete;
    MIDI_CI_SubscriptionDeviceManager& operator=(const MIDI_CI_SubscriptionDeviceManager&) = delete;

    void AddSubscription(const std::string& subscribeId, std::uint32_t subscriberMuid,
                         std::int32_t resourceFlag);
    void RemoveSubscription(const std::string& subscribeId);
    std::optional<std::uint32_t> FindSubscriberMuid(const std::string& subscribeId) const;
    std::vector<Subscription> Subscriptions() const;
    // Ends every subscription of a peer that has gone (as its "end" would).
    void EndSubscriptionsOf(std::uint32_t muid);
    // Switches the observation of "pglst" (shared with "chlst") or "param" on or off; other ids have none.
    void SetObserved(const std::string& subscribeId, AddOrRemoveEnum addOrRemove);
    bool IsObserved(const std::string& notificationName) const;

    void SendNotify(const std::string& subscribeId);
    void SendPartial(const std::string& subscribeId, const std::string& path, const std::string& value);
    void SendEnd(const std::string& subscribeId);

    void RefreshAll();
    void HandleParameterChange(const std::string& subscribeId);
    bool CheckProgramChanged();

    std::recursive_mutex& Mutex() const { return m_mutex; }

private:
    void Observe_(const char* name);
    void OnNotification_(const orvane::platform::foundation::Notification& notification);
    void Send_(const std::string& subscribeId, const std::string& command, const std::string& data);

    MidiCiConnectionManager& m_connections;
    std::function<std::uint32_t()> m_ownMuid;
    MIDI_CI_OrvaneProduct& m_product;
    MidiCiScheduler& m_clock;
    orvane::platform::foundation::NotificationCenter& m_notifications;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> m_tokens;
    mutable std::recursive_mutex m_mutex;
    std::vector<Subscription> m_subscriptions;
    // Names whose subscription-dependent action is on.
    std::set<std::string> m_observed;
    std::string m_lastProgramName;
    std::int64_t m_lastProgramChangeNs = 0;
};
