/*
 * Converts a program bank to and from its file form, in memory and on disk. Writing goes from the
 * bank through encode to a temporary file that then takes the target's name. Reading takes a whole
 * file into memory and passes it to load, which checks the lengths before the bank is touched.
 */
#include "core/macro/MacroProgramFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/macro/MacroFormat.h"
#include "core/macro/MacroProgramDatabase.h"

namespace vesk::morv {

using namespace macroformat;

std::vector<std::uint8_t> MacroProgramFile::encode(const MacroProgramDatabase& bank) {
    const std::vector<std::uint8_t> chunk = bank.getChunk();
    const std::uint64_t recordSize = bank.getRecordSize();
    // The control count follows from the record size: 256-byte records with values from offset 224
    // give 32 / 4 = 8 controls. The comparison keeps the unsigned subtraction from wrapping when a
    // record is no longer than that offset.
    const auto controls = static_cast<std::uint32_t>(
        recordSize > kRecordValuesOffset ? (recordSize - kRecordValuesOffset) / kWordBytes : 0);
    std::vector<std::uint8_t> file(kProgramFileHeaderBytes + chunk.size());
    writeU32(file.data(), kProgramFileVersion);
    writeU32(file.data() + 4, controls);
    writeU32(file.data() + 8, static_cast<std::uint32_t>(chunk.size()));
    writeU32(file.data() + 12, kProgramFileFourthWord);
    std::copy(chunk.begin(), chunk.end(), file.begin() + kProgramFileHeaderBytes);
    return file;
}

bool MacroProgramFile::load(MacroProgramDatabase& bank, const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kProgramFileHeaderBytes) {
        return false;
    }
    const std::uint32_t controls = readU32(data + 4);
    const std::uint32_t chunkSize = readU32(data + 8);
    // The size check above keeps this subtraction from wrapping. A 100-byte file leaves room for a
    // chunk of up to 84 bytes; bytes after the chunk are ignored.
    if (chunkSize > size - kProgramFileHeaderBytes) {
        return false;
    }
    bank.loadChunk(data + kProgramFileHeaderBytes, controls, chunkSize);
    return true;
}

bool MacroProgramFile::readFile(const std::string& path, MacroProgramDatabase& bank) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad()) {
        return false;
    }
    return load(bank, bytes.data(), bytes.size());
}

bool MacroProgramFile::writeFile(const std::string& path, const MacroProgramDatabase& bank) {
    const std::vector<std::uint8_t> bytes = encode(bank);
    const std::string temporary = path + ".tmp";
    {
        // The enclosing block ends the stream's life, and so closes the file, before the rename
        // below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes buffered bytes out now, so that a full disk shows in the stream state
        // while the existing file is still untouched.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    // With an error code the rename reports failure without throwing, which lets the temporary
    // file be removed first.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace vesk::morv
