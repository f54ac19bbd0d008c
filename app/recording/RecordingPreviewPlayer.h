// What the recording screens play a file through: load, play, pause, exact seeks, the heard position
// and the end. The app's player decodes the file with the recordings' reader (so AAC files play too) and
// sounds through the shared file player on an output of its own; tests hand the screens a player of
// their own on the stepped clock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace vesk::bramel {

class RecordingPreviewPlayer {
public:
    virtual ~RecordingPreviewPlayer() = default;
    // False when the file cannot be played; the player then holds nothing.
    virtual bool load(const std::filesystem::path& path) = 0;
    virtual void unload() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // To `seconds` exactly, clamped to the file.
    virtual void seek(double seconds) = 0;
    virtual double currentTime() const = 0;
    // True once after the file has played to its end.
    virtual bool takeReachedEnd() = 0;
};

using RecordingPreviewPlayerFactory = std::function<std::unique_ptr<RecordingPreviewPlayer>()>;

// The app's players: each plays through one process-wide output, made on first use.
RecordingPreviewPlayerFactory DevicePreviewPlayerFactory();

} // namespace vesk::bramel
