// One open sample data file of the streaming engine, in one of its 16 file slots.
#pragma once

#include <string>

namespace vesk::bramel::PCM::VirtualPCM {

struct FileInfo {
    int referenceCount = 0; // waves reading from the file; the slot is freed when it drops to 0
    int slotIndex = -1;     // place among the file slots
    int descriptor = -1;    // opened read-only; read with positioned reads, so no shared file position
    std::string path;
};

} // namespace vesk::bramel::PCM::VirtualPCM
