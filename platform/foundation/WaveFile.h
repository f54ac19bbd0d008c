// Writes a stereo take as a 32-bit float WAVE file (libsndfile underneath): into a temporary file beside
// the target, renamed into place only when every frame is written, so a failed write never leaves a
// partial file under the target's name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace orvane::platform::foundation {

// False with `error` set ("cannot write <path>..."), and nothing left behind, when the file cannot be
// written whole.
bool WriteStereoFloatWave(const std::filesystem::path& path, const float* left, const float* right,
                          std::size_t frames, int sampleRate, std::string& error);

} // namespace orvane::platform::foundation
