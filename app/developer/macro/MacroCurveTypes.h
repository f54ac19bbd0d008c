// The macro curve types as the developer screens show them: type -1 (no curve) and the eight curve
// classes 0..7, each with its title in the type list, its button text and its colour, and the curve a
// type choice makes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/macro/MacroSetBase.h"
#include "platform/ui/Color.h"

namespace vesk::morv::macrocurves {

inline constexpr int kNoCurve = -1;
inline constexpr int kFirstType = -1;
inline constexpr int kLastType = 7;
inline constexpr int kQuantizedType = 2;
inline constexpr int kTypeCount = 9; // -1 .. 7

// "None", "Linear ^1", ... "EXP Mid"; empty outside -1..7.
std::string typeTitle(int type);
// "None", "Linear", "Invert", ... (the curves' own type names); empty outside -1..7.
std::string typeButtonText(int type);
// The table colour of a type; the system grey outside -1..7.
orvane::platform::ui::Color typeColor(int type);
// The system grey of a row without a curve (its text black).
orvane::platform::ui::Color systemGray();
// The type button of a quantized curve in a row view (not the list's colour).
orvane::platform::ui::Color quantizedButtonColor();

// A new curve of type 0..7 for `parameter`: the linear family over low..high, the quantized curve with
// an empty list. Null for -1 and unknown types.
std::unique_ptr<MacroSetBase> makeCurve(int type, std::int32_t parameter, float low, float high);

} // namespace vesk::morv::macrocurves
