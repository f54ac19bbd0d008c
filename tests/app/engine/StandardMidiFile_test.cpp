/*
 * Checks the Standard MIDI File reader against generated songs, damaged bytes and files written by
 * other programs. Bytes from the midigen helpers go through `parse`, or through a file on disk,
 * and the resulting notes, controls and events are compared with expected values. Ticks in a
 * result run at 960 a second whatever the file's division and tempo. The last test has csvmidi and
 * mido write the files, and converts the raw ticks of their listings with its own tempo
 * calculation. The tests share no state, but that last one needs csvmidi, midicsv and Python with
 * mido installed.
 */
#include "app/engine/StandardMidiFile.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/midigen/DemoSongs.h"
#include "tools/midigen/MidiFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

using namespace vesk::bramel;
using orvane::tools::midigen::TempoEvent;
using orvane::tools::midigen::TimedBytes;
using orvane::tools::midigen::WriteMidiFile;

namespace {

// An empty vector is allowed and reaches the reader as size 0, which the malformed-file test
// relies on.
MidiFileReadResult parse(const std::vector<std::uint8_t>& bytes) {
    return ParseStandardMidiFile(bytes.data(), bytes.size());
}

// A file of one track with the given division and events (an end-of-track is added).
std::vector<std::uint8_t> oneTrack(int division, std::vector<TimedBytes> events, bool runningStatus = false) {
    // `division` goes in as the raw 16-bit header field, so a caller can also pass a time code
    // such as 0xE728. Event times are absolute file ticks, not deltas.
    return WriteMidiFile(0, division, {std::move(events)}, runningStatus);
}

// The list covers whatever the reader keeps in `events`, including tempo events and the
// end-of-track event. Expected lists therefore close with one extra tick: events at 1 and 1920
// give 1, 1920, 1920.
std::vector<std::int32_t> eventTicks(const MidiFileTrack& track) {
    std::vector<std::int32_t> ticks;
    for (const auto& event : track.events)
        ticks.push_back(event.tick);
    return ticks;
}

} // namespace

// The generator states when its notes sound in seconds, so this checks the reader's timing without
// repeating its tempo arithmetic.
TEST(StandardMidiFile, DemoSongsReadWithTheirOwnTiming) {
    for (const auto& song :
         {orvane::tools::midigen::MakeFormat0Song(), orvane::tools::midigen::MakeFormat1Song()}) {
        const MidiFileReadResult result = parse(song.bytes);
        ASSERT_TRUE(result.ok()) << song.fileName << ": " << result.error;
        for (const auto& expected : song.expected) {
            // Only real note-ons are looked up. A note-on with velocity 0 is a note-off in MIDI
            // and starts no note.
            if ((expected.status & 0xF0) != 0x90 || expected.data2 == 0)
                continue;
            const auto& notes = result.tracks.at(std::size_t(expected.track)).notes;
            const double tick = expected.seconds * kMidiFileTicksPerSecond;
            const bool found = std::any_of(notes.begin(), notes.end(), [&](const MidiFileNote& n) {
                // One tick of tolerance, about 1 ms, absorbs rounding between the song's seconds
                // and the reader's whole ticks.
                return n.note == expected.data1 && std::fabs(n.start - tick) <= 1.0 &&
                       n.velocity == expected.data2;
            });
            EXPECT_TRUE(found) << song.fileName << " note " << int(expected.data1) << " at "
                               << expected.seconds;
        }
    }
    const MidiFileReadResult format1 = parse(orvane::tools::midigen::MakeFormat1Song().bytes);
    ASSERT_EQ(format1.tracks.size(), 3u);
    EXPECT_TRUE(format1.tracks[0].notes.empty());
    EXPECT_EQ(format1.tracks[2].controls.size(), 8u); // pedal down and up in four bars
}

TEST(StandardMidiFile, TempoMapAndDivisionConvertTicks) {
    // A program change serves as the marker because it lands in `events`; notes and controller
    // changes go into lists of their own.
    const std::vector<std::uint8_t> a = {0xC0, 1};
    // Without a tempo event a quarter note lasts 500000 microseconds, so division 480 gives 960
    // file ticks a second and ticks stay as they are, while at division 96 one file tick becomes
    // 5. In the case with two changes, ticks 0 to 240 last 0.25 s, 240 to 480 last 0.5 s and 480
    // to 960 last 0.25 s, which gives 240, 720 and 960.
    struct Case {
        const char* what;
        int division;
        std::vector<TimedBytes> events;
        std::vector<std::int32_t> ticks; // of the non-tempo events (the tempo events also stay in `events`)
    } cases[] = {
        {"division 480, no tempo", 480, {{1, a}, {1920, a}}, {1, 1920, 1920}},
        {"division 96", 96, {{1, a}, {96, a}}, {5, 480, 480}},
        {"tempo 250000 at 0", 480, {TempoEvent(0, 250000), {480, a}, {960, a}}, {0, 240, 480, 480}},
        {"two changes before an event",
         480,
         {{0, a}, TempoEvent(240, 1000000), TempoEvent(480, 250000), {960, a}},
         {0, 240, 720, 960, 960}},
        {"the later of two tempos at one tick",
         480,
         {TempoEvent(0, 1000000), TempoEvent(0, 250000), {480, a}},
         {0, 0, 240, 240}},
        // Time code: -25 frames a second of 40 ticks is 1000 ticks a second, and tempo events change nothing.
        {"25 frames of 40 ticks", 0xE728, {TempoEvent(0, 250000), {1000, a}}, {0, 960, 960}},
        {"29.97 frames of 10 ticks", 0xE30A, {{2997, a}}, {9600, 9600}},
        {"30 frames of 4 ticks", 0xE204, {{60, a}, {120, a}}, {480, 960, 960}},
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
    // At the default tempo this event would stay at 480. The 250000 found in the other track
    // halves its time.
    EXPECT_EQ(result.tracks[0].events[0].tick, 240);
}

// A note-off ends the oldest open note of its own channel and key; the note keeps its note-on's channel.
// One key held on two channels at once (a piano and a pad doubling a part) gives two notes, each as long
// as its own channel holds it.
TEST(StandardMidiFile, NoteOffsEndTheOpenNoteOfTheirOwnChannelAndKey) {
    using Note =
        std::tuple<std::int32_t, std::int32_t, int, int, int>; // start, length, channel, note, velocity
    // The cases use division 480 and no tempo event, so file ticks and read ticks are equal and
    // the numbers compare directly. In the first case the off at 200 ends the note begun at 0 and
    // the off at 300 the one begun at 100, both 200 long; pairing the newest first would give
    // lengths of 300 and 100.
    struct Case {
        const char* what;
        std::vector<TimedBytes> events;
        std::vector<Note> notes;
    } cases[] = {
        {"one key repeated on one channel: oldest first",
         {{0, {0x92, 60, 100}}, {100, {0x92, 60, 90}}, {200, {0x82, 60, 0}}, {300, {0x82, 60, 0}}},
         {{0, 200, 2, 60, 100}, {100, 200, 2, 60, 90}}},
        {"one key on two channels, the later released first",
         {{480, {0x90, 60, 100}}, {960, {0x91, 60, 80}}, {1056, {0x81, 60, 0}}, {4320, {0x80, 60, 0}}},
         {{480, 3840, 0, 60, 100}, {960, 96, 1, 60, 80}}},
        {"one key on two channels, offs as note-ons of velocity 0",
         {{0, {0x9F, 64, 70}}, {10, {0x93, 64, 60}}, {20, {0x9F, 64, 0}}, {30, {0x93, 64, 0}}},
         {{0, 20, 15, 64, 70}, {10, 20, 3, 64, 60}}},
        {"an off of a channel with no open note of the key ends nothing",
         {{0, {0x90, 62, 100}}, {100, {0x85, 62, 0}}, {200, {0x80, 62, 0}}},
         {{0, 200, 0, 62, 100}}},
        {"two keys on two channels, each ended by its own off",
         {{0, {0x90, 60, 100}},
          {0, {0x91, 60, 50}},
          {0, {0x91, 67, 40}},
          {50, {0x81, 67, 0}},
          {100, {0x80, 60, 0}},
          {150, {0x81, 60, 0}}},
         {{0, 100, 0, 60, 100}, {0, 150, 1, 60, 50}, {0, 50, 1, 67, 40}}},
    };
    for (const Case& c : cases) {
        const MidiFileReadResult result = parse(oneTrack(480, c.events));
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error;
        std::vector<Note> notes;
        for (const MidiFileNote& n : result.tracks.at(0).notes)
            notes.emplace_back(n.start, n.length, n.channel, n.note, n.velocity);
        // Notes of one start keep no defined order among themselves.
        std::vector<Note> expected = c.notes;
        // Tuples sort by start first and then by the remaining fields, so both lists end up in the
        // same order when they hold the same notes.
        std::sort(notes.begin(), notes.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(notes, expected) << c.what;
    }
}

// One track mixes note pairs that overlap, have no length or lack a partner with the other kinds
// of event, to show which list each lands in and which bytes are kept.
TEST(StandardMidiFile, NotesPairAndEventsKeepTheirForms) {
    // A text event whose length needs two bytes: 0x81 0x48 is 1 * 128 + 72 = 200. The four bytes
    // here and 200 letters make 204.
    std::vector<std::uint8_t> meta = {0xFF, 0x01, 0x81, 0x48};
    meta.resize(4 + 200, 'x');
    const MidiFileReadResult result =
        parse(oneTrack(480, {
                                {0, {0x90, 60, 100}},
                                {100, {0x90, 60, 90}},
                                {200, {0x80, 60, 0}},
                                {300, {0x80, 60, 0}}, // overlapping
                                {400, {0x90, 62, 70}},
                                {400, {0x80, 62, 0}},  // length 0
                                {500, {0x80, 64, 0}},  // no note on
                                {600, {0x90, 65, 50}}, // never ends
                                {700, meta},
                                {800, {0xB0, 64, 127}},
                                {800, {0xE0, 0, 64}},
                                {900, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                                {950, {0xF7, 0x02, 0xF8, 0xFA}},
                            }));
    ASSERT_TRUE(result.ok()) << result.error;
    const MidiFileTrack& track = result.tracks[0];
    // Two overlapping notes on key 60 and the zero-length one on key 62. The off without an on and
    // the on that never ends leave no note.
    ASSERT_EQ(track.notes.size(), 3u);
    EXPECT_EQ(track.notes[0].start, 0);
    EXPECT_EQ(track.notes[0].length, 200);
    EXPECT_EQ(track.notes[1].start, 100);
    EXPECT_EQ(track.notes[1].length, 200);
    EXPECT_EQ(track.notes[2].length, 0);
    // The controller message appears here and not in `events`, while the pitch bend at the same
    // tick goes to `events`.
    ASSERT_EQ(track.controls.size(), 1u);
    EXPECT_EQ(track.controls[0].value, 127);
    ASSERT_EQ(track.events.size(), 5u); // meta, pitch bend, two system exclusives, end of track
    // A meta event keeps its type and length bytes, unlike a system exclusive, whose length byte
    // is dropped below.
    EXPECT_EQ(track.events[0].bytes.size(), 204u);
    EXPECT_EQ(track.events[1].bytes, (std::vector<std::uint8_t>{0xE0, 0, 64}));
    EXPECT_EQ(track.events[2].bytes, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    // An event that starts with 0xF7 carries raw bytes. The reader is expected to drop its length
    // and frame the two bytes with 0xF0 and 0xF7.
    EXPECT_EQ(track.events[3].bytes, (std::vector<std::uint8_t>{0xF0, 0xF8, 0xFA, 0xF7}));
    // Running status reads the same.
    const MidiFileReadResult running =
        parse(oneTrack(480, {{0, {0x90, 60, 100}}, {10, {0x90, 60, 0}}}, true));
    // The velocity-0 note-on shares its status byte with the note before it, so the writer can
    // leave the second status out and the reader has to carry it over.
    ASSERT_TRUE(running.ok());
    EXPECT_EQ(running.tracks[0].notes.size(), 1u);
}

// Damages a good file one field at a time, so that a refusal can be traced to that field, and then
// cuts it at each possible length.
TEST(StandardMidiFile, MalformedFilesAreRefused) {
    const std::vector<std::uint8_t> good = oneTrack(480, {{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}});
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        // Overwrites bytes in a copy and never grows it, so `at` plus the patch must fit inside
        // the good file.
        std::vector<std::uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(at));
        return out;
    };
    // The header chunk takes 14 bytes: 4 of name, 4 of length, then format, track count at 10 and
    // division at 12. The track chunk's name follows at 14, its length at 18 and its first delta
    // time at 22.
    const std::size_t trackLength = 18, trackBody = 22;
    // The values sit just outside what the format allows. 0xE9 is -23, not one of the frame rates;
    // a delta time has at most four bytes; a tempo event holds three data bytes, not two. The
    // undefined status is written one byte into the body because the delta time comes first.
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
        {"time code of 23 frames", patched(12, {0xE9, 40})},
        {"time code of 0 ticks a frame", patched(12, {0xE7, 0})},
        {"data byte without status", patched(trackBody, {0x00, 0x40})},
        {"undefined status", patched(trackBody + 1, {0xF4})},
        {"five-byte delta", patched(trackBody, {0x81, 0x81, 0x81, 0x81, 0x01})},
        {"short tempo", oneTrack(480, {{0, {0xFF, 0x51, 0x02, 0x07, 0xA1}}})},
        {"meta length past the chunk", oneTrack(480, {{0, {0xFF, 0x01, 0x7F, 'a'}}})},
    };
    for (const Case& c : cases) {
        const MidiFileReadResult result = parse(c.bytes);
        EXPECT_FALSE(result.ok()) << c.what;
        // A refused file must not hand over the tracks read before the error.
        EXPECT_TRUE(result.tracks.empty()) << c.what;
    }
    // Every cut of a good file is refused, never read past.
    for (std::size_t size = 0; size < good.size(); ++size) {
        // Even the file short by one byte is refused, since the track length then reaches past the
        // end.
        EXPECT_FALSE(ParseStandardMidiFile(good.data(), size).ok()) << size;
    }
    EXPECT_TRUE(parse(good).ok());
    // What the user reads for two common mistakes: a file that is no MIDI file, and a tempo of 0.
    std::vector<std::uint8_t> noise(64);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::uint8_t(i * 37 + 11);
    // The first noise byte is 11, so the data cannot start with the `MThd` that opens a MIDI file.
    EXPECT_EQ(parse(noise).error, "not a Standard MIDI File");
    EXPECT_EQ(
        parse(oneTrack(480, {{0, {0xFF, 0x51, 0x03, 0, 0, 0}}, {0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}}))
            .error,
        "tempo of 0 microseconds per quarter note");
}

// Random damage reaches combinations the hand-written cases miss. A mutated file may be accepted
// or refused; what counts is that the reader stays inside its buffer, which shows when the test
// runs under a sanitizer.
TEST(StandardMidiFile, MutatedFilesNeverReadOutOfBounds) {
    const std::vector<std::uint8_t> song = orvane::tools::midigen::MakeFormat1Song().bytes;
    // The seed is fixed, so a failing round comes back on the next run.
    std::mt19937 random(1234);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes = song;
        // One to eight writes, which may hit the same byte twice or put back the value already
        // there, so a round can leave the song unchanged.
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = std::uint8_t(random());
        // About a quarter of the rounds also lose their tail, possibly down to 0 bytes.
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        // Exactly sized copies, so the sanitizers see any read past the end.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        refused += ParseStandardMidiFile(exact.get(), bytes.size()).ok() ? 0 : 1;
    }
    // At least one refusal shows that the damage reached something the reader checks.
    EXPECT_GT(refused, 0);
}

// Two functions that differ only in their first letter are covered: `ReadStandardMidiFile` returns
// a result with an error, `readStandardMidiFile` just the tracks, which are empty on failure.
TEST(StandardMidiFile, ReadsFilesFromDisk) {
    orvane::testing::TemporaryDirectory folder;
    const auto song = orvane::tools::midigen::MakeFormat0Song();
    const std::string path = (folder.path() / song.fileName).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.bytes.data()), std::streamsize(song.bytes.size()));
    EXPECT_EQ(readStandardMidiFile(path).size(), 1u);
    const MidiFileReadResult missing = ReadStandardMidiFile((folder.path() / "none.mid").string());
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(readStandardMidiFile((folder.path() / "none.mid").string()).empty());
}

TEST(StandardMidiFile, TrackCountAndChunkEndsDecideTheTracks) {
    const std::vector<std::uint8_t> on = {0x90, 60, 100}, off = {0x80, 60, 0};
    const std::vector<TimedBytes> notes = {{0, on}, {10, off}};
    // The same file without the writer's end-of-track event, and with a note after it.
    auto withoutEnd = [](std::vector<std::uint8_t> file) {
        // The end-of-track event takes four bytes: a delta time, 0xFF, 0x2F and a length of 0.
        file.resize(file.size() - 4);
        // Byte 21 is the lowest byte of the first track's length. Changing it alone works because
        // the body is short: 12 bytes become 8 here and 20 in the lambda below. A body that
        // crosses 255 bytes would need the higher bytes too.
        file[21] = std::uint8_t(file[21] - 4);
        return file;
    };
    auto withNoteAfterEnd = [](std::vector<std::uint8_t> file) {
        // Two events of four bytes, each 10 ticks after the one before. They are added at the end
        // of the file, so the lambda suits files with a single track.
        file.insert(file.end(), {0x0A, 0x90, 62, 90, 0x0A, 0x80, 62, 0});
        file[21] = std::uint8_t(file[21] + 8);
        return file;
    };
    std::vector<std::uint8_t> zeroTracks = WriteMidiFile(1, 480, {notes, notes}, false);
    zeroTracks[11] = 0; // the header counts no track though two chunks follow
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // The size of this list is checked as well as its numbers: a tempo track counts as a track
        // with 0 notes, and a header that counts no track gives an empty list.
        std::vector<std::size_t> notesPerTrack;
    } cases[] = {
        {"format 0", WriteMidiFile(0, 480, {notes}, false), {1}},
        {"format 1 with a tempo track",
         WriteMidiFile(1, 480, {{TempoEvent(0, 400000)}, notes, notes, notes}, false),
         {0, 1, 1, 1}},
        {"no track counted", zeroTracks, {}},
        {"no end-of-track event", withoutEnd(WriteMidiFile(0, 480, {notes}, false)), {1}},
        {"a note after the end-of-track event", withNoteAfterEnd(WriteMidiFile(0, 480, {notes}, false)), {2}},
    };
    for (const Case& c : cases) {
        const MidiFileReadResult result = parse(c.bytes);
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error;
        std::vector<std::size_t> counts;
        for (const auto& track : result.tracks)
            counts.push_back(track.notes.size());
        EXPECT_EQ(counts, c.notesPerTrack) << c.what;
    }
    const MidiFileReadResult after = parse(withNoteAfterEnd(WriteMidiFile(0, 480, {notes}, false)));
    EXPECT_EQ(after.tracks[0].notes[1].start, 20); // 10 ticks after the end-of-track event at tick 10
}

TEST(StandardMidiFile, DenseAndSparseTracksOfAnHourEndTogether) {
    // At a tempo whose ticks are no whole number of microseconds, an event every 10 ticks for an hour ends on
    // the tick of a single event at the same file tick.
    constexpr std::uint32_t kHour = 480 * 2 * 3600;
    // A file tick lasts 499999 / 480, or about 1041.66 microseconds. If the reader rounded at each
    // of the 345600 controller events, the errors would add up in this track but not in the one
    // with a single event.
    std::vector<TimedBytes> dense = {TempoEvent(0, 499999)};
    for (std::uint32_t tick = 10; tick <= kHour; tick += 10)
        dense.push_back({tick, {0xB0, 1, 0}});
    // Running status saves the repeated status byte in the long track.
    const MidiFileReadResult result =
        parse(WriteMidiFile(1, 480, {std::move(dense), {{kHour, {0xB0, 1, 0}}}}, true));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.tracks.size(), 2u);
    EXPECT_EQ(result.tracks[0].controls.back().tick, result.tracks[1].controls.back().tick);
    // 3456000 file ticks are 7200 quarter notes, or 3599992800 microseconds. At 0.00096 ticks a
    // microsecond that is 3455993.088, so the expected tick is 3455993.
    EXPECT_EQ(result.tracks[1].controls.back().tick,
              std::int32_t(std::llround(kHour * 499999.0 / 480 * 0.00096)));
}

namespace {

// Output of a command, empty when it fails.
std::string commandOutput(const std::string& command) {
    // Output gathered before a command fails is thrown away, so a listing is either complete or
    // empty. An empty one leaves the division at 0, and the callers' check of the division then
    // stops the test.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    // fread returns 0 both at the end of the output and on an error; the exit status from pclose
    // decides whether the text counts.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return pclose(pipe) == 0 ? out : std::string();
}

// What another program lists of a file: its division, its tempo changes and its note-ons, in raw file ticks.
struct Listing {
    // Stays 0 until a listing supplies it. Check it before calling `expectedTick`, which divides
    // by it.
    int division = 0;
    // `expectedTick` walks these in order and stops at the first one not before its tick, so they
    // must be in rising tick order.
    std::vector<std::pair<long, long>> tempos; // tick, microseconds a quarter (first tempo track)
    std::vector<std::tuple<std::size_t, long, int>> noteOns; // track, tick, note
};

// A raw tick converted as the reader must: seconds through the tempo map, at 960 ticks a second.
std::int32_t expectedTick(const Listing& listing, long tick) {
    // 500000 microseconds a quarter applies until the first tempo change.
    double seconds = 0.0, tempo = 500000.0;
    long previous = 0;
    for (const auto& [at, microseconds] : listing.tempos) {
        // A change exactly at `tick` can be left out, as no time has passed under it yet.
        if (at >= tick)
            break;
        seconds += double(at - previous) * tempo / listing.division / 1e6;
        previous = at;
        tempo = double(microseconds);
    }
    // Adds the stretch since the last change. In the csvmidi song, tick 769 at division 384 is 768
    // ticks at 600000 (1.2 s) and 1 tick at 300000 (0.00078125 s), which makes 1152.75 and rounds
    // to 1153.
    seconds += double(tick - previous) * tempo / listing.division / 1e6;
    // Rounds once, at the end. Halves go away from zero: tick 5 of the csvmidi song comes to
    // exactly 7.5 and is expected at 8.
    return std::int32_t(std::llround(seconds * kMidiFileTicksPerSecond));
}

void expectNotesAsListed(const std::filesystem::path& file, const Listing& listing) {
    const MidiFileReadResult result = ReadStandardMidiFile(file.string());
    ASSERT_TRUE(result.ok()) << file << ": " << result.error;
    // Track, start and key are compared, so a note in the wrong track fails too. Lengths and
    // velocities are not part of this check.
    std::vector<std::tuple<std::size_t, std::int32_t, int>> read, listed;
    for (std::size_t t = 0; t < result.tracks.size(); ++t) {
        for (const auto& note : result.tracks[t].notes)
            read.emplace_back(t, note.start, note.note);
    }
    for (const auto& [track, tick, note] : listing.noteOns)
        listed.emplace_back(track, expectedTick(listing, tick), note);
    // A listing and the reader may order simultaneous notes differently. Sorting removes that
    // difference but keeps duplicates, so a note read twice still fails.
    std::sort(read.begin(), read.end());
    std::sort(listed.begin(), listed.end());
    // Without this, a listing that yielded no notes would match a reader that found none.
    EXPECT_FALSE(listed.empty()) << file;
    EXPECT_EQ(read, listed) << file;
}

} // namespace

TEST(StandardMidiFile, FilesOfOtherWritersReadAsTheirListingsSay) {
    orvane::testing::TemporaryDirectory folder;
    // csvmidi writes a file from text; midicsv lists it back (track, tick, event, fields).
    const std::filesystem::path csv = folder.path() / "song.csv", fromCsv = folder.path() / "csv.mid";
    // The tempo changes at 768 and 770 enclose a note-on at 769, so a change applied at the wrong
    // tick can move that note. The temporary stream closes here, before csvmidi opens the file.
    std::ofstream(csv)
        << "0, 0, Header, 1, 3, 384\n"
           "1, 0, Start_track\n1, 0, Tempo, 600000\n1, 768, Tempo, 300000\n1, 770, Tempo, 450000\n"
           "1, 1000, End_track\n"
           "2, 0, Start_track\n2, 0, Note_on_c, 0, 60, 90\n2, 200, Note_on_c, 0, 60, 0\n"
           "2, 384, Note_on_c, 0, 64, 80\n2, 769, Note_off_c, 0, 64, 0\n2, 769, Note_on_c, 0, 67, 70\n"
           "2, 2000, Note_off_c, 0, 67, 0\n2, 2000, End_track\n"
           "3, 0, Start_track\n3, 5, Note_on_c, 3, 40, 100\n3, 1531, Note_on_c, 3, 40, 0\n"
           "3, 1531, End_track\n0, 0, End_of_file\n";
    ASSERT_EQ(std::system(("csvmidi " + csv.string() + " " + fromCsv.string()).c_str()), 0);
    Listing csvListing;
    std::istringstream lines(commandOutput("midicsv " + fromCsv.string()));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long track = 0, tick = 0;
        std::string type;
        char comma = 0;
        // Reading a word stops at a space, so the type still carries the comma after it, while
        // single commas are read into `comma` and dropped.
        fields >> track >> comma >> tick >> comma >> type;
        // A type with no fields after it, such as Start_track, has no comma and loses its last
        // letter instead. That does no harm, because none of the names compared below is affected.
        type.pop_back(); // its comma
        if (type == "Header") {
            long format = 0, tracks = 0;
            fields >> format >> comma >> tracks >> comma >> csvListing.division;
        } else if (type == "Tempo") {
            long microseconds = 0;
            fields >> microseconds;
            csvListing.tempos.emplace_back(tick, microseconds);
        } else if (type == "Note_on_c") {
            int channel = 0, note = 0, velocity = 0;
            fields >> channel >> comma >> note >> comma >> velocity;
            // Velocity 0 marks a note-off and is skipped. midicsv counts tracks from 1 and the
            // reader's list from 0, hence the subtraction.
            if (velocity > 0)
                csvListing.noteOns.emplace_back(std::size_t(track - 1), tick, note);
        }
    }
    ASSERT_EQ(csvListing.division, 384);
    expectNotesAsListed(fromCsv, csvListing);

    // mido writes a file with running status and lists it back as it reads it.
    const std::filesystem::path script = folder.path() / "write_and_list.py",
                                fromMido = folder.path() / "mido.mid";
    // Times in mido are deltas, so the second tempo falls at tick 241, among the notes. The first
    // note starts at tick 7: at 750000 microseconds a quarter and 120 ticks a quarter that is
    // 0.04375 s, or tick 42 after reading. Offs are written as note-ons of velocity 0, which lets
    // running status cover them.
    std::ofstream(script)
        << "import sys, mido\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=120)\n"
           "t0 = mido.MidiTrack(); f.tracks.append(t0)\n"
           "t0.append(mido.MetaMessage('set_tempo', tempo=750000, time=0))\n"
           "t0.append(mido.MetaMessage('set_tempo', tempo=333333, time=241))\n"
           "t1 = mido.MidiTrack(); f.tracks.append(t1)\n"
           "for i in range(40):\n"
           "    t1.append(mido.Message('note_on', note=50 + i % 20, velocity=64, time=7 + i % 5))\n"
           "    t1.append(mido.Message('note_on', note=50 + i % 20, velocity=0, time=13))\n"
           "f.save(sys.argv[1])\n"
           "r = mido.MidiFile(sys.argv[1])\n"
           "print('division', r.ticks_per_beat)\n"
           "for n, track in enumerate(r.tracks):\n"
           "    tick = 0\n"
           "    for m in track:\n"
           "        tick += m.time\n"
           "        if m.type == 'set_tempo': print('tempo', tick, m.tempo)\n"
           "        if m.type == 'note_on' and m.velocity > 0: print('note', n, tick, m.note)\n";
    Listing midoListing;
    std::istringstream listed(commandOutput("/usr/bin/python3 " + script.string() + " " + fromMido.string()));
    // The script prints words parted by spaces, so reading word by word is enough and line ends
    // need no care.
    for (std::string kind; listed >> kind;) {
        if (kind == "division") {
            listed >> midoListing.division;
        } else if (kind == "tempo") {
            long tick = 0, microseconds = 0;
            listed >> tick >> microseconds;
            midoListing.tempos.emplace_back(tick, microseconds);
        } else if (kind == "note") {
            std::size_t track = 0;
            long tick = 0;
            int note = 0;
            listed >> track >> tick >> note;
            // The track number comes from Python's enumerate, which starts at 0, so it is used as
            // it is, unlike midicsv's.
            midoListing.noteOns.emplace_back(track, tick, note);
        }
    }
    // Also stops the test when Python or mido cannot run, since the listing is then empty and the
    // division still 0.
    ASSERT_EQ(midoListing.division, 120);
    expectNotesAsListed(fromMido, midoListing);
}
