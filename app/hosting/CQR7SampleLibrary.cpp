/*
 * Reads a sample list file whole and appends its names to a list that getSampleName serves by
 * position. Repeated imports add at the end, so earlier indices keep their meaning.
 */
#include "app/hosting/CQR7SampleLibrary.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vesk::morv {

int CQR7SampleLibrary::import(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return 0;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return 0;
    }
    const std::size_t records = bytes.size() / kRecordBytes;
    entries_.reserve(entries_.size() + records);
    for (std::size_t r = 0; r < records; ++r) {
        const char* name = bytes.data() + r * kRecordBytes;
        // strnlen stops at a zero byte or after 8 bytes, so a full-length name needs no
        // terminator.
        entries_.push_back(Entry{0, std::string(name, strnlen(name, kNameBytes))});
    }
    return 1;
}

std::string CQR7SampleLibrary::getSampleName(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < entries_.size()
               ? entries_[static_cast<std::size_t>(index)].name
               : std::string();
}

} // namespace vesk::morv
