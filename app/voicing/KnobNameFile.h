// The knob-name files of the voicing editor ("Quorran.assign", "Tundrel.assign" in Documents): UTF-8
// text, one row per line, fields separated by ","; field 0 is the row key (a program or variation
// name), field k + 1 the name of knob item k. A rename rewrites the whole file through a temporary file
// renamed into place, keeping every other row and field as it was. Main thread only.
#pragma once

#include <cstddef>
#include <string>

namespace vesk::voicing {

enum class KnobNameResult {
    Written,
    Refused, // the key or the name holds a "," or a line break: the row could not be read back
    NotUtf8, // the file is not UTF-8 text: left untouched
    Failed,  // the file could not be read or written
};

// At most `n` characters of `text`, cut before a whole UTF-8 character.
std::string cutToCharacters(const std::string& text, std::size_t n);
// Whether `text` can stand in one field of a row: no "," and no line break.
bool isStorableField(const std::string& text);
bool isValidUtf8(const std::string& text);

// Sets field k + 1 of the first row keyed `key` to `name`, widening the row with empty fields; appends
// the row (key, empty fields, name) when none has the key. A missing file counts as empty.
KnobNameResult updateKnobNameFile(const std::string& path, const std::string& key, const std::string& name,
                                  int k);

// The alert texts of a refused or failed rename.
const char* knobNameAlertTitle();
std::string knobNameAlertMessage(KnobNameResult result);

} // namespace vesk::voicing
