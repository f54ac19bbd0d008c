// The product's text functions: folding texts to the plain ASCII its JSON carries, and escaping.
#include "app/midi/ci/MIDI_CI_OrvaneProduct.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr char32_t kFirstControl = 32;
constexpr char32_t kLastAscii = 127;
constexpr char kBackslash = '\\';
constexpr char kBackslashReplacement = '/';
constexpr char kUnknownReplacement = '_';
// What a malformed byte decodes to: a code point the table does not hold.
constexpr char32_t kMalformed = 0xFFFD;

// Code points of 128 and above that fold to a character of their own, sorted by code point.
constexpr std::array<std::pair<char32_t, char>, 82> kFoldTable = {{
    {128, 'C'},  {129, 'u'},  {130, 'e'}, {131, 'a'}, {132, 'a'},  {133, 'a'},   {134, 'a'},  {135, 'c'},
    {136, 'e'},  {137, 'e'},  {138, 'e'}, {139, 'i'}, {140, 'i'},  {141, 'i'},   {142, 'A'},  {143, 'A'},
    {144, 'E'},  {145, 'a'},  {146, 'a'}, {147, 'o'}, {148, 'o'},  {149, 'o'},   {150, 'u'},  {151, 'u'},
    {152, 'y'},  {153, 'O'},  {154, 'U'}, {155, 'c'}, {157, 'Y'},  {158, 'P'},   {159, 'f'},  {160, 'a'},
    {161, 'i'},  {162, 'o'},  {163, 'u'}, {164, 'n'}, {165, 'N'},  {166, 'a'},   {167, 'o'},  {168, '?'},
    {169, 'R'},  {170, '-'},  {173, '!'}, {174, '<'}, {175, '>'},  {181, 'A'},   {182, 'A'},  {183, 'A'},
    {184, 'C'},  {189, 'C'},  {190, 'Y'}, {198, '-'}, {199, '\''}, {200, '='},   {202, '>'},  {203, '<'},
    {209, '\''}, {210, '\''}, {212, 'n'}, {213, '2'}, {215, ' '},  {239, '\''},  {240, 'y'},  {241, 'A'},
    {242, 'A'},  {243, 'a'},  {244, 'i'}, {245, 'o'}, {246, 'u'},  {247, 'N'},   {248, 'n'},  {249, 'a'},
    {250, 'e'},  {251, 'i'},  {252, 'o'}, {253, 'u'}, {254, 'u'},  {8217, '\''}, {8220, '"'}, {8221, '"'},
    {8230, '&'}, {8364, 'E'},
}};

char FoldCodePoint(char32_t codePoint) {
    const auto* end = kFoldTable.end();
    const auto* it = std::lower_bound(kFoldTable.begin(), end, codePoint,
                                      [](const auto& entry, char32_t value) { return entry.first < value; });
    return it != end && it->first == codePoint ? it->second : kUnknownReplacement;
}

// The code point at `at` and its length in bytes; a malformed sequence is its first byte alone, taken as
// an unknown character.
std::pair<char32_t, std::size_t> DecodeUtf8(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {kMalformed, 1};
    }
    if (at + length > text.size()) {
        return {kMalformed, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {kMalformed, 1};
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {kMalformed, 1};
    }
    return {value, length};
}

} // namespace

std::string MIDI_CI_OrvaneProduct::EscapeJsonText(const std::string& text) {
    // Everything between F0 and F7 must stay below 0x80: control characters and every character beyond
    // ASCII leave as \uXXXX escapes (two of them, a surrogate pair, above U+FFFF).
    const auto escapeUnit = [](std::string& out, char32_t unit) {
        char code[16];
        std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(unit));
        out += code;
    };
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [codePoint, length] = DecodeUtf8(text, at);
        at += length;
        if (codePoint == '"' || codePoint == static_cast<char32_t>(kBackslash)) {
            escaped += kBackslash;
            escaped += static_cast<char>(codePoint);
        } else if (codePoint < kFirstControl) {
            escapeUnit(escaped, codePoint);
        } else if (codePoint <= kLastAscii) {
            escaped += static_cast<char>(codePoint);
        } else if (codePoint <= 0xFFFF) {
            escapeUnit(escaped, codePoint);
        } else {
            const char32_t offset = codePoint - 0x10000;
            escapeUnit(escaped, 0xD800 + (offset >> 10));
            escapeUnit(escaped, 0xDC00 + (offset & 0x3FF));
        }
    }
    return escaped;
}

std::string MIDI_CI_OrvaneProduct::FoldToAscii(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [codePoint, length] = DecodeUtf8(text, at);
        at += length;
        if (codePoint < kFirstControl) {
            continue;
        }
        if (codePoint <= kLastAscii) {
            folded += codePoint == static_cast<char32_t>(kBackslash) ? kBackslashReplacement
                                                                     : static_cast<char>(codePoint);
        } else {
            folded += FoldCodePoint(codePoint);
        }
    }
    return folded;
}
