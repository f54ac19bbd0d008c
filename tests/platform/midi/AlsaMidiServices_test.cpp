// The ALSA sequencer back end against a second sequencer client made here with alsa-lib: a note and a SysEx
// each way. Skips where the machine has no sequencer device.
#include "platform/midi/MidiServices.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace orvane::platform::midi;
using Bytes = std::vector<std::uint8_t>;

// A second sequencer client plays the part of a MIDI device: its one port both sends and receives,
// so the service under test should list it as a source and as a destination. The test finds that
// port by name, connects an input to it, has the peer send, and waits for the input's callback;
// then the service sends and the peer reads. The peer must exist before the endpoints are looked
// up, and the input must be connected before the peer sends, because its events go to subscribers
// only.
class PeerClient {
public:
    PeerClient() {
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            m_seq = nullptr;
            return;
        }
        snd_seq_set_client_name(m_seq, "OrvanePeer");
        // The READ pair of flags lets others subscribe to what this port sends, the WRITE pair
        // lets them send to it. A failure comes back as a negative number, which ok() catches.
        m_port = snd_seq_create_simple_port(m_seq, "Peer",
                                            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~PeerClient() {
        if (m_seq != nullptr) {
            snd_seq_close(m_seq);
        }
    }
    // Port 0 is a valid number, so the check is >= 0, with -1 standing for no port.
    bool ok() const { return m_seq != nullptr && m_port >= 0; }
    int client() const { return snd_seq_client_id(m_seq); }
    // Taken by value, so the addressing below leaves the caller's event alone; a SysEx event still
    // points at the caller's bytes.
    void send(snd_seq_event_t event) {
        snd_seq_ev_set_source(&event, m_port);
        snd_seq_ev_set_subs(&event);
        // No queue and no output buffer: the event goes out at once, and no drain call is needed.
        snd_seq_ev_set_direct(&event);
        snd_seq_event_output_direct(m_seq, &event);
    }
    // The next event delivered to the peer, waiting at most two seconds.
    bool receive(snd_seq_event_type_t type, Bytes* sysEx) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Without non-blocking mode the read below could wait past the deadline when nothing
        // arrives.
        snd_seq_nonblock(m_seq, 1);
        while (std::chrono::steady_clock::now() < end) {
            snd_seq_event_t* event = nullptr;
            // Events of another type are taken off the queue and discarded, so calls must ask for
            // events in the order they were sent.
            if (snd_seq_event_input(m_seq, &event) >= 0 && event != nullptr && event->type == type) {
                if (sysEx != nullptr && type == SND_SEQ_EVENT_SYSEX) {
                    const auto* p = static_cast<const std::uint8_t*>(event->data.ext.ptr);
                    // The event lies in alsa-lib's input buffer, which later reads reuse, so the
                    // bytes are copied out here.
                    sysEx->assign(p, p + event->data.ext.len);
                }
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    snd_seq_t* m_seq = nullptr;
    int m_port = -1;
};

TEST(AlsaMidiServices, PassesANoteAndASysExBothWays) {
    if (!std::filesystem::exists("/dev/snd/seq")) {
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq is missing)";
    }
    std::string error;
    auto services = MakeAlsaMidiServices(&error);
    ASSERT_NE(services, nullptr) << error;
    ASSERT_TRUE(services->CreateClient("Orvane", nullptr));
    PeerClient peer;
    ASSERT_TRUE(peer.ok());

    // Name must be the peer's port name and Model its client name; 0 means that no endpoint
    // matched.
    auto find = [&](const std::vector<Endpoint>& list) -> Endpoint {
        for (Endpoint e : list) {
            if (services->StringProperty(e, EndpointProperty::Name) == "Peer" &&
                services->StringProperty(e, EndpointProperty::Model) == "OrvanePeer") {
                return e;
            }
        }
        return 0;
    };
    const Endpoint source = find(services->Sources());
    const Endpoint destination = find(services->Destinations());
    ASSERT_NE(source, 0u);
    ASSERT_NE(destination, 0u);
    EXPECT_EQ(services->StringProperty(source, EndpointProperty::DisplayName), "OrvanePeer Peer");

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> received;
    const Port input = services->CreateInputPort("Input", [&](const Packet* packets, std::size_t count) {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < count; ++i) {
            // Copied, so that the checks do not depend on the packet's memory after the callback
            // returns.
            received.emplace_back(packets[i].bytes, packets[i].bytes + packets[i].length);
        }
        arrived.notify_all();
    });
    ASSERT_NE(input, 0u);
    ASSERT_TRUE(services->ConnectSource(input, source));

    snd_seq_event_t note;
    snd_seq_ev_clear(&note);
    snd_seq_ev_set_noteon(&note, 0, 60, 100);
    peer.send(note);
    Bytes sysEx{0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7};
    snd_seq_event_t sysExEvent;
    snd_seq_ev_clear(&sysExEvent);
    // Stores only the length and the pointer, so sysEx must stay alive until the event is sent.
    snd_seq_ev_set_sysex(&sysExEvent, static_cast<unsigned>(sysEx.size()), sysEx.data());
    peer.send(sysExEvent);
    {
        std::unique_lock lock(mutex);
        // The predicate also covers messages that came before the wait began, and lets the two
        // arrive in one callback or in two.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(2), [&] { return received.size() >= 2; }));
        // Channel 0, key 60 and velocity 100 become the status byte 0x90 followed by the two
        // values.
        EXPECT_EQ(received[0], (Bytes{0x90, 60, 100}));
        EXPECT_EQ(received[1], sysEx);
    }

    const Port output = services->CreateOutputPort("Output");
    ASSERT_NE(output, 0u);
    const Bytes noteOff{0x80, 60, 0};
    ASSERT_TRUE(services->Send(output, destination, 0, noteOff.data(), noteOff.size()));
    EXPECT_TRUE(peer.receive(SND_SEQ_EVENT_NOTEOFF, nullptr));
    // 0xF0, then 398 data bytes of 0x11, then 0xF7; the peer must get all 400 in a single event.
    Bytes longSysEx(400, 0x11);
    longSysEx.front() = 0xF0;
    longSysEx.back() = 0xF7;
    bool done = false;
    ASSERT_TRUE(
        services->SendSysEx(destination, longSysEx.data(), longSysEx.size(), [&done] { done = true; }));
    // Read straight after the call with no wait, so the completion has to run before SendSysEx
    // returns.
    EXPECT_TRUE(done);
    Bytes got;
    EXPECT_TRUE(peer.receive(SND_SEQ_EVENT_SYSEX, &got));
    EXPECT_EQ(got, longSysEx);
    services->DisconnectSource(input, source);
    services->DisposePort(input);
    services->DisposePort(output);
}

} // namespace
