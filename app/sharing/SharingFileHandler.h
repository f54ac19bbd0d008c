// Handing a saved recording to the rest of the desktop: open it in the user's program for its type,
// or show the folder that holds it (both through xdg-open, run without a shell), and copy it into a
// folder without ever replacing a file there (" - N" names).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace vesk::bramel {

class SharingFileHandler {
public:
    virtual ~SharingFileHandler() = default;
    virtual bool open(const std::filesystem::path& file) = 0;
    virtual bool showInFolder(const std::filesystem::path& file) = 0;

    // xdg-open of the file, or of its folder.
    static std::shared_ptr<SharingFileHandler> desktop();
};

// Copies `file` into `folder` under its own name, or the first free " - N" name; the copy is written
// beside its place and renamed into it without replacing anything. The copy's path, or nothing.
std::optional<std::filesystem::path> CopyFileWithoutReplacing(const std::filesystem::path& file,
                                                              const std::filesystem::path& folder);

} // namespace vesk::bramel
