// A test's own JACK MIDI client: one output port "keys" that plays the messages queued with send(),
// each in the next process cycle, connected to another client's MIDI input by port names.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

class JackMidiKeyboard {
public:
    static constexpr std::uint32_t kMaxEventBytes = 4096;

    ~JackMidiKeyboard() {
        if (client_ != nullptr)
            jack_client_close(client_);
        if (queue_ != nullptr)
            jack_ringbuffer_free(queue_);
    }
    // May be tried again until the server answers.
    bool open(const char* name = "orvane-test-keys") {
        if (queue_ == nullptr)
            queue_ = jack_ringbuffer_create(64 * 1024);
        if (client_ == nullptr)
            client_ = jack_client_open(name, JackNoStartServer, nullptr);
        if (client_ == nullptr || queue_ == nullptr)
            return false;
        port_ = jack_port_register(client_, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &JackMidiKeyboard::process_, this);
        return port_ != nullptr && jack_activate(client_) == 0;
    }
    // Connects "keys" to the MIDI input port whose full name ends in ":<portName>"; true once connected.
    bool connectTo(const std::string& portName) {
        bool connected = false;
        const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        const std::string suffix = ":" + portName;
        for (int i = 0; names != nullptr && names[i] != nullptr && !connected; ++i) {
            const std::string name = names[i];
            if (name.size() < suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const int result = jack_connect(client_, jack_port_name(port_), names[i]);
            connected = result == 0 || result == EEXIST;
        }
        jack_free(names);
        // The server takes a new connection into its graph from the next cycle on: a cycle already under
        // way plays what is sent meanwhile into the old graph, where it is lost. Two of our cycles later
        // the connection carries everything sent.
        if (connected) {
            const std::uint64_t from = cycles_.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (cycles_.load() < from + 2 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return connected;
    }
    // Queues one event of any bytes (well formed or not); false when the queue is full.
    bool send(const std::vector<std::uint8_t>& bytes) {
        const std::uint32_t length = std::uint32_t(bytes.size());
        if (jack_ringbuffer_write_space(queue_) < sizeof length + length)
            return false;
        std::vector<char> record(sizeof length + length);
        std::memcpy(record.data(), &length, sizeof length);
        if (length != 0)
            std::memcpy(record.data() + sizeof length, bytes.data(), length);
        jack_ringbuffer_write(queue_, record.data(), record.size());
        return true;
    }
    void note(bool on, int key) {
        send({std::uint8_t(on ? 0x90 : 0x80), std::uint8_t(key), std::uint8_t(on ? 100 : 0)});
    }
    // The server's frame time at which the last event was played (events go out at a cycle's first frame).
    std::uint64_t lastSentFrame() const { return lastSentFrame_.load(); }

private:
    static int process_(jack_nframes_t frames, void* self) {
        auto& keyboard = *static_cast<JackMidiKeyboard*>(self);
        keyboard.cycles_.fetch_add(1);
        void* buffer = jack_port_get_buffer(keyboard.port_, frames);
        jack_midi_clear_buffer(buffer);
        std::uint32_t length = 0;
        while (jack_ringbuffer_read_space(keyboard.queue_) >= sizeof length) {
            jack_ringbuffer_peek(keyboard.queue_, reinterpret_cast<char*>(&length), sizeof length);
            if (jack_ringbuffer_read_space(keyboard.queue_) < sizeof length + length)
                break;
            jack_ringbuffer_read_advance(keyboard.queue_, sizeof length);
            jack_midi_data_t* event =
                length <= kMaxEventBytes ? jack_midi_event_reserve(buffer, 0, length) : nullptr;
            if (event != nullptr) {
                jack_ringbuffer_read(keyboard.queue_, reinterpret_cast<char*>(event), length);
                keyboard.lastSentFrame_.store(jack_last_frame_time(keyboard.client_));
            } else {
                jack_ringbuffer_read_advance(keyboard.queue_, length);
            }
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* queue_ = nullptr;
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> lastSentFrame_{0};
};

} // namespace orvane::testing
