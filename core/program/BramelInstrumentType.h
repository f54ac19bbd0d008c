// BramelInstrumentType: the six instruments by number, with their display names and resource folders.
#pragma once

#include <cstdint>

enum BramelInstrumentType : std::int32_t {
    BramelInstrumentAPiano = 0,
    BramelInstrumentEPiano = 1,
    BramelInstrumentClav = 2,
    BramelInstrumentOrgan = 3,
    BramelInstrumentSample = 4,
    BramelInstrumentVA = 5,
};

inline constexpr std::int32_t kBramelInstrumentCount = 6;

// Display names by instrument number.
inline constexpr const char* kBramelInstrumentDisplayNames[kBramelInstrumentCount] = {
    "A.Piano", "E.Piano", "Clav", "Organ", "Multi", "Hybrid"};

// Resource folders (and plug-in names) by instrument number.
inline constexpr const char* kBramelInstrumentFolders[kBramelInstrumentCount] = {
    "BramelAPiano", "BramelEPiano", "BramelClav", "BramelOrgan", "BramelSample", "BramelVA"};
