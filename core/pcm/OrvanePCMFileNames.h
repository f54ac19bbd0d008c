// The file stems of the 26 sound-data packages (package index 0..25) and the three file names of each.
// The stems come from the content manifest (the "fileStem" of the package with that "pcmIndex").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/pcm/PCMFileInfo.h"

class OrvanePCMFileNames {
public:
    // The stem of package 0..25; the empty string for any other index or a package without a stem.
    static std::string GetPCMName(std::uint64_t index);
    // stem + "_mspara.bin.mod", stem + "_smplpara.bin.mod", stem + "_smpldata.bin.mod".
    static std::vector<std::string> GetAllFileName(std::uint64_t index);
    // The same three names as a file record.
    static vesk::bramel::PCM::PCMFileInfo GetFileInfo(std::uint64_t index);
};
