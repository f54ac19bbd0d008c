/*
 * Serves a fixed effect list through the SampleLibrary interface. The constructor copies the
 * names; the knob labels stay in the shared table and are found by adding firstLabelRow_ to the
 * entry index.
 */
#include "effects/catalogue/FxCatalogueLibrary.h"

#include "effects/catalogue/FxCatalogueTables.h"

#include <algorithm>

namespace vesk::morv {

FxCatalogueLibrary::FxCatalogueLibrary(const char* const* names, int count, int firstLabelRow)
    : names_(names, names + count), firstLabelRow_(firstLabelRow) {}

int FxCatalogueLibrary::import(const std::string&) {
    return 0;
}

int FxCatalogueLibrary::numberOfSamples() {
    return static_cast<int>(names_.size());
}

int FxCatalogueLibrary::numberOfSamples(int) {
    return numberOfSamples();
}

int FxCatalogueLibrary::numberOfSampleCategories() {
    return 1;
}

std::string FxCatalogueLibrary::getSampleName(int index) {
    if (index < 0 || index >= numberOfSamples()) {
        return {};
    }
    return names_[static_cast<std::size_t>(index)];
}

int FxCatalogueLibrary::getSampleCategory(int) {
    return 1;
}

int FxCatalogueLibrary::getSampleNumber(int index) {
    return index;
}

int FxCatalogueLibrary::getIndexForSample(int number) {
    return number;
}

std::string FxCatalogueLibrary::getSampleInfo(int index, int kind) {
    if (kind != 0 && kind != 1) {
        return {};
    }
    // Clamping keeps the row inside this catalogue: with 8 names and first row 23, index 9 becomes
    // 7 and reads row 30, while a negative index reads the first entry.
    const int entry = std::clamp(index, 0, numberOfSamples() - 1);
    return FxCatalogueTables::sm_knobLabels[firstLabelRow_ + entry][kind];
}

} // namespace vesk::morv
