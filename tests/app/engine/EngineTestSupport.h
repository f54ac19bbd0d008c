// Engine test helpers: an engine over the test plug-ins (or the factory's), blocks rendered at the
// host clock's time, the engine event ring taken, and a stand-in audio thread for the handshakes.
#pragma once

#include "app/engine/Engine.h"
#include "app/engine/EngineEventQueue.h"
#include "platform/dispatch/HostClock.h"
#include "tests/app/engine/EngineTestPlugins.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace vesk::bramel::testing {

// Test plug-ins under the factory's names; null for a name the factory would not know.
inline std::unique_ptr<EnginePlugin> MakeTestPlugin(const std::string& name) {
    std::unique_ptr<NullPlugin> plugin;
    if (name == "GenericMixer") {
        plugin = MakeMixer();
    } else if (name == "MasterLimiter" || name == "HallReverb") {
        plugin = MakeEffect();
    } else if (name == "ChannelStrip") {
        plugin = MakeStrip();
    } else if (name.rfind("Bramel", 0) == 0) {
        plugin = MakeInstrument(0.25f);
    }
    if (plugin != nullptr)
        plugin->name = name;
    return plugin;
}

inline Engine::Options TestEngineOptions() {
    Engine::Options options;
    options.startSequencerThread = false;
    options.makePlugin = MakeTestPlugin;
    return options;
}

inline std::vector<EngineEvent> TakeEngineEvents() {
    std::vector<EngineEvent> events;
    EngineEvent event;
    while (EngineEventRing().pop(event))
        events.push_back(event);
    return events;
}

inline std::uint64_t Now() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}

// One stereo block buffer pair.
struct Block {
    explicit Block(int frames = 256) : left(std::size_t(frames)), right(std::size_t(frames)) {}
    std::vector<float*> outputs() { return {left.data(), right.data()}; }
    void render(Engine& engine, std::uint64_t time = 0) {
        engine.Render(time != 0 ? time : Now(), {}, outputs(), std::uint32_t(left.size()));
    }
    std::vector<float> left, right;
};

// Renders blocks on its own thread until destroyed, like the audio output; counts the blocks.
class AudioThread {
public:
    explicit AudioThread(Engine& engine, int frames = 256)
        : thread_([this, &engine, frames] {
              Block block(frames);
              while (!stop_.load()) {
                  block.render(engine);
                  blocks.fetch_add(1);
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          }) {}
    ~AudioThread() {
        stop_.store(true);
        thread_.join();
    }
    // Waits (generously) until `count` more blocks have been rendered; false on the deadline.
    bool WaitBlocks(long count) {
        const long target = blocks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocks.load() < target) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::atomic<long> blocks{0};

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vesk::bramel::testing
