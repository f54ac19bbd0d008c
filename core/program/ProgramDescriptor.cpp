#include "core/program/ProgramDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "core/program/ProgramConstants.h"

namespace vesk::uilayer {

namespace {

// The C library's text-to-integer reading (leading white space, optional sign, digits up to the first
// other character; no digits give 0), saturated to the 32-bit range instead of overflowing.
std::int32_t ReadInteger(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Bytes of the unit that starts at `text[i]`: an escape pair, a whole UTF-8 character (its lead byte
// and the continuation bytes that follow it, at most as many as the lead announces), or one byte.
std::size_t UnitLength(const std::string& text, std::size_t i) {
    if (text[i] == kEscapeCharacter) {
        return std::min<std::size_t>(2, text.size() - i);
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t announced = lead >= 0xF0 && lead <= 0xF7   ? 4
                                  : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xC0 && lead <= 0xDF ? 2
                                                                 : 1;
    std::size_t length = 1;
    while (length < announced && i + length < text.size() &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

// Cuts escaped text to at most `limit` bytes on a unit boundary, so neither an escape pair nor a
// multi-byte character is split (when the cut would keep only the "$" of a pair, that "$" goes too).
std::string CutEscaped(const std::string& escaped, std::size_t limit) {
    std::size_t end = 0;
    while (end < escaped.size()) {
        const std::size_t next = end + UnitLength(escaped, end);
        if (next > limit) {
            break;
        }
        end = next;
    }
    return escaped.substr(0, end);
}

} // namespace

std::string AddEscapement(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == kEscapeCharacter) {
            out += kEscapeCharacter;
            out += kEscapeCharacter;
        } else if (c == kStoredNameSeparator) {
            out += kEscapeCharacter;
            out += kEscapedSeparatorCode;
        } else {
            out += c;
        }
    }
    return out;
}

std::string ProgramDescriptor::RemoveEscapement(const std::string& escaped) {
    std::string out;
    std::size_t pos = 0;
    while (pos < escaped.size()) {
        const std::size_t dollar = escaped.find(kEscapeCharacter, pos);
        if (dollar == std::string::npos) {
            out.append(escaped, pos, std::string::npos);
            break;
        }
        // A "$" at the very end is followed by nothing, which counts as an unknown escape.
        const bool hasNext = dollar + 1 < escaped.size();
        const char next = hasNext ? escaped[dollar + 1] : '\0';
        if (hasNext && next == kEscapedSeparatorCode) {
            out.append(escaped, pos, dollar - pos);
            out += kStoredNameSeparator;
        } else if (hasNext && next == kEscapeCharacter) {
            out.append(escaped, pos, dollar - pos);
            out += kEscapeCharacter;
        } else {
            break; // unknown escape: the current segment and everything after it are dropped
        }
        pos = dollar + 2;
    }
    return out;
}

ProgramDescriptor ProgramDescriptor::DecodeName(const std::string& storedName) {
    std::array<std::size_t, kStoredNameSeparatorCount> separators{};
    int found = 0;
    for (std::size_t i = 0; i < storedName.size() && found < kStoredNameSeparatorCount; ++i) {
        if (storedName[i] == kStoredNameSeparator) {
            separators[static_cast<std::size_t>(found++)] = i;
        }
    }
    if (found < kStoredNameSeparatorCount) {
        return {};
    }

    auto field = [&](int index) {
        const std::size_t begin = index == 0 ? 0 : separators[static_cast<std::size_t>(index - 1)] + 1;
        return storedName.substr(begin, separators[static_cast<std::size_t>(index)] - begin);
    };
    ProgramDescriptor d;
    d.Version = ReadInteger(field(0));
    d.PresetType = ReadInteger(field(1));
    d.CategoryID = ReadInteger(field(2));
    d.Package.CompanyID = ReadInteger(field(3));
    d.Package.PackageID = ReadInteger(field(4));
    d.ProgramName = RemoveEscapement(field(5));
    d.VariationName = RemoveEscapement(storedName.substr(separators[kStoredNameSeparatorCount - 1] + 1));
    return d;
}

std::string StoredProgramName(const std::string& name) {
    return ProgramDescriptor::RemoveEscapement(CutEscaped(AddEscapement(name), kMaxEscapedProgramName));
}

std::string StoredVariationName(const std::string& name) {
    return ProgramDescriptor::RemoveEscapement(CutEscaped(AddEscapement(name), kMaxEscapedVariationName));
}

std::string EncodeName(const ProgramDescriptor& d) {
    const std::string name = CutEscaped(AddEscapement(d.ProgramName), kMaxEscapedProgramName);
    const std::string variation = CutEscaped(AddEscapement(d.VariationName), kMaxEscapedVariationName);
    const char sep = kStoredNameSeparator;
    std::string str = std::to_string(d.Version) + sep + std::to_string(d.PresetType) + sep +
                      std::to_string(d.CategoryID) + sep + std::to_string(d.Package.CompanyID) + sep +
                      std::to_string(d.Package.PackageID) + sep + name + sep + variation;
    if (!(str.length() < kStoredNameFieldSize)) {
        throw std::length_error("stored program name longer than its 96-byte field: " + str);
    }
    return str;
}

} // namespace vesk::uilayer
