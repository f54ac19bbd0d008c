/*
 * Connects the app to the system's MIDI ports and answers MIDI-CI requests arriving on them. Setup
 * notifications add and remove connections; received messages go either to the listener or, once
 * MIDI-CI runs, to the device manager, whose replies are posted to the main queue and sent to the
 * outputs. Inputs and outputs each have their own mutex, while a shared alive flag stops posted
 * tasks from touching a destroyed client. MIDI-CI is built on the first macro program change if
 * its setting allows, and needs the connections made at construction to reach other devices.
 */
#include "app/midi/MidiClient.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/midi/LoopbackMidiServices.h"

#include <algorithm>

#ifndef ORVANE_VERSION_TEXT
#define ORVANE_VERSION_TEXT "0.0.0"
#endif

const char* const BramelEventMIDIInputPortAdded = "BramelEventMIDIInputPortAdded";
const char* const BramelEventMIDIInputPortRemoved = "BramelEventMIDIInputPortRemoved";
const char* const BramelEventInfoMIDIUniqueID = "BramelEventInfoMIDIUniqueID";
const char* const BramelEventInfoMIDIPortName = "BramelEventInfoMIDIPortName";
const char* const BramelEventMacroProgramChangedName = "BramelEventMacroProgramChanged";

using orvane::platform::midi::Endpoint;
using orvane::platform::midi::EndpointProperty;
using orvane::platform::midi::ObjectKind;
using orvane::platform::midi::SetupMessage;

namespace {

constexpr const char* kNetworkMidiKey = "enable_network_midi";
constexpr const char* kMidiCiKey = "enable_midi_ci";
constexpr const char* kDefaultPortName = "MIDI";
// One byte F0, five bytes from 7E to the version, then two MUIDs of four bytes each: 1 + 5 + 8 =
// 14.
constexpr std::size_t kMidiCiMinimumMessage = 14; // F0 up to and including the destination MUID

// A setting that was never stored counts as on and is written back as true, so later reads find an
// explicit value. A stored false is kept.
bool ReadSettingWritingYes(orvane::platform::foundation::UserDefaults& defaults, const char* key) {
    if (!defaults.objectForKey(key).has_value()) {
        defaults.setBool(key, true);
        return true;
    }
    return defaults.boolForKey(key);
}

} // namespace

// The arguments count only in the first call, which builds the client; later calls return the same
// client and ignore theirs. Initialisation of a local static is thread-safe, so simultaneous first
// calls still build one.
MidiClient& MidiClient::GetInstance(MidiInputListener* listener, MidiCiAppState* midiCiApp) {
    static MidiClient* instance = [listener, midiCiApp] {
        static std::unique_ptr<orvane::platform::midi::MidiServices> services =
            orvane::platform::midi::MakeAlsaMidiServices();
        // Without ALSA services the client works on loopback services, so the constructor always
        // has an object to dereference.
        if (!services) {
            services = std::make_unique<orvane::platform::midi::LoopbackMidiServices>();
        }
        MidiClientEnvironment environment;
        environment.services = services.get();
        environment.midiCiApp = midiCiApp;
        return new MidiClient("Orvane", listener, std::move(environment)); // lives for the run
    }();
    return *instance;
}

// The environment must name its services, since the pointer is dereferenced here without a test.
// Notifications, defaults, the main-queue poster and the version text fall back to the app-wide
// ones when left out.
MidiClient::MidiClient(const std::string& name, MidiInputListener* listener,
                       MidiClientEnvironment environment)
    : m_listener(listener), m_environment(std::move(environment)), m_services(*m_environment.services),
      m_notifications(m_environment.notifications != nullptr
                          ? *m_environment.notifications
                          : orvane::platform::foundation::NotificationCenter::defaultCenter()),
      m_defaults(m_environment.defaults != nullptr ? *m_environment.defaults
                                                   : orvane::platform::foundation::UserDefaults::standard()) {
    if (!m_environment.postToMain) {
        m_environment.postToMain = [](std::function<void()> task) {
            orvane::platform::dispatch::DispatchQueue::main().async(std::move(task));
        };
    }
    if (m_environment.shortVersion.empty()) {
        m_environment.shortVersion = ORVANE_VERSION_TEXT;
    }
    // Ports are set up only if the client could be created. The MIDI-CI trigger below is installed
    // either way.
    if (m_services.CreateClient(name, [this](SetupMessage message, ObjectKind kind, Endpoint endpoint) {
            HandleSetupNotification(message, kind, endpoint);
        })) {
        m_clientCreated = true;
        Setup_(name);
    }
    // MIDI-CI starts once the first program has reached an instrument.
    m_startTrigger =
        m_notifications.addObserver(BramelEventMacroProgramChangedName, [this, alive = m_alive](const auto&) {
            // The flag is captured by value, so it can be read even after the client is gone;
            // nothing of the client may be touched before this test.
            if (!alive->load()) {
                return;
            }
            // The observer works once: it removes itself and clears its id before starting, so
            // further program changes do nothing and the destructor does not remove it a second
            // time.
            if (m_startTrigger != 0) {
                m_notifications.removeObserver(m_startTrigger);
                m_startTrigger = 0;
                StartMidiCi();
            }
        });
}

MidiClient::~MidiClient() {
    // Comes first, so that sends already posted to the main queue find the flag cleared and return
    // without using the members torn down below.
    m_alive->store(false);
    if (m_startTrigger != 0) {
        m_notifications.removeObserver(m_startTrigger);
    }
    m_ownScheduler.reset(); // timers end before the device manager goes
    {
        std::lock_guard lock(m_outputMutex);
        m_outputs.clear();
    }
    std::lock_guard lock(m_inputMutex);
    for (auto& connection : m_inputs) {
        if (connection->hasPort) {
            m_services.DisconnectSource(connection->port, connection->endpoint);
            m_services.DisposePort(connection->port);
        }
        // Only the virtual destination made in Setup_ is owned. Endpoints of other devices are
        // merely disconnected, never disposed.
        if (connection->ownsEndpoint) {
            m_services.DisposeEndpoint(connection->endpoint);
        }
    }
    m_inputs.clear();
    // Nothing is received any more, and its "end" messages are dropped: nothing is sent either.
    m_subscriptions.reset();
}

// The callback keeps a raw pointer to the connection. This holds because the connections live
// behind unique_ptr: growth of m_inputs moves the pointers, not the objects.
orvane::platform::midi::ReadCallback MidiClient::ReaderFor_(MidiInputConnection* connection) {
    return [this, connection](const orvane::platform::midi::Packet* packets, std::size_t count) {
        connection->ReadProc(packets, count, m_services.HostTimeNow());
    };
}

// The virtual destination is registered before the scan, because AddDestination compares against
// it to keep the client from sending to itself. The network setting is also read first, since both
// Add methods consult it.
void MidiClient::Setup_(const std::string& name) {
    auto virtualDestination = std::make_unique<MidiInputConnection>(this, true);
    virtualDestination->endpoint =
        m_services.CreateVirtualDestination(name, ReaderFor_(virtualDestination.get()));
    if (virtualDestination->endpoint != 0) {
        virtualDestination->ownsEndpoint = true;
        virtualDestination->uniqueId = m_services.UniqueId(virtualDestination->endpoint).value_or(0);
    }
    {
        std::lock_guard lock(m_inputMutex);
        m_virtualDestination = virtualDestination.get();
        m_inputs.push_back(std::move(virtualDestination));
    }
    m_networkMidi = ReadNetworkMidiSetting();
    for (Endpoint source : m_services.Sources()) {
        AddSource(source);
    }
    for (Endpoint destination : m_services.Destinations()) {
        AddDestination(destination);
    }
    // Runs after the scan to bring the session's endpoints in line with the setting. Those the
    // scan already added are recognised as duplicates.
    SetNetworkMidiEnabled(m_networkMidi);
}

bool MidiClient::ReadNetworkMidiSetting() {
    return ReadSettingWritingYes(m_defaults, kNetworkMidiKey);
}

bool MidiClient::ReadMidiCiSetting() {
    return ReadSettingWritingYes(m_defaults, kMidiCiKey);
}

void MidiClient::SetNetworkMidiEnabled(bool on) {
    // Must change before the calls below: AddSource and AddDestination refuse the session's
    // endpoints while this is false.
    m_networkMidi = on;
    m_defaults.setBool(kNetworkMidiKey, on);
    // No network session here: both of its endpoints are none, and nothing is added or removed.
    const Endpoint source = m_services.NetworkSessionSource();
    const Endpoint destination = m_services.NetworkSessionDestination();
    if (source != 0) {
        on ? AddSource(source) : RemoveSource(source);
    }
    if (destination != 0) {
        on ? AddDestination(destination) : RemoveDestination(destination);
    }
}

void MidiClient::ReloadNetworkMidiSetting() {
    const bool setting = ReadNetworkMidiSetting();
    // An unchanged setting is left alone, so the session's endpoints are not added or removed
    // again.
    if (setting != m_networkMidi) {
        SetNetworkMidiEnabled(setting);
    }
}

// Both texts must match, the model's and the name's. An endpoint lacking either property is not
// excluded.
bool MidiClient::IsExcludedEndpoint(Endpoint endpoint) const {
    const auto name = m_services.StringProperty(endpoint, EndpointProperty::Name);
    const auto model = m_services.StringProperty(endpoint, EndpointProperty::Model);
    return name && model && model->find("Plarnet") != std::string::npos &&
           name->find("DAW") != std::string::npos;
}

std::string MidiClient::DisplayName_(Endpoint endpoint) const {
    auto name = m_services.StringProperty(endpoint, EndpointProperty::DisplayName);
    return name && !name->empty() ? *name : kDefaultPortName;
}

// Observers must read the values back with exactly these types, std::uint32_t for the ID and
// std::string for the name, or the any_cast fails.
void MidiClient::PostPortNotification_(const char* name, std::uint32_t uniqueId,
                                       const std::string& portName) {
    m_notifications.post(name, nullptr,
                         {{BramelEventInfoMIDIUniqueID, std::any(uniqueId)},
                          {BramelEventInfoMIDIPortName, std::any(portName)}});
}

// Checks for a duplicate, makes the port without holding the lock, then checks again before
// inserting. Calling it repeatedly for one endpoint is therefore harmless, which the setup
// notifications rely on.
void MidiClient::AddSource(Endpoint endpoint) {
    if (endpoint == 0 || (!m_networkMidi && endpoint == m_services.NetworkSessionSource()) ||
        IsExcludedEndpoint(endpoint)) {
        return;
    }
    {
        std::lock_guard lock(m_inputMutex);
        if (std::any_of(m_inputs.begin(), m_inputs.end(),
                        [endpoint](const auto& c) { return c->endpoint == endpoint; })) {
            return;
        }
    }
    auto connection = std::make_unique<MidiInputConnection>(this, false);
    connection->endpoint = endpoint;
    connection->port = m_services.CreateInputPort("Input", ReaderFor_(connection.get()));
    // A connection whose port could not be made is still listed, so a later call for the same
    // endpoint returns early as a duplicate.
    if (connection->port != 0) {
        connection->hasPort = true;
        connection->uniqueId = m_services.UniqueId(endpoint).value_or(0);
        m_services.ConnectSource(connection->port, endpoint);
    }
    // Copied now because the connection is moved into the list before the notification is posted.
    const std::uint32_t uniqueId = connection->uniqueId;
    {
        std::lock_guard lock(m_inputMutex);
        // Another thread may have added it while the port was made: keep the first.
        if (std::any_of(m_inputs.begin(), m_inputs.end(),
                        [endpoint](const auto& c) { return c->endpoint == endpoint; })) {
            if (connection->hasPort) {
                m_services.DisconnectSource(connection->port, endpoint);
                m_services.DisposePort(connection->port);
            }
            return;
        }
        m_inputs.push_back(std::move(connection));
    }
    // Posted after the lock is released, so an observer may call back into methods that take it,
    // such as InputCount.
    PostPortNotification_(BramelEventMIDIInputPortAdded, uniqueId, DisplayName_(endpoint));
}

// Adds an input that has no system port: the caller delivers the packets itself through the
// returned callback. That callback points at the client and the connection, so it must not be
// called once the client is destroyed. No port notification is posted.
orvane::platform::midi::ReadCallback MidiClient::AddForeignInput(std::uint32_t uniqueId) {
    auto connection = std::make_unique<MidiInputConnection>(this, false);
    connection->uniqueId = uniqueId;
    auto reader = ReaderFor_(connection.get());
    std::lock_guard lock(m_inputMutex);
    m_inputs.push_back(std::move(connection));
    return reader;
}

void MidiClient::AddDestination(Endpoint endpoint) {
    if (endpoint == 0 || (!m_networkMidi && endpoint == m_services.NetworkSessionDestination()) ||
        IsExcludedEndpoint(endpoint) || endpoint == VirtualDestination()) {
        return;
    }
    // Call only with m_outputMutex held. An output without a port does not count as present.
    auto exists = [this, endpoint] {
        return std::any_of(m_outputs.begin(), m_outputs.end(),
                           [endpoint](const auto& c) { return c->hasPort && c->destination == endpoint; });
    };
    {
        std::lock_guard lock(m_outputMutex);
        if (exists()) {
            return;
        }
    }
    // Built outside the lock, hence the second check: if another thread added the same destination
    // meanwhile, this connection is discarded on return.
    auto connection = std::make_unique<MidiOutputConnection>(m_services, endpoint);
    {
        std::lock_guard lock(m_outputMutex);
        if (exists()) {
            return;
        }
        m_outputs.push_back(std::move(connection));
    }
    // A new output may lead to a device that earlier discovery could not reach. Before MIDI-CI has
    // started there is nothing to repeat, as its start runs discovery anyway.
    if (MidiCiStarted() && m_deviceManager) {
        m_deviceManager->StartDelayedRediscovery();
    }
}

void MidiClient::RemoveSource(Endpoint endpoint) {
    if (endpoint == 0) {
        return; // foreign inputs have no endpoint and are never removed
    }
    // Names and IDs are collected under the lock and announced after it, when the connections
    // themselves are already gone.
    std::vector<std::pair<std::uint32_t, std::string>> removed;
    {
        std::lock_guard lock(m_inputMutex);
        for (auto it = m_inputs.begin(); it != m_inputs.end();) {
            MidiInputConnection& connection = **it;
            if (connection.endpoint != endpoint) {
                ++it;
                continue;
            }
            // Runs with m_inputMutex held and before the port is closed, so the listener must not
            // wait for a thread that needs this lock.
            if (m_listener != nullptr) {
                m_listener->OnSourceRemoved(connection.uniqueId);
            }
            // Cleared before the erase below frees the object; VirtualDestination then returns 0
            // instead of following a dangling pointer.
            if (&connection == m_virtualDestination) {
                m_virtualDestination = nullptr;
            }
            // The virtual destination was never announced as an added port, so its removal is not
            // announced either.
            const bool isSource = !connection.isVirtual;
            if (isSource) {
                removed.emplace_back(connection.uniqueId, DisplayName_(endpoint));
            }
            if (connection.hasPort) {
                m_services.DisconnectSource(connection.port, endpoint);
                m_services.DisposePort(connection.port);
            }
            if (connection.ownsEndpoint) {
                m_services.DisposeEndpoint(endpoint);
            }
            it = m_inputs.erase(it);
        }
    }
    for (const auto& [uniqueId, name] : removed) {
        PostPortNotification_(BramelEventMIDIInputPortRemoved, uniqueId, name);
    }
}

void MidiClient::RemoveDestination(Endpoint endpoint) {
    std::lock_guard lock(m_outputMutex);
    std::erase_if(m_outputs, [endpoint](const auto& c) { return c->hasPort && c->destination == endpoint; });
}

void MidiClient::HandleSetupNotification(SetupMessage message, ObjectKind kind, Endpoint endpoint) {
    switch (message) {
    case SetupMessage::SetupChanged:
        // This message only adds what is new; the Add methods skip endpoints already connected.
        // Removal comes through ObjectRemoved.
        for (Endpoint source : m_services.Sources()) {
            AddSource(source);
        }
        for (Endpoint destination : m_services.Destinations()) {
            AddDestination(destination);
        }
        break;
    case SetupMessage::ObjectAdded:
        if (kind == ObjectKind::Source) {
            AddSource(endpoint);
        } else if (kind == ObjectKind::Destination) {
            AddDestination(endpoint);
        }
        break;
    case SetupMessage::ObjectRemoved:
        // A back end that can no longer tell the kind of a vanished endpoint reports it as Other.
        if (kind == ObjectKind::Source || kind == ObjectKind::Other) {
            RemoveSource(endpoint);
        }
        if (kind == ObjectKind::Destination || kind == ObjectKind::Other) {
            RemoveDestination(endpoint);
        }
        break;
    }
}

std::size_t MidiClient::InputCount() const {
    std::lock_guard lock(m_inputMutex);
    return m_inputs.size();
}

std::size_t MidiClient::OutputCount() const {
    std::lock_guard lock(m_outputMutex);
    return m_outputs.size();
}

Endpoint MidiClient::VirtualDestination() const {
    std::lock_guard lock(m_inputMutex);
    return m_virtualDestination != nullptr ? m_virtualDestination->endpoint : 0;
}

void MidiClient::HandleMessage(MidiInputConnection&, std::uint32_t uniqueId, std::uint64_t time,
                               const std::vector<std::uint8_t>& bytes) {
    // Matches F0 7E, any device byte, then 0D, with at least one byte after it. Until MIDI-CI has
    // started, such messages go to the listener like any other; afterwards they never do, even
    // when dropped.
    const bool isMidiCi = bytes.size() >= 5 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x0D;
    if (isMidiCi && MidiCiStarted()) {
        // Device 7F only, and long enough to name both MUIDs; anything else is dropped.
        if (bytes[2] != 0x7F || bytes.size() < kMidiCiMinimumMessage || !m_deviceManager) {
            return;
        }
        // Inputs may deliver on different threads; the lock lets one message at a time into the
        // device manager.
        std::lock_guard dispatch(m_dispatchMutex);
        // The leading F0 is left off, so the shortest accepted message of 14 bytes arrives as 13,
        // starting with 7E.
        for (const vesk::morv::MidiMessage& reply :
             m_deviceManager->HandleMessage(bytes.data() + 1, bytes.size() - 1, *this)) {
            PostToAllOutputs(reply.timeStamp, MidiCi::BytesOf(reply));
        }
        return;
    }
    if (m_listener != nullptr) {
        m_listener->OnExternalMidi(uniqueId, time, bytes);
    }
}

void MidiClient::SendToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) {
    // Held for the whole round, so an output cannot be removed while it is sending. Foreign
    // outputs are called under it too.
    std::lock_guard lock(m_outputMutex);
    for (auto& output : m_outputs) {
        output->Send(time, bytes);
    }
    for (const ForeignOutput& send : m_foreignOutputs) {
        send(time, bytes);
    }
}

void MidiClient::AddForeignOutput(ForeignOutput send) {
    // An empty function would throw std::bad_function_call at the next send.
    if (!send)
        return;
    std::lock_guard lock(m_outputMutex);
    m_foreignOutputs.push_back(std::move(send));
}

void MidiClient::PostToAllOutputs(std::uint64_t time, const MidiCi::Bytes& bytes) {
    // The bytes are copied because the caller's buffer may be gone by the time the task runs.
    m_environment.postToMain([this, alive = m_alive, time, copy = bytes] {
        if (alive->load()) {
            SendToAllOutputs(time, copy);
        }
    });
}

// Packs a version text into 28 bits, with the first number from bit 14 up and the other two in the
// low seven bits. "2.3.4" gives 2 * 16384 + 3 * 10 + 4 = 32802. Reading stops at the first
// character that is neither digit nor dot, so "2.3b4" counts as 2.3.0, and an empty text gives 0.
std::uint32_t MidiClient::VersionNumber(const std::string& text) {
    std::vector<std::uint64_t> numbers;
    std::string current;
    auto finish = [&] {
        std::uint64_t value = 0;
        for (char c : current) {
            // Capped at each digit, so a very long number cannot overflow the 64-bit value.
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 0xFFFFFFFFull);
        }
        numbers.push_back(value);
        current.clear();
    };
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            current.push_back(c);
        } else if (c == '.') {
            finish();
        } else {
            break;
        }
    }
    // The last number has no dot after it and is still waiting in `current`.
    finish();
    // Missing numbers become 0 and a fourth or later one is cut off: "2" reads as 2.0.0.
    numbers.resize(3, 0);
    // The caps keep the low part at 11 * 10 + 9 = 119 or less, within seven bits. The price is
    // that "1.12.10" and "1.11.9" both give 16503.
    const std::uint64_t version = (numbers[0] << 14) + std::min<std::uint64_t>(numbers[1], 11) * 10 +
                                  std::min<std::uint64_t>(numbers[2], 9);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(version, 0x0FFFFFFF));
}

// Values wider than seven bits are split into 7-bit bytes, lowest first, because SysEx data bytes
// must stay below 80 hex. Version "2.3.4", packed as 32802, becomes 34, 0, 2, 0.
MidiCi::DeviceIdentity MidiClient::BuildIdentity(const std::string& versionText) {
    const std::uint32_t version = VersionNumber(versionText);
    return MidiCi::DeviceIdentity{kManufacturerId[0],
                                  kManufacturerId[1],
                                  kManufacturerId[2],
                                  static_cast<std::uint8_t>(kDeviceFamily & 0x7F),
                                  static_cast<std::uint8_t>((kDeviceFamily >> 7) & 0x7F),
                                  static_cast<std::uint8_t>(kFamilyModel & 0x7F),
                                  static_cast<std::uint8_t>((kFamilyModel >> 7) & 0x7F),
                                  static_cast<std::uint8_t>(version & 0x7F),
                                  static_cast<std::uint8_t>((version >> 7) & 0x7F),
                                  static_cast<std::uint8_t>((version >> 14) & 0x7F),
                                  static_cast<std::uint8_t>((version >> 21) & 0x7F),
                                  kCapabilityCategory,
                                  static_cast<std::uint8_t>(kMaxReceivableSysEx & 0x7F),
                                  static_cast<std::uint8_t>((kMaxReceivableSysEx >> 7) & 0x7F),
                                  static_cast<std::uint8_t>((kMaxReceivableSysEx >> 14) & 0x7F),
                                  static_cast<std::uint8_t>((kMaxReceivableSysEx >> 21) & 0x7F)};
}

MidiCiDeviceDescription MidiClient::BuildDescription() const {
    MidiCiDeviceDescription description;
    description.numSimultaneousPropertyExchangeRequests = 1;
    description.standardResources = {"DeviceInfo", "ChannelList", "ProgramList", "JSONSchema"};
    description.manufacturerResources = {{"X-ParameterList", "Parameter List", "parameterListSchema"},
                                         {"X-ProgramEdit", "Program Edit", "programEditSchema"}};
    description.manufacturer = m_environment.bundleName;
    description.family = "VESK " + m_environment.bundleName;
    description.model = m_environment.displayName;
    // The text goes out as it stands here, while BuildIdentity sends the packed number.
    description.version = m_environment.shortVersion;
    return description;
}

// The parts are built once, but discovery is started on each call that finds the setting on. With
// the setting off nothing is built, and as the trigger has already removed itself, a later start
// needs a direct call.
void MidiClient::StartMidiCi() {
    if (!ReadMidiCiSetting()) {
        return;
    }
    std::lock_guard lock(m_startMutex);
    if (!m_midiCiStarted.load(std::memory_order_acquire)) {
        MidiCiScheduler* scheduler = m_environment.scheduler;
        if (scheduler == nullptr) {
            m_ownScheduler = std::make_unique<MidiCiThreadScheduler>();
            scheduler = m_ownScheduler.get();
        }
        m_product = std::make_unique<MIDI_CI_OrvaneProduct>(m_environment.midiCiApp);
        m_deviceManager = std::make_unique<MIDI_CI_DeviceManager>(*this, *scheduler, m_environment.random);
        m_deviceManager->SetDescription(BuildDescription());
        m_deviceManager->SetIdentity(BuildIdentity(m_environment.shortVersion));
        // The MUID is asked for through the function each time rather than copied, so a changed
        // one is picked up. The raw manager pointer requires the subscriptions to go before the
        // device manager.
        m_subscriptions = std::make_unique<MIDI_CI_SubscriptionDeviceManager>(
            *this, [manager = m_deviceManager.get()] { return manager->Muid(); }, *m_product, *scheduler,
            m_notifications);
        m_product->RegisterResources();
        m_deviceManager->SetProduct(m_product.get());
        // Set last with release order, so a thread that reads true with acquire order also sees
        // the finished device manager and product.
        m_midiCiStarted.store(true, std::memory_order_release);
    }
    m_deviceManager->StartStartupDiscovery();
}

// Does nothing if MIDI-CI was never started. The manager and the started flag stay, so a later
// StartMidiCi only runs discovery again.
void MidiClient::SuspendMidiCi() {
    if (m_deviceManager) {
        m_deviceManager->SendInvalidateMuid();
    }
}
