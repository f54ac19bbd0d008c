// The program browser's audition phrases, our own: three short phrases for each of the fourteen program
// categories ("--" to "dr"), each a few bars in its category's idiom (piano and electric piano with the
// damper pedal, organ chords, a low bass line, a drum pattern ...). Format 1 with a tempo map, 480 ticks
// per quarter note; every phrase starts after a rest, and some press the damper before the first note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools::midigen {

struct PhraseFile {
    std::string fileName; // "<short name>-phrase<1..3>.mid"
    std::vector<std::uint8_t> bytes;
};

std::vector<PhraseFile> MakeAuditionPhrases();

} // namespace orvane::tools::midigen
