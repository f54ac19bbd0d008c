// The sample list of the app's sample-based tone generator: entries of a number (always 0) and an
// 8-character name, read from list files of 12-byte records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/catalogue/SampleLibrary.h"

namespace vesk::morv {

class CQR7SampleLibrary final : public SampleLibrary {
public:
    static constexpr std::size_t kRecordBytes = 12; // 8 name bytes, then 4 ignored bytes
    static constexpr std::size_t kNameBytes = 8;

    struct Entry {
        std::int32_t number = 0;
        std::string name;
    };

    // Appends one entry per whole record of the file (a file shorter than one record adds none);
    // 1 when the file was read, 0 when it cannot be read.
    int import(const std::string& path) override;
    int numberOfSamples() override { return static_cast<int>(entries_.size()); }
    int numberOfSamples(int) override { return numberOfSamples(); }
    int numberOfSampleCategories() override { return 1; }
    // The name of entry i; empty outside the list.
    std::string getSampleName(int index) override;
    int getSampleCategory(int) override { return 0; }
    int getSampleNumber(int index) override { return index; }
    int getIndexForSample(int number) override { return number; }
    std::string getSampleInfo(int, int) override { return {}; }

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace vesk::morv
