/*
 * Builds the MIDI-CI System Exclusive messages a responder sends and takes property-exchange
 * messages apart again. The small builders start from one common frame and append their own body
 * and the closing F7. Property exchange goes through a payload record instead: its setters fill
 * each text together with its length field, SplitIntoChunks cuts long data into several records,
 * and the convert functions turn a record into bytes or a framework message. SplitIntoChunks
 * leaves the request id and chunk numbers at zero, so the caller must set them before converting.
 * No state is kept between calls.
 */
#include "app/midi/ci/MIDI_CI_PropertyExchangeMessages.h"

#include <algorithm>
#include <cstdlib>

namespace MidiCi {

// The least significant group goes first: 0x1234 is written as 34 24 00 00. Each byte stays below
// 0x80, as SysEx data must. Because of the clamp, a value above 28 bits comes out as 7F 7F 7F 7F,
// the same bytes as the broadcast MUID.
void WriteMuid(std::uint8_t* out, std::uint32_t muid) {
    muid = std::min(muid, kMaxMuid);
    for (int group = 0; group < 4; ++group) {
        out[group] = static_cast<std::uint8_t>((muid >> (7 * group)) & 0x7F);
    }
}

// Expects four bytes with the top bit clear; nothing is masked, so a set bit 7 would spill into
// the next group.
std::uint32_t ReadMuid(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 7 |
           static_cast<std::uint32_t>(in[2]) << 14 | static_cast<std::uint32_t>(in[3]) << 21;
}

// Low seven bits first: 300 becomes 44 and 2, which ReadLength14 turns back into 44 + 128 * 2 =
// 300.
void WriteLength14(std::uint8_t* out, std::size_t value) {
    value = std::min<std::size_t>(value, kMaxFieldLength);
    out[0] = static_cast<std::uint8_t>(value & 0x7F);
    out[1] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
}

std::uint16_t ReadLength14(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] + 128 * in[1]);
}

namespace {

Bytes Frame(std::uint8_t subId2, std::uint32_t source, std::uint32_t destination) {
    Bytes bytes{kSysExStart, kUniversalNonRealTime, kWholePort, kSubIdMidiCi, subId2, kMessageVersion};
    // Offsets here count from F0, so the MUIDs sit at 6 and 10, one more than in the payload
    // types. The resize makes room for both; callers append the body and F7.
    bytes.resize(14);
    WriteMuid(bytes.data() + 6, source);
    WriteMuid(bytes.data() + 10, destination);
    return bytes;
}

} // namespace

Bytes MakeDiscovery(std::uint32_t ownMuid, const DeviceIdentity& identity) {
    Bytes bytes = Frame(kDiscovery, ownMuid, kBroadcastMuid);
    bytes.insert(bytes.end(), identity.begin(), identity.end());
    bytes.push_back(kSysExEnd);
    return bytes;
}

Bytes MakeReplyToDiscovery(std::uint32_t ownMuid, std::uint32_t initiatorMuid,
                           const DeviceIdentity& identity) {
    Bytes bytes = Frame(kReplyDiscovery, ownMuid, initiatorMuid);
    bytes.insert(bytes.end(), identity.begin(), identity.end());
    bytes.push_back(kSysExEnd);
    return bytes;
}

Bytes MakeInvalidateMuid(std::uint32_t ownMuid) {
    return MakeInvalidateMuid(ownMuid, ownMuid);
}

Bytes MakeInvalidateMuid(std::uint32_t source, std::uint32_t target) {
    Bytes bytes = Frame(kInvalidateMuid, source, kBroadcastMuid);
    // The frame ends at 14, so the target MUID fills bytes 14 to 17 and F7 completes 19 bytes.
    bytes.resize(18);
    WriteMuid(bytes.data() + 14, target);
    bytes.push_back(kSysExEnd);
    return bytes;
}

Bytes MakeReplyToPropertyExchangeCapabilities(std::uint32_t source, std::uint32_t destination,
                                              std::uint32_t simultaneousRequests, std::uint8_t deviceId) {
    const MidiCiReplyToPropertyExchangeCapabilitiesPayload payload(source, destination, simultaneousRequests,
                                                                   deviceId);
    Bytes bytes{kSysExStart};
    bytes.insert(bytes.end(), payload.bytes.begin(), payload.bytes.end());
    bytes.push_back(kSysExEnd);
    return bytes;
}

vesk::morv::MidiMessage ToMidiMessage(const Bytes& bytes) {
    // Filled field by field: short messages inline, longer ones in an owned new[] array.
    vesk::morv::MidiMessage message(0, 0, 0, 0);
    // In the short case `data` points into the message object itself, so a byte-for-byte copy of
    // the struct would still point at the old object.
    if (bytes.size() <= static_cast<std::size_t>(vesk::morv::MidiMessage::kInlineCapacity)) {
        std::copy(bytes.begin(), bytes.end(), message.inlineData);
        message.data = message.inlineData;
    } else {
        message.data = new std::uint8_t[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), message.data);
    }
    message.size = static_cast<std::int32_t>(bytes.size());
    return message;
}

Bytes BytesOf(const vesk::morv::MidiMessage& message) {
    return Bytes(message.data, message.data + message.size);
}

} // namespace MidiCi

MidiCiReplyToPropertyExchangeCapabilitiesPayload::MidiCiReplyToPropertyExchangeCapabilitiesPayload(
    std::uint32_t source, std::uint32_t destination, std::uint32_t numSimultaneousRequests,
    std::uint8_t deviceId) {
    // The count travels in a single data byte, whose top bit must stay clear.
    if (numSimultaneousRequests > 0x7F) {
        std::abort(); // a programming error: the count comes from our own description
    }
    // The list sets five bytes and zeroes the other nine, which the two MUIDs and the count then
    // fill: 5 + 4 + 4 + 1 = 14.
    bytes = {MidiCi::kUniversalNonRealTime, deviceId, MidiCi::kSubIdMidiCi,
             MidiCi::kReplyPropertyExchangeCapabilities, MidiCi::kMessageVersion};
    MidiCi::WriteMuid(bytes.data() + 5, source);
    MidiCi::WriteMuid(bytes.data() + 9, destination);
    bytes[13] = static_cast<std::uint8_t>(numSimultaneousRequests);
}

void MidiCiReplyToGetPropertyDataPayload::SetFrame(std::uint8_t subId2, std::uint32_t source,
                                                   std::uint32_t destination) {
    universalHeader = {MidiCi::kUniversalNonRealTime, MidiCi::kWholePort, MidiCi::kSubIdMidiCi, subId2};
    version = MidiCi::kMessageVersion;
    MidiCi::WriteMuid(sourceMuid.data(), source);
    MidiCi::WriteMuid(destinationMuid.data(), destination);
}

void MidiCiReplyToGetPropertyDataPayload::SetHeader(std::string header) {
    headerData = std::move(header);
    // Measured on the stored text, because the parameter has been moved from. The field stops at
    // 16383 while the text is kept whole, so conversion sends no more than the first 16383 bytes.
    MidiCi::WriteLength14(headerLength.data(), headerData.size());
}

void MidiCiReplyToGetPropertyDataPayload::SetPropertyData(std::string data) {
    propertyData = std::move(data);
    MidiCi::WriteLength14(propertyDataLength.data(), propertyData.size());
}

void MidiCiReplyToGetPropertyDataPayload::SetChunks(std::size_t count, std::size_t number) {
    MidiCi::WriteLength14(numberOfChunks.data(), count);
    MidiCi::WriteLength14(chunkNumber.data(), number);
}

void MidiCiReplyToGetPropertyDataPayload::SetRequestId(std::uint32_t id) {
    if (id > 0x7F) {
        std::abort(); // request ids read from the 7-bit SysEx data never exceed 0x7F
    }
    requestId = static_cast<std::uint8_t>(id);
}

// The 22 fixed bytes are 4 universal, 1 version, 8 for the MUIDs, 1 request id and 4 two-byte
// fields. A 40-byte header with 189 bytes of data gives 251, or 253 with F0 and F7.
std::uint16_t MidiCiReplyToGetPropertyDataPayload::MidiCiMessageSize() const {
    return static_cast<std::uint16_t>(MidiCi::ReadLength14(headerLength.data()) +
                                      MidiCi::ReadLength14(propertyDataLength.data()) + 22);
}

// Sizes come from the length fields, not from the strings, so the bytes sent agree with what the
// message declares. The field order must match the offsets that ParsePropertyExchangeMessage
// reads.
MidiCi::Bytes ConvertToSysExBytes(const MidiCiReplyToGetPropertyDataPayload& payload) {
    const std::size_t h = MidiCi::ReadLength14(payload.headerLength.data());
    const std::size_t d = MidiCi::ReadLength14(payload.propertyDataLength.data());
    const std::size_t size = h + d + 22;
    MidiCi::Bytes bytes;
    bytes.reserve(size + 2);
    bytes.push_back(MidiCi::kSysExStart);
    bytes.insert(bytes.end(), payload.universalHeader.begin(), payload.universalHeader.end());
    bytes.push_back(payload.version);
    bytes.insert(bytes.end(), payload.sourceMuid.begin(), payload.sourceMuid.end());
    bytes.insert(bytes.end(), payload.destinationMuid.begin(), payload.destinationMuid.end());
    bytes.push_back(payload.requestId);
    bytes.insert(bytes.end(), payload.headerLength.begin(), payload.headerLength.end());
    // Exactly h bytes of the header text (zero-padded if a caller set a length beyond the text).
    for (std::size_t i = 0; i < h; ++i) {
        bytes.push_back(i < payload.headerData.size() ? static_cast<std::uint8_t>(payload.headerData[i]) : 0);
    }
    bytes.insert(bytes.end(), payload.numberOfChunks.begin(), payload.numberOfChunks.end());
    bytes.insert(bytes.end(), payload.chunkNumber.begin(), payload.chunkNumber.end());
    bytes.insert(bytes.end(), payload.propertyDataLength.begin(), payload.propertyDataLength.end());
    for (std::size_t i = 0; i < d; ++i) {
        bytes.push_back(i < payload.propertyData.size() ? static_cast<std::uint8_t>(payload.propertyData[i])
                                                        : 0);
    }
    bytes.push_back(MidiCi::kSysExEnd);
    return bytes;
}

vesk::morv::MidiMessage ConvertToSysExMessage(const MidiCiReplyToGetPropertyDataPayload& payload) {
    return MidiCi::ToMidiMessage(ConvertToSysExBytes(payload));
}

namespace {

constexpr std::size_t kTextPiece = 31;

// Text of `length` bytes read in pieces of 31: a zero byte ends the text of its piece.
std::string ReadText(const std::uint8_t* in, std::size_t length) {
    std::string text;
    text.reserve(length);
    // A zero skips only the rest of its own piece. With 40 bytes and a zero at index 10, bytes 0
    // to 9 and 31 to 39 are kept, 19 in all. The text can therefore be shorter than its declared
    // length.
    for (std::size_t start = 0; start < length; start += kTextPiece) {
        const std::size_t end = std::min(length, start + kTextPiece);
        for (std::size_t i = start; i < end && in[i] != 0; ++i) {
            text.push_back(static_cast<char>(in[i]));
        }
    }
    return text;
}

} // namespace

bool ParsePropertyExchangeMessage(const std::uint8_t* data, std::size_t length,
                                  MidiCiReplyToGetPropertyDataPayload& payload) {
    constexpr std::size_t kHeaderText = 16; // offset of the header text in the data after F0
    // The length test has to precede the byte tests: it guarantees that the fixed fields up to the
    // header length at 14 and 15 can be read.
    if (data == nullptr || length < kHeaderText || data[0] != MidiCi::kUniversalNonRealTime ||
        data[1] != MidiCi::kWholePort || data[2] != MidiCi::kSubIdMidiCi || (data[3] & 0xF0) != 0x30) {
        return false;
    }
    const std::size_t h = MidiCi::ReadLength14(data + 14);
    // Header, then three two-byte fields, then the data: every declared length must lie inside the message.
    if (length < kHeaderText + h + 6) {
        return false;
    }
    const std::uint8_t* after = data + kHeaderText + h;
    const std::size_t d = MidiCi::ReadLength14(after + 4);
    // The data length could be read only after the check above. For h = 40 and d = 189 at least
    // 251 bytes are needed; bytes beyond the declared data, such as a trailing F7, are ignored.
    if (length < kHeaderText + h + 6 + d) {
        return false;
    }
    // Collected in a local record, so the caller's payload changes only after the checks and the
    // text copies, which may throw, have succeeded.
    MidiCiReplyToGetPropertyDataPayload read;
    std::copy(data, data + 4, read.universalHeader.begin());
    read.version = data[4];
    std::copy(data + 5, data + 9, read.sourceMuid.begin());
    std::copy(data + 9, data + 13, read.destinationMuid.begin());
    read.requestId = data[13];
    std::copy(data + 14, data + 16, read.headerLength.begin());
    read.headerData = ReadText(data + kHeaderText, h);
    std::copy(after, after + 2, read.numberOfChunks.begin());
    std::copy(after + 2, after + 4, read.chunkNumber.begin());
    std::copy(after + 4, after + 6, read.propertyDataLength.begin());
    if (d != 0) {
        read.propertyData = ReadText(after + 6, d);
    }
    payload = std::move(read);
    return true;
}

std::vector<MidiCiReplyToGetPropertyDataPayload>
SplitIntoChunks(std::uint8_t subId2, std::uint32_t source, std::uint32_t destination,
                const std::string& header, const std::string& propertyData, std::size_t maxMessageBytes) {
    std::vector<MidiCiReplyToGetPropertyDataPayload> chunks;
    // Bytes left for header and data in one message: 229 at the upper limit of 253, 104 at the
    // lower limit of 128. Since it is above zero, each chunk after the first makes progress and
    // the loop ends.
    const std::size_t room =
        std::clamp(maxMessageBytes, MidiCi::kMinReceivableSysEx, MidiCi::kMaxChunkMessageBytes) -
        MidiCi::kChunkOverhead;
    // A header too long to leave room for data takes the first chunk alone.
    const std::size_t first = header.size() >= room ? 0 : room - header.size();
    std::size_t position = 0;
    // The body runs at least once, so empty property data still yields one chunk carrying the
    // header. With room 229, a 40-byte header and 500 bytes of data, the chunks take 189, 229 and
    // 82 bytes.
    do {
        MidiCiReplyToGetPropertyDataPayload chunk;
        chunk.SetFrame(subId2, source, destination);
        const std::size_t take = std::min(chunks.empty() ? first : room, propertyData.size() - position);
        chunk.SetHeader(chunks.empty() ? header : std::string());
        chunk.SetPropertyData(propertyData.substr(position, take));
        position += take;
        chunks.push_back(std::move(chunk));
    } while (position < propertyData.size());
    return chunks;
}
