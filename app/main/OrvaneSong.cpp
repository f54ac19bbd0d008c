/*
 * Splits a MIDI file's notes and damper changes into two sides by channel, merging the file's
 * tracks, and loads each side into the sequencer under its layer's track name.
 */
#include "app/main/OrvaneSong.h"

#include "app/engine/StandardMidiFile.h"

#include <vector>

namespace vesk::bramel {

std::string LoadSongIntoSequencer(PindleSequencer& sequencer, const std::string& path,
                                  const LayerTracks& tracks) {
    const MidiFileReadResult file = ReadStandardMidiFile(path);
    if (!file.ok())
        return path + ": " + file.error;
    std::vector<SongNote> notes[2];
    std::vector<SongEvent> pedal[2];
    auto side = [](std::uint8_t channel) { return channel == 0 ? 0 : 1; };
    for (const MidiFileTrack& track : file.tracks) {
        for (const MidiFileNote& n : track.notes) {
            notes[side(n.channel)].push_back(
                {n.start, n.length, std::int8_t(n.note), std::int8_t(n.velocity)});
        }
        for (const MidiFileControl& c : track.controls) {
            // The status byte is rebuilt with the original channel: channel value 2 gives 0xB2.
            if (c.controller == 64)
                pedal[side(c.channel)].push_back({c.tick, {std::uint8_t(0xB0 | c.channel), 64, c.value}});
        }
    }
    if (notes[0].empty() && notes[1].empty())
        return path + ": no notes to play";
    // Cleared only after the file has been read and found to hold notes, so an unreadable file
    // leaves the present song alone.
    sequencer.ClearSong();
    const std::string* names[2] = {&tracks.first, &tracks.second};
    for (int i = 0; i < 2; ++i) {
        if (notes[i].empty() && pedal[i].empty())
            continue;
        // A side with pedal changes but no notes skips the note loading and still gets its
        // controllers.
        if (!notes[i].empty() && !sequencer.LoadSongNotes(*names[i], notes[i]))
            return path + ": no notes to play";
        sequencer.LoadSongControllers(*names[i], pedal[i]);
    }
    return {};
}

} // namespace vesk::bramel
