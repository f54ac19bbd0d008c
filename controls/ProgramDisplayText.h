// Texts that the program sections and master-effect views of the app and the plug-in show alike: the
// package line of a program, and the value of a master-effect edit knob in its bubble.
#pragma once

#include "core/program/TotalDescriptor.h"

#include <cstdint>
#include <string>

namespace vesk::uilayer {

// The package line of a program section: the package's display name, empty for the maker's packages
// that show none and for unknown packages, "User Program" for user programs.
std::string GetPackageDisplayName(const TotalDescriptor& descriptor);

// The text of a master-effect edit value (step 0..127) of effect type 0..45, edit knob 0 or 1: signed
// from -63 to +63 around step 64 for the equalisers' gain knobs, the plain step otherwise.
std::string FormatFxParameterValue(std::int32_t effectType, std::int32_t editKnob, std::int32_t step);

} // namespace vesk::uilayer
