// Numbers of the plug-in's program model: preset types, the program browser's category codes and the
// packages the browser lists in a special way.
#pragma once

#include <cstdint>

#include "core/program/ProgramList.h"

namespace orvane::extension {

// The program model's numbers, shared with the app's program layers.
using vesk::uilayer::BrowserCategoryToCategoryId;
using vesk::uilayer::kBrowserAllPrograms;
using vesk::uilayer::kBrowserUserPrograms;
using vesk::uilayer::kNameSortedPackage;
using vesk::uilayer::kPresetTypeFactory;
using vesk::uilayer::kPresetTypeUser;
using vesk::uilayer::kPresetTypeVariation;
using vesk::uilayer::kSynthesizerBundlePackage;
using vesk::uilayer::kSynthesizerPackageId;

} // namespace orvane::extension
