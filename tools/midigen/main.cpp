// orvane-midigen: writes the demo songs, or the program browser's audition phrases, as Standard MIDI
// Files into a folder.
#include "tools/midigen/AuditionPhrases.h"
#include "tools/midigen/DemoSongs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes a file through a temporary one renamed into place.
bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary file sits in the target's folder, so the rename stays on one file system.
    const std::filesystem::path temporary = path.string() + ".tmp";
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes the last buffered bytes, so a disk that fills up only then
    // is still noticed and the target stays untouched.
    out.close();
    if (!out) {
        std::fprintf(stderr, "orvane-midigen: cannot write %s\n", temporary.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::fprintf(stderr, "orvane-midigen: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The argument count is tested first here and below, so argv[1] is compared only when it was
    // given.
    const bool phrases = argc == 3 && std::strcmp(argv[1], "--phrases") == 0;
    if (argc != 3 || (!phrases && std::strcmp(argv[1], "--out") != 0)) {
        std::fprintf(stderr, "usage: orvane-midigen --out DIR | --phrases DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    // The result is not tested; if the folder is missing, the first writeFile() reports it.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Writing stops at the first file that fails, and those already written stay in the folder.
    if (phrases) {
        for (const auto& phrase : orvane::tools::midigen::MakeAuditionPhrases())
            if (!writeFile(folder / phrase.fileName, phrase.bytes))
                return 1;
        return 0;
    }
    // All three songs are composed before the first is written, as the list is built in full
    // before the loop starts.
    for (const auto& song :
         {orvane::tools::midigen::MakeFormat0Song(), orvane::tools::midigen::MakeFormat1Song(),
          orvane::tools::midigen::MakeDemoSong()}) {
        if (!writeFile(folder / song.fileName, song.bytes))
            return 1;
    }
    return 0;
}
