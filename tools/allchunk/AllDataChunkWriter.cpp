/*
 * Builds an instrument's state by setting host parameters on an in-memory wrapper, then turns that
 * state into chunk bytes and puts them on disk. SetInt and SetWave check their input in its own
 * terms, convert it to a normalised value and end in Set, the one place here that writes to the
 * wrapper. Chunk can be called after any number of settings, since it works on a local record.
 * Functions that take an error string fill it before they return false.
 */
#include "tools/allchunk/AllDataChunkWriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/param/CParameter.h"
#include "core/pcm/MasterParameterReader.h"

namespace orvane::tools::allchunk {

namespace QTG = vesk::bramel::plugin::QTG;
namespace L = QTG::AllParamLayout;

namespace {

// The descriptor of a timbre or miscellaneous host index, or null for effect slots.
const QTG::QTGParamDesc* DescriptorOf(int index) {
    // The timbres lie end to end in the host numbering and share one descriptor table, so the
    // remainder picks the entry. With 82 parameters to a timbre, host indices 6 and 88 both look
    // up descriptor 6.
    if (index >= 0 && index < QTG::VstParam::kTimbreEnd) {
        return QTG::QTGParameterDescriptor::Find(QTG::kParamTableTimbre, index % QTG::QTGParamCount::kTimbre);
    }
    if (index >= QTG::VstParam::kMiscFirst && index < QTG::VstParam::kCount) {
        return QTG::QTGParameterDescriptor::Find(QTG::kParamTableMisc, index - QTG::VstParam::kMiscFirst);
    }
    return nullptr;
}

} // namespace

AllDataChunkWriter::AllDataChunkWriter() : vst_([] { return std::unique_ptr<QTG::QTGTG>(); }) {}

bool AllDataChunkWriter::Set(int index, float normalised, std::string& error) {
    // The range test is written as a negation so that NaN fails too: each comparison with NaN is
    // false, which makes the negated condition true.
    if (index < 0 || index >= QTG::VstParam::kCount || !(normalised >= 0.0f && normalised <= 1.0f)) {
        error = "parameter " + std::to_string(index) + " out of range";
        return false;
    }
    vst_.SetParameter(index, normalised);
    return true;
}

bool AllDataChunkWriter::SetInt(int index, int value, std::string& error) {
    if (index >= QTG::VstParam::kInsertFirst && index < QTG::VstParam::kMiscFirst) {
        const int slot = (index - QTG::VstParam::kInsertFirst) / QTG::VstParam::kSlotParams;
        const int i = (index - QTG::VstParam::kInsertFirst) % QTG::VstParam::kSlotParams;
        // An effect slot's limits come from the effect object itself, asked at the time of the
        // call, and not from the descriptor tables. That is why DescriptorOf leaves these indices
        // out.
        auto* fx = slot == 0 ? vst_.InsertEffect(0) : slot == 1 ? vst_.ModEffect() : vst_.AmbiEffect();
        const auto* d = fx->getParameterIF()->getParameterDescription(i);
        if (value < d->minimum || value > d->maximum) {
            error = "value " + std::to_string(value) + " outside the slot range of parameter " +
                    std::to_string(index);
            return false;
        }
        // RegulateFromInt gets the number of positions and the first one. A range of -5 to 10
        // becomes 16 positions from -5.
        return Set(index, CParameter::RegulateFromInt(value, d->maximum - d->minimum + 1, d->minimum), error);
    }
    const QTG::QTGParamDesc* d = DescriptorOf(index);
    if (d == nullptr) {
        error = "parameter " + std::to_string(index) + " out of range";
        return false;
    }
    // The accepted integers run from offset to offset + count - 1. For a stepped kind with minimum
    // -1 and 5 steps that is -1 to 3; for kind 5 it is 0 to 1000, where 250 means 2.50.
    int count = 0;
    int offset = 0;
    switch (d->kind) {
    case 2:
    case 15:
    case 21:
        count = d->steps;
        offset = CParameter::Truncate(d->minimum);
        break;
    case 5:
        count = 1001;
        break;
    default:
        error = "parameter " + std::to_string(index) + " takes no integer";
        return false;
    }
    if (value < offset || value >= offset + count) {
        error = "value " + std::to_string(value) + " outside the range of parameter " + std::to_string(index);
        return false;
    }
    return Set(index, CParameter::RegulateFromInt(value, count, offset), error);
}

bool AllDataChunkWriter::SetWave(int index, const std::string& name, const std::string& mspara,
                                 std::string& error) {
    if (index < 0 || index >= QTG::VstParam::kTimbreEnd ||
        !QTG::QTGParameterDescriptor::IsWaveSelect(index % QTG::QTGParamCount::kTimbre)) {
        error = "parameter " + std::to_string(index) + " is no wave select";
        return false;
    }
    std::vector<vesk::bramel::MultiSoundInfo> list;
    vesk::bramel::PCM::MasterParameterReader::ReadFrom(mspara, list);
    if (list.empty()) {
        error = "no multisounds in " + mspara;
        return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The name field has a fixed size, so the scan is bounded by it and a name that fills the
        // field without a terminator is still read correctly.
        const std::string entry(list[i].name, strnlen(list[i].name, sizeof list[i].name));
        if (entry == name) {
            const int n = static_cast<int>(list.size());
            // The select has one position ahead of the list, at -1, hence n + 1 positions. With 3
            // multisounds the range is -1 to 2, and the first one, i = 0, is the second position.
            // When names repeat, the first match wins.
            return Set(index, CParameter::RegulateFromInt(static_cast<int>(i), n + 1, -1), error);
        }
    }
    error = "no multisound named " + name + " in " + mspara;
    return false;
}

std::vector<std::uint8_t> AllDataChunkWriter::Chunk(bool deflate) const {
    QTG::tagQR7AllParam record = vst_.AllParam();
    record.SetWord(L::kVersionOffset, L::kVersion0701);
    // The compressed flag is cleared first, so a plain chunk never carries it; the deflated path
    // sets it again below.
    std::uint32_t flags = record.Word(L::kFlagsOffset) & ~L::kFlagCompressed;
    if (!deflate) {
        record.SetWord(L::kFlagsOffset, flags);
        record.SetWord(L::kSizeWordOffset, static_cast<std::uint32_t>(L::kRecordSize - 8));
        return {record.bytes.begin(), record.bytes.end()};
    }
    const std::size_t body = L::kRecordSize - L::kHeaderSize;
    // compressBound gives the worst-case size, which becomes the buffer's capacity. compress2
    // replaces packed with the length it really used, and the resize trims to that.
    uLongf packed = compressBound(static_cast<uLong>(body));
    std::vector<std::uint8_t> out(L::kHeaderSize + packed);
    compress2(out.data() + L::kHeaderSize, &packed, record.bytes.data() + L::kHeaderSize,
              static_cast<uLong>(body), Z_BEST_COMPRESSION);
    out.resize(L::kHeaderSize + packed);
    record.SetWord(L::kFlagsOffset, flags | L::kFlagCompressed);
    // The size word depends on the packed length, so the header is completed and copied in only
    // after compression. It stays outside the deflated body, so its flags can be read before
    // anything is inflated.
    record.SetWord(L::kSizeWordOffset, static_cast<std::uint32_t>(out.size() - 8));
    std::memcpy(out.data(), record.bytes.data(), L::kHeaderSize);
    return out;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
    std::error_code ec;
    const std::filesystem::path target(path);
    // The error code is not looked at here: if the folder could not be made, the stream below
    // fails to open and the write reports it.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    // The temporary sits beside the target, which keeps both in one directory for the rename.
    // Until then an existing target is untouched.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        // The message is built before the clean-up because remove reuses ec and would overwrite
        // the reason for the failed rename.
        error = "cannot rename " + temporary + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace orvane::tools::allchunk
