/*
 * Runs one JACK client whose whole state lives in Client, shared between JACK's process callback,
 * the receive thread and callers of send. Each direction has a ring with two counters that only
 * grow: the writer advances one after filling a slot, the reader advances the other after it is
 * done with the slot. create opens the client through BoundedServerCalls, and the destructor gives
 * it back there, because opening and closing both wait on the server. Ports and the receive thread
 * must exist before the client is activated, and the client must be closed before the thread and
 * its semaphore go.
 */
#include "platform/midi/JackMidiInput.h"

#include "platform/dispatch/BoundedServerCalls.h"
#include "platform/dispatch/HostClock.h"
#include "platform/dispatch/ThreadCancellation.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::platform::midi {

namespace {

// The length of a message by its status byte; 0 for SysEx (its own end) and the undefined statuses.
std::size_t messageLength(std::uint8_t status) {
    // Channel messages carry the channel in the low four bits, so only the high four decide: 0x93
    // gives 0x90 and three bytes, 0xC5 gives 0xC0 and two. The caller has already made sure that
    // the top bit is set.
    if (status < 0xF0) {
        const std::uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default:
        return 0;
    }
}

bool allData(const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] & 0x80)
            return false;
    }
    return true;
}

} // namespace

// The limit of kMaxEventBytes is also what lets processBlock and send copy into a fixed slot
// without a check of their own. The first byte must be a status, so running status is refused, and
// the exact length refuses two messages in one event: 90 3C 40 passes, 90 3C 40 3E 40 does not.
bool JackMidiInput::isWellFormed(const std::uint8_t* bytes, std::size_t length) {
    if (bytes == nullptr || length == 0 || length > kMaxEventBytes || (bytes[0] & 0x80) == 0)
        return false;
    // The shortest SysEx accepted is F0 F7, where allData gets a length of 0 and returns true. The
    // test for at least two bytes keeps length - 2 from wrapping around.
    if (bytes[0] == 0xF0)
        return length >= 2 && bytes[length - 1] == 0xF7 && allData(bytes + 1, length - 2);
    const std::size_t expected = messageLength(bytes[0]);
    return expected != 0 && length == expected && allData(bytes + 1, length - 1);
}

struct JackMidiInput::Client {
    struct Event {
        std::uint64_t time = 0;
        std::size_t length = 0;
        std::array<std::uint8_t, kMaxEventBytes> bytes{};
    };

    jack_client_t* jack = nullptr;
    jack_port_t* port = nullptr;
    jack_port_t* outputPort = nullptr;
    // Many producers (under sendMutex), one consumer (the process callback).
    std::vector<Event> outputRing = std::vector<Event>(kOutputRingEvents);
    // Both counters run on without being reduced; the slot is the counter modulo the ring size,
    // and written minus read is the number waiting. Equal counters therefore mean empty, and no
    // slot has to stay unused to tell full from empty.
    std::atomic<std::size_t> outputWritten{0};
    std::atomic<std::size_t> outputRead{0};
    std::mutex sendMutex;
    ReadCallback onRead;
    // Single producer (the process callback), single consumer (the receive thread).
    std::vector<Event> ring = std::vector<Event>(kRingEvents);
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> read{0};
    std::atomic<std::uint64_t> dropped{0};
    sem_t wake{};
    // Tells the destructor whether wake was initialised, as sem_destroy may only be called on a
    // semaphore that was.
    bool semaphoreMade = false;
    std::atomic<bool> stopping{false};
    std::thread receiver;
    // Set when the server went away under the client (JACK's shutdown callback).
    std::atomic<bool> serverGone{false};

    ~Client() {
        // No process callback runs after the client is closed; then the receive thread ends.
        if (jack != nullptr) {
            jack_deactivate(jack);
            jack_client_close(jack);
        }
        stopReceiver();
        if (semaphoreMade)
            sem_destroy(&wake);
    }

    // The flag is set before the post: a thread woken first could still read false, go back to
    // waiting and leave join blocked. The joinable test covers a client whose open failed before
    // the thread was started, and a second call.
    void stopReceiver() {
        stopping.store(true, std::memory_order_release);
        if (receiver.joinable()) {
            sem_post(&wake);
            receiver.join();
        }
    }

    // Only sets the flag; the destructor of JackMidiInput reads it later to choose how the client
    // is let go.
    static void onServerGone(void* self) { static_cast<Client*>(self)->serverGone.store(true); }

    // Connects to the server and starts the ports; empty, or what failed. Waits for the server's answers.
    std::string open(const std::string& clientName, const std::string& portName,
                     const std::string& outputPortName) {
        jack_status_t status{};
        // JackNoStartServer makes the open fail when no server runs, where JACK might otherwise
        // launch one.
        jack = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        if (jack == nullptr)
            return "no JACK server is running";
        // From here on a failure just returns its text; the ports and the connection are cleaned
        // up when Client is destroyed.
        port = jack_port_register(jack, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port == nullptr)
            return "the JACK MIDI port \"" + portName + "\" could not be made";
        if (!outputPortName.empty()) {
            outputPort =
                jack_port_register(jack, outputPortName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
            if (outputPort == nullptr)
                return "the JACK MIDI port \"" + outputPortName + "\" could not be made";
        }
        // Started before activation, so a reader is already waiting when the first process
        // callback posts.
        receiver = std::thread([this] { receive(); });
        // JACK wants the shutdown and process callbacks set before jack_activate, after which
        // process may run at once on JACK's thread.
        jack_on_shutdown(jack, &Client::onServerGone, this);
        if (jack_set_process_callback(jack, &Client::process, this) != 0 || jack_activate(jack) != 0) {
            return "the JACK MIDI input could not be started";
        }
        return {};
    }

    void writeOutput(jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(outputPort, frames);
        if (buffer == nullptr)
            return;
        // JACK requires an output MIDI buffer to be cleared in each cycle before events are
        // written, even when nothing is waiting; otherwise old contents could go out again.
        jack_midi_clear_buffer(buffer);
        const std::size_t end = outputWritten.load(std::memory_order_acquire);
        std::size_t r = outputRead.load(std::memory_order_relaxed);
        // Every message is written at frame 0, the start of the cycle, which keeps them in the
        // order sent. When one does not fit, r stays on it, so the store below frees only the
        // slots already written.
        for (; r != end; ++r) {
            const Event& slot = outputRing[r % kOutputRingEvents];
            // What does not fit into this cycle's buffer goes out in the next.
            if (jack_midi_event_write(buffer, 0, slot.bytes.data(), slot.length) != 0)
                break;
        }
        outputRead.store(r, std::memory_order_release);
    }

    static int process(jack_nframes_t frames, void* self) {
        // The thread may be cancelled under us when the server goes away (see ThreadCancellation.h).
        const int cancellation = dispatch::holdOffCancellation();
        static_cast<Client*>(self)->processBlock(frames);
        dispatch::allowCancellation(cancellation);
        return 0;
    }

    void processBlock(jack_nframes_t frames) {
        Client& client = *this; // the fields as the process callback always named them
        if (client.outputPort != nullptr)
            client.writeOutput(frames);
        void* buffer = jack_port_get_buffer(client.port, frames);
        if (buffer == nullptr)
            return;
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        if (count == 0)
            return;
        // One time is taken for the whole block, so all events of a cycle carry the same stamp and
        // their frame offsets within the cycle are not used.
        const std::uint64_t now = orvane::platform::dispatch::HostClock::nowNanoseconds();
        bool any = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || !isWellFormed(event.buffer, event.size)) {
                client.dropped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            const std::size_t w = client.written.load(std::memory_order_relaxed);
            // With 300 written and 44 read, 256 events wait and the ring is full, so the new event
            // is dropped and the waiting ones are kept. Once one more is read, event 300 goes into
            // slot 300 % 256 = 44. The acquire load pairs with the release in receive, so the slot
            // is reused only after its reader has finished.
            if (w - client.read.load(std::memory_order_acquire) >= kRingEvents) {
                client.dropped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            Event& slot = client.ring[w % kRingEvents];
            slot.time = now;
            slot.length = event.size;
            std::memcpy(slot.bytes.data(), event.buffer, event.size);
            // The release store publishes the slot: a receive thread that sees the new count also
            // sees the bytes, length and time written above.
            client.written.store(w + 1, std::memory_order_release);
            any = true;
        }
        // One post covers the whole block, since receive takes everything written up to the moment
        // it looks.
        if (any)
            sem_post(&client.wake); // never blocks
    }

    void receive() {
        for (;;) {
            // sem_wait also returns nonzero when a signal interrupts it, so it is simply tried
            // again.
            while (sem_wait(&wake) != 0) {
            }
            const std::size_t end = written.load(std::memory_order_acquire);
            for (std::size_t r = read.load(std::memory_order_relaxed); r != end; ++r) {
                const Event& slot = ring[r % kRingEvents];
                // The packet points straight into the ring, so its bytes are valid only during
                // onRead. The slot is given back afterwards, through the store to read; doing that
                // first would let the process callback overwrite bytes still in use.
                const Packet packet{slot.time, slot.bytes.data(), slot.length};
                if (onRead)
                    onRead(&packet, 1);
                read.store(r + 1, std::memory_order_release);
            }
            // Tested after the ring was emptied up to end, so events found on the last wake are
            // still handed on.
            if (stopping.load(std::memory_order_acquire))
                return;
        }
    }
};

std::unique_ptr<JackMidiInput> JackMidiInput::create(const std::string& clientName,
                                                     const std::string& portName, ReadCallback onRead,
                                                     std::string* error, const std::string& outputPortName) {
    auto fail = [error](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return nullptr;
    };
    auto client = std::make_unique<Client>();
    client->onRead = std::move(onRead);
    if (sem_init(&client->wake, 0, 0) != 0)
        return fail("no semaphore for the JACK MIDI input");
    client->semaphoreMade = true;
    // A server that does not answer must not hold the caller (the main thread): the client is opened on
    // a worker, and one that opens after the caller gave up is closed there.
    struct Opening {
        std::unique_ptr<Client> client;
        std::string error;
    };
    // Shared by this call and the worker's functions, so it lives on whichever of them finishes
    // last. The names are captured by value for the same reason: the caller's strings may be gone
    // by the time the worker uses them.
    auto opening = std::make_shared<Opening>();
    opening->client = std::move(client);
    const bool answered = dispatch::BoundedServerCalls::jack().run(
        [opening, clientName, portName, outputPortName] {
            opening->error = opening->client->open(clientName, portName, outputPortName);
        },
        [opening] { opening->client.reset(); });
    // After a missing answer nothing in opening may be read here, because the worker may still be
    // writing to it.
    if (!answered)
        return fail(dispatch::BoundedServerCalls::kJackNoAnswer);
    if (!opening->error.empty()) {
        // Not destroyed here, because ~Client calls the server again.
        dispatch::BoundedServerCalls::jack().release(std::move(opening->client));
        return fail(opening->error);
    }
    client = std::move(opening->client);
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<JackMidiInput>(new JackMidiInput(std::move(client)));
}

JackMidiInput::JackMidiInput(std::unique_ptr<Client> client) : client_(std::move(client)) {}

JackMidiInput::~JackMidiInput() {
    if (client_->serverGone.load()) {
        // Deactivating or closing a client whose server went away crashes inside the JACK library (seen at
        // every quit after the server had gone): only our own thread is ended, and the client is kept.
        client_->stopReceiver();
        dispatch::BoundedServerCalls::jack().abandon(std::move(client_));
        return;
    }
    // The server is still there, so the full close in ~Client applies, again through
    // BoundedServerCalls.
    dispatch::BoundedServerCalls::jack().release(std::move(client_));
}

std::string JackMidiInput::portName() const {
    const char* name = jack_port_name(client_->port);
    return name != nullptr ? name : "";
}

std::string JackMidiInput::outputPortName() const {
    const char* name = client_->outputPort != nullptr ? jack_port_name(client_->outputPort) : nullptr;
    return name != nullptr ? name : "";
}

// True means queued, not yet sent: the process callback writes the message in a later cycle.
bool JackMidiInput::send(const std::uint8_t* bytes, std::size_t length) {
    if (client_->outputPort == nullptr || !isWellFormed(bytes, length))
        return false;
    // Makes concurrent senders act as the ring's single writer. The process callback never takes
    // this mutex, so a sender cannot hold it up.
    std::lock_guard lock(client_->sendMutex);
    const std::size_t w = client_->outputWritten.load(std::memory_order_relaxed);
    if (w - client_->outputRead.load(std::memory_order_acquire) >= kOutputRingEvents)
        return false;
    Client::Event& slot = client_->outputRing[w % kOutputRingEvents];
    slot.length = length;
    std::memcpy(slot.bytes.data(), bytes, length);
    client_->outputWritten.store(w + 1, std::memory_order_release);
    return true;
}

// Counts incoming events only; a message that send refuses is reported by its return value and not
// added here.
std::uint64_t JackMidiInput::droppedEvents() const {
    return client_->dropped.load(std::memory_order_relaxed);
}

bool JackMidiInput::serverGone() const {
    return client_->serverGone.load();
}

} // namespace orvane::platform::midi
