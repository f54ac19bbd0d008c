/*
 * Finds or draws the waveform picture of an audio file in two steps: path, size and time lead to a
 * remembered MD5 digest, and the digest names the PNG on disk. A miss at either step sends the
 * file to draw_(), on a worker unless the cache is synchronous. Worker and cache share the State,
 * where the settings stay fixed after construction, the counter is atomic and the list of written
 * files has a mutex; the digest map belongs to the main thread.
 */
#include "app/recording/VQAudioImageCache.h"

#include "app/recording/AudioFileUtilities.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Device.h"

#include <QImage>

#include <random>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::dispatch::BackgroundWork;
using orvane::platform::dispatch::DispatchQueue;

namespace {

// Set only once the shared cache is made, so quitting can clean up without creating a cache just
// for that.
std::atomic<VQAudioImageCache*> sharedCache{nullptr};

// Writes the PNG under a temporary name and renames it into place, so a reader never sees half a file.
// True once it is in place.
bool writePngAtomically(const ui::Image& image, const fs::path& path) {
    if (image.isNull())
        return false;
    std::random_device random;
    // The random suffix keeps two writers of one digest apart, and staying in the same folder
    // keeps the rename within one file system. The name has no .png ending, so save() is told the
    // format.
    const fs::path partial =
        path.parent_path() / ("." + path.filename().string() + "." + std::to_string(random()));
    std::error_code ec;
    if (!image.pixels().save(QString::fromStdString(partial.string()), "PNG")) {
        fs::remove(partial, ec);
        return false;
    }
    fs::rename(partial, path, ec);
    if (ec) {
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

} // namespace

VQAudioImageCache& VQAudioImageCache::sharedInstance() {
    static auto* cache = [] {
        auto* made = new VQAudioImageCache(imageFileDirectory(), imageSize(), ui::Device::scale());
        sharedCache = made;
        return made;
    }();
    return *cache;
}

void VQAudioImageCache::removeSharedImageFiles() {
    if (VQAudioImageCache* cache = sharedCache.load())
        cache->removeImageFiles();
}

void VQAudioImageCache::removeImageFiles() {
    // Workers are stopped first; one still drawing could add a file after the list was emptied.
    work_.stopAndWait();
    waveMD5List_.clear();
    std::lock_guard lock(state_->writtenMutex);
    for (const fs::path& file : state_->written) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    state_->written.clear();
}

fs::path VQAudioImageCache::imageFileDirectory() {
    return orvane::platform::foundation::Paths::temporaryDirectory();
}

ui::Size VQAudioImageCache::imageSize() {
    return {500, 200};
}

VQAudioImageCache::VQAudioImageCache(fs::path directory, ui::Size size, double scale, bool synchronous)
    : state_(std::make_shared<State>()) {
    state_->synchronous = synchronous;
    state_->directory = std::move(directory);
    state_->size = size;
    state_->scale = scale > 0 ? scale : 1;
}

VQAudioImageCache::Key VQAudioImageCache::keyOf_(const fs::path& url) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(url, ec);
    const auto time = fs::last_write_time(url, ec);
    return {url.string(), ec ? 0 : size, ec ? 0 : std::int64_t(time.time_since_epoch().count())};
}

std::string VQAudioImageCache::knownDigest(const fs::path& url) const {
    auto it = waveMD5List_.find(keyOf_(url));
    return it == waveMD5List_.end() ? std::string() : it->second;
}

void VQAudioImageCache::imageForAudio(const fs::path& url, Handler handler) {
    // Taken before the work starts: if the file changes meanwhile, the result is filed under the
    // old size and time, and the next request digests it anew.
    const Key key = keyOf_(url);
    if (auto it = waveMD5List_.find(key); it != waveMD5List_.end()) {
        const fs::path file = state_->directory / it->second;
        ui::Image image = ui::Image::fromFile(file.string(), state_->scale);
        if (!image.isNull()) {
            if (handler)
                handler(image, false);
            return;
        }
        // The image file went away (the system cleared the temporary folder): draw it again.
        waveMD5List_.erase(it);
    }
    if (state_->synchronous) {
        auto [digest, image] = draw_(*state_, url, nullptr);
        if (!digest.empty())
            waveMD5List_[key] = digest;
        if (handler)
            handler(image, false);
        return;
    }
    auto state = state_;
    std::weak_ptr<const void> alive = alive_;
    // The worker holds the settings only; the cache is reached again on the main thread, while it lives.
    work_.run([state, url, key, handler, alive, this](const BackgroundWork::StopFlag& stop) {
        auto result = draw_(*state, url, &stop);
        // A stopped request ends here, and its handler is not called.
        if (stop)
            return;
        DispatchQueue::main().async([alive, key, result, handler, this] {
            // Must come before any use of this, which may be gone by now.
            if (alive.expired())
                return;
            // An empty digest, from a file that could not be digested, is not remembered, so the
            // next request tries again.
            if (!result.first.empty())
                waveMD5List_[key] = result.first;
            if (handler)
                handler(result.second, false);
        });
    });
}

std::pair<std::string, ui::Image> VQAudioImageCache::draw_(State& state, const fs::path& url,
                                                           const std::atomic<bool>* stop) {
    std::string digest = MD5HexDigestOfFile(url);
    ++state.digests;
    ui::Image image;
    if (!digest.empty()) {
        const fs::path file = state.directory / digest;
        image = ui::Image::fromFile(file.string(), state.scale);
        if (image.isNull()) {
            image = AudioFileUtilities::generateWaveImage(url, state.size, state.scale, stop);
            // A drawing cut short is not kept.
            if ((stop == nullptr || !*stop) && writePngAtomically(image, file)) {
                // Only files put in place here are recorded: a picture found already on disk is
                // not added, so removeImageFiles() leaves it. The image is returned even when
                // saving it failed.
                std::lock_guard lock(state.writtenMutex);
                state.written.insert(file);
            }
        }
    } else {
        image = AudioFileUtilities::generateWaveImage(url, state.size, state.scale, stop);
    }
    return {digest, image};
}

} // namespace vesk::bramel
