/*
 * Answers Discovery and serves one property resource, the list of resources, while returning false
 * for other resources and for subscriptions. It keeps no state: identity, description and message
 * limits come from the device manager passed to each call.
 */
#include "app/midi/ci/MidiCiBasicProduct.h"

#include "app/midi/ci/MIDI_CI_DeviceManager.h"

namespace {
constexpr int kStatusOk = 200;
}

bool MidiCiBasicProduct::BuildReplyToDiscovery(const MIDI_CI_DeviceManager& manager, MidiCiConnectionManager&,
                                               MidiCi::Bytes& message, std::uint32_t initiatorMuid) {
    message = MidiCi::MakeReplyToDiscovery(manager.Muid(), initiatorMuid, manager.Identity());
    return true;
}

std::string MidiCiBasicProduct::ResourceListJson(const MIDI_CI_DeviceManager& manager) {
    std::string json = "[";
    const MidiCiDeviceDescription& description = manager.Description();
    for (const std::string& resource : description.standardResources) {
        // A length of 1 means only the opening bracket is there, so the first entry gets no comma,
        // whichever loop writes it. A standard "ResA" and a manufacturer "ResB" named "Two" give
        // [{"resource":"ResA"},{"resource":"ResB","name":"Two"}]; two empty lists give []. Names
        // are inserted without escaping.
        json += (json.size() > 1 ? "," : "") + std::string("{\"resource\":\"") + resource + "\"}";
    }
    for (const MidiCiResource& resource : description.manufacturerResources) {
        json += (json.size() > 1 ? "," : "") + std::string("{\"resource\":\"") + resource.resource +
                "\",\"name\":\"" + resource.name + "\"}";
    }
    return json + "]";
}

bool MidiCiBasicProduct::GetPropertyData(const MIDI_CI_DeviceManager& manager, const HeaderProperties& header,
                                         MidiCiConnectionManager&, std::uint32_t initiatorMuid,
                                         std::vector<MidiCiReplyToGetPropertyDataPayload>& chunks) {
    if (header.resource != kResourceList) {
        return false;
    }
    // The limit is asked for this initiator, so the same list may be split differently for another
    // peer.
    chunks = SplitIntoChunks(MidiCi::kReplyGetPropertyData, manager.Muid(), initiatorMuid,
                             MIDI_CI_PropertyExchangeUtil::GetHeaderStatusData(kStatusOk),
                             ResourceListJson(manager), manager.ReplyMessageLimit(initiatorMuid));
    return true;
}

bool MidiCiBasicProduct::HandleSubscription(const MIDI_CI_DeviceManager&, const HeaderProperties&,
                                            const std::string&, const std::string&, MidiCiConnectionManager&,
                                            MidiCiReplyToGetPropertyDataPayload&, std::uint32_t) {
    return false;
}
