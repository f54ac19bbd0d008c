/*
 * Turns voicing data into export text, with small helpers for trimming, cutting and printing
 * strings. The CSV is laid out sideways: each line is one attribute, knob or parameter, and each
 * program or variation is a column. One line builder writes the label and then asks a callback for
 * every entry's cell, so all lines keep the same column order. Nothing here reads a live
 * instrument; the caller fills the table beforehand.
 */
#include "app/voicing/VoicingExportText.h"

#include "core/program/BramelProgramLayerTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace vesk::voicing {

using vesk::uilayer::BramelProgramLayerTable;

namespace {

constexpr const char* kAmbienceKnob = "Ambi Fx Type";
constexpr const char* kModulationKnob = "Mod Fx Type";
constexpr const char* kPresetTypeNames[] = {"Program", "Variation", "User"};
constexpr int kValuesPerLine = 8;

// A type outside 0..2 gives "----" instead of reading past the name table.
std::string presetTypeName(std::int32_t type) {
    return type >= 0 && type <= 2 ? kPresetTypeNames[type] : "----";
}

// `f` must consume exactly one double. Text longer than 63 characters is cut by the buffer.
std::string format(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

} // namespace

void consolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

std::string trimmedSpace(const std::string& text) {
    // The parameter is unsigned char because isspace is undefined for negative values, which bytes
    // of UTF-8 text can be where char is signed.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(text.begin(), text.end(), space);
    // The backward search stops at b, so text made only of white space gives b == e and an empty
    // string.
    auto e = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(b), space).base();
    return std::string(b, e);
}

std::string csvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the cell is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string cutToBytes(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    // text[end] is the first byte left out. With 61 C3 A9 and a limit of 2 it is the continuation
    // byte A9, so end moves back to 1 and the whole two-byte character is dropped.
    std::size_t end = bytes;
    // Back off continuation bytes so the cut falls before a character's first byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string voicingCsvText(const CsvTable& table) {
    std::string out;
    // Every cell, the last one included, is followed by a comma, so each line ends in ",".
    const auto line = [&out, &table](const std::string& label, auto cellOf) {
        out += csvCell(label) + ",";
        for (const auto& e : table.entries)
            out += csvCell(cellOf(e)) + ",";
        out += "\n";
    };
    // An index that is negative or past an entry's displays gives an empty cell, which keeps the
    // columns aligned.
    const auto display = [](const CsvEntry& e, std::int32_t p) {
        return p >= 0 && static_cast<std::size_t>(p) < e.displays.size()
                   ? e.displays[static_cast<std::size_t>(p)]
                   : std::string();
    };
    line("Preset Type", [](const CsvEntry& e) { return presetTypeName(e.descriptor.Program.PresetType); });
    line("Program Name", [](const CsvEntry& e) { return e.descriptor.Program.ProgramName; });
    line("Variation Name", [](const CsvEntry& e) { return e.descriptor.Program.VariationName; });
    line("Category", [](const CsvEntry& e) {
        return BramelProgramLayerTable::GetCategoryName(e.descriptor.Program.CategoryID, 1);
    });
    line("Company", [](const CsvEntry& e) {
        return BramelProgramLayerTable::GetCompanyName(e.descriptor.Program.Package.CompanyID);
    });
    line("Package", [](const CsvEntry& e) {
        return BramelProgramLayerTable::GetPackageName(e.descriptor.Program.Package, 0);
    });
    // Knob 0 is left out, and the number printed before a knob's name is its index in the table.
    for (std::size_t k = 1; k < table.knobs.size(); ++k) {
        const CsvKnob& knob = table.knobs[k];
        line(std::to_string(k) + ". " + knob.name, [&](const CsvEntry& e) -> std::string {
            // These two knobs are recognised by name and show the display text of their type
            // parameter instead of a knob number.
            if (knob.name == kAmbienceKnob)
                return display(e, table.ambienceTypeParameter);
            if (knob.name == kModulationKnob)
                return display(e, table.modulationTypeParameter);
            const float v = k < e.knobs.size() ? e.knobs[k] : 0.0f;
            // In a variation, a knob without the flag is marked "x " and shown as a whole number.
            // 0.5 gives 63.5 + 0.49 = 63.99, cut to 63, while the plain form below prints 63.50.
            if (e.descriptor.Program.PresetType == 1 && !knob.fromVariation)
                return "x " + std::to_string(static_cast<int>(std::fmaf(v, 127.0f, 0.49f)));
            return format("%.2f", static_cast<double>(v * 127.0f));
        });
    }
    for (std::size_t p = 0; p < table.parameterNames.size(); ++p) {
        // Parameters are labelled from 1, so the label is one higher than the index used to look
        // up the display.
        line(std::to_string(p + 1) + ". " + table.parameterNames[p],
             [&](const CsvEntry& e) { return display(e, static_cast<std::int32_t>(p)); });
    }
    return out;
}

std::string lissanoText(const std::vector<std::vector<std::uint32_t>>& lists) {
    std::string out = "{\n";
    for (std::size_t l = 0; l < lists.size(); ++l) {
        out += "\tvector<uint32_t>\n\t({";
        const auto& values = lists[l];
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ",\t";
            // The separator is already written, so a full line ends in a comma and the ninth value
            // (i = 8) starts the next one.
            if (i % kValuesPerLine == 0)
                out += "\n\t\t";
            char b[16];
            std::snprintf(b, sizeof b, "0x%08X", values[i]);
            out += b;
        }
        out += "\n\t}";
        if (l + 1 < lists.size())
            out += ",";
        out += "\n";
    }
    out += "})\n";
    return out;
}

} // namespace vesk::voicing
