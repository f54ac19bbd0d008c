/*
 * Answers MIDI-CI messages for one responder and announces it with Discovery messages.
 * HandleMessage drops what is not addressed to the current MUID or to broadcast, dispatches on the
 * sub-ID and returns the answers for its caller to send; property reads and subscriptions go to
 * the product, with a 404 reply when it declines. Discovery messages and their replies fill a
 * bounded peer table, which the capabilities answer and ReplyMessageLimit consult. Timer callbacks
 * send through SendPacedDiscovery and use the time stamps, the inquiry flag, the MUID and the
 * identity, but not the peer table.
 */
#include "app/midi/ci/MIDI_CI_DeviceManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>

namespace {

// One word from /dev/urandom; if it cannot be read, the steady clock's low bits (never an exception: this
// runs on the MIDI receive thread).
std::uint32_t UrandomWord() {
    try {
        std::random_device device("/dev/urandom");
        return device();
    } catch (const std::exception&) {
        return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

constexpr int kStatusNotFound = 404;
// Where a Discovery's identity announces the largest SysEx message its sender receives.
constexpr std::size_t kIdentityMaxSysEx = 12;
constexpr int kMaxMuidDraws = 64;

} // namespace

// Both time stamps start at now, so a paced Discovery is refused until kDiscoveryPacingNs after
// construction, and the quiet time before a rediscovery counts from here as well. An empty random
// source is replaced by UrandomWord.
MIDI_CI_DeviceManager::MIDI_CI_DeviceManager(MidiCiConnectionManager& connections, MidiCiScheduler& scheduler,
                                             RandomSource random)
    : m_connections(connections), m_scheduler(scheduler), m_random(random ? std::move(random) : UrandomWord),
      m_lastDiscoverySent(scheduler.NowNanoseconds()), m_lastDiscoveryReceived(scheduler.NowNanoseconds()) {
    GenerateMuid();
}

// One random word seeds the generator, so the same word yields the same MUID again; callers check
// the result against the MUIDs already taken.
std::uint32_t MIDI_CI_DeviceManager::DrawMuid_() {
    std::mt19937 generator(m_random());
    std::uniform_int_distribution<std::uint32_t> distribution(0, MidiCi::kMaxOwnMuid);
    return distribution(generator) & 0x0FFFFFFF;
}

void MIDI_CI_DeviceManager::GenerateMuid() {
    std::uint32_t muid = DrawMuid_();
    while (m_peers.contains(muid)) {
        muid = DrawMuid_();
    }
    m_muid = muid;
}

void MIDI_CI_DeviceManager::SetIdentity(const MidiCi::DeviceIdentity& identity) {
    for (std::size_t i = 0; i < identity.size(); ++i) {
        m_identity[i] = identity[i];
    }
}

MidiCi::DeviceIdentity MIDI_CI_DeviceManager::Identity() const {
    MidiCi::DeviceIdentity identity{};
    for (std::size_t i = 0; i < identity.size(); ++i) {
        identity[i] = m_identity[i].load();
    }
    return identity;
}

void MIDI_CI_DeviceManager::SetDescription(MidiCiDeviceDescription description) {
    m_description = std::move(description);
}

MidiCi::Bytes MIDI_CI_DeviceManager::MakeDiscoveryMessage() const {
    return MidiCi::MakeDiscovery(Muid(), Identity());
}

MidiCi::Bytes MIDI_CI_DeviceManager::MakeInvalidateMuidMessage() const {
    return MidiCi::MakeInvalidateMuid(Muid());
}

void MIDI_CI_DeviceManager::SendInvalidateMuid() {
    m_connections.SendToAllOutputs(0, MakeInvalidateMuidMessage());
}

void MIDI_CI_DeviceManager::SendPacedDiscovery() {
    const std::int64_t now = m_scheduler.NowNanoseconds();
    std::int64_t last = m_lastDiscoverySent.load();
    // Only one caller wins a given pacing window.
    if (now - last < kDiscoveryPacingNs || !m_lastDiscoverySent.compare_exchange_strong(last, now)) {
        return;
    }
    m_connections.PostToAllOutputs(static_cast<std::uint64_t>(now), MakeDiscoveryMessage());
}

// The callback holds a bare `this`, as do the two timers below: the scheduler must have stopped
// running callbacks before this object is destroyed.
void MIDI_CI_DeviceManager::StartStartupDiscovery() {
    m_scheduler.After(kStartupDelayNs, [this] { SendPacedDiscovery(); });
}

void MIDI_CI_DeviceManager::StartDelayedRediscovery() {
    m_scheduler.After(kRediscoveryDelayNs, [this] {
        // Checked when the timer fires, not when it is set, so a Discovery that arrives during the
        // delay can call the rediscovery off.
        if (m_scheduler.NowNanoseconds() - m_lastDiscoveryReceived.load() >= kRediscoveryQuietNs) {
            SendPacedDiscovery();
        }
    });
}

void MIDI_CI_DeviceManager::StartDiscoveryFollowUp() {
    m_scheduler.After(kFollowUpDelayNs, [this] {
        // The flag is shared by all peers: an inquiry from one discovered device since the last
        // Discovery is enough to hold this one back.
        if (!m_capabilitiesInquiry.load()) {
            SendPacedDiscovery();
        }
    });
}

// m_peers and m_peerOrder must hold the same MUIDs, the order list oldest first. A known MUID
// keeps its first record and its place in the queue, so a repeated Discovery does not refresh the
// identity. When the table is full the earliest added peer goes, and the product is told to forget
// it too.
void MIDI_CI_DeviceManager::AddPeer(std::uint32_t muid, const MidiCiPeer& record) {
    if (m_peers.contains(muid)) {
        return;
    }
    if (m_peers.size() >= kMaxPeers && !m_peerOrder.empty()) {
        const std::uint32_t oldest = m_peerOrder.front();
        m_peerOrder.pop_front();
        m_peers.erase(oldest);
        if (m_product != nullptr) {
            m_product->ForgetPeer(oldest);
        }
    }
    m_peers.emplace(muid, record);
    m_peerOrder.push_back(muid);
}

void MIDI_CI_DeviceManager::RemovePeer(std::uint32_t muid) {
    if (m_peers.erase(muid) > 0) {
        std::erase(m_peerOrder, muid);
    }
    if (m_product != nullptr) {
        m_product->ForgetPeer(muid);
    }
}

// True means the identity was long enough to read, not that a peer was added: a MUID already known
// gives true as well.
bool MIDI_CI_DeviceManager::AddPeerFrom_(const std::uint8_t* data, std::size_t length, std::uint32_t source) {
    if (length < MidiCi::kDataIdentityEnd) {
        return false; // too short to carry the identity
    }
    MidiCiPeer peer;
    std::copy(data + MidiCi::kDataBody, data + MidiCi::kDataIdentityEnd, peer.identity.begin());
    AddPeer(source, peer);
    return true;
}

// An unknown peer and one that announced 0 both get the full chunk limit. An announced size can
// only lower it: half of kMaxChunkMessageBytes is returned as it is, twice as much is cut to the
// limit.
std::size_t MIDI_CI_DeviceManager::ReplyMessageLimit(std::uint32_t muid) const {
    const auto it = m_peers.find(muid);
    if (it == m_peers.end()) {
        return MidiCi::kMaxChunkMessageBytes;
    }
    const MidiCi::DeviceIdentity& identity = it->second.identity;
    const std::uint32_t announced =
        MidiCi::ReadMuid(identity.data() + kIdentityMaxSysEx); // four 7-bit groups
    return announced == 0 ? MidiCi::kMaxChunkMessageBytes
                          : std::min<std::size_t>(announced, MidiCi::kMaxChunkMessageBytes);
}

// Called when a message carries the own MUID as its source, after the caller has checked the
// header length. A Discovery with a different identity means another device uses the same number;
// anything else returns false, and the caller drops it.
bool MIDI_CI_DeviceManager::TakeNewMuidOnCollision_(const std::uint8_t* data, std::size_t length,
                                                    std::vector<vesk::morv::MidiMessage>& replies) {
    if (data[MidiCi::kDataSubId2] != MidiCi::kDiscovery || length < MidiCi::kDataIdentityEnd) {
        return false;
    }
    const MidiCi::DeviceIdentity identity = Identity();
    if (std::equal(identity.begin(), identity.end(), data + MidiCi::kDataBody)) {
        return false; // the own Discovery, looped back
    }
    const std::uint32_t old = Muid();
    std::uint32_t muid = DrawMuid_();
    // A random source that keeps repeating itself still ends: after some draws the next free value is taken.
    for (int draws = 1; muid == old || m_peers.contains(muid); ++draws) {
        // The draw before the loop counts as the first, so 64 are made in all. If the 64th gives 5
        // and 5 is taken, 6 is tried, then 7; the step after kMaxOwnMuid wraps to 0.
        muid = draws < kMaxMuidDraws ? DrawMuid_() : (muid + 1) % (MidiCi::kMaxOwnMuid + 1);
    }
    m_muid = muid;
    replies.push_back(MidiCi::ToMidiMessage(MidiCi::MakeInvalidateMuid(muid, old)));
    return true;
}

MidiCiPeer MIDI_CI_DeviceManager::FindPeer(std::uint32_t muid) const {
    auto it = m_peers.find(muid);
    return it == m_peers.end() ? MidiCiPeer{} : it->second;
}

std::vector<vesk::morv::MidiMessage>
MIDI_CI_DeviceManager::HandleMessage(const std::uint8_t* data, std::size_t length,
                                     MidiCiConnectionManager& connections) {
    std::vector<vesk::morv::MidiMessage> replies;
    if (data == nullptr || length < MidiCi::kDataHeaderMinimum) {
        return replies;
    }
    const std::uint32_t source = MidiCi::ReadMuid(data + MidiCi::kDataSourceMuid);
    const std::uint32_t destination = MidiCi::ReadMuid(data + MidiCi::kDataDestinationMuid);
    if (source == Muid() && !TakeNewMuidOnCollision_(data, length, replies)) {
        return replies; // the responder's own messages coming back
    }
    // Read only now, since the collision check may have replaced the MUID. A clashing Discovery
    // sent to broadcast still passes the test below, and its sender is stored under the number
    // given up here.
    const std::uint32_t own = Muid();
    if (destination != own && destination != MidiCi::kBroadcastMuid) {
        return replies;
    }
    switch (data[MidiCi::kDataSubId2]) {
    case MidiCi::kInquiryPropertyExchangeCapabilities: {
        const MidiCiPeer peer = FindPeer(source);
        // FindPeer gives a default record for an unknown MUID, which is caught here; a stored peer
        // whose first three identity bytes are zero goes unanswered too.
        if (peer.identity[0] == 0 && peer.identity[1] == 0 && peer.identity[2] == 0) {
            break; // never discovered
        }
        m_capabilitiesInquiry = true;
        replies.push_back(MidiCi::ToMidiMessage(MidiCi::MakeReplyToPropertyExchangeCapabilities(
            own, source, m_description.numSimultaneousPropertyExchangeRequests)));
        break;
    }
    case MidiCi::kInquiryGetPropertyData:
        HandleGetPropertyData_(data, length, source, connections, replies);
        break;
    case MidiCi::kInquirySetPropertyData:
        HandleSetPropertyData_(data, length, source, replies);
        break;
    case MidiCi::kSubscription:
        HandleSubscription_(data, length, source, connections, replies);
        break;
    case MidiCi::kDiscovery: {
        if (!AddPeerFrom_(data, length, source)) {
            break;
        }
        m_lastDiscoveryReceived = m_scheduler.NowNanoseconds();
        // Cleared before the follow-up timer is set, so that timer finds the flag true only if an
        // inquiry came after this Discovery.
        m_capabilitiesInquiry = false;
        MidiCi::Bytes reply;
        if (m_product != nullptr && m_product->BuildReplyToDiscovery(*this, connections, reply, source)) {
            replies.push_back(MidiCi::ToMidiMessage(reply));
        }
        StartDiscoveryFollowUp();
        break;
    }
    case MidiCi::kReplyDiscovery:
        // Only the record is kept: a reply neither counts as a received Discovery nor starts a
        // follow-up.
        AddPeerFrom_(data, length, source);
        break;
    case MidiCi::kInvalidateMuid: {
        if (length < MidiCi::kDataTargetMuidEnd) {
            break;
        }
        const std::uint32_t target = MidiCi::ReadMuid(data + MidiCi::kDataBody);
        if (target == own) {
            GenerateMuid();
        } else {
            RemovePeer(target);
        }
        break;
    }
    default:
        break; // replies, NAK and everything else: no answer
    }
    return replies;
}

void MIDI_CI_DeviceManager::HandleGetPropertyData_(const std::uint8_t* data, std::size_t length,
                                                   std::uint32_t source, MidiCiConnectionManager& connections,
                                                   std::vector<vesk::morv::MidiMessage>& replies) {
    MidiCiReplyToGetPropertyDataPayload request;
    if (!ParsePropertyExchangeMessage(data, length, request)) {
        return;
    }
    const HeaderProperties header = MIDI_CI_PropertyExchangeUtil::ParseHeaderProperties(request.headerData);
    std::vector<MidiCiReplyToGetPropertyDataPayload> chunks;
    if (m_product == nullptr || !m_product->GetPropertyData(*this, header, connections, source, chunks)) {
        // Drops whatever the product may have added before it declined, so the answer is the
        // single 404 chunk.
        chunks.clear();
        MidiCiReplyToGetPropertyDataPayload notFound;
        notFound.SetFrame(MidiCi::kReplyGetPropertyData, Muid(), source);
        notFound.SetHeader(MIDI_CI_PropertyExchangeUtil::GetHeaderStatusData(kStatusNotFound));
        notFound.SetPropertyData("");
        chunks.push_back(std::move(notFound));
    }
    // Chunk numbers count from 1: three chunks leave as 1, 2 and 3 of 3, each with the request's
    // ID so the requester can join them. Both numbers are capped at kMaxFieldLength.
    const std::size_t count = std::min<std::size_t>(chunks.size(), MidiCi::kMaxFieldLength);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].SetChunks(count, std::min<std::size_t>(i + 1, MidiCi::kMaxFieldLength));
        chunks[i].SetRequestId(request.requestId);
        replies.push_back(ConvertToSysExMessage(chunks[i]));
    }
}

// A request that parses gets one 404 chunk with the body {}, whatever it names; one that does not
// parse gets no answer.
void MIDI_CI_DeviceManager::HandleSetPropertyData_(const std::uint8_t* data, std::size_t length,
                                                   std::uint32_t source,
                                                   std::vector<vesk::morv::MidiMessage>& replies) {
    MidiCiReplyToGetPropertyDataPayload request;
    if (!ParsePropertyExchangeMessage(data, length, request)) {
        return;
    }
    // No resource can be set.
    MidiCiReplyToGetPropertyDataPayload reply;
    reply.SetFrame(MidiCi::kReplySetPropertyData, Muid(), source);
    reply.SetRequestId(request.requestId);
    reply.SetHeader(MIDI_CI_PropertyExchangeUtil::GetHeaderStatusData(kStatusNotFound));
    reply.SetChunks(1, 1);
    reply.SetPropertyData("{}");
    replies.push_back(ConvertToSysExMessage(reply));
}

void MIDI_CI_DeviceManager::HandleSubscription_(const std::uint8_t* data, std::size_t length,
                                                std::uint32_t source, MidiCiConnectionManager& connections,
                                                std::vector<vesk::morv::MidiMessage>& replies) {
    MidiCiReplyToGetPropertyDataPayload request;
    if (!ParsePropertyExchangeMessage(data, length, request)) {
        return;
    }
    const HeaderProperties header = MIDI_CI_PropertyExchangeUtil::ParseHeaderProperties(request.headerData);
    const std::string command =
        MIDI_CI_PropertyExchangeUtil::GetJsonStringValue(request.headerData, "command", "");
    const std::string subscribeId =
        MIDI_CI_PropertyExchangeUtil::GetJsonStringValue(request.headerData, "subscribeId", "");
    MidiCiReplyToGetPropertyDataPayload reply;
    if (m_product == nullptr ||
        !m_product->HandleSubscription(*this, header, command, subscribeId, connections, reply, source)) {
        // Starts again from an empty reply, since the product may have filled in part of this one
        // before declining.
        reply = MidiCiReplyToGetPropertyDataPayload{};
        reply.SetFrame(MidiCi::kReplySubscription, Muid(), source);
        reply.SetHeader(MIDI_CI_PropertyExchangeUtil::GetHeaderStatusData(kStatusNotFound));
        reply.SetChunks(1, 1);
        reply.SetPropertyData("");
    }
    // Set after both outcomes, because the reset above would wipe an ID set earlier and the
    // product's own reply needs the request's ID as well.
    reply.SetRequestId(request.requestId);
    replies.push_back(ConvertToSysExMessage(reply));
}
