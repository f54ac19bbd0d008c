// Turns the factory design into files: one macro chunk per instrument (control definitions, the
// factory bank with reproducible record ids and times, program 0 as the current state) and the
// instrument folder's "readme.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/factory/FactoryDesign.h"

namespace orvane::tools::factory {

// The stored program name of a factory program (program-name codec, version 1, preset type 0).
std::string StoredProgramName(const ProgramSpec& program);

// The version 0x300 program bank chunk of the instrument's factory programs.
std::vector<std::uint8_t> BuildBankChunk(const InstrumentSpec& instrument);

// The version 0x300 macro chunk of the instrument, with its first program as the current one.
std::vector<std::uint8_t> BuildMacroChunk(const InstrumentSpec& instrument);

// The instrument folder's description: "processor" with "plugin_chunk" and "macro_chunk", and the empty
// "controller" value store that the app's bundle reader asks for.
std::string BuildReadme(const InstrumentSpec& instrument);

// Writes every instrument's folder under `bundleDir` (each file written to a temporary name, then
// renamed into place). Throws std::runtime_error on a failed write.
void WriteFactoryContent(const std::filesystem::path& bundleDir);

} // namespace orvane::tools::factory
