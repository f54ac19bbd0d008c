// The bytes of the MIDI-CI messages the responder sends and the fields it reads: the common frame, 28-bit
// MUIDs in four 7-bit groups, discovery, invalidation, the capabilities reply, and one property-exchange
// chunk
// (`MidiCiReplyToGetPropertyDataPayload`) with its conversion to and from a SysEx message.
#pragma once

#include "core/midi/MidiMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MidiCi {

using Bytes = std::vector<std::uint8_t>;
using DeviceIdentity = std::array<std::uint8_t, 16>;

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kUniversalNonRealTime = 0x7E;
constexpr std::uint8_t kWholePort = 0x7F;
constexpr std::uint8_t kSubIdMidiCi = 0x0D;
constexpr std::uint8_t kMessageVersion = 0x01;
constexpr std::uint32_t kBroadcastMuid = 0x0FFFFFFF;
constexpr std::uint32_t kMaxMuid = 0x0FFFFFFF;
constexpr std::uint32_t kMaxOwnMuid = 0x0FFFFEFF;
constexpr std::uint16_t kMaxFieldLength = 0x3FFF;

enum MessageType : std::uint8_t {
    kInquiryPropertyExchangeCapabilities = 0x30,
    kReplyPropertyExchangeCapabilities = 0x31,
    kInquiryGetPropertyData = 0x34,
    kReplyGetPropertyData = 0x35,
    kInquirySetPropertyData = 0x36,
    kReplySetPropertyData = 0x37,
    kSubscription = 0x38,
    kReplySubscription = 0x39,
    kDiscovery = 0x70,
    kReplyDiscovery = 0x71,
    kInvalidateMuid = 0x7E,
};

// Offsets in the message data after F0 (one less than counted from F0).
constexpr std::size_t kDataSubId2 = 3;
constexpr std::size_t kDataSourceMuid = 5;
constexpr std::size_t kDataDestinationMuid = 9;
constexpr std::size_t kDataBody = 13;
constexpr std::size_t kDataHeaderMinimum = 13; // up to and including the destination MUID
constexpr std::size_t kDataIdentityEnd = kDataBody + 16;
constexpr std::size_t kDataTargetMuidEnd = kDataBody + 4;

// Property data per chunk: every chunk message stays within 253 bytes with F0 and F7, and within the
// largest message the receiving peer announced, though never below the 128 bytes every MIDI-CI device
// must take.
constexpr std::size_t kMaxChunkMessageBytes = 253;
constexpr std::size_t kMinReceivableSysEx = 128;
constexpr std::size_t kChunkOverhead = 24; // F0, 13 header bytes, request id, 6 length bytes, F7 ... and h
constexpr std::size_t kMaxChunkData = kMaxChunkMessageBytes - kChunkOverhead; // 229

void WriteMuid(std::uint8_t* out, std::uint32_t muid); // clamps to 0x0FFFFFFF
std::uint32_t ReadMuid(const std::uint8_t* in);
void WriteLength14(std::uint8_t* out, std::size_t value); // clamps to 0x3FFF
std::uint16_t ReadLength14(const std::uint8_t* in);

Bytes MakeDiscovery(std::uint32_t ownMuid, const DeviceIdentity& identity);
Bytes MakeReplyToDiscovery(std::uint32_t ownMuid, std::uint32_t initiatorMuid,
                           const DeviceIdentity& identity);
Bytes MakeInvalidateMuid(std::uint32_t ownMuid);
// From `source` to everyone: `target` is no longer valid.
Bytes MakeInvalidateMuid(std::uint32_t source, std::uint32_t target);
Bytes MakeReplyToPropertyExchangeCapabilities(std::uint32_t source, std::uint32_t destination,
                                              std::uint32_t simultaneousRequests,
                                              std::uint8_t deviceId = kWholePort);

// A complete message as the framework's timed message (time 0, which means now when sent).
vesk::morv::MidiMessage ToMidiMessage(const Bytes& bytes);
Bytes BytesOf(const vesk::morv::MidiMessage& message);

} // namespace MidiCi

// The 14 bytes of a Reply to Inquiry: Property Exchange Capabilities, without F0 and F7.
struct MidiCiReplyToPropertyExchangeCapabilitiesPayload {
    MidiCiReplyToPropertyExchangeCapabilitiesPayload(std::uint32_t source, std::uint32_t destination,
                                                     std::uint32_t numSimultaneousRequests,
                                                     std::uint8_t deviceId = MidiCi::kWholePort);
    std::array<std::uint8_t, 14> bytes{};
};

// One property-exchange chunk message.
struct MidiCiReplyToGetPropertyDataPayload {
    std::array<std::uint8_t, 4> universalHeader{MidiCi::kUniversalNonRealTime, MidiCi::kWholePort,
                                                MidiCi::kSubIdMidiCi, MidiCi::kReplyGetPropertyData};
    std::uint8_t version = MidiCi::kMessageVersion;
    std::array<std::uint8_t, 4> sourceMuid{};
    std::array<std::uint8_t, 4> destinationMuid{};
    std::uint8_t requestId = 0;
    std::array<std::uint8_t, 2> headerLength{};
    std::string headerData;
    std::array<std::uint8_t, 2> numberOfChunks{};
    std::array<std::uint8_t, 2> chunkNumber{};
    std::array<std::uint8_t, 2> propertyDataLength{};
    std::string propertyData;

    // Fills the frame for a message of `subId2` from `source` to `destination`.
    void SetFrame(std::uint8_t subId2, std::uint32_t source, std::uint32_t destination);
    void SetHeader(std::string header);     // with its length field
    void SetPropertyData(std::string data); // with its length field
    void SetChunks(std::size_t count, std::size_t number);
    // Request ids are 7-bit; a larger one is a programming error that stops the program.
    void SetRequestId(std::uint32_t id);
    // Size without F0 and F7: header length + data length + 22, in 16 bits.
    std::uint16_t MidiCiMessageSize() const;
};

MidiCi::Bytes ConvertToSysExBytes(const MidiCiReplyToGetPropertyDataPayload& payload);
vesk::morv::MidiMessage ConvertToSysExMessage(const MidiCiReplyToGetPropertyDataPayload& payload);
// Reads a property-exchange message (the `length` bytes after F0) into `payload`. False, with `payload`
// untouched, when it is not a 7E 7F 0D 3x message or its declared lengths run past its end.
bool ParsePropertyExchangeMessage(const std::uint8_t* data, std::size_t length,
                                  MidiCiReplyToGetPropertyDataPayload& payload);

// Splits a reply's property data into chunk records (header on the first chunk only) of at most
// `maxMessageBytes` each with F0 and F7 (kept within 128..253); the caller numbers them.
std::vector<MidiCiReplyToGetPropertyDataPayload>
SplitIntoChunks(std::uint8_t subId2, std::uint32_t source, std::uint32_t destination,
                const std::string& header, const std::string& propertyData,
                std::size_t maxMessageBytes = MidiCi::kMaxChunkMessageBytes);
