/*
 * Holds parallel tables joined by catalogue index: entry i of a name table, its type table and its
 * label row describe the same effect, so entries must be added, removed or moved in all three
 * together.
 */
#include "effects/catalogue/FxCatalogueTables.h"

namespace vesk::morv {

// Ambience entry i sits at row 23 + i: entry 4, "Tape Echo", reads row 27.
const char* const FxCatalogueTables::sm_knobLabels[kLabelRowCount][2] = {
    // modulation catalogue
    {"", ""},
    {"SENS", "LEVEL"},
    {"LOW GAIN", "HIGH GAIN"},
    {"FREQ", "GAIN"},
    {"CUTOFF", "RESONANCE"},
    {"CUTOFF", "RESONANCE"},
    {"CUTOFF", "RESONANCE"},
    {"SENS", "FREQUENCY"},
    {"FORMANT", "OFFSET"},
    {"FREQ", "BALANCE"},
    {"GAIN", "LEVEL"},
    {"GAIN", "LEVEL"},
    {"TUBE GAIN", "LEVEL"},
    {"SPEED", "DEPTH"},
    {"SPEED", "DEPTH"},
    {"SPEED", "SPREAD"},
    {"SPEED", "SPREAD"},
    {"SPREAD", "DEPTH"},
    {"SPEED", "COLOR"},
    {"SPEED", "COLOR"},
    {"FREQ", "DEPTH"},
    {"FREQ", "DEPTH"},
    {"FREQ", "BALANCE"},
    // ambience catalogue
    {"", ""},
    {"TIME", "DEPTH"},
    {"TIME", "DEPTH"},
    {"TIME", "DEPTH"},
    {"TIME", "DEPTH"},
    {"TIME", "LEVEL"},
    {"TIME", "LEVEL"},
    {"TIME", "LEVEL"},
};

// Type 17 is left out, so from index 13 on the type is index + 5: "Flanger" at 13 selects 18.
const std::array<std::int32_t, FxCatalogueTables::kModFxCount> FxCatalogueTables::sm_modFxTypes = {
    0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};

const std::array<std::int32_t, FxCatalogueTables::kAmbiFxCount> FxCatalogueTables::sm_ambiFxTypes = {
    0, 28, 29, 30, 31, 32, 33, 34};

// Each element needs a string: a missing initializer would leave a null pointer, from which
// FxCatalogueLibrary cannot build its std::string.
const char* const FxCatalogueTables::sm_modFxNames[kModFxCount] = {
    "Bypass",          "Compressor",    "2Band EQ",    "Peaking EQ",     "Lowpass Filter", "Highpass Filter",
    "Bandpass Filter", "Auto Wah",      "Talking Mod", "Decimator",      "Drive",          "Distortion",
    "Tube Drive",      "Flanger",       "EP Chorus",   "Marquin Chorus", "Marquin Phaser", "Marquin Ensemble",
    "Small Phaser",    "Orange Phaser", "Tremolo",     "Auto Pan",       "Ring Mod",
};

const char* const FxCatalogueTables::sm_ambiFxNames[kAmbiFxCount] = {
    "Bypass",    "Delay",       "Ping Pong Delay", "Mod Delay",
    "Tape Echo", "Room Reverb", "Chamber Reverb",  "Hall Reverb",
};

} // namespace vesk::morv
