// A program bank: an ordered list of program records (stored name, creator, time, UUID and one value
// per macro control), read from and written to the program bank chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/midi/MemoryBlock.h"

namespace vesk::morv {

class MacroConnection;

class MacroProgramDatabase {
public:
    explicit MacroProgramDatabase(MacroConnection* connection);
    ~MacroProgramDatabase();
    MacroProgramDatabase(const MacroProgramDatabase&) = delete;
    MacroProgramDatabase& operator=(const MacroProgramDatabase&) = delete;

    std::size_t getNumPrograms() const { return records_.size(); }
    std::uint64_t getRecordSize() const { return recordSize_; }
    std::uint32_t getChunkVersion() const { return chunkVersion_; }
    // Bytes of record i (recordSize bytes); null for an index outside the bank.
    const std::uint8_t* getRecord(std::size_t index) const;

    // Texts are read up to their first zero byte, at most 95 characters.
    std::string getProgramName(std::size_t index) const;
    std::string getProgramCreator(std::size_t index) const;
    // The same texts without a copy (valid while the record is); empty outside the bank.
    std::string_view getProgramNameView(std::size_t index) const;
    std::string_view getProgramCreatorView(std::size_t index) const;
    std::uint32_t getProgramModTime(std::size_t index) const;
    // Record i's values (record offset 224) and their byte count; null and 0 outside the bank.
    const std::uint8_t* getDataChunk(std::size_t index, std::uint64_t& size) const;
    // Record i's values as floats.
    std::vector<float> getProgramValues(std::size_t index) const;

    // Replaces the bank from a chunk of version 0x300, 0x200 or 0x100 with `controls` values per program.
    // Never reads past `size`; chunks under 8 bytes and other versions leave the bank as it was.
    void loadChunk(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size);
    // Appends the records of a version 0x300 chunk; other versions are ignored.
    void addChunk(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size);
    // Sets the record size for `controls` values; new values are zero, surplus ones cut off.
    void resizePrograms(std::uint32_t controls);

    // Writing (the app's operations).
    std::uint64_t getChunkSize() const;
    void getChunk(std::uint8_t* destination) const;
    std::vector<std::uint8_t> getChunk() const;
    void addProgram();
    void storeProgram(std::size_t index);
    void removeProgram(std::size_t index);
    void moveProgram(std::size_t from, std::size_t to);
    void removeParameter(std::uint32_t control);
    void moveParameter(std::uint32_t from, std::uint32_t to);

private:
    std::unique_ptr<MemoryBlock> newRecord_() const;
    std::uint8_t* recordBytes_(std::size_t index);
    void fillFromConnection_(std::uint8_t* record) const;
    void load300_(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size);
    void load200_(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size);
    void load100_(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size);
    std::size_t valueCount_() const;

    std::vector<std::unique_ptr<MemoryBlock>> records_;
    MacroConnection* connection_;
    std::uint64_t recordSize_ = 0;
    std::uint32_t chunkVersion_ = 0;
};

} // namespace vesk::morv
