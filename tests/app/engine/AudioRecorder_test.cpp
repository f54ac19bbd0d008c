// The recorder: the frame limit from the free space measured at each start, the 16-bit stereo WAVE file
// read back with libsndfile, the stop at the next write, and a failed write that ends the take with
// "Disk is full." while the frames written so far stay a readable file. Both the synchronous writer and
// the writer thread are checked.
#include "app/engine/AudioRecorder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformError.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cmath>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::PlatformError;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using vesk::morv::AudioRecorder;
using vesk::morv::AudioRecorderFileWriter;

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
    const Case cases[] = {{33 * kMiB, 131072},
                          {32 * kMiB, 0},
                          {32 * kMiB + 7, 0},
                          {32 * kMiB + 8, 1},
                          {0, 0},
                          {1024 * 1024 * kMiB, 317520000}};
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

INSTANTIATE_TEST_SUITE_P(Writers, RecorderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WriterThread" : "Synchronous";
                         });

} // namespace
