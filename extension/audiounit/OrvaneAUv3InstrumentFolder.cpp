/*
 * Turns the text of an instrument folder's description into checked file names, and reads single
 * files from disk whole into memory. Parsing runs as a chain of checks: nesting depth, JSON
 * syntax, the shape of the "processor" object, then each file name. The first check that fails
 * writes its reason to the caller's error text and ends the parse with no result. Parsing opens no
 * file: the caller joins a returned name to its folder and passes the path to the reader. No state
 * is kept between calls.
 */
#include "extension/audiounit/OrvaneAUv3InstrumentFolder.h"

#include "extension/audiounit/OrvaneAUv3StateDocuments.h"
#include "platform/services/JsonText.h"

#include <picojson.h>

#include <fstream>
#include <system_error>

namespace orvane::extension {

namespace {

// Texts deeper than this are refused before parsing (the parser recurses).
constexpr int kMaxNesting = 32;

// The key must be present even when the instrument has no such chunk: an empty string means none,
// while a missing key or another JSON type is an error. On a refused name `out` already holds the
// text, so callers must not use it after false.
bool fileNameMember(const picojson::object& processor, const char* key, std::string& out,
                    std::string& error) {
    const auto it = processor.find(key);
    if (it == processor.end() || !it->second.is<std::string>()) {
        error = std::string("\"processor\" has no string \"") + key + "\"";
        return false;
    }
    out = it->second.get<std::string>();
    if (!out.empty() && !IsPlainFileName(out)) {
        error = std::string("\"") + key + "\" is not a plain file name: " + out;
        return false;
    }
    return true;
}

} // namespace

bool IsPlainFileName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
    // string would end before it and a name with an embedded NUL would pass. Dots inside a longer
    // name are fine: "a..b" is accepted.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<InstrumentFolderDescription> ParseInstrumentReadme(const std::string& text,
                                                                 std::string& error) {
    if (!JsonNestingWithin(text, kMaxNesting)) {
        error = "nested too deeply";
        return std::nullopt;
    }
    picojson::value root;
    const std::string parseError = orvane::platform::services::parseJsonText(root, text);
    if (!parseError.empty()) {
        error = "not valid JSON: " + parseError;
        return std::nullopt;
    }
    if (!root.is<picojson::object>()) {
        error = "the root is not an object";
        return std::nullopt;
    }
    const auto& object = root.get<picojson::object>();
    const auto processor = object.find("processor");
    if (processor == object.end() || !processor->second.is<picojson::object>()) {
        error = "\"processor\" is not an object";
        return std::nullopt;
    }
    InstrumentFolderDescription description;
    const auto& members = processor->second.get<picojson::object>();
    if (!fileNameMember(members, "plugin_chunk", description.pluginChunk, error) ||
        !fileNameMember(members, "macro_chunk", description.macroChunk, error)) {
        return std::nullopt;
    }
    // The patch list sits beside the chunk names; a list at the top level is read as well.
    const picojson::value* patches = nullptr;
    // A "patches" member inside "processor" wins whatever its type, so the top-level list is
    // looked up only when the inner key is absent.
    if (const auto inner = members.find("patches"); inner != members.end()) {
        patches = &inner->second;
    } else if (const auto outer = object.find("patches"); outer != object.end()) {
        patches = &outer->second;
    }
    // A "patches" value that is not an array counts as no list, but one wrong entry inside an
    // array refuses the whole description.
    if (patches != nullptr && patches->is<picojson::array>()) {
        for (const picojson::value& patch : patches->get<picojson::array>()) {
            if (!patch.is<std::string>()) {
                error = "a \"patches\" entry is not a string";
                return std::nullopt;
            }
            const std::string& name = patch.get<std::string>();
            // Has to come before the name check, which refuses empty names: ["a", "", "b"] yields
            // two patches instead of an error.
            if (name.empty()) {
                continue;
            }
            if (!IsPlainFileName(name)) {
                error = "a \"patches\" entry is not a plain file name: " + name;
                return std::nullopt;
            }
            description.patches.push_back(name);
        }
    }
    return description;
}

std::optional<std::vector<std::uint8_t>> ReadInstrumentFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overloads report failure by value, so a missing file ends here as "nothing"
    // without an exception.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > kMaxInstrumentFileBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives nothing rather than a tail of zeros. An
    // empty file passes and returns an empty vector, so callers test for that separately.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace orvane::extension
