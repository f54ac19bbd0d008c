// What the developer screens show of a stored program name and how a rename is stored: program banks and
// the macro controller keep the encoded form (version, preset type, category, package, name and variation
// in one line), of which the screens show and edit only the program's name.
#pragma once

#include <string>

namespace vesk::morv {

// The name a screen shows for a stored program name: its program-name field when the text is an encoded
// stored name, the text itself otherwise.
std::string displayedProgramName(const std::string& stored);

// The stored name after the program shown from `stored` was renamed to `name`: an encoded name keeps its
// other fields (unchanged when the shown name did not change), any other text becomes `name`.
std::string renamedStoredProgramName(const std::string& stored, const std::string& name);

} // namespace vesk::morv
