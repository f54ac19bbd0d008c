// A MIDI-CI initiator written here from the MIDI-CI 1.1 message layouts (independent of the responder's own
// message code) talks to the app through the loopback MIDI system: Discovery, the property-exchange
// capabilities inquiry, Gets reassembled from their chunks, and subscriptions whose every message it checks.
#include "tests/app/midi/MidiCiProductTestSupport.h"
#include "tests/app/midi/MidiClientFixture.h"

#include <picojson.h>

#include <algorithm>
#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Plays the other end of the conversation: the builders return raw bytes for the tests to play,
// and check, reassemble and the read helpers take the answers apart. A property exchange message
// has its type at byte 4, source MUID at 6, destination at 10, request id at 14, header length at
// 15 and header at 17. After a header of h bytes come the chunk count at 17 + h, chunk number at
// 19 + h, data length at 21 + h and data at 23 + h.
class Initiator {
public:
    static constexpr std::uint32_t kMuid = 0x0DEFA11;

    // A test can pass another source MUID in `from` to pose as a different device. The message is
    // 31 bytes long.
    Bytes discovery(std::uint32_t largestSysEx = 512, std::uint32_t from = kMuid) const {
        Bytes m{0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01};
        muid(m, from);
        muid(m, 0x0FFFFFFF);
        // Identity: manufacturer 00 21 09, family 01 00, model 02 00, revision 01 00 00 00, category 0x0C
        // (profiles and property exchange), then the largest SysEx message we take.
        const Bytes identity{0x00, 0x21, 0x09, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C};
        m.insert(m.end(), identity.begin(), identity.end());
        // The size limit has the same four 7-bit groups as a MUID, so the same helper writes it:
        // 512 becomes 00 04 00 00.
        muid(m, largestSysEx);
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
    // The type parameter lets subscriptions share this layout. The request id must stay below 0x80
    // and the header below 16384 bytes, since neither the id nor the high length byte is masked to
    // seven bits.
    Bytes getPropertyData(std::uint32_t responder, std::uint8_t requestId, const std::string& header,
                          std::uint8_t type = 0x34) const {
        Bytes m{0xF0, 0x7E, 0x7F, 0x0D, type, 0x01};
        muid(m, kMuid);
        muid(m, responder);
        m.push_back(requestId);
        // The length goes low seven bits first: a 200-byte header gives 0x48 0x01.
        m.push_back(static_cast<std::uint8_t>(header.size() & 0x7F));
        m.push_back(static_cast<std::uint8_t>(header.size() >> 7));
        m.insert(m.end(), header.begin(), header.end());
        const Bytes tail{0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF7}; // 1 chunk, chunk 1, no data
        m.insert(m.end(), tail.begin(), tail.end());
        return m;
    }

    // Carries both the start and the end command; the header text tells them apart.
    Bytes subscription(std::uint32_t responder, std::uint8_t requestId, const std::string& header) const {
        return getPropertyData(responder, requestId, header, 0x38);
    }
    // The MUID appears twice: first as the sender, then after the broadcast destination as the one
    // being withdrawn.
    Bytes invalidate() const {
        Bytes m{0xF0, 0x7E, 0x7F, 0x0D, 0x7E, 0x01};
        muid(m, kMuid);
        muid(m, 0x0FFFFFFF);
        muid(m, kMuid);
        m.push_back(0xF7);
        return m;
    }

    // One property-exchange message taken apart: type, request id, header, chunk fields and data.
    struct Exchange {
        std::uint8_t type = 0;
        std::uint8_t requestId = 0;
        std::string header, data;
        unsigned chunks = 0, number = 0;
    };
    // Checks a message the responder sent: a whole 7-bit MIDI-CI frame of version 1 from `responder` to
    // us or to everyone; for property exchange, lengths that add up to the message and JSON that parses.
    // The property exchange fields when it is one.
    std::optional<Exchange> check(const Bytes& m, std::uint32_t responder) const {
        EXPECT_GE(m.size(), 15u);
        // EXPECT records a failure but carries on, so this return is what keeps a short message
        // from being indexed below. The two length checks further down are paired with returns for
        // the same reason.
        if (m.size() < 15)
            return std::nullopt;
        EXPECT_EQ(Bytes(m.begin(), m.begin() + 4), (Bytes{0xF0, 0x7E, 0x7F, 0x0D}));
        EXPECT_EQ(m.back(), 0xF7);
        for (std::size_t i = 1; i + 1 < m.size(); ++i)
            EXPECT_LT(m[i], 0x80) << "byte " << i;
        EXPECT_EQ(m[5], 0x01);
        EXPECT_EQ(readMuid(m, 6), responder);
        const std::uint32_t to = readMuid(m, 10);
        EXPECT_TRUE(to == kMuid || to == 0x0FFFFFFF) << to;
        const std::uint8_t type = m[4];
        // Only these four types have the property exchange layout. Of the others, Discovery, its
        // reply and the capabilities reply are accepted and yield nullopt; an Invalidate MUID
        // (0x7E) would fail here, so the clash test reads that one by hand.
        if (type != 0x35 && type != 0x37 && type != 0x38 && type != 0x39) {
            EXPECT_TRUE(type == 0x70 || type == 0x71 || type == 0x31) << int(type);
            return std::nullopt;
        }
        Exchange e;
        e.type = type;
        e.requestId = m[14];
        const unsigned h = read14(m, 15);
        // 24 is everything except header and data: 14 bytes up to the destination's end, the
        // request id, four two-byte fields and the closing 0xF7.
        EXPECT_GE(m.size(), 24u + h);
        if (m.size() < 24u + h)
            return std::nullopt;
        e.header.assign(m.begin() + 17, m.begin() + 17 + h);
        e.chunks = read14(m, 17 + h);
        e.number = read14(m, 19 + h);
        const unsigned d = read14(m, 21 + h);
        EXPECT_EQ(m.size(), 24u + h + d);
        if (m.size() != 24u + h + d)
            return std::nullopt;
        e.data.assign(m.begin() + 23 + h, m.begin() + 23 + h + d);
        // Applies to property exchange messages only, and is tighter than the 512 bytes our
        // Discovery offers by default.
        EXPECT_LE(m.size(), 253u);
        EXPECT_GE(e.number, 1u);
        EXPECT_LE(e.number, e.chunks);
        // The header is parsed in the first chunk alone, which is also the only one reassemble
        // takes it from.
        if (e.number == 1) {
            EXPECT_EQ(parseError(e.header), "") << e.header;
        }
        // A Get reply (0x35) may be cut anywhere in its JSON, so one chunk's data need not parse
        // by itself. Data in the other types must be a whole JSON text in each message.
        if (type != 0x35 && !e.data.empty()) {
            EXPECT_EQ(parseError(e.data), "") << e.data;
        }
        return e;
    }
    // picojson returns its error message, so an empty string means the text parsed.
    static std::string parseError(const std::string& text) {
        picojson::value value;
        return picojson::parse(value, text);
    }

    // Groups are not masked or bounds-checked: the caller must have four bytes from `at`, and a
    // byte of 0x80 or more would spill into the next group.
    static std::uint32_t readMuid(const Bytes& m, std::size_t at) {
        return m[at] | m[at + 1] << 7 | m[at + 2] << 14 | static_cast<std::uint32_t>(m[at + 3]) << 21;
    }
    static unsigned read14(const Bytes& m, std::size_t at) { return m[at] | m[at + 1] << 7; }

    // Collects the property data of chunked replies addressed to us with `requestId`.
    struct Reply {
        std::string header, data;
        unsigned chunks = 0, received = 0;
    };
    // Skips messages of other types, destinations or request ids, then demands chunks 1, 2, 3 and
    // so on without a gap or repeat. Given the whole of `heard`, an id already answered starts
    // again at chunk 1 and yields nullopt, so each Get needs its own id.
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
        // With no matching message received stays 0, so an unanswered request gives nullopt rather
        // than an empty reply. A missing last chunk does too.
        return reply.received > 0 && reply.received == reply.chunks ? std::optional<Reply>(reply)
                                                                    : std::nullopt;
    }

private:
    // Writes 28 bits as four 7-bit groups, lowest first, because SysEx data bytes must stay below
    // 0x80. kMuid, 0x0DEFA11, becomes 11 74 7B 06, and the broadcast value 0x0FFFFFFF becomes four
    // 7F bytes.
    static void muid(Bytes& m, std::uint32_t value) {
        for (int g = 0; g < 4; ++g) {
            m.push_back(static_cast<std::uint8_t>((value >> (7 * g)) & 0x7F));
        }
    }
};

// Joins the Initiator to the app: `play` sends its bytes in through hostOut, and whatever the app
// sends to the host's destination is appended to `heard`. Tests note heard.size() before a step to
// find the answers to it.
class MidiCiInitiatorTest : public MidiClientFixture {
protected:
    ~MidiCiInitiatorTest() override { client.reset(); } // before what its sends reach goes
    // A host with a port each way, the client made and MIDI-CI started, and our Discovery sent.
    void connectAndDiscover(std::uint32_t largestSysEx = 512) {
        hostOut = services.AddSource("Host Out", "Host", std::nullopt, false);
        services.AddDestination(
            "Host In", "Host", [this](const auto& sent) { heard.push_back(sent.bytes); }, false);
        makeClient();
        client->StartMidiCi();
        play(hostOut, initiator.discovery(largestSysEx));
    }
    // The reply to a Get sent now, reassembled from its chunks, each of which must pass the checks.
    std::optional<Initiator::Reply> get(std::uint32_t responder, std::uint8_t requestId,
                                        const std::string& header) {
        const std::size_t first = heard.size();
        play(hostOut, initiator.getPropertyData(responder, requestId, header));
        for (std::size_t i = first; i < heard.size(); ++i)
            initiator.check(heard[i], responder);
        // Only messages that arrived after this request are passed on, so earlier traffic with the
        // same id cannot disturb the chunk count.
        return initiator.reassemble(
            std::vector<Bytes>(heard.begin() + static_cast<std::ptrdiff_t>(first), heard.end()), requestId);
    }

    Endpoint hostOut = 0;
    // Grows for the whole test. Sending can reallocate it, so a reference to an element holds only
    // until the next message arrives.
    std::vector<Bytes> heard;
    Initiator initiator;
};

// Follows the order a real initiator uses: the responder's MUID is learned from the Discovery
// reply, and each later request is addressed to it.
TEST_F(MidiCiInitiatorTest, DiscoversAsksCapabilitiesAndGetsTheResourceList) {
    connectAndDiscover();
    ASSERT_EQ(heard.size(), 1u);
    const Bytes& reply = heard[0];
    ASSERT_EQ(reply.size(), 31u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x71, 0x01}));
    EXPECT_EQ(Initiator::readMuid(reply, 10), Initiator::kMuid);
    const std::uint32_t responder = Initiator::readMuid(reply, 6);
    // Leaves out the top 256 values, the last of which is the broadcast MUID.
    EXPECT_LE(responder, 0x0FFFFEFFu);
    EXPECT_EQ(Bytes(reply.begin() + 14, reply.begin() + 17), (Bytes{0x7D, 0x00, 0x00}));
    // Same place as the category byte in our own Discovery. We sent 0x0C, but the app answers with
    // 0x08 alone and so does not claim profiles.
    EXPECT_EQ(reply[25], 0x08);                       // property exchange
    EXPECT_EQ(Initiator::readMuid(reply, 26), 1024u); // largest SysEx

    play(hostOut, initiator.capabilitiesInquiry(responder));
    ASSERT_EQ(heard.size(), 2u);
    // The app's MUID is not known beforehand, so its four bytes are copied from the message
    // itself. The next four are our kMuid in 7-bit groups.
    EXPECT_EQ(heard[1], (Bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x31, 0x01, heard[1][6], heard[1][7], heard[1][8],
                               heard[1][9], 0x11, 0x74, 0x7B, 0x06, 0x01, 0xF7}));

    play(hostOut, initiator.getPropertyData(responder, 0x21, "{\"resource\":\"ResourceList\"}"));
    const auto list = initiator.reassemble(heard, 0x21);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->header, "{\"status\":200}");
    EXPECT_NE(list->data.find("{\"resource\":\"DeviceInfo\"}"), std::string::npos);
    EXPECT_NE(list->data.find("\"X-ParameterList\""), std::string::npos);
    EXPECT_EQ(list->data.front(), '[');
    EXPECT_EQ(list->data.back(), ']');

    // An unknown resource must still be answered, with a status of 404, rather than met with
    // silence.
    play(hostOut, initiator.getPropertyData(responder, 0x22, "{\"resource\":\"Foo\"}"));
    const auto missing = initiator.reassemble(heard, 0x22);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->header, "{\"status\":404}");
    // Nothing reached the engine.
    EXPECT_TRUE(engine.messages.empty());
}

TEST_F(MidiCiInitiatorTest, SubscribesAndChecksEveryMessageItReceives) {
    orvane::testsupport::FakeMidiCiApp app;
    auto& knobs = app.addKnobLayer(0, BramelInstrumentAPiano, orvane::testsupport::pianoKnobs());
    app.setInstrument(0, BramelInstrumentAPiano);
    app.addSongs(3);
    app.currentSong = 0;
    // Set before connectAndDiscover, which makes the client and starts MIDI-CI.
    midiCiApp = &app;
    connectAndDiscover();
    ASSERT_EQ(heard.size(), 1u);
    const std::uint32_t responder = Initiator::readMuid(heard[0], 6);

    // Index of the first message in `heard` not yet checked. It starts at 0, so the first call to
    // next also checks the Discovery reply.
    std::size_t checked = 0;
    // Every message heard since the last call, checked; the Subscription messages the app sent us.
    auto next = [&] {
        std::vector<Initiator::Exchange> subscriptions;
        for (; checked < heard.size(); ++checked) {
            const auto e = initiator.check(heard[checked], responder);
            if (e && e->type == 0x38)
                subscriptions.push_back(*e);
        }
        return subscriptions;
    };
    // Looks from `checked` onwards without moving it, so it must be called before next, which
    // would step past the reply. It returns an empty string when there is none.
    auto replyHeader = [&](std::uint8_t requestId) {
        std::string header;
        for (std::size_t i = checked; i < heard.size(); ++i) {
            const auto& m = heard[i];
            if (m.size() > 17 && m[4] == 0x39 && m[14] == requestId) {
                header.assign(m.begin() + 17, m.begin() + 17 + Initiator::read14(m, 15));
            }
        }
        return header;
    };
    const std::string notifyChannels = "{\"command\":\"notify\",\"subscribeId\":\"chlst\"}";

    play(hostOut,
         initiator.subscription(responder, 1, "{\"command\":\"start\",\"resource\":\"ChannelList\"}"));
    EXPECT_EQ(replyHeader(1), "{\"status\":200,\"subscribeId\":\"chlst\"}");
    play(hostOut,
         initiator.subscription(responder, 2, "{\"command\":\"start\",\"resource\":\"X-ProgramEdit\"}"));
    EXPECT_EQ(replyHeader(2), "{\"status\":200,\"subscribeId\":\"param\"}");
    // Starting a subscription brings only its 0x39 reply, with no 0x38 message until something
    // changes.
    EXPECT_TRUE(next().empty());

    // The program screen switches layers: one notify; the channel list read again shows layer 2.
    notifications.post(BramelProgramViewControllerNotificationLayerChanged, nullptr, {{"currentLayer", 1}});
    auto sent = next();
    // One layer change concerns both subscriptions, so each gets its own notify, in the order they
    // were started.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header, notifyChannels);
    EXPECT_EQ(sent[1].header, "{\"command\":\"notify\",\"subscribeId\":\"param\"}");
    play(hostOut, initiator.getPropertyData(responder, 3, "{\"resource\":\"ChannelList\"}"));
    auto channels = initiator.reassemble(heard, 3);
    ASSERT_TRUE(channels.has_value());
    EXPECT_NE(channels->data.find("\"channel\":2,\"programTitle\":\"1.Strings 1\""), std::string::npos);
    // The result is dropped, but the call still runs the frame checks on the chunks of the Get
    // reply.
    next();
    // Back to layer 0, the layer the knobs were added to, before one of them is moved.
    notifications.post(BramelProgramViewControllerNotificationLayerChanged, nullptr, {{"currentLayer", 0}});
    EXPECT_EQ(next().size(), 2u);

    // A new program, then a knob moved well after it: notifies, then two partial messages.
    app.setProgram(orvane::testsupport::FakeMidiCiApp::pluginOf(0, BramelInstrumentAPiano), "Bright Grand",
                   "Var");
    notifications.post("BramelEventMacroProgramChanged");
    sent = next();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header, notifyChannels);
    scheduler.Advance(600'000'000);
    // Moves the cursor on, so that what follows is due to the knob alone.
    next(); // the start-up Discovery
    knobs.SetParameter(6, 0.25f);
    notifications.post("BramelEventPluginParameterUpdated");
    sent = next();
    ASSERT_EQ(sent.size(), 2u);
    // Parameter 6 is reported at index 5. A quarter of 127 is 31.75 and 31 is expected, so
    // rounding up to 32 would fail. The number and its display text come in separate messages, in
    // this order.
    EXPECT_EQ(sent[0].data, "{\"/currentValues/5/value\":31}");
    EXPECT_EQ(sent[1].data, "{\"/currentValues/5/displayValue\":\"2.5\"}");

    // Every resource read whole; each body a JSON text.
    std::uint8_t requestId = 10;
    for (const char* resource :
         {"ResourceList", "DeviceInfo", "ChannelList", "ProgramList", "X-ParameterList", "X-ProgramEdit"}) {
        play(hostOut, initiator.getPropertyData(responder, requestId,
                                                std::string("{\"resource\":\"") + resource + "\"}"));
        // The id steps up after each read, from 10 to 15, so replies already in `heard` are not
        // mistaken for the current one.
        const auto reply = initiator.reassemble(heard, requestId++);
        ASSERT_TRUE(reply.has_value()) << resource;
        EXPECT_EQ(Initiator::parseError(reply->data), "") << resource;
    }
    next();

    // Our end is accepted; after we invalidate our MUID nothing more reaches us.
    play(hostOut, initiator.subscription(responder, 4, "{\"command\":\"end\",\"subscribeId\":\"param\"}"));
    EXPECT_EQ(replyHeader(4), "{\"status\":200}");
    next();
    // Only the "param" subscription was ended. The channel list one is still open, so it is the
    // invalidation that must stop its notifies and empty the subscription list.
    play(hostOut, initiator.invalidate());
    notifications.post(BramelProgramViewControllerNotificationLayerChanged, nullptr, {{"currentLayer", 1}});
    EXPECT_TRUE(next().empty());
    EXPECT_TRUE(client->SubscriptionManager()->Subscriptions().empty());
    EXPECT_TRUE(engine.messages.empty());
    // `app` is a local and goes when the test body ends, before the fixture's destructor runs, so
    // the client is released here while the app still exists.
    client.reset();
}

// Sends the same kinds of request with spaces, reordered keys and odd values, and compares header
// and data exactly. Five songs are few enough to spell out each expected slice.
TEST_F(MidiCiInitiatorTest, HeadersAreReadAsJsonWhateverTheirLayout) {
    orvane::testsupport::FakeMidiCiApp app;
    app.addSongs(5);
    midiCiApp = &app;
    connectAndDiscover();
    const std::uint32_t responder = Initiator::readMuid(heard[0], 6);
    const std::string a = "{\"title\":\"Song 1\",\"bankPC\":[0,0,0]}";
    const std::string b = "{\"title\":\"Song 2\",\"bankPC\":[0,0,1]}";
    const std::string c = "{\"title\":\"Song 3\",\"bankPC\":[0,0,2]}";
    const std::string d = "{\"title\":\"Song 4\",\"bankPC\":[0,0,3]}";
    const std::string e = "{\"title\":\"Song 5\",\"bankPC\":[0,0,4]}";
    const std::string all = "[" + a + "," + b + "," + c + "," + d + "," + e + "]";
    const std::string listed = "{\"status\":200,\"totalCount\":5}";
    const std::string notFound = "{\"status\":404}";
    struct Case {
        std::string request, header, data;
    };
    // Offsets count from 0, so offset 3 returns songs 4 and 5, while totalCount stays 5 whatever
    // the slice. An offset or limit that is a string, a fraction, null or negative is ignored: a
    // limit of 1.5 gives all five songs, not one. Values that spell "resource" must not be taken
    // for the key, and a header lacking its closing brace gets a 404.
    const std::vector<Case> cases = {
        {"{\"resource\": \"ProgramList\", \"offset\": 1}", listed,
         "[" + b + "," + c + "," + d + "," + e + "]"},
        {"{\"resource\":\"ProgramList\",\"offset\":3} ", listed, "[" + d + "," + e + "]"},
        {"\n{ \"limit\" : 2,\t\"resource\" : \"ProgramList\" }", listed, "[" + a + "," + b + "]"},
        {"{\"resId\":\"resource\",\"resource\":\"ProgramList\",\"limit\":1,\"offset\":4}", listed,
         "[" + e + "]"},
        {"{\"resource\":\"ProgramList\",\"offset\":\"2\",\"limit\":1.5}", listed, all},
        {"{\"resource\":\"ProgramList\",\"offset\":null,\"limit\":-1}", listed, all},
        {"{ \"resource\" : \"JSONSchema\" , \"resId\" : \"programEditSchema\" }", "{\"status\":200}",
         MIDI_CI_OrvaneProduct::JsonSchemaBody("programEditSchema")},
        {"{\"title\":\"resource\",\"resource\":\"Foo\"}", notFound, ""},
        {"{\"resource\":\"ProgramList\"", notFound, ""},
    };
    std::uint8_t requestId = 40;
    for (const Case& test : cases) {
        // Ids run from 40 to 48, clear of the 60 used for the subscription below.
        const auto reply = get(responder, requestId++, test.request);
        ASSERT_TRUE(reply.has_value()) << test.request;
        EXPECT_EQ(reply->header, test.header) << test.request;
        EXPECT_EQ(reply->data, test.data) << test.request;
    }
    // A subscription header laid out freely is understood too.
    play(hostOut, initiator.subscription(responder, 60,
                                         "{ \"resource\" : \"ProgramList\", \"command\" : \"start\" }"));
    // Verified through the manager's own record instead of the reply: the subscription exists and
    // belongs to our MUID.
    EXPECT_EQ(client->SubscriptionManager()->FindSubscriberMuid("pglst"), Initiator::kMuid);
    client.reset();
}

TEST_F(MidiCiInitiatorTest, APeerTakingOnly128BytesGetsSmallChunksThatRebuildTheSetList) {
    orvane::testsupport::FakeMidiCiApp app;
    // Each entry takes at least 62 bytes of JSON, so the list exceeds 124,000 bytes. A 128-byte
    // message holds at most 104 bytes of data, so there are over a thousand chunks and their
    // numbers need the high seven bits too.
    app.addSongs(2000, "A fairly long song title number ");
    midiCiApp = &app;
    connectAndDiscover(128);
    const std::uint32_t responder = Initiator::readMuid(heard[0], 6);
    const std::size_t first = heard.size();
    const auto reply = get(responder, 5, "{\"resource\":\"ProgramList\"}");
    ASSERT_TRUE(reply.has_value());
    std::size_t largest = 0;
    for (std::size_t i = first; i < heard.size(); ++i)
        largest = std::max(largest, heard[i].size());
    // Equality checks both directions: no message exceeds what the peer announced, and at least
    // one uses all of it.
    EXPECT_EQ(largest, 128u);
    EXPECT_EQ(reply->header, "{\"status\":200,\"totalCount\":2000}");
    // Passing -1 for both offset and limit gives the whole list, as the 2000 entries counted below
    // confirm.
    EXPECT_EQ(reply->data,
              MIDI_CI_OrvaneProduct::ProgramListBody(*client->Product()->Snapshot()->songs, -1, -1));
    picojson::value list;
    ASSERT_EQ(picojson::parse(list, reply->data), "");
    const auto& entries = list.get<picojson::array>();
    // Must hold before the loop, which would otherwise pass on a shortened list.
    ASSERT_EQ(entries.size(), 2000u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i].get("title").get<std::string>(),
                  "A fairly long song title number " + std::to_string(i + 1));
    }
    client.reset();
}

// Covers two devices holding one MUID: the app gives up its own, announces that, and answers the
// newcomer under a fresh one.
TEST_F(MidiCiInitiatorTest, ADeviceDiscoveringUnderOurMuidMovesUsToANewOne) {
    connectAndDiscover();
    const std::uint32_t old = Initiator::readMuid(heard[0], 6);
    const std::size_t first = heard.size();
    play(hostOut, initiator.discovery(512, old)); // another device that drew the same MUID
    // Exactly two messages, in this order: the old MUID is withdrawn first, then the Discovery is
    // answered.
    ASSERT_EQ(heard.size(), first + 2);
    const Bytes& invalidate = heard[first];
    ASSERT_EQ(invalidate.size(), 19u);
    EXPECT_EQ(invalidate[4], 0x7E);
    // The invalidation is already sent from the new MUID; the old one appears only as its target,
    // at byte 14.
    const std::uint32_t fresh = Initiator::readMuid(invalidate, 6);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(Initiator::readMuid(invalidate, 10), 0x0FFFFFFFu);
    EXPECT_EQ(Initiator::readMuid(invalidate, 14), old);
    EXPECT_EQ(heard[first + 1][4], 0x71);
    EXPECT_EQ(Initiator::readMuid(heard[first + 1], 6), fresh);
    EXPECT_EQ(client->DeviceManager()->Muid(), fresh);

    // Our inquiries reach it under the new MUID only; its own Discovery coming back changes nothing.
    play(hostOut, initiator.capabilitiesInquiry(old));
    // A request to the abandoned MUID must go unanswered, since that number now belongs to the
    // other device.
    EXPECT_EQ(heard.size(), first + 2);
    play(hostOut, initiator.capabilitiesInquiry(fresh));
    ASSERT_EQ(heard.size(), first + 3);
    EXPECT_EQ(heard.back()[4], 0x31);
    EXPECT_EQ(Initiator::readMuid(heard.back(), 6), fresh);
    // get checks each chunk against `fresh`, so a chunk still sent from the old MUID would fail.
    const auto list = get(fresh, 9, "{\"resource\":\"ResourceList\"}");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->header, "{\"status\":200}");
    const Bytes ownDiscovery = client->DeviceManager()->MakeDiscoveryMessage();
    const std::size_t before = heard.size();
    // This Discovery also carries the app's current MUID as its source, as the clashing one did,
    // yet it must not count as a clash. Otherwise an echo over the loopback would move the app to
    // another MUID.
    play(hostOut, ownDiscovery);
    EXPECT_EQ(heard.size(), before);
    EXPECT_EQ(client->DeviceManager()->Muid(), fresh);
    client.reset();
}

} // namespace
