// A Standard MIDI File handed to the engine's sequencer: channel 1 plays on the first keyboard layer's
// track, every other channel on the second's; damper-pedal changes go with their notes.
#pragma once

#include "app/engine/PindleSequencer.h"

#include <string>

namespace vesk::bramel {

// The names of the instrument tracks the two keyboard layers play.
struct LayerTracks {
    std::string first;
    std::string second;
};

// Empty on success, else one line saying why the file could not be played.
std::string LoadSongIntoSequencer(PindleSequencer& sequencer, const std::string& path,
                                  const LayerTracks& tracks);

} // namespace vesk::bramel
