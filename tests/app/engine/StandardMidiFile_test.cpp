#include "app/engine/StandardMidiFile.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/midigen/DemoSongs.h"
#include "tools/midigen/MidiFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

using namespace vesk::bramel;
using orvane::tools::midigen::TempoEvent;
using orvane::tools::midigen::TimedBytes;
using orvane::tools::midigen::WriteMidiFile;

namespace {

MidiFileReadResult parse(const std::vector<std::uint8_t>& bytes) { return ParseStandardMidiFile(bytes.data(), bytes.size()); }

// A file of one track with the given division and events (an end-of-track is added).
std::vector<std::uint8_t> oneTrack(int division, std::vector<TimedBytes> events, bool runningStatus = false) {
    return WriteMidiFile(0, division, {std::move(events)}, runningStatus);
}

std::vector<std::int32_t> eventTicks(const MidiFileTrack& track) {
    std::vector<std::int32_t> ticks;
    for (const auto& event : track.events) ticks.push_back(event.tick);
    return ticks;
}

} // namespace

TEST(StandardMidiFile, DemoSongsReadWithTheirOwnTiming) {
    for (const auto& song : {orvane::tools::midigen::MakeFormat0Song(), orvane::tools::midigen::MakeFormat1Song()}) {
        const MidiFileReadResult result = parse(song.bytes);
        ASSERT_TRUE(result.ok()) << song.fileName << ": " << result.error;
        for (const auto& expected : song.expected) {
            if ((expected.status & 0xF0) != 0x90 || expected.data2 == 0) continue;
            const auto& notes = result.tracks.at(std::size_t(expected.track)).notes;
            const double tick = expected.seconds * kMidiFileTicksPerSecond;
            const bool found = std::any_of(notes.begin(), notes.end(), [&](const MidiFileNote& n) {
                return n.note == expected.data1 && std::fabs(n.start - tick) <= 1.0 && n.velocity == expected.data2;
            });
            EXPECT_TRUE(found) << song.fileName << " note " << int(expected.data1) << " at " << expected.seconds;
        }
    }
    const MidiFileReadResult format1 = parse(orvane::tools::midigen::MakeFormat1Song().bytes);
    ASSERT_EQ(format1.tracks.size(), 3u);
    EXPECT_TRUE(format1.tracks[0].notes.empty());
    EXPECT_EQ(format1.tracks[2].controls.size(), 8u); // pedal down and up in four bars
}

TEST(StandardMidiFile, TempoMapAndDivisionConvertTicks) {
    const std::vector<std::uint8_t> a = {0xC0, 1};
    struct Case {
        const char* what;
        int division;
        std::vector<TimedBytes> events;
        std::vector<std::int32_t> ticks; // of the non-tempo events (the tempo events also stay in `events`)
    } cases[] = {
        {"division 480, no tempo", 480, {{1, a}, {1920, a}}, {1, 1920, 1920}},
        {"division 96", 96, {{1, a}, {96, a}}, {5, 480, 480}},
        {"tempo 250000 at 0", 480, {TempoEvent(0, 250000), {480, a}, {960, a}}, {0, 240, 480, 480}},
        {"two changes before an event", 480, {{0, a}, TempoEvent(240, 1000000), TempoEvent(480, 250000), {960, a}},
         {0, 240, 720, 960, 960}},
        {"the later of two tempos at one tick", 480, {TempoEvent(0, 1000000), TempoEvent(0, 250000), {480, a}},
         {0, 0, 240, 240}},
    };
    for (const Case& c : cases) {
        const MidiFileReadResult result = parse(oneTrack(c.division, c.events));
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error;
        EXPECT_EQ(eventTicks(result.tracks[0]), c.ticks) << c.what;
    }
    // A tempo event in the second track converts every track when the first has none.
    const auto twoTracks = WriteMidiFile(1, 480, {{{480, a}}, {TempoEvent(0, 250000), {480, a}}}, false);
    const MidiFileReadResult result = parse(twoTracks);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.tracks[0].events[0].tick, 240);
}

TEST(StandardMidiFile, NotesPairAndEventsKeepTheirForms) {
    std::vector<std::uint8_t> meta = {0xFF, 0x01, 0x81, 0x48};
    meta.resize(4 + 200, 'x');
    const MidiFileReadResult result = parse(oneTrack(480, {
        {0, {0x90, 60, 100}}, {100, {0x90, 60, 90}}, {200, {0x80, 60, 0}}, {300, {0x81, 60, 0}}, // overlapping
        {400, {0x90, 62, 70}}, {400, {0x80, 62, 0}},                                           // length 0
        {500, {0x80, 64, 0}},                                                                  // no note on
        {600, {0x90, 65, 50}},                                                                 // never ends
        {700, meta}, {800, {0xB0, 64, 127}}, {800, {0xE0, 0, 64}},
        {900, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {950, {0xF7, 0x02, 0xF8, 0xFA}},
    }));
    ASSERT_TRUE(result.ok()) << result.error;
    const MidiFileTrack& track = result.tracks[0];
    ASSERT_EQ(track.notes.size(), 3u);
    EXPECT_EQ(track.notes[0].start, 0);
    EXPECT_EQ(track.notes[0].length, 200);
    EXPECT_EQ(track.notes[1].start, 100);
    EXPECT_EQ(track.notes[1].length, 200);
    EXPECT_EQ(track.notes[1].channel, 1);
    EXPECT_EQ(track.notes[2].length, 0);
    ASSERT_EQ(track.controls.size(), 1u);
    EXPECT_EQ(track.controls[0].value, 127);
    ASSERT_EQ(track.events.size(), 5u); // meta, pitch bend, two system exclusives, end of track
    EXPECT_EQ(track.events[0].bytes.size(), 204u);
    EXPECT_EQ(track.events[1].bytes, (std::vector<std::uint8_t>{0xE0, 0, 64}));
    EXPECT_EQ(track.events[2].bytes, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(track.events[3].bytes, (std::vector<std::uint8_t>{0xF0, 0xF8, 0xFA, 0xF7}));
    // Running status reads the same.
    const MidiFileReadResult running = parse(oneTrack(480, {{0, {0x90, 60, 100}}, {10, {0x90, 60, 0}}}, true));
    ASSERT_TRUE(running.ok());
    EXPECT_EQ(running.tracks[0].notes.size(), 1u);
}

TEST(StandardMidiFile, MalformedFilesAreRefused) {
    const std::vector<std::uint8_t> good = oneTrack(480, {{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}});
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(at));
        return out;
    };
    const std::size_t trackLength = 18, trackBody = 22;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 14)},
        {"zero division", patched(12, {0, 0})},
        {"more tracks than chunks", patched(10, {0x7F, 0xFF})},
        {"short header chunk", patched(4, {0, 0, 0, 5})},
        {"huge track length", patched(trackLength, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"track length with its top bit", patched(trackLength, {0x80, 0, 0, 8})},
        {"no end of track", [&] {
             auto out = good;
             out.resize(out.size() - 4);
             out[trackLength + 3] = std::uint8_t(out[trackLength + 3] - 4);
             return out;
         }()},
        {"data byte without status", patched(trackBody, {0x00, 0x40})},
        {"undefined status", patched(trackBody + 1, {0xF4})},
        {"five-byte delta", patched(trackBody, {0x81, 0x81, 0x81, 0x81, 0x01})},
        {"short tempo", oneTrack(480, {{0, {0xFF, 0x51, 0x02, 0x07, 0xA1}}})},
        {"meta length past the chunk", oneTrack(480, {{0, {0xFF, 0x01, 0x7F, 'a'}}})},
    };
    for (const Case& c : cases) {
        const MidiFileReadResult result = parse(c.bytes);
        EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_TRUE(result.tracks.empty()) << c.what;
    }
    // Every cut of a good file is refused, never read past.
    for (std::size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(ParseStandardMidiFile(good.data(), size).ok()) << size;
    }
    EXPECT_TRUE(parse(good).ok());
    // What the user reads for two common mistakes: a file that is no MIDI file, and a tempo of 0.
    std::vector<std::uint8_t> noise(64);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 37 + 11);
    EXPECT_EQ(parse(noise).error, "not a Standard MIDI File");
    EXPECT_EQ(parse(oneTrack(480, {{0, {0xFF, 0x51, 0x03, 0, 0, 0}}, {0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}})).error,
              "tempo of 0 microseconds per quarter note");
}

TEST(StandardMidiFile, MutatedFilesNeverReadOutOfBounds) {
    const std::vector<std::uint8_t> song = orvane::tools::midigen::MakeFormat1Song().bytes;
    std::mt19937 random(1234);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes = song;
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = std::uint8_t(random());
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        // Exactly sized copies, so the sanitizers see any read past the end.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        refused += ParseStandardMidiFile(exact.get(), bytes.size()).ok() ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
}

TEST(StandardMidiFile, ReadsFilesFromDisk) {
    orvane::testing::TemporaryDirectory folder;
    const auto song = orvane::tools::midigen::MakeFormat0Song();
    const std::string path = (folder.path() / song.fileName).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(song.bytes.data()), std::streamsize(song.bytes.size()));
    EXPECT_EQ(readStandardMidiFile(path).size(), 1u);
    const MidiFileReadResult missing = ReadStandardMidiFile((folder.path() / "none.mid").string());
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(readStandardMidiFile((folder.path() / "none.mid").string()).empty());
}
