// The demo's material: a held middle C (for pitch and level) and a short phrase of chords under a
// melody, as timed MIDI events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::tools::demo {

struct DemoEvent {
    std::size_t frame;
    std::uint8_t status, data1, data2;
};

inline constexpr std::uint8_t kMiddleC = 60;
inline constexpr double kMiddleCHz = 261.6255653005986;
inline constexpr std::uint8_t kHeldVelocity = 100;
inline constexpr double kHeldNoteSeconds = 1.5;
inline constexpr double kTailSeconds = 1.0;
inline constexpr double kPhraseBeatsPerMinute = 100.0;

// Chords C, A minor, F, G with a melody above, at 100 beats per minute, shifted by `transpose`
// semitones; `length` receives the phrase's frame count including a release tail.
std::vector<DemoEvent> Phrase(double sampleRate, int transpose, std::size_t& length);

} // namespace orvane::tools::demo

namespace orvane::tools::demo {

inline constexpr double kDensePassageBeatsPerMinute = 132.0;

// A dense two-handed passage of `seconds` seconds for measuring the engine under load: the left hand
// plays a broken chord over two octaves in eighth notes, the right hand four-note chords on every beat
// under a melody in sixteenths, through a progression of eight chords; the sustain pedal (controller 64)
// is lifted and pressed again at the first of every `pedalBars` bars (1: at every chord change; 2: held
// over two chords, as a player lets a passage ring). Every note ends, and the pedal is up, before `seconds`.
std::vector<DemoEvent> DensePassage(double sampleRate, double seconds, int pedalBars = 1);

// How many notes of `events` sound at once, at most: a note sounds from its note-on while its key is down
// and, once let go, while the sustain pedal holds it, until the pedal lifts. `notes` counts every strike
// (a key struck again under the pedal sounds twice); `keys` counts keys.
struct NotesSounding {
    std::size_t notes = 0, keys = 0;
};
NotesSounding MostNotesSounding(const std::vector<DemoEvent>& events);

} // namespace orvane::tools::demo
