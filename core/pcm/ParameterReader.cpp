/*
 * Loads a multisound's zone records by overlaying file bytes, then silences the records whose
 * offsets do not fit the sample data file. Both ReadFrom overloads run ReadRecords_ first, then
 * SanitizeZones, and report only if something was changed. One looks up the data file's size
 * itself, the other is given it.
 */
#include "core/pcm/ParameterReader.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/container/OrvaneErrorReporter.h"
#include "core/pcm/PCMConstants.h"

namespace vesk::bramel::PCM {

bool ParameterReader::ReadRecords_(const std::string& path, const MultiSoundInfo& info,
                                   std::vector<SampleParameter>& out) {
    out.clear();
    if (path.empty()) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    const std::size_t count = info.ZoneCount();
    // FirstZone counts records, not bytes: first zone 10 starts at byte 10 * 24 = 240.
    const long offset = static_cast<long>(info.FirstZone()) * static_cast<long>(kSampleParameterSize);
    // Sized before the seek, so a failed seek still returns true with `count` default zones.
    out.resize(count);
    if (count > 0 && std::fseek(file, offset, SEEK_SET) == 0) {
        // A short read leaves the remaining records zero-filled.
        (void)std::fread(out.data(), kSampleParameterSize, count, file);
    }
    std::fclose(file);
    return true;
}

void ParameterReader::ReadFrom(std::string path, const MultiSoundInfo& info,
                               std::vector<SampleParameter>& out) {
    if (!ReadRecords_(path, info, out) || out.empty()) {
        return;
    }
    std::error_code error;
    const std::string dataPath = DataFilePathFor(path);
    std::uint64_t dataBytes = 0;
    if (!dataPath.empty()) {
        const auto size = std::filesystem::file_size(dataPath, error);
        // On failure file_size returns the largest possible value, which would let any end offset
        // pass, so an error has to count as 0 bytes.
        dataBytes = error ? 0 : static_cast<std::uint64_t>(size);
    }
    const std::size_t invalid = SanitizeZones(out, dataBytes);
    if (invalid > 0) {
        ReportInvalidZones_(path, invalid);
    }
}

void ParameterReader::ReadFrom(std::string path, const MultiSoundInfo& info,
                               std::vector<SampleParameter>& out, std::uint64_t dataFileBytes) {
    if (!ReadRecords_(path, info, out)) {
        return;
    }
    const std::size_t invalid = SanitizeZones(out, dataFileBytes);
    if (invalid > 0) {
        ReportInvalidZones_(path, invalid);
    }
}

bool ParameterReader::IsValidZone(const SampleParameter& zone, std::uint64_t dataFileBytes) {
    const bool even = (zone.start % kBytesPerSample) == 0 && (zone.loopStart % kBytesPerSample) == 0 &&
                      (zone.end % kBytesPerSample) == 0;
    const bool ordered = zone.start <= zone.loopStart && zone.loopStart <= zone.end;
    // `end` may equal the file size, because the guard slot lies after the last sample: a 200-byte
    // file holds 100 samples, and end 200 is still valid.
    return even && ordered && static_cast<std::uint64_t>(zone.end) <= dataFileBytes;
}

std::size_t ParameterReader::SanitizeZones(std::vector<SampleParameter>& zones, std::uint64_t dataFileBytes) {
    std::size_t changed = 0;
    for (SampleParameter& zone : zones) {
        if (!IsValidZone(zone, dataFileBytes)) {
            // All-zero offsets pass IsValidZone for any file size, so a second pass changes
            // nothing. The record stays in the list, which keeps the zone count and the key ranges
            // of its neighbours.
            zone.level = 0;
            zone.start = 0;
            zone.loopStart = 0;
            zone.end = 0;
            ++changed;
        }
    }
    return changed;
}

std::string ParameterReader::DataFilePathFor(const std::string& zoneFilePath) {
    const std::string suffix = kZoneFileSuffix;
    if (zoneFilePath.size() < suffix.size() ||
        zoneFilePath.compare(zoneFilePath.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return {};
    }
    // "x_smplpara.bin.mod" becomes "x_smpldata.bin.mod"; the folder part is kept.
    return zoneFilePath.substr(0, zoneFilePath.size() - suffix.size()) + kSampleDataFileSuffix;
}

void ParameterReader::ReportInvalidZones_(const std::string& path, std::size_t count) {
    // The report carries the file name without its folder, then the count, as in
    // "x_smplpara.bin.mod/3".
    const std::string name = std::filesystem::path(path).filename().string();
    OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::PcmInvalidZoneRecord,
                                     name + "/" + std::to_string(count));
}

} // namespace vesk::bramel::PCM
