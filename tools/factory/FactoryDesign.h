// The factory library as data: for each of the six instruments its folder, its macro controls (each a
// list of curves onto processor parameters), its factory programs and its variations (stored name parts
// and one value per macro control). Programs differ only through these values. A variation is a complete
// sound of the instrument; a program names the variation it is played over and brings its own values
// for the instrument's knobs, and the variation's for every other control.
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
    std::string name;      // a variation's own name for a variation
    std::string variation; // the variation a program is played over, the variation's own name for one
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
    std::vector<ProgramSpec> variations;
    // What the generic edit knobs ("Edit 1" ..) do, in knob order: the labels the assignable-parameter
    // name file gives every variation of the sample instrument and the synthesizer; empty for the others.
    std::vector<std::string> editLabels;
};

// File names inside every instrument folder.
inline constexpr const char* kMacroChunkFileName = "macro_chunk.bin";
inline constexpr const char* kReadmeFileName = "readme.json";
inline constexpr const char* kSampleInstrumentChunkFileName = "init_chunk.bin";
// The assignable-parameter name file of an instrument with edit knobs, inside its folder.
inline constexpr const char* kAssignNamesFileName = "assign/names.txt";
// Creator text of every factory program and the fixed time stamp that keeps the output reproducible.
inline constexpr const char* kFactoryCreator = "Orvane";
inline constexpr std::int32_t kFactoryTime = 0;

// The six instruments in the order of the instrument types.
std::vector<InstrumentSpec> FactoryInstruments();

} // namespace orvane::tools::factory
