/*
 * Maps a curve type number to its title, button text and colour, and to a new curve object. The
 * lookups go through find, which does the range check in one place, so each caller only has to
 * choose its fallback for null. makeCurve is a separate switch over the macro format's own
 * constants, so the table order and those constants have to stay in step.
 */
#include "app/developer/macro/MacroCurveTypes.h"

#include <array>

#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetLinear.h"
#include "core/macro/MacroSetQuantized.h"

namespace vesk::morv::macrocurves {

namespace {

using orvane::platform::ui::Color;

// The colour parts are 0..255, as Color::rgb255 takes them.
struct CurveType {
    const char* title;
    const char* buttonText;
    int red, green, blue;
};

// Indexed by type + 1.
constexpr std::array<CurveType, kTypeCount> kTypes = {{
    {"None", "None", 81, 81, 81},
    {"Linear ^1", "Linear", 0, 255, 46},
    {"Invert", "Invert", 246, 235, 0},
    {"Quantized", "Quantized", 255, 84, 0},
    {"EXP(^2)", "EXP", 255, 0, 0},
    {"EXP(^2) Inv", "EXP Inv", 255, 0, 187},
    {"LOG(^2)", "LOG", 146, 0, 255},
    {"LOG(^2) Inv", "LOG Inv", 28, 89, 255},
    {"EXP Mid", "EXP Mid", 0, 224, 255},
}};

// The system grey (142, 142, 147).
constexpr int kSystemGray = 142;
// Blue differs from the other two parts; red and green both use kSystemGray.
constexpr int kSystemGrayBlue = 147;
// A quantized curve's button in a row view.
constexpr int kQuantizedRed = 231, kQuantizedGreen = 76, kQuantizedBlue = 60;

// The offset of one makes room for type -1: -1 reads entry 0 and 7 reads entry 8, the last. A new
// type needs a table entry as well as new values for kLastType and kTypeCount.
const CurveType* find(int type) {
    if (type < kFirstType || type > kLastType) {
        return nullptr;
    }
    return &kTypes[static_cast<std::size_t>(type + 1)];
}

} // namespace

// Falls back to an empty literal because a std::string must not be built from a null pointer.
std::string typeTitle(int type) {
    const CurveType* found = find(type);
    return found != nullptr ? found->title : "";
}

std::string typeButtonText(int type) {
    const CurveType* found = find(type);
    return found != nullptr ? found->buttonText : "";
}

// The fallback grey is not the colour of "None", which has its own darker entry (81, 81, 81).
Color typeColor(int type) {
    const CurveType* found = find(type);
    return found != nullptr ? Color::rgb255(found->red, found->green, found->blue) : systemGray();
}

Color systemGray() {
    return Color::rgb255(kSystemGray, kSystemGray, kSystemGrayBlue);
}

Color quantizedButtonColor() {
    return Color::rgb255(kQuantizedRed, kQuantizedGreen, kQuantizedBlue);
}

// The caller owns the result. Null is a normal answer for "no curve": MacroEditor::chooseCurveType
// then removes the old curve and adds nothing.
std::unique_ptr<MacroSetBase> makeCurve(int type, std::int32_t parameter, float low, float high) {
    switch (type) {
    case macroformat::kCurveLinear:
        return std::make_unique<MacroSetLinear>(parameter, low, high);
    case macroformat::kCurveLinearFlipped:
        return std::make_unique<MacroSetLinearFlipped>(parameter, low, high);
    case macroformat::kCurveQuantized:
        // low and high have no meaning for a list of values and are dropped; values are added
        // afterwards through the editor.
        return std::make_unique<MacroSetQuantized>(parameter, std::vector<float>{});
    case macroformat::kCurveSquared:
        return std::make_unique<MacroSetSquared>(parameter, low, high);
    case macroformat::kCurveSquaredFlipped:
        return std::make_unique<MacroSetSquaredFlipped>(parameter, low, high);
    case macroformat::kCurveLogCurved:
        return std::make_unique<MacroSetLogCurved>(parameter, low, high);
    case macroformat::kCurveLogCurvedFlipped:
        return std::make_unique<MacroSetLogCurvedFlipped>(parameter, low, high);
    case macroformat::kCurveCubic:
        return std::make_unique<MacroSetCubicCurve>(parameter, low, high);
    default:
        return nullptr;
    }
}

} // namespace vesk::morv::macrocurves
