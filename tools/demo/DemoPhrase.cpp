#include "tools/demo/DemoPhrase.h"

#include <algorithm>

namespace orvane::tools::demo {
namespace {
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kChordVelocity = 80;
constexpr std::uint8_t kMelodyVelocity = 100;

struct Note {
    double beat, beats;
    int key;
    std::uint8_t velocity;
};
} // namespace

std::vector<DemoEvent> Phrase(double sampleRate, int transpose, std::size_t& length) {
    std::vector<Note> notes;
    const int chords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    for (int bar = 0; bar < 4; ++bar) {
        for (int key : chords[bar]) {
            notes.push_back({bar * 4.0, 3.8, key + 12, kChordVelocity});
        }
    }
    const int melody[] = {64, 67, 72, 71, 69, 72, 76, 74, 72, 69, 65, 67, 71, 74, 72, 67};
    for (int i = 0; i < 16; ++i) {
        notes.push_back({i * 1.0, 0.9, melody[i] + 12, kMelodyVelocity});
    }
    const double framesPerBeat = sampleRate * 60.0 / kPhraseBeatsPerMinute;
    std::vector<DemoEvent> events;
    double end = 0.0;
    for (const Note& n : notes) {
        const auto key = static_cast<std::uint8_t>(std::clamp(n.key + transpose, 0, 127));
        events.push_back({static_cast<std::size_t>(n.beat * framesPerBeat), kNoteOn, key, n.velocity});
        events.push_back({static_cast<std::size_t>((n.beat + n.beats) * framesPerBeat), kNoteOff, key, 0});
        end = std::max(end, n.beat + n.beats);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const DemoEvent& a, const DemoEvent& b) { return a.frame < b.frame; });
    length = static_cast<std::size_t>(end * framesPerBeat + kTailSeconds * sampleRate);
    return events;
}

} // namespace orvane::tools::demo
