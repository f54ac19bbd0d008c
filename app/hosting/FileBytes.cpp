/*
 * Reads a whole file into a string, checking its type and size before allocating anything for it.
 */
#include "app/hosting/FileBytes.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace vesk::morv {

std::optional<std::string> readFileBytes(const std::string& path, std::uintmax_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank since its size was taken gives none, not a NUL-padded string. An empty
    // file passes and gives an empty string.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vesk::morv
