// Reads a fuzz input as a stream of small values; reads past the end give zeros.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>

#include "platform/foundation/Paths.h"

namespace orvane::fuzz {

class ByteStream {
public:
    ByteStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    // Any 32-bit pattern: NaN, infinities and subnormals included.
    float Float() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Up to `count` bytes from here on.
    std::span<const std::uint8_t> Take(std::size_t count) {
        const std::size_t n = std::min(count, size_ - std::min(at_, size_));
        std::span<const std::uint8_t> out(data_ + at_, n);
        at_ += n;
        return out;
    }
    std::span<const std::uint8_t> Rest() { return Take(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A finding: the process stops here so the fuzzer keeps the input.
inline void RequireFinite(const float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]))
            std::abort();
    }
}

// A folder of this process for targets that read files, removed with what it holds when the process ends.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder =
        orvane::platform::foundation::Paths::makeProcessScratchDirectory("orvane-fuzz");
    return folder;
}

// The app's folders (Documents, Library, the group container, the user defaults, the runtime folder)
// inside the scratch folder, named once in the environment before anything looks them up; every target
// that runs the app's document code uses these.
inline const std::filesystem::path& AppRoots() {
    static const std::filesystem::path root = [] {
        const std::filesystem::path r = ScratchFolder() / "roots";
        const std::pair<const char*, const char*> variables[] = {{"ORVANE_APP_GROUP_DIR", "group"},
                                                                 {"ORVANE_DOCUMENTS_DIR", "docs"},
                                                                 {"ORVANE_LIBRARY_DIR", "library"},
                                                                 {"ORVANE_TMPDIR", "tmp"},
                                                                 {"ORVANE_CONFIG_DIR", "config"}};
        for (const auto& [name, folder] : variables) {
            std::filesystem::create_directories(r / folder);
            ::setenv(name, (r / folder).c_str(), 1);
        }
        return r;
    }();
    return root;
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace orvane::fuzz
