/*
 * Turns a program's package and an effect knob's step into display text, keeping no state between
 * calls.
 */
#include "controls/ProgramDisplayText.h"

#include "core/program/BramelProgramLayerTable.h"

#include <algorithm>
#include <array>

namespace vesk::uilayer {

namespace {

constexpr std::int32_t kMakerCompany = 1;
// The maker's packages whose name the program section leaves out.
constexpr std::array<std::int32_t, 9> sm_silentPackages{1, 3, 4, 9, 10, 11, 12, 13, 15};
constexpr std::int32_t kUserProgram = 2;
constexpr std::int32_t kTwoBandEq = 6;
constexpr std::int32_t kPeakingEq = 7;

} // namespace

std::string GetPackageDisplayName(const TotalDescriptor& descriptor) {
    const ProgramDescriptor& program = descriptor.Program;
    if (program.PresetType == kUserProgram)
        return "User Program";
    std::string text = BramelProgramLayerTable::GetPackageName(program.Package, 0);
    // Company and package must both match: package 2 of company 1 keeps its name, and so does
    // package 1 of another company.
    const bool silent = program.Package.CompanyID == kMakerCompany &&
                        std::find(sm_silentPackages.begin(), sm_silentPackages.end(),
                                  program.Package.PackageID) != sm_silentPackages.end();
    if (silent || text == "----")
        return {};
    return text;
}

std::string FormatFxParameterValue(std::int32_t effectType, std::int32_t editKnob, std::int32_t step) {
    const bool second = editKnob == 1;
    // Type 6 is signed on both knobs, type 7 only on knob 1.
    const bool signedDisplay = (effectType == kTwoBandEq) || (second && effectType == kPeakingEq);
    if (!signedDisplay)
        return std::to_string(step);
    const std::int32_t v = step - 64;
    if (v == 0)
        return "0";
    if (v > 0)
        return "+" + std::to_string(v);
    // Step 1 gives -63; step 0 would give -64 and is held at -63 as well, so the scale ends at the
    // same number on both sides.
    return "-" + std::to_string(std::min(-v, 63));
}

} // namespace vesk::uilayer
