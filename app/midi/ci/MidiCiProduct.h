// What the MIDI-CI dispatcher asks of the device's product: its Reply to Discovery, the property data of a
// resource, and the handling of subscriptions. MidiCiConnectionManager is the way out to every destination.
#pragma once

#include "app/midi/ci/MIDI_CI_PropertyExchangeMessages.h"
#include "app/midi/ci/MIDI_CI_PropertyExchangeUtil.h"

#include <cstdint>
#include <string>
#include <vector>

class MIDI_CI_DeviceManager;

class MidiCiConnectionManager {
public:
    virtual ~MidiCiConnectionManager() = default;
    // Sends at once on the calling thread.
    virtual void SendToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) = 0;
    // Copies the bytes and sends them later from the main queue.
    virtual void PostToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) = 0;
};

class MidiCiProduct {
public:
    virtual ~MidiCiProduct() = default;
    // Fills `message` (the whole Reply to Discovery) and answers whether to send it.
    virtual bool BuildReplyToDiscovery(const MIDI_CI_DeviceManager& manager,
                                       MidiCiConnectionManager& connections, MidiCi::Bytes& message,
                                       std::uint32_t initiatorMuid) = 0;
    // Whether the resource is known; if so, its reply chunks (request id and numbering left at 0).
    virtual bool GetPropertyData(const MIDI_CI_DeviceManager& manager, const HeaderProperties& header,
                                 MidiCiConnectionManager& connections, std::uint32_t initiatorMuid,
                                 std::vector<MidiCiReplyToGetPropertyDataPayload>& chunks) = 0;
    // Whether the subscription request was handled; if so, `reply` is filled.
    virtual bool HandleSubscription(const MIDI_CI_DeviceManager& manager, const HeaderProperties& header,
                                    const std::string& command, const std::string& subscribeId,
                                    MidiCiConnectionManager& connections,
                                    MidiCiReplyToGetPropertyDataPayload& reply,
                                    std::uint32_t initiatorMuid) = 0;
    // A peer was invalidated or forgotten: its subscriptions end.
    virtual void ForgetPeer(std::uint32_t /*muid*/) {}
};
