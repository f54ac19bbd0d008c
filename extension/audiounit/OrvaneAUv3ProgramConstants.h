// Numbers of the plug-in's program model: preset types, the program browser's category codes and the
// packages the browser lists in a special way.
#pragma once

#include <cstdint>

#include "core/program/PackageDescriptor.h"

namespace orvane::extension {

// Preset types of a program descriptor.
inline constexpr std::int32_t kPresetTypeFactory = 0;
inline constexpr std::int32_t kPresetTypeVariation = 1;
inline constexpr std::int32_t kPresetTypeUser = 2;

// Browser category codes: 0 every factory and user program, 1..12 a factory category, 13 the user's.
inline constexpr std::int32_t kBrowserAllPrograms = 0;
inline constexpr std::int32_t kBrowserUserPrograms = 13;

// The package whose programs the browser lists by name.
inline constexpr vesk::uilayer::PackageDescriptor kNameSortedPackage{1, 31};
// The package whose browser list also holds every synthesizer program of package id 4.
inline constexpr vesk::uilayer::PackageDescriptor kSynthesizerBundlePackage{1, 15};
inline constexpr std::int32_t kSynthesizerPackageId = 4;

// The stored category id a browser category 1..12 shows: 1..8 as they are, 9..12 show 11, 12, 13 and 9;
// any other code shows category 1.
std::int32_t BrowserCategoryToCategoryId(std::int32_t browserCategory);

} // namespace orvane::extension
