// The factory library as data: for each of the six instruments its folder, its macro controls (each a
// list of curves onto processor parameters) and its factory programs (stored name parts and one value
// per macro control). Programs differ only through these values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools::factory {

// One curve of a macro control: a linear-family curve (type 0, 1, 3..7) from `low` to `high`, or a
// quantized curve (type 2) over `values`, onto processor parameter `parameter`.
struct CurveSpec {
    std::int32_t type = 0;
    std::int32_t parameter = 0;
    float low = 0.0f;
    float high = 1.0f;
    std::vector<float> values;
};

struct ControlSpec {
    std::string name; // at most 15 characters
    std::vector<CurveSpec> curves;
    float defaultValue = 0.5f;
};

struct ProgramSpec {
    std::string name;
    std::string variation;
    std::int32_t category = 0;
    std::int32_t companyId = 1;
    std::int32_t packageId = 1;
    std::vector<float> values; // one per control
};

struct InstrumentSpec {
    std::string folder;      // instrument folder in the bundle ("BramelAPiano" ..)
    std::string pluginChunk; // file name of the instrument's plug-in chunk in the folder, empty for none
    bool sampleBased = true;
    std::vector<ControlSpec> controls;
    std::vector<ProgramSpec> programs;
};

// File names inside every instrument folder.
inline constexpr const char* kMacroChunkFileName = "macro_chunk.bin";
inline constexpr const char* kReadmeFileName = "readme.json";
inline constexpr const char* kSampleInstrumentChunkFileName = "init_chunk.bin";
// Creator text of every factory program and the fixed time stamp that keeps the output reproducible.
inline constexpr const char* kFactoryCreator = "Orvane";
inline constexpr std::int32_t kFactoryTime = 0;

// The six instruments in the order of the instrument types.
std::vector<InstrumentSpec> FactoryInstruments();

} // namespace orvane::tools::factory
