// Waveform images of recordings, kept as PNG files named by the MD5 digest of the audio file's bytes in
// the temporary folder, so a recording is drawn once however often and under whatever name it is shown.
// The digest and the drawing run on a worker; the handler is called on the main thread. The cache knows
// which digest belongs to a file by its path, size and modification time, so a file written again under
// the same name is digested again, and an image file that vanished is drawn again.
#pragma once

#include "platform/dispatch/BackgroundWork.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace vesk::bramel {

class VQAudioImageCache {
public:
    // The image and a failure flag (always false: callers use the image only when it is false).
    using Handler = std::function<void(const orvane::platform::ui::Image&, bool)>;

    // The app's cache over the temporary folder, at imageSize() and the screen's scale.
    static VQAudioImageCache& sharedInstance();
    static std::filesystem::path imageFileDirectory();
    // 500 × 200 points.
    static orvane::platform::ui::Size imageSize();

    // `synchronous`: every answer is worked out and given before imageForAudio returns (pictures).
    VQAudioImageCache(std::filesystem::path directory, orvane::platform::ui::Size size, double scale,
                      bool synchronous = false);

    // Main thread. Calls `handler` at once when the file's image is known and on disk, else later on the
    // main thread.
    void imageForAudio(const std::filesystem::path& url, Handler handler);
    // Stops the drawing and deletes the image files this cache wrote, so the run leaves none behind in
    // the temporary folder. Main thread; the app calls it for the shared cache as it quits.
    void removeImageFiles();
    // removeImageFiles() on the shared cache, when there is one.
    static void removeSharedImageFiles();

    // For tests: digests worked out so far, and the digest the cache holds for a file as it is now.
    int digestsComputed() const { return state_->digests.load(); }
    std::string knownDigest(const std::filesystem::path& url) const;
    std::filesystem::path imagePathForDigest(const std::string& digest) const {
        return state_->directory / digest;
    }

private:
    // Path, size in bytes, modification time in nanoseconds.
    using Key = std::tuple<std::string, std::uintmax_t, std::int64_t>;
    static Key keyOf_(const std::filesystem::path& url);
    struct State;
    // The digest and the picture of a file (worker).
    static std::pair<std::string, orvane::platform::ui::Image>
    draw_(State& state, const std::filesystem::path& url, const std::atomic<bool>* stop);
    struct State {
        std::filesystem::path directory;
        orvane::platform::ui::Size size;
        double scale = 1;
        bool synchronous = false;
        std::atomic<int> digests{0};
        std::mutex writtenMutex;
        std::set<std::filesystem::path> written; // the image files this cache wrote
    };
    std::shared_ptr<State> state_;
    std::map<Key, std::string> waveMD5List_; // main thread only
    // Gone with the cache: a late answer of the worker then finds nobody to tell.
    std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
    // The drawing on workers: stopped and waited for when the cache goes (or the app quits).
    orvane::platform::dispatch::BackgroundWork work_;
};

} // namespace vesk::bramel
