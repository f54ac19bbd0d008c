// Readers of an instrument's program files into its macro controller: the macro chunk (controls,
// factory bank, control values and texts), patch files (more factory programs) and the user program
// file (the user bank). Every length and offset in a file is checked against the bytes present before
// anything changes: a damaged file is rejected whole and the controller stays as it was.
//
// Threads: set-up only (the controller and its processor belong to the calling thread meanwhile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extension/audiounit/OrvaneDspBuilder.h"

// Takes the chunk over (it is freed before the call returns). Version 0x300: with `withDefinitions`
// the controls and the factory bank are replaced from the chunk; with or without, the stored control
// values are applied and the current program's name, creator and time taken. Version 0x200: the older
// layout, read whole. False, with the controller unchanged, for any other version or a damaged chunk.
bool loadMacroChunk(OrvaneAUMacroController& controller, std::vector<std::uint8_t> chunk,
                    bool withDefinitions);

// A patch file (a version 0x300 macro chunk): its bank section's programs are appended to the factory
// bank. False, with the bank unchanged, for another version or sections that run past the file.
bool addPatchChunk(OrvaneAUMacroController& controller, const std::uint8_t* data, std::size_t size);

// A user program file (16-byte header, then a program bank chunk) replaces the user bank. False, with
// the bank unchanged, when the header is cut short or declares more bank bytes than the file holds.
bool loadUserProgramFile(OrvaneAUMacroController& controller, const std::uint8_t* data, std::size_t size);
