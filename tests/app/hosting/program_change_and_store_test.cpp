// Program changes queued for the render thread, and the controller value store of an instance.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/hosting/EffectBypass.h"
#include "app/hosting/PXController.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/ProgramChange.h"
#include "platform/dispatch/HostClock.h"
#include "tests/app/hosting/HostingTestSupport.h"

using vesk::morv::AppPluginControllable;
using vesk::morv::makeProgramSelection;
using vesk::morv::MidiMessage;
using vesk::morv::postProgramChange;
using vesk::morv::PXMockController;

namespace {

// Two pieces of per-instance state are exercised here: the MIDI ring that postProgramChange fills,
// and the key and value store inside PXMockController. The ring tests post selections and then
// take the messages out themselves, in the place of the render thread. The store tests pass
// picojson values in and out and check how text turns into numbers and back. This helper turns a
// literal into such a value; a parse error is recorded as a test failure but does not stop the
// test.
picojson::value parse(const char* text) {
    picojson::value v;
    const std::string error = picojson::parse(v, text);
    EXPECT_TRUE(error.empty()) << error;
    return v;
}

} // namespace

TEST(ProgramChange, QueuesBankAndProgramWithTheHostTime) {
    auto plugin = orvane::testsupport::makeBypassPlugin();
    // Read before the post, so that together with a second reading afterwards it brackets the time
    // stamp without needing an exact value.
    const std::uint64_t before = orvane::platform::dispatch::HostClock::nowNanoseconds();
    ASSERT_TRUE(postProgramChange(*plugin, makeProgramSelection(1, 40)));
    // peek leaves the message in the ring, so it has to be popped below before the next one can be
    // seen at the front.
    const MidiMessage* m = plugin->midiRing->peek();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->size, 3);
    EXPECT_EQ(m->data[0], 0xC0);
    EXPECT_EQ(m->data[1], 0x01);
    EXPECT_EQ(m->getProgramChangeNumber(), 40);
    EXPECT_GE(m->timeStamp, before);
    EXPECT_LE(m->timeStamp, orvane::platform::dispatch::HostClock::nowNanoseconds());

    // The bank travels in 7 bits; the program in full.
    plugin->midiRing->pop();
    // 0x81 is 129, and its low 7 bits are 1, so the bank comes back as 1. The program number
    // 100000 is far above what a 7-bit data byte holds and must still come back whole.
    ASSERT_TRUE(postProgramChange(*plugin, makeProgramSelection(0x81, 100000)));
    EXPECT_EQ(plugin->midiRing->peek()->getProgramBankNumber(), 1);
    EXPECT_EQ(plugin->midiRing->peek()->getProgramChangeNumber(), 100000);
}

TEST(ProgramChange, AFullRingRefusesAndTellsTheCaller) {
    auto plugin = orvane::testsupport::makeBypassPlugin();
    int accepted = 0;
    // Nine posts are tried: programs 0 to 6 fit, 7 and 8 are refused.
    for (std::uint32_t p = 0; p < 9; ++p) {
        accepted += postProgramChange(*plugin, makeProgramSelection(0, p)) ? 1 : 0;
    }
    EXPECT_EQ(accepted, 7); // a ring of 8 holds 7
    EXPECT_FALSE(postProgramChange(*plugin, makeProgramSelection(0, 99)));
    // The seven kept are the first seven, in order.
    MidiMessage m;
    // A refused post must not overwrite a waiting message, so neither 7, 8 nor 99 may turn up
    // here.
    for (int p = 0; p < 7; ++p) {
        ASSERT_TRUE(plugin->midiRing->pop(m));
        EXPECT_EQ(m.getProgramChangeNumber(), p);
    }
    EXPECT_FALSE(plugin->midiRing->pop(m));
    // Once the render thread took one, there is room again.
    EXPECT_TRUE(postProgramChange(*plugin, makeProgramSelection(1, 3)));
}

TEST(ControllerStore, LoadsOnlyStringMembersOfTheKnownKeys) {
    PXMockController store;
    // One member for each case: a known key with a string, a known key with a number, and an
    // unknown key with a string. Only the first is stored.
    store.loadControllerValues("/unused", parse(R"({"oct_range":"3","key_bottom":48,"other":"5"})"));
    EXPECT_TRUE(store.hasControllerValue("oct_range"));
    EXPECT_FALSE(store.hasControllerValue("key_bottom"));
    EXPECT_FALSE(store.hasControllerValue("other"));
    // get returns a null pointer when the held type differs, so this also checks that loaded text
    // is kept as an int.
    ASSERT_NE(store.getControllerValue("oct_range").get<int>(), nullptr);
    EXPECT_EQ(*store.getControllerValue("oct_range").get<int>(), 3);

    const struct {
        const char* text;
        // Leading blanks and a sign are accepted and reading stops at the first other character,
        // so "  12xyz" gives 12. Text without digits gives 0, and a number too large for an int is
        // held at 2147483647.
        int value;
    } numbers[] = {{"abc", 0}, {"  12xyz", 12}, {"-4", -4}, {"+7", 7}, {"", 0}, {"99999999999", 2147483647}};
    for (const auto& n : numbers) {
        // A new store for each text, so a value left by the row before cannot pass for this one.
        PXMockController s;
        picojson::object o;
        o["scale_steps"] = picojson::value(std::string(n.text));
        s.loadControllerValues("", picojson::value(o));
        ASSERT_NE(s.getControllerValue("scale_steps").get<int>(), nullptr) << n.text;
        EXPECT_EQ(*s.getControllerValue("scale_steps").get<int>(), n.value) << n.text;
    }

    // A later load keeps values whose members are missing or not strings.
    store.loadControllerValues("", parse(R"({"oct_range":3,"number_of_keys":"61"})"));
    EXPECT_EQ(*store.getControllerValue("oct_range").get<int>(), 3);
    EXPECT_EQ(*store.getControllerValue("number_of_keys").get<int>(), 61);

    EXPECT_THROW(store.loadControllerValues("", parse("[1,2]")), std::runtime_error);
    // A default picojson value is null, which is refused in the same way as an array.
    EXPECT_THROW(store.loadControllerValues("", picojson::value()), std::runtime_error);
}

TEST(ControllerStore, SavesEveryValueAsDecimalTextInKeyOrder) {
    PXMockController fresh;
    picojson::object empty;
    // With nothing stored, saving adds no members and does not fail.
    fresh.saveControllerValues("", empty);
    picojson::object bundle;
    bundle["controller"] = picojson::value(empty);
    EXPECT_EQ(picojson::value(bundle).serialize(), R"({"controller":{}})");

    PXMockController store;
    store.setControllerValue("scale_mode", vesk::morv::any(2));
    // Stored as a long while its neighbours are ints; saving has to turn both types into text.
    store.setControllerValue("oct_position", vesk::morv::any(-1L));
    store.setControllerValue("key_bottom", vesk::morv::any(48));
    store.setControllerValue("key_bottom", vesk::morv::any(36)); // replaces
    picojson::object out;
    store.saveControllerValues("", out);
    // scale_mode was set first and comes out last, since the order follows the keys and not the
    // calls. key_bottom appears once, with its later value.
    EXPECT_EQ(picojson::value(out).serialize(),
              R"({"key_bottom":"36","oct_position":"-1","scale_mode":"2"})");

    // A key never stored reads as the long 0.
    const vesk::morv::any missing = store.getControllerValue("oct_range");
    // The type matters here as well: a missing key gives a long, while a loaded one gives an int,
    // so a caller asking for the wrong type gets null.
    ASSERT_NE(missing.get<long>(), nullptr);
    EXPECT_EQ(*missing.get<long>(), 0L);

    // What was loaded is what is saved.
    PXMockController copy;
    copy.loadControllerValues("", picojson::value(out));
    picojson::object again;
    copy.saveControllerValues("", again);
    EXPECT_EQ(picojson::value(again).serialize(), picojson::value(out).serialize());
}
