// The MIDI-CI responder's device: its own MUID, the identity and description it announces, the peers it has
// heard from, and the times that pace its own Discovery messages. HandleMessage dispatches one received
// MIDI-CI message and returns the replies; the caller sends them to every destination.
//
// Threads: HandleMessage and the peer table belong to the MIDI receive thread; the timers run on the
// scheduler's thread; the MUID, the two time points and the capabilities flag are atomics shared by both.
#pragma once

#include "app/midi/ci/MIDI_CI_PropertyExchangeMessages.h"
#include "app/midi/ci/MidiCiProduct.h"
#include "app/midi/ci/MidiCiScheduler.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct MidiCiResource {
    std::string resource;
    std::string name;
    std::string schemaId;
};

struct MidiCiDeviceDescription {
    std::uint8_t numSimultaneousPropertyExchangeRequests = 1;
    std::vector<std::string> standardResources;
    std::vector<MidiCiResource> manufacturerResources;
    std::string manufacturer;
    std::string family;
    std::string model;
    std::string version;
};

struct MidiCiPeer {
    MidiCi::DeviceIdentity identity{};
    MidiCiDeviceDescription description;
};

class MIDI_CI_DeviceManager {
public:
    static constexpr std::int64_t kDiscoveryPacingNs = 2'000'000'000;
    static constexpr std::int64_t kStartupDelayNs = 2'000'000'000;
    static constexpr std::int64_t kRediscoveryDelayNs = 4'000'000'000;
    static constexpr std::int64_t kRediscoveryQuietNs = 5'000'000'000;
    static constexpr std::int64_t kFollowUpDelayNs = 200'000'000;
    // Peers kept at most; the longest-known one is forgotten to make room.
    static constexpr std::size_t kMaxPeers = 256;

    using RandomSource = std::function<std::uint32_t()>;

    // `connections` receives the paced Discovery messages; `random` draws MUIDs (/dev/urandom by default).
    MIDI_CI_DeviceManager(MidiCiConnectionManager& connections, MidiCiScheduler& scheduler,
                          RandomSource random = nullptr);
    virtual ~MIDI_CI_DeviceManager() = default;

    void GenerateMuid();
    void SetIdentity(const MidiCi::DeviceIdentity& identity);
    void SetDescription(MidiCiDeviceDescription description);
    void SetProduct(MidiCiProduct* product) { m_product = product; }

    // `data` is the message after F0 (`length` bytes); replies in sending order.
    std::vector<vesk::morv::MidiMessage> HandleMessage(const std::uint8_t* data, std::size_t length,
                                                       MidiCiConnectionManager& connections);

    MidiCi::Bytes MakeDiscoveryMessage() const;
    MidiCi::Bytes MakeInvalidateMuidMessage() const;
    void SendInvalidateMuid();
    void SendPacedDiscovery();
    void StartDelayedRediscovery();
    void StartDiscoveryFollowUp();
    // The timer of each effective start: a paced Discovery after 2 s.
    void StartStartupDiscovery();

    void AddPeer(std::uint32_t muid, const MidiCiPeer& record);
    void RemovePeer(std::uint32_t muid);
    MidiCiPeer FindPeer(std::uint32_t muid) const;
    std::size_t PeerCount() const { return m_peers.size(); }

    std::uint32_t Muid() const { return m_muid.load(); }
    // The largest reply message for a peer: what it announced in its Discovery (bytes 12-15 of its
    // identity), at most 253; 253 for a peer that announced nothing or is unknown. Receive thread.
    std::size_t ReplyMessageLimit(std::uint32_t muid) const;
    MidiCi::DeviceIdentity Identity() const;
    const MidiCiDeviceDescription& Description() const { return m_description; }
    bool CapabilitiesInquiryReceived() const { return m_capabilitiesInquiry.load(); }

private:
    void HandleGetPropertyData_(const std::uint8_t* data, std::size_t length, std::uint32_t source,
                                MidiCiConnectionManager& connections,
                                std::vector<vesk::morv::MidiMessage>& replies);
    void HandleSetPropertyData_(const std::uint8_t* data, std::size_t length, std::uint32_t source,
                                std::vector<vesk::morv::MidiMessage>& replies);
    void HandleSubscription_(const std::uint8_t* data, std::size_t length, std::uint32_t source,
                             MidiCiConnectionManager& connections,
                             std::vector<vesk::morv::MidiMessage>& replies);
    std::uint32_t DrawMuid_();
    // A Discovery under the own MUID from another device (not the own Discovery coming back): the
    // responder draws a new MUID and announces the old one invalid, so two devices never share one.
    bool TakeNewMuidOnCollision_(const std::uint8_t* data, std::size_t length,
                                 std::vector<vesk::morv::MidiMessage>& replies);
    // Stores the sender of a Discovery or Reply to Discovery; false when the message is too short.
    bool AddPeerFrom_(const std::uint8_t* data, std::size_t length, std::uint32_t source);

    MidiCiConnectionManager& m_connections;
    MidiCiScheduler& m_scheduler;
    RandomSource m_random;
    MidiCiProduct* m_product = nullptr;
    std::atomic<std::uint32_t> m_muid{0};
    // The identity as 16 separately atomic bytes: written once by the connection manager, read by timers.
    std::array<std::atomic<std::uint8_t>, 16> m_identity{};
    MidiCiDeviceDescription m_description;
    std::unordered_map<std::uint32_t, MidiCiPeer> m_peers;
    std::deque<std::uint32_t> m_peerOrder;
    std::atomic<std::int64_t> m_lastDiscoverySent;
    std::atomic<std::int64_t> m_lastDiscoveryReceived;
    std::atomic<bool> m_capabilitiesInquiry{false};
};
