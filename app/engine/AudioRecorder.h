// Records the app's output into a temporary 16-bit stereo WAVE file. The main thread starts and stops a
// recording; the audio thread hands every rendered chunk to write(), which only copies it into a
// preallocated ring; a writer thread of the recorder puts the frames into the file, brings its header up
// to date about every second (so a crash loses little of the take), closes it and posts the outcome as
// the notification VSKRecordAudio (FileCreated with the file's path, or Error).
#pragma once

#include "app/engine/AudioRecorderFileWriter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::platform::foundation {
class NotificationCenter;
}

namespace vesk::morv {

// The notification and its user-info keys and values. The FileCreated object is a std::filesystem::path;
// the Error object an orvane::platform::foundation::PlatformError whose message is the error's
// description.
inline constexpr const char* VSKRecordAudio = "VSKRecordAudio";
inline constexpr const char* VSKRecordAudioEventName = "VSKRecordAudioEventName";
inline constexpr const char* VSKRecordAudioEventNameFileCreated = "VSKRecordAudioEventNameFileCreated";
inline constexpr const char* VSKRecordAudioEventNameError = "VSKRecordAudioEventNameError";
inline constexpr const char* VSKRecordAudioEventObject = "VSKRecordAudioEventObject";
inline constexpr const char* VSKRecordAudioError = "VSKRecordAudioError";
inline constexpr long kRecordAudioErrorDiskFull = 100;
inline constexpr const char* kRecordAudioDiskFullDescription = "Disk is full.";
inline constexpr long kRecordAudioErrorCannotCreate = 101;
inline constexpr const char* kRecordAudioCannotCreateDescription = "The recording file could not be created.";

class AudioRecorder {
public:
    using FreeSpaceProbe = std::function<std::uint64_t()>;
    using WriterFactory = std::function<std::unique_ptr<AudioRecorderFileWriter>()>;

    // Space kept free on the volume, and bytes counted per frame when the limit is worked out.
    static constexpr std::uint64_t kReservedBytes = 32u * 1024u * 1024u;
    static constexpr std::uint64_t kBytesPerFrameForLimit = 8;
    static constexpr double kMaxSeconds = 7200.0;
    // Frames the ring between the audio thread and the writer holds (about 3 s at 44.1 kHz).
    static constexpr std::size_t kRingFrames = 1u << 17;
    // How often the writer brings the file's header up to date and pushes it to the disk.
    static constexpr std::chrono::milliseconds kFlushPeriod{1000};

    struct Options {
        FreeSpaceProbe freeSpace; // default: availableDiskBytes
        WriterFactory makeWriter; // default: AudioRecorderFileWriter::makeWave
        orvane::platform::foundation::NotificationCenter* center = nullptr; // default: the default center
        std::filesystem::path takeFolder{}; // default: this process's RecordingTakeFolder
    };

    AudioRecorder(float sampleRate, bool asynchronous);
    AudioRecorder(float sampleRate, bool asynchronous, Options options);
    // Requests a stop and closes an open file (a recording in progress is kept as a readable file).
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Free bytes of the volume holding the Documents folder (0 when unknown).
    static std::uint64_t availableDiskBytes();

    // Main thread.
    void start();
    void requestStop();
    bool isRecording() const { return recording_.load(std::memory_order_acquire); }
    std::uint32_t elapsedMilliseconds() const;
    std::uint64_t frameCap() const { return frameCap_; }
    std::uint64_t frameLimit() const { return frameLimit_.load(std::memory_order_relaxed); }
    // The latest recording file (empty before the first).
    std::filesystem::path fileURL() const;
    // True while a file is open (from start until the writer has closed it).
    bool hasOpenFile() const;
    // Frames handed to write() that the writer has not yet taken from the ring.
    std::size_t queuedFrames() const {
        return static_cast<std::size_t>(ringWrite_.load(std::memory_order_acquire) -
                                        ringRead_.load(std::memory_order_acquire));
    }

    // Audio thread: the output channels (left, right) of one rendered chunk.
    void write(float* const* channels, std::uint32_t frames);

private:
    void writerLoop_();
    // Moves ring frames into the file and ends the recording when asked or when a write failed.
    void service_();
    void finish_();
    void fail_();
    void postFileCreated_(const std::filesystem::path& path);
    void postError_(long code, const char* description);

    const float sampleRate_;
    const bool asynchronous_;
    const std::uint64_t frameCap_;
    FreeSpaceProbe freeSpace_;
    WriterFactory makeWriter_;
    orvane::platform::foundation::NotificationCenter& center_;
    const std::filesystem::path takeFolder_;

    // Shared between the threads.
    std::atomic<std::uint64_t> frameLimit_;
    std::atomic<std::uint64_t> framesWritten_{0};
    std::atomic<std::uint64_t> framesOffered_{0};
    std::atomic<bool> recording_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> closeRequested_{false}; // the audio thread saw the stop: close after the ring
    std::atomic<bool> failed_{false};         // a chunk could not be written
    std::vector<float> ring_;                 // kRingFrames interleaved stereo frames
    std::atomic<std::uint64_t> ringWrite_{0}; // frames ever pushed (audio thread)
    std::atomic<std::uint64_t> ringRead_{0};  // frames ever taken (writer)

    // The file, owned by whoever services the ring (the writer thread, or write() when synchronous).
    mutable std::mutex fileMutex_;
    std::unique_ptr<AudioRecorderFileWriter> file_;
    std::filesystem::path fileURL_;
    std::chrono::steady_clock::time_point lastFlush_;

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::atomic<bool> fileOpen_{false}; // a take's file is open: the writer serves it
    std::thread writer_;
};

} // namespace vesk::morv
