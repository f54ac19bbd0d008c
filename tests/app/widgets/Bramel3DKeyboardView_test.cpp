// The perspective keyboard: hits and velocities of every keyboard type, the note messages of taps,
// slides and several fingers, external notes with their scrolling, the layers an update touches, and
// the key pictures (all resolve, a pressed key changes only its own layers where it is hit, repeatable).
#include "app/widgets/Bramel3DKeyboardScreens.h"
#include "app/widgets/Bramel3DKeyboardView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Window.h"
#include "tests/support/UiTestSupport.h"
#include "tools/uiassets/KeyboardArt.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;
namespace geo = Bramel3DKeyboardGeometry;

namespace {

// Equality is memberwise, so comparing two vectors of messages checks their order and velocities
// as well as which notes were sent.
struct Message {
    bool on;
    int note;
    int velocity; // 0 for a note-off
    bool operator==(const Message&) const = default;
};

Message on(int note, int velocity) {
    return {true, note, velocity};
}
Message off(int note) {
    return {false, note, 0};
}
// The cast cuts off the decimals instead of rounding. A fraction of 0.73 gives 92.71 and so 92,
// which means an expected velocity stands for a range of fractions about 1/127 wide.
int midiVelocityOf(float fraction) {
    return static_cast<int>(fraction * 127.0f);
}

// Both methods append to the two vectors together, so a stamp and its message share an index. A
// test that clears messages alone ends that pairing.
class RecordingKeyboardDelegate : public Bramel3DKeyboardViewDelegate {
public:
    void triggerNoteOn(View*, int note, int velocity, std::uint64_t stamp) override {
        messages.push_back(on(note, velocity));
        stamps.push_back(stamp);
    }
    void triggerNoteOff(View*, int note, std::uint64_t stamp) override {
        messages.push_back(off(note));
        stamps.push_back(stamp);
    }
    std::vector<Message> messages;
    std::vector<std::uint64_t> stamps;
};

// A keyboard of a type at the window's origin, with its panel's size, a delegate and bottom note 48.
class KeyboardFixture : public ::testing::Test {
protected:
    // Builds a fresh window, keyboard and touch driver on every call, so a test can loop over the
    // types. The delegate is not replaced: messages from earlier calls stay in it until a test
    // clears them.
    void make(int type) {
        window = std::make_shared<Window>(Rect(0, 0, 1000, 260));
        keyboard = std::make_shared<Bramel3DKeyboardView>();
        keyboard->setKeyboardType(type);
        const auto& t = geo::sm_types[type];
        // The frame comes from the size table of the same type that was just set. The two must
        // agree, or the points from viewPoint would not fall on the drawn keys.
        keyboard->setFrame(Rect(0, 0, t.viewWidth, t.viewHeight));
        keyboard->setDelegate(delegate);
        keyboard->setBottomNote(48);
        window->addSubview(keyboard);
        window->layoutIfNeeded();
        keyboard->layoutIfNeeded();
        // The driver is built on the window itself, so each new window needs a new driver.
        touch = std::make_unique<TouchDriver>(*window, clock);
    }
    // A point of the hit geometry (white-key position, height) in the view points of the current type.
    Point viewPoint(double position, double y) const {
        // The x of a white-key position depends on the height because of the perspective, so xAt
        // needs the y of the hit geometry. Only then does removeTouchOffset change both
        // coordinates in place into view points.
        double x = geo::xAt(position, y);
        geo::removeTouchOffset(keyboard->keyboardType(), x, y);
        return {x, y};
    }
    // Takes a snapshot with one count per layer, in the order of keyViews. Tests compare two
    // snapshots index by index to see which layers got a new picture between them.
    std::vector<std::uint64_t> changeCounts() const {
        std::vector<std::uint64_t> counts;
        for (auto& l : keyboard->keyViews())
            counts.push_back(l->contentChangeCount());
        return counts;
    }

    UiTestClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<Bramel3DKeyboardView> keyboard;
    std::shared_ptr<RecordingKeyboardDelegate> delegate = std::make_shared<RecordingKeyboardDelegate>();
    std::unique_ptr<TouchDriver> touch;
};

// One expectation that holds for every keyboard type, because the position is given in hit
// geometry and viewPoint converts it for the type under test.
struct HitCase {
    const char* what;
    double position; // white-key widths from the left, before the touch offset
    double y;
    int note; // with bottom note 48
    int velocity;
};

// The rows fix the ends of the velocity ranges. A white key goes from 64 at y 92.5 to 120 at y 168
// and stays there below, and a black key covers the same range from y 17.5 to 92.5. Positions
// beyond either side count as the outermost key: -0.4 gives note 48 and 22.1 gives note 84.
const HitCase sm_hits[] = {
    {"front of the fifth white key", 4.5, 130, 55, 92},
    {"back end of a black key", 0.9, 17.5, 49, 64},
    {"front end of a black key", 0.9, 92.5, 49, 120},
    {"white key at the black keys' front line", 1.5, 92.5, 50, 64},
    {"white key far forward", 4.5, 167, 55, 119},
    {"white key at full velocity", 4.5, 168, 55, 120},
    {"white key below its front", 4.5, 200, 55, 120},
    {"left of the keyboard", -0.4, 100, 48, 69},
    {"left of the keyboard, back zone", -1.0, 40, 48, 64},
    {"right of the keyboard", 22.1, 130, 84, 92},
    {"far left, outside the view", -3.0, 100, 48, 69},
};

TEST_F(KeyboardFixture, EveryTypeHitsTheSameKeyWithTheSameVelocityWhereItIsMovedByItsOffset) {
    for (int type = 0; type < geo::kTypeCount; ++type) {
        make(type);
        for (const HitCase& c : sm_hits) {
            SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
            const Point p = viewPoint(c.position, c.y);
            const auto hit = keyboard->calculateHitIndex(p);
            // Hits are reported as key indices from the left, so note 55 above bottom note 48 is
            // index 7.
            EXPECT_EQ(hit.keyIndex, c.note - 48);
            EXPECT_EQ(midiVelocityOf(hit.velocity), c.velocity);
            // A tap where a touch can begin sends exactly that note.
            if (!keyboard->bounds().contains(p))
                continue;
            // The delegate still holds the messages of the previous case, and of the previous
            // type.
            delegate->messages.clear();
            touch->tap(p);
            EXPECT_EQ(delegate->messages, (std::vector<Message>{on(c.note, c.velocity), off(c.note)}));
        }
    }
    // The synthesizer's offset is a scaling: x / 0.9495155, y / 1.2249135 hits what (x, y) hits on type 0.
    const Point p = viewPoint(4.5, 130);
    // The loop has left the keyboard on the last type, so it is that type's offset which is
    // checked here. For the height, 130 / 1.2249135 is about 106.13.
    EXPECT_NEAR(p.x, geo::xAt(4.5, 130) / 0.9495155, 1e-3);
    EXPECT_NEAR(p.y, 130 / 1.2249135, 1e-4);
}

// Each move onto another key must send two messages, the new note-on first, so that the sound has
// no gap. The way back to key 7 is an ordinary new press and sends on(55) again.
TEST_F(KeyboardFixture, SlidesSendTheNewNoteBeforeReleasingTheOldOne) {
    make(0);
    const double y = 130;
    touch->down(viewPoint(4.5, y)); // key 7, note 55
    touch->move(viewPoint(5.5, y)); // key 9, note 57
    touch->move(viewPoint(4.5, y));
    touch->up(viewPoint(4.5, y));
    EXPECT_EQ(delegate->messages,
              (std::vector<Message>{on(55, 92), on(57, 92), off(55), on(55, 92), off(57), off(55)}));
    // Equal neighbours pass this check, so the two messages of one move may carry the same stamp.
    EXPECT_TRUE(std::is_sorted(delegate->stamps.begin(), delegate->stamps.end()));
    EXPECT_TRUE(keyboard->tracking().empty());
}

// The key's note depends on how many fingers hold it. The first finger sets velocity 77 from its
// height of 110, and the second one at 160 sends nothing, though it is further forward.
TEST_F(KeyboardFixture, TwoFingersOnOneKeySoundItOnceUntilTheLastLifts) {
    make(0);
    touch->down(viewPoint(4.5, 110), 1);
    touch->down(viewPoint(4.3, 160), 2);
    EXPECT_EQ(delegate->messages, (std::vector<Message>{on(55, 77)}));
    touch->up(viewPoint(4.5, 110), 1);
    // Finger 2 still holds key 7, so the first lift sends no note-off and the key stays lit.
    EXPECT_EQ(delegate->messages.size(), 1u);
    EXPECT_TRUE(keyboard->keyState()[7]);
    touch->up(viewPoint(4.3, 160), 2);
    EXPECT_EQ(delegate->messages, (std::vector<Message>{on(55, 77), off(55)}));
    EXPECT_FALSE(keyboard->keyState()[7]);
}

// The velocity is fixed when the finger lands. Moving on to y 160 would give a harder hit for a
// new touch, but here it neither sends a message nor changes the tracked value.
TEST_F(KeyboardFixture, SlidingWithinAKeyKeepsItsNoteAndVelocity) {
    make(0);
    touch->down(viewPoint(4.5, 110));
    touch->move(viewPoint(4.2, 160));
    touch->move(viewPoint(4.8, 140));
    // Stops the test here if the finger is not tracked, since the next line reads element 0.
    ASSERT_EQ(keyboard->tracking().size(), 1u);
    EXPECT_EQ(midiVelocityOf(keyboard->tracking()[0].velocity), 77);
    EXPECT_EQ(delegate->messages, (std::vector<Message>{on(55, 77)}));
}

TEST_F(KeyboardFixture, NotesAboveTheTopPlayAndShowAs127) {
    make(0);
    // With bottom note 95 the top key would be 95 + 36 = 131, above the MIDI limit of 127.
    keyboard->setBottomNote(95);
    EXPECT_TRUE(delegate->messages.empty());
    // Position 21.5 is the middle of the last of the 22 white keys.
    touch->down(viewPoint(21.5, 130)); // key 36
    EXPECT_EQ(delegate->messages, (std::vector<Message>{on(127, 92)}));
    // The key state is indexed by key and not by note, so the touched key 36 lights although its
    // note was limited to 127.
    EXPECT_TRUE(keyboard->keyState()[36]);
    // Another key above the top is the same note: it sounds once.
    touch->down(viewPoint(19.5, 130), 2); // key 33
    // Key 33 would be 95 + 33 = 128 and also plays as 127. The second finger therefore still holds
    // the note, and the note-off waits for its lift.
    touch->up(viewPoint(21.5, 130));
    touch->up(viewPoint(19.5, 130), 2);
    EXPECT_EQ(delegate->messages, (std::vector<Message>{on(127, 92), off(127)}));
}

// Clearing sends the note-off but leaves the finger in the tracking list. Its lift then sends a
// second one, so a receiver must accept two note-offs after a single note-on.
TEST_F(KeyboardFixture, ClearingInternalNotesKeepsTheFingersSoALiftSendsAnotherNoteOff) {
    make(0);
    touch->down(viewPoint(4.5, 130));
    keyboard->clearInternalNote();
    EXPECT_EQ(delegate->messages, (std::vector<Message>{on(55, 92), off(55)}));
    EXPECT_EQ(keyboard->tracking().size(), 1u);
    touch->up(viewPoint(4.5, 130));
    EXPECT_EQ(delegate->messages, (std::vector<Message>{on(55, 92), off(55), off(55)}));
}

TEST_F(KeyboardFixture, ExternalNotesLightKeysAndScrollByOctavesWithoutMessages) {
    make(0);
    // Note 30 lies below the view, which moves down in octaves from 48. A bottom of 36 would still
    // be too high, so it stops at 24, where the note is key 30 - 24 = 6.
    keyboard->applyExternalNoteOn(30);
    EXPECT_EQ(keyboard->bottomNote(), 24);
    EXPECT_TRUE(keyboard->keyState()[6]);
    keyboard->applyExternalNoteOff(30);
    EXPECT_FALSE(keyboard->keyState()[6]);

    // With a finger down nothing scrolls, and a note out of view shows nothing.
    keyboard->setBottomNote(48);
    touch->down(viewPoint(4.5, 130));
    keyboard->applyExternalNoteOn(30);
    EXPECT_EQ(keyboard->bottomNote(), 48);
    // The one lit key is the finger's own key 7. Note 30 is held but lies below the bottom note
    // 48, so it has no key to light.
    EXPECT_EQ(std::count(keyboard->keyState().begin(), keyboard->keyState().end(), true), 1);
    touch->up(viewPoint(4.5, 130));
    // Note 30 never got its note-off, so it is cleared here before the upward scrolling is tested.
    // The finger's messages go too, because the check at the end expects none from external notes.
    keyboard->clearExternalNote();
    delegate->messages.clear();

    // The keys reach 36 semitones above the bottom note, so from 48 they end at 84. One octave up
    // they cover 60 to 96 and include 90.
    keyboard->applyExternalNoteOn(90);
    EXPECT_EQ(keyboard->bottomNote(), 60);
    // With the bottom at 72 the keys cover 72 to 108, which holds both the new note 100 and the
    // sounding 90.
    keyboard->applyExternalNoteOn(100);
    EXPECT_EQ(keyboard->bottomNote(), 72);
    keyboard->clearExternalNote();
    keyboard->setBottomNote(60);
    keyboard->applyExternalNoteOn(65);
    keyboard->applyExternalNoteOn(100);
    // Moving to 72 would bring 100 into view but push the held 65 out of it, and the view stays at
    // 60. Note 65 is key 5 there.
    EXPECT_EQ(keyboard->bottomNote(), 60);
    EXPECT_TRUE(keyboard->keyState()[5]);
    EXPECT_TRUE(delegate->messages.empty());
}

TEST_F(KeyboardFixture, ATypeChangeReloadsEveryLayerAndForgetsExternalNotes) {
    make(0);
    keyboard->applyExternalNoteOn(60);
    const auto before = changeCounts();
    // Setting the current type again must have no effect: no layer gets a new picture and the held
    // note 60 is kept.
    keyboard->setKeyboardType(0);
    EXPECT_EQ(changeCounts(), before);
    EXPECT_TRUE(keyboard->externalKeyState()[60]);
    keyboard->setKeyboardType(4);
    const auto after = changeCounts();
    for (int i = 0; i < geo::kLayerCount; ++i)
        EXPECT_GT(after[i], before[i]) << "layer " << i;
    EXPECT_FALSE(keyboard->externalKeyState()[60]);
    // Key 12 showed note 60 before the change (48 + 12), so it must be dark again.
    EXPECT_FALSE(keyboard->keyState()[12]);
    // The frames of the new type are set by layout, so this has to run before the frame is read.
    keyboard->layoutIfNeeded();
    EXPECT_EQ(keyboard->keyViews()[20]->frame(), Rect(801, 0, 120, 209));
    // A value that is no keyboard type changes nothing.
    keyboard->setKeyboardType(7);
    EXPECT_EQ(keyboard->keyboardType(), 4);
}

// Compares the change counts of the layers around each press. A layer that changed needlessly
// would cost a redraw, and one that stayed the same would show an old picture.
TEST_F(KeyboardFixture, APressTouchesOnlyTheLayersOfItsKeyAndDrawsEachPictureOnce) {
    make(0);
    struct Case {
        int key;
        std::vector<int> layers;
    };
    // Layer i shows white keys i and i + 1, so an inner white key lies on two layers: key 7 is
    // white key 4, on layers 3 and 4. The outermost white keys 0 and 36 lie on one layer each, and
    // so do the black keys 1 and 34.
    const Case cases[] = {{0, {0}}, {36, {20}}, {7, {3, 4}}, {4, {1, 2}}, {1, {0}}, {34, {19}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        // Taken anew for each case, because the release at the end of the previous one changed its
        // layers again.
        const auto rest = changeCounts();
        keyboard->applyExternalNoteOn(48 + c.key);
        const auto pressed = changeCounts();
        for (int i = 0; i < geo::kLayerCount; ++i) {
            const bool own = std::find(c.layers.begin(), c.layers.end(), i) != c.layers.end();
            EXPECT_EQ(pressed[i] - rest[i], own ? 1u : 0u) << "layer " << i;
        }
        keyboard->applyExternalNoteOff(48 + c.key);
    }
    // Pressing again draws nothing new: the pictures are cached per (layer, variation).
    const auto drawn = keyboard->picturesLoaded();
    for (const Case& c : cases) {
        keyboard->applyExternalNoteOn(48 + c.key);
        keyboard->applyExternalNoteOff(48 + c.key);
    }
    EXPECT_EQ(keyboard->picturesLoaded(), drawn);
    // The cases touch 1 + 1 + 2 + 2 + 1 + 1 = 8 layers. Keys 0 and 1 share layer 0 but need
    // different variations, so both pictures count.
    EXPECT_EQ(drawn, 21u + 8u); // the rest pictures and one pressed picture per touched layer
}

TEST_F(KeyboardFixture, EveryPictureResolvesAndIsTheSameOnEveryDrawing) {
    // At scale 1 a picture has one pixel per point, so its pixel width can be compared directly
    // with the width in the type table.
    setMainScreenScale(1.0);
    make(0);
    for (int type = 0; type < geo::kTypeCount; ++type) {
        keyboard->setKeyboardType(type);
        for (int layer = 0; layer < geo::kLayerCount; ++layer)
            for (int variation = 0; variation < geo::kVariationCount; ++variation) {
                const Image image = keyboard->retrieveImage(layer, variation);
                ASSERT_FALSE(image.isNull()) << Bramel3DKeyboardView::getImageName(layer, variation, type);
                EXPECT_EQ(image.pixelWidth(), geo::sm_types[type].width[layer]);
            }
    }
    // A name joins the type's prefix, the note of the layer's left white key and the variation.
    // Layer 8 is one octave and one white key above C3, which gives D4.
    EXPECT_EQ(Bramel3DKeyboardView::getImageName(0, 0, 0), "AP_Keyboard_C3_0");
    EXPECT_EQ(Bramel3DKeyboardView::getImageName(20, 3, 4), "OR_Keyboard_B5_3");
    EXPECT_EQ(Bramel3DKeyboardView::getImageName(8, 7, 3), "CL_Keyboard_Light_D4_7");
    // The two pictures come from separate calls to the drawing code, past the view's own cache, so
    // equal pixels show that drawing is repeatable.
    const Image a = orvane::tools::uiassets::keyboardPicture("CL_Keyboard_Light_D4_7", 2.0);
    const Image b = orvane::tools::uiassets::keyboardPicture("CL_Keyboard_Light_D4_7", 2.0);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.scale(), 2.0);
    EXPECT_TRUE(a.pixels() == b.pixels());
    // Each name breaks one part of the pattern: the octave, the note letter, the variation above
    // 7, the missing variation and the prefix. The result must be a null image, not a picture of
    // some nearby key.
    for (const char* bad :
         {"AP_Keyboard_C6_0", "AP_Keyboard_H3_0", "AP_Keyboard_C3_8", "AP_Keyboard_C3_", "XX_Keyboard_C3_0"})
        EXPECT_TRUE(orvane::tools::uiassets::keyboardPicture(bad, 1.0).isNull()) << bad;
}

// Ties the pictures to the hit geometry. Each key is pressed from outside, and its pixels are
// compared with one resting picture per type, so the release must bring the resting look back
// before the next key.
TEST_F(KeyboardFixture, APressedKeyChangesPixelsOnlyInItsLayersAndIsDrawnWhereItIsHit) {
    setMainScreenScale(1.0);
    for (int type = 0; type < geo::kTypeCount; ++type) {
        make(type);
        const QImage rest = renderView(*keyboard, 1.0);
        for (int key = 0; key < geo::kKeyCount; ++key) {
            SCOPED_TRACE("type " + std::to_string(type) + ", key " + std::to_string(key));
            keyboard->applyExternalNoteOn(48 + key);
            const QImage pressed = renderView(*keyboard, 1.0);
            keyboard->applyExternalNoteOff(48 + key);
            // The union of the frames of the layers that show the key.
            Rect allowed;
            // Reading entry i + 1 for the last layer needs one more white key than there are
            // layers: 22 keys for 21 layers.
            for (int i = 0; i < geo::kLayerCount; ++i)
                if (geo::sm_whiteKeys[i] == key || geo::sm_whiteKeys[i + 1] == key ||
                    geo::layerBlackKey(i) == key) {
                    const Rect r = keyboard->getKeyRect(i);
                    if (allowed.isEmpty())
                        allowed = r;
                    // Layers start at the top of the view, so the union only has to widen
                    // sideways.
                    const double left = std::min(allowed.minX(), r.minX()),
                                 right = std::max(allowed.maxX(), r.maxX());
                    allowed = Rect(left, 0, right - left, r.height());
                }
            long outside = 0;
            // Each pixel is judged by its centre, hence the 0.5, and the negative inset lets a
            // change spill over the frames' edges by one point.
            for (int y = 0; y < rest.height(); ++y)
                for (int x = 0; x < rest.width(); ++x)
                    if (rest.pixel(x, y) != pressed.pixel(x, y) &&
                        !allowed.insetBy(-1, -1).contains({x + 0.5, y + 0.5}))
                        ++outside;
            EXPECT_EQ(outside, 0);
            // The middle of the key's top, in view points: it changes when pressed and hits the key.
            const bool white = geo::isWhiteKey(key);
            // Turns the key index into a white-key position, for example key 7 into 4, so that its
            // middle is 4.5.
            const int w = white ? int(std::find(geo::sm_whiteKeys.begin(), geo::sm_whiteKeys.end(), key) -
                                      geo::sm_whiteKeys.begin())
                                : 0;
            // The white key is probed at height 118, in front of the line at 92.5 where the black
            // keys end, so no black key covers the point. The black key is probed at height 50,
            // halfway between its two boundaries.
            const Point middle =
                white ? viewPoint(w + 0.5, 118)
                      : viewPoint((geo::sm_boundaries[key] + geo::sm_boundaries[key + 1]) / 2, 50);
            EXPECT_NE(rest.pixel(int(middle.x), int(middle.y)), pressed.pixel(int(middle.x), int(middle.y)));
            EXPECT_EQ(keyboard->calculateHitIndex(middle).keyIndex, key);
        }
    }
}

TEST(Bramel3DKeyboardScreens, EveryTypeIsRegisteredAtBothScalesWithARestingAndAChordKeyboard) {
    UiTestClock clock;
    // Building a screen for the phone can change the idiom that all tests share, so the old one is
    // kept and put back at the end.
    const UserInterfaceIdiom idiom = Device::idiom();
    ScreenRegistry registry;
    registerBramel3DKeyboardScreens(registry);
    ASSERT_EQ(registry.screens().size(), 2u * geo::kTypeCount);
    for (const char* name : {"keyboard3d-CL-Light-1x", "keyboard3d-VA-2x"}) {
        SCOPED_TRACE(name);
        const ScreenEntry* entry = registry.find(name);
        ASSERT_NE(entry, nullptr);
        const BuiltScreen screen = buildScreen(*entry, UserInterfaceIdiom::Phone);
        std::vector<const Bramel3DKeyboardView*> keyboards;
        // A std::function is used because the lambda calls itself. It visits a view before its
        // subviews and these in order, so keyboards[0] is the resting keyboard and keyboards[1]
        // the one with the chord.
        std::function<void(const View&)> collect = [&](const View& v) {
            if (auto k = dynamic_cast<const Bramel3DKeyboardView*>(&v))
                keyboards.push_back(k);
            for (auto& s : v.subviews())
                collect(*s);
        };
        collect(*screen.window);
        ASSERT_EQ(keyboards.size(), 2u);
        // The scale is read from the end of the screen's name, so the two names cover one picture
        // scale each.
        const double scale = std::string(name).ends_with("1x") ? 1.0 : 2.0;
        EXPECT_EQ(keyboards[0]->keyViews()[0]->contents().scale(), scale);
        EXPECT_EQ(std::count(keyboards[0]->keyState().begin(), keyboards[0]->keyState().end(), true), 0);
        EXPECT_EQ(std::count(keyboards[1]->keyState().begin(), keyboards[1]->keyState().end(), true), 6);
        // The screen fits the phone: the keyboards are scaled into the safe area.
        const Rect shown = keyboards[1]->convertRect(keyboards[1]->bounds(), nullptr);
        EXPECT_LE(shown.maxX(), screen.environment.size.width);
        EXPECT_LE(shown.maxY(), screen.environment.size.height);
    }
    Device::setIdiom(idiom);
    setMainScreenScale(2.0);
}

} // namespace
