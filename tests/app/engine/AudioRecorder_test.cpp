// The recorder: the frame limit from the free space measured at each start, the 16-bit stereo WAVE file
// read back with libsndfile, the stop at the next write, and a failed write that ends the take with
// "Disk is full." while the frames written so far stay a readable file. Both the synchronous writer and
// the writer thread are checked.
#include "app/engine/AudioRecorder.h"
#include "app/engine/RecordingTakeFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PlatformError.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::PlatformError;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using vesk::morv::AudioRecorder;
using vesk::morv::AudioRecorderFileWriter;
using vesk::morv::RecordingTakeFolder;

namespace {

constexpr float kRecorderRate = 44100.0f;
constexpr std::uint64_t kMiB = 1024 * 1024;

struct Outcome {
    std::string event;
    fs::path file;
    long errorCode = 0;
    std::string errorText;
};

struct WaveContents {
    bool readable = false;
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> frames; // interleaved
};

WaveContents readWave(const fs::path& path) {
    WaveContents contents;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return contents;
    }
    contents.readable = true;
    contents.format = info.format;
    contents.channels = info.channels;
    contents.sampleRate = info.samplerate;
    contents.frames.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(file, contents.frames.data(), info.frames);
    sf_close(file);
    return contents;
}

// The left channel ramps with the frame number (so the order of frames shows), the right is its negative.
struct Source {
    std::vector<float> left = std::vector<float>(2048);
    std::vector<float> right = std::vector<float>(2048);
    float* channels[2] = {left.data(), right.data()};
    std::uint64_t next = 0;

    static float valueAt(std::uint64_t frame) { return static_cast<float>((frame % 1000) / 1000.0 - 0.5); }
    float* const* chunk(std::uint32_t frames) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            left[i] = valueAt(next + i);
            right[i] = -left[i];
        }
        next += frames;
        return channels;
    }
};

// Every `stride`-th frame of `wave` holds the source's frame of that number (16-bit precision).
void expectSourceFrames(const WaveContents& wave, std::size_t stride) {
    for (std::size_t frame = 0; frame < wave.frames.size() / 2; frame += stride) {
        ASSERT_NEAR(wave.frames[2 * frame], Source::valueAt(frame), 1.0 / 32768 + 1e-6) << frame;
        ASSERT_NEAR(wave.frames[2 * frame + 1], -Source::valueAt(frame), 1.0 / 32768 + 1e-6) << frame;
    }
}

// A writer over the real WAVE writer that takes `acceptFrames` frames and then fails, as a disk that
// fills up part way through a write.
class FailingWriter final : public AudioRecorderFileWriter {
public:
    explicit FailingWriter(std::size_t acceptFrames) : left_(acceptFrames) {}
    bool create(const fs::path& path, double rate) override { return inner_->create(path, rate); }
    bool write(const float* frames, std::size_t count) override {
        const std::size_t taken = std::min(count, left_);
        left_ -= taken;
        return inner_->write(frames, taken) && taken == count;
    }
    bool close() override { return inner_->close(); }

private:
    std::unique_ptr<AudioRecorderFileWriter> inner_ = AudioRecorderFileWriter::makeWave();
    std::size_t left_;
};

class RecorderTest : public ::testing::TestWithParam<bool> {
protected:
    TemporaryDirectory home;
    ScopedEnvironment tmp{"ORVANE_TMPDIR", (home / "tmp").string()};
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    std::mutex mutex;
    std::vector<Outcome> outcomes;
    std::uint64_t freeBytes = 1024 * 1024 * kMiB;
    AudioRecorder::WriterFactory writerFactory;
    std::unique_ptr<AudioRecorder> recorder;

    void SetUp() override {
        fs::create_directories(home / "tmp");
        center.addObserver("VSKRecordAudio", [this](const Notification& n) {
            Outcome outcome;
            outcome.event = *n.value<std::string>("VSKRecordAudioEventName");
            if (const fs::path* file = n.value<fs::path>("VSKRecordAudioEventObject")) {
                outcome.file = *file;
            }
            if (const PlatformError* error = n.value<PlatformError>("VSKRecordAudioEventObject")) {
                EXPECT_EQ(error->domain, "VSKRecordAudioError");
                outcome.errorCode = error->code;
                outcome.errorText = error->message;
            }
            std::lock_guard lock(mutex);
            outcomes.push_back(outcome);
        });
    }
    void make() {
        AudioRecorder::Options options;
        options.freeSpace = [this] { return freeBytes; };
        options.makeWriter = writerFactory;
        options.center = &center;
        // The folder of the test's temporary folder variable, which some cases move.
        options.takeFolder = orvane::platform::foundation::Paths::temporaryDirectory();
        recorder = std::make_unique<AudioRecorder>(kRecorderRate, GetParam(), options);
    }
    // Waits until the writer has closed the file (at once when synchronous).
    void settle() {
        for (int i = 0; i < 12000 && recorder->hasOpenFile() && !recorder->isRecording(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<Outcome> results() {
        std::lock_guard lock(mutex);
        return outcomes;
    }
    std::vector<fs::path> files() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(home / "tmp")) {
            found.push_back(entry.path());
        }
        return found;
    }
    // Writes chunks until the recorder stops or `maxChunks` were written.
    int recordUntilStopped(Source& source, int maxChunks, std::uint32_t chunk = 2048) {
        int chunks = 0;
        while (recorder->isRecording() && chunks < maxChunks) {
            recorder->write(source.chunk(chunk), chunk);
            ++chunks;
            // Chunks come far faster than in real time: give the writer the time it would have had.
            for (int wait = 0; wait < 30000 && recorder->queuedFrames() > 0; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        settle();
        return chunks;
    }
};

TEST_P(RecorderTest, FrameLimitComesFromFreeSpace) {
    struct Case {
        std::uint64_t freeBytes;
        std::uint64_t limit; // 0: too little, an error
    };
    const Case cases[] = {{33 * kMiB, 131072}, {32 * kMiB, 0}, {32 * kMiB + 7, 0},
                          {32 * kMiB + 8, 1},  {0, 0},         {1024 * 1024 * kMiB, 317520000}};
    for (const Case& c : cases) {
        freeBytes = c.freeBytes;
        make();
        EXPECT_EQ(recorder->frameCap(), 317520000u);
        recorder->start();
        EXPECT_EQ(recorder->isRecording(), c.limit != 0) << c.freeBytes;
        if (c.limit != 0) {
            EXPECT_EQ(recorder->frameLimit(), c.limit) << c.freeBytes;
        } else {
            const auto got = results();
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back().event, "VSKRecordAudioEventNameError");
            EXPECT_EQ(got.back().errorCode, 100);
            EXPECT_EQ(got.back().errorText, "Disk is full.");
            EXPECT_TRUE(files().empty());
        }
        recorder.reset();
    }
}

TEST_P(RecorderTest, TakeEndsAtTheFirstWriteAfterTheLimitAndIsA16BitStereoWave) {
    freeBytes = 33 * kMiB; // limit 131,072 frames
    make();
    recorder->start();
    ASSERT_TRUE(recorder->isRecording());
    Source source;
    const int chunks = recordUntilStopped(source, 100);
    // 64 chunks reach the limit, the 65th passes it, the 66th closes the file.
    EXPECT_EQ(chunks, 66);
    const auto got = results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, "VSKRecordAudioEventNameFileCreated");
    EXPECT_EQ(got[0].file, recorder->fileURL());
    EXPECT_EQ(got[0].file.parent_path(), home / "tmp");
    EXPECT_EQ(got[0].file.extension(), ".wav");
    EXPECT_EQ(got[0].file.stem().string().size(), 36u); // a UUID

    const WaveContents wave = readWave(got[0].file);
    ASSERT_TRUE(wave.readable);
    EXPECT_EQ(wave.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.sampleRate, 44100);
    ASSERT_EQ(wave.frames.size(), 65u * 2048u * 2u);
    expectSourceFrames(wave, 97);
    EXPECT_EQ(recorder->elapsedMilliseconds(), 0u); // counters reset with the close
}

TEST_P(RecorderTest, StopBeforeTheFirstChunkLeavesNoFileAndNoNotification) {
    make();
    recorder->start();
    ASSERT_TRUE(recorder->isRecording());
    recorder->requestStop();
    Source source;
    recorder->write(source.chunk(512), 512);
    EXPECT_FALSE(recorder->isRecording());
    settle();
    EXPECT_FALSE(recorder->hasOpenFile());
    EXPECT_TRUE(results().empty());
    EXPECT_TRUE(files().empty());
}

TEST_P(RecorderTest, ElapsedTimeCountsOfferedFrames) {
    make();
    recorder->start();
    Source source;
    for (int i = 0; i < 43; ++i) {
        recorder->write(source.chunk(2048), 2048);
    }
    recorder->write(source.chunk(136), 136); // 88,200 frames in all
    EXPECT_EQ(recorder->elapsedMilliseconds(), 2000u);
}

TEST_P(RecorderTest, FailedWriteStopsWithDiskFullAndKeepsWhatWasWritten) {
    writerFactory = [] { return std::make_unique<FailingWriter>(10 * 1024); };
    make();
    recorder->start();
    Source source;
    recordUntilStopped(source, 1000, 1024);
    EXPECT_FALSE(recorder->isRecording());
    const auto got = results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, "VSKRecordAudioEventNameError");
    EXPECT_EQ(got[0].errorCode, 100);
    EXPECT_EQ(got[0].errorText, "Disk is full.");
    const WaveContents wave = readWave(recorder->fileURL());
    ASSERT_TRUE(wave.readable);
    ASSERT_EQ(wave.frames.size(), 10u * 1024u * 2u);
    expectSourceFrames(wave, 31);
    // A new take starts afresh.
    writerFactory = nullptr;
    recorder->start();
    EXPECT_TRUE(recorder->isRecording());
}

TEST_P(RecorderTest, FullVolumeStopsWithDiskFullAndKeepsAReadableFile) {
    const fs::path volume = home / "volume";
    fs::create_directories(volume);
    // A small tmpfs of its own: the test needs the right to mount (root, or a user namespace).
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); the failing-writer test covers a failed write";
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{volume};
    ScopedEnvironment onVolume("ORVANE_TMPDIR", volume.string());
    make();
    recorder->start();
    ASSERT_TRUE(recorder->isRecording());
    Source source;
    recordUntilStopped(source, 1000, 1024);
    EXPECT_FALSE(recorder->isRecording());
    const auto got = results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].errorText, "Disk is full.");
    const WaveContents wave = readWave(recorder->fileURL());
    ASSERT_TRUE(wave.readable);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_GT(wave.frames.size(), 0u);
    EXPECT_LE(wave.frames.size() / 2, 256u * 1024u / 4u);
    expectSourceFrames(wave, 31);
}

TEST_P(RecorderTest, FailedCreationIsReported) {
    ScopedEnvironment missing("ORVANE_TMPDIR", (home / "no" / "such" / "folder").string());
    make();
    recorder->start();
    EXPECT_FALSE(recorder->isRecording());
    const auto got = results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, "VSKRecordAudioEventNameError");
    EXPECT_EQ(got[0].errorCode, 101);
}

TEST_P(RecorderTest, FreeSpaceIsMeasuredAtEachStart) {
    make();
    recorder->start();
    Source source;
    recorder->write(source.chunk(256), 256);
    recorder->requestStop();
    recorder->write(source.chunk(256), 256);
    settle();
    ASSERT_EQ(results().size(), 1u);
    freeBytes = 32 * kMiB; // the volume filled up meanwhile
    recorder->start();
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_EQ(results().size(), 2u);
    EXPECT_EQ(results()[1].errorText, "Disk is full.");
}

// Between takes the writer has nothing to do (it sleeps): each take is still written whole.
TEST_P(RecorderTest, TakesAfterIdleSpellsAreWrittenWhole) {
    make();
    Source source;
    for (int take = 0; take < 3; ++take) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        recorder->start();
        ASSERT_TRUE(recorder->isRecording()) << take;
        for (int i = 0; i < 4; ++i) {
            recorder->write(source.chunk(1024), 1024);
        }
        for (int wait = 0; wait < 30000 && recorder->queuedFrames() > 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        recorder->requestStop();
        recorder->write(source.chunk(1024), 1024);
        settle();
        for (int wait = 0; wait < 30000 && recorder->hasOpenFile(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(recorder->hasOpenFile()) << take;
    }
    const auto got = results();
    ASSERT_EQ(got.size(), 3u);
    for (const Outcome& outcome : got) {
        EXPECT_EQ(outcome.event, "VSKRecordAudioEventNameFileCreated");
        const WaveContents wave = readWave(outcome.file);
        ASSERT_TRUE(wave.readable);
        EXPECT_EQ(wave.frames.size(), 4u * 1024u * 2u);
    }
}

TEST_P(RecorderTest, DestructionClosesAnOpenFile) {
    make();
    recorder->start();
    Source source;
    for (int i = 0; i < 5; ++i) {
        recorder->write(source.chunk(1000), 1000);
    }
    const fs::path file = recorder->fileURL();
    recorder.reset();
    const WaveContents wave = readWave(file);
    ASSERT_TRUE(wave.readable);
    EXPECT_EQ(wave.frames.size(), 5000u * 2u);
}

std::vector<char> takeBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t takeLe32At(const std::vector<char>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return v;
}

// A take cut short as by a crash: the writer thread brings the header up to date while the take runs (no
// close needed for a reader to see the frames), and the file as it lay on the disk, with its header
// zeroed and half a frame at its end, is mended to every frame written.
TEST(RecorderCrash, TheHeaderFollowsARunningTakeAndALeftOverFileIsMendedWhole) {
    TemporaryDirectory home;
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    AudioRecorder::Options options;
    options.freeSpace = [] { return std::uint64_t(1) << 36; };
    options.center = &center;
    options.takeFolder = home.path();
    AudioRecorder recorder(kRecorderRate, true, options);
    recorder.start();
    ASSERT_TRUE(recorder.isRecording());
    Source source;
    for (int i = 0; i < 40; ++i)
        recorder.write(source.chunk(2048), 2048);
    const std::uint64_t written = 40 * 2048;
    const fs::path take = recorder.fileURL();
    // Still recording: the header's sizes come to tell every frame (a 44-byte header: RIFF size at byte
    // 4, data size at byte 40), and a reader sees them.
    bool seen = false;
    for (int i = 0; i < 6000 && !seen; ++i) {
        const std::vector<char> now = takeBytes(take);
        seen = now.size() == 44 + written * 4 && takeLe32At(now, 40) == written * 4 &&
               takeLe32At(now, 4) == 36 + written * 4;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(seen) << "the header of the running take never told its frames";
    ASSERT_TRUE(recorder.isRecording());
    EXPECT_EQ(readWave(take).frames.size(), written * 2);

    // The bytes on the disk now, as a kill would leave them, with the sizes as a writer that never
    // updated them leaves them (0) and a last frame only half written.
    std::vector<char> bytes = takeBytes(take);
    ASSERT_EQ(bytes.size(), 44 + written * 4);
    for (std::size_t at : {std::size_t(4), std::size_t(40)})
        std::fill_n(bytes.begin() + std::ptrdiff_t(at), 4, 0);
    bytes.insert(bytes.end(), {'\x01', '\x02'});
    const fs::path crashed = home / "crashed.wav";
    std::ofstream(crashed, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::string error;
    EXPECT_EQ(AudioRecorderFileWriter::mendTake(crashed, error), std::optional<std::uint64_t>(written))
        << error;
    EXPECT_EQ(fs::file_size(crashed), 44 + written * 4);
    const WaveContents wave = readWave(crashed);
    ASSERT_TRUE(wave.readable);
    ASSERT_EQ(wave.frames.size(), written * 2);
    expectSourceFrames(wave, 97);
    // A closed take is taken as it is.
    recorder.requestStop();
    recorder.write(source.chunk(16), 16);
    for (int i = 0; i < 6000 && recorder.hasOpenFile(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<char> closed = takeBytes(take);
    EXPECT_EQ(AudioRecorderFileWriter::mendTake(take, error), std::optional<std::uint64_t>(written)) << error;
    EXPECT_EQ(takeBytes(take), closed);
}

// Files that are no take of the recorder, or none the app can play, are refused with a reason and left
// as they were.
TEST(RecorderCrash, MendingRefusesWhatIsNoTakeAndLeavesItAlone) {
    TemporaryDirectory home;
    auto header = [](std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                     std::uint32_t formatBytes = 16, std::uint32_t rate = 44100) {
        std::vector<char> b;
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b.push_back(char(v >> (8 * i)));
        };
        auto put16 = [&](std::uint16_t v) {
            for (int i = 0; i < 2; ++i)
                b.push_back(char(v >> (8 * i)));
        };
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        put32(0);
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(formatBytes);
        put16(tag);
        put16(channels);
        put32(rate);
        put32(rate * channels * bits / 8);
        put16(std::uint16_t(channels * bits / 8));
        put16(bits);
        b.resize(b.size() + (formatBytes > 16 ? formatBytes - 16 : 0), 0);
        b.insert(b.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
        b.resize(b.size() + 400, 0);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<char> shortFormat = header(1, 2, 16);
    shortFormat[16] = 8; // the format chunk says 8 bytes
    std::vector<char> noData = header(1, 2, 16);
    noData[36] = 'j'; // "jata": an unknown chunk whose size runs past the file
    noData[40] = char(0xFF), noData[41] = char(0xFF), noData[42] = char(0xFF), noData[43] = char(0x7F);
    std::vector<char> dataFirst = {'R', 'I', 'F', 'F', 0,   0,   0, 0, 'W', 'A',
                                   'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0,   0};
    dataFirst.resize(200, 0);
    // A chunk whose id is no text before the data: libsndfile stops there and finds no data.
    std::vector<char> oddChunk = header(1, 2, 16);
    oddChunk.insert(oddChunk.begin() + 36, {'%', 0, 0, 0, 0, 0, 0, 0});
    // Extensible: the extension's size (22), the valid bits, the channel mask, then the sub-format.
    auto extensible = [&](std::uint8_t kind) {
        std::vector<char> b = header(0xFFFE, 2, 16, 40);
        const char extension[24] = {22,         0, 16, 0,          3, 0,    0,          0,
                                    char(kind), 0, 0,  0,          0, 0,    0x10,       0,
                                    char(0x80), 0, 0,  char(0xAA), 0, 0x38, char(0x9B), 0x71};
        std::copy(std::begin(extension), std::end(extension), b.begin() + 36);
        return b;
    };
    // What the mend does take: other rates than the engine's, an extensible header naming PCM.
    for (const auto& [what, bytes] :
         {std::pair{"48 kHz", header(1, 2, 16, 16, 48000)}, std::pair{"extensible PCM", extensible(1)}}) {
        SCOPED_TRACE(what);
        const fs::path file = home / "good.wav";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
        std::string error;
        EXPECT_EQ(AudioRecorderFileWriter::mendTake(file, error), std::optional<std::uint64_t>(100)) << error;
        EXPECT_TRUE(readWave(file).readable);
    }
    const Case cases[] = {
        {"empty", {}},
        {"not RIFF", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"mono", header(1, 1, 16)},
        {"24-bit", header(1, 2, 24)},
        {"float", header(3, 2, 16)},
        {"short format chunk", shortFormat},
        {"no data chunk", noData},
        {"data before format", dataFirst},
        {"rate 0", header(1, 2, 16, 16, 0)},
        {"rate 2147483647", header(1, 2, 16, 16, 2147483647u)},
        {"extensible float", extensible(3)},
        {"extensible without its sub-format", header(0xFFFE, 2, 16)},
        {"a chunk the players stop at", oddChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = home / "take.wav";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(c.bytes.data(), std::streamsize(c.bytes.size()));
        std::string error;
        EXPECT_FALSE(AudioRecorderFileWriter::mendTake(file, error).has_value());
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(takeBytes(file), c.bytes);
    }
    // A link is not followed.
    const fs::path real = home / "real.wav";
    std::ofstream(real, std::ios::binary)
        .write(header(1, 2, 16).data(), std::streamsize(header(1, 2, 16).size()));
    fs::create_symlink(real, home / "link.wav");
    std::string error;
    EXPECT_FALSE(AudioRecorderFileWriter::mendTake(home / "link.wav", error).has_value());
    EXPECT_EQ(takeBytes(real), header(1, 2, 16));
}

// A take that is a hard link to a file elsewhere is mended as a copy of its own: the other file keeps its
// bytes, and the take is whole.
TEST(RecorderCrash, AHardLinkedTakeIsMendedAsACopyAndTheFileElsewhereStaysAsItWas) {
    TemporaryDirectory home;
    // A take as a kill leaves it (sizes 0), 16-bit stereo at 44.1 kHz, with 250 frames and a byte more.
    std::vector<char> bytes;
    auto put = [&](std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(char(v >> (8 * i)));
    };
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(176400, 4), put(4, 2), put(16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
    for (int i = 0; i < 1001; ++i)
        bytes.push_back(char(i));
    const fs::path outside = home / "outside.wav";
    std::ofstream(outside, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    fs::create_directories(home / "takes");
    const fs::path take = home / "takes" / "take.wav";
    fs::create_hard_link(outside, take);
    std::string error;
    EXPECT_EQ(AudioRecorderFileWriter::mendTake(take, error), std::optional<std::uint64_t>(250)) << error;
    EXPECT_EQ(takeBytes(outside), bytes) << "the file elsewhere is unchanged";
    EXPECT_EQ(fs::hard_link_count(take), 1u);
    EXPECT_EQ(fs::hard_link_count(outside), 1u);
    const WaveContents wave = readWave(take);
    ASSERT_TRUE(wave.readable);
    EXPECT_EQ(wave.frames.size(), 500u);
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "takes"), fs::directory_iterator()), 1)
        << "no copy is left beside the take";
}

// The take folders of runs that ended are adopted by the next; a folder whose lock a running instance
// holds is left alone, and a new take goes into this process's folder under the Library.
TEST(RecorderCrash, LeftOverTakeFoldersAreAdoptedButNotThoseOfARunningInstance) {
    TemporaryDirectory home;
    ScopedEnvironment library{"ORVANE_LIBRARY_DIR", (home / "Library").string()};
    const fs::path root = RecordingTakeFolder::root();
    EXPECT_EQ(root, home / "Library" / "Takes");
    fs::create_directories(root / "ended");
    fs::create_directories(root / "running");
    std::ofstream(root / "ended" / "A.wav") << "take";
    std::ofstream(root / "ended" / RecordingTakeFolder::kLockFileName);
    std::ofstream(root / "running" / "B.wav") << "take";
    const int held = ::open((root / "running" / RecordingTakeFolder::kLockFileName).c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const std::vector<fs::path> adopted = RecordingTakeFolder::adoptLeftOvers();
    const fs::path own = RecordingTakeFolder::own();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.parent_path(), root);
    ASSERT_EQ(adopted, std::vector<fs::path>{own / "A.wav"});
    EXPECT_FALSE(fs::exists(root / "ended"));
    EXPECT_TRUE(fs::exists(root / "running" / "B.wav"));
    ::close(held);

    // With the lock let go, the other folder is one that ended too.
    EXPECT_EQ(RecordingTakeFolder::adoptLeftOvers().size(), 2u);
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    AudioRecorder::Options options;
    options.freeSpace = [] { return std::uint64_t(1) << 36; };
    options.center = &center;
    AudioRecorder recorder(kRecorderRate, false, options);
    recorder.start();
    EXPECT_EQ(recorder.fileURL().parent_path(), own);
}

// Adopting the folders of two runs that ended: takes of one name are both kept, a take the check refuses
// and a file that is no take stay in their folder (which stays), the take editor's scratch and the lock
// go with a folder that holds nothing else, and a take without a frame is deleted as the check says.
TEST(RecorderCrash, AdoptionKeepsTakesOfOneNameAndDeletesNothingButTakesItIsToldTo) {
    TemporaryDirectory home;
    ScopedEnvironment library{"ORVANE_LIBRARY_DIR", (home / "Library").string()};
    const fs::path root = RecordingTakeFolder::root();
    for (const char* run : {"first", "second"}) {
        fs::create_directories(root / run);
        std::ofstream(root / run / RecordingTakeFolder::kLockFileName);
        std::ofstream(root / run / "Take.wav") << "take of the " << run << " run";
    }
    std::ofstream(root / "first" / "readme.txt") << "notes";
    std::ofstream(root / "first" / "refused.wav") << "no take";
    std::ofstream(root / "second" / "empty.wav");
    fs::create_directories(root / "second" / (std::string(RecordingTakeFolder::kScratchPrefix) + "abc123"));
    std::ofstream(root / "second" / (std::string(RecordingTakeFolder::kScratchPrefix) + "abc123") / "t.wav");

    std::vector<std::string> checked;
    std::vector<fs::path> leftBehind;
    const auto adopted = RecordingTakeFolder::adoptLeftOvers(
        [&](const fs::path& take) {
            checked.push_back(take.filename().string());
            if (take.filename() == "refused.wav")
                return RecordingTakeFolder::LeftOver::Leave;
            if (take.filename() == "empty.wav")
                return RecordingTakeFolder::LeftOver::Delete;
            return RecordingTakeFolder::LeftOver::Adopt;
        },
        &leftBehind);
    EXPECT_EQ(checked.size(), 4u);
    std::vector<std::string> contents;
    for (const fs::path& take : adopted) {
        EXPECT_EQ(take.parent_path(), RecordingTakeFolder::own());
        std::ifstream in(take);
        contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"take of the first run", "take of the second run"}));
    EXPECT_EQ(std::set<fs::path>(leftBehind.begin(), leftBehind.end()),
              (std::set<fs::path>{root / "first" / "readme.txt", root / "first" / "refused.wav"}));
    EXPECT_TRUE(fs::exists(root / "first" / "readme.txt"));
    EXPECT_TRUE(fs::exists(root / "first" / "refused.wav"));
    EXPECT_FALSE(fs::exists(root / "second")) << "a folder of takes and scratch only goes";
    // The folder left is no running instance's: the next start goes through it again, and it stays.
    leftBehind.clear();
    EXPECT_EQ(RecordingTakeFolder::adoptLeftOvers({}, &leftBehind).size(), 3u);
    EXPECT_EQ(leftBehind, std::vector<fs::path>{root / "first" / "readme.txt"});
}

INSTANTIATE_TEST_SUITE_P(Writers, RecorderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WriterThread" : "Synchronous";
                         });

} // namespace
