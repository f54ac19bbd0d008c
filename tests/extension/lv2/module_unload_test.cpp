// The plug-in's module as a host loads and unloads it: dlopen, instantiate, run with notes and program
// changes, clean up, dlclose. No thread may be left behind in the module's code once its last instance
// is cleaned up (a host that unloads the module, or ends its process, would crash when such a thread
// wakes), and a second round in the same process starts them again and works the same.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;
constexpr std::size_t kAtomBytes = 1 << 16;

const fs::path kBundle{ORVANE_LV2_BUNDLE_DIR};
const fs::path kModule = kBundle / "orvane-pro.so";

// The names of the process's threads, one per thread.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

class UridMap {
public:
    UridMap() {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
    }
    LV2_URID map(const char* uri) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto [it, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
        return it->second;
    }
    LV2_URID_Map* feature() { return &map_; }

private:
    std::mutex mutex_;
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
};

// One instance driven the way a host does; with `worker`, the host's worker serves the plug-in's
// requests after each run (on the test's thread, as the host's own thread would).
class Session {
public:
    Session(const LV2_Descriptor* descriptor, bool worker) : descriptor_(descriptor) {
        mapFeature_ = {LV2_URID__map, urids_.feature()};
        schedule_.handle = this;
        schedule_.schedule_work = [](LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
            auto* self = static_cast<Session*>(h);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            self->requests_.emplace_back(bytes, bytes + size);
            return LV2_WORKER_SUCCESS;
        };
        scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
        features_ = {&mapFeature_, worker ? &scheduleFeature_ : nullptr, nullptr};
        handle_ =
            descriptor_->instantiate(descriptor_, kRate, (kBundle.string() + "/").c_str(), features_.data());
        if (handle_ == nullptr) {
            return;
        }
        left_.resize(kBlock);
        right_.resize(kBlock);
        descriptor_->connect_port(handle_, 0, control_.data());
        descriptor_->connect_port(handle_, 1, notify_.data());
        descriptor_->connect_port(handle_, 2, left_.data());
        descriptor_->connect_port(handle_, 3, right_.data());
        descriptor_->connect_port(handle_, 4, &freeWheel_);
        descriptor_->activate(handle_);
        if (worker) {
            worker_ =
                static_cast<const LV2_Worker_Interface*>(descriptor_->extension_data(LV2_WORKER__interface));
        }
        state_ = static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
    }
    ~Session() {
        if (handle_ != nullptr) {
            descriptor_->deactivate(handle_);
            descriptor_->cleanup(handle_);
        }
    }
    bool ok() const { return handle_ != nullptr; }

    // Runs `seconds` of blocks; a note `note` (when not negative) starts with the first block. Returns
    // the loudest sample heard.
    float play(double seconds, int note) {
        float peak = 0.0f;
        const auto blocks = static_cast<int>(seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b) {
            forgeControl(b == 0 ? note : -1);
            reinterpret_cast<LV2_Atom*>(notify_.data())->size = kAtomBytes - sizeof(LV2_Atom);
            descriptor_->run(handle_, kBlock);
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                peak = std::max({peak, std::fabs(left_[i]), std::fabs(right_[i])});
            }
            serveWorker();
            // Give the loader threads time, as a real-time host's period would.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return peak;
    }

    // Selects a factory preset through the state interface, as a host applying a preset does.
    void selectPreset(std::int32_t number) {
        if (state_ == nullptr) {
            return;
        }
        preset_ = number;
        presetKey_ = urids_.map("urn:orvane:pro#factoryPreset");
        intType_ = urids_.map(LV2_ATOM__Int);
        state_->restore(
            handle_,
            [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
               std::uint32_t* flags) -> const void* {
                auto* self = static_cast<Session*>(h);
                if (key != self->presetKey_) {
                    return nullptr;
                }
                *size = sizeof self->preset_;
                *type = self->intType_;
                *flags = LV2_STATE_IS_POD;
                return &self->preset_;
            },
            this, 0, nullptr);
    }

private:
    void forgeControl(int note) {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, urids_.feature());
        lv2_atom_forge_set_buffer(&forge, control_.data(), kAtomBytes);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        if (note >= 0) {
            const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(note), 100};
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_atom(&forge, sizeof on, urids_.map(LV2_MIDI__MidiEvent));
            lv2_atom_forge_write(&forge, on, sizeof on);
        }
        lv2_atom_forge_pop(&forge, &frame);
    }

    void serveWorker() {
        while (worker_ != nullptr && !requests_.empty()) {
            const std::vector<std::uint8_t> request = std::move(requests_.front());
            requests_.pop_front();
            worker_->work(
                handle_,
                [](LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data) {
                    auto* self = static_cast<Session*>(h);
                    return self->worker_->work_response(self->handle_, size, data);
                },
                this, static_cast<std::uint32_t>(request.size()), request.data());
        }
    }

    const LV2_Descriptor* descriptor_;
    UridMap urids_;
    LV2_Feature mapFeature_{};
    LV2_Worker_Schedule schedule_{};
    LV2_Feature scheduleFeature_{};
    std::vector<const LV2_Feature*> features_;
    LV2_Handle handle_ = nullptr;
    const LV2_Worker_Interface* worker_ = nullptr;
    const LV2_State_Interface* state_ = nullptr;
    std::deque<std::vector<std::uint8_t>> requests_;
    alignas(8) std::array<std::uint8_t, kAtomBytes> control_{};
    alignas(8) std::array<std::uint8_t, kAtomBytes> notify_{};
    std::vector<float> left_, right_;
    float freeWheel_ = 0.0f;
    std::int32_t preset_ = 0;
    LV2_URID presetKey_ = 0, intType_ = 0;
};

// The presets a round plays: the first program, an organ, and synthesizer programs whose oscillators
// play decoded audio files (whose release waits out a grace period on a worker of the module).
const std::vector<std::int32_t> kPresets = {0, 20, 41, 49, 51, 0};

// The leak checker finds the module's process-wide objects through the module's own data; once the module
// is unmapped it sees them as leaks. Under the sanitizers the module stays mapped, as it does in a normal
// build anyway (objects it marks unique keep it loaded): the threads are what this test checks.
#ifdef ORVANE_SANITIZER_BUILD
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

TEST(Lv2Module, NoThreadOfTheModuleOutlivesItsLastInstanceAndASecondLoadWorksTheSame) {
    const std::vector<std::string> before = threadNames();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        void* module = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
        ASSERT_NE(module, nullptr) << ::dlerror();
        const auto descriptorOf =
            reinterpret_cast<const LV2_Descriptor* (*)(std::uint32_t)>(::dlsym(module, "lv2_descriptor"));
        ASSERT_NE(descriptorOf, nullptr);
        const LV2_Descriptor* descriptor = descriptorOf(0);
        ASSERT_NE(descriptor, nullptr);
        std::size_t most = 0;
        {
            // Two instances, one with a worker and one without (which gets a service thread); the
            // first goes while the second still plays, so only the last cleanup ends the threads.
            auto first = std::make_unique<Session>(descriptor, true);
            Session second(descriptor, false);
            ASSERT_TRUE(first->ok() && second.ok());
            float peak = 0.0f;
            for (const std::int32_t preset : kPresets) {
                first->selectPreset(preset);
                second.selectPreset(preset);
                peak = std::max(peak, first->play(0.4, 60));
                second.play(0.1, 64);
                most = std::max(most, threadNames().size());
            }
            EXPECT_GT(peak, 1e-3f) << "the notes never sounded";
            first.reset();
            second.play(0.2, 67);
        }
        EXPECT_GT(most, before.size()) << "the module started no thread: the check proves nothing";
        EXPECT_EQ(joined(threadNames()), joined(before)) << "threads left after the last cleanup";
        // Whether the module really leaves the process is the toolchain's matter (objects it marks unique
        // keep it loaded); either way nothing of it may run any more, and the next round starts afresh.
        ASSERT_EQ(::dlclose(module), 0);
        EXPECT_EQ(joined(threadNames()), joined(before));
    }
}

} // namespace
