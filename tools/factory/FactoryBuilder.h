// Turns the factory design into files: one macro chunk per instrument (control definitions, the
// factory bank of programs then variations with reproducible record ids and times, program 0 as the
// current state), the instrument folder's "readme.json" and, for an instrument with edit knobs, its
// assignable-parameter name file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/factory/FactoryDesign.h"

namespace orvane::tools::factory {

// Preset types of the factory records.
inline constexpr std::int32_t kFactoryProgramType = 0;
inline constexpr std::int32_t kFactoryVariationType = 1;

// The stored program name of a factory record (program-name codec, version 1): a program (preset type
// 0) or a variation (preset type 1).
std::string StoredProgramName(const ProgramSpec& program, std::int32_t presetType = kFactoryProgramType);

// The version 0x300 program bank chunk of the instrument's factory programs, then its variations.
std::vector<std::uint8_t> BuildBankChunk(const InstrumentSpec& instrument);

// The version 0x300 macro chunk of the instrument, with its first program as the current one.
std::vector<std::uint8_t> BuildMacroChunk(const InstrumentSpec& instrument);

// The instrument folder's description: "processor" with "plugin_chunk" and "macro_chunk", and the empty
// "controller" value store that the app's bundle reader asks for.
std::string BuildReadme(const InstrumentSpec& instrument);

// The instrument's assignable-parameter name file: one line per variation, its name and the edit knobs'
// labels; empty for an instrument without edit labels.
std::string BuildAssignNames(const InstrumentSpec& instrument);

// Writes every instrument's folder under `bundleDir` (each file written to a temporary name, then
// renamed into place). Throws std::runtime_error on a failed write.
void WriteFactoryContent(const std::filesystem::path& bundleDir);

} // namespace orvane::tools::factory
