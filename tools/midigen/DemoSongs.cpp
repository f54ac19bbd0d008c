#include "tools/midigen/DemoSongs.h"

#include "tools/midigen/MidiFileWriter.h"

#include <algorithm>
#include <map>

namespace orvane::tools::midigen {
namespace {

// Seconds of a tick under a tempo map (tick -> microseconds per quarter, from tick 0).
double secondsAt(std::uint32_t tick, const std::map<std::uint32_t, std::uint32_t>& tempos, int division) {
    double seconds = 0.0;
    std::uint32_t previous = 0;
    double tempo = 500000.0;
    for (const auto& [at, value] : tempos) {
        if (at >= tick) break;
        seconds += double(at - previous) * tempo / division * 1e-6;
        previous = at;
        tempo = value;
    }
    return seconds + double(tick - previous) * tempo / division * 1e-6;
}

struct SongBuilder {
    int division;
    std::map<std::uint32_t, std::uint32_t> tempos;
    std::vector<std::vector<TimedBytes>> tracks;
    DemoSong song;

    void add(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes) {
        if (tracks.size() <= std::size_t(track)) tracks.resize(std::size_t(track) + 1);
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (kind == 0x80 || kind == 0x90 || (kind == 0xB0 && bytes[1] == 64)) {
            song.expected.push_back({track, secondsAt(tick, tempos, division), bytes[0], bytes[1], bytes[2]});
        }
        tracks[std::size_t(track)].push_back({tick, std::move(bytes)});
    }
    // A note of `length` ticks; `zeroVelocityOff` writes its end as a note on of velocity 0.
    void note(int track, int channel, std::uint32_t tick, std::uint32_t length, int key, int velocity, bool zeroVelocityOff) {
        add(track, tick, {std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity)});
        add(track, tick + length,
            {std::uint8_t((zeroVelocityOff ? 0x90 : 0x80) | channel), std::uint8_t(key), std::uint8_t(zeroVelocityOff ? 0 : 64)});
    }
    DemoSong finish(int format, const char* name) {
        for (auto& track : tracks) {
            std::stable_sort(track.begin(), track.end(), [](const TimedBytes& a, const TimedBytes& b) { return a.tick < b.tick; });
        }
        song.fileName = name;
        song.bytes = WriteMidiFile(format, division, tracks, true);
        return std::move(song);
    }
};

// A rising broken chord of `keys` from `tick`, one step every `step` ticks, each held `hold` ticks.
void brokenChord(SongBuilder& b, int track, int channel, std::uint32_t tick, std::uint32_t step, std::uint32_t hold,
                 std::initializer_list<int> keys, int velocity, bool zeroVelocityOff) {
    for (int key : keys) {
        b.note(track, channel, tick, hold, key, velocity, zeroVelocityOff);
        velocity = std::max(1, velocity - 6);
        tick += step;
    }
}

} // namespace

DemoSong MakeFormat0Song() {
    SongBuilder b{96, {{0, 500000}, {384, 666667}, {768, 400000}}, {}, {}};
    b.tracks.resize(1);
    for (const auto& [tick, tempo] : b.tempos) b.tracks[0].push_back(TempoEvent(tick, tempo));
    const std::initializer_list<int> chords[] = {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
    std::uint32_t tick = 0;
    for (const auto& chord : chords) {
        b.add(0, tick, {0xB0, 64, 127});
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
    for (const auto& [tick, tempo] : b.tempos) b.tracks[0].push_back(TempoEvent(tick, tempo));
    const int melody[] = {72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 74, 76, 72, 67, 69, 72};
    std::uint32_t tick = 0;
    for (int key : melody) {
        b.note(1, 0, tick, 220, key, 90, false);
        tick += 240;
    }
    for (std::uint32_t bar = 0; bar < 4; ++bar) {
        const std::uint32_t at = bar * 960;
        b.add(2, at, {0xB1, 64, 100});
        brokenChord(b, 2, 1, at, 120, 700, {36 + int(bar) * 2, 43 + int(bar) * 2, 48 + int(bar) * 2}, 70, false);
        b.add(2, at + 900, {0xB1, 64, 0});
    }
    return b.finish(1, "Demo Format 1.mid");
}

} // namespace orvane::tools::midigen
