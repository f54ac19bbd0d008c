/*
 * Measures the file first, then reads every whole record in one call straight into the caller's
 * vector; each early return leaves that vector empty.
 */
#include "core/pcm/MasterParameterReader.h"

#include <cstdio>

#include "core/pcm/PCMConstants.h"

namespace vesk::bramel::PCM {

void MasterParameterReader::ReadFrom(std::string path, std::vector<MultiSoundInfo>& out) {
    out.clear();
    if (path.empty()) {
        return;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return;
    }
    // Stays -1 when the seek fails, so the size check rejects the file.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
    }
    if (size < 0 || static_cast<std::size_t>(size) >= kMultiSoundFileLimitBytes ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return;
    }
    // Integer division drops the tail: 30 bytes at 12 per record give 2.
    const std::size_t count = static_cast<std::size_t>(size) / kMultiSoundInfoSize;
    out.resize(count);
    const std::size_t got = count == 0 ? 0 : std::fread(out.data(), kMultiSoundInfoSize, count, file);
    std::fclose(file);
    out.resize(got); // a file that shrank meanwhile gives only the records really read
}

} // namespace vesk::bramel::PCM
