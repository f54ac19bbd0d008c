// An instrument's resource folder in the bundle: "readme.json" names the processor's plug-in chunk, its
// macro chunk and any patch files, all inside the folder. Only plain file names are accepted (no path
// separator, no "." or ".."), so a folder's description can never point outside its folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::extension {

struct InstrumentFolderDescription {
    std::string pluginChunk; // empty for none
    std::string macroChunk;  // empty for none
    std::vector<std::string> patches;
};

// Largest file the kernel reads from an instrument folder.
inline constexpr std::uintmax_t kMaxInstrumentFileBytes = 256u * 1024u * 1024u;

// Parses the text of "readme.json". On failure returns nothing and says why in `error`.
std::optional<InstrumentFolderDescription> ParseInstrumentReadme(const std::string& text, std::string& error);

// True for a name that stays inside its folder: not empty, no '/', '\\' or NUL, not "." or "..".
bool IsPlainFileName(const std::string& name);

// The whole file; nothing when it cannot be opened, is not a regular file or is larger than the limit.
std::optional<std::vector<std::uint8_t>> ReadInstrumentFile(const std::filesystem::path& path);

} // namespace orvane::extension
