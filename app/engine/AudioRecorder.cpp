/*
 * Records stereo blocks to a file through a ring buffer. start() opens the file, write() copies
 * each block into the ring, and service_() moves the ring's content to the file, either on a
 * writer thread or, when not asynchronous, inside write(). A take ends in two steps: a stop
 * request is picked up by the next write(), which asks for the close, and the next service_()
 * drains the ring, closes the file and posts the result. fileMutex_ guards the file and its path,
 * while the audio side and the writer share only atomics and the ring.
 */
#include "app/engine/AudioRecorder.h"

#include "app/engine/RecordingTakeFolder.h"
#include "core/macro/ProgramUuid.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PlatformError.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vesk::morv {

namespace {

using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::Paths;
using orvane::platform::foundation::PlatformError;

// The pause between two drains while a file is open; the ring has to hold at least what arrives in
// that time plus the time of a disk write.
constexpr auto kWriterPeriod = std::chrono::milliseconds(5);
constexpr const char* kFileExtension = ".wav";
constexpr const char* kWriterThreadName = "Orvane recorder";

} // namespace

AudioRecorder::AudioRecorder(float sampleRate, bool asynchronous)
    : AudioRecorder(sampleRate, asynchronous, {}) {}

// Options left empty fall back to the real disk probe, the WAVE writer and the default
// notification center. frameLimit_ starts from frameCap_, so frameCap_ has to be declared before
// it. The ring holds two floats per frame, left then right.
AudioRecorder::AudioRecorder(float sampleRate, bool asynchronous, Options options)
    : sampleRate_(sampleRate), asynchronous_(asynchronous),
      frameCap_(static_cast<std::uint64_t>(std::trunc(static_cast<double>(sampleRate) * kMaxSeconds))),
      freeSpace_(options.freeSpace ? std::move(options.freeSpace) : FreeSpaceProbe(&availableDiskBytes)),
      makeWriter_(options.makeWriter ? std::move(options.makeWriter)
                                     : WriterFactory(&AudioRecorderFileWriter::makeWave)),
      center_(options.center != nullptr ? *options.center : NotificationCenter::defaultCenter()),
      takeFolder_(std::move(options.takeFolder)), frameLimit_(frameCap_), ring_(kRingFrames * 2, 0.0f) {
    // Started in the body, when all members are built, because the loop uses them at once.
    if (asynchronous_) {
        writer_ = std::thread([this] { writerLoop_(); });
    }
}

AudioRecorder::~AudioRecorder() {
    stopRequested_.store(true, std::memory_order_release);
    if (writer_.joinable()) {
        {
            // quit_ changes under the mutex, so the writer cannot test it, miss the change and
            // then sleep through the notification.
            std::lock_guard lock(wakeMutex_);
            quit_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
    // No render will come to close the file: close it here, so what was recorded stays readable.
    if (hasOpenFile()) {
        // The writer has been joined, so this thread may drain the ring itself. service_() writes
        // the frames still queued, then sees closeRequested_ and finishes the take with its usual
        // notice.
        recording_.store(false, std::memory_order_release);
        closeRequested_.store(true, std::memory_order_release);
        service_();
    }
}

// Returns 0 when the volume cannot be queried, which start() treats as a full disk.
std::uint64_t AudioRecorder::availableDiskBytes() {
    std::filesystem::path folder = Paths::documentsDirectory();
    std::error_code ignored;
    // statvfs needs an existing path, and the documents folder may not be there yet, so this
    // climbs to the nearest parent that is. The root is its own parent, which ends the loop.
    while (!folder.empty() && !std::filesystem::exists(folder, ignored) && folder != folder.parent_path()) {
        folder = folder.parent_path();
    }
    struct statvfs stats {};
    if (folder.empty() || ::statvfs(folder.c_str(), &stats) != 0) {
        return 0;
    }
    // Blocks open to ordinary users times the fragment size, both widened first so that the
    // product is computed in 64 bits.
    return static_cast<std::uint64_t>(stats.f_bavail) * static_cast<std::uint64_t>(stats.f_frsize);
}

// Holds fileMutex_ to the end, so service_() cannot touch the new file until all the counters are
// reset. On failure it posts an error and leaves no take open.
void AudioRecorder::start() {
    std::lock_guard lock(fileMutex_);
    if (recording_.load(std::memory_order_acquire) || file_ != nullptr) {
        return; // under way, or the last take is still being closed
    }
    // Free space is measured at every start: other files may have filled the volume since the last one.
    const std::uint64_t freeBytes = freeSpace_();
    // The most frames this take may hold. The comparison comes first because the unsigned
    // subtraction would wrap around with less than the reserve free. Exactly kReservedBytes free
    // gives 0, as does a surplus smaller than one frame.
    const std::uint64_t limit =
        freeBytes > kReservedBytes
            ? std::min(frameCap_, (freeBytes - kReservedBytes) / kBytesPerFrameForLimit)
            : 0;
    if (limit == 0) {
        postError_(kRecordAudioErrorDiskFull, kRecordAudioDiskFullDescription);
        return;
    }
    const std::filesystem::path folder = takeFolder_.empty() ? RecordingTakeFolder::own() : takeFolder_;
    // A fresh UUID per take keeps one recording from overwriting another.
    const std::filesystem::path path = folder / (ProgramUuid::generateText() + kFileExtension);
    std::unique_ptr<AudioRecorderFileWriter> file = makeWriter_();
    // The empty folder is tested first, so create() is never called with a bare file name.
    if (folder.empty() || file == nullptr || !file->create(path, sampleRate_)) {
        postError_(kRecordAudioErrorCannotCreate, kRecordAudioCannotCreateDescription);
        return;
    }
    file_ = std::move(file);
    fileURL_ = path;
    lastFlush_ = std::chrono::steady_clock::now();
    // The writer sleeps while no file is open: it wakes for this one.
    fileOpen_.store(true, std::memory_order_release);
    { std::lock_guard wakeLock(wakeMutex_); }
    // The brief lock above makes sure the writer has either seen fileOpen_ or is already waiting;
    // without it this notification could fall between its test and its sleep.
    wake_.notify_all();
    frameLimit_.store(limit, std::memory_order_relaxed);
    framesWritten_.store(0, std::memory_order_relaxed);
    framesOffered_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    closeRequested_.store(false, std::memory_order_relaxed);
    stopRequested_.store(false, std::memory_order_relaxed);
    // Skips whatever an earlier take left in the ring, so that it does not open the new file.
    ringRead_.store(ringWrite_.load(std::memory_order_acquire), std::memory_order_release);
    // Set last, with release: a write() that sees true also sees all the resets above.
    recording_.store(true, std::memory_order_release);
}

// Only sets a flag. The next write() ends the take and drops its own block; start() clears the
// flag, so a request made before a take does not affect it.
void AudioRecorder::requestStop() {
    stopRequested_.store(true, std::memory_order_release);
}

// Counts the frames offered, including a block refused by a full ring: 22050 frames at 44100 Hz
// give 500 ms. Back to 0 once the take is closed.
std::uint32_t AudioRecorder::elapsedMilliseconds() const {
    const double frames = static_cast<double>(framesOffered_.load(std::memory_order_relaxed));
    return static_cast<std::uint32_t>(std::trunc(frames / sampleRate_ * 1000.0));
}

std::filesystem::path AudioRecorder::fileURL() const {
    std::lock_guard lock(fileMutex_);
    return fileURL_;
}

bool AudioRecorder::hasOpenFile() const {
    std::lock_guard lock(fileMutex_);
    return file_ != nullptr;
}

// In asynchronous mode this takes no lock and does no file work. Calls must not overlap, since
// ringWrite_ is loaded here and stored back further down.
void AudioRecorder::write(float* const* channels, std::uint32_t frames) {
    if (!recording_.load(std::memory_order_acquire)) {
        return;
    }
    // Handled before the block is checked, so a call without audio still ends the take. The thread
    // that fills the ring is also the one that asks for the close, so no frame can follow the
    // request.
    if (stopRequested_.load(std::memory_order_acquire)) {
        recording_.store(false, std::memory_order_release);
        closeRequested_.store(true, std::memory_order_release);
        if (!asynchronous_) {
            service_();
        }
        return;
    }
    if (frames == 0 || channels == nullptr || channels[0] == nullptr || channels[1] == nullptr) {
        return;
    }
    framesOffered_.fetch_add(frames, std::memory_order_relaxed);
    const std::uint64_t written = ringWrite_.load(std::memory_order_relaxed);
    const std::uint64_t queued = written - ringRead_.load(std::memory_order_acquire);
    // A block goes in whole or not at all: with room for 100 frames, 100 fit and 101 end the take.
    if (kRingFrames - queued < frames) {
        // The disk has not kept up for seconds: end the take as a failed write.
        failed_.store(true, std::memory_order_release);
        recording_.store(false, std::memory_order_release);
        if (!asynchronous_) {
            service_();
        }
        return;
    }
    const float* left = channels[0];
    const float* right = channels[1];
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Positions count up without wrapping and are reduced only here: frame kRingFrames + 3
        // lands in slots 6 and 7.
        const std::size_t slot = static_cast<std::size_t>((written + i) % kRingFrames) * 2;
        ring_[slot] = left[i];
        ring_[slot + 1] = right[i];
    }
    // The release store publishes the samples copied above; storing it earlier would let the
    // writer read slots not yet filled.
    ringWrite_.store(written + frames, std::memory_order_release);
    if (!asynchronous_) {
        service_();
        if (!recording_.load(std::memory_order_acquire)) {
            return; // the write failed: the chunk is not counted
        }
    }
    // The block that passes the limit is kept and the next call ends the take. With a limit of
    // 1000 and blocks of 512, the second brings the total to 1024, so the file gets 1024 frames.
    const std::uint64_t total = framesWritten_.fetch_add(frames, std::memory_order_relaxed) + frames;
    if (total > frameLimit_.load(std::memory_order_relaxed)) {
        stopRequested_.store(true, std::memory_order_release);
    }
}

void AudioRecorder::writerLoop_() {
    orvane::platform::dispatch::ThreadName::setCurrent(kWriterThreadName);
    std::unique_lock lock(wakeMutex_);
    while (!quit_) {
        // With no file open there is nothing to write: sleep until a take starts.
        if (!fileOpen_.load(std::memory_order_acquire)) {
            wake_.wait(lock, [this] { return quit_ || fileOpen_.load(std::memory_order_acquire); });
            if (quit_)
                break;
        }
        // Only quit_ cuts this wait short, so a new take is first drained one period after the
        // wake-up.
        wake_.wait_for(lock, kWriterPeriod, [this] { return quit_; });
        // Released during the disk work. start() takes wakeMutex_ while holding fileMutex_, so
        // holding it here while service_() waits for fileMutex_ could deadlock the two threads.
        lock.unlock();
        service_();
        lock.lock();
    }
}

void AudioRecorder::service_() {
    std::lock_guard lock(fileMutex_);
    if (file_ == nullptr) {
        return;
    }
    // Seen before the ring is read: every frame pushed before the stop is then in the ring.
    const bool closing = closeRequested_.load(std::memory_order_acquire);
    std::uint64_t read = ringRead_.load(std::memory_order_relaxed);
    const std::uint64_t end = ringWrite_.load(std::memory_order_acquire);
    while (read < end && !failed_.load(std::memory_order_acquire)) {
        const std::size_t offset = static_cast<std::size_t>(read % kRingFrames);
        // Each pass writes one unbroken run up to the ring's end. In a ring of 8 frames, read 6
        // and end 11 give 2 frames from position 6, then 3 from position 0.
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - read, kRingFrames - offset));
        if (!file_->write(&ring_[offset * 2], count)) {
            failed_.store(true, std::memory_order_release);
            break;
        }
        read += count;
        // Moved only after the file has the samples, because this frees their slots for write() to
        // fill again.
        ringRead_.store(read, std::memory_order_release);
    }
    // A failure goes before a close request, so a take that lost frames is reported as an error
    // and not as a finished file.
    if (failed_.load(std::memory_order_acquire)) {
        fail_();
    } else if (closing) {
        finish_();
    } else if (const auto now = std::chrono::steady_clock::now(); now - lastFlush_ >= kFlushPeriod) {
        // A header that failed to reach the disk is tried again next period; the frames are in the file.
        file_->flush();
        lastFlush_ = now;
    }
}

// Called by service_() with fileMutex_ held, once the ring is drained. A failed close is reported
// as a full disk and the file is kept; a take without frames is deleted and posts nothing.
void AudioRecorder::finish_() {
    const std::uint64_t written = framesWritten_.load(std::memory_order_relaxed);
    const bool closed = file_->close();
    file_.reset();
    fileOpen_.store(false, std::memory_order_release);
    if (!closed) {
        postError_(kRecordAudioErrorDiskFull, kRecordAudioDiskFullDescription);
    } else if (written > 0) {
        postFileCreated_(fileURL_);
    } else {
        std::error_code ignored;
        std::filesystem::remove(fileURL_, ignored);
    }
    framesWritten_.store(0, std::memory_order_relaxed);
    framesOffered_.store(0, std::memory_order_relaxed);
    closeRequested_.store(false, std::memory_order_relaxed);
    recording_.store(false, std::memory_order_release);
}

// Also runs under fileMutex_. Frames still in the ring are given up, and the result of close() is
// not checked because the error is posted either way.
void AudioRecorder::fail_() {
    // Close what was written so far: the file stays a readable WAVE file at fileURL().
    file_->close();
    file_.reset();
    fileOpen_.store(false, std::memory_order_release);
    ringRead_.store(ringWrite_.load(std::memory_order_acquire), std::memory_order_release);
    framesWritten_.store(0, std::memory_order_relaxed);
    framesOffered_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    closeRequested_.store(false, std::memory_order_relaxed);
    // After a failed disk write recording_ is still true. Clearing it makes later write() calls
    // return at once, and is what a synchronous write() checks right after service_().
    recording_.store(false, std::memory_order_release);
    postError_(kRecordAudioErrorDiskFull, kRecordAudioDiskFullDescription);
}

void AudioRecorder::postFileCreated_(const std::filesystem::path& path) {
    center_.post(VSKRecordAudio, nullptr,
                 {{VSKRecordAudioEventName, std::string(VSKRecordAudioEventNameFileCreated)},
                  {VSKRecordAudioEventObject, path}});
}

// The object is a PlatformError here but a path in the file-created notice, so observers have to
// read the event name before the object. Both can be posted from the writer thread.
void AudioRecorder::postError_(long code, const char* description) {
    center_.post(VSKRecordAudio, nullptr,
                 {{VSKRecordAudioEventName, std::string(VSKRecordAudioEventNameError)},
                  {VSKRecordAudioEventObject, PlatformError{VSKRecordAudioError, code, description}}});
}

} // namespace vesk::morv
