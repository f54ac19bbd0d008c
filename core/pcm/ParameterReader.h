// Reads the zone records of one multisound from a package's sample parameter file and checks them
// against the package's sample data file, since packages arrive as downloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pcm/MultiSoundInfo.h"
#include "core/pcm/SampleParameter.h"

namespace vesk::bramel::PCM {

class ParameterReader {
public:
    // Fills `out` with the multisound's zones: `info`'s zone count of records from its first record on
    // (a short file leaves the rest zero). An empty path or an unopenable file leaves `out` empty.
    // The zones are checked against the sample data file next to `path` (same stem, data suffix); a
    // missing data file makes every zone invalid. Invalid zones are made silent (see SanitizeZones) and
    // reported once per read through the error reporter.
    static void ReadFrom(std::string path, const MultiSoundInfo& info, std::vector<SampleParameter>& out);

    // The same, checked against a sample data file of `dataFileBytes` bytes.
    static void ReadFrom(std::string path, const MultiSoundInfo& info, std::vector<SampleParameter>& out,
                         std::uint64_t dataFileBytes);

    // A zone is valid when its three offsets are even, start <= loop start <= end, and end lies
    // within a data file of `dataFileBytes` bytes.
    static bool IsValidZone(const SampleParameter& zone, std::uint64_t dataFileBytes);

    // Turns every invalid zone into a silent one (level 0, a one-position recording at offset 0; its
    // keys stay) and gives the number of zones changed.
    static std::size_t SanitizeZones(std::vector<SampleParameter>& zones, std::uint64_t dataFileBytes);

    // Path of the sample data file that belongs to a sample parameter file path (empty when the path
    // does not end in the sample parameter suffix).
    static std::string DataFilePathFor(const std::string& zoneFilePath);

private:
    static bool ReadRecords_(const std::string& path, const MultiSoundInfo& info,
                             std::vector<SampleParameter>& out);
    static void ReportInvalidZones_(const std::string& path, std::size_t count);
};

} // namespace vesk::bramel::PCM
