// The music library the song audio player links tracks from: the files of one folder (the setting
// "music_folder", by default the user's music folder) that the player decodes, each with the title,
// artist, album and embedded artwork its tags give (read with TagLib). A track's persistent ID is a 64-bit
// hash of its path below the folder, so a moved file gets a new ID and is found again by its tags.
// A library is a snapshot: it is scanned when made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::bramel {

inline constexpr const char* kMusicFolderSetting = "music_folder";

struct MusicLibraryItem {
    std::uint64_t persistentID = 0;
    std::filesystem::path path;
    std::string title; // empty when the tags have none
    std::string artist;
    std::optional<std::string> album;   // none when the tags have none
    std::vector<unsigned char> artwork; // the embedded picture's file bytes (PNG or JPEG), empty for none
};

class AudioPlayerMusicLibrary {
public:
    enum class FolderState { Readable, Missing, Unreadable };

    // The persistent ID of a file at `relativePath` below the folder (never 0, which means "no track").
    static std::uint64_t PersistentIDForPath(const std::string& relativePath);
    // The folder the settings name: "music_folder" when set, else the user's music folder
    // (XDG_MUSIC_DIR of the user's folder list, else ~/Music).
    static std::filesystem::path MusicFolder(orvane::platform::foundation::UserDefaults& settings);
    // Reads one file's tags; none when it is not a file the player reads.
    static std::optional<MusicLibraryItem> ReadItem(const std::filesystem::path& folder,
                                                    const std::filesystem::path& file);

    // Scans `folder` (and its subfolders) now.
    explicit AudioPlayerMusicLibrary(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    FolderState folderState() const { return state_; }
    // Tracks by title, then artist, then path.
    const std::vector<MusicLibraryItem>& items() const { return items_; }

    std::optional<MusicLibraryItem> itemWithPersistentID(std::uint64_t id) const;
    // The tracks whose title, album (none matches an empty album) and artist equal the given texts.
    std::vector<MusicLibraryItem> itemsMatching(const std::string& title, const std::string& album,
                                                const std::string& artist) const;
    // The tracks whose title, artist or album contains `text` (any case); all for an empty text.
    std::vector<MusicLibraryItem> search(const std::string& text) const;

private:
    std::filesystem::path folder_;
    FolderState state_ = FolderState::Missing;
    std::vector<MusicLibraryItem> items_;
};

} // namespace vesk::bramel
