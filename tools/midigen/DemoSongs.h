// Our own short demo songs as Standard MIDI Files, with the time of every note and pedal event they hold
// worked out from their own tempo maps (for checking playback).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools::midigen {

struct ExpectedEvent {
    int track = 0;           // index of the file's track chunk
    double seconds = 0.0;    // from the start of the song
    std::uint8_t status = 0; // with its channel
    std::uint8_t data1 = 0, data2 = 0;
};

struct DemoSong {
    std::string fileName;
    std::vector<std::uint8_t> bytes;
    std::vector<ExpectedEvent> expected; // note ons, note offs (as written) and pedal changes
};

// A format-0 song: one track on two channels, 96 ticks per quarter, tempo changes, running status,
// note offs written as note ons of velocity 0, damper pedal.
DemoSong MakeFormat0Song();
// A format-1 song: a tempo track and two instrument tracks, 480 ticks per quarter, tempo changes,
// running status, note-off messages, damper pedal.
DemoSong MakeFormat1Song();

// The song `make run` plays ("demo.mid"): sixteen bars at 96 BPM, format 1. Channel 1 (the first
// keyboard layer) plays a melody over broken chords with the damper pedal; channel 2 (the second layer)
// holds the chords underneath.
DemoSong MakeDemoSong();

} // namespace orvane::tools::midigen
