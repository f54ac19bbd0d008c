/*
 * Builds an in-memory list of the audio files below one folder and answers lookups from it. The
 * constructor walks the folder tree and hands regular files to ReadItem, which refuses extensions
 * the player does not decode, derives the ID from the path, and reads the tags and picture. The
 * list is then sorted once. The lookups scan that list from front to back and return copies, so
 * they never touch the disk. MusicFolder stands apart: it picks a folder to scan but does not
 * check that it exists, which the constructor does.
 */
#include "app/setlists/AudioPlayerMusicLibrary.h"

#include "platform/audio/AudioFilePlayer.h"
#include "platform/foundation/UserDefaults.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace vesk::bramel {

namespace fs = std::filesystem;

namespace {

// The 64-bit FNV-1a offset basis and prime. Changing either gives files new IDs, so IDs stored
// earlier no longer match.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Folds byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 0x7F would be where char is signed. In the "C" locale just A
// to Z change, so accented UTF-8 letters keep their case.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

std::vector<unsigned char> bytesOf(const TagLib::ByteVector& data) {
    return std::vector<unsigned char>(data.begin(), data.end());
}

// Takes the first APIC frame that TagLib parsed as a picture, whatever its picture type, so a file
// with several gives the first one stored. The cast skips frames under that ID held as another
// class.
std::vector<unsigned char> id3Picture(TagLib::ID3v2::Tag* tag) {
    if (tag == nullptr)
        return {};
    const auto& frames = tag->frameListMap()["APIC"];
    for (auto* frame : frames) {
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            return bytesOf(picture->picture());
        }
    }
    return {};
}

// Passes over null and empty pictures, so a later picture with data still counts.
std::vector<unsigned char> flacPicture(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    for (auto* picture : pictures) {
        if (picture != nullptr && !picture->data().isEmpty())
            return bytesOf(picture->data());
    }
    return {};
}

// The embedded picture of a file, by its container.
std::vector<unsigned char> artworkOf(const TagLib::FileRef& ref) {
    // FileRef gives just the base File, so the casts find the real container and with it the place
    // its pictures are kept. A container not named here yields no artwork.
    TagLib::File* file = ref.file();
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return id3Picture(mpeg->ID3v2Tag());
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
        return flacPicture(flac->pictureList());
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return id3Picture(wav->ID3v2Tag());
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return id3Picture(aiff->tag());
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
        if (vorbis->tag() != nullptr)
            return flacPicture(vorbis->tag()->pictureList());
    }
    return {};
}

// The needle must already be in lower case, as only the haystack is folded here. search folds it
// once for the whole scan.
bool containsText(const std::string& haystack, const std::string& lowerNeedle) {
    return lowerCase(haystack).find(lowerNeedle) != std::string::npos;
}

// XDG_MUSIC_DIR from the user's folder list ("$HOME/..." or an absolute path).
std::optional<fs::path> xdgMusicFolder(const fs::path& home) {
    // An empty XDG_CONFIG_HOME counts as unset.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const fs::path config =
        configHome != nullptr && *configHome != '\0' ? fs::path(configHome) : home / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_MUSIC_DIR=\"";
    while (std::getline(in, line)) {
        // A prefix test: the key must start the line, so commented-out or indented entries are
        // passed over.
        if (line.rfind(key, 0) != 0)
            continue;
        const auto end = line.find('"', key.size());
        if (end == std::string::npos)
            return std::nullopt;
        // For the line XDG_MUSIC_DIR="$HOME/Music" the value is "$HOME/Music", and substr(6)
        // leaves "Music" to join to home. The slash must go too, since joining an absolute path
        // would replace home. A bare "$HOME" has 5 characters and leaves an empty rest.
        std::string value = line.substr(key.size(), end - key.size());
        if (value.rfind("$HOME", 0) == 0)
            return home / fs::path(value.substr(value.size() > 5 ? 6 : 5));
        if (!value.empty() && value[0] == '/')
            return fs::path(value);
    }
    return std::nullopt;
}

} // namespace

// FNV-1a: XOR the byte in, then multiply, wrapping modulo 2^64. Reading bytes as unsigned keeps
// those above 0x7F from being sign-extended into the upper bits. A hash of 0 becomes 1 to keep 0
// free.
std::uint64_t AudioPlayerMusicLibrary::PersistentIDForPath(const std::string& relativePath) {
    std::uint64_t hash = kFnvOffset;
    for (unsigned char c : relativePath) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash == 0 ? 1 : hash;
}

fs::path AudioPlayerMusicLibrary::MusicFolder(orvane::platform::foundation::UserDefaults& settings) {
    if (auto folder = settings.stringForKey(kMusicFolderSetting); folder && !folder->empty())
        return fs::path(*folder);
    const char* homeText = std::getenv("HOME");
    const fs::path home = homeText != nullptr ? fs::path(homeText) : fs::path("/");
    if (auto xdg = xdgMusicFolder(home))
        return *xdg;
    return home / "Music";
}

std::optional<MusicLibraryItem> AudioPlayerMusicLibrary::ReadItem(const fs::path& folder,
                                                                  const fs::path& file) {
    const std::string extension = file.extension().string();
    // The extension carries its dot, so a size below 2 means none or a lone dot; ".mp3" is checked
    // as "mp3".
    if (extension.size() < 2 || !orvane::platform::audio::IsPlayableAudioFileExtension(extension.substr(1))) {
        return std::nullopt;
    }
    MusicLibraryItem item;
    item.path = file;
    std::error_code ec;
    // fs::relative resolves symbolic links, so a linked file gets its ID from its target. If it
    // fails, the full path is hashed instead. generic_string keeps forward slashes as separators
    // in the hashed text.
    const fs::path relative = fs::relative(file, folder, ec);
    item.persistentID = PersistentIDForPath((ec ? file : relative).generic_string());
    // The false skips reading the audio properties, which are not used here. A file TagLib cannot
    // open is still returned, with its path and ID but empty texts.
    TagLib::FileRef ref(file.c_str(), false);
    if (!ref.isNull() && ref.tag() != nullptr) {
        const TagLib::Tag* tag = ref.tag();
        item.title = utf8(tag->title());
        item.artist = utf8(tag->artist());
        if (!tag->album().isEmpty())
            item.album = utf8(tag->album());
        item.artwork = artworkOf(ref);
    }
    // A WAVE file's tag above is its ID3 chunk only; most WAVE files name themselves in the RIFF INFO
    // chunk, which fills in what the ID3 chunk leaves empty.
    if (auto* wav = ref.isNull() ? nullptr : dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file())) {
        if (const TagLib::RIFF::Info::Tag* info = wav->hasInfoTag() ? wav->InfoTag() : nullptr) {
            if (item.title.empty())
                item.title = utf8(info->title());
            if (item.artist.empty())
                item.artist = utf8(info->artist());
            if (!item.album && !info->album().isEmpty())
                item.album = utf8(info->album());
        }
    }
    return item;
}

AudioPlayerMusicLibrary::AudioPlayerMusicLibrary(fs::path folder) : folder_(std::move(folder)) {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
        state_ = FolderState::Missing;
        return;
    }
    // Subfolders without read permission are skipped instead of ending the scan. Links to folders
    // are not followed, which is the iterator's default.
    fs::recursive_directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        state_ = FolderState::Unreadable;
        return;
    }
    state_ = FolderState::Readable;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        // An error while advancing ends the scan, but the tracks found so far are kept and the
        // state stays Readable.
        if (ec)
            break;
        if (!it->is_regular_file(ec))
            continue;
        if (auto item = ReadItem(folder_, it->path()))
            items_.push_back(std::move(*item));
    }
    // Compares bytes, so upper case comes before lower case and untitled tracks come first. The
    // path settles ties, which keeps the order the same from scan to scan.
    std::sort(items_.begin(), items_.end(), [](const MusicLibraryItem& a, const MusicLibraryItem& b) {
        return std::tie(a.title, a.artist, a.path) < std::tie(b.title, b.artist, b.path);
    });
}

std::optional<MusicLibraryItem> AudioPlayerMusicLibrary::itemWithPersistentID(std::uint64_t id) const {
    for (const auto& item : items_) {
        if (item.persistentID == id)
            return item;
    }
    return std::nullopt;
}

std::vector<MusicLibraryItem> AudioPlayerMusicLibrary::itemsMatching(const std::string& title,
                                                                     const std::string& album,
                                                                     const std::string& artist) const {
    std::vector<MusicLibraryItem> found;
    for (const auto& item : items_) {
        // An exact, case-sensitive match. Copies of a song with equal tags are all returned,
        // leaving the choice to the caller.
        if (item.title == title && item.album.value_or("") == album && item.artist == artist)
            found.push_back(item);
    }
    return found;
}

std::vector<MusicLibraryItem> AudioPlayerMusicLibrary::search(const std::string& text) const {
    if (text.empty())
        return items_;
    const std::string needle = lowerCase(text);
    std::vector<MusicLibraryItem> found;
    for (const auto& item : items_) {
        if (containsText(item.title, needle) || containsText(item.artist, needle) ||
            containsText(item.album.value_or(""), needle)) {
            found.push_back(item);
        }
    }
    return found;
}

} // namespace vesk::bramel
