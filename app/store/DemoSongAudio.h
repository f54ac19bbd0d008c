// The sound files of the demo songs: their durations and time texts, the MP3 files of a folder, and their
// waveform pictures (bars of the decoded samples, a quiet recording lifted), read with libsndfile (which
// decodes MP3 through libmpg123).
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::morv {

// The file's length in frames ÷ its sample rate; 0 when it cannot be opened or reads as empty.
double DemoSongDuration(const std::filesystem::path& path);
// "mm:ss" of the seconds rounded to whole seconds (minutes are not wrapped at 60).
std::string DemoSongTimeText(double seconds);
// The MP3 files of a folder (extension in any case), full paths in ascending order of their names.
std::vector<std::filesystem::path> ScanDemoSongFolder(const std::filesystem::path& folder);

// A waveform: one bar per column of a `width` × `height` point picture, heights as drawn (after the
// gain that lifts a quiet file). `opened` is false when the file could not be read, and when `stop` was
// set before the whole file was read (the reading ends there).
struct DemoSongWaveform {
    bool opened = false;
    std::vector<double> bars;
};
DemoSongWaveform ComputeDemoSongWaveform(const std::filesystem::path& path, int width, int height,
                                         const std::atomic<bool>* stop = nullptr);
// The waveform's picture (transparent, at `scale` pixels a point); an empty picture for an unreadable
// file or a drawing stopped by `stop`.
orvane::platform::ui::Image DrawDemoSongWaveform(const std::filesystem::path& path, int width, int height,
                                                 const orvane::platform::ui::Color& color, double scale,
                                                 const std::atomic<bool>* stop = nullptr);
// The placeholder: a 1-point line across the width at half the height.
orvane::platform::ui::Image
DemoSongPlaceholderWaveform(int width, int height, const orvane::platform::ui::Color& color, double scale);

} // namespace vesk::morv
