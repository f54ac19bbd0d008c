/*
 * Renames one knob by reading the whole file, changing one field in memory and swapping in a
 * complete new copy. updateKnobNameFile checks its arguments first, then the bytes with
 * isValidUtf8, and only then splits the text into rows and fields. The format has no quoting, so
 * isStorableField has to keep separators out of keys and names. Each way out gives a
 * KnobNameResult, which knobNameAlertMessage turns into the text shown to the user.
 */
#include "app/voicing/KnobNameFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace vesk::voicing {

namespace {

// N separators give N + 1 pieces, so "a,,b" becomes "a", "", "b" and empty text becomes one empty
// piece. The result therefore has at least one element, which lines.back() and row[0] below rely
// on.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

bool isValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a sequence cut short by the end of the
        // text is refused before it is read.
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by the number of continuation bytes: C0 80 decodes to 0, which is
        // below the 0x80 that a two-byte form must reach.
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The count goes up only at bytes that begin a character, and the cut falls at the beginning of
// character n + 1. With n = 2, "aéb" (61 C3 A9 62) is cut at byte 3 and gives "aé"; text of n
// characters or fewer comes back whole.
std::string cutToCharacters(const std::string& text, std::size_t n) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character begins at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == n)
            return text.substr(0, i);
    }
    return text;
}

bool isStorableField(const std::string& text) {
    return text.find_first_of(",\n\r") == std::string::npos;
}

KnobNameResult updateKnobNameFile(const std::string& path, const std::string& key, const std::string& name,
                                  int k) {
    if (k < 0 || !isStorableField(key) || !isStorableField(name))
        return KnobNameResult::Refused;
    namespace fs = std::filesystem;
    std::string text;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return KnobNameResult::Failed;
        std::ostringstream all;
        all << in.rdbuf();
        if (in.bad())
            return KnobNameResult::Failed;
        text = all.str();
        if (!isValidUtf8(text))
            return KnobNameResult::NotUtf8;
    }
    // Every line of the file is kept where it is, blank lines included; only the key's row changes. The
    // piece after the last line break is no line of its own.
    std::vector<std::string> lines = split(text, '\n');
    // "a\nb\n" splits into "a", "b" and "". The writer below ends each row with a line break, so
    // keeping the empty piece would add a blank line at every save.
    if (lines.back().empty())
        lines.pop_back();
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines)
        rows.push_back(split(line, ','));
    const std::size_t field = static_cast<std::size_t>(k) + 1;
    bool found = false;
    for (auto& row : rows) {
        // A blank line splits into one empty field and would otherwise match an empty key.
        const bool blank = row.size() == 1 && row[0].empty();
        if (blank || row[0] != key)
            continue;
        // For k = 2 the field is 3, so the row "Key,A" grows to four fields and is written as
        // "Key,A,,Name". Longer rows keep their length.
        if (row.size() < field + 1)
            row.resize(field + 1);
        row[field] = name;
        found = true;
        break;
    }
    if (!found) {
        std::vector<std::string> row(field + 1);
        row[0] = key;
        row[field] = name;
        rows.push_back(std::move(row));
    }
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            out += (i ? "," : "") + row[i];
        out += '\n';
    }
    // All writing goes to a neighbour of the target, so a failed write leaves the existing file as
    // it was.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return KnobNameResult::Failed;
        file << out;
        // Flushing brings a buffered write error to light here, before the rename. The stream's
        // block then closes the file before it is moved.
        file.flush();
        if (!file) {
            fs::remove(temporary, ec);
            return KnobNameResult::Failed;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return KnobNameResult::Failed;
    }
    return KnobNameResult::Written;
}

const char* knobNameAlertTitle() {
    return "Rename knob";
}

std::string knobNameAlertMessage(KnobNameResult result) {
    switch (result) {
    case KnobNameResult::Refused:
        return "A knob name or a variation name with a comma or a line break cannot be stored.";
    case KnobNameResult::NotUtf8:
        return "The knob-name file is not UTF-8 text; it was left as it is.";
    case KnobNameResult::Failed:
        return "The knob-name file could not be written.";
    case KnobNameResult::Written:
        break;
    }
    return {};
}

} // namespace vesk::voicing
