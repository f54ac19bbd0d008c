// The MIDI-CI dispatcher with a clock the test moves: discovery and its timers, the capabilities inquiry,
// MUID invalidation, property-exchange replies, and the bounded peer table.
#include "app/midi/ci/MIDI_CI_DeviceManager.h"
#include "app/midi/ci/MidiCiBasicProduct.h"
#include "tests/app/midi/MidiCiTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using MidiCi::Bytes;

// A sender distinct from the manager's own MUID. Most tests let it play the other device.
constexpr std::uint32_t kInitiator = 0x0234567;
// The scheduler counts in nanoseconds, so 200 * kMs is 200 ms.
constexpr std::int64_t kMs = 1'000'000;

// The tag at index 7 tells devices apart. Byte 0 is never zero, so tests read a zero there as "no
// such peer". The last four bytes, 0, 8, 0, 0, are the largest SysEx the device takes, seven bits
// a byte with the lowest first: 8 * 128 = 1024.
MidiCi::DeviceIdentity identityOf(std::uint8_t tag) {
    MidiCi::DeviceIdentity identity{};
    identity = {0x7D, 0, 0, 1, 0, 1, 0, tag, 0, 0, 0, 0x08, 0, 8, 0, 0};
    return identity;
}

// The 14 bytes common to the messages here, with the source MUID at offset 6 and the destination
// at 10. There is no closing 0xF7: a caller that adds a payload adds that too, and some tests send
// the bare frame.
Bytes frame(std::uint8_t subId2, std::uint32_t source, std::uint32_t destination) {
    Bytes bytes{0xF0, 0x7E, 0x7F, 0x0D, subId2, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    MidiCi::WriteMuid(bytes.data() + 6, source);
    MidiCi::WriteMuid(bytes.data() + 10, destination);
    return bytes;
}

// 14 bytes of frame, 16 of identity and the closing 0xF7 make 31, the size that discoveriesSent
// looks for.
Bytes discovery(std::uint32_t source, std::uint8_t tag = 1) {
    Bytes bytes = frame(0x70, source, MidiCi::kBroadcastMuid);
    const auto identity = identityOf(tag);
    bytes.insert(bytes.end(), identity.begin(), identity.end());
    bytes.push_back(0xF7);
    return bytes;
}

// Builds any property-exchange message with the reply payload class, since requests and replies
// share one layout and differ in subId2. It is a single chunk, 1 of 1, with empty property data.
Bytes request(std::uint8_t subId2, std::uint32_t source, std::uint32_t destination, const std::string& header,
              std::uint8_t requestId) {
    MidiCiReplyToGetPropertyDataPayload payload;
    payload.SetFrame(subId2, source, destination);
    payload.SetRequestId(requestId);
    payload.SetHeader(header);
    payload.SetChunks(1, 1);
    payload.SetPropertyData("");
    return ConvertToSysExBytes(payload);
}

class DeviceManagerTest : public ::testing::Test {
protected:
    // The random source counts up from 42, so draws can be foreseen and nextRandom tells how many
    // were made. Tag 9 is the manager's own identity, and tests use other tags for other devices.
    DeviceManagerTest() : manager(connections, scheduler, [this] { return nextRandom++; }) {
        manager.SetProduct(&product);
        manager.SetIdentity(identityOf(9));
        MidiCiDeviceDescription description;
        description.standardResources = {"DeviceInfo", "ProgramList"};
        manager.SetDescription(description);
    }

    // HandleMessage takes the message without its leading 0xF0, hence the offset of one, and the
    // message must not be empty. Answers come back as return values, while Discoveries the manager
    // sends on its own land in connections.sent.
    std::vector<Bytes> handle(const Bytes& message) {
        std::vector<Bytes> out;
        for (const auto& reply : manager.HandleMessage(message.data() + 1, message.size() - 1, connections)) {
            out.push_back(MidiCi::BytesOf(reply));
        }
        return out;
    }
    std::size_t discoveriesSent() const {
        std::size_t count = 0;
        for (const auto& m : connections.sent) {
            // Adds 1 for each posted Discovery. The size is tested before byte 4 is read, so a
            // short message is never indexed past its end.
            count += m.posted && m.bytes.size() == 31 && m.bytes[4] == 0x70;
        }
        return count;
    }

    // The manager is declared last because it is built from the scheduler, the connections and the
    // random source, which must exist before it and outlive it.
    std::uint32_t nextRandom = 42;
    ManualScheduler scheduler;
    RecordingConnections connections;
    MidiCiBasicProduct product;
    MIDI_CI_DeviceManager manager;
};

TEST_F(DeviceManagerTest, DiscoveryIsAnsweredAndFollowedUpOnlyWithoutAnInquiry) {
    scheduler.Advance(3000 * kMs); // the last own Discovery is old enough
    auto replies = handle(discovery(kInitiator));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0].size(), 31u);
    EXPECT_EQ(replies[0][4], 0x71);
    // The answer turns the addresses round: our MUID as the source, the initiator's as the
    // destination. The identity follows at bytes 14 to 29.
    EXPECT_EQ(MidiCi::ReadMuid(replies[0].data() + 6), manager.Muid());
    EXPECT_EQ(MidiCi::ReadMuid(replies[0].data() + 10), kInitiator);
    const auto ours = identityOf(9);
    EXPECT_EQ(Bytes(replies[0].begin() + 14, replies[0].begin() + 30), Bytes(ours.begin(), ours.end()));
    // The follow-up comes exactly 200 ms after the Discovery was received, so one millisecond less
    // must send nothing.
    scheduler.Advance(199 * kMs);
    EXPECT_EQ(discoveriesSent(), 0u);
    scheduler.Advance(1 * kMs);
    ASSERT_EQ(discoveriesSent(), 1u);
    EXPECT_EQ(MidiCi::ReadMuid(connections.sent.back().bytes.data() + 10), MidiCi::kBroadcastMuid);

    // Again at once: answered, but the follow-up is held back by the 2 s pacing.
    handle(discovery(kInitiator));
    // The follow-up would fall due 200 ms after the last Discovery, inside the 2 s. It is dropped
    // and not postponed, since the count is still 1 at the end of the test.
    scheduler.Advance(300 * kMs);
    EXPECT_EQ(discoveriesSent(), 1u);

    // This time the initiator asks for the capabilities within 200 ms: one reply, no follow-up.
    scheduler.Advance(2000 * kMs);
    handle(discovery(kInitiator));
    scheduler.Advance(100 * kMs);
    replies = handle(frame(0x30, kInitiator, manager.Muid()));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 16u);
    EXPECT_EQ(replies[0][14], 0x01);
    // The follow-up would have been due 2500 ms after our last Discovery, beyond the 2 s pacing.
    // Only the inquiry can have stopped it.
    scheduler.Advance(500 * kMs);
    EXPECT_EQ(discoveriesSent(), 1u);
}

TEST_F(DeviceManagerTest, PacedDiscoveryAndRediscoveryTimers) {
    // Fresh: the creation time counts as the last Discovery sent.
    manager.StartStartupDiscovery();
    // The startup Discovery goes out 2000 ms after creation, not a millisecond earlier. The paced
    // call right after it finds no time passed and sends nothing.
    scheduler.Advance(1999 * kMs);
    EXPECT_EQ(discoveriesSent(), 0u);
    scheduler.Advance(1 * kMs);
    EXPECT_EQ(discoveriesSent(), 1u);
    manager.SendPacedDiscovery();
    EXPECT_EQ(discoveriesSent(), 1u);
    // Two destinations opened with a Discovery just received: only that Discovery's follow-up is sent.
    scheduler.Advance(2500 * kMs);
    handle(discovery(kInitiator));
    manager.StartDelayedRediscovery();
    manager.StartDelayedRediscovery();
    // The last step shows the rediscovery timer running out within 4000 ms, so 5000 ms cover it.
    // The total of 2 is the startup Discovery and the one follow-up.
    scheduler.Advance(5000 * kMs);
    EXPECT_EQ(discoveriesSent(), 2u);
    // Long after any Discovery: the rediscovery timer sends.
    scheduler.Advance(10000 * kMs);
    const std::size_t before = discoveriesSent();
    manager.StartDelayedRediscovery();
    scheduler.Advance(4000 * kMs);
    EXPECT_EQ(discoveriesSent(), before + 1);
}

TEST_F(DeviceManagerTest, CapabilitiesInquiryOnlyFromDiscoveredPeers) {
    EXPECT_TRUE(handle(frame(0x30, kInitiator, manager.Muid())).empty());
    handle(frame(0x71, kInitiator, manager.Muid())); // too short to carry an identity: ignored
    EXPECT_TRUE(handle(frame(0x30, kInitiator, manager.Muid())).empty());
    // A Discovery reply has the layout of a Discovery, so changing the type byte is enough. It
    // makes the sender known just as a Discovery would.
    Bytes reply = discovery(kInitiator);
    reply[4] = 0x71;
    handle(reply);
    EXPECT_EQ(handle(frame(0x30, kInitiator, manager.Muid())).size(), 1u);
    // Invalidating the peer forgets it.
    Bytes invalidate = frame(0x7E, 0x0345678, MidiCi::kBroadcastMuid);
    const Bytes target{0, 0, 0, 0};
    invalidate.insert(invalidate.end(), target.begin(), target.end());
    MidiCi::WriteMuid(invalidate.data() + 14, kInitiator);
    invalidate.push_back(0xF7);
    handle(invalidate);
    EXPECT_TRUE(handle(frame(0x30, kInitiator, manager.Muid())).empty());
}

TEST_F(DeviceManagerTest, ASecondDiscoveryKeepsTheFirstIdentity) {
    // The second Discovery is answered as usual, but the table keeps tag 1 from the first.
    handle(discovery(kInitiator, 1));
    EXPECT_EQ(handle(discovery(kInitiator, 2)).size(), 1u);
    EXPECT_EQ(manager.FindPeer(kInitiator).identity[7], 1);
}

TEST_F(DeviceManagerTest, InvalidatingOurMuidRedrawsItOutsideThePeers) {
    // The random source first repeats values that land on known peers.
    for (std::uint32_t seed = 100; seed < 103; ++seed) {
        // Repeats the manager's own way of drawing a MUID, so the peers land where seeds 100, 101
        // and 102 lead. If the manager draws differently, this loop has to change with it.
        std::mt19937 generator(seed);
        std::uniform_int_distribution<std::uint32_t> distribution(0, MidiCi::kMaxOwnMuid);
        Bytes peer = discovery(distribution(generator));
        handle(peer);
    }
    nextRandom = 100;
    const std::uint32_t old = manager.Muid();
    Bytes invalidate = frame(0x7E, kInitiator, MidiCi::kBroadcastMuid);
    // Extends the 14-byte frame by four zero bytes, which the target MUID then fills.
    invalidate.resize(18);
    MidiCi::WriteMuid(invalidate.data() + 14, old);
    invalidate.push_back(0xF7);
    EXPECT_TRUE(handle(invalidate).empty());
    EXPECT_NE(manager.Muid(), old);
    // An unknown MUID gives an identity of zeros, so this shows that the new MUID belongs to no
    // peer.
    EXPECT_EQ(manager.FindPeer(manager.Muid()).identity[0], 0);
    EXPECT_LE(manager.Muid(), MidiCi::kMaxOwnMuid);
    EXPECT_GE(nextRandom, 104u); // three draws fell on peers
    EXPECT_TRUE(connections.sent.empty());
}

TEST_F(DeviceManagerTest, OwnAndMisaddressedMessagesAreIgnored) {
    const std::uint32_t own = manager.Muid();
    EXPECT_TRUE(handle(discovery(own, 9)).empty()); // our own Discovery coming back
    EXPECT_TRUE(handle(frame(0x30, own, own)).empty());
    EXPECT_TRUE(handle(request(0x34, own, own, "{\"resource\":\"ResourceList\"}", 1)).empty());
    // Same MUID and same identity mean an echo, so the MUID stays. The next test changes only the
    // identity and expects a new MUID.
    EXPECT_EQ(manager.Muid(), own);
    EXPECT_TRUE(handle(frame(0x30, kInitiator, 0x0000123)).empty());
    EXPECT_EQ(manager.PeerCount(), 0u);
    // These types get no answer. The reason is the type and not the unknown sender, as
    // PropertyExchangeReplies gets answers for an initiator that was never discovered.
    for (std::uint8_t type : {0x31, 0x32, 0x33, 0x35, 0x37, 0x39, 0x3F, 0x72, 0x7D, 0x7F}) {
        EXPECT_TRUE(handle(request(type, kInitiator, manager.Muid(), "{}", 1)).empty()) << int(type);
    }
}

TEST_F(DeviceManagerTest, ADiscoveryUnderOurMuidFromAnotherDeviceMovesUsToANewOne) {
    handle(discovery(kInitiator));
    const std::uint32_t old = manager.Muid();
    nextRandom = 42; // the draw that gave the old MUID comes first again
    const auto replies = handle(discovery(old, 3));
    const std::uint32_t fresh = manager.Muid();
    EXPECT_NE(fresh, old);
    EXPECT_LE(fresh, MidiCi::kMaxOwnMuid);
    // The old MUID is announced invalid by the new one, then the Discovery is answered under the new one.
    ASSERT_EQ(replies.size(), 2u);
    // The expected announcement: the new MUID as source, to everyone, with the old one as target.
    Bytes invalidate = frame(0x7E, fresh, MidiCi::kBroadcastMuid);
    invalidate.resize(18);
    MidiCi::WriteMuid(invalidate.data() + 14, old);
    invalidate.push_back(0xF7);
    EXPECT_EQ(replies[0], invalidate);
    ASSERT_EQ(replies[1].size(), 31u);
    EXPECT_EQ(replies[1][4], 0x71);
    EXPECT_EQ(MidiCi::ReadMuid(replies[1].data() + 6), fresh);
    // The answer goes to the old MUID, because the other device is now the one using it.
    EXPECT_EQ(MidiCi::ReadMuid(replies[1].data() + 10), old);
    // Later inquiries are answered under the new MUID only.
    EXPECT_TRUE(handle(frame(0x30, kInitiator, old)).empty());
    // The initiator was discovered before the change and is answered without a new Discovery, so
    // changing our MUID keeps the peer table.
    const auto capabilities = handle(frame(0x30, kInitiator, fresh));
    ASSERT_EQ(capabilities.size(), 1u);
    EXPECT_EQ(MidiCi::ReadMuid(capabilities[0].data() + 6), fresh);
    // A random source stuck on one value still finds a free MUID.
    ManualScheduler ownClock;
    // Every draw seeded with 42 gives the same MUID, the very one in collision. Drawing again
    // could go on forever, so the manager needs another way out.
    MIDI_CI_DeviceManager stuck(connections, ownClock, [] { return 42u; });
    stuck.SetIdentity(identityOf(9));
    const Bytes collision = discovery(stuck.Muid(), 3);
    EXPECT_FALSE(stuck.HandleMessage(collision.data() + 1, collision.size() - 1, connections).empty());
    EXPECT_NE(stuck.Muid(), MidiCi::ReadMuid(collision.data() + 6));
}

TEST_F(DeviceManagerTest, RepliesKeepWithinWhatThePeerReceives) {
    // Announced largest SysEx (0 meaning none announced), largest reply message.
    for (const auto& [announced, limit] : std::vector<std::pair<std::uint32_t, std::size_t>>{
             {0, 253}, {128, 128}, {200, 200}, {253, 253}, {1024, 253}, {0x0FFFFFFF, 253}}) {
        // Each row needs its own peer, because a second Discovery under a known MUID would keep
        // the first identity and its limit. For 1024 the peer is 0x0100400.
        const std::uint32_t peer = 0x0100000 + announced % 0x100000;
        Bytes message = discovery(peer);
        // Offset 26 is 14 bytes of frame plus 12 of identity. The size is coded like a MUID, 28
        // bits in four bytes, so 0x0FFFFFFF is the largest that can be announced. The limit is the
        // smaller of the announced size and 253.
        MidiCi::WriteMuid(message.data() + 26, announced);
        handle(message);
        EXPECT_EQ(manager.ReplyMessageLimit(peer), limit) << announced;
    }
    EXPECT_EQ(manager.ReplyMessageLimit(0x0777777), 253u); // never discovered
}

TEST_F(DeviceManagerTest, PropertyExchangeReplies) {
    auto replies = handle(request(0x34, kInitiator, manager.Muid(), "{\"resource\":\"Foo\"}", 17));
    ASSERT_EQ(replies.size(), 1u);
    MidiCiReplyToGetPropertyDataPayload read;
    ASSERT_TRUE(ParsePropertyExchangeMessage(replies[0].data() + 1, replies[0].size() - 1, read));
    // Index 3 is the message type here, index 4 in the raw bytes, because parsing starts after
    // 0xF0. Each reply type is the request's plus one.
    EXPECT_EQ(read.universalHeader[3], 0x35);
    EXPECT_EQ(read.headerData, "{\"status\":404}");
    EXPECT_EQ(read.requestId, 17);
    EXPECT_EQ(read.numberOfChunks[0], 1);
    EXPECT_EQ(read.chunkNumber[0], 1);
    EXPECT_TRUE(read.propertyData.empty());

    replies = handle(request(0x36, kInitiator, manager.Muid(), "{\"resource\":\"ProgramList\"}", 5));
    ASSERT_EQ(replies.size(), 1u);
    // 14 bytes of frame, 1 of request ID, 2 of header length, 14 for a header as long as
    // {"status":200}, 4 for the two chunk numbers, 2 of data length, 2 for "{}" and the closing
    // 0xF7 make 40.
    EXPECT_EQ(replies[0].size(), 40u);
    ASSERT_TRUE(ParsePropertyExchangeMessage(replies[0].data() + 1, replies[0].size() - 1, read));
    EXPECT_EQ(read.universalHeader[3], 0x37);
    EXPECT_EQ(read.requestId, 5);
    EXPECT_EQ(read.propertyData, "{}");

    replies = handle(
        request(0x38, kInitiator, manager.Muid(), "{\"resource\":\"ProgramList\",\"command\":\"start\"}", 6));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(ParsePropertyExchangeMessage(replies[0].data() + 1, replies[0].size() - 1, read));
    EXPECT_EQ(read.universalHeader[3], 0x39);
    // Subscribing is refused even for a resource that the description lists.
    EXPECT_EQ(read.headerData, "{\"status\":404}");
    EXPECT_EQ(read.requestId, 6);

    replies = handle(request(0x34, kInitiator, manager.Muid(), "{\"resource\":\"ResourceList\"}", 8));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(ParsePropertyExchangeMessage(replies[0].data() + 1, replies[0].size() - 1, read));
    EXPECT_EQ(read.headerData, "{\"status\":200}");
    // The list holds the resources of the fixture's description, in the order given there.
    EXPECT_EQ(read.propertyData, "[{\"resource\":\"DeviceInfo\"},{\"resource\":\"ProgramList\"}]");
    // A truncated request gets no answer at all.
    Bytes cut = request(0x34, kInitiator, manager.Muid(), "{\"resource\":\"ResourceList\"}", 8);
    // The last 7 bytes are the chunk numbers, the zero data length and 0xF7, so cutting 10 also
    // takes 3 from the header text. The header length then promises more than is left.
    cut.resize(cut.size() - 10);
    EXPECT_TRUE(handle(cut).empty());
}

// A product that answers with three chunks.
class ThreeChunks : public MidiCiBasicProduct {
public:
    // Replaces the chunk list and returns true to have it sent. 600 bytes do not fit into two
    // messages of 253. The split is not given the request ID, so the manager has to put it into
    // the chunks afterwards.
    bool GetPropertyData(const MIDI_CI_DeviceManager& manager, const HeaderProperties&,
                         MidiCiConnectionManager&, std::uint32_t initiator,
                         std::vector<MidiCiReplyToGetPropertyDataPayload>& chunks) override {
        chunks = SplitIntoChunks(0x35, manager.Muid(), initiator, "{\"status\":200}", std::string(600, 'z'));
        return true;
    }
};

TEST_F(DeviceManagerTest, ChunksAreNumberedWithTheRequestId) {
    ThreeChunks three;
    manager.SetProduct(&three);
    const auto replies = handle(request(0x34, kInitiator, manager.Muid(), "{\"resource\":\"Big\"}", 33));
    ASSERT_EQ(replies.size(), 3u);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        MidiCiReplyToGetPropertyDataPayload read;
        ASSERT_TRUE(ParsePropertyExchangeMessage(replies[i].data() + 1, replies[i].size() - 1, read));
        EXPECT_EQ(read.numberOfChunks[0], 3);
        // Chunks count from 1, and each one carries the total and the same request ID.
        EXPECT_EQ(read.chunkNumber[0], i + 1);
        EXPECT_EQ(read.requestId, 33);
    }
    // The manager keeps a pointer to its product, and three ends with this test body, before the
    // fixture's manager does.
    manager.SetProduct(&product);
}

TEST_F(DeviceManagerTest, PeerTableIsBounded) {
    // Every MUID is new, so 50 entries more than the table holds are offered. The newest must be
    // present at the end, which shows that a full table makes room and does not turn new peers
    // away.
    for (std::uint32_t muid = 1; muid <= MIDI_CI_DeviceManager::kMaxPeers + 50; ++muid) {
        handle(discovery(muid));
    }
    EXPECT_EQ(manager.PeerCount(), MIDI_CI_DeviceManager::kMaxPeers);
    EXPECT_EQ(manager.FindPeer(1).identity[0], 0); // the oldest went
    EXPECT_NE(manager.FindPeer(MIDI_CI_DeviceManager::kMaxPeers + 50).identity[0], 0);
}

} // namespace
