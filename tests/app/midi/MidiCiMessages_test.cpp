// MIDI-CI message bytes: chunk splitting, length and MUID fields, reading property-exchange messages with
// untrusted lengths, and the header JSON readers.
#include "app/midi/ci/MIDI_CI_PropertyExchangeMessages.h"
#include "app/midi/ci/MIDI_CI_PropertyExchangeUtil.h"

#include <gtest/gtest.h>

namespace {

using MidiCi::Bytes;
using namespace MIDI_CI_PropertyExchangeUtil;

TEST(MidiCiMessages, PropertyDataSplitsInto253ByteChunks) {
    const std::string header = GetHeaderStatusData(200);
    ASSERT_EQ(header, "{\"status\":200}");
    auto chunks = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 0x1234, 0x5678, header, std::string(300, 'x'));
    ASSERT_EQ(chunks.size(), 2u);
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
    EXPECT_EQ(Bytes(second.begin() + 17, second.begin() + 21), (Bytes{2, 0, 2, 0}));
    EXPECT_EQ(first[14], 9);
    EXPECT_EQ(first.front(), 0xF0);
    EXPECT_EQ(first.back(), 0xF7);
    EXPECT_EQ(chunks[0].MidiCiMessageSize(), 251);
    // Empty data: one chunk of h + 24 bytes with data length 00 00.
    auto empty = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 1, 2, header, "");
    ASSERT_EQ(empty.size(), 1u);
    const Bytes only = ConvertToSysExBytes(empty[0]);
    EXPECT_EQ(only.size(), header.size() + 24);
    EXPECT_EQ(only[only.size() - 3], 0);
    EXPECT_EQ(only[only.size() - 2], 0);
    // Bodies beyond 64 KiB split and end (positions are not 16-bit).
    auto large = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 1, 2, header, std::string(70000, 'y'));
    std::size_t total = 0;
    for (const auto& chunk : large) {
        total += chunk.propertyData.size();
        EXPECT_LE(ConvertToSysExBytes(chunk).size(), 253u);
    }
    EXPECT_EQ(total, 70000u);
    // A header too long for any data takes the first chunk alone.
    auto wide = SplitIntoChunks(MidiCi::kReplyGetPropertyData, 1, 2, std::string(240, 'h'), "abc");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_TRUE(wide[0].propertyData.empty());
    EXPECT_EQ(wide[1].propertyData, "abc");
}

TEST(MidiCiMessages, LengthAndMuidFields) {
    MidiCiReplyToGetPropertyDataPayload payload;
    payload.SetHeader(std::string(200, 'h'));
    EXPECT_EQ(payload.headerLength[0], 0x48);
    EXPECT_EQ(payload.headerLength[1], 0x01);
    std::uint8_t muid[4];
    struct Case {
        std::uint32_t value;
        Bytes bytes;
    };
    for (const Case& c : {Case{0x0FFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F}}, Case{0x10000000, {0x7F, 0x7F, 0x7F, 0x7F}},
                          Case{0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F}}, Case{0x0123456, {0x56, 0x68, 0x48, 0x00}},
                          Case{0x0F00001, {0x01, 0x00, 0x40, 0x07}}}) {
        MidiCi::WriteMuid(muid, c.value);
        EXPECT_EQ(Bytes(muid, muid + 4), c.bytes) << std::hex << c.value;
        EXPECT_EQ(MidiCi::ReadMuid(muid), std::min(c.value, 0x0FFFFFFFu));
    }
    payload.SetHeader(std::string(20000, 'h'));
    EXPECT_EQ(MidiCi::ReadLength14(payload.headerLength.data()), 0x3FFF);
}

TEST(MidiCiMessages, FixedMessagesHaveTheirSizes) {
    MidiCi::DeviceIdentity identity{};
    identity[0] = 0x7D;
    const Bytes discovery = MidiCi::MakeDiscovery(0x0ABCDEF, identity);
    EXPECT_EQ(discovery.size(), 31u);
    EXPECT_EQ(Bytes(discovery.begin(), discovery.begin() + 6), (Bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01}));
    EXPECT_EQ(Bytes(discovery.begin() + 10, discovery.begin() + 14), (Bytes{0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ(MidiCi::MakeReplyToDiscovery(1, 2, identity).size(), 31u);
    const Bytes invalidate = MidiCi::MakeInvalidateMuid(0x0ABCDEF);
    EXPECT_EQ(invalidate.size(), 19u);
    EXPECT_EQ(MidiCi::ReadMuid(invalidate.data() + 14), 0x0ABCDEFu);
    const Bytes capabilities = MidiCi::MakeReplyToPropertyExchangeCapabilities(1, 2, 1);
    EXPECT_EQ(capabilities.size(), 16u);
    EXPECT_EQ(capabilities[4], 0x31);
    EXPECT_EQ(capabilities[14], 0x01);
    EXPECT_EQ(MidiCi::MakeReplyToPropertyExchangeCapabilities(1, 2, 1, 0x05)[2], 0x05);
}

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
    ASSERT_TRUE(ParsePropertyExchangeMessage(message.data() + 1, message.size() - 1, read));
    EXPECT_EQ(read.headerData, "{\"resource\":\"ProgramList\"}");
    EXPECT_EQ(read.propertyData, "{\"a\":1}");
    EXPECT_EQ(read.requestId, 3);
    EXPECT_EQ(MidiCi::ReadMuid(read.sourceMuid.data()), 0x111u);
    // Every truncation, and lengths declared past the end, leave the record untouched.
    for (std::size_t length = 0; length + 1 < message.size() - 1; ++length) {
        MidiCiReplyToGetPropertyDataPayload untouched;
        untouched.headerData = "keep";
        const bool accepted = ParsePropertyExchangeMessage(message.data() + 1, length, untouched);
        EXPECT_EQ(accepted, length >= message.size() - 2) << length;
        if (!accepted) {
            EXPECT_EQ(untouched.headerData, "keep");
        }
    }
    Bytes lying = message;
    lying[15] = 0x7F; // header length 0x7F + 128 × its high byte
    lying[16] = 0x7F;
    EXPECT_FALSE(ParsePropertyExchangeMessage(lying.data() + 1, lying.size() - 1, read));
    Bytes notPropertyExchange = message;
    notPropertyExchange[4] = 0x70;
    EXPECT_FALSE(ParsePropertyExchangeMessage(notPropertyExchange.data() + 1, notPropertyExchange.size() - 1, read));
    // A zero byte ends the text of its 31-byte piece; the next piece reads on.
    std::string header(70, 'a');
    header[5] = '\0';
    const Bytes withZero = getRequest(header, "");
    ASSERT_TRUE(ParsePropertyExchangeMessage(withZero.data() + 1, withZero.size() - 1, read));
    EXPECT_EQ(read.headerData, std::string(5, 'a') + std::string(39, 'a'));
}

TEST(MidiCiMessages, HeaderReaders) {
    struct IntCase {
        std::string json;
        std::int32_t expected;
    };
    for (const IntCase& c : {IntCase{"{\"offset\":10,\"limit\":5}", 10}, IntCase{"{\"offset\": 10}", -1},
                             IntCase{"{\"offset\":-3}", -3}, IntCase{"{\"offset\":12}", 12}, IntCase{"{\"offset\":-}", -1},
                             IntCase{"{\"offset\":99999999999}", -1}, IntCase{"{\"offset\":2147483647}", 2147483647},
                             IntCase{"{\"offset\":x}", -1}, IntCase{"{\"offset\"}", -1}, IntCase{"{}", -1},
                             IntCase{"{\"offset\":12 ,", 12}}) {
        EXPECT_EQ(GetJsonIntValue(c.json, "offset", -1), c.expected) << c.json;
    }
    EXPECT_TRUE(GetJsonBoolValue("{\"setPartial\":true}", "setPartial", false));
    EXPECT_TRUE(GetJsonBoolValue("{\"setPartial\":\"true\"}", "setPartial", false));
    EXPECT_FALSE(GetJsonBoolValue("{\"setPartial\":false}", "setPartial", true));
    EXPECT_TRUE(GetJsonBoolValue("{\"setPartial\":maybe}", "setPartial", true));
    EXPECT_EQ(GetJsonStringValue("{\"command\":\"start\"}", "command", "d"), "start");
    EXPECT_EQ(GetJsonStringValue("{\"command\":1}", "command", "d"), "d");

    HeaderProperties full = ParseHeaderProperties(
        "{\"resource\":\"ProgramList\",\"resId\":\"r1\",\"offset\":10,\"limit\":5,\"setPartial\":true,"
        "\"mutualEncoding\":\"Mcoded7\"}");
    EXPECT_EQ(full.resource, "ProgramList");
    EXPECT_EQ(full.resId, "r1");
    EXPECT_EQ(full.offset, 10);
    EXPECT_EQ(full.limit, 5);
    EXPECT_TRUE(full.setPartial);
    EXPECT_EQ(full.mutualEncoding, "Mcoded7");
    const HeaderProperties blank = ParseHeaderProperties(" {\"resource\":\"ProgramList\"}");
    EXPECT_TRUE(blank.resource.empty());
    EXPECT_EQ(blank.offset, -1);
    const HeaderProperties plain = ParseHeaderProperties("{\"resource\":\"ProgramList\"}");
    EXPECT_EQ(plain.mutualEncoding, "ASCII");
    EXPECT_FALSE(plain.setPartial);
    const HeaderProperties noResource = ParseHeaderProperties("{\"offset\":4}");
    EXPECT_EQ(noResource.offset, -1);

    EXPECT_EQ(GetHeaderStatusData(404), "{\"status\":404}");
    EXPECT_EQ(GetHeaderStatusData(200, {{"a", "1"}, {"b", "\"x\""}}), "{\"status\":200,\"a\":1,\"b\":\"x\"}");
    EXPECT_EQ(GetStartSubscriptionHeaderStatusData("chlst", 200), "{\"status\":200,\"subscribeId\":\"chlst\"}");
}

} // namespace
