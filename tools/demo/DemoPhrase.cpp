/*
 * Turns two built-in pieces of music, laid out in beats and MIDI keys, into lists of timed events,
 * and counts how many notes such a list keeps sounding at once. Both generators place notes bar by
 * bar, scale beats to sample frames by their tempo and push an on and an off event for a note.
 * Pushes come out of time order, so each generator ends with a stable sort by frame, and events on
 * one frame keep the order they were pushed in. The counter walks its list front to back and
 * relies on that order.
 */
#include "tools/demo/DemoPhrase.h"

#include <algorithm>

namespace orvane::tools::demo {
namespace {
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kChordVelocity = 80;
constexpr std::uint8_t kMelodyVelocity = 100;

// One note in musical time, before tempo and transposition: `beat` is its start, `beats` its
// length.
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
            // Held for 3.8 of the bar's 4 beats, so a chord is let go before the next one starts.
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
        // Keeps the key a valid MIDI data byte; beyond either end, different notes fall on one
        // key.
        const auto key = static_cast<std::uint8_t>(std::clamp(n.key + transpose, 0, 127));
        events.push_back({static_cast<std::size_t>(n.beat * framesPerBeat), kNoteOn, key, n.velocity});
        events.push_back({static_cast<std::size_t>((n.beat + n.beats) * framesPerBeat), kNoteOff, key, 0});
        end = std::max(end, n.beat + n.beats);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const DemoEvent& a, const DemoEvent& b) { return a.frame < b.frame; });
    // The last melody note ends at beat 15.9. At 44100 Hz a beat is 26460 frames, so with the
    // one-second tail the length is about 464,800 frames.
    length = static_cast<std::size_t>(end * framesPerBeat + kTailSeconds * sampleRate);
    return events;
}

} // namespace orvane::tools::demo

namespace orvane::tools::demo {

std::vector<DemoEvent> DensePassage(double sampleRate, double seconds, int pedalBars) {
    constexpr std::uint8_t kControl = 0xB0;
    constexpr std::uint8_t kSustain = 64;
    // Root, third, fifth and seventh of each chord of the progression (C, Am, F, G, Em, Am, Dm, G).
    constexpr int kChords[8][4] = {{48, 52, 55, 59}, {45, 48, 52, 55}, {41, 45, 48, 52}, {43, 47, 50, 53},
                                   {40, 43, 47, 50}, {45, 48, 52, 55}, {38, 41, 45, 48}, {43, 47, 50, 53}};
    const double framesPerBeat = sampleRate * 60.0 / kDensePassageBeatsPerMinute;
    const auto at = [&](double beat) { return static_cast<std::size_t>(beat * framesPerBeat); };
    const auto total = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<DemoEvent> events;
    // For zero frames, `total - 1` below would wrap round to a huge frame number.
    if (total == 0) {
        return events;
    }
    // Cuts a note's end to the last frame and drops a note left without length, so a note-on is
    // pushed only together with its note-off.
    const auto note = [&](double beat, double beats, int key, int velocity) {
        const std::size_t on = at(beat), off = std::min(at(beat + beats), total - 1);
        if (on >= off) {
            return;
        }
        const auto k = static_cast<std::uint8_t>(std::clamp(key, 0, 127));
        events.push_back({on, kNoteOn, k, static_cast<std::uint8_t>(std::clamp(velocity, 1, 127))});
        events.push_back({off, kNoteOff, k, 0});
    };
    // Only whole bars are filled: at 44100 Hz a bar is about 80,182 frames, so 10 seconds gives 5
    // bars and a rest without new notes.
    const int bars = static_cast<int>(static_cast<double>(total) / (4.0 * framesPerBeat));
    for (int bar = 0; bar < bars; ++bar) {
        const int* chord = kChords[bar % 8];
        const double start = 4.0 * bar;
        // Pedal: up just after the bar line, down again a sixteenth later.
        if (bar % std::max(pedalBars, 1) == 0) {
            // Pushed ahead of the bar's notes, so the pedal lifts before the new chord strikes on
            // the same frame.
            events.push_back({at(start), kControl, kSustain, 0});
            events.push_back({at(start + 0.25), kControl, kSustain, 127});
        }
        // Left hand: eighth notes up and down the chord over two octaves.
        constexpr int kPattern[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        for (int i = 0; i < 8; ++i) {
            const int step = kPattern[i];
            // Step 4 wraps to the root an octave higher: over the C chord the keys are 36, 40, 43,
            // 47, 48 and back down.
            const int key = chord[step % 4] - 12 + 12 * (step / 4);
            note(start + 0.5 * i, 0.45, key, 70 + 5 * (i % 3));
        }
        // Right hand: a four-note chord an octave up on every beat, a melody in sixteenths above it.
        for (int beat = 0; beat < 4; ++beat) {
            for (int k = 0; k < 4; ++k) {
                note(start + beat, 0.9, chord[k] + 12, 64 + 8 * (beat % 2));
            }
            for (int s = 0; s < 4; ++s) {
                // A cycle of seven against sixteen notes, shifted by one step per bar, keeps
                // neighbouring bars from repeating the same line.
                const int step = (beat * 4 + s + bar) % 7;
                note(start + beat + 0.25 * s, 0.22, chord[step % 4] + 24 + (step >= 4 ? 12 : 0),
                     88 + 6 * (s % 2));
            }
        }
    }
    // Pushed last, so it also follows a note-off cut to this frame.
    events.push_back({total - 1, kControl, kSustain, 0});
    std::stable_sort(events.begin(), events.end(),
                     [](const DemoEvent& a, const DemoEvent& b) { return a.frame < b.frame; });
    return events;
}

// Keeps one entry per strike and takes both maxima after each event. Channels are ignored, so
// equal keys on two channels count as one key.
NotesSounding MostNotesSounding(const std::vector<DemoEvent>& events) {
    constexpr std::uint8_t kSustain = 64, kPedalDown = 64;
    struct Sounding {
        std::uint8_t key;
        bool released;
    };
    std::vector<Sounding> sounding;
    bool pedal = false;
    NotesSounding most;
    const auto dropReleased = [&] { std::erase_if(sounding, [](const Sounding& s) { return s.released; }); };
    for (const DemoEvent& e : events) {
        const std::uint8_t kind = e.status & 0xF0;
        if (kind == 0xB0 && e.data1 == kSustain) {
            pedal = e.data2 >= kPedalDown;
            if (!pedal) {
                dropReleased();
            }
        } else if (kind == 0x90 && e.data2 > 0) {
            sounding.push_back({e.data1, false});
        } else if (kind == 0x80 || kind == 0x90) {
            for (Sounding& s : sounding) {
                // Marks every strike of the key. Key 60 struck, let go and struck again under the
                // pedal gives two notes but one key.
                s.released = s.released || s.key == e.data1;
            }
            if (!pedal) {
                dropReleased();
            }
        }
        bool seen[128] = {};
        std::size_t keys = 0;
        for (const Sounding& s : sounding) {
            keys += seen[s.key & 0x7F] ? 0 : 1;
            seen[s.key & 0x7F] = true;
        }
        most.notes = std::max(most.notes, sounding.size());
        most.keys = std::max(most.keys, keys);
    }
    return most;
}

} // namespace orvane::tools::demo
