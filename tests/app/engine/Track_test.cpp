/*
 * Checks the MIDI ring, the plug-in order a track keeps, the requests it sends for its plug-ins,
 * the track list's lookups and the generated names. A track holds only ids, while the plug-in
 * objects sit in the delegator's map, so a test fills the map and places the ids in separate
 * steps. The delegator writes down structural requests without carrying them out, which leaves the
 * id list as it was and lets several requests be checked against one starting state. Each
 * delegator is declared before the tracks that point to it, so it outlives them.
 */
#include "EngineTestPlugins.h"
#include "app/engine/Track.h"
#include "app/engine/TrackMidiRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

using namespace vesk::bramel;
using vesk::bramel::testing::NullPlugin;

namespace {

// A delegator over a fixed map of id -> plug-in, recording forwarded calls.
class MapDelegator : public TrackDelegator {
public:
    // An id without an entry is looked up as null; tests register just those plug-ins whose kind
    // matters to the case.
    std::map<int, std::unique_ptr<EnginePlugin>> plugins;
    int getByIdCalls = 0, reordered = 0;
    std::vector<std::string> calls;

    // The track turns the position into an id, so this lookup raises getByIdCalls too. A position
    // out of range becomes id -1, which no test registers, and ends as null.
    EnginePlugin* GetPluginAt(Track& track, int position) override {
        return GetPluginById(track.GetPluginIdAt(position));
    }
    EnginePlugin* GetPluginById(int id) override {
        ++getByIdCalls;
        auto it = plugins.find(id);
        return it == plugins.end() ? nullptr : it->second.get();
    }
    // The plug-in handed over is destroyed on return, and neither the map nor the track's ids
    // change. The position is written down as received, so a request to append shows up as "insert
    // -1".
    void InsertPlugin(Track&, std::unique_ptr<EnginePlugin>, int position, bool) override {
        calls.push_back("insert " + std::to_string(position));
    }
    void ReplacePlugin(Track&, std::unique_ptr<EnginePlugin>, int position, bool) override {
        calls.push_back("replace " + std::to_string(position));
    }
    void RemovePlugin(Track&, int position, bool) override {
        calls.push_back("remove " + std::to_string(position));
    }
    void PluginsReordered(Track&) override { ++reordered; }
};

std::unique_ptr<EnginePlugin> pluginOfKind(int kind) {
    return std::make_unique<NullPlugin>(kind, 2, 2);
}

} // namespace

TEST(TrackMidiRing, HoldsOneMessageLessThanItsSlotsAndDropsTheRest) {
    TrackMidiRing ring;
    constexpr int kUsable = int(TrackMidiRing::kCapacity) - 1;
    int stored = 0;
    // The bound is inclusive, so this makes one push more than fits and the last must return
    // false. Note numbers wrap at 128 to stay valid data bytes; the time keeps the full count and
    // identifies the message.
    for (int i = 0; i <= kUsable; ++i) {
        stored += ring.Push(RingMidiMessage::Make(0x90, std::uint8_t(i % 128), 100, std::uint64_t(i)));
    }
    EXPECT_EQ(stored, kUsable);
    // Oldest first; after taking one there is room for one more.
    ASSERT_NE(ring.Front(), nullptr);
    EXPECT_EQ(ring.Front()->time, 0u);
    ring.Pop();
    // The pop freed a single slot: the message with time 9999 takes it and the one with 9998 is
    // refused. The drain below therefore again finds kUsable messages, ending with 9999.
    EXPECT_TRUE(ring.Push(RingMidiMessage::Make(0x80, 99, 0, 9999)));
    EXPECT_FALSE(ring.Push(RingMidiMessage::Make(0x80, 98, 0, 9998)));
    int taken = 0;
    std::uint64_t last = 0;
    while (const RingMidiMessage* message = ring.Front()) {
        // The time is copied before Pop, because the message lies in the slot that Pop gives back.
        last = message->time;
        ring.Pop();
        ++taken;
    }
    EXPECT_EQ(taken, kUsable);
    EXPECT_EQ(last, 9999u);
}

// System Exclusive travels with its bytes in the ring's store; longer than the ring carries, or empty,
// a message is refused and nothing is kept.
TEST(TrackMidiRing, CarriesSystemExclusiveAndRefusesWhatItCannotCarry) {
    TrackMidiRing ring;
    const std::uint8_t bytes[6] = {0xF0, 1, 2, 3, 4, 0xF7};
    const vesk::morv::MidiMessage sysex(bytes, 6, 7);
    EXPECT_TRUE(ring.Push(sysex));
    const std::vector<std::uint8_t> tooLong(std::size_t(TrackMidiRing::kMaxLongBytes) + 1, 0x10);
    EXPECT_FALSE(ring.PushBytes(tooLong.data(), int(tooLong.size()), 0, false));
    EXPECT_FALSE(ring.PushBytes(bytes, 0, 0, false));
    // Both refusals come between two accepted messages. Finding this one directly behind the
    // System Exclusive message shows that they left no entry.
    EXPECT_TRUE(ring.Push(vesk::morv::MidiMessage(0xB0, 64, 127, 5)));
    const RingMidiMessage* first = ring.Front();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->size, 6);
    EXPECT_EQ(first->time, 7u);
    EXPECT_TRUE(std::equal(bytes, bytes + 6, ring.BytesOf(*first)));
    ring.Pop();
    ASSERT_NE(ring.Front(), nullptr);
    EXPECT_EQ(ring.Front()->bytes[0], 0xB0);
    ring.Pop();
    EXPECT_TRUE(ring.Empty());
}

TEST(Track, PlacePluginIdFollowsItsTable) {
    struct Case {
        const char* what;
        std::vector<int> before; // ids; id 1 is an instrument, 2 and 3 effects
        int kind;
        int position;
        std::vector<int> after;
        // The index where id 9 ended up, or -1 when the kind is refused and the list stays as it
        // was.
        int result;
    };
    // An instrument goes to the front whatever position is asked for: over {1, 2} it replaces id
    // 1, over {2, 3} it is inserted although position 1 was given. A mixer with a negative
    // position replaces the first entry, giving {9, 3}, where an effect would be appended.
    const Case cases[] = {
        {"instrument into an empty track", {}, kPluginInstrument, 0, {9}, 0},
        {"instrument over the existing one", {1, 2}, kPluginInstrument, 0, {9, 2}, 0},
        {"instrument before effects only", {2, 3}, kPluginInstrument, 1, {9, 2, 3}, 0},
        {"mixer, negative position, non-empty", {2, 3}, kPluginMixer, -1, {9, 3}, 0},
        {"mixer, negative position, empty", {}, kPluginMixer, -1, {9}, 0},
        {"effect at a position", {1, 2}, kPluginEffect, 1, {1, 9, 2}, 1},
        {"effect, negative position appends", {1, 2}, kPluginEffect, -1, {1, 2, 9}, 2},
        {"effect past the end appends", {1}, kPluginEffect, 7, {1, 9}, 1},
        {"unsupported kind", {1, 2}, 2, 0, {1, 2}, -1},
    };
    for (const Case& c : cases) {
        MapDelegator delegator;
        // Ids 1 to 3 need entries because the kind of a plug-in already on the track is found
        // through the delegator. Id 9 needs none: its kind is passed in.
        delegator.plugins[1] = pluginOfKind(kPluginInstrument);
        delegator.plugins[2] = pluginOfKind(kPluginEffect);
        delegator.plugins[3] = pluginOfKind(kPluginEffect);
        MidiTrack track("t", &delegator);
        // Every id, even instrument 1, is placed as an effect at -1, which appends and so keeps
        // the order of the table.
        for (int id : c.before)
            track.PlacePluginId(id, kPluginEffect, -1);
        EXPECT_EQ(track.PlacePluginId(9, c.kind, c.position), c.result) << c.what;
        EXPECT_EQ(track.GetPluginIds(), c.after) << c.what;
    }
}

TEST(Track, MovePluginAndOutOfRangePositions) {
    MapDelegator delegator;
    MidiTrack track("t", &delegator);
    for (int id : {10, 11, 12})
        track.PlacePluginId(id, kPluginEffect, -1);
    // The target is the final index, and the entries between shift by one: 10 goes from 0 to 2 and
    // gives {11, 12, 10}, where a swap would give {12, 11, 10}.
    track.MovePlugin(0, 2);
    EXPECT_EQ(track.GetPluginIds(), (std::vector<int>{11, 12, 10}));
    track.MovePlugin(2, 0);
    EXPECT_EQ(track.GetPluginIds(), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(delegator.reordered, 2);
    // With three plug-ins the last valid index is 2, so 3 is refused at either end. A negative
    // target is refused too; it does not mean append as it does when placing.
    for (auto [from, to] : {std::pair{-1, 0}, {0, 3}, {3, 0}, {0, -5}})
        track.MovePlugin(from, to);
    EXPECT_EQ(track.GetPluginIds(), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(delegator.reordered, 2);
    EXPECT_EQ(track.GetPluginIdAt(3), -1);
    EXPECT_EQ(track.GetPluginIdAt(-1), -1);
}

TEST(Track, LookupsAndInstrumentPlacement) {
    MapDelegator delegator;
    delegator.plugins[1] = pluginOfKind(kPluginInstrument);
    delegator.plugins[2] = pluginOfKind(kPluginEffect);
    MidiTrack track("t", &delegator);

    // A negative id is answered by the track itself; the count of zero shows that the delegator
    // was not asked.
    EXPECT_EQ(track.GetPluginById(-1), nullptr);
    EXPECT_EQ(delegator.getByIdCalls, 0);

    track.PlacePluginId(1, kPluginInstrument, 0);
    EXPECT_EQ(track.GetLastEffectPluginId(), -1); // the last plug-in is the instrument
    track.PlacePluginId(2, kPluginEffect, -1);
    EXPECT_EQ(track.GetLastEffectPluginId(), 2);
    EXPECT_EQ(track.GetInstrumentPluginId(), 1);

    track.SetInstrumentPlugin(pluginOfKind(kPluginInstrument), true);
    // An effect is appended where the insertion is made (-1), not at a count read on the posting thread.
    track.SetInstrumentPlugin(pluginOfKind(kPluginEffect), true);
    EXPECT_EQ(delegator.calls, (std::vector<std::string>{"replace 0", "insert -1"}));
    // Removal runs from the last position to the first, so the positions still to be removed do
    // not shift.
    track.RemoveAllPlugins(false);
    EXPECT_EQ(delegator.calls.back(), "remove 0");
    EXPECT_EQ(delegator.calls[delegator.calls.size() - 2], "remove 1");

    MidiTrack empty("e", &delegator);
    empty.SetInstrumentPlugin(pluginOfKind(kPluginInstrument), false);
    EXPECT_EQ(delegator.calls.back(), "insert 0");
}

TEST(Track, TypesNamesAndTheTrackList) {
    TrackList list;
    list.AddTrack(std::make_unique<MidiTrack>("a", nullptr));
    list.AddTrack(std::make_unique<BusTrack>("bus", nullptr));
    list.AddTrack(std::make_unique<MasterTrack>("master", nullptr));
    // The list has one master slot and the first master keeps it, as the name check below shows.
    list.AddTrack(std::make_unique<MasterTrack>("second master", nullptr));
    list.AddTrack(std::make_unique<MidiTrack>("bus", nullptr));
    EXPECT_EQ(list.instrumentTracks[0]->GetTypeName(), "Instrument");
    EXPECT_EQ(list.busTracks[0]->GetTypeName(), "Bus");
    EXPECT_EQ(list.masterTrack->GetTypeName(), "Master");
    EXPECT_EQ(list.masterTrack->GetName(), "master");
    EXPECT_EQ(list.FindTrackByName("bus"), list.instrumentTracks[1].get());
    EXPECT_EQ(list.FindBusTrackByName("bus"), list.busTracks[0].get());
    // Instrument tracks win over buses when a name is shared, although the bus was added first.
    EXPECT_EQ(list.FindAnyTrackByName("bus"), list.instrumentTracks[1].get());
    EXPECT_EQ(list.FindAnyTrackByName("master"), list.masterTrack.get());
    EXPECT_EQ(list.FindTrackByName("master"), nullptr);
    EXPECT_TRUE(list.instrumentTracks[0]->IsEnabled());
    list.instrumentTracks[0]->SetEnabled(false);
    EXPECT_FALSE(list.instrumentTracks[0]->IsEnabled());
}

TEST(Track, NamesAreFreshUuids) {
    // Upper-case version 4 form: the third group starts with 4 and the fourth with 8, 9, A or B.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) {
        const std::string name = MakeTrackName();
        EXPECT_TRUE(std::regex_match(name, uuid)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 100u);
}
