// The recordings' audio files: measuring, the range copy into WAVE and AAC (checked with sox's soxi and
// FFmpeg's ffprobe where they are installed), the waveform picture, the digest-named picture cache and
// files from outside that are damaged or strange.
#include "app/recording/AudioFileUtilities.h"
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/RecordingServices.h"
#include "app/recording/VQAudioImageCache.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace vesk::bramel;
namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;

namespace {

// Frames of a stereo ramp that tells every frame apart.
std::vector<std::int16_t> ramp(std::size_t frames, int channels = 2) {
    // Samples are interleaved. The pattern repeats after 30000 frames, so longer ramps would no
    // longer tell frames apart. The channels are 1000 apart, which makes swapped channels visible,
    // and values below 30000 fit into 16 bits.
    std::vector<std::int16_t> v(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[i * std::size_t(channels) + std::size_t(c)] =
                std::int16_t((i * 7 + std::size_t(c) * 1000) % 30000);
    return v;
}

// Returns void because the ASSERT macros leave the function with a plain return. They end this
// helper and not the calling test, which goes on with the failure recorded.
void writeWave(const fs::path& path, const std::vector<std::int16_t>& samples, int channels = 2,
               int rate = 44100) {
    std::string error;
    auto writer = AudioFileWriter::create(path, kAudioFormatLinearPCM, rate, channels, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->write(samples.data(), samples.size() / std::size_t(channels)));
    ASSERT_TRUE(writer->finish());
}

// Gives the interleaved samples of all channels, or an empty vector when the file cannot be
// opened, so callers cannot tell an unreadable file from an empty one by this result.
std::vector<std::int16_t> readAll(const fs::path& path) {
    std::vector<std::int16_t> out;
    auto reader = AudioFileReader::open(path);
    if (!reader)
        return out;
    std::vector<std::int16_t> block(1000 * std::size_t(reader->channels()));
    // The reader counts in frames, so the block holds 1000 frames times the channels and each
    // count is multiplied by the channels before copying. A count of 0 ends the loop.
    while (std::size_t n = reader->read(block.data(), 1000))
        out.insert(out.end(), block.begin(), block.begin() + long(n) * reader->channels());
    return out;
}

// Gives what the shell command prints on its standard output, or an empty string when the shell
// cannot be started.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    // Tools end their output with a newline, which would spoil the comparisons with plain numbers.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool have(const char* tool) {
    // The shell prints the tool's path or name when it finds the tool and nothing otherwise, so
    // empty output means it is not installed.
    return !run(std::string("command -v ") + tool + " 2>/dev/null").empty();
}

std::string quoted(const fs::path& p) {
    // The quotes keep a path with spaces together as one shell argument.
    return "'" + p.string() + "'";
}

} // namespace

TEST(RecordingAudioFiles, RangeCopyWritesExactlyTheAskedFramesAsWave) {
    orvane::testing::TemporaryDirectory dir;
    const auto source = ramp(5000);
    writeWave(dir / "take.wav", source);
    const AudioFileUtilities measured(dir / "take.wav");
    EXPECT_EQ(measured.frames, 5000u);
    EXPECT_EQ(measured.samplingRate, 44100.0f);
    EXPECT_EQ(measured.numChannels, 2);
    struct Case {
        std::uint64_t location, length, expected;
        std::uint32_t format;
    };
    // One frame; 1500 = 1024 + 476; past the end gives the rest; 'lpcm' and any other code are WAVE.
    const std::array<Case, 4> cases{{{10, 1, 1, kAudioFormatLinearPCM},
                                     {100, 1500, 1500, kAudioFormatLinearPCM},
                                     {4000, 5000, 1000, kAudioFormatLinearPCM},
                                     {0, 3, 3, 0x41424344}}};
    int i = 0;
    for (const Case& c : cases) {
        const fs::path out = dir / ("out" + std::to_string(i++) + ".wav");
        ASSERT_TRUE(AudioFileUtilities::save(dir / "take.wav", out, c.location, c.length, c.format)) << out;
        const auto got = readAll(out);
        ASSERT_EQ(got.size(), c.expected * 2) << out;
        // Two samples make a frame, so the copy has to match the source from sample location x 2
        // on: location 4000 starts at sample 8000 of 10000, leaving the 1000 frames expected.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), source.begin() + long(c.location) * 2)) << out;
        // libsndfile expects the format field to be 0 when it opens such a file for reading, hence
        // the zeroed struct.
        SF_INFO info{};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        sf_close(f);
        if (have("soxi")) {
            // soxi counts samples per channel, which is the number of frames, so the expected
            // value is not doubled here.
            EXPECT_EQ(run("soxi -s " + quoted(out)), std::to_string(c.expected));
        }
    }
    // Nothing is left beside the copies.
    int entries = 0;
    // A hidden entry adds 100 instead of 1, so a leftover dot file can never pass for one of the 5
    // wanted files: the source and four copies.
    for (const auto& e : fs::directory_iterator(dir.path()))
        entries += e.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(entries, 5);
}

TEST(RecordingAudioFiles, RangeCopyNeverReplacesAFileAndFailsCleanly) {
    orvane::testing::TemporaryDirectory dir;
    writeWave(dir / "take.wav", ramp(100));
    { std::ofstream(dir / "taken.wav") << "mine"; }
    // The destination already exists with other content. The copy must fail, give a reason and
    // leave that content as it was.
    std::string error;
    EXPECT_FALSE(
        AudioFileUtilities::save(dir / "take.wav", dir / "taken.wav", 0, 10, kAudioFormatLinearPCM, &error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(dir / "taken.wav");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "mine");
    // A source that cannot be read, and a folder that cannot be written, leave nothing behind.
    EXPECT_FALSE(AudioFileUtilities::save(dir / "missing.wav", dir / "a.wav", 0, 10, kAudioFormatLinearPCM));
    // The folder "no" is never created, so the destination cannot be made there.
    EXPECT_FALSE(
        AudioFileUtilities::save(dir / "take.wav", dir / "no" / "a.m4a", 0, 10, kAudioFormatMPEG4AAC));
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
    // The two entries are take.wav and taken.wav, both made by the test itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    // Each failure names its step's status on the console.
    struct Case {
        fs::path source, destination;
        int status;
    };
    for (const Case& c : {Case{dir / "take.wav", dir / "taken.wav", kSaveStatusCreate},
                          Case{dir / "missing.wav", dir / "b.wav", kSaveStatusOpen},
                          Case{dir / "take.wav", dir / "no" / "b.wav", kSaveStatusCreate}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(AudioFileUtilities::save(c.source, c.destination, 0, 10, kAudioFormatLinearPCM));
        const std::string console = ::testing::internal::GetCapturedStderr();
        // The newline belongs to the search text: without it a status would also match a longer
        // number that begins with the same digits.
        EXPECT_NE(console.find("err = " + std::to_string(c.status) + "\n"), std::string::npos)
            << c.destination << ": " << console;
    }
    ::testing::internal::CaptureStderr();
    // Frame 1000 lies beyond the 100 frames of the source, which is an error. A start at exactly
    // frame 100 is treated as an empty range instead, as the next test shows.
    EXPECT_FALSE(
        AudioFileUtilities::save(dir / "take.wav", dir / "late.wav", 1000, 10, kAudioFormatLinearPCM));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("err = 5\n"), std::string::npos)
        << "a start past the end";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    // Moving into Documents never replaces either.
    EXPECT_FALSE(MoveFileWithoutReplacing(dir / "take.wav", dir / "taken.wav"));
    // A move, unlike a copy, takes the source away, which the next check confirms.
    EXPECT_TRUE(MoveFileWithoutReplacing(dir / "take.wav", dir / "moved.wav"));
    EXPECT_FALSE(fs::exists(dir / "take.wav"));
}

// A copy of no frames: as AAC it is refused with nothing left behind (an MPEG-4 file without an AAC frame
// cannot be read back); as WAVE it is an empty file that reads as 0 frames. No frames come from a length
// of 0 and from a start at the source's end.
TEST(RecordingAudioFiles, CopyOfNoFramesIsRefusedAsAacAndEmptyAsWave) {
    orvane::testing::TemporaryDirectory dir;
    writeWave(dir / "take.wav", ramp(100));
    struct Case {
        std::uint64_t location, length;
    };
    int i = 0;
    // The first case asks for no frames; the second asks for 10 but starts at frame 100 of 100,
    // where none are left.
    for (const Case c : {Case{0, 0}, Case{100, 10}}) {
        const fs::path aac = dir / ("none" + std::to_string(i) + ".m4a");
        // The counter goes up here, after the AAC name was built, so both files of a case carry
        // the same number.
        const fs::path wave = dir / ("none" + std::to_string(i++) + ".wav");
        std::string error;
        EXPECT_FALSE(AudioFileUtilities::save(dir / "take.wav", aac, c.location, c.length,
                                              kAudioFormatMPEG4AAC, &error));
        EXPECT_NE(error.find("no frames"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(aac));
        ASSERT_TRUE(
            AudioFileUtilities::save(dir / "take.wav", wave, c.location, c.length, kAudioFormatLinearPCM));
        EXPECT_EQ(AudioFileUtilities(wave).frames, 0u);
        // A count of 0 frames alone proves little, since a corrupt file measures 0 as well. That
        // the file opens shows it is a valid but empty WAVE.
        EXPECT_TRUE(AudioFileReader::open(wave) != nullptr);
    }
    // Only the source and the two WAVE files: no partial file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(RecordingAudioFiles, AacCopyIsLowComplexityAacInMpeg4AndReadsBack) {
    orvane::testing::TemporaryDirectory dir;
    // One second of a 440 Hz tone.
    std::vector<std::int16_t> tone(44100 * 2);
    for (std::size_t i = 0; i < 44100; ++i)
        tone[2 * i] = tone[2 * i + 1] = std::int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    writeWave(dir / "take.wav", tone);
    ASSERT_TRUE(AudioFileUtilities::save(dir / "take.wav", dir / "Song.m4a", 0, 44100, kAudioFormatMPEG4AAC));
    const AudioFileUtilities measured(dir / "Song.m4a");
    EXPECT_EQ(measured.samplingRate, 44100.0f);
    EXPECT_EQ(measured.numChannels, 2);
    const auto decoded = readAll(dir / "Song.m4a");
    // AAC-LC codes blocks of 1024 frames, so the length may differ by up to one block: 44100
    // frames need 44 blocks, which hold 45056, or 956 more.
    EXPECT_NEAR(double(decoded.size() / 2), 44100.0, 1024.0);
    EXPECT_NEAR(double(measured.frames), 44100.0, 1024.0);
    // A sine of amplitude 12000 has a mean square of 12000 x 12000 / 2 = 72 million. The limit of
    // 1 million leaves ample room for coding loss but not for silence.
    double energy = 0;
    for (auto s : decoded)
        energy += double(s) * s;
    EXPECT_GT(energy / double(decoded.size()), 1e6) << "not silent";
    // GTEST_SKIP leaves the test at this point: the checks above run on any machine, those below
    // only where ffprobe is installed.
    if (!have("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    const std::string probe = run(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,profile,sample_rate,channels "
        "-of default=noprint_wrappers=1 " +
        quoted(dir / "Song.m4a"));
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=LC"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    const std::string format =
        run("ffprobe -v error -show_entries format=format_name -of default=noprint_wrappers=1 " +
            quoted(dir / "Song.m4a"));
    // ffprobe names this container with a list of related formats, so the test searches for one
    // name instead of comparing the whole text.
    EXPECT_NE(format.find("mp4"), std::string::npos) << format;
    // A range out of the AAC file (the list's recordings are edited again).
    ASSERT_TRUE(
        AudioFileUtilities::save(dir / "Song.m4a", dir / "Part.wav", 1000, 2000, kAudioFormatLinearPCM));
    EXPECT_EQ(AudioFileUtilities(dir / "Part.wav").frames, 2000u);
}

TEST(RecordingAudioFiles, WaveformOfASquareWaveDrawsBarsEveryFourPoints) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    std::vector<std::int16_t> square(8000 * 2);
    // The sign changes after 50 frames, so a full cycle takes 100, and a stretch of that length or
    // more meets both peaks. That gives all the bars the same height.
    for (std::size_t i = 0; i < 8000; ++i)
        square[2 * i] = square[2 * i + 1] = (i / 50) % 2 ? 20000 : -20000;
    writeWave(dir / "square.wav", square);
    // At scale 1.0 a point is one pixel, so the picture is 202 by 100 pixels and the checks below
    // can use points as pixel positions.
    const ui::Image image = AudioFileUtilities::generateWaveImage(dir / "square.wav", {202, 100}, 1.0);
    ASSERT_EQ(image.pixelWidth(), 202);
    ASSERT_EQ(image.pixelHeight(), 100);
    const QImage& px = image.pixels();
    // Bars stand at x = 2, 6, 10 and so on, with a clear gap two pixels further on. Row 50 lies in
    // the part above the line at 70 and row 80 in the part below it, which has a darker grey.
    for (int x = 2; x < 198; x += 4) {
        EXPECT_EQ(px.pixelColor(x, 50).rgba(), QColor(153, 153, 154).rgba()) << x;
        EXPECT_EQ(px.pixelColor(x, 80).rgba(), QColor(119, 119, 122).rgba()) << x;
        EXPECT_EQ(px.pixelColor(x + 2, 50).alpha(), 0) << x;
    }
    // Nothing above the bars' top (70 - 42.7) nor below their foot (70 + 18.3).
    EXPECT_EQ(px.pixelColor(2, 20).alpha(), 0);
    EXPECT_EQ(px.pixelColor(2, 95).alpha(), 0);
    // A missing file: a transparent picture of the asked size.
    const ui::Image none = AudioFileUtilities::generateWaveImage(dir / "missing.wav", {50, 20}, 2.0);
    // The size is given in points: 50 points at scale 2.0 make 100 pixels.
    ASSERT_EQ(none.pixelWidth(), 100);
    for (int y = 0; y < none.pixelHeight(); ++y)
        for (int x = 0; x < none.pixelWidth(); ++x)
            ASSERT_EQ(none.pixels().pixelColor(x, y).alpha(), 0);
}

TEST(RecordingAudioFiles, ImageCacheNamesPicturesByDigestAndNoticesChangedFiles) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    const fs::path images = dir / "images";
    fs::create_directories(images);
    writeWave(dir / "a.wav", ramp(3000));
    fs::copy_file(dir / "a.wav", dir / "b.wav");
    VQAudioImageCache cache(images, {100, 40}, 1.0);
    // The answer may come after the call returns, so the test clock is moved on by 10 ms between
    // checks until the callback has run. After 60 seconds the wait fails and a null image is
    // returned.
    auto ask = [&](const fs::path& file) {
        std::optional<ui::Image> got;
        cache.imageForAudio(file, [&](const ui::Image& image, bool failed) {
            EXPECT_FALSE(failed);
            got = image;
        });
        EXPECT_TRUE(orvane::testing::waitFor(std::chrono::seconds(60), [&] {
            clock.advance(0.01);
            return got.has_value();
        }));
        return got.value_or(ui::Image{});
    };
    EXPECT_FALSE(ask(dir / "a.wav").isNull());
    EXPECT_FALSE(ask(dir / "b.wav").isNull());
    // Equal bytes: one picture, named like md5sum names the file.
    std::vector<fs::path> pngs;
    for (const auto& e : fs::directory_iterator(images))
        pngs.push_back(e.path());
    ASSERT_EQ(pngs.size(), 1u);
    // md5sum prints the digest before the file name; its 128 bits take 32 hexadecimal digits.
    const std::string md5 = run("md5sum " + quoted(dir / "a.wav")).substr(0, 32);
    EXPECT_EQ(pngs[0].filename().string(), md5);
    EXPECT_EQ(MD5HexDigestOfFile(dir / "a.wav"), md5);
    EXPECT_EQ(MD5HexDigest("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    // Asked again: answered at once, without reading the audio.
    const int digests = cache.digestsComputed();
    bool atOnce = false;
    // There is no waiting here: the flag can only be set in time if the callback runs inside the
    // call itself.
    cache.imageForAudio(dir / "a.wav", [&](const ui::Image& image, bool) { atOnce = !image.isNull(); });
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(cache.digestsComputed(), digests);
    // The same name with other bytes is digested again (not the old picture).
    fs::remove(dir / "a.wav");
    // Twice the frames change both the bytes and the size under the same path, so an answer kept
    // by path alone would show the old picture.
    writeWave(dir / "a.wav", ramp(6000));
    ask(dir / "a.wav");
    EXPECT_NE(cache.knownDigest(dir / "a.wav"), md5);
    // Exactly one more digest is due, for the changed file; the repeated request before it added
    // none.
    EXPECT_EQ(cache.digestsComputed(), digests + 1);
    // A picture that vanished is drawn again.
    const std::string digest = cache.knownDigest(dir / "a.wav");
    // The cache still knows the digest of the audio but its picture file is gone, so a known
    // digest must not be taken as proof that the picture exists.
    fs::remove(images / digest);
    EXPECT_FALSE(ask(dir / "a.wav").isNull());
    EXPECT_TRUE(fs::exists(images / digest));
}

TEST(RecordingAudioFiles, DamagedOrStrangeFilesReadAsNothingOrTheirReadablePart) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    writeWave(dir / "good.wav", ramp(4000));
    std::ifstream in(dir / "good.wav", std::ios::binary);
    // The extra parentheses make this a variable; without them the line would be read as the
    // declaration of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto writeBytes = [&](const char* name, const std::vector<char>& b) {
        std::ofstream(dir / name, std::ios::binary).write(b.data(), long(b.size()));
    };
    // Keeps the 44 header bytes, 1000 whole frames of 4 bytes and 3 bytes of the next frame, while
    // the header still announces 4000 frames.
    std::vector<char> truncated(bytes.begin(), bytes.begin() + 44 + 1000 * 4 + 3);
    writeBytes("truncated.wav", truncated);
    std::vector<char> huge = bytes;
    // The product wraps to 0 in 32 bits, and taking 8 away gives 4294967288, a multiple of the
    // 4-byte frame that is far larger than the file.
    const std::uint32_t claimed = 0x80000000u * 4u - 8u; // 2^31 frames of 4 bytes, as far as 32 bits go
    // In the 44-byte WAVE header, the size of the sample data stands at byte 40.
    std::memcpy(huge.data() + 40, &claimed, 4);
    writeBytes("huge.wav", huge);
    std::vector<char> noChannels = bytes;
    // Bytes 22 and 23 hold the channel count, so the file now claims 0 channels, a value that
    // would make the frame size 0.
    noChannels[22] = 0;
    noChannels[23] = 0;
    writeBytes("zero.wav", noChannels);
    writeWave(dir / "six.wav", ramp(2000, 6), 6);
    writeWave(dir / "mono.wav", ramp(2000, 1), 1);
    std::vector<char> m4a(4000);
    for (std::size_t i = 0; i < m4a.size(); ++i)
        m4a[i] = char(i * 31);
    // The type and brand of an MPEG-4 file follow its 4-byte size field, so the file looks like
    // M4A at its start while the rest is only a number pattern.
    std::memcpy(m4a.data() + 4, "ftypM4A ", 8);
    writeBytes("corrupt.m4a", m4a);
    // The valid AAC file has to exist first, as the next block cuts it in half.
    ASSERT_TRUE(AudioFileUtilities::save(dir / "good.wav", dir / "good.m4a", 0, 4000, kAudioFormatMPEG4AAC));
    {
        std::ifstream a(dir / "good.m4a", std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(a)), {});
        b.resize(b.size() / 2);
        writeBytes("half.m4a", b);
    }
    for (const char* name :
         {"truncated.wav", "huge.wav", "zero.wav", "six.wav", "mono.wav", "corrupt.m4a", "half.m4a"}) {
        const AudioFileUtilities measured(dir / name);
        const auto frames = readAll(dir / name);
        // An unreadable file can measure 0 channels, and dividing by that must be avoided. The
        // sources have at most 4000 frames, so 4100 catches a reader that believes the false
        // header sizes.
        if (measured.numChannels > 0) {
            EXPECT_LE(frames.size() / std::size_t(measured.numChannels), 4100u) << name;
        }
        // Even a file that cannot be read must give a picture of the asked width.
        const ui::Image image = AudioFileUtilities::generateWaveImage(dir / name, {100, 40}, 1.0);
        EXPECT_EQ(image.pixelWidth(), 100) << name;
        // The asked length exceeds all of these files, so the copy holds whatever can be read.
        const bool saved = AudioFileUtilities::save(dir / name, dir / (std::string("copy-") + name + ".wav"),
                                                    0, 100000, kAudioFormatLinearPCM);
        // The copy must succeed exactly when there is something to read. This holds whichever way
        // a damaged file turns out, so the test need not fix how much each one yields.
        EXPECT_EQ(saved, measured.frames > 0 || !frames.empty()) << name;
    }
    EXPECT_EQ(AudioFileUtilities(dir / "zero.wav").frames, 0u);
    EXPECT_EQ(AudioFileUtilities(dir / "corrupt.m4a").frames, 0u);
    // 1000 whole frames give 2000 samples; the 3 bytes of the cut frame are dropped.
    EXPECT_EQ(readAll(dir / "truncated.wav").size(), 2000u);
    EXPECT_EQ(AudioFileUtilities(dir / "six.wav").numChannels, 6);
    // An unreadable take has no frames: nothing to trim, so Save reports the failure.
    EXPECT_FALSE(
        BramelPostRecViewController::trimRange(dir / "corrupt.m4a", 0, 0, 10, kAudioFormatLinearPCM));
}

TEST(RecordingAudioFiles, SaveNamesComeFromTheTitle) {
    orvane::testing::TemporaryDirectory dir;
    // The numbers 1 and 3 are taken and 2 is free, so the cases can tell the first free number
    // from one above the highest.
    for (const char* existing : {"Song.wav", "Song - 1.wav", "Song - 3.wav"})
        std::ofstream(dir / existing) << "x";
    struct Case {
        const char* title;
        bool aac;
        const char* expected;
    };
    // "Song" and "Song - 1" are taken, which leads to 2. A title that already ends in a number
    // counts on from it, so "Song - 3" gives 4 and not a second suffix. The slash and the colon
    // become underscores, and "Song" as AAC stays free because only the .wav name exists.
    const std::array<Case, 5> cases{{{"Song", false, "Song - 2.wav"},
                                     {"Song - 3", false, "Song - 4.wav"},
                                     {"a/b:c", true, "a_b_c.m4a"},
                                     {"", true, "Untitled.m4a"},
                                     {"Song", true, "Song.m4a"}}};
    for (const Case& c : cases)
        EXPECT_EQ(BramelPostRecViewController::destinationForTitle(dir.path(), c.title, c.aac),
                  dir / c.expected)
            << c.title;
}
