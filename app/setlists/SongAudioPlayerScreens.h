// The song player pane for the screenshot tool (empty, loaded, with the picker open and with the artwork
// over the window), the pane's registration in the running app, and the small music files the pictures
// and the tests play: tones written with libsndfile and tagged with TagLib.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class ScreenRegistry;
class View;
class ViewController;
} // namespace orvane::platform::ui
namespace vesk::morv {
class AppSongPlayer;
}

namespace vesk::bramel {

struct BramelAppContext;
struct BramelAppScreens;
class BramelSetListDataManager;

void RegisterSongPlayerScreens(orvane::platform::ui::ScreenRegistry& registry);

// A music file of our own: a stereo sine, then its tags (and the picture, when given).
struct TaggedTone {
    double seconds = 2.0;
    double frequency = 440.0;
    int format = 0; // libsndfile's major and minor format; 0 for a 16-bit WAVE
    std::string title, artist;
    std::optional<std::string> album;
    std::vector<unsigned char> artwork; // PNG bytes
};
// False with `error` when the file cannot be written or tagged.
bool WriteTaggedTone(const std::filesystem::path& path, const TaggedTone& tone, std::string& error);
// A square cover picture of our own (PNG bytes), `hue` in degrees.
std::vector<unsigned char> DrawCoverArtwork(int size, int hue);

// The running app: the song whose audio file is linked plays it when it becomes current (the set lists
// select songs), through the shared player over the output the settings choose, and the set-list manager
// drops the track before another song becomes current.
void AttachSongAudioPlayer(BramelSetListDataManager& setLists);
// The set-list page gets the song player pane under what it showed before.
void RegisterSongPlayer(BramelAppScreens& screens);
// What the app delegate pauses when the app leaves the foreground: the shared player, once it was made.
vesk::morv::AppSongPlayer& SongAudioPlayerForApp();
// The settings from the song player's "music folder" alert: the app's settings popover, pointing at
// `anchor`, closed like the header's (a touch outside, Escape) and with the music folder on its
// Advanced page.
void PresentSettingsFromSongPlayer(orvane::platform::ui::ViewController& presenter,
                                   orvane::platform::ui::View& anchor, const BramelAppContext& context);

} // namespace vesk::bramel
