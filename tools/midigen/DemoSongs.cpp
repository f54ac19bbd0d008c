/*
 * Composes three songs and, along with each, a list of when its notes and pedal changes should be
 * heard. All three go through SongBuilder: add() stores an event in its track and, for notes and
 * the damper, converts its tick to seconds and records it as expected. The tempo map therefore has
 * to be complete before the first add(), and the same map is written separately into track 0 as
 * tempo events. finish() sorts the tracks, writes them with running status and gives the song
 * away, so it comes last and once.
 */
#include "tools/midigen/DemoSongs.h"

#include "tools/midigen/MidiFileWriter.h"

#include <algorithm>
#include <map>

namespace orvane::tools::midigen {
namespace {

// Seconds of a tick under a tempo map (tick -> microseconds per quarter, from tick 0).
double secondsAt(std::uint32_t tick, const std::map<std::uint32_t, std::uint32_t>& tempos, int division) {
    // Adds up the stretches between tempo changes, each at its own tempo. With 96 ticks per
    // quarter and changes at 0 and 384 to 500000 and 666667, tick 480 is 384 ticks at the first
    // (2.0 s) plus 96 at the second (0.666667 s), 2.666667 s in all. The starting value is MIDI's
    // default tempo, used until the first entry applies.
    double seconds = 0.0;
    std::uint32_t previous = 0;
    double tempo = 500000.0;
    for (const auto& [at, value] : tempos) {
        if (at >= tick)
            break;
        seconds += double(at - previous) * tempo / division * 1e-6;
        previous = at;
        tempo = value;
    }
    return seconds + double(tick - previous) * tempo / division * 1e-6;
}

// The songs fill this by position (division, tempo map, then two empty members), so the order of
// the fields matters.
struct SongBuilder {
    int division;
    std::map<std::uint32_t, std::uint32_t> tempos;
    std::vector<std::vector<TimedBytes>> tracks;
    DemoSong song;

    void add(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes) {
        if (tracks.size() <= std::size_t(track))
            tracks.resize(std::size_t(track) + 1);
        // The upper half of the status byte is the kind of message, the lower half its channel.
        // Tempo events and other controllers go into the track but not into the expected list,
        // which keeps the order of the calls and is not sorted by time.
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (kind == 0x80 || kind == 0x90 || (kind == 0xB0 && bytes[1] == 64)) {
            song.expected.push_back({track, secondsAt(tick, tempos, division), bytes[0], bytes[1], bytes[2]});
        }
        tracks[std::size_t(track)].push_back({tick, std::move(bytes)});
    }
    // A note of `length` ticks; `zeroVelocityOff` writes its end as a note on of velocity 0.
    void note(int track, int channel, std::uint32_t tick, std::uint32_t length, int key, int velocity,
              bool zeroVelocityOff) {
        add(track, tick, {std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity)});
        add(track, tick + length,
            {std::uint8_t((zeroVelocityOff ? 0x90 : 0x80) | channel), std::uint8_t(key),
             std::uint8_t(zeroVelocityOff ? 0 : 64)});
    }
    DemoSong finish(int format, const char* name) {
        // The composers add notes with their ends straight away, so ticks jump back and forth
        // until this sort. It is stable, so events at one tick stay in the order they were added.
        for (auto& track : tracks) {
            std::stable_sort(track.begin(), track.end(),
                             [](const TimedBytes& a, const TimedBytes& b) { return a.tick < b.tick; });
        }
        song.fileName = name;
        song.bytes = WriteMidiFile(format, division, tracks, true);
        // The explicit move is needed because song is a member, which a plain return would copy.
        return std::move(song);
    }
};

// A rising broken chord of `keys` from `tick`, one step every `step` ticks, each held `hold` ticks.
void brokenChord(SongBuilder& b, int track, int channel, std::uint32_t tick, std::uint32_t step,
                 std::uint32_t hold, std::initializer_list<int> keys, int velocity, bool zeroVelocityOff) {
    for (int key : keys) {
        b.note(track, channel, tick, hold, key, velocity, zeroVelocityOff);
        // Each note is 6 softer than the last, from 96 to 90, 84 and 78. The floor of 1 keeps a
        // long chord from reaching velocity 0, which would turn a note on into a note off.
        velocity = std::max(1, velocity - 6);
        tick += step;
    }
}

} // namespace

DemoSong MakeFormat0Song() {
    SongBuilder b{96, {{0, 500000}, {384, 666667}, {768, 400000}}, {}, {}};
    // Tempo events are pushed directly and not through add(), which is what would otherwise create
    // the track. Being pushed first, they also stay ahead of notes at the same tick after sorting.
    b.tracks.resize(1);
    for (const auto& [tick, tempo] : b.tempos)
        b.tracks[0].push_back(TempoEvent(tick, tempo));
    const std::initializer_list<int> chords[] = {
        {48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
    std::uint32_t tick = 0;
    for (const auto& chord : chords) {
        b.add(0, tick, {0xB0, 64, 127});
        // The four notes start 24 ticks apart and last 300, so the last one ends at 72 + 300 =
        // 372, the tick at which the pedal rises.
        brokenChord(b, 0, 0, tick, 24, 300, chord, 96, true);
        b.note(0, 1, tick + 48, 90, *chord.begin() + 24, 80, true);
        b.add(0, tick + 372, {0xB0, 64, 0});
        tick += 384;
    }
    return b.finish(0, "Demo Format 0.mid");
}

DemoSong MakeFormat1Song() {
    SongBuilder b{480, {{0, 600000}, {1920, 500000}, {2880, 428571}, {3840, 750000}}, {}, {}};
    b.tracks.resize(3);
    for (const auto& [tick, tempo] : b.tempos)
        b.tracks[0].push_back(TempoEvent(tick, tempo));
    const int melody[] = {72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 74, 76, 72, 67, 69, 72};
    std::uint32_t tick = 0;
    for (int key : melody) {
        b.note(1, 0, tick, 220, key, 90, false);
        tick += 240;
    }
    // Four steps of 960 ticks, matching the melody's sixteen notes of 240. The chord moves up two
    // semitones each time.
    for (std::uint32_t bar = 0; bar < 4; ++bar) {
        const std::uint32_t at = bar * 960;
        b.add(2, at, {0xB1, 64, 100});
        brokenChord(b, 2, 1, at, 120, 700, {36 + int(bar) * 2, 43 + int(bar) * 2, 48 + int(bar) * 2}, 70,
                    false);
        b.add(2, at + 900, {0xB1, 64, 0});
    }
    return b.finish(1, "Demo Format 1.mid");
}

DemoSong MakeDemoSong() {
    SongBuilder b{480, {{0, 625000}}, {}, {}};
    b.tracks.resize(3);
    // 625000 microseconds per quarter are 96 beats per minute.
    b.tracks[0].push_back(TempoEvent(0, 625000));
    // I - vi - IV - V in C, four times; the last pass ends on the tonic.
    const int roots[] = {48, 45, 41, 43};
    const bool minor[] = {false, true, false, false};
    const int melody[4][8] = {{76, 74, 72, 74, 76, 76, 76, 79},
                              {81, 79, 76, 74, 72, 74, 76, 72},
                              {77, 76, 74, 72, 69, 72, 74, 77},
                              {79, 77, 76, 74, 71, 74, 79, 74}};
    constexpr std::uint32_t kBar = 1920;
    for (std::uint32_t bar = 0; bar < 16; ++bar) {
        const std::uint32_t at = bar * kBar;
        // Picks the chord and also the melody row, so roots, minor and melody have to keep the
        // same order.
        const int chord = int(bar % 4);
        const int root = roots[chord];
        const int third = root + (minor[chord] ? 3 : 4);
        const bool last = bar == 15;
        // First layer: pedal down for the bar, a broken chord and the melody in eighths (last bar: one
        // chord).
        b.add(1, at, {0xB0, 64, 127});
        if (last) {
            for (int key : {48, 55, 60, 64, 72})
                b.note(1, 0, at, kBar - 120, key, 84, false);
        } else {
            // Root, fifth, then third and fifth an octave up: on C 48, 55, 64, 67. Even bars end
            // these notes with note ons of velocity 0 and odd bars with real note offs, so the
            // song holds both forms.
            brokenChord(b, 1, 0, at, 240, 900, {root, root + 7, third + 12, root + 19}, 72, bar % 2 == 0);
            for (int i = 0; i < 8; ++i) {
                b.note(1, 0, at + std::uint32_t(i) * 240, 220, melody[chord][i], 86 - (i % 2) * 10, false);
            }
        }
        // The pedal rises 30 ticks before the bar line, so it is up before the next bar presses it
        // again.
        b.add(1, at + kBar - 30, {0xB0, 64, 0});
        // Second layer: the chord held through the bar (from the second pass on).
        if (bar >= 4) {
            for (int key : {root + 12, third + 12, root + 19})
                b.note(2, 1, at, kBar - 60, key, 60, false);
        }
    }
    return b.finish(1, "demo.mid");
}

} // namespace orvane::tools::midigen
