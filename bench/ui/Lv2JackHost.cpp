// orvane-bench-lv2-jack-host: Orvane Pro run as a real-time host runs it, with its window in a process of
// its own. The plug-in is a JACK client (on the server JACK_DEFAULT_SERVER names; a MIDI input, two audio
// outputs, left unconnected) whose process callback runs it every cycle with its control and notify
// ports wired; the window is opened by the window process
// (orvane-lv2-ui-bridge, on DISPLAY) and talks to it over pipes. What crosses between the two passes
// through lock-free rings outside the audio thread: the window's port writes are queued by the main
// thread and put on the control port at the next cycle; the notify port's events are queued by the
// process callback and handed to the window process by a relay thread. The plug-in's work requests go
// to a worker thread the same way.
//
// orvane-bench-lv2-jack-host BUNDLE-DIR WINDOW-PROCESS: prints "window process PID" once that process
// runs and "window open" once the window is up; runs until SIGTERM or SIGINT, or until the window
// process ends. Exits 2 on bad arguments, 3 when the plug-in, the JACK server or the window cannot be had.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "tests/extension/lv2/Lv2Host.h"
#include "tests/extension/lv2/UiBridgeLink.h"

namespace {

using namespace lv2test;
namespace bridge = lv2test::bridge;

constexpr std::uint32_t kControlPort = 0, kNotifyPort = 1, kLeftPort = 2, kRightPort = 3, kFreeWheelPort = 4;
constexpr std::size_t kRingBytes = 1 << 20;
constexpr std::uint32_t kWindowSlot = 0;

// A single-producer single-consumer ring of sized records (a 32-bit size, then the bytes); neither side
// allocates or waits.
class RecordRing {
public:
    RecordRing() : ring_(jack_ringbuffer_create(kRingBytes)) {
        if (ring_ != nullptr)
            jack_ringbuffer_mlock(ring_);
    }
    ~RecordRing() {
        if (ring_ != nullptr)
            jack_ringbuffer_free(ring_);
    }
    RecordRing(const RecordRing&) = delete;
    RecordRing& operator=(const RecordRing&) = delete;
    bool ok() const { return ring_ != nullptr; }

    // False (and nothing written) when the ring has no room for the whole record.
    bool push(const void* data, std::uint32_t size) {
        if (jack_ringbuffer_write_space(ring_) < sizeof size + size)
            return false;
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(ring_, static_cast<const char*>(data), size);
        return true;
    }
    // The size of the next whole record, or -1 when there is none.
    long nextSize() const {
        std::uint32_t size = 0;
        if (jack_ringbuffer_peek(ring_, reinterpret_cast<char*>(&size), sizeof size) != sizeof size)
            return -1;
        return jack_ringbuffer_read_space(ring_) >= sizeof size + size ? static_cast<long>(size) : -1;
    }
    // Takes the next record into `out` (which holds nextSize() bytes at least).
    void pop(void* out, std::uint32_t size) {
        jack_ringbuffer_read_advance(ring_, sizeof size);
        jack_ringbuffer_read(ring_, static_cast<char*>(out), size);
    }

private:
    jack_ringbuffer_t* ring_;
};

class Host {
public:
    explicit Host(const std::string& bundleDir) : world_(bundleDir) {
        eventTransfer_ = world_.urids.map(LV2_ATOM__eventTransfer);
        midiEvent_ = world_.urids.map(LV2_MIDI__MidiEvent);
        control_.resize(kAtomBufferBytes / sizeof(std::uint64_t));
        notify_.resize(kAtomBufferBytes / sizeof(std::uint64_t));
        scratch_.resize(kRingBytes);
        sem_init(&workWake_, 0, 0);
        sem_init(&relayWake_, 0, 0);
    }
    ~Host() {
        if (client_ != nullptr) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        stop_ = true;
        sem_post(&workWake_);
        sem_post(&relayWake_);
        if (worker_.joinable())
            worker_.join();
        if (relay_.joinable())
            relay_.join();
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
        sem_destroy(&workWake_);
        sem_destroy(&relayWake_);
        if (wakeMain_ >= 0)
            ::close(wakeMain_);
    }

    // The JACK client, the plug-in at the server's rate, and the threads around it; what failed when not.
    std::string start() {
        if (world_.plugin == nullptr)
            return "no plug-in in the bundle";
        if (!toPlugin_.ok() || !toWindow_.ok() || !requests_.ok() || !responses_.ok())
            return "no memory for the rings";
        wakeMain_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeMain_ < 0)
            return "no event descriptor";
        jack_status_t status{};
        client_ = jack_client_open("orvane-idle", JackNoStartServer, &status);
        if (client_ == nullptr)
            return "no JACK server";
        left_ = jack_port_register(client_, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        right_ = jack_port_register(client_, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midiIn_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (left_ == nullptr || right_ == nullptr || midiIn_ == nullptr)
            return "no JACK ports";

        schedule_ = {this, [](LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
                         auto* self = static_cast<Host*>(h);
                         if (!self->requests_.push(data, size))
                             return LV2_WORKER_ERR_NO_SPACE;
                         sem_post(&self->workWake_);
                         return LV2_WORKER_SUCCESS;
                     }};
        scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
        std::vector<const LV2_Feature*> features;
        for (const LV2_Feature* const* f = world_.urids.features(); *f != nullptr; ++f)
            features.push_back(*f);
        features.push_back(&scheduleFeature_);
        features.push_back(nullptr);
        instance_ = lilv_plugin_instantiate(world_.plugin, jack_get_sample_rate(client_), features.data());
        if (instance_ == nullptr)
            return "the plug-in did not instantiate";
        work_ = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
        lilv_instance_connect_port(instance_, kControlPort, control_.data());
        lilv_instance_connect_port(instance_, kNotifyPort, notify_.data());
        lilv_instance_connect_port(instance_, kFreeWheelPort, &freeWheel_);
        lv2_atom_forge_init(&forge_, world_.urids.mapFeature());
        lilv_instance_activate(instance_);

        worker_ = std::thread([this] { workLoop_(); });
        relay_ = std::thread([this] { relayLoop_(); });
        pthread_setname_np(worker_.native_handle(), "lv2 worker");
        pthread_setname_np(relay_.native_handle(), "window relay");
        jack_set_process_callback(
            client_, [](jack_nframes_t n, void* h) { return static_cast<Host*>(h)->process_(n); }, this);
        if (jack_activate(client_) != 0)
            return "the JACK client did not activate";
        return {};
    }

    LV2_URID map(const std::string& uri) { return world_.urids.map(uri.c_str()); }
    int wakeDescriptor() const { return wakeMain_; }

    // A write of the window: an atom for the control port, put on it at the next cycle.
    void fromWindow(const bridge::Record& r) {
        const LV2_Atom* atom = bridge::wholeAtom(r);
        if (r.header.a != kWindowSlot || r.header.b != kControlPort || r.header.c != eventTransfer_ ||
            atom == nullptr)
            return;
        if (!toPlugin_.push(atom, static_cast<std::uint32_t>(r.bytes.size())))
            std::fprintf(
                stderr,
                "orvane-bench-lv2-jack-host: the window's writes outran the plug-in; one was dropped\n");
    }
    // The records the relay thread has made of the plug-in's events, for the window process.
    void takeEvents(bridge::Link& link) {
        std::uint64_t count = 0;
        while (::read(wakeMain_, &count, sizeof count) > 0) {
        }
        std::lock_guard<std::mutex> lock(outboxMutex_);
        if (!outbox_.empty())
            link.send(outbox_);
        outbox_.clear();
    }

private:
    // The audio thread: no allocation, no waiting, no I/O.
    int process_(jack_nframes_t frames) {
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(control_.data()),
                                  kAtomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge_, &sequence, 0);
        for (long size; (size = toPlugin_.nextSize()) >= 0;) {
            const auto bytes = static_cast<std::uint32_t>(size);
            // What could never fit is dropped; what does not fit this cycle's buffer waits for the next.
            if (sizeof(LV2_Atom_Sequence) + sizeof(LV2_Atom_Event) + lv2_atom_pad_size(bytes) >
                kAtomBufferBytes) {
                toPlugin_.pop(scratch_.data(), bytes);
                continue;
            }
            if (forge_.offset + sizeof(LV2_Atom_Event) + lv2_atom_pad_size(bytes) > forge_.size)
                break;
            toPlugin_.pop(scratch_.data(), bytes);
            lv2_atom_forge_frame_time(&forge_, 0);
            lv2_atom_forge_write(&forge_, scratch_.data(), bytes);
        }
        // Then the cycle's MIDI, at its frames (what does not fit is dropped).
        void* midi = jack_port_get_buffer(midiIn_, frames);
        for (jack_nframes_t i = 0, n = jack_midi_get_event_count(midi); i < n; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, midi, i) != 0)
                continue;
            const auto bytes = static_cast<std::uint32_t>(event.size);
            if (forge_.offset + sizeof(LV2_Atom_Event) + lv2_atom_pad_size(bytes) > forge_.size)
                break;
            lv2_atom_forge_frame_time(&forge_, event.time);
            lv2_atom_forge_atom(&forge_, bytes, midiEvent_);
            lv2_atom_forge_write(&forge_, event.buffer, bytes);
        }
        lv2_atom_forge_pop(&forge_, &sequence);
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
        notify->atom.type = 0;
        notify->atom.size = static_cast<std::uint32_t>(kAtomBufferBytes - sizeof(LV2_Atom));
        lilv_instance_connect_port(instance_, kLeftPort, jack_port_get_buffer(left_, frames));
        lilv_instance_connect_port(instance_, kRightPort, jack_port_get_buffer(right_, frames));
        lilv_instance_run(instance_, frames);

        bool answered = false;
        for (long size; work_ != nullptr && (size = responses_.nextSize()) >= 0;) {
            const auto bytes = static_cast<std::uint32_t>(size);
            responses_.pop(scratch_.data(), bytes);
            if (work_->work_response != nullptr)
                work_->work_response(lilv_instance_get_handle(instance_), bytes, scratch_.data());
            answered = true;
        }
        if (answered && work_->end_run != nullptr)
            work_->end_run(lilv_instance_get_handle(instance_));

        bool queued = false;
        LV2_ATOM_SEQUENCE_FOREACH(notify, ev) {
            queued =
                toWindow_.push(&ev->body, static_cast<std::uint32_t>(sizeof(LV2_Atom) + ev->body.size)) ||
                queued;
        }
        if (queued)
            sem_post(&relayWake_);
        return 0;
    }

    void workLoop_() {
        std::vector<std::uint8_t> request;
        while (sem_wait(&workWake_) == 0 || errno == EINTR) {
            if (stop_)
                return;
            for (long size; (size = requests_.nextSize()) >= 0;) {
                request.resize(static_cast<std::size_t>(size));
                requests_.pop(request.data(), static_cast<std::uint32_t>(size));
                if (work_ == nullptr || work_->work == nullptr)
                    continue;
                work_->work(
                    lilv_instance_get_handle(instance_),
                    [](LV2_Worker_Respond_Handle h, std::uint32_t bytes, const void* data) {
                        return static_cast<Host*>(h)->responses_.push(data, bytes) ? LV2_WORKER_SUCCESS
                                                                                   : LV2_WORKER_ERR_NO_SPACE;
                    },
                    this, static_cast<std::uint32_t>(request.size()), request.data());
            }
        }
    }

    // Turns the plug-in's events into records for the window process and wakes the main thread.
    void relayLoop_() {
        std::vector<std::uint8_t> event;
        while (sem_wait(&relayWake_) == 0 || errno == EINTR) {
            if (stop_)
                return;
            bool any = false;
            for (long size; (size = toWindow_.nextSize()) >= 0;) {
                event.resize(static_cast<std::size_t>(size));
                toWindow_.pop(event.data(), static_cast<std::uint32_t>(size));
                const auto record =
                    bridge::encode(bridge::Tag::Event, kWindowSlot, kNotifyPort, eventTransfer_, event.data(),
                                   static_cast<std::uint32_t>(size));
                std::lock_guard<std::mutex> lock(outboxMutex_);
                outbox_.insert(outbox_.end(), record.begin(), record.end());
                any = true;
            }
            const std::uint64_t one = 1;
            if (any && ::write(wakeMain_, &one, sizeof one) < 0) {
            }
        }
    }

    World world_;
    LV2_URID eventTransfer_ = 0, midiEvent_ = 0;
    jack_client_t* client_ = nullptr;
    jack_port_t *left_ = nullptr, *right_ = nullptr, *midiIn_ = nullptr;
    LilvInstance* instance_ = nullptr;
    const LV2_Worker_Interface* work_ = nullptr;
    LV2_Worker_Schedule schedule_{};
    LV2_Feature scheduleFeature_{};
    std::vector<std::uint64_t> control_, notify_;
    std::vector<std::uint8_t> scratch_; // the audio thread's
    float freeWheel_ = 0.0f;
    LV2_Atom_Forge forge_{};
    RecordRing toPlugin_, toWindow_, requests_, responses_;
    sem_t workWake_{}, relayWake_{};
    std::atomic<bool> stop_{false};
    std::thread worker_, relay_;
    int wakeMain_ = -1;
    std::mutex outboxMutex_;
    std::vector<std::uint8_t> outbox_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvane-bench-lv2-jack-host BUNDLE-DIR WINDOW-PROCESS\n");
        return 2;
    }
    // SIGTERM and SIGINT end the loop below (the threads started from here inherit the mask).
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);

    Host host(argv[1]);
    if (const std::string why = host.start(); !why.empty()) {
        std::fprintf(stderr, "orvane-bench-lv2-jack-host: %s\n", why.c_str());
        return 3;
    }
    bridge::Link link([&](const std::string& uri) { return host.map(uri); });
    // The window process gets the signals back.
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    const bool started = link.start(argv[2], argv[1], {}, {});
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    if (!started) {
        std::fprintf(stderr, "orvane-bench-lv2-jack-host: the window process did not start\n");
        return 3;
    }
    std::printf("window process %d\n", static_cast<int>(link.pid()));
    std::fflush(stdout);
    link.send(bridge::encode(bridge::Tag::Open, kWindowSlot));

    int status = 0;
    bool running = true;
    while (running) {
        pollfd waits[] = {{link.input(), POLLIN, 0},
                          {host.wakeDescriptor(), POLLIN, 0},
                          {signals, POLLIN, 0},
                          {link.output(), static_cast<short>(link.queued() ? POLLOUT : 0), 0}};
        if (::poll(waits, 4, -1) < 0 && errno != EINTR)
            break;
        if (waits[2].revents != 0)
            break;
        host.takeEvents(link);
        running = link.receive([&](const bridge::Record& r) {
            if (r.header.tag == bridge::Tag::Write)
                host.fromWindow(r);
            if (r.header.tag != bridge::Tag::Opened)
                return;
            if (r.header.b == 1) {
                std::printf("window open\n");
            } else {
                std::fprintf(stderr, "orvane-bench-lv2-jack-host: the window did not open: %s\n",
                             r.text().c_str());
                status = 3;
            }
            std::fflush(stdout);
        });
        link.flush();
        if (status != 0)
            break;
    }
    if (!running)
        std::fprintf(stderr, "orvane-bench-lv2-jack-host: the window process ended\n");
    return status;
}
