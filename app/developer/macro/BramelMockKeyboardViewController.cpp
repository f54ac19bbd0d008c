/*
 * Builds a small on-screen piano out of buttons and sends touches to the engine as MIDI notes.
 * loadView places one button per key and wires its touch events to keyDown and keyUp; these add
 * the octave shift and hand three bytes to midiOut, which stamps them with the current time and
 * delivers them under the plug-in's track name. Layout is worked out in a fixed coordinate space
 * and scaled as a whole to the view's bounds, so key positions do not depend on the screen size.
 */
#include "app/developer/macro/BramelMockKeyboardViewController.h"

#include "app/engine/Engine.h"
#include "app/engine/TrackMidiRing.h"
#include "core/midi/MidiMessage.h"
#include "platform/dispatch/HostClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageRenderer.h"

#include <algorithm>

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

constexpr double kWidth = 1024;
constexpr double kHeight = 300;
// The keys' own area: the last white key ends at 2 x 490 + 10 + 70 = 1060, with the same 10-point
// margin as on the left; more than the 1024 points the keyboard has, so the keys are scaled to fit.
constexpr double kKeysWidth = 1070;
constexpr int kWhiteKeyPattern = 0xAB5; // bit (key mod 12) set: C D E F G A B
// Seven white keys of 70 points each, laid edge to edge.
constexpr double kOctaveWidth = 490;
// With the white height of 280 this leaves 10 points both above and below in the 300-point area.
constexpr double kTop = 10;
constexpr double kKeyWidth = 70;
constexpr double kWhiteHeight = 280;
constexpr double kBlackHeight = 186;
// x of each key in its octave, by semitone (white and black keys).
constexpr double kKeyX[12] = {10, 42, 80, 123, 150, 220, 252, 290, 327, 360, 403, 430};
constexpr double kWhiteGrey = 1.0, kWhitePressedGrey = 0.8;
constexpr double kBlackGrey = 0.2, kBlackPressedGrey = 0.0;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
// MIDI data bytes carry seven bits, so 127 is the largest note number.
constexpr int kHighestNote = 127;

// A key face is one flat colour, so a single point holds all of it.
Image keyImage(double grey) {
    return renderImage(Size{1, 1}, 1, [grey](GraphicsContext& context) {
        context.fillRect({0, 0, 1, 1}, Color::white(grey));
    });
}

} // namespace

BramelMockKeyboardViewController::BramelMockKeyboardViewController(AppPluginComponent* plugin,
                                                                   vesk::bramel::Engine* engine)
    : plugin_(plugin), engine_(engine) {
    setPreferredContentSize(Size{kWidth, kHeight});
}

BramelMockKeyboardViewController::~BramelMockKeyboardViewController() = default;

// Key 16 is 4 in its octave, and 0xAB5 shifted right by 4 is 0xAB, whose lowest bit is set: white.
// Key 13 is 1 in its octave, 0xAB5 shifted by 1 is 0x55A, lowest bit clear: black.
bool BramelMockKeyboardViewController::isWhiteKey(int key) {
    return ((kWhiteKeyPattern >> (key % 12)) & 1) != 0;
}

// Key 13 lies in the second octave, so its x is 490 + 42 = 532, and as a black key it is 186 high.
// The key must not be negative, since the remainder indexes kKeyX.
Rect BramelMockKeyboardViewController::calcKeyRect(int key) {
    const double base = (key / 12) * kOctaveWidth;
    const double x = base + kKeyX[key % 12];
    return isWhiteKey(key) ? Rect{x, kTop, kKeyWidth, kWhiteHeight} : Rect{x, kTop, kKeyWidth, kBlackHeight};
}

// Null for a key outside the keyboard, and for any key before loadView has filled the array.
Button* BramelMockKeyboardViewController::keyButton(int key) const {
    return key >= 0 && key < kKeyCount ? keys_[static_cast<std::size_t>(key)].get() : nullptr;
}

void BramelMockKeyboardViewController::loadView() {
    auto root = std::make_shared<View>(Rect{0, 0, kWidth, kHeight});
    root->setBackgroundColor(Color::white(0));
    auto keys = std::make_shared<View>(Rect{0, 0, kKeysWidth, kHeight});
    root->addSubview(keys);
    for (const bool white : {true, false}) { // white keys first, the black ones over them
        for (int key = 0; key < kKeyCount; ++key) {
            if (isWhiteKey(key) != white) {
                continue;
            }
            auto button = std::make_shared<Button>(calcKeyRect(key));
            button->setBackgroundImage(keyImage(white ? kWhiteGrey : kBlackGrey));
            button->setBackgroundImage(keyImage(white ? kWhitePressedGrey : kBlackPressedGrey),
                                       ControlState::Highlighted);
            // Neighbouring white keys share an edge (10 to 80, then 80 to 150) and a colour, so
            // without the border they would run together.
            if (white) {
                button->layer().setBorderWidth(1);
                button->layer().setBorderColor(Color::white(0));
            }
            button->setTag(key);
            button->addTarget(
                this, [this, key](Control&, std::uint32_t) { keyDown(key); }, ControlEvent::TouchDown);
            // Lifting inside, lifting outside and a cancelled touch all have to end the note;
            // leaving one out would let it sound on.
            button->addTarget(
                this, [this, key](Control&, std::uint32_t) { keyUp(key); },
                ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchCancel);
            keys->addSubview(button);
            keys_[static_cast<std::size_t>(key)] = button;
        }
    }
    // Every key stays visible: the key area shrinks to the keyboard's size, centred.
    View* rootView = root.get();
    std::weak_ptr<View> keyArea = keys;
    root->setLayoutHooks({}, [rootView, keyArea] {
        auto area = keyArea.lock();
        if (!area) {
            return;
        }
        const Rect b = rootView->bounds();
        // At 1024 by 300 the width decides: 1024 / 1070 is about 0.957, and the keys become about
        // 287 high. The 1.0 in the list keeps a larger view from enlarging them.
        double scale = std::min({1.0, b.width() / kKeysWidth, b.height() / kHeight});
        // Bounds still at zero would give a scale of 0 and collapse the key area, so full size is
        // used instead.
        if (!(scale > 0)) {
            scale = 1;
        }
        area->setTransform(AffineTransform::scale(scale, scale));
        area->setCenter({b.midX(), b.midY()});
    });
    setView(root);
}

void BramelMockKeyboardViewController::viewDidDisappear(bool animated) {
    (void)animated;
    // Nothing is pending: the keyboard sends at once.
}

void BramelMockKeyboardViewController::keyDown(int key) {
    // Octave 5 and key 0 give note 60; octave 9 and key 20 give 128, which is dropped before the
    // cast to a byte.
    const int note = key + octave_ * 12;
    if (note > kHighestNote) {
        return;
    }
    midiOut({kNoteOn, static_cast<std::uint8_t>(note), kVelocity});
}

void BramelMockKeyboardViewController::keyUp(int key) {
    const int note = key + octave_ * 12;
    // The same limit as in keyDown, so a key that sent no note-on sends no note-off either.
    if (note > kHighestNote) {
        return;
    }
    midiOut({kNoteOff, static_cast<std::uint8_t>(note), 0});
}

// Does nothing without an engine, a plug-in instance or bytes. The instance's trackName decides
// which track receives the message.
void BramelMockKeyboardViewController::midiOut(const std::vector<std::uint8_t>& bytes) {
    if (plugin_ == nullptr || plugin_->plugin == nullptr || bytes.empty() || engine_ == nullptr) {
        return;
    }
    const MidiMessage message(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                              orvane::platform::dispatch::HostClock::nowNanoseconds());
    engine_->ReceiveMidi(plugin_->plugin->trackName, vesk::bramel::RingMidiMessage::From(message));
}

} // namespace vesk::morv
