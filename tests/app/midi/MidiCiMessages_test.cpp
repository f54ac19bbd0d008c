// MIDI-CI message bytes: chunk splitting, length and MUID fields, reading property-exchange messages with
// untrusted lengths, and the header JSON readers.
#include "app/midi/ci/MIDI_CI_PropertyExchangeMessages.h"
#include "app/midi/ci/MIDI_CI_PropertyExchangeUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using MidiCi::Bytes;
using namespace MIDI_CI_PropertyExchangeUtil;

// A whole message is header length + data length + 24 bytes, counting F0 and F7. The 14-byte
// header therefore leaves 253 - 24 - 14 = 215 data bytes in the first chunk, and the remaining 85
// make a second message of 85 + 24 = 109 bytes.
TEST(MidiCiMessages, PropertyDataSplitsInto253ByteChunks) {
    const std::string header = GetHeaderStatusData(200);
    ASSERT_EQ(header, "{\"status\":200}");
    auto chunks =
        SplitIntoChunks(MidiCi::kReplyGetPropertyData, 0x1234, 0x5678, header, std::string(300, 'x'));
    ASSERT_EQ(chunks.size(), 2u);
    // Numbering waits until the split is done because each chunk carries the total, which is known
    // only then. Chunk numbers start at 1, hence i + 1. Both chunks get the same request id, which
    // ties them together as one reply.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].SetChunks(chunks.size(), i + 1);
        chunks[i].SetRequestId(9);
    }
    const Bytes first = ConvertToSysExBytes(chunks[0]);
    const Bytes second = ConvertToSysExBytes(chunks[1]);
    EXPECT_EQ(first.size(), 253u);
    EXPECT_EQ(second.size(), 109u);
    EXPECT_EQ(chunks[0].propertyData.size(), 215u);
    EXPECT_EQ(chunks[1].propertyData.size(), 85u);
    EXPECT_TRUE(chunks[1].headerData.empty());
    // number of chunks, chunk number: 2/1 and 2/2, after the header.
    EXPECT_EQ(Bytes(first.begin() + 17 + 14, first.begin() + 17 + 18), (Bytes{2, 0, 1, 0}));
    // The header begins at byte 17: F0, 13 bytes up to the end of the two MUIDs, the request id at
    // 14 and the two length bytes at 15 and 16. The second chunk has no header, so its chunk count
    // and number sit directly at 17, where the first chunk has them 14 bytes later. Both are
    // two-byte fields, low 7 bits first.
    EXPECT_EQ(Bytes(second.begin() + 17, second.begin() + 21), (Bytes{2, 0, 2, 0}));
    EXPECT_EQ(first[14], 9);
    EXPECT_EQ(first.front(), 0xF0);
    EXPECT_EQ(first.back(), 0xF7);
    // The payload counts its size without the enclosing F0 and F7: 253 - 2 = 251.
    EXPECT_EQ(chunks[0].MidiCiMessageSize(), 251);
    // Empty data: one chunk of h + 24 bytes with data length 00 00.
    auto empty = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 1, 2, header, "");
    ASSERT_EQ(empty.size(), 1u);
    const Bytes only = ConvertToSysExBytes(empty[0]);
    EXPECT_EQ(only.size(), header.size() + 24);
    // Counting from the end, the last byte is F7 and the two before it are the data length,
    // because no data bytes stand between them.
    EXPECT_EQ(only[only.size() - 3], 0);
    EXPECT_EQ(only[only.size() - 2], 0);
    // Bodies beyond 64 KiB split and end (positions are not 16-bit).
    auto large = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 1, 2, header, std::string(70000, 'y'));
    // The total shows that no data byte is lost or sent twice. 70000 is above 65535, so a position
    // kept in 16 bits would wrap to an earlier part of the text and the split would not finish.
    std::size_t total = 0;
    for (const auto& chunk : large) {
        total += chunk.propertyData.size();
        EXPECT_LE(ConvertToSysExBytes(chunk).size(), 253u);
    }
    EXPECT_EQ(total, 70000u);
    // A header too long for any data takes the first chunk alone.
    auto wide = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 1, 2, std::string(240, 'h'), "abc");
    // 240 header bytes + 24 is already 264, over the 253 limit, so there is no room left for data.
    // The split must still move on: the header goes out with an empty data part and "abc" follows
    // in a chunk that has no header.
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_TRUE(wide[0].propertyData.empty());
    EXPECT_EQ(wide[1].propertyData, "abc");
}

TEST(MidiCiMessages, ChunksKeepWithinThePeersLargestMessage) {
    const std::string header = GetHeaderStatusData(200);
    // Counting numbers are used instead of one repeated letter so that a swapped, dropped or
    // repeated piece changes the rebuilt text. A run of equal letters would hide a swap.
    std::string data;
    for (int i = 0; data.size() < 3000; ++i)
        data += std::to_string(i) + ",";
    // Announced size, largest message sent: never above 253, never below the 128 every device takes.
    for (const auto& [announced, largest] : std::vector<std::pair<std::size_t, std::size_t>>{
             {128, 128}, {129, 129}, {200, 200}, {253, 253}, {1024, 253}, {64, 128}, {0, 128}}) {
        const auto chunks = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 1, 2, header, data, announced);
        std::string rebuilt;
        std::size_t biggest = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            // The header travels in the first chunk only; a receiver that joins the headers of
            // later chunks to it must find them empty.
            EXPECT_EQ(chunks[i].headerData, i == 0 ? header : "");
            biggest = std::max(biggest, ConvertToSysExBytes(chunks[i]).size());
            rebuilt += chunks[i].propertyData;
        }
        // Equality, not just an upper bound, shows that the chunks are filled up to the limit. At
        // 128 the first takes 128 - 24 - 14 = 90 data bytes and the following ones 104, so 3000
        // bytes fill many chunks completely and only the last may be shorter.
        EXPECT_EQ(biggest, largest) << announced;
        EXPECT_EQ(rebuilt, data) << announced;
    }
}

TEST(MidiCiMessages, LengthAndMuidFields) {
    MidiCiReplyToGetPropertyDataPayload payload;
    payload.SetHeader(std::string(200, 'h'));
    // Lengths are split into 7-bit halves, low half first: 200 = 0x48 + 1 × 128, since 0x48 is 72.
    EXPECT_EQ(payload.headerLength[0], 0x48);
    EXPECT_EQ(payload.headerLength[1], 0x01);
    std::uint8_t muid[4];
    struct Case {
        std::uint32_t value;
        Bytes bytes;
    };
    // A MUID is 28 bits written as four 7-bit bytes, lowest first. 0x0123456 gives 0x56, then
    // 0x68, 0x48 and 0x00 after shifts by 7, 14 and 21. Values over 28 bits are clamped, not
    // masked: masking 0x10000000 would write four zero bytes instead of the highest value.
    for (const Case& c :
         {Case{0x0FFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F}}, Case{0x10000000, {0x7F, 0x7F, 0x7F, 0x7F}},
          Case{0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F}}, Case{0x0123456, {0x56, 0x68, 0x48, 0x00}},
          Case{0x0F00001, {0x01, 0x00, 0x40, 0x07}}}) {
        MidiCi::WriteMuid(muid, c.value);
        EXPECT_EQ(Bytes(muid, muid + 4), c.bytes) << std::hex << c.value;
        // Reading gives back the clamped value, so a round trip is exact only up to 0x0FFFFFFF.
        EXPECT_EQ(MidiCi::ReadMuid(muid), std::min(c.value, 0x0FFFFFFFu));
    }
    // Two 7-bit bytes hold at most 16383 (0x3FFF). The length field stops there for a longer
    // header; wrapping would have declared 20000 - 16384 = 3616 instead.
    payload.SetHeader(std::string(20000, 'h'));
    EXPECT_EQ(MidiCi::ReadLength14(payload.headerLength.data()), 0x3FFF);
}

TEST(MidiCiMessages, FixedMessagesHaveTheirSizes) {
    MidiCi::DeviceIdentity identity{};
    identity[0] = 0x7D;
    const Bytes discovery = MidiCi::MakeDiscovery(0x0ABCDEF, identity);
    EXPECT_EQ(discovery.size(), 31u);
    EXPECT_EQ(Bytes(discovery.begin(), discovery.begin() + 6), (Bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01}));
    // Bytes 10 to 13 are the destination MUID. A discovery has no known partner yet, so it is
    // addressed to the broadcast value, all 28 bits set.
    EXPECT_EQ(Bytes(discovery.begin() + 10, discovery.begin() + 14), (Bytes{0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ(MidiCi::MakeReplyToDiscovery(1, 2, identity).size(), 31u);
    const Bytes invalidate = MidiCi::MakeInvalidateMuid(0x0ABCDEF);
    EXPECT_EQ(invalidate.size(), 19u);
    // The MUID being given up follows the 14-byte frame as the message's own data, apart from the
    // source MUID at byte 6: 14 + 4 + the closing F7 = 19 bytes.
    EXPECT_EQ(MidiCi::ReadMuid(invalidate.data() + 14), 0x0ABCDEFu);
    const Bytes capabilities = MidiCi::MakeReplyToPropertyExchangeCapabilities(1, 2, 1);
    EXPECT_EQ(capabilities.size(), 16u);
    EXPECT_EQ(capabilities[4], 0x31);
    EXPECT_EQ(capabilities[14], 0x01);
    // The optional last argument lands in byte 2, the device id, which is 0x7F in the discovery
    // above. It lets a reply carry an id other than that one.
    EXPECT_EQ(MidiCi::MakeReplyToPropertyExchangeCapabilities(1, 2, 1, 0x05)[2], 0x05);
}

// Builds a complete single-chunk Get inquiry, F0 and F7 included, through the same record and
// writer that replies use. The source MUID 0x111 and the default request id 3 are the values the
// reading test looks for.
Bytes getRequest(const std::string& header, const std::string& data, std::uint8_t requestId = 3) {
    MidiCiReplyToGetPropertyDataPayload request;
    request.SetFrame(MidiCi::kInquiryGetPropertyData, 0x111, 0x222);
    request.SetRequestId(requestId);
    request.SetHeader(header);
    request.SetChunks(1, 1);
    request.SetPropertyData(data);
    return ConvertToSysExBytes(request);
}

TEST(MidiCiMessages, ReadingTrustsNoDeclaredLength) {
    const Bytes message = getRequest("{\"resource\":\"ProgramList\"}", "{\"a\":1}");
    MidiCiReplyToGetPropertyDataPayload read;
    // The parser takes the message without its leading F0 but with the closing F7, hence data() +
    // 1 and size() - 1. The calls below follow the same convention.
    ASSERT_TRUE(ParsePropertyExchangeMessage(message.data() + 1, message.size() - 1, read));
    EXPECT_EQ(read.headerData, "{\"resource\":\"ProgramList\"}");
    EXPECT_EQ(read.propertyData, "{\"a\":1}");
    EXPECT_EQ(read.requestId, 3);
    EXPECT_EQ(MidiCi::ReadMuid(read.sourceMuid.data()), 0x111u);
    // Every truncation, and lengths declared past the end, leave the record untouched.
    for (std::size_t length = 0; length + 1 < message.size() - 1; ++length) {
        // The loop ends at message.size() - 3, so at least the F7 and the byte before it are
        // missing and each pass expects a refusal. A fresh record seeded with "keep" is used each
        // time, because one reused after an earlier read could not show whether a refused message
        // had written to it.
        MidiCiReplyToGetPropertyDataPayload untouched;
        untouched.headerData = "keep";
        const bool accepted = ParsePropertyExchangeMessage(message.data() + 1, length, untouched);
        EXPECT_EQ(accepted, length >= message.size() - 2) << length;
        if (!accepted) {
            EXPECT_EQ(untouched.headerData, "keep");
        }
    }
    Bytes lying = message;
    // Bytes 15 and 16 hold the header length, so 0x7F twice declares 127 + 128 × 127 = 16383
    // bytes, far more than the message has. The parser must compare this with the bytes it was
    // given before copying.
    lying[15] = 0x7F; // header length 0x7F + 128 × its high byte
    lying[16] = 0x7F;
    EXPECT_FALSE(ParsePropertyExchangeMessage(lying.data() + 1, lying.size() - 1, read));
    Bytes notPropertyExchange = message;
    // Byte 4 is the message type. 0x70 is the discovery type, so the message must be refused even
    // though its lengths are still consistent.
    notPropertyExchange[4] = 0x70;
    EXPECT_FALSE(
        ParsePropertyExchangeMessage(notPropertyExchange.data() + 1, notPropertyExchange.size() - 1, read));
    // A zero byte ends the text of its 31-byte piece; the next piece reads on.
    std::string header(70, 'a');
    // The 70 bytes are read in pieces of 31, 31 and 8. The zero at index 5 ends the first piece
    // after 5 letters and drops the 25 behind it; the other two add 31 + 8 = 39, so 44 letters
    // remain.
    header[5] = '\0';
    const Bytes withZero = getRequest(header, "");
    ASSERT_TRUE(ParsePropertyExchangeMessage(withZero.data() + 1, withZero.size() - 1, read));
    EXPECT_EQ(read.headerData, std::string(5, 'a') + std::string(39, 'a'));
}

TEST(MidiCiMessages, HeadersAreReadAsJson) {
    struct Case {
        std::string header;
        std::string resource, resId;
        std::int32_t offset, limit;
        bool setPartial;
        std::string mutualEncoding;
    };
    // The default arguments are the values ParseHeaderProperties gives for missing fields: empty
    // resId, -1 for offset and limit, false, and "ASCII". A case therefore names only what its
    // header changes.
    const auto makeCase = [](std::string header, std::string resource, std::string resId = "",
                             std::int32_t offset = -1, std::int32_t limit = -1, bool setPartial = false,
                             std::string encoding = "ASCII") {
        return Case{std::move(header), std::move(resource), std::move(resId), offset, limit,
                    setPartial,        std::move(encoding)};
    };
    // The 500 brackets are balanced, so this is valid JSON and only its nesting depth can make the
    // reader refuse it. Resource comes first to show that a field already passed is dropped as
    // well.
    const std::string deep =
        "{\"resource\":\"ProgramList\",\"x\":" + std::string(500, '[') + std::string(500, ']') + "}";
    // Numbers count only if they are whole and fit 32 bits: 1e2 is read as 100 and -3 is kept,
    // while 2.5 and 99999999999 leave the default -1. A wrong type spoils just its own field, but
    // text that is not one complete object empties the resource too, even when the error, such as
    // a trailing comma, comes after it.
    const std::vector<Case> cases = {
        makeCase(
            "{\"resource\":\"ProgramList\",\"resId\":\"r1\",\"offset\":10,\"limit\":5,\"setPartial\":true,"
            "\"mutualEncoding\":\"Mcoded7\"}",
            "ProgramList", "r1", 10, 5, true, "Mcoded7"),
        // Blanks anywhere JSON allows them, fields in any order.
        makeCase("{\"resource\": \"ProgramList\", \"offset\": 1}", "ProgramList", "", 1),
        makeCase(" \r\n{ \"limit\" :\t3 ,\n \"offset\" : 2 , \"resource\" : \"ProgramList\" }\n ",
                 "ProgramList", "", 2, 3),
        // "resource" inside other values and as another field's value.
        makeCase("{\"resId\":\"resource\",\"resource\":\"ProgramList\"}", "ProgramList", "resource"),
        makeCase("{\"resId\":\"\\\"resource\\\":\\\"Foo\\\"\",\"resource\":\"DeviceInfo\"}", "DeviceInfo",
                 "\"resource\":\"Foo\""),
        makeCase("{\"x\":{\"resource\":\"Foo\"},\"resource\":\"JSONSchema\",\"resId\":\"a\\u0062c\"}",
                 "JSONSchema", "abc"),
        // Missing and wrong-typed fields take their defaults.
        makeCase("{\"resource\":\"ProgramList\",\"offset\":\"5\",\"limit\":2.5}", "ProgramList"),
        makeCase("{\"resource\":\"ProgramList\",\"offset\":null,\"limit\":true,\"setPartial\":\"true\","
                 "\"resId\":7}",
                 "ProgramList"),
        makeCase("{\"resource\":\"ProgramList\",\"offset\":99999999999,\"limit\":-3}", "ProgramList", "", -1,
                 -3),
        makeCase("{\"resource\":\"ProgramList\",\"offset\":1e2,\"limit\":2147483647}", "ProgramList", "", 100,
                 2147483647),
        makeCase("{\"resource\":\"ProgramList\",\"setPartial\":false,\"mutualEncoding\":[\"x\"]}",
                 "ProgramList"),
        // Without a resource, or not one JSON object: every field at its default.
        makeCase("{\"offset\":4,\"resource\":1}", ""), makeCase("{\"offset\":4}", ""),
        makeCase("{\"resource\":\"ProgramList\"} x", ""), makeCase("{\"resource\":\"ProgramList\",}", ""),
        makeCase("{\"resource\":\"ProgramList\"", ""), makeCase("[\"resource\",\"ProgramList\"]", ""),
        makeCase("\"resource\"", ""), makeCase("", ""), makeCase(deep, ""), // deeper than the reader goes
    };
    for (const Case& c : cases) {
        const HeaderProperties read = ParseHeaderProperties(c.header);
        EXPECT_EQ(read.resource, c.resource) << c.header;
        EXPECT_EQ(read.resId, c.resId) << c.header;
        EXPECT_EQ(read.offset, c.offset) << c.header;
        EXPECT_EQ(read.limit, c.limit) << c.header;
        EXPECT_EQ(read.setPartial, c.setPartial) << c.header;
        EXPECT_EQ(read.mutualEncoding, c.mutualEncoding) << c.header;
    }
    // The subscription fields are read the same way.
    const std::string subscription =
        "{ \"subscribeId\" : \"chlst\" , \"resource\":\"command\", \"command\" : \"end\" }";
    // "command" appears first as the value of resource and only then as a field name, so a plain
    // text search would stop at the wrong place.
    EXPECT_EQ(GetJsonStringValue(subscription, "command", "d"), "end");
    EXPECT_EQ(GetJsonStringValue(subscription, "subscribeId", "d"), "chlst");
    EXPECT_EQ(GetJsonStringValue("{\"command\":1}", "command", "d"), "d");
    EXPECT_EQ(GetJsonIntValue("{\"offset\": 12 }", "offset", -1), 12);
    EXPECT_TRUE(GetJsonBoolValue("{\"setPartial\": true}", "setPartial", false));
    // The text "false" is not a boolean, so the fallback is returned. The fallback is true here so
    // that a reader converting the string would give a different answer.
    EXPECT_TRUE(GetJsonBoolValue("{\"setPartial\":\"false\"}", "setPartial", true));

    EXPECT_EQ(GetHeaderStatusData(404), "{\"status\":404}");
    // Extra values are inserted as raw JSON: "1" becomes a number, and a string must bring its own
    // quotes. The caller is responsible for quoting and escaping.
    EXPECT_EQ(GetHeaderStatusData(200, {{"a", "1"}, {"b", "\"x\""}}), "{\"status\":200,\"a\":1,\"b\":\"x\"}");
    EXPECT_EQ(GetStartSubscriptionHeaderStatusData("chlst", 200),
              "{\"status\":200,\"subscribeId\":\"chlst\"}");
}

} // namespace
