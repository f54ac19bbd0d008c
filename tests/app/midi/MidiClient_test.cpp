// The connection manager: connecting and forgetting endpoints, routing messages to the engine or to the
// MIDI-CI responder, sending, and the identity it announces.
#include "tests/app/midi/MidiClientFixture.h"

namespace {

using orvane::platform::midi::ObjectKind;
using orvane::platform::midi::SetupMessage;

// Exercises the connection manager over a loopback MIDI system: which endpoints it connects, where
// incoming messages go, and how outgoing ones are sent. Tests add endpoints to the loopback
// services, create the client with makeClient(), then play bytes into a source and look at the
// recording engine, the posted notifications or what a destination heard. Endpoints and settings
// that must be present at start-up are put in place before makeClient(). This constant is a
// complete 31-byte MIDI-CI Discovery, which the routing test also alters to reach the refusal
// paths.
const std::vector<std::uint8_t> kDiscovery = [] {
    std::vector<std::uint8_t> bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01, 0x11, 0x22, 0x33, 0x04, 0x7F,
                                    0x7F, 0x7F, 0x7F, 0x7D, 0,    0,    1,    0,    1,    0,    1,
                                    0,    0,    0,    0x08, 0,    8,    0,    0,    0xF7};
    return bytes;
}();

using MidiClientTest = MidiClientFixture;

// Follows the connections from start-up through repeated reports to hot-plugging, with the counts
// checked after each step.
TEST_F(MidiClientTest, SetUpConnectsEverySourceAndDestinationOnce) {
    const Endpoint keyboard = services.AddSource("Keys", "Synth", 0x77, false);
    // A source without a name must still be connected; it is announced under the fallback name
    // "MIDI".
    const Endpoint unnamed = services.AddSource(std::nullopt, std::nullopt, std::nullopt, false);
    const Endpoint daw = services.AddSource("Plarnet DAW Port", "Plarnet 61", std::nullopt, false);
    const Endpoint dawOut = services.AddDestination("Plarnet DAW Port", "Plarnet 61", nullptr, false);
    // Same device as the excluded port but another port name, so this one must be connected: the
    // exclusion does not cover the whole device.
    const Endpoint otherPort = services.AddSource("Plarnet MIDI", "Plarnet 61", std::nullopt, false);
    const Endpoint synth = services.AddDestination("Synth In", "Synth", nullptr, false);
    makeClient();
    ASSERT_TRUE(client->ClientCreated());
    EXPECT_EQ(client->InputCount(), 4u);  // virtual destination, keyboard, unnamed, other port
    EXPECT_EQ(client->OutputCount(), 1u); // the synth: never the excluded port nor our own destination
    ASSERT_NE(client->VirtualDestination(), 0u);
    EXPECT_EQ(
        services.StringProperty(client->VirtualDestination(), orvane::platform::midi::EndpointProperty::Name),
        "Orvane");
    std::vector<std::string> names;
    // Announcements cover real sources only. The virtual destination counts as an input but is not
    // among the names.
    for (const auto& n : posted) {
        if (n.name == BramelEventMIDIInputPortAdded) {
            names.push_back(*n.value<std::string>(BramelEventInfoMIDIPortName));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Keys", "MIDI", "Plarnet MIDI"}));
    EXPECT_EQ(*posted.front().value<std::uint32_t>(BramelEventInfoMIDIUniqueID), 0x77u);

    // The same source reported again by a set-up change and an object-added notification: still once.
    posted.clear();
    // Reports everything again by two routes, the services' own set-up change and direct calls for
    // single objects; neither may connect twice or post another announcement.
    services.NotifySetupChanged();
    client->HandleSetupNotification(SetupMessage::ObjectAdded, ObjectKind::Source, keyboard);
    client->HandleSetupNotification(SetupMessage::ObjectAdded, ObjectKind::Destination, synth);
    EXPECT_EQ(client->InputCount(), 4u);
    EXPECT_EQ(client->OutputCount(), 1u);
    EXPECT_TRUE(posted.empty());
    (void)unnamed, (void)daw, (void)dawOut, (void)otherPort;

    // Hot-plug: a new source and destination come and go.
    const Endpoint pads = services.AddSource("Pads", "Pads");
    const Endpoint module = services.AddDestination("Module", "Module");
    EXPECT_EQ(client->InputCount(), 5u);
    EXPECT_EQ(client->OutputCount(), 2u);
    // The id has to be read before the removal, because the endpoint cannot be asked afterwards.
    const std::uint32_t padsId = *services.UniqueId(pads);
    services.Remove(pads);
    services.Remove(module);
    EXPECT_EQ(client->InputCount(), 4u);
    EXPECT_EQ(client->OutputCount(), 1u);
    // The engine is told the unique id of the lost source, the same id its messages carry. The
    // removed destination is not reported to it.
    EXPECT_EQ(engine.removed, std::vector<std::uint32_t>{padsId});
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().name, BramelEventMIDIInputPortRemoved);
    EXPECT_EQ(*posted.back().value<std::string>(BramelEventInfoMIDIPortName), "Pads");
    // Three ports for four inputs: keyboard, unnamed source and other port have one each, and the
    // virtual destination needs none. The port opened for the pads has been closed again.
    EXPECT_EQ(services.OpenInputPorts(), 3u);
    EXPECT_EQ(services.OpenOutputPorts(), 1u);
}

TEST_F(MidiClientTest, ForeignInputTakesTheSourcesWayAndStays) {
    makeClient();
    const std::size_t inputs = client->InputCount();
    // The returned reader is called like a port's read callback, and its messages reach the engine
    // under the id given here.
    auto reader = client->AddForeignInput(0x4A4D);
    EXPECT_EQ(client->InputCount(), inputs + 1);
    // A message split over two deliveries, a stray data byte, then a whole one: parsed as a source's are.
    const std::uint8_t first[] = {0x90, 60};
    // 100 completes the note begun in the first delivery. 0x33 then has no status byte to belong
    // to and is dropped, and 0xB0 starts a new message.
    const std::uint8_t second[] = {100, 0x33, 0xB0, 64, 127};
    const orvane::platform::midi::Packet packets[] = {{7, first, sizeof first}};
    reader(packets, 1);
    const orvane::platform::midi::Packet more[] = {{9, second, sizeof second}};
    reader(more, 1);
    ASSERT_EQ(engine.messages.size(), 2u);
    EXPECT_EQ(engine.messages[0].source, 0x4A4Du);
    // The note keeps time 7 from the packet with its status byte, though its last byte came at
    // time 9.
    EXPECT_EQ(engine.messages[0].time, 7u);
    EXPECT_EQ(engine.messages[0].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(engine.messages[1].bytes, (Bytes{0xB0, 64, 127}));
    // It has no endpoint: a removal that names none leaves it (and every other input) in place.
    client->HandleSetupNotification(SetupMessage::ObjectRemoved, ObjectKind::Other, 0);
    // The removal carries endpoint 0, so matching inputs by endpoint alone would have removed this
    // one.
    EXPECT_EQ(client->InputCount(), inputs + 1);
    EXPECT_TRUE(engine.removed.empty());
}

TEST_F(MidiClientTest, FailuresLeaveAWorkingApp) {
    services.failClient = true;
    makeClient();
    EXPECT_FALSE(client->ClientCreated());
    // Without a MIDI client there is not even a virtual destination.
    EXPECT_EQ(client->InputCount(), 0u);
    // Destroys the first client before the second is made; makeClient() alone would construct the
    // new one while the old one still existed.
    client.reset();
    services.failClient = false;
    services.failPorts = true;
    const Endpoint keys = services.AddSource("Keys", "Synth", std::nullopt, false);
    makeClient();
    // Kept and announced, but inert.
    EXPECT_EQ(client->InputCount(), 2u);
    EXPECT_EQ(posted.back().name, BramelEventMIDIInputPortAdded);
    play(keys, {0x90, 0x3C, 0x64});
    EXPECT_TRUE(engine.messages.empty());
}

TEST_F(MidiClientTest, RoutesMidiCiOnlyOnceStartedAndAddressedToThePort) {
    const Endpoint keys = services.AddSource("Keys", "Synth", 0x55, false);
    // Declared before the client and captured by reference, so it must outlive the sends that fill
    // it.
    std::vector<std::vector<std::uint8_t>> heard;
    services.AddDestination(
        "Initiator", "Host", [&heard](const auto& sent) { heard.push_back(sent.bytes); }, false);
    makeClient();
    // Before the start the Discovery is a SysEx like any other.
    play(keys, kDiscovery, 42);
    // Until MIDI-CI runs, the engine gets the Discovery whole, with its source id and time.
    ASSERT_EQ(engine.messages.size(), 1u);
    EXPECT_EQ(engine.messages[0].bytes, kDiscovery);
    EXPECT_EQ(engine.messages[0].source, 0x55u);
    EXPECT_EQ(engine.messages[0].time, 42u);
    EXPECT_FALSE(client->MidiCiStarted());

    // The first program change starts MIDI-CI (and the setting, absent, is written as on).
    notifications.post(BramelEventMacroProgramChangedName);
    ASSERT_TRUE(client->MidiCiStarted());
    // The file held no value, so a true read back here was written by the client.
    EXPECT_TRUE(defaults.boolForKey("enable_midi_ci"));
    EXPECT_TRUE(defaults.boolForKey("enable_network_midi"));
    engine.messages.clear();
    play(keys, kDiscovery);
    EXPECT_TRUE(engine.messages.empty());
    // Once started, the responder takes the Discovery away from the engine and answers at once;
    // 0x71 in byte 4 is the reply to Discovery's 0x70.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].size(), 31u);
    EXPECT_EQ(heard[0][4], 0x71);

    // Device 05: dropped. Too short to name the MUIDs: dropped. General MIDI On: the engine's.
    std::vector<std::uint8_t> device5 = kDiscovery;
    // Byte 2 is the device id. 0x7F addresses the whole port, which is what the responder answers
    // to.
    device5[2] = 0x05;
    play(keys, device5);
    play(keys, {0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01, 0x11, 0xF7});
    // Also a universal SysEx, but with 0x09 where MIDI-CI has 0x0D, so it must not be swallowed.
    play(keys, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    play(keys, {0x90, 0x3C, 0x64});
    // Four messages were played and two arrived: General MIDI On and the note. The dropped ones
    // caused no reply either.
    ASSERT_EQ(engine.messages.size(), 2u);
    EXPECT_EQ(engine.messages[0].bytes, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(heard.size(), 1u);

    // Into the virtual destination, another program's note reaches the engine under its unique id.
    play(client->VirtualDestination(), {0x80, 0x3C, 0x00});
    EXPECT_EQ(engine.messages.back().source, *services.UniqueId(client->VirtualDestination()));

    // Suspension announces the MUID as invalid at once, synchronously.
    heard.clear();
    // The scheduler is not advanced before the check, so an announcement left to a timer would
    // fail it.
    client->SuspendMidiCi();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].size(), 19u);
    EXPECT_EQ(heard[0][4], 0x7E);
    // The invalidated MUID starts at byte 14, after six header bytes and the four-byte source and
    // destination MUIDs; with its own four bytes and 0xF7 that makes 19.
    EXPECT_EQ(MidiCi::ReadMuid(heard[0].data() + 14), client->DeviceManager()->Muid());
}

TEST_F(MidiClientTest, MidiCiSwitchedOffNeverStarts) {
    // Set before the client exists. Neither the program change nor a direct start may then
    // override the stored choice.
    defaults.setBool("enable_midi_ci", false);
    makeClient();
    notifications.post(BramelEventMacroProgramChangedName);
    client->StartMidiCi();
    EXPECT_FALSE(client->MidiCiStarted());
    client->SuspendMidiCi(); // nothing to announce
}

TEST_F(MidiClientTest, StartupAndNewDestinationsScheduleDiscovery) {
    std::vector<std::vector<std::uint8_t>> heard;
    services.AddDestination(
        "Initiator", "Host", [&heard](const auto& sent) { heard.push_back(sent.bytes); }, false);
    makeClient();
    client->StartMidiCi();
    // Discovery is left to the scheduler, so nothing needs to be heard until the clock has moved.
    scheduler.Advance(2'000'000'000);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0][4], 0x70);
    services.AddDestination("Late", "Host");
    EXPECT_EQ(client->OutputCount(), 2u);
    scheduler.Advance(4'000'000'000);
    // The first destination hears the second Discovery as well, since it goes to all outputs and
    // not just to the new one.
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(MidiClientTest, LongMessagesGoAsSysExRequests) {
    const Endpoint out = services.AddDestination("Synth In", "Synth", nullptr, false);
    makeClient();
    // 300 bytes must go as a SysEx request, while the 256-byte message below still goes as an
    // ordinary packet.
    std::vector<std::uint8_t> sysEx(300, 0x10);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    client->SendToAllOutputs(0, sysEx);
    std::vector<std::uint8_t> packet(256, 0x10);
    packet.front() = 0xF0;
    packet.back() = 0xF7;
    client->PostToAllOutputs(9, packet);
    // An empty message is ignored; the count of two below would otherwise be three.
    client->SendToAllOutputs(0, {});
    const auto sent = services.SentTo(out);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].asSysExRequest);
    EXPECT_EQ(sent[0].bytes, sysEx);
    EXPECT_FALSE(sent[1].asSysExRequest);
    EXPECT_EQ(sent[1].time, 9u);
    // A request that never completes is waited for a bounded time; a refused one is dropped.
    services.completeSysEx = false;
    // Returns although the completion never comes. The loopback still records this send, whereas
    // the refused one after it leaves no trace, so the total is three.
    client->SendToAllOutputs(0, sysEx);
    services.refuseSysEx = true;
    client->SendToAllOutputs(0, sysEx);
    EXPECT_EQ(services.SentTo(out).size(), 3u);
}

TEST_F(MidiClientTest, NetworkSettingIsWrittenAndReloaded) {
    makeClient();
    EXPECT_TRUE(client->NetworkMidiEnabled());
    // Changing the stored value does not reach the client by itself; it takes effect with the
    // reload. Setting it through the client works the other way and writes the store.
    defaults.setBool("enable_network_midi", false);
    client->ReloadNetworkMidiSetting();
    EXPECT_FALSE(client->NetworkMidiEnabled());
    client->SetNetworkMidiEnabled(true);
    EXPECT_TRUE(defaults.boolForKey("enable_network_midi"));
}

TEST(MidiClientIdentity, VersionNumbersAndIdentityBytes) {
    struct Case {
        std::string text;
        std::uint32_t version;
    };
    // The major number is shifted left by 14 and minor * 10 + patch is added: 2.3.1 gives 32768 +
    // 31 = 32799. An empty part counts as 0, and a suffix or fourth part is ignored. For 1.12.10
    // the sum would be 130, but the low part is held to 119. Anything too large becomes
    // 0x0FFFFFFF, the most that four seven-bit bytes hold.
    for (const Case& c : {Case{"2.3.1", 32799}, Case{"1.12.10", 16384 + 119}, Case{"3", 3u << 14},
                          Case{"1.2.3-beta", (1u << 14) + 23}, Case{"1..2", (1u << 14) + 2}, Case{"", 0},
                          Case{"99999.0.0", 0x0FFFFFFF}, Case{"1.2.3.4", (1u << 14) + 23},
                          Case{"99999999999999999999", 0x0FFFFFFF}}) {
        EXPECT_EQ(MidiClient::VersionNumber(c.text), c.version) << c.text;
    }
    // The version fills bytes 7 to 10 in groups of seven bits, lowest first: 32799 becomes 0x1F,
    // 0x00, 0x02, 0x00.
    const MidiCi::DeviceIdentity identity = MidiClient::BuildIdentity("2.3.1");
    const MidiCi::DeviceIdentity expected{0x7D, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x1F,
                                          0x00, 0x02, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00};
    EXPECT_EQ(identity, expected);
}

} // namespace
