// The macro program file: a 16-byte header (0x300, control count, bank chunk size, 4) followed by a
// version 0x300 program bank chunk. User programs are kept in such a file, one bank per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::morv {

class MacroProgramDatabase;

class MacroProgramFile {
public:
    // The file's bytes for a bank.
    static std::vector<std::uint8_t> encode(const MacroProgramDatabase& bank);
    // Loads the bank chunk of a file's bytes into the bank. False, with the bank unchanged, when the
    // header is cut short or its bank size runs past the bytes present.
    static bool load(MacroProgramDatabase& bank, const std::uint8_t* data, std::size_t size);

    // Reads a file into the bank; false when it cannot be read or is rejected by load().
    static bool readFile(const std::string& path, MacroProgramDatabase& bank);
    // Writes the bank's file through a temporary file renamed into place; false on any failure, with
    // an existing file left as it was.
    static bool writeFile(const std::string& path, const MacroProgramDatabase& bank);
};

} // namespace vesk::morv
