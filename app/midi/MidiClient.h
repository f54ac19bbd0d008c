// The app's single owner of the MIDI services: one client, the virtual destination "Orvane", every source
// connected and every destination opened as they come and go, each received message routed to the MIDI-CI
// responder or to the engine, MIDI-CI replies sent to every destination, and the responder's start,
// suspension and identity.
//
// Threads: construction, set-up, network switching and MIDI-CI start and suspension on the main thread;
// set-up notifications on the services' thread; messages on the receive thread. The input and output lists
// each have their own mutex; the send paths hold the output list's.
#pragma once

#include "app/midi/MidiInputConnection.h"
#include "app/midi/MidiInputListener.h"
#include "app/midi/MidiOutputConnection.h"
#include "app/midi/ci/MIDI_CI_DeviceManager.h"
#include "app/midi/ci/MIDI_CI_OrvaneProduct.h"
#include "app/midi/ci/MIDI_CI_SubscriptionDeviceManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/MidiServices.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern const char* const BramelEventMIDIInputPortAdded;
extern const char* const BramelEventMIDIInputPortRemoved;
extern const char* const BramelEventInfoMIDIUniqueID;
extern const char* const BramelEventInfoMIDIPortName;
extern const char* const BramelEventMacroProgramChangedName;

// What the manager is built on; every member has a default for the running app.
struct MidiClientEnvironment {
    orvane::platform::midi::MidiServices* services = nullptr;                  // required
    orvane::platform::foundation::NotificationCenter* notifications = nullptr; // the default centre
    orvane::platform::foundation::UserDefaults* defaults = nullptr;            // the standard defaults
    std::function<void(std::function<void()>)> postToMain;                     // the main queue
    MidiCiScheduler* scheduler = nullptr;                                      // a timer thread of its own
    MIDI_CI_DeviceManager::RandomSource random;                                // /dev/urandom
    std::string bundleName = "Orvane";
    std::string displayName = "Orvane";
    std::string shortVersion;            // the build's version
    MidiCiAppState* midiCiApp = nullptr; // what MIDI-CI reports; none
};

class MidiClient : public MidiMessageSink, public MidiCiConnectionManager {
public:
    static constexpr std::uint8_t kManufacturerId[3] = {0x7D, 0x00, 0x00}; // non-commercial
    static constexpr std::uint16_t kDeviceFamily = 0x0001;
    static constexpr std::uint16_t kFamilyModel = 0x0001;
    static constexpr std::uint8_t kCapabilityCategory = 0x08; // property exchange
    static constexpr std::uint32_t kMaxReceivableSysEx = 1024;

    // The process-wide manager (ALSA sequencer, or no devices when it cannot be opened); `midiCiApp`
    // (what MIDI-CI reports) is taken from the first call.
    static MidiClient& GetInstance(MidiInputListener* listener, MidiCiAppState* midiCiApp = nullptr);

    MidiClient(const std::string& name, MidiInputListener* listener, MidiClientEnvironment environment);
    ~MidiClient() override;
    MidiClient(const MidiClient&) = delete;
    MidiClient& operator=(const MidiClient&) = delete;

    void StartMidiCi();
    void SuspendMidiCi();
    void SetNetworkMidiEnabled(bool on);
    void ReloadNetworkMidiSetting();
    bool ReadNetworkMidiSetting();
    bool ReadMidiCiSetting();

    void AddSource(orvane::platform::midi::Endpoint endpoint);
    void AddDestination(orvane::platform::midi::Endpoint endpoint);
    void RemoveSource(orvane::platform::midi::Endpoint endpoint);
    void RemoveDestination(orvane::platform::midi::Endpoint endpoint);
    bool IsExcludedEndpoint(orvane::platform::midi::Endpoint endpoint) const;
    // An input of another MIDI system (a JACK MIDI port) whose messages take the same way as a source's,
    // under `uniqueId`. The reader it returns parses that input's bytes; call it from one thread only, and
    // not after the manager is gone.
    orvane::platform::midi::ReadCallback AddForeignInput(std::uint32_t uniqueId);
    // An output of another MIDI system (a JACK MIDI port): MIDI-CI replies go there too, as to every
    // destination. `send` is called with the output list's lock held; it must not block.
    using ForeignOutput = std::function<void(std::uint64_t time, const std::vector<std::uint8_t>& bytes)>;
    void AddForeignOutput(ForeignOutput send);
    void HandleSetupNotification(orvane::platform::midi::SetupMessage message,
                                 orvane::platform::midi::ObjectKind kind,
                                 orvane::platform::midi::Endpoint endpoint);

    void HandleMessage(MidiInputConnection& connection, std::uint32_t uniqueId, std::uint64_t time,
                       const std::vector<std::uint8_t>& bytes) override;
    void SendToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) override;
    void PostToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) override;

    // Version text "a.b.c" as the identity carries it: a << 14 + min(b, 11) × 10 + min(c, 9).
    static std::uint32_t VersionNumber(const std::string& text);
    static MidiCi::DeviceIdentity BuildIdentity(const std::string& versionText);
    MidiCiDeviceDescription BuildDescription() const;

    bool ClientCreated() const { return m_clientCreated; }
    // The MIDI service the client runs on (the ALSA sequencer, or the in-process loopback without one).
    const orvane::platform::midi::MidiServices& Services() const { return m_services; }
    bool MidiCiStarted() const { return m_midiCiStarted.load(std::memory_order_acquire); }
    bool NetworkMidiEnabled() const { return m_networkMidi.load(); }
    MIDI_CI_DeviceManager* DeviceManager() const { return m_deviceManager.get(); }
    MIDI_CI_OrvaneProduct* Product() const { return m_product.get(); }
    MIDI_CI_SubscriptionDeviceManager* SubscriptionManager() const { return m_subscriptions.get(); }
    std::size_t InputCount() const;
    std::size_t OutputCount() const;
    orvane::platform::midi::Endpoint VirtualDestination() const;

private:
    void Setup_(const std::string& name);
    orvane::platform::midi::ReadCallback ReaderFor_(MidiInputConnection* connection);
    std::string DisplayName_(orvane::platform::midi::Endpoint endpoint) const;
    void PostPortNotification_(const char* name, std::uint32_t uniqueId, const std::string& portName);

    MidiInputListener* m_listener;
    MidiClientEnvironment m_environment;
    orvane::platform::midi::MidiServices& m_services;
    orvane::platform::foundation::NotificationCenter& m_notifications;
    orvane::platform::foundation::UserDefaults& m_defaults;
    bool m_clientCreated = false;
    mutable std::mutex m_inputMutex;
    std::vector<std::unique_ptr<MidiInputConnection>> m_inputs;
    mutable std::mutex m_outputMutex;
    std::vector<std::unique_ptr<MidiOutputConnection>> m_outputs;
    std::vector<ForeignOutput> m_foreignOutputs;
    // Held while a MIDI-CI message is handled: inputs of several threads (the services' and a JACK
    // input's) reach the one device manager one at a time.
    std::mutex m_dispatchMutex;
    std::atomic<bool> m_networkMidi{true};
    std::atomic<bool> m_midiCiStarted{false};
    MidiInputConnection* m_virtualDestination = nullptr;
    std::mutex m_startMutex;
    std::unique_ptr<MIDI_CI_OrvaneProduct> m_product;
    std::unique_ptr<MIDI_CI_DeviceManager> m_deviceManager;
    // Declared after the product and the device manager, which it reaches, so that it goes first.
    std::unique_ptr<MIDI_CI_SubscriptionDeviceManager> m_subscriptions;
    // Declared after the device manager so that its timers stop first.
    std::unique_ptr<MidiCiThreadScheduler> m_ownScheduler;
    orvane::platform::foundation::NotificationCenter::Token m_startTrigger = 0;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
