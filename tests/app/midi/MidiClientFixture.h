// A connection manager over the loopback MIDI system, with its own notification centre (delivering at once),
// defaults in a temporary file, replies sent at once instead of from the main queue, a manual scheduler and
// an engine that records what reaches it.
#pragma once

#include "app/midi/MidiClient.h"
#include "platform/midi/LoopbackMidiServices.h"
#include "tests/app/midi/MidiCiTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>

class RecordingEngine : public MidiInputListener {
public:
    struct Message {
        std::uint32_t source;
        std::uint64_t time;
        std::vector<std::uint8_t> bytes;
    };
    void OnExternalMidi(std::uint32_t source, std::uint64_t time,
                        const std::vector<std::uint8_t>& bytes) override {
        messages.push_back({source, time, bytes});
    }
    void OnSourceRemoved(std::uint32_t source) override { removed.push_back(source); }
    std::vector<Message> messages;
    std::vector<std::uint32_t> removed;
};

class MidiClientFixture : public ::testing::Test {
protected:
    using Endpoint = orvane::platform::midi::Endpoint;
    using Bytes = std::vector<std::uint8_t>;

    MidiClientFixture()
        : notifications([](std::function<void()> task) { task(); }),
          defaults("test", directory / "defaults.plist") {
        observer = notifications.addObserver(
            "", [this](const orvane::platform::foundation::Notification& n) { posted.push_back(n); });
    }

    void makeClient() {
        MidiClientEnvironment environment;
        environment.services = &services;
        environment.notifications = &notifications;
        environment.defaults = &defaults;
        environment.postToMain = [](std::function<void()> task) { task(); };
        environment.scheduler = &scheduler;
        environment.shortVersion = "2.3.1";
        environment.midiCiApp = midiCiApp;
        client = std::make_unique<MidiClient>("Orvane", &engine, std::move(environment));
    }

    void play(Endpoint source, const Bytes& bytes, std::uint64_t time = 5) {
        services.Play(source, {{time, bytes}});
    }

    orvane::testing::TemporaryDirectory directory;
    orvane::platform::midi::LoopbackMidiServices services;
    orvane::platform::foundation::NotificationCenter notifications;
    orvane::platform::foundation::UserDefaults defaults;
    ManualScheduler scheduler;
    RecordingEngine engine;
    std::vector<orvane::platform::foundation::Notification> posted;
    orvane::platform::foundation::NotificationCenter::Token observer;
    MidiCiAppState* midiCiApp = nullptr; // what MIDI-CI reports, when set before makeClient
    std::unique_ptr<MidiClient> client;
};
