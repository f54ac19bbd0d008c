// Test doubles for the MIDI-CI responder: a scheduler whose clock the test moves, and a connection manager
// that records what was sent.
#pragma once

#include "app/midi/ci/MidiCiProduct.h"
#include "app/midi/ci/MidiCiScheduler.h"

#include <map>
#include <vector>

class ManualScheduler : public MidiCiScheduler {
public:
    std::int64_t NowNanoseconds() const override { return now; }
    void After(std::int64_t delay, std::function<void()> task) override {
        tasks.emplace(now + delay, std::move(task));
    }
    // Moves the clock on, running every task that falls due, in order.
    void Advance(std::int64_t nanoseconds) {
        const std::int64_t end = now + nanoseconds;
        while (!tasks.empty() && tasks.begin()->first <= end) {
            now = tasks.begin()->first;
            auto task = std::move(tasks.begin()->second);
            tasks.erase(tasks.begin());
            task();
        }
        now = end;
    }
    std::int64_t now = 1'000'000'000'000;
    std::multimap<std::int64_t, std::function<void()>> tasks;
};

class RecordingConnections : public MidiCiConnectionManager {
public:
    struct Message {
        std::uint64_t time;
        MidiCi::Bytes bytes;
        bool posted;
    };
    void SendToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) override {
        sent.push_back({time, bytes, false});
    }
    void PostToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) override {
        sent.push_back({time, bytes, true});
    }
    std::vector<Message> sent;
};
