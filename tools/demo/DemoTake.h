// One program's demo take as `make run` plays it (a held middle C, then the phrase), and the hard-played
// chord that checks its headroom, both rendered through an instrument rig.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/demo/InstrumentRig.h"

namespace orvane::tools::demo {

struct Take {
    std::vector<float> left, right;
    std::size_t phraseStart = 0; // first frame of the phrase (after the held note and its tail)
    double seconds = 0.0;
    double renderSeconds = 0.0;
};

// The semitones a program's phrase is moved by: basses play two octaves down.
int TransposeFor(const std::string& storedName);

// Loads factory program `program` and plays a held middle C (kHeldNoteSeconds, then kTailSeconds), then
// the phrase moved by `transpose` semitones.
Take PlayDemoTake(InstrumentRig& rig, std::size_t program, int transpose);

// Plays `events` (in frame order) on the program loaded in `rig`, each on its own sample frame as a host
// delivers it, for `frames` frames (events from `frames` on are not played).
Take PlayEvents(InstrumentRig& rig, const std::vector<DemoEvent>& events, std::size_t frames);

// Loads factory program `program` and plays, with the damper pedal down, a six-note chord (two octaves
// of a major triad from middle C, moved by `transpose`) at velocity 127 held for `holdSeconds`, then
// releases keys and pedal and renders kTailSeconds more.
Take PlayHardChord(InstrumentRig& rig, std::size_t program, int transpose, double holdSeconds);

// The same with ten keys at velocity 100 (both hands: a major triad from an octave below middle C up to the
// E two octaves above it, moved by `transpose`): a loud passage's densest moment.
Take PlayTenLoudNotes(InstrumentRig& rig, std::size_t program, int transpose, double holdSeconds);

// Writes the take as a stereo file of libsndfile's `format` at the demo's rate, through a temporary file
// renamed into place; an MP3 is written at a constant bit rate. Throws std::runtime_error when it cannot.
void WriteTake(const std::filesystem::path& path, const Take& take, int format);

} // namespace orvane::tools::demo
