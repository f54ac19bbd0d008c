// The three file names (not paths) of one sound-data package.
#pragma once

#include <string>

namespace vesk::bramel::PCM {

struct PCMFileInfo {
    std::string multiSoundFile; // stem + "_mspara.bin.mod"
    std::string zoneFile;       // stem + "_smplpara.bin.mod"
    std::string sampleDataFile; // stem + "_smpldata.bin.mod"
};

} // namespace vesk::bramel::PCM
