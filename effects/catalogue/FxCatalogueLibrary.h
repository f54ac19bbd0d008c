// Shared behaviour of the two master-effect catalogues: a fixed list of display names with two knob
// labels per entry, one category, and catalogue numbers equal to the indexes.
#pragma once

#include "effects/catalogue/SampleLibrary.h"

#include <string>
#include <vector>

namespace vesk::morv {

class FxCatalogueLibrary : public SampleLibrary {
public:
    // Does nothing; returns 0.
    int import(const std::string& path) override;
    int numberOfSamples() override;
    int numberOfSamples(int category) override;
    int numberOfSampleCategories() override;
    // A copy of the name at index; empty outside 0..N-1.
    std::string getSampleName(int index) override;
    int getSampleCategory(int index) override;
    int getSampleNumber(int index) override;
    int getIndexForSample(int number) override;
    // Knob 1 label for kind 0, knob 2 for kind 1, empty otherwise; an index above the last entry reads
    // the last entry.
    std::string getSampleInfo(int index, int kind) override;

protected:
    FxCatalogueLibrary(const char* const* names, int count, int firstLabelRow);

private:
    std::vector<std::string> names_;
    int firstLabelRow_;
};

} // namespace vesk::morv
