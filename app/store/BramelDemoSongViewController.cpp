#include "app/store/BramelDemoSongViewController.h"

#include "app/content/OrvaneAssetPackStore.h"
#include "controls/BramelPalette.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Device.h"

#include <QImage>
#include <QPainter>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vesk::morv {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::audio::AudioDevice;
using orvane::platform::audio::AudioFilePlayer;
using orvane::platform::dispatch::DispatchQueue;

namespace {

constexpr sf_count_t kWaveformBlockFrames = 16384;
constexpr double kTargetMeanOfHeight = 0.4;
constexpr double kPlayButtonSeconds = 0.15;
constexpr double kPlayButtonSize = 36.0;

// An open libsndfile file, closed with the object.
class SoundFile {
public:
    explicit SoundFile(const fs::path& path) : file_(sf_open(path.c_str(), SFM_READ, &info_)) {}
    ~SoundFile() {
        if (file_ != nullptr) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }

private:
    SF_INFO info_{};
    SNDFILE* file_;
};

QImage transparentImage(int width, int height, double scale) {
    QImage image(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

DemoSongPlayer*& sharedPlayer() {
    static DemoSongPlayer* player = nullptr;
    return player;
}

} // namespace

// ---- Sound files ------------------------------------------------------------------------------------------

double DemoSongDuration(const fs::path& path) {
    SoundFile file(path);
    if (file.get() == nullptr) return 0.0;
    const SF_INFO& info = file.info();
    if (info.samplerate <= 0 || info.frames <= 0 || info.frames == SF_COUNT_MAX) return 0.0;
    return double(info.frames) / double(info.samplerate);
}

std::string DemoSongTimeText(double seconds) {
    const long total = std::max(0L, long(std::lround(std::isfinite(seconds) ? seconds : 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    return text;
}

std::vector<fs::path> ScanDemoSongFolder(const fs::path& folder) {
    std::vector<fs::path> songs;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return songs;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension == ".mp3") songs.push_back(it->path());
    }
    std::sort(songs.begin(), songs.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return songs;
}

DemoSongWaveform ComputeDemoSongWaveform(const fs::path& path, int width, int height) {
    DemoSongWaveform result;
    SoundFile file(path);
    if (file.get() == nullptr || width <= 0 || height <= 0) return result;
    result.opened = true;
    const SF_INFO& info = file.info();
    const int channels = info.channels;
    const sf_count_t n = info.frames;
    if (channels <= 0 || n <= 0 || n == SF_COUNT_MAX) return result;
    const double W = width, H = height;
    std::vector<double> heights(std::size_t(width), 0.0);
    std::vector<short> block(std::size_t(kWaveformBlockFrames) * std::size_t(channels));
    sf_count_t start = 0;
    while (start < n) {
        const sf_count_t read = sf_readf_short(file.get(), block.data(), std::min(kWaveformBlockFrames, n - start));
        if (read <= 0) break;
        auto frameValue = [&](sf_count_t frame) -> int {
            if (frame < start || frame >= start + read) return 0;
            const short* f = block.data() + std::size_t(frame - start) * std::size_t(channels);
            return channels >= 2 ? (int(f[0]) + int(f[1])) >> 1 : int(f[0]);
        };
        const long first = long(W * double(start) / double(n));
        const long last = long(W * double(start + read) / double(n));
        for (long x = std::max(0L, first); x < last && x < width; ++x) {
            const sf_count_t k = sf_count_t(double(x) * double(n - 1) / W);
            const sf_count_t end = std::max(k + 1, sf_count_t(double(x + 1) * double(n - 1) / W));
            int lo = frameValue(k), hi = lo;
            for (sf_count_t f = k + 1; f < end; ++f) {
                const int v = frameValue(f);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            const double h = double(hi - lo) * (H - 2.0) / 65536.0;
            heights[std::size_t(x)] = h > 0.0 ? h : 1.0;
        }
        start += read;
    }
    // Lift a quiet recording: the bars taller than half the tallest average 40 % of the height.
    const double tallest = *std::max_element(heights.begin(), heights.end());
    double sum = 0.0;
    int count = 0;
    for (double h : heights) {
        if (h > tallest / 2) {
            sum += h;
            ++count;
        }
    }
    const double mean = count > 0 ? sum / count : 0.0;
    const double gain = (mean <= 0.0 || mean >= kTargetMeanOfHeight * H) ? 1.0 : kTargetMeanOfHeight * H / mean;
    result.bars.resize(heights.size());
    for (std::size_t x = 0; x < heights.size(); ++x) result.bars[x] = heights[x] > 0.0 ? std::min(heights[x] * gain, H) : 0.0;
    return result;
}

ui::Image DrawDemoSongWaveform(const fs::path& path, int width, int height, const ui::Color& color, double scale) {
    const DemoSongWaveform waveform = ComputeDemoSongWaveform(path, width, height);
    if (!waveform.opened) return {};
    QImage image = transparentImage(width, height, scale);
    QPainter painter(&image);
    painter.scale(scale, scale);
    const QColor colour = color.toQColor();
    if (!waveform.bars.empty()) painter.fillRect(QRectF(0, height / 2.0 - 0.5, width, 1.0), colour);
    for (std::size_t x = 0; x < waveform.bars.size(); ++x) {
        const double h = waveform.bars[x];
        if (h <= 0.0) continue;
        painter.fillRect(QRectF(double(x), std::max((height - h) / 2.0, 0.0), 1.0, h), colour);
    }
    painter.end();
    return ui::Image(std::move(image), scale);
}

ui::Image DemoSongPlaceholderWaveform(int width, int height, const ui::Color& color, double scale) {
    QImage image = transparentImage(width, height, scale);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.fillRect(QRectF(0, height / 2.0 - 0.5, width, 1.0), color.toQColor());
    painter.end();
    return ui::Image(std::move(image), scale);
}

// ---- The process-wide player -------------------------------------------------------------------------------

DemoSongPlayer& DemoSongPlayer::shared() {
    if (sharedPlayer() == nullptr) {
        sharedPlayer() = new DemoSongPlayer(orvane::platform::audio::AudioSession::makeDevice(
            orvane::platform::foundation::UserDefaults::standard(), kSampleRate));
    }
    return *sharedPlayer();
}

DemoSongPlayer& DemoSongPlayer::attachToOutput(IPhoneAudioIO& output) {
    output.SetMixSource(nullptr);
    delete sharedPlayer();
    sharedPlayer() = new DemoSongPlayer(double(output.sampleRate()));
    output.SetMixSource(sharedPlayer());
    return *sharedPlayer();
}

DemoSongPlayer& DemoSongPlayer::install(std::unique_ptr<AudioDevice> device) {
    delete sharedPlayer();
    sharedPlayer() = new DemoSongPlayer(std::move(device));
    return *sharedPlayer();
}

DemoSongPlayer::DemoSongPlayer(std::unique_ptr<AudioDevice> device)
    : device_(std::move(device)),
      player_(std::make_unique<AudioFilePlayer>(device_ ? device_->sampleRate() : kSampleRate)) {
    if (!device_) return;
    orvane::platform::audio::AudioStreamFormat format;
    format.sampleRate = device_->sampleRate();
    format.channels = AudioFilePlayer::kChannels;
    format.clientName = kClientName;
    if (!device_->open(format, &AudioFilePlayer::renderCallback, player_.get()) || !device_->start()) {
        std::fprintf(stderr, "orvane: the demo songs have no audio output: %s\n", device_->lastError().c_str());
        device_->close();
        device_.reset();
    }
}

DemoSongPlayer::DemoSongPlayer(double sampleRate)
    : player_(std::make_unique<AudioFilePlayer>(sampleRate)),
      scratch_(std::size_t(IPhoneAudioIO::kMaxFramesPerSlice) * AudioFilePlayer::kChannels) {}

void DemoSongPlayer::mixInto(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) {
    const std::uint32_t block = std::uint32_t(scratch_.size() / AudioFilePlayer::kChannels);
    for (std::uint32_t offset = 0; offset < frames;) {
        const std::uint32_t n = std::min(block, frames - offset);
        player_->render(scratch_.data(), AudioFilePlayer::kChannels, n);
        for (std::uint32_t c = 0; c < std::min<std::uint32_t>(channelCount, AudioFilePlayer::kChannels); ++c) {
            float* out = channels[c] + offset;
            for (std::uint32_t i = 0; i < n; ++i) out[i] += scratch_[std::size_t(i) * AudioFilePlayer::kChannels + c];
        }
        offset += n;
    }
}

DemoSongPlayer::~DemoSongPlayer() {
    if (device_) {
        device_->stop();
        device_->close();
    }
}

bool DemoSongPlayer::start(const fs::path& path) {
    stop();
    std::string error;
    if (!player_->load(path, error)) {
        std::fprintf(stderr, "orvane: demo song: %s\n", error.c_str());
        return false;
    }
    path_ = path;
    player_->seek(0.0);
    player_->play();
    return true;
}

void DemoSongPlayer::pause() { player_->pause(); }
void DemoSongPlayer::resume() {
    if (hasSong()) player_->play();
}
bool DemoSongPlayer::isPlaying() const { return hasSong() && player_->isPlaying(); }
double DemoSongPlayer::currentTime() const { return hasSong() ? player_->currentTime() : 0.0; }

void DemoSongPlayer::stop() {
    player_->pause();
    player_->unload();
    path_.clear();
}

// ---- Cell ---------------------------------------------------------------------------------------------------

BramelDemoSongCell::BramelDemoSongCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, BramelDemoSongViewController::kCellIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(ui::Color::clear());
    const ui::Color text = ui::Color::white(1.0, 0.8);
    waveform_ = std::make_shared<ui::ImageView>();
    waveform_->setAlpha(0.8);
    waveform_->setBackgroundColor(ui::Color::clear());
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::white(1.0, 0.8));
    line_->setHidden(true);
    title_ = std::make_shared<ui::Label>();
    title_->setFont(BramelFont::defaultFontOfSize(16));
    title_->setTextColor(text);
    title_->setTextAlignment(ui::TextAlignment::Left);
    title_->setAdjustsFontSizeToFitWidth(true);
    title_->setMinimumScaleFactor(0.5);
    time_ = std::make_shared<ui::Label>();
    time_->setFont(BramelFont::defaultFontOfSize(12));
    time_->setTextColor(text);
    time_->setTextAlignment(ui::TextAlignment::Right);
    // "mm:ss / mm:ss" fits the 80 points only a little smaller.
    time_->setAdjustsFontSizeToFitWidth(true);
    time_->setMinimumScaleFactor(0.6);
    play_ = std::make_shared<ui::ImageView>(ui::Image::named("DemoSong_Play_Button"));
    play_->setContentMode(ui::ContentMode::ScaleAspectFit);
    play_->setBackgroundColor(ui::Color::white(0.0, 0.2));
    play_->layer().setBorderColor(ui::Color::white(1.0));
    play_->layer().setBorderWidth(1.5);
    play_->layer().setCornerRadius(4);
    for (const std::shared_ptr<ui::View>& v : std::vector<std::shared_ptr<ui::View>>{waveform_, line_, title_, time_, play_}) {
        v->setUserInteractionEnabled(false);
        contentView().addSubview(v);
    }
    updateCurrentTime();
}

void BramelDemoSongCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    waveform_->setFrame(b.insetBy(kInset, 0));
    title_->setFrame({b.minX() + kInset, b.maxY() - kLabelHeight, std::max(0.0, b.width() - kDurationWidth - kInset), kLabelHeight});
    time_->setFrame({b.maxX() - kDurationWidth - kInset, b.maxY() - kLabelHeight, kDurationWidth, kLabelHeight});
    const ui::Rect w = waveform_->frame();
    play_->setFrame({w.midX() - kPlayButtonSize / 2, w.midY() - kPlayButtonSize / 2, kPlayButtonSize, kPlayButtonSize});
    layoutLine();
}

void BramelDemoSongCell::layoutLine() {
    const ui::Rect area = bounds().insetBy(kInset, 0);
    const double ratio = duration_ > 0.0 ? std::clamp(currentTime_ / duration_, 0.0, 1.0) : 0.0;
    line_->setFrame({std::trunc(area.minX() + area.width() * ratio), area.minY(), 1.0, bounds().height()});
}

void BramelDemoSongCell::updateCurrentTime() {
    const std::string total = DemoSongTimeText(duration_);
    time_->setText(positionVisible_ ? DemoSongTimeText(currentTime_) + " / " + total : total);
}

void BramelDemoSongCell::setDuration(double seconds) {
    if (seconds == duration_) return;
    duration_ = seconds;
    layoutLine();
    updateCurrentTime();
}

void BramelDemoSongCell::setCurrentTime(double seconds) {
    if (seconds == currentTime_) return;
    currentTime_ = seconds;
    layoutLine();
    updateCurrentTime();
}

void BramelDemoSongCell::setPositionVisible(bool visible) {
    positionVisible_ = visible;
    line_->setHidden(!visible);
    updateCurrentTime();
}

void BramelDemoSongCell::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    updateCurrentTime();
    std::weak_ptr<ui::View> button = play_;
    ui::View::animate(kPlayButtonSeconds, 0, ui::TimingFunction::Linear, [button, playing] {
        if (auto b = button.lock()) b->setAlpha(playing ? 0.0 : 1.0);
    });
}

// ---- List ---------------------------------------------------------------------------------------------------

BramelDemoSongViewController::~BramelDemoSongViewController() {
    *alive_ = false;
    stopTimer();
}

void BramelDemoSongViewController::loadView() {
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(ui::Color::clear());
    table_ = std::make_shared<ui::TableView>();
    table_->setBackgroundColor(ui::Color::clear());
    table_->setSeparatorColor(ui::Color::white(1.0, 0.3));
    view->addSubview(table_);
    setView(view);
    const std::shared_ptr<BramelDemoSongViewController> self(shared_from_this(), this);
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view->setLayoutHooks({}, [this] {
        table_->setFrame(this->view()->bounds());
        table_->setRowHeight(std::max(1.0, this->view()->bounds().height()));
    });
}

void BramelDemoSongViewController::viewWillAppear(bool) { rebuildTableView(); }

void BramelDemoSongViewController::viewDidAppear(bool) { startTimer(); }
void BramelDemoSongViewController::viewDidDisappear(bool) { stopTimer(); }

void BramelDemoSongViewController::setItemName(const std::string& name) {
    if (name == itemName_) return;
    itemName_ = name;
    demoSongs_.clear();
    rebuildTableView();
    updateDemoSongsInfo();
}

void BramelDemoSongViewController::updateDemoSongsInfo() {
    if (itemName_.empty() || !OrvaneAssetPackStore::isAcceptableTag(itemName_)) return;
    OrvaneAssetPackStore& store = OrvaneAssetPackStore::shared();
    const std::string name = itemName_;
    if (const auto folder = store.conditionallyAvailable(name)) {
        applyOnDemandResources(*folder, name);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto request = std::make_shared<AssetPackRequest>(name);
    store.beginAccessing(request, {}, [this, alive, name](const std::optional<fs::path>& folder, const std::string&) {
        if (!folder) return;
        const fs::path path = *folder;
        DispatchQueue::main().async([this, alive, path, name] {
            if (!alive.expired()) applyOnDemandResources(path, name);
        });
    });
}

void BramelDemoSongViewController::applyOnDemandResources(const fs::path& folder, const std::string& name) {
    if (name != itemName_) return;
    scanSongFolder(folder);
    rebuildTableView();
}

void BramelDemoSongViewController::scanSongFolder(const fs::path& folder) {
    for (fs::path& song : ScanDemoSongFolder(folder)) demoSongs_.push_back(std::move(song));
}

void BramelDemoSongViewController::rebuildTableView() {
    if (table_) table_->reloadData();
}

std::shared_ptr<ui::TableViewCell> BramelDemoSongViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<BramelDemoSongCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = std::make_shared<BramelDemoSongCell>();
    setupDemoSongTableCell_(*cell, path.row);
    return cell;
}

void BramelDemoSongViewController::setupDemoSongTableCell_(BramelDemoSongCell& cell, long row) {
    cell.setTag(row);
    if (row < 0 || std::size_t(row) >= demoSongs_.size()) return;
    const fs::path& song = demoSongs_[std::size_t(row)];
    cell.setDuration(DemoSongDuration(song));
    cell.waveformView().setImage(generateWaveformImageAsync(song));
    cell.songTitleLabel().setText(song.stem().string());
    cell.setCurrentTime(0.0);
    cell.setPositionVisible(false);
    cell.setPlaying(false);
}

void BramelDemoSongViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, false);
    songCellSelected(path.row);
}

void BramelDemoSongViewController::songCellSelected(long row) {
    if (row < 0 || std::size_t(row) >= demoSongs_.size()) {
        stopDemoSongPlaying();
        return;
    }
    const fs::path& song = demoSongs_[std::size_t(row)];
    DemoSongPlayer& player = DemoSongPlayer::shared();
    if (player.path() != song) stopDemoSongPlaying();
    if (player.hasSong()) {
        if (player.isPlaying()) {
            player.pause();
        } else {
            player.resume();
        }
        return;
    }
    player.start(song);
}

void BramelDemoSongViewController::stopDemoSongPlaying() {
    if (sharedPlayer() != nullptr) sharedPlayer()->stop();
}

void BramelDemoSongViewController::startTimer() {
    stopTimer();
    std::weak_ptr<bool> alive = alive_;
    timer_ = ui::Timer::schedule(kRefreshSeconds, true, [this, alive](ui::Timer& timer) {
        if (alive.expired()) {
            timer.invalidate();
            return;
        }
        timerFired();
    });
}

void BramelDemoSongViewController::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void BramelDemoSongViewController::timerFired() {
    if (!table_) return;
    DemoSongPlayer* player = sharedPlayer();
    for (const std::shared_ptr<ui::TableViewCell>& visible : table_->visibleCells()) {
        auto* cell = dynamic_cast<BramelDemoSongCell*>(visible.get());
        if (cell == nullptr) continue;
        const long row = cell->tag();
        const bool current = player != nullptr && player->hasSong() && row >= 0 &&
                             std::size_t(row) < demoSongs_.size() && demoSongs_[std::size_t(row)] == player->path();
        if (current) {
            cell->setCurrentTime(player->currentTime());
            cell->setPositionVisible(true);
            cell->setPlaying(player->isPlaying());
        } else {
            cell->setCurrentTime(0.0);
            cell->setPositionVisible(false);
            cell->setPlaying(false);
        }
    }
}

ui::Image BramelDemoSongViewController::generateWaveformImageAsync(const fs::path& path) {
    const ui::Color colour = BramelColor::touchLabelColor();
    const double scale = ui::Device::scale();
    if (path.empty()) return DemoSongPlaceholderWaveform(kWaveformWidth, kWaveformHeight, colour, scale);
    if (auto it = cache_.find(path.string()); it != cache_.end()) return it->second;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::global(DispatchQueue::QualityOfService::Background).async([this, alive, path, colour, scale] {
        ui::Image image = DrawDemoSongWaveform(path, kWaveformWidth, kWaveformHeight, colour, scale);
        DispatchQueue::main().async([this, alive, path, image] {
            if (alive.expired()) return;
            remember_(path.string(), image);
            waveformImageCreated(path, image);
        });
    });
    return DemoSongPlaceholderWaveform(kWaveformWidth, kWaveformHeight, colour, scale);
}

void BramelDemoSongViewController::remember_(const std::string& key, const ui::Image& image) {
    if (cache_.count(key) == 0) {
        cacheOrder_.push_back(key);
    }
    cache_[key] = image;
    while (cache_.size() > kCacheLimit && !cacheOrder_.empty()) {
        cache_.erase(cacheOrder_.front());
        cacheOrder_.pop_front();
    }
}

void BramelDemoSongViewController::waveformImageCreated(const fs::path& path, const ui::Image& image) {
    if (!table_) return;
    for (const std::shared_ptr<ui::TableViewCell>& visible : table_->visibleCells()) {
        auto* cell = dynamic_cast<BramelDemoSongCell*>(visible.get());
        const long row = cell != nullptr ? cell->tag() : -1;
        if (row >= 0 && std::size_t(row) < demoSongs_.size() && demoSongs_[std::size_t(row)] == path)
            cell->waveformView().setImage(image);
    }
}

} // namespace vesk::morv
