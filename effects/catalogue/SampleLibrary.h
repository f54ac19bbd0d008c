// General catalogue interface of the plug-in framework: numbered entries with names, categories and
// per-entry info texts.
#pragma once

#include <string>

namespace vesk::morv {

class SampleLibrary {
public:
    virtual ~SampleLibrary() = default;

    virtual int import(const std::string& path) = 0;
    virtual int numberOfSamples() = 0;
    virtual int numberOfSamples(int category) = 0;
    virtual int numberOfSampleCategories() = 0;
    virtual std::string getSampleName(int index) = 0;
    virtual int getSampleCategory(int index) = 0;
    virtual int getSampleNumber(int index) = 0;
    virtual int getIndexForSample(int number) = 0;
    virtual std::string getSampleInfo(int index, int kind) = 0;
};

} // namespace vesk::morv
