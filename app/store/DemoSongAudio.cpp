/*
 * Reads demo songs through libsndfile and turns them into durations, time texts, bar heights and
 * pictures. Each call opens the file for itself and closes it on return, so the functions share no
 * state. DrawDemoSongWaveform paints what ComputeDemoSongWaveform measured: the samples are
 * decoded block by block, reduced to one height per column and lifted at the end, when the tallest
 * bar is known. A stop flag is looked at before each block, so another thread can end a long
 * decoding early.
 */
#include "app/store/DemoSongAudio.h"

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

namespace {

constexpr sf_count_t kWaveformBlockFrames = 16384;
constexpr double kTargetMeanOfHeight = 0.4;

// An open libsndfile file, closed with the object.
class SoundFile {
public:
    explicit SoundFile(const fs::path& path) : file_(sf_open(path.c_str(), SFM_READ, &info_)) {}
    ~SoundFile() {
        if (file_ != nullptr)
            sf_close(file_);
    }
    // A copy would close the same handle twice.
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }

private:
    // Must stay declared before file_: members are initialised in this order, so the struct is
    // zeroed first, as sf_open expects for reading, and then filled by it. The other way round the
    // zeroing would wipe what sf_open wrote.
    SF_INFO info_{};
    SNDFILE* file_;
};

QImage transparentImage(int width, int height, double scale) {
    // At least one pixel each way, since a QImage of size 0 is null and cannot be painted on. The
    // fill is needed because a new QImage holds uninitialised pixels.
    QImage image(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

double DemoSongDuration(const fs::path& path) {
    SoundFile file(path);
    if (file.get() == nullptr)
        return 0.0;
    const SF_INFO& info = file.info();
    // SF_COUNT_MAX stands for an unknown length, which would otherwise give an absurd duration.
    if (info.samplerate <= 0 || info.frames <= 0 || info.frames == SF_COUNT_MAX)
        return 0.0;
    return double(info.frames) / double(info.samplerate);
}

std::string DemoSongTimeText(double seconds) {
    // Rounding comes before the split into minutes and seconds, so 59.6 becomes 60 and reads
    // "01:00", never "00:60". Negative, infinite and NaN values read "00:00"; 3725 reads "62:05".
    const long total = std::max(0L, long(std::lround(std::isfinite(seconds) ? seconds : 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    return text;
}

std::vector<fs::path> ScanDemoSongFolder(const fs::path& folder) {
    std::vector<fs::path> songs;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return songs;
    // The error code overloads keep a failing folder from throwing: the scan ends and returns what
    // it has found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string extension = it->path().extension().string();
        // tolower is undefined for negative values, so each byte is passed as unsigned char.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension == ".mp3")
            songs.push_back(it->path());
    }
    // Directory order is unspecified, so the list is sorted. Names compare byte by byte, which
    // puts "B.mp3" before "a.mp3".
    std::sort(songs.begin(), songs.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return songs;
}

DemoSongWaveform ComputeDemoSongWaveform(const fs::path& path, int width, int height,
                                         const std::atomic<bool>* stop) {
    DemoSongWaveform result;
    SoundFile file(path);
    if (file.get() == nullptr || width <= 0 || height <= 0)
        return result;
    result.opened = true;
    const SF_INFO& info = file.info();
    const int channels = info.channels;
    const sf_count_t n = info.frames;
    if (channels <= 0 || n <= 0 || n == SF_COUNT_MAX)
        return result;
    const double W = width, H = height;
    // A height of 0 means "never decoded" and gets no bar; a decoded but silent column gets 1
    // below.
    std::vector<double> heights(std::size_t(width), 0.0);
    std::vector<short> block(std::size_t(kWaveformBlockFrames) * std::size_t(channels));
    sf_count_t start = 0;
    while (start < n) {
        if (stop != nullptr && stop->load())
            return {};
        const sf_count_t read =
            sf_readf_short(file.get(), block.data(), std::min(kWaveformBlockFrames, n - start));
        // The file can hold fewer frames than its header says; the columns not reached then stay
        // at 0.
        if (read <= 0)
            break;
        auto frameValue = [&](sf_count_t frame) -> int {
            // A column can begin before the block it is handled in, so frames outside the block
            // must not be used as an index into the buffer.
            if (frame < start || frame >= start + read)
                return 0;
            const short* f = block.data() + std::size_t(frame - start) * std::size_t(channels);
            return channels >= 2 ? (int(f[0]) + int(f[1])) >> 1 : int(f[0]);
        };
        // Both ends are rounded down, and one block's last is the next block's first, so no column
        // is handled twice. With 1,000,000 frames and 100 columns, the first block of 16384 yields
        // column 0 and the second yields columns 1 and 2.
        const long first = long(W * double(start) / double(n));
        const long last = long(W * double(start + read) / double(n));
        for (long x = std::max(0L, first); x < last && x < width; ++x) {
            const sf_count_t k = sf_count_t(double(x) * double(n - 1) / W);
            // With more columns than frames a span could be empty; it then still covers one frame.
            const sf_count_t end = std::max(k + 1, sf_count_t(double(x + 1) * double(n - 1) / W));
            int lo = frameValue(k), hi = lo;
            for (sf_count_t f = k + 1; f < end; ++f) {
                const int v = frameValue(f);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            // The bar shows the swing between lowest and highest sample: a swing of 32768 at a
            // height of 62 gives 30 points.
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
    // Quiet files are lifted, loud ones never lowered. At a height of 100, bars of 20, 10 and 4
    // have only the 20 above half the tallest, so the mean is 20, the gain 2 and the bars become
    // 40, 20 and 8. The counted bars all exceed half the tallest, so a lifted one stays below 80 %
    // of the height.
    const double gain =
        (mean <= 0.0 || mean >= kTargetMeanOfHeight * H) ? 1.0 : kTargetMeanOfHeight * H / mean;
    result.bars.resize(heights.size());
    for (std::size_t x = 0; x < heights.size(); ++x)
        result.bars[x] = heights[x] > 0.0 ? std::min(heights[x] * gain, H) : 0.0;
    return result;
}

ui::Image DrawDemoSongWaveform(const fs::path& path, int width, int height, const ui::Color& color,
                               double scale, const std::atomic<bool>* stop) {
    const DemoSongWaveform waveform = ComputeDemoSongWaveform(path, width, height, stop);
    if (!waveform.opened)
        return {};
    QImage image = transparentImage(width, height, scale);
    QPainter painter(&image);
    // From here on coordinates are in points, and the painter maps them to pixels.
    painter.scale(scale, scale);
    const QColor colour = color.toQColor();
    if (!waveform.bars.empty())
        painter.fillRect(QRectF(0, height / 2.0 - 0.5, width, 1.0), colour);
    for (std::size_t x = 0; x < waveform.bars.size(); ++x) {
        const double h = waveform.bars[x];
        if (h <= 0.0)
            continue;
        painter.fillRect(QRectF(double(x), std::max((height - h) / 2.0, 0.0), 1.0, h), colour);
    }
    // The painter has to let go of the image before it is moved away.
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

} // namespace vesk::morv
