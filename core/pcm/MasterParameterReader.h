// Reads a package's multisample parameter file into its list of multisound records.
#pragma once

#include <string>
#include <vector>

#include "core/pcm/MultiSoundInfo.h"

namespace vesk::bramel::PCM {

class MasterParameterReader {
public:
    // Fills `out` with the file's records (a trailing partial record is ignored). An empty path, a file
    // that cannot be opened, or a file of 10,000 bytes or more (outside the format) leaves `out` empty.
    static void ReadFrom(std::string path, std::vector<MultiSoundInfo>& out);
};

} // namespace vesk::bramel::PCM
