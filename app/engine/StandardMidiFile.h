// Reads Standard MIDI Files (formats 0, 1 and 2) into per-track lists the sequencer can play: paired
// notes, control changes and every other event, with all times converted through the file's tempo map
// to 480 ticks per quarter note at 120 BPM (960 ticks a second); a file timed in frames of time code is
// converted by its frame rate alone. Every length and count is checked against the bytes at hand; a
// malformed file is refused with a message and no tracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::bramel {

struct MidiFileNote {
    std::int32_t start = 0;
    std::int32_t length = 0;  // never negative
    std::uint8_t channel = 0; // the note-on's channel, which its note-off shares
    std::uint8_t note = 0;
    std::uint8_t velocity = 0; // 1..127
};

struct MidiFileControl {
    std::int32_t tick = 0;
    std::uint8_t channel = 0;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;
};

struct MidiFileEvent {
    std::int32_t tick = 0;
    std::vector<std::uint8_t> bytes; // one message: channel message, FF type length data, or F0 .. F7
};

struct MidiFileTrack {
    std::vector<MidiFileNote> notes;       // by start
    std::vector<MidiFileControl> controls; // in file order
    std::vector<MidiFileEvent> events;     // in file order
};

struct MidiFileReadResult {
    std::vector<MidiFileTrack> tracks;
    std::string error; // empty when the file was read

    bool ok() const { return error.empty(); }
};

// Ticks of the result: 480 per quarter note at 500,000 microseconds per quarter note.
inline constexpr int kMidiFileTicksPerSecond = 960;

MidiFileReadResult ParseStandardMidiFile(const std::uint8_t* data, std::size_t size);
MidiFileReadResult ReadStandardMidiFile(const std::string& utf8Path);
// The tracks of a file, empty when it cannot be opened or read or is malformed.
std::vector<MidiFileTrack> readStandardMidiFile(const std::string& utf8Path);

} // namespace vesk::bramel
