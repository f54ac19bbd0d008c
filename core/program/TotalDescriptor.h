// vesk::uilayer::TotalDescriptor: the full identity of one program: where it is stored (instrument,
// bank and number in that instrument's macro controller) and what it is (ProgramDescriptor).
#pragma once

#include <cstdint>

#include "core/program/ProgramDescriptor.h"

namespace vesk::uilayer {

// Position of a program record: its number in the bank, and the bank (0 factory, 1 user).
struct mpi {
    std::int32_t number = 0;
    std::int32_t bank = 0;

    friend bool operator==(const mpi&, const mpi&) = default;
};

struct MacroDescriptor {
    std::int32_t Instrument = 0; // BramelInstrumentType 0..5
    mpi Index;

    friend bool operator==(const MacroDescriptor&, const MacroDescriptor&) = default;
};

struct TotalDescriptor {
    MacroDescriptor Macro;
    ProgramDescriptor Program;
};

} // namespace vesk::uilayer
