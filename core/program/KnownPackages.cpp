/*
 * Copies a fixed table of package ids into a vector that the caller owns and may change without
 * touching the table.
 */
#include "core/program/KnownPackages.h"

#include <array>

namespace vesk::uilayer {

namespace {

// Registration order. Company 1 has no package 3 and no package 36 here.
constexpr std::array<PackageDescriptor, 50> kKnownPackages = {{
    {1, 1},  {1, 4},  {1, 9},  {1, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 15}, {2, 1},  {2, 2},
    {5, 1},  {5, 2},  {5, 3},  {5, 4},  {5, 5},  {5, 6},  {5, 7},  {4, 1},  {3, 1},  {1, 2},
    {1, 5},  {1, 6},  {1, 7},  {1, 8},  {1, 14}, {1, 16}, {1, 17}, {1, 18}, {1, 19}, {1, 20},
    {1, 21}, {1, 22}, {1, 23}, {1, 24}, {1, 25}, {1, 26}, {1, 27}, {1, 28}, {1, 29}, {1, 30},
    {1, 31}, {1, 32}, {1, 33}, {1, 34}, {1, 35}, {1, 37}, {1, 38}, {1, 39}, {1, 40}, {1, 41},
}};

} // namespace

std::vector<PackageDescriptor> GetPackages() {
    // Array iterators do not convert to PackageDescriptor, so these braces pick the range
    // constructor and copy the entries in order.
    return {kKnownPackages.begin(), kKnownPackages.end()};
}

} // namespace vesk::uilayer
