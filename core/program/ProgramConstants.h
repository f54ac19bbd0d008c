// Sizes and separators of the program model (stored program names, categories, packages).
#pragma once

#include <cstddef>

namespace vesk::uilayer {

// The stored program name is written into a field of this many bytes with its terminating zero.
inline constexpr std::size_t kStoredNameFieldSize = 96;
inline constexpr char kStoredNameSeparator = '#';
inline constexpr int kStoredNameSeparatorCount = 6;
inline constexpr char kEscapeCharacter = '$';
inline constexpr char kEscapedSeparatorCode = 's';
// Longest escaped program name and variation name inside a stored name.
inline constexpr std::size_t kMaxEscapedProgramName = 32;
inline constexpr std::size_t kMaxEscapedVariationName = 24;

// Text shown for an unknown category, company or package.
inline constexpr const char* kUnknownNameText = "----";
inline constexpr int kCategoryCount = 14;

} // namespace vesk::uilayer
