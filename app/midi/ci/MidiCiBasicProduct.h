// The product side of the responder as far as this build has it: the Reply to Discovery and the
// "ResourceList" resource listing the resources of the device description. Every other resource is unknown
// (the dispatcher answers 404) and subscriptions are declined.
#pragma once

#include "app/midi/ci/MidiCiProduct.h"

class MidiCiBasicProduct : public MidiCiProduct {
public:
    static constexpr const char* kResourceList = "ResourceList";

    bool BuildReplyToDiscovery(const MIDI_CI_DeviceManager& manager, MidiCiConnectionManager& connections,
                               MidiCi::Bytes& message, std::uint32_t initiatorMuid) override;
    bool GetPropertyData(const MIDI_CI_DeviceManager& manager, const HeaderProperties& header,
                         MidiCiConnectionManager& connections, std::uint32_t initiatorMuid,
                         std::vector<MidiCiReplyToGetPropertyDataPayload>& chunks) override;
    bool HandleSubscription(const MIDI_CI_DeviceManager& manager, const HeaderProperties& header,
                            const std::string& command, const std::string& subscribeId,
                            MidiCiConnectionManager& connections, MidiCiReplyToGetPropertyDataPayload& reply,
                            std::uint32_t initiatorMuid) override;

    // The JSON array of the resources the description names.
    static std::string ResourceListJson(const MIDI_CI_DeviceManager& manager);
};
