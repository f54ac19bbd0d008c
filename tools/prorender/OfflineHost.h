// The offline host of the instrument audio unit: creates the unit, restores and saves its state,
// selects presets, and renders a score at a given host rate and block size, feeding the unit its events
// with their frame offsets and the score's tempo through the musical-context callback, as a real host's
// render thread would, only faster than real time. Its renders are offline renders: the sample
// streaming waits for every read, so a render does not depend on the machine's speed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extension/audiounit/OrvaneAudioUnit.h"
#include "tools/prorender/ProRenderScore.h"

namespace orvane::tools::prorender {

struct HostOptions {
    double sampleRate = 44100.0;
    std::uint32_t blockFrames = 512;
    // The folder holding the instrument folders; the main bundle's resource folder when empty.
    std::filesystem::path resourceDirectory;
};

struct Take {
    std::vector<float> left;
    std::vector<float> right;
};

class OfflineHost {
public:
    // Longest a program load may take before the host gives up waiting.
    static constexpr double kLoadTimeoutSeconds = 30.0;

    // Sets up the unit and its render resources; throws std::runtime_error with one line on a bad rate
    // or block size.
    explicit OfflineHost(const HostOptions& options);
    ~OfflineHost();

    OrvaneAudioUnit& unit() { return *unit_; }
    const HostOptions& options() const { return options_; }

    // State files hold the unit's document state as a property list of byte strings.
    bool restoreState(const std::filesystem::path& path, std::string& error);
    bool saveState(const std::filesystem::path& path, std::string& error);
    // A factory preset by number, or by name (exact, then ignoring case); waits until it is loaded.
    bool selectPreset(const std::string& numberOrName, std::string& error);
    bool selectPresetNumber(std::int64_t number, std::string& error);

    // Renders until the program layer is idle and the instrument's samples are read (silence is thrown
    // away), so the next note sounds from its start.
    bool settle(std::string& error);
    // Renders `frames` host frames of the score from the current position; `progress` (may be empty) is
    // told the frames done after each block.
    Take render(const Score& score, std::uint64_t frames,
                const std::function<void(std::uint64_t)>& progress = {});
    // Frames of a score: its end, or its last event plus `tailSeconds`.
    std::uint64_t framesOf(const Score& score, double tailSeconds) const;
    // The last render call's result code.
    std::int32_t lastStatus() const { return lastStatus_; }

private:
    std::uint64_t clockPeriod_() const;
    void renderInCallsOf_(std::uint64_t frames, std::uint32_t block);

    HostOptions options_;
    std::unique_ptr<OrvaneAudioUnit> unit_;
    std::uint64_t position_ = 0; // host frames rendered so far (time stamp of the next call)
    const Score* score_ = nullptr;
    std::int32_t lastStatus_ = 0;
};

// Writes a stereo 32-bit float WAVE file (temporary file, then renamed into place).
bool WriteWave(const std::filesystem::path& path, const Take& take, double sampleRate, std::string& error);

} // namespace orvane::tools::prorender
