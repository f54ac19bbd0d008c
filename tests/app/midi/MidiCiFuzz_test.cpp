// 100,000 random and mutated MIDI-CI messages through the parser, the router and the dispatcher: nothing
// crashes, nothing reads out of bounds (under the sanitizers), and the responder's state stays bounded.
#include "app/midi/ci/MidiCiBasicProduct.h"
#include "tests/app/midi/MidiClientFixture.h"

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a one-chunk property exchange message. The Get reply payload serves for the other types
// too, because SetFrame writes whichever type it is given: 0x34, 0x36 and 0x38 below. The request
// id is fixed at 1.
Bytes propertyExchange(std::uint8_t type, std::uint32_t destination, const std::string& header,
                       const std::string& data) {
    MidiCiReplyToGetPropertyDataPayload payload;
    payload.SetFrame(type, 0x0101010, destination);
    payload.SetRequestId(1);
    payload.SetHeader(header);
    payload.SetChunks(1, 1);
    payload.SetPropertyData(data);
    return ConvertToSysExBytes(payload);
}

using MidiCiFuzzTest = MidiClientFixture;

TEST_F(MidiCiFuzzTest, RandomAndMutatedMessagesAreHandledSafely) {
    const Endpoint source = services.AddSource("Fuzz", "Fuzz", std::nullopt, false);
    std::size_t replies = 0;
    services.AddDestination(
        "Sink", "Sink", [&replies](const auto&) { ++replies; }, false);
    makeClient();
    client->StartMidiCi();
    // Read once for the templates. A mutated Discovery carrying this MUID can make the device take
    // a new one, so the closing Get asks for Muid() again.
    const std::uint32_t responder = client->DeviceManager()->Muid();

    MidiCi::DeviceIdentity identity{};
    identity[0] = 0x01;
    // The second Get header has a bare minus sign as its limit, which is not valid JSON. Entry 3
    // is patched by index below, so the order of the list matters.
    std::vector<Bytes> templates{
        MidiCi::MakeDiscovery(0x0202020, identity),
        MidiCi::MakeReplyToDiscovery(0x0303030, responder, identity),
        MidiCi::MakeInvalidateMuid(0x0404040),
        MidiCi::MakeReplyToPropertyExchangeCapabilities(0x0202020, responder, 1),
        propertyExchange(0x34, responder, "{\"resource\":\"ResourceList\"}", ""),
        propertyExchange(0x34, responder, "{\"resource\":\"ProgramList\",\"offset\":3,\"limit\":-}", ""),
        propertyExchange(0x36, responder, "{\"resource\":\"X-ProgramEdit\",\"setPartial\":true}",
                         "{\"a\":1}"),
        propertyExchange(0x38, MidiCi::kBroadcastMuid, "{\"command\":\"start\",\"resource\":\"ChannelList\"}",
                         ""),
    };
    templates[3][4] = 0x30; // a capabilities inquiry

    // The fixed seed draws the same sequence of numbers on each run, so a failing round can be
    // replayed.
    std::mt19937 random(20261214);
    auto below = [&random](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 100000; ++round) {
        Bytes message;
        if (round % 10 == 0) {
            // Entirely random bytes behind a MIDI-CI frame start.
            message = {0xF0, 0x7E, 0x7F, 0x0D};
            const std::size_t length = below(300);
            for (std::size_t i = 0; i < length; ++i) {
                message.push_back(static_cast<std::uint8_t>(random() & 0x7F));
            }
            message.push_back(0xF7);
        } else {
            message = templates[below(templates.size())];
            // One to four mutations are applied on top of one another, so each case must cope with
            // whatever length the one before it left.
            const std::size_t mutations = 1 + below(4);
            for (std::size_t m = 0; m < mutations; ++m) {
                switch (below(5)) {
                case 0: // any data byte, lengths and MUIDs included
                    // Picks an index from 1 to size - 2, sparing both frame bytes. A cut leaves at
                    // least two bytes, so the subtraction cannot wrap; at exactly two, below(0)
                    // gives 0 and the final byte is hit.
                    message[1 + below(message.size() - 2)] = static_cast<std::uint8_t>(random() & 0x7F);
                    break;
                case 1: // cut short
                    message.resize(1 + below(message.size()));
                    message.push_back(0xF7);
                    break;
                case 2: // grow
                    message.insert(message.end() - 1, below(64), static_cast<std::uint8_t>(random() & 0x7F));
                    break;
                case 3: // a status byte inside
                    // The range reaches the last byte here, so the closing 0xF7 may be replaced as
                    // well.
                    message[1 + below(message.size() - 1)] =
                        static_cast<std::uint8_t>(0x80 | (random() & 0x7F));
                    break;
                default: // the source MUID of a new peer, or ours
                    // The source MUID fills bytes 6 to 9, which a message cut short may not have.
                    if (message.size() > 10) {
                        MidiCi::WriteMuid(message.data() + 6,
                                          round % 97 == 0 ? responder : random() & 0x0FFFFFFF);
                    }
                    break;
                }
            }
        }
        services.Play(source, {{1, message}});
        if (round % 1000 == 0) {
            scheduler.Advance(3'000'000'000); // timers fall due and are dropped
        }
        // Checked after every message, so the run stops at the first one that overfills the peer
        // table.
        ASSERT_LE(client->DeviceManager()->PeerCount(), MIDI_CI_DeviceManager::kMaxPeers);
    }
    scheduler.Advance(10'000'000'000);
    // A timer that kept rescheduling itself would still be queued here.
    EXPECT_TRUE(scheduler.tasks.empty());
    // Without this, a responder that silently dropped everything would pass.
    EXPECT_GT(replies, 1000u);
    // Still answering properly afterwards.
    const std::size_t before = replies;
    services.Play(source, {{1, propertyExchange(0x34, client->DeviceManager()->Muid(),
                                                "{\"resource\":\"ResourceList\"}", "")}});
    // The resource list comes in as many chunks as its text needs.
    const std::size_t chunks = MIDI_CI_OrvaneProduct::BuildGetPropertyReply(
                                   0, 0, "{\"status\":200}", MIDI_CI_OrvaneProduct::ResourceListBody())
                                   .size();
    // An exact count: a missing chunk or one extra message fails.
    EXPECT_EQ(replies, before + chunks);
}

} // namespace
