// What the recording screens use of the rest of the app: the engine's recorder, the preview players,
// the waveform cache, the Documents folder, the stored format choice and the notification center. The
// app fills it from the running program; tests and pictures fill it with their own parts.
#pragma once

#include "app/recording/RecordingPreviewPlayer.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace orvane::platform::foundation {
class NotificationCenter;
class UserDefaults;
} // namespace orvane::platform::foundation
namespace vesk::morv {
class AudioRecorder;
}

namespace vesk::bramel {

class VQAudioImageCache;
class BramelRecordingViewController;
class RecordingStackScreen;

inline constexpr const char* kRecordingFormatDefaultsKey = "OrvaneUserDefaultRecordingFormat"; // YES: WAVE
inline constexpr const char* kShareSucceededNotification = "BramelShareViewControllerSucceeded";

struct RecordingServices {
    // The engine output's recorder; null while there is no output.
    std::function<vesk::morv::AudioRecorder*()> recorder;
    RecordingPreviewPlayerFactory players;
    VQAudioImageCache* images = nullptr;
    std::filesystem::path documents;
    orvane::platform::foundation::UserDefaults* defaults = nullptr;
    orvane::platform::foundation::NotificationCenter* center = nullptr;
    // Moves a finished file into Documents without replacing anything; false when it failed.
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    // Makes the share screen the take editor pushes after a save: the take, the saved recording and
    // whether the take is the screens' to delete. Empty: Save goes back to the recording screen.
    std::function<std::shared_ptr<RecordingStackScreen>(
        BramelRecordingViewController& panel, const std::filesystem::path& take,
        const std::filesystem::path& saved, bool removeFileAfterOperation)>
        shareScreen;

    // The running app's: the default center, the standard defaults, the shared cache and players, and
    // the share screen the app registered.
    static RecordingServices app(std::function<vesk::morv::AudioRecorder*()> recorder);
    // The share screen of the running app (set once at start-up by the sharing screens).
    static void setAppShareScreen(decltype(shareScreen) factory);
};

// Moves `from` to `to` unless something is at `to`, also across file systems (a copy under a temporary
// name beside `to`, renamed into place, then the original removed). False when nothing was moved.
bool MoveFileWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace vesk::bramel
