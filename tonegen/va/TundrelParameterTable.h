// The virtual-analogue synthesizer's static descriptor table: one 32-byte row per parameter (name,
// range 0..1, stored default, step = 1 / (positions − 1)), indexed by parameter number 0..898.
#pragma once

#include "core/plugin/Generator.h"

#include <array>

namespace vesk::bramel::plugin::va {

inline constexpr int kTundrelParameterCount = 899;
inline constexpr int kTundrelParameterNameSize = 16; // NUL-padded, at most 15 characters

// A row is the framework's parameter description: name, minimum (0 in every row), maximum (1 in every
// row), the stored default (a few rows lie outside 0..1) and the step.
using TundrelParameterDescriptor = morv::ParameterDescription;
static_assert(morv::ParameterDescription::kNameSize == kTundrelParameterNameSize);

// The table, made once as a constant.
const std::array<TundrelParameterDescriptor, kTundrelParameterCount>& TundrelParameterTable();

} // namespace vesk::bramel::plugin::va
