// Finds the sub oscillator's sample file in the virtual-analogue sample folder by folder and file number.
#pragma once

#include <string>

namespace vesk::bramel::plugin::va {

// The path "<root>/<folder dir>/<file>" of the first directory of `root` whose name begins with digits
// equal to `folder` and, inside it, the first "wav"/"aif"/"aiff" file whose name begins with digits equal
// to `file`; empty for a source other than 0, an empty root, or no match.
std::string TundrelSamplePath(int file, int source, int folder);
std::string TundrelSamplePathIn(const std::string& root, int file, int source, int folder);

} // namespace vesk::bramel::plugin::va
