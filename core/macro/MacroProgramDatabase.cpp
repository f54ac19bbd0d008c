/*
 * Keeps a bank of macro programs as separately allocated records that share one size, and converts
 * it from and to binary chunks. Loading picks a reader by the chunk's version and turns older
 * layouts into the current record layout, so editing and writing deal with one layout only. The
 * control count is not read from the chunk; callers pass it in, and it fixes the record size and
 * thereby how the chunk is split. Appended records take the shared size in force at that moment,
 * which also limits how many values are captured from the connection.
 */
#include "core/macro/MacroProgramDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "core/macro/MacroConnection.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/ProgramUuid.h"

namespace vesk::morv {

using namespace macroformat;

namespace {

// A version 0x100 chunk without macro controls has no bytes per program, so nothing bounds its
// header count but this.
constexpr std::uint64_t kMaxProgramsWithoutValues = 1u << 16;
constexpr char kCountMismatchMessage[] =
    "program database : # num programs did not match the number we expected...\n";
constexpr char kVersion100Creator[] = "VESK";

// The sum is done in 64 bits so that a large control count cannot wrap. Ten controls give 224 + 4
// * 10 = 264 bytes.
std::uint64_t recordSizeFor(std::uint32_t controls) {
    return kRecordValuesOffset + kWordBytes * static_cast<std::uint64_t>(controls);
}

// The length stops at 95 even if the field has no terminating zero. The view borrows the record's
// bytes, so it must not outlive them.
std::string_view textView(const std::uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string_view(text, strnlen(text, kRecordTextMaxLength));
}

std::string readText(const std::uint8_t* field) {
    return std::string(textView(field));
}

// Writes a text into a 96-byte field: cut to 95 characters, zero-padded.
void writeText(std::uint8_t* field, const char* text, std::size_t length) {
    std::memset(field, 0, kRecordTextBytes);
    std::memcpy(field, text, std::min(length, kRecordTextMaxLength));
}

// A mismatch is only reported; the caller goes on with the count computed from the chunk size.
void reportCountMismatch(std::uint32_t stored, std::uint64_t computed) {
    if (stored != computed) {
        std::fputs(kCountMismatchMessage, stderr);
    }
}

} // namespace

MacroProgramDatabase::MacroProgramDatabase(MacroConnection* connection) : connection_(connection) {}

MacroProgramDatabase::~MacroProgramDatabase() = default;

// Inverse of recordSizeFor: 264 bytes give (264 - 224) / 4 = 10 values. A bank not yet sized gives
// 0 instead of wrapping below zero.
std::size_t MacroProgramDatabase::valueCount_() const {
    return recordSize_ > kRecordValuesOffset ? (recordSize_ - kRecordValuesOffset) / kWordBytes : 0;
}

std::unique_ptr<MemoryBlock> MacroProgramDatabase::newRecord_() const {
    return std::make_unique<MemoryBlock>(recordSize_, true);
}

const std::uint8_t* MacroProgramDatabase::getRecord(std::size_t index) const {
    return index < records_.size() ? static_cast<const std::uint8_t*>(records_[index]->data) : nullptr;
}

std::uint8_t* MacroProgramDatabase::recordBytes_(std::size_t index) {
    return static_cast<std::uint8_t*>(records_[index]->data);
}

std::string MacroProgramDatabase::getProgramName(std::size_t index) const {
    const std::uint8_t* record = getRecord(index);
    return record ? readText(record + kRecordNameOffset) : std::string();
}

std::string MacroProgramDatabase::getProgramCreator(std::size_t index) const {
    const std::uint8_t* record = getRecord(index);
    return record ? readText(record + kRecordCreatorOffset) : std::string();
}

std::string_view MacroProgramDatabase::getProgramNameView(std::size_t index) const {
    const std::uint8_t* record = getRecord(index);
    return record ? textView(record + kRecordNameOffset) : std::string_view();
}

std::string_view MacroProgramDatabase::getProgramCreatorView(std::size_t index) const {
    const std::uint8_t* record = getRecord(index);
    return record ? textView(record + kRecordCreatorOffset) : std::string_view();
}

std::uint32_t MacroProgramDatabase::getProgramModTime(std::size_t index) const {
    const std::uint8_t* record = getRecord(index);
    return record ? readU32(record + kRecordTimeOffset) : 0;
}

// size is in bytes, not values. A record without controls gives a non-null pointer with size 0,
// while a missing record gives null.
const std::uint8_t* MacroProgramDatabase::getDataChunk(std::size_t index, std::uint64_t& size) const {
    const std::uint8_t* record = getRecord(index);
    if (record == nullptr || recordSize_ < kRecordValuesOffset) {
        size = 0;
        return nullptr;
    }
    size = recordSize_ - kRecordValuesOffset;
    return record + kRecordValuesOffset;
}

std::vector<float> MacroProgramDatabase::getProgramValues(std::size_t index) const {
    std::uint64_t bytes = 0;
    const std::uint8_t* data = getDataChunk(index, bytes);
    std::vector<float> values(static_cast<std::size_t>(bytes / kWordBytes));
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = readF32(data + i * kWordBytes);
    }
    return values;
}

// Replaces the records only for a known version: an unknown one leaves them alone although
// chunkVersion_ has already changed. The same holds for a chunk of 4 to 7 bytes.
void MacroProgramDatabase::loadChunk(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size) {
    if (chunk == nullptr || size < kWordBytes) {
        return;
    }
    chunkVersion_ = readU32(chunk);
    if (size < kBankHeaderBytes) {
        return;
    }
    switch (chunkVersion_) {
    case kBankVersion300:
        load300_(chunk, controls, size);
        break;
    case kBankVersion200:
        load200_(chunk, controls, size);
        break;
    case kBankVersion100:
        load100_(chunk, controls, size);
        break;
    default:
        break;
    }
}

void MacroProgramDatabase::load300_(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size) {
    records_.clear();
    recordSize_ = recordSizeFor(controls);
    // The count comes from the bytes present, so reading stays inside the chunk whatever its
    // header says. With 10 controls a 536-byte chunk holds (536 - 8) / 264 = 2 records; a partial
    // record at the end is dropped.
    const std::uint64_t count = (size - kBankHeaderBytes) / recordSize_;
    reportCountMismatch(readU32(chunk + kBankCountOffset), count);
    const std::uint8_t* source = chunk + kBankHeaderBytes;
    for (std::uint64_t i = 0; i < count; ++i, source += recordSize_) {
        records_.push_back(newRecord_());
        records_.back()->copyFrom(source, 0, recordSize_);
    }
}

void MacroProgramDatabase::load200_(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size) {
    records_.clear();
    recordSize_ = recordSizeFor(controls);
    // Values start 16 bytes earlier here than in memory: with 10 controls a stored record takes
    // 248 bytes and becomes one of 264. The source must therefore advance by storedSize, not
    // recordSize_.
    const std::uint64_t storedSize =
        kRecord200ValuesOffset + kWordBytes * static_cast<std::uint64_t>(controls);
    const std::uint64_t count = (size - kBankHeaderBytes) / storedSize;
    reportCountMismatch(readU32(chunk + kBankCountOffset), count);
    const std::uint8_t* source = chunk + kBankHeaderBytes;
    for (std::uint64_t i = 0; i < count; ++i, source += storedSize) {
        records_.push_back(newRecord_());
        std::uint8_t* record = recordBytes_(records_.size() - 1);
        writeU32(record + kRecordKindOffset, kRecordKindConverted);
        const std::string name = readText(source + kRecord200NameOffset);
        const std::string creator = readText(source + kRecord200CreatorOffset);
        writeText(record + kRecordNameOffset, name.data(), name.size());
        writeText(record + kRecordCreatorOffset, creator.data(), creator.size());
        writeU32(record + kRecordTimeOffset, readU32(source + kRecord200TimeOffset));
        // The id is made anew on each load, so it persists only once the bank has been written in
        // the current version and is loaded from that.
        ProgramUuid::generate(record + kRecordUuidOffset);
        std::memcpy(record + kRecordValuesOffset, source + kRecord200ValuesOffset, kWordBytes * controls);
    }
}

// A 0x100 chunk is read as bare values after its header, so name, creator, time and id are filled
// in here.
void MacroProgramDatabase::load100_(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size) {
    records_.clear();
    recordSize_ = recordSizeFor(controls);
    const std::uint64_t programBytes = kWordBytes * static_cast<std::uint64_t>(controls);
    const std::uint64_t available =
        programBytes == 0 ? kMaxProgramsWithoutValues : (size - kBankHeaderBytes) / programBytes;
    // Both the header and the bytes present limit the count: with 10 controls, 100 bytes of values
    // hold 100 / 40 = 2 programs, so a header count of 5 loads 2. No mismatch is reported.
    const std::uint64_t count = std::min<std::uint64_t>(readU32(chunk + kBankCountOffset), available);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint8_t* source = chunk + kBankHeaderBytes;
    for (std::uint64_t i = 0; i < count; ++i, source += programBytes) {
        records_.push_back(newRecord_());
        std::uint8_t* record = recordBytes_(records_.size() - 1);
        writeU32(record + kRecordKindOffset, kRecordKindConverted);
        char name[24];
        const int length = std::snprintf(name, sizeof name, "%d", static_cast<int>(i));
        writeText(record + kRecordNameOffset, name, static_cast<std::size_t>(length));
        writeText(record + kRecordCreatorOffset, kVersion100Creator, sizeof kVersion100Creator - 1);
        writeU32(record + kRecordTimeOffset, now);
        ProgramUuid::generate(record + kRecordUuidOffset);
        if (programBytes > 0) {
            std::memcpy(record + kRecordValuesOffset, source, programBytes);
        }
    }
}

// Appends to the bank and leaves chunkVersion_ alone. Ids are copied as they are, so adding one
// chunk twice gives records with equal ids.
void MacroProgramDatabase::addChunk(const std::uint8_t* chunk, std::uint32_t controls, std::uint64_t size) {
    if (chunk == nullptr || size < kBankHeaderBytes || readU32(chunk) != kBankVersion300) {
        return;
    }
    const std::uint64_t storedSize = recordSizeFor(controls);
    if (recordSize_ < kRecordValuesOffset) {
        recordSize_ = storedSize; // a bank never loaded or sized takes the appended records' size
    }
    // Every record of a bank keeps the bank's record size, so records of another control count are
    // padded with zeros or cut.
    const std::uint64_t copied = std::min(storedSize, recordSize_);
    const std::uint64_t count = (size - kBankHeaderBytes) / storedSize;
    const std::uint8_t* source = chunk + kBankHeaderBytes;
    for (std::uint64_t i = 0; i < count; ++i, source += storedSize) {
        records_.push_back(newRecord_());
        // In a bank of 10 controls (264 bytes), a 12-control record of 272 bytes loses its last
        // two values, and an 8-control record of 256 bytes leaves the last 8 bytes zero. The
        // source still advances by the full stored size.
        records_.back()->copyFrom(source, 0, copied);
    }
}

// recordSize_ and the held records change together, since getChunk copies recordSize_ bytes from
// each one. Shrinking cuts values from the end.
void MacroProgramDatabase::resizePrograms(std::uint32_t controls) {
    recordSize_ = recordSizeFor(controls);
    for (auto& record : records_) {
        record->setSize(recordSize_, true);
    }
}

std::uint64_t MacroProgramDatabase::getChunkSize() const {
    return kBankHeaderBytes + records_.size() * recordSize_;
}

// destination must have room for getChunkSize() bytes. The output is version 0x300 whatever
// version was loaded.
void MacroProgramDatabase::getChunk(std::uint8_t* destination) const {
    writeU32(destination, kBankVersion300);
    writeU32(destination + kBankCountOffset, static_cast<std::uint32_t>(records_.size()));
    std::uint8_t* p = destination + kBankHeaderBytes;
    for (const auto& record : records_) {
        if (recordSize_ > 0) {
            std::memcpy(p, record->data, recordSize_);
        }
        p += recordSize_;
    }
}

std::vector<std::uint8_t> MacroProgramDatabase::getChunk() const {
    std::vector<std::uint8_t> bytes(getChunkSize());
    getChunk(bytes.data());
    return bytes;
}

// Kind and id are left untouched, so storing over a program keeps its identity. The number of
// values comes from the record size, not the connection, so the bank must be sized for the
// controls beforehand. Without a connection the record stays as it is.
void MacroProgramDatabase::fillFromConnection_(std::uint8_t* record) const {
    if (connection_ == nullptr) {
        return;
    }
    const std::string name = connection_->getProgramName();
    const std::string creator = connection_->getProgramCreator();
    writeText(record + kRecordNameOffset, name.data(), name.size());
    writeText(record + kRecordCreatorOffset, creator.data(), creator.size());
    writeU32(record + kRecordTimeOffset, static_cast<std::uint32_t>(connection_->getProgramModTime()));
    const std::size_t values = valueCount_();
    for (std::size_t k = 0; k < values; ++k) {
        writeF32(record + kRecordValuesOffset + k * kWordBytes,
                 connection_->getMacroValue(static_cast<std::int32_t>(k)));
    }
}

void MacroProgramDatabase::addProgram() {
    if (recordSize_ < kRecordValuesOffset) {
        recordSize_ = kRecordValuesOffset;
    }
    records_.push_back(newRecord_());
    std::uint8_t* record = recordBytes_(records_.size() - 1);
    writeU32(record + kRecordKindOffset, kRecordKindCreated);
    ProgramUuid::generate(record + kRecordUuidOffset);
    fillFromConnection_(record);
}

void MacroProgramDatabase::storeProgram(std::size_t index) {
    if (index < records_.size()) {
        fillFromConnection_(recordBytes_(index));
    }
}

void MacroProgramDatabase::removeProgram(std::size_t index) {
    if (index < records_.size()) {
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// The second argument is the final index: with A B C D, moving 0 to 2 gives B C A D and moving 2
// to 0 gives C A B D. Only the owning pointers rotate, so record addresses stay valid.
void MacroProgramDatabase::moveProgram(std::size_t from, std::size_t to) {
    if (from >= records_.size() || to >= records_.size() || from == to) {
        return;
    }
    auto first = records_.begin();
    if (from < to) {
        std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    }
}

void MacroProgramDatabase::removeParameter(std::uint32_t control) {
    const std::size_t values = valueCount_();
    if (control >= values) {
        return;
    }
    for (std::size_t i = 0; i < records_.size(); ++i) {
        std::uint8_t* floats = recordBytes_(i) + kRecordValuesOffset;
        // With 10 values, removing value 3 shifts values 4 to 9, (10 - 3 - 1) * 4 = 24 bytes, down
        // by one place. The ranges overlap, so memmove is needed.
        std::memmove(floats + control * kWordBytes, floats + (control + 1) * kWordBytes,
                     (values - control - 1) * kWordBytes);
    }
    // Comes after the shift: shrinking first would cut the last value before it had moved.
    resizePrograms(static_cast<std::uint32_t>(values - 1));
}

void MacroProgramDatabase::moveParameter(std::uint32_t from, std::uint32_t to) {
    const std::size_t values = valueCount_();
    if (from >= values || to >= values || from == to) {
        return;
    }
    for (std::size_t i = 0; i < records_.size(); ++i) {
        std::uint8_t* floats = recordBytes_(i) + kRecordValuesOffset;
        // The range spans both positions and what lies between; rotating by one whole word keeps
        // every float intact. Moving 1 to 3 in a b c d e rotates bytes 4 to 15 and gives a c d b
        // e.
        std::uint8_t* first = floats + std::min(from, to) * kWordBytes;
        std::uint8_t* last = floats + (std::max(from, to) + 1) * kWordBytes;
        if (from < to) {
            std::rotate(first, first + kWordBytes, last);
        } else {
            std::rotate(first, last - kWordBytes, last);
        }
    }
}

} // namespace vesk::morv
