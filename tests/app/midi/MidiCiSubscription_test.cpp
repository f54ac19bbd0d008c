// Property-exchange subscriptions: "start" and "end" through the dispatcher, and the "notify" and
// "partial" messages the app's notifications cause.
#include "tests/app/midi/MidiCiProductTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace orvane::testsupport;

// Drives property subscriptions from both ends and checks what leaves the app. Tests build a
// SubscriptionRig, send start and end requests under one of two initiator MUIDs, post app
// notifications, and compare the messages that take() drains from the recording connections. Time
// passes only when a test advances the rig's scheduler, so the mute window after a program change
// is exact. Because take() empties the record, each comparison covers just what was sent since the
// previous one, and an unexpected extra message fails it.
constexpr std::uint32_t kFirst = 0x0111111;
constexpr std::uint32_t kSecond = 0x0222222;
// One millisecond in the scheduler's unit, nanoseconds: 499 times this moves the clock 0.499 s.
constexpr std::int64_t kSubscriptionMs = 1'000'000;

// One Subscription message the app sent.
struct Sent {
    // The destination MUID, which shows which initiator a message was meant for; the recording
    // itself only knows that it went to all outputs.
    std::uint32_t to;
    std::string header;
    // Empty for notify and end messages, which consist of a header alone; partial messages carry
    // their changed value here.
    std::string data;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// Builds the exact header text, key order included, since the tests compare headers as strings and
// not as parsed JSON.
std::string notifyHeader(const std::string& id) {
    return "{\"command\":\"notify\",\"subscribeId\":\"" + id + "\"}";
}

// Sets up an app whose layer 0 has a piano with knobs and whose snapshot already knows it. The
// order matters: the knob layer and instrument must exist before the snapshot is refreshed, and
// the snapshot before the parameter changes are collected.
struct SubscriptionRig : ProductRig {
    SubscriptionRig() {
        knobs = &app.addKnobLayer(0, BramelInstrumentAPiano, pianoKnobs());
        app.setInstrument(0, BramelInstrumentAPiano);
        product.RefreshSnapshot();
        // The knob layers exist before MIDI-CI starts in the app: the parameter cache starts with them.
        std::vector<MidiCiSubscriptionUpdate> updates;
        // The collected updates are thrown away on purpose. Without this call the knobs' initial
        // values could show up as changes in the first partial messages a test reads.
        product.ParameterModel()->CollectChanges(updates);
    }
    // The Subscription messages posted since the last call; every one checked for its frame and JSON.
    std::vector<Sent> take() {
        std::vector<Sent> out;
        for (const auto& message : connections.sent) {
            MidiCiReplyToGetPropertyDataPayload read;
            // Subscription messages must go through PostToAllOutputs; one sent directly with
            // SendToAllOutputs is recorded with posted false and fails here.
            EXPECT_TRUE(message.posted);
            // The parser takes the message without its leading 0xF0, hence the offset of one and
            // the length shortened by one.
            EXPECT_TRUE(
                ParsePropertyExchangeMessage(message.bytes.data() + 1, message.bytes.size() - 1, read));
            EXPECT_EQ(read.universalHeader[3], MidiCi::kSubscription);
            EXPECT_EQ(MidiCi::ReadMuid(read.sourceMuid.data()), devices.Muid());
            EXPECT_EQ(read.requestId, 0);
            EXPECT_EQ(jsonError(read.headerData), "");
            // An empty body is legal and is not JSON, so only a body that is present gets checked.
            if (!read.propertyData.empty()) {
                EXPECT_EQ(jsonError(read.propertyData), "");
            }
            out.push_back(
                {MidiCi::ReadMuid(read.destinationMuid.data()), read.headerData, read.propertyData});
        }
        // Emptying the record makes the next call start afresh; without it every later comparison
        // would see the old messages again.
        connections.sent.clear();
        return out;
    }
    void post(const char* name, std::map<std::string, std::any> info = {}) {
        notifications.post(name, nullptr, std::move(info));
    }
    void switchLayer(int layer) {
        post(BramelProgramViewControllerNotificationLayerChanged, {{"currentLayer", layer}});
    }

    vesk::dspif::TrackUILayer* knobs = nullptr;
};

TEST(MidiCiSubscription, NothingIsSentWithoutSubscribers) {
    SubscriptionRig rig;
    rig.switchLayer(1);
    rig.post("BramelEventSeqMidiChannelChanged");
    rig.post(BramelSetListDidChangeNumOfSongsNotification);
    rig.post("BramelEventPluginParameterUpdated");
    EXPECT_TRUE(rig.take().empty());
    // The layer switch is still followed with nobody subscribed; only the sending is left out.
    EXPECT_EQ(rig.product.GetCurrentLayer(), 1);
}

TEST(MidiCiSubscription, StartAnswersTheAppsIdAndALayerSwitchNotifiesOnce) {
    SubscriptionRig rig;
    // The initiator proposes the id "mine", but the answer carries the app's fixed id for the
    // resource, and later messages use that one.
    EXPECT_EQ(rig.subscribe("{\"command\":\"start\",\"resource\":\"ChannelList\",\"subscribeId\":\"mine\"}",
                            kFirst),
              "{\"status\":200,\"subscribeId\":\"chlst\"}");
    EXPECT_EQ(rig.subscribe("{\"command\":\"start\",\"resource\":\"X-ParameterList\"}", kFirst),
              "{\"status\":200,\"subscribeId\":\"modcc\"}");
    EXPECT_FALSE(rig.subscriptions->IsObserved("BramelEventPluginParameterUpdated"))
        << "modcc observes nothing";
    // Resources that cannot be subscribed to, whether the app knows them or not, get the same 404.
    for (const char* resource : {"DeviceInfo", "JSONSchema", "ResourceList", "Foo"}) {
        EXPECT_EQ(
            rig.subscribe(std::string("{\"command\":\"start\",\"resource\":\"") + resource + "\"}", kFirst),
            "{\"status\":404}")
            << resource;
    }
    // The resource is valid here, so the 404 comes from the unknown command alone.
    EXPECT_EQ(rig.subscribe("{\"command\":\"pause\",\"resource\":\"ChannelList\"}", kFirst),
              "{\"status\":404}");

    rig.switchLayer(1);
    // One switch affects both subscribed resources, and each is notified exactly once.
    EXPECT_EQ(rig.take(),
              (std::vector<Sent>{{kFirst, notifyHeader("chlst"), ""}, {kFirst, notifyHeader("modcc"), ""}}));
    // The channel list read after the notify describes the new layer.
    EXPECT_NE(rig.get("{\"resource\":\"ChannelList\"}").second.find("\"channel\":2"), std::string::npos);
    rig.post("BramelEventSeqMidiChannelChanged");
    // A MIDI channel change concerns the channel list only, so "modcc" stays silent.
    EXPECT_EQ(rig.take(), (std::vector<Sent>{{kFirst, notifyHeader("chlst"), ""}}));
}

TEST(MidiCiSubscription, ALaterSubscriberReplacesTheFirst) {
    SubscriptionRig rig;
    rig.subscribe("{\"command\":\"start\",\"resource\":\"ProgramList\"}", kFirst);
    // A resource has a single subscriber: the second start succeeds with the same id and takes it
    // over, and the first initiator gets no message about it.
    EXPECT_EQ(rig.subscribe("{\"command\":\"start\",\"resource\":\"ProgramList\"}", kSecond),
              "{\"status\":200,\"subscribeId\":\"pglst\"}");
    rig.app.addSongs(2);
    rig.post(BramelSetListDidChangeNumOfSongsNotification);
    EXPECT_EQ(rig.take(), (std::vector<Sent>{{kSecond, notifyHeader("pglst"), ""}}));
    EXPECT_EQ(rig.get("{\"resource\":\"ProgramList\"}").first, "{\"status\":200,\"totalCount\":2}");
}

TEST(MidiCiSubscription, EndIsTheSubscribersAndAGonePeerEndsItsSubscriptions) {
    SubscriptionRig rig;
    rig.subscribe("{\"command\":\"start\",\"resource\":\"ChannelList\"}", kFirst);
    rig.subscribe("{\"command\":\"start\",\"resource\":\"X-ProgramEdit\"}", kFirst);
    EXPECT_EQ(rig.subscribe("{\"command\":\"end\",\"subscribeId\":\"xyz\"}", kFirst), "{\"status\":404}");
    // Another initiator cannot end it.
    EXPECT_EQ(rig.subscribe("{\"command\":\"end\",\"subscribeId\":\"chlst\"}", kSecond), "{\"status\":404}");
    // Both refused end requests must have left the subscription with its owner.
    EXPECT_EQ(rig.subscriptions->FindSubscriberMuid("chlst"), kFirst);
    EXPECT_EQ(rig.subscribe("{\"command\":\"end\",\"subscribeId\":\"chlst\"}", kFirst), "{\"status\":200}");
    EXPECT_FALSE(rig.subscriptions->FindSubscriberMuid("chlst").has_value());
    // Ending "chlst" removes the observation it needed, while the one behind "param" remains
    // because that subscription is still open.
    EXPECT_FALSE(rig.subscriptions->IsObserved(BramelSetListDidChangeCurrentSetListNotification));
    EXPECT_TRUE(rig.subscriptions->IsObserved("BramelEventPluginParameterUpdated"));

    // The peer invalidates its MUID: its "param" subscription ends and parameter observation stops.
    rig.handle(MidiCi::kInvalidateMuid, kFirst, "");
    const MidiCi::Bytes invalidate = MidiCi::MakeInvalidateMuid(kFirst);
    // Hands the invalidation to the device manager itself, again without the 0xF0, so that it
    // forgets the peer.
    rig.devices.HandleMessage(invalidate.data() + 1, invalidate.size() - 1, rig.connections);
    EXPECT_TRUE(rig.subscriptions->Subscriptions().empty());
    EXPECT_FALSE(rig.subscriptions->IsObserved("BramelEventPluginParameterUpdated"));
    // A layer switch would notify "chlst" and "modcc" subscribers, so silence shows that nothing
    // is left for the departed peer.
    rig.switchLayer(1);
    EXPECT_TRUE(rig.take().empty());
}

TEST(MidiCiSubscription, AProgramChangeNotifiesAllThenMutesPartialsForHalfASecond) {
    SubscriptionRig rig;
    for (const char* resource : {"X-ProgramEdit", "ChannelList", "ProgramList", "X-ParameterList"}) {
        rig.subscribe(std::string("{\"command\":\"start\",\"resource\":\"") + resource + "\"}", kFirst);
    }
    // A new program on the current layer.
    rig.app.setProgram(FakeMidiCiApp::pluginOf(0, BramelInstrumentAPiano), "Concert Grand", "Var");
    rig.post("BramelEventMacroProgramChanged");
    // The notifies come in the app's own order, not in the order of the subscriptions above, where
    // X-ProgramEdit was first.
    EXPECT_EQ(rig.take(), (std::vector<Sent>{{kFirst, notifyHeader("chlst"), ""},
                                             {kFirst, notifyHeader("pglst"), ""},
                                             {kFirst, notifyHeader("param"), ""},
                                             {kFirst, notifyHeader("modcc"), ""}}));
    // Knob moves within 0.5 s are dropped.
    rig.scheduler.Advance(499 * kSubscriptionMs);
    // This move falls at 499 ms, inside the window. Its message is held back, but the change stays
    // pending and is reported after the window.
    rig.knobs->SetParameter(1, 0.75f);
    rig.post("BramelEventPluginParameterUpdated");
    EXPECT_TRUE(rig.take().empty());
    // Later ones come as two partial messages each, the muted move first, one entry per notification.
    rig.scheduler.Advance(2 * kSubscriptionMs);
    // The clock now stands at 501 ms. Parameter 6 is entry 5 of currentValues, as parameter 1 is
    // entry 0.
    rig.knobs->SetParameter(6, 0.5f);
    rig.post("BramelEventPluginParameterUpdated");
    const std::string partial = "{\"command\":\"partial\",\"subscribeId\":\"param\"}";
    // Values are scaled to 0..127 and cut off: 0.75 * 127 = 95.25 gives 95, and below 0.5 * 127 =
    // 63.5 gives 63.
    EXPECT_EQ(rig.take(),
              (std::vector<Sent>{{kFirst, partial, "{\"/currentValues/0/value\":95}"},
                                 {kFirst, partial, "{\"/currentValues/0/displayValue\":\"5.0\"}"}}));
    // No knob moves before this post; it only fetches the second pending change, since one
    // notification delivers one entry.
    rig.post("BramelEventPluginParameterUpdated");
    EXPECT_EQ(rig.take(),
              (std::vector<Sent>{{kFirst, partial, "{\"/currentValues/5/value\":63}"},
                                 {kFirst, partial, "{\"/currentValues/5/displayValue\":\"5.0\"}"}}));
    // The snapshot followed: a Get now shows the new value.
    EXPECT_NE(
        rig.get("{\"resource\":\"X-ProgramEdit\"}").second.find("\"value\":95,\"displayValue\":\"5.0\""),
        std::string::npos);
}

TEST(MidiCiSubscription, EndingTheChannelListStopsTheSetListRefreshButNotSongNotifies) {
    SubscriptionRig rig;
    rig.subscribe("{\"command\":\"start\",\"resource\":\"ChannelList\"}", kFirst);
    rig.subscribe("{\"command\":\"start\",\"resource\":\"ProgramList\"}", kSecond);
    rig.post(BramelSetListDidChangeCurrentSetListNotification);
    // A new set list touches both resources, so each initiator gets the notify for its own
    // subscription.
    EXPECT_EQ(rig.take(),
              (std::vector<Sent>{{kFirst, notifyHeader("chlst"), ""}, {kSecond, notifyHeader("pglst"), ""}}));
    rig.subscribe("{\"command\":\"end\",\"subscribeId\":\"chlst\"}", kFirst);
    // With "chlst" ended, a change of the current song reaches nobody; the program list does not
    // react to it.
    rig.post(BramelSetListDidChangeCurrentSongIDNotification);
    EXPECT_TRUE(rig.take().empty());
    rig.post(BramelSetListDidChangeCurrentSongOrderNotification);
    EXPECT_EQ(rig.take(), (std::vector<Sent>{{kSecond, notifyHeader("pglst"), ""}}));
}

TEST(MidiCiSubscription, DestructionEndsEverySubscription) {
    SubscriptionRig rig;
    rig.subscribe("{\"command\":\"start\",\"resource\":\"ProgramList\"}", kFirst);
    rig.subscribe("{\"command\":\"start\",\"resource\":\"X-ProgramEdit\"}", kSecond);
    // Destroys the manager while the rest of the rig lives on, so its farewell messages can still
    // be read.
    rig.subscriptions.reset();
    EXPECT_EQ(rig.take(),
              (std::vector<Sent>{{kFirst, "{\"command\":\"end\",\"subscribeId\":\"pglst\"}", ""},
                                 {kSecond, "{\"command\":\"end\",\"subscribeId\":\"param\"}", ""}}));
    // Without a manager, subscriptions are declined and notifications do nothing.
    EXPECT_EQ(rig.subscribe("{\"command\":\"start\",\"resource\":\"ProgramList\"}", kFirst),
              "{\"status\":404}");
    // Posting after the destruction also proves that the manager's observers were removed and
    // nothing calls into the destroyed object.
    rig.post(BramelSetListDidChangeNumOfSongsNotification);
    EXPECT_TRUE(rig.take().empty());
}

} // namespace
