// The texts the voicing editor's exports write: the parameter table of every program and variation of
// an instrument as comma-separated values (RFC 4180 quoting), and the clav variations' values as source
// text; and the byte-limited cut of control names on whole UTF-8 characters.
#pragma once

#include "core/program/TotalDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::voicing {

// The batch tools' console line(s), written out at once (standard output is their only output).
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `text` without the C locale's white space (blank, tab, line feed, vertical tab, form feed, carriage
// return) at both ends.
std::string trimmedSpace(const std::string& text);

// A cell as it stands in the file: quoted ("" for ") when it holds a comma, a quote or a line break.
std::string csvCell(const std::string& text);
// At most `bytes` bytes of `text`, cut before a whole UTF-8 character.
std::string cutToBytes(const std::string& text, std::size_t bytes);

struct CsvKnob {
    std::string name;
    bool fromVariation = false; // the knob's third flag
};
struct CsvEntry {
    vesk::uilayer::TotalDescriptor descriptor;
    std::vector<std::string> displays; // per parameter
    std::vector<float> knobs;          // per knob, normalised
};
struct CsvTable {
    std::vector<CsvKnob> knobs;
    std::vector<std::string> parameterNames;
    std::vector<CsvEntry> entries;
    std::int32_t ambienceTypeParameter = 188;
    std::int32_t modulationTypeParameter = 176;
};
std::string voicingCsvText(const CsvTable& table);

// "{", one "\tvector<uint32_t>" block per list (eight "0x%08X" values a line), "})".
std::string lissanoText(const std::vector<std::vector<std::uint32_t>>& lists);

} // namespace vesk::voicing
