// A MIDI-CI initiator written here from the MIDI-CI 1.1 message layouts (independent of the responder's own
// message code) talks to the app through the loopback MIDI system: Discovery, the property-exchange
// capabilities inquiry, and a Get of "ResourceList" reassembled from its chunks.
#include "tests/app/midi/MidiClientFixture.h"

#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;

class Initiator {
public:
    static constexpr std::uint32_t kMuid = 0x0DEFA11;

    Bytes discovery() const {
        Bytes m{0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01};
        muid(m, kMuid);
        muid(m, 0x0FFFFFFF);
        // Identity: manufacturer 00 21 09, family 01 00, model 02 00, revision 01 00 00 00, category 0x0C
        // (profiles and property exchange), max SysEx 512.
        const Bytes identity{0x00, 0x21, 0x09, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x00};
        m.insert(m.end(), identity.begin(), identity.end());
        m.push_back(0xF7);
        return m;
    }
    Bytes capabilitiesInquiry(std::uint32_t responder) const {
        Bytes m{0xF0, 0x7E, 0x7F, 0x0D, 0x30, 0x01};
        muid(m, kMuid);
        muid(m, responder);
        m.push_back(0x04); // simultaneous requests we support
        m.push_back(0xF7);
        return m;
    }
    Bytes getPropertyData(std::uint32_t responder, std::uint8_t requestId, const std::string& header) const {
        Bytes m{0xF0, 0x7E, 0x7F, 0x0D, 0x34, 0x01};
        muid(m, kMuid);
        muid(m, responder);
        m.push_back(requestId);
        m.push_back(static_cast<std::uint8_t>(header.size() & 0x7F));
        m.push_back(static_cast<std::uint8_t>(header.size() >> 7));
        m.insert(m.end(), header.begin(), header.end());
        const Bytes tail{0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF7}; // 1 chunk, chunk 1, no data
        m.insert(m.end(), tail.begin(), tail.end());
        return m;
    }

    static std::uint32_t readMuid(const Bytes& m, std::size_t at) {
        return m[at] | m[at + 1] << 7 | m[at + 2] << 14 | static_cast<std::uint32_t>(m[at + 3]) << 21;
    }
    static unsigned read14(const Bytes& m, std::size_t at) { return m[at] | m[at + 1] << 7; }

    // Collects the property data of chunked replies addressed to us with `requestId`.
    struct Reply {
        std::string header, data;
        unsigned chunks = 0, received = 0;
    };
    std::optional<Reply> reassemble(const std::vector<Bytes>& heard, std::uint8_t requestId) const {
        Reply reply;
        for (const Bytes& m : heard) {
            if (m.size() < 22 || m[4] != 0x35 || readMuid(m, 10) != kMuid || m[14] != requestId) {
                continue;
            }
            const unsigned h = read14(m, 15);
            const unsigned chunks = read14(m, 17 + h);
            const unsigned number = read14(m, 19 + h);
            const unsigned d = read14(m, 21 + h);
            if (m.size() != 24 + h + d || m.back() != 0xF7 || number != reply.received + 1) {
                return std::nullopt;
            }
            if (number == 1) {
                reply.header.assign(m.begin() + 17, m.begin() + 17 + h);
            }
            reply.data.append(m.begin() + 23 + h, m.begin() + 23 + h + d);
            reply.chunks = chunks;
            ++reply.received;
        }
        return reply.received > 0 && reply.received == reply.chunks ? std::optional<Reply>(reply) : std::nullopt;
    }

private:
    static void muid(Bytes& m, std::uint32_t value) {
        for (int g = 0; g < 4; ++g) {
            m.push_back(static_cast<std::uint8_t>((value >> (7 * g)) & 0x7F));
        }
    }
};

using MidiCiInitiatorTest = MidiClientFixture;

TEST_F(MidiCiInitiatorTest, DiscoversAsksCapabilitiesAndGetsTheResourceList) {
    std::vector<Bytes> heard;
    const Endpoint hostOut = services.AddSource("Host Out", "Host", std::nullopt, false);
    services.AddDestination("Host In", "Host", [&heard](const auto& sent) { heard.push_back(sent.bytes); }, false);
    makeClient();
    client->StartMidiCi();
    Initiator initiator;

    play(hostOut, initiator.discovery());
    ASSERT_EQ(heard.size(), 1u);
    const Bytes& reply = heard[0];
    ASSERT_EQ(reply.size(), 31u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x71, 0x01}));
    EXPECT_EQ(Initiator::readMuid(reply, 10), Initiator::kMuid);
    const std::uint32_t responder = Initiator::readMuid(reply, 6);
    EXPECT_LE(responder, 0x0FFFFEFFu);
    EXPECT_EQ(Bytes(reply.begin() + 14, reply.begin() + 17), (Bytes{0x7D, 0x00, 0x00}));
    EXPECT_EQ(reply[25], 0x08);                                                  // property exchange
    EXPECT_EQ(Initiator::readMuid(reply, 26), 1024u);                            // largest SysEx

    play(hostOut, initiator.capabilitiesInquiry(responder));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], (Bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x31, 0x01, heard[1][6], heard[1][7], heard[1][8], heard[1][9],
                               0x11, 0x74, 0x7B, 0x06, 0x01, 0xF7}));

    play(hostOut, initiator.getPropertyData(responder, 0x21, "{\"resource\":\"ResourceList\"}"));
    const auto list = initiator.reassemble(heard, 0x21);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->header, "{\"status\":200}");
    EXPECT_NE(list->data.find("{\"resource\":\"DeviceInfo\"}"), std::string::npos);
    EXPECT_NE(list->data.find("\"X-ParameterList\""), std::string::npos);
    EXPECT_EQ(list->data.front(), '[');
    EXPECT_EQ(list->data.back(), ']');

    play(hostOut, initiator.getPropertyData(responder, 0x22, "{\"resource\":\"Foo\"}"));
    const auto missing = initiator.reassemble(heard, 0x22);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->header, "{\"status\":404}");
    // Nothing reached the engine.
    EXPECT_TRUE(engine.messages.empty());
}

} // namespace
