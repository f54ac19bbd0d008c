/*
 * Passes files to the desktop's opener and copies them without overwriting. A copy first fills a
 * hidden partial file in the destination folder and then gets its final name by a rename that
 * refuses to replace, so a half-written file never bears that name.
 */
#include "app/sharing/SharingFileHandler.h"

#include "app/content/FileInDocuments.h"
#include "app/info/ChildProcess.h"
#include "app/shell/VeskUtil.h"

#include <cerrno>
#include <random>

namespace vesk::bramel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOpenProgram = "xdg-open";
// Names tried before a copy gives up (another program taking each free name in turn).
constexpr int kCopyAttempts = 16;

class DesktopFileHandler final : public SharingFileHandler {
public:
    bool open(const fs::path& file) override { return launch_(file); }
    bool showInFolder(const fs::path& file) override { return launch_(file.parent_path()); }

private:
    static bool launch_(const fs::path& target) {
        // An absolute path never reads as an option of the opener.
        std::error_code ec;
        const fs::path absolute = fs::absolute(target, ec);
        if (ec || absolute.empty())
            return false;
        std::string error;
        return vesk::morv::ChildProcess::launchDetached({kOpenProgram, absolute.string()}, error);
    }
};

} // namespace

std::shared_ptr<SharingFileHandler> SharingFileHandler::desktop() {
    return std::make_shared<DesktopFileHandler>();
}

std::optional<fs::path> CopyFileWithoutReplacing(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !fs::is_directory(folder, ec))
        return std::nullopt;
    std::random_device random;
    // Kept in the destination folder because a rename cannot cross file systems; the random suffix
    // keeps simultaneous copies apart.
    const fs::path partial =
        folder / ("." + file.filename().string() + ".partial-" + std::to_string(random()));
    if (!fs::copy_file(file, partial, fs::copy_options::none, ec)) {
        fs::remove(partial, ec);
        return std::nullopt;
    }
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        const fs::path target = vesk::morv::VeskUtil::getGoodPath(folder / file.filename());
        if (vesk::morv::renameWithoutReplacing(partial, target))
            return target;
        // EEXIST means the name was taken after getGoodPath() chose it, so the loop asks for
        // another. Other errors would only repeat. Nothing may run between the rename and this
        // test, or errno could change.
        if (errno != EEXIST)
            break;
    }
    fs::remove(partial, ec);
    return std::nullopt;
}

} // namespace vesk::bramel
