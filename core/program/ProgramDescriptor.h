// vesk::uilayer::ProgramDescriptor: what a program is (version, preset type, category, package, name,
// variation name), and the codec of the stored program name that packs it into one line of text:
//   Version#PresetType#CategoryID#CompanyID#PackageID#escaped ProgramName#escaped VariationName
#pragma once

#include <cstdint>
#include <string>

#include "core/program/PackageDescriptor.h"

namespace vesk::uilayer {

struct ProgramDescriptor {
    std::int32_t Version = 0;
    std::int32_t PresetType = 0;
    std::int32_t CategoryID = 0;
    PackageDescriptor Package;
    std::string ProgramName;
    std::string VariationName;

    // Decodes a stored program name; never fails (malformed input gives defaults, zeros or a shortened name).
    static ProgramDescriptor DecodeName(const std::string& storedName);
    // Undoes AddEscapement ("$$" to "$", "$s" to "#"); any other escape ends the decoding.
    static std::string RemoveEscapement(const std::string& escaped);

    friend bool operator==(const ProgramDescriptor&, const ProgramDescriptor&) = default;
};

// "$" becomes "$$" and "#" becomes "$s"; every other byte passes unchanged.
std::string AddEscapement(const std::string& text);

// What a program name or variation name reads back as once stored: escaped, cut to its field on whole
// characters, unescaped. Names that differ here collide in the bank, so uniqueness of a new name is
// checked on this form (a name that comes back changed does not fit its field).
std::string StoredProgramName(const std::string& name);
std::string StoredVariationName(const std::string& name);

// The stored program name of a descriptor (at most kStoredNameMaxLength characters). Throws
// std::length_error if the integers are so long that the text would not fit its field.
std::string EncodeName(const ProgramDescriptor& descriptor);

} // namespace vesk::uilayer
