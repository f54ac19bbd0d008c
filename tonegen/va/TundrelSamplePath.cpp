#include "tonegen/va/TundrelSamplePath.h"

#include "core/pcm/PathResolver.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace vesk::bramel::plugin::va {
namespace {

// The number a name begins with, or nothing when it does not begin with a digit. Long digit runs
// saturate instead of overflowing.
std::optional<long long> leadingNumber(const std::string& name) {
    if (name.empty() || name[0] < '0' || name[0] > '9') {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value > 100000000000LL ? value : value * 10 + (c - '0');
    }
    return value;
}

bool isSampleExtension(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".wav" || ext == ".aif" || ext == ".aiff";
}

} // namespace

std::string TundrelSamplePathIn(const std::string& root, int file, int source, int folder) {
    namespace fs = std::filesystem;
    if (source != 0 || root.empty()) {
        return {};
    }
    std::error_code ec;
    fs::directory_iterator dirs(root, ec);
    if (ec) {
        return {};
    }
    for (const auto& entry : dirs) {
        // A symbolic link is not followed, as the sample file manager does not follow one either.
        std::error_code typeError;
        if (!std::filesystem::is_directory(entry.symlink_status(typeError)) ||
            leadingNumber(entry.path().filename().string()) != folder) {
            continue;
        }
        fs::directory_iterator files(entry.path(), ec);
        if (ec) {
            return {};
        }
        for (const auto& f : files) {
            std::error_code fileError;
            if (f.is_regular_file(fileError) && isSampleExtension(f.path()) &&
                leadingNumber(f.path().filename().string()) == file) {
                return f.path().string();
            }
        }
        return {};
    }
    return {};
}

std::string TundrelSamplePath(int file, int source, int folder) {
    if (source != 0) {
        return {};
    }
    return TundrelSamplePathIn(PCM::PathResolver::ResolveTundrelPath(), file, source, folder);
}

} // namespace vesk::bramel::plugin::va
