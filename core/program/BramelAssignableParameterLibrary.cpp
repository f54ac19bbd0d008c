/*
 * Turns comma-separated name files into a dictionary of knob labels and answers look-ups from it.
 * A look-up on an empty dictionary first lists the folders of two instruments and feeds each file
 * to append, which splits the lines and stores the labels under a key joined from instrument and
 * name. The dictionary is shared static state without a lock, so all calls belong on one thread.
 */
#include "core/program/BramelAssignableParameterLibrary.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/program/BramelInstrumentType.h"
#include "platform/foundation/Bundle.h"

std::map<std::string, std::vector<std::string>> BramelAssignableParameterLibrary::_dict;

namespace {

constexpr char kAssignFolder[] = "assign";
constexpr char kFallbackLabelPrefix[] = "Edit ";
// Instruments whose name files load on the first look-up, in this order.
constexpr std::int32_t kAutoLoadedInstruments[] = {BramelInstrumentSample, BramelInstrumentVA};

// Instrument 4 with the name "Pad" gives "4:Pad"; the number in front keeps equal names of two
// instruments apart.
std::string MakeKey(std::int32_t instrument, const std::string& name) {
    return std::to_string(instrument) + ":" + name;
}

std::string Trim(const std::string& text) {
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search stops at begin, so text of nothing but white space gives an empty
    // string.
    const auto end =
        std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
    return std::string(begin, end);
}

// Splits at every ","; empty fields between commas count, a comma at the very end adds nothing.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // "A,,B," gives "A", an empty field and "B"; an empty line gives no fields at all.
    while (start < line.size()) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

} // namespace

void BramelAssignableParameterLibrary::append(std::int32_t instrument, const std::string& filePath) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(filePath, error)) {
        return;
    }
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::size_t lineStart = 0;
    // After a final newline lineStart equals text.size(), which substr still accepts; the empty
    // line it yields has no fields and is skipped.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        const std::vector<std::string> fields = SplitFields(text.substr(lineStart, lineEnd - lineStart));
        if (fields.size() >= 2) {
            // Trimming also removes the carriage return that the binary read leaves on lines
            // ending in CR LF. The name itself is stored untrimmed, so a look-up must match its
            // spaces exactly.
            std::vector<std::string> labels;
            labels.reserve(fields.size() - 1);
            std::transform(fields.begin() + 1, fields.end(), std::back_inserter(labels), Trim);
            _dict[MakeKey(instrument, fields.front())] = std::move(labels);
        }
        lineStart = lineEnd + 1;
    }
}

// The instrument indexes the folder array unchecked, so it must lie in 0 to 5; 4 gives
// "BramelSample/assign".
void BramelAssignableParameterLibrary::loadInstrumentFolder_(std::int32_t instrument) {
    // The bundle lists the files sorted by name, so which of two files wins is the same everywhere.
    const std::string subfolder = std::string(kBramelInstrumentFolders[instrument]) + "/" + kAssignFolder;
    for (const std::filesystem::path& file :
         orvane::platform::foundation::Bundle::pathsForResources({}, subfolder)) {
        append(instrument, file.string());
    }
}

void BramelAssignableParameterLibrary::clear() {
    _dict.clear();
}

std::string BramelAssignableParameterLibrary::getParameterName(std::int32_t instrument,
                                                               const std::string& name, std::int32_t index) {
    // Entries stored by an earlier append also count here and keep the folders from loading.
    if (_dict.empty()) {
        for (std::int32_t autoLoaded : kAutoLoadedInstruments) {
            loadInstrumentFolder_(autoLoaded);
        }
    }
    const auto found = _dict.find(MakeKey(instrument, name));
    if (found != _dict.end() && index >= 0 && static_cast<std::size_t>(index) < found->second.size()) {
        return found->second[static_cast<std::size_t>(index)];
    }
    // Widening to 64 bits before adding 1 keeps the largest index from overflowing. An index of 2
    // without a label gives "Edit 3".
    return kFallbackLabelPrefix + std::to_string(std::int64_t{index} + 1);
}
