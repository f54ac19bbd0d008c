// orvane-midigen: writes the demo songs as Standard MIDI Files into a folder.
#include "tools/midigen/DemoSongs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--out") != 0) {
        std::fprintf(stderr, "usage: orvane-midigen --out DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const auto& song : {orvane::tools::midigen::MakeFormat0Song(), orvane::tools::midigen::MakeFormat1Song(),
                            orvane::tools::midigen::MakeDemoSong()}) {
        const std::filesystem::path path = folder / song.fileName;
        const std::filesystem::path temporary = path.string() + ".tmp";
        std::ofstream out(temporary, std::ios::binary);
        out.write(reinterpret_cast<const char*>(song.bytes.data()), std::streamsize(song.bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "orvane-midigen: cannot write %s\n", temporary.c_str());
            return 1;
        }
        std::filesystem::rename(temporary, path, error);
        if (error) {
            std::fprintf(stderr, "orvane-midigen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", path.c_str(), song.bytes.size());
    }
    return 0;
}
