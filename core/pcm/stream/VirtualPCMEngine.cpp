/*
 * Streams 16-bit waves from disk through a shared pool of 4096-byte pages. RegisterWave opens the
 * file and holds the wave's first pages; GenerateVoice gives a voice a next page and a window of
 * requests ahead of it; Read walks along these and returns a run of loaded samples or silence.
 * Requests travel through the task queue, ReadLine fills pages on the streaming thread, and
 * linesLoaded tells the audio side how far it got. Reference counts held by voices, waves and
 * queued tasks decide when a page, wave or file can be reused. RenderBegin and RenderEnd bracket a
 * block.
 */
#include "core/pcm/stream/VirtualPCMEngine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <unistd.h>

#include "core/container/OrvaneErrorReporter.h"
#include "core/pcm/SampleDataScrambler.h"
#include "platform/dispatch/HostClock.h"

namespace vesk::bramel::PCM::VirtualPCM {

// Shared by all engines: RenderEnd stores its own engine's active voice count here, so with
// several engines the last one to finish a block sets the value.
std::atomic<int> VirtualPCMEngine::mStaticVoiceCount{0};
// A count rather than a flag, so that overlapping offline renders keep the mode on until the last
// of them ends.
std::atomic<int> VirtualPCMEngine::offlineRenders_{0};

void VirtualPCMEngine::BeginOfflineRendering() {
    offlineRenders_.fetch_add(1, std::memory_order_acq_rel);
}

void VirtualPCMEngine::EndOfflineRendering() {
    // An End without its Begin leaves the count at 0 rather than below.
    int count = offlineRenders_.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the test for a positive value is repeated on fresh data.
    // With a count of 1 and two racing calls, one stores 0 and the other then reads 0 and leaves.
    while (count > 0 && !offlineRenders_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
}

// RequestPage_ asks this for each request: while it holds, a page request waits for a task and for
// ring room; otherwise a request that finds no room is dropped.
bool VirtualPCMEngine::OfflineRendering() {
    return offlineRenders_.load(std::memory_order_acquire) > 0;
}

namespace {

// Silence handed out when a voice's page could not be had (page pool exhausted).
const std::int16_t kSilentPage[kPageSamples] = {};

// Reads exactly what the file holds at `offset`, up to `length` bytes; a short read leaves the rest.
std::size_t ReadAt(int descriptor, std::uint8_t* into, std::size_t length, std::uint64_t offset) {
    // pread takes its own offset and leaves the descriptor's file position alone, so reads for
    // several waves can share one descriptor. The loop is needed because a single call may return
    // fewer bytes than asked for.
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(descriptor, into + done, length - done, static_cast<off_t>(offset + done));
        // An interrupted call has read nothing and is simply repeated; any other error, or the end
        // of the file, ends the loop with the bytes read so far.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

// Builds every pool up front and puts all indices on the free lists, so that later calls take and
// return indices instead of allocating records. Capacities below 1 are raised to 1. There are
// twice as many voice records as voice ids and a voice takes one of each, so the ids run out
// first.
VirtualPCMEngine::VirtualPCMEngine(int waveCapacity, int voiceCapacity)
    : taskQueue([this](Task* task) { ReleaseTaskMemory(task); }), waveCapacity_(std::max(waveCapacity, 1)),
      voiceCapacity_(std::max(voiceCapacity, 1)),
      waveRecords(new WaveInfo[2 * static_cast<std::size_t>(waveCapacity_)]),
      freeWaveRecords(2 * static_cast<std::size_t>(waveCapacity_)),
      voiceRecords(new VoiceInfo[2 * static_cast<std::size_t>(voiceCapacity_)]),
      freeVoiceRecords(2 * static_cast<std::size_t>(voiceCapacity_)),
      waveTasks(new WaveInitTask[kWaveInitTaskCount]), freeWaveTasks(kWaveInitTaskCount),
      pageTasks(new PageInitTask[kPageInitTaskCount]), freePageTasks(kPageInitTaskCount),
      pages(new PageInfo[kPagePoolSize]),
      // calloc: the kernel hands out zeroed memory lazily, so 48 MB cost nothing until pages are used.
      pageMemory(static_cast<std::uint8_t*>(std::calloc(kPageMemoryBytes, 1))), freePages(kPagePoolSize),
      freeBits(kPagePoolSize, 1), retiredWaves(2 * static_cast<std::size_t>(waveCapacity_)),
      voices(static_cast<std::size_t>(voiceCapacity_), nullptr),
      freeVoiceIds(static_cast<std::size_t>(voiceCapacity_)),
      releasedVoiceIds(static_cast<std::size_t>(voiceCapacity_)),
      fileLimitHandler_([](const std::string& path) {
          OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::PcmStreamFileSlotsExhausted, path);
      }) {
    // The page addresses computed below all derive from this block, so a failed allocation must
    // stop construction here.
    if (!pageMemory) {
        throw std::bad_alloc();
    }
    for (int i = 0; i < 2 * waveCapacity_; ++i) {
        freeWaveRecords.Push(i);
    }
    for (int i = 0; i < 2 * voiceCapacity_; ++i) {
        freeVoiceRecords.Push(i);
    }
    for (int i = 0; i < static_cast<int>(kWaveInitTaskCount); ++i) {
        freeWaveTasks.Push(i);
    }
    for (int i = 0; i < static_cast<int>(kPageInitTaskCount); ++i) {
        freePageTasks.Push(i);
    }
    // Page i owns bytes i * 4096 up to (i + 1) * 4096 of the block for the engine's whole life;
    // page 3, for example, starts at byte 12,288. Only the wave and page number a page stands for
    // change later.
    for (int i = 0; i < static_cast<int>(kPagePoolSize); ++i) {
        pages[i].poolIndex = i;
        pages[i].data = pageMemory.get() + static_cast<std::size_t>(i) * kPageBytes;
        freePages.Push(i);
    }
    for (int i = 0; i < voiceCapacity_; ++i) {
        freeVoiceIds.Push(i);
    }
    activeVoiceIds.reserve(static_cast<std::size_t>(voiceCapacity_));
}

// Runs on the streaming thread. The path can be read here without a lock because InitializeFile
// writes it only while the task is not pending, and before pushing it.
void VirtualPCMEngine::FileLimitReportTask::Process() {
    if (engine_.fileLimitHandler_) {
        engine_.fileLimitHandler_(path);
    }
}

VirtualPCMEngine::~VirtualPCMEngine() {
    // The thread has to be joined first: until then a running task may still read from the
    // descriptors closed below and write into page memory.
    taskQueue.Stop();
    for (int slot = 0; slot < kFileSlotCount; ++slot) {
        if (files[slot] != nullptr) {
            // Waves may still count on the file, so the count is forced to 1 to make ReleaseFile
            // close it on this single call.
            files[slot]->referenceCount = 1;
            ReleaseFile(slot);
        }
    }
    for (auto& entry : waves) {
        entry.second->pageTable.clear();
    }
}

void VirtualPCMEngine::Start() {
    taskQueue.Start();
}

std::uint64_t VirtualPCMEngine::HostTime() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}

// ------------------------------------------------------------------ files and waves

int VirtualPCMEngine::RegisterWave(const std::string& path, std::uint32_t start, std::uint32_t loopStart,
                                   std::uint32_t end, float rootFrequency) {
    // Flush finishes returned tasks, which may drop the last reference to a wave; releasing the
    // retired waves next can then free a file slot and a wave record for this registration.
    taskQueue.Flush();
    ReleaseRetiredWaves();
    // Positions come from package files: a loop outside the recording would address pages
    // outside the wave's page table.
    if (start > loopStart || loopStart > end) {
        return -1;
    }
    int slot = -1;
    for (int i = 0; i < kFileSlotCount; ++i) {
        if (files[i] != nullptr && files[i]->path == path) {
            slot = i;
            break;
        }
    }
    // An already open file may hold the same range, and then the existing wave gains a reference
    // and its id is returned again. The root frequency is not compared, so a shared wave keeps the
    // one it was first registered with.
    if (slot >= 0) {
        for (auto& [id, wave] : waves) {
            if (!wave->retired && wave->fileSlot == slot && wave->start == start &&
                wave->loopStart == loopStart && wave->end == end) {
                ++wave->referenceCount;
                return id;
            }
        }
    } else {
        FileInfo* file = InitializeFile(path);
        if (file == nullptr) {
            return -1;
        }
        slot = file->slotIndex;
    }
    WaveInfo* wave = InitializeWave(slot, start, loopStart, end, rootFrequency);
    if (wave == nullptr) {
        // A file opened just now has no waves yet and would stay open with nobody to release it. A
        // file that other waves read from has a count above 0 and is left alone.
        if (files[slot]->referenceCount == 0) {
            files[slot]->referenceCount = 1;
            ReleaseFile(slot);
        }
        return -1;
    }
    return wave->waveId;
}

// Returns the file with a count of 0; InitializeWave adds the first reference. The caller must
// therefore release the file itself if no wave comes of it.
FileInfo* VirtualPCMEngine::InitializeFile(const std::string& path) {
    int slot = -1;
    for (int i = 0; i < kFileSlotCount; ++i) {
        if (files[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        // Reported from the streaming thread; RegisterWave still answers -1 and the zone is silent
        // until a slot is freed by the last wave of another file.
        if (!fileLimitTask_.pending) {
            fileLimitTask_.pending = true;
            fileLimitTask_.path = path;
            taskQueue.Push(&fileLimitTask_, HostTime());
        }
        return nullptr;
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    auto* file = new FileInfo;
    file->referenceCount = 0; // counts the waves that read from it
    file->slotIndex = slot;
    file->descriptor = descriptor;
    file->path = path;
    files[slot] = file;
    return file;
}

// Drops one wave's reference and closes the file with the last one, which leaves the slot null for
// InitializeFile to find.
void VirtualPCMEngine::ReleaseFile(int fileSlot) {
    if (fileSlot < 0 || fileSlot >= kFileSlotCount || files[fileSlot] == nullptr) {
        return;
    }
    FileInfo* file = files[fileSlot];
    if (--file->referenceCount > 0) {
        return;
    }
    close(file->descriptor);
    delete file;
    files[fileSlot] = nullptr;
}

WaveInfo* VirtualPCMEngine::InitializeWave(int fileSlot, std::uint32_t start, std::uint32_t loopStart,
                                           std::uint32_t end, float rootFrequency) {
    const std::uint64_t now = HostTime();
    // Everything that can fail is checked before a record is popped, so a refusal leaves no pool
    // or count changed.
    if (fileSlot < 0 || fileSlot >= kFileSlotCount || files[fileSlot] == nullptr || freeWaveRecords.Empty()) {
        return nullptr;
    }
    WaveInfo* wave = &waveRecords[freeWaveRecords.Pop()];
    // This first reference belongs to the caller of RegisterWave and is given back through
    // InvalidateWave.
    wave->referenceCount = 1;
    wave->retired = false;
    // Ids count upwards instead of being reused with the record. A pool page still marked with an
    // earlier wave's id therefore cannot be mistaken for a page of this one.
    wave->waveId = nextWaveId_++;
    wave->fileSlot = fileSlot;
    wave->start = start;
    wave->loopStart = loopStart;
    wave->end = end;
    wave->rootFrequency = rootFrequency;
    wave->guardSample.store(0, std::memory_order_relaxed);
    // The record may have served another wave. Left at true, this flag would make ReadGuardSample
    // return early and the pages would get the guard sample of that earlier wave.
    wave->guardKnown.store(false, std::memory_order_relaxed);
    wave->file = files[fileSlot];
    ++wave->file->referenceCount;
    wave->pageTable.assign(static_cast<std::size_t>(wave->PageCount()), nullptr);
    waves[wave->waveId] = wave;

    WaveInitTask* task = AcquireWaveTask_();
    ++wave->referenceCount; // held by the task until its PostProcess
    task->Set(this, wave->file, wave);
    taskQueue.Push(task, now);

    int page = 0;
    // Each head entry takes its own reference, also when Successor leads back to a page already in
    // the list. ReleaseWave gives back one per entry, so the counts still balance.
    for (int i = 0; i < kHeadPageCount; ++i) {
        wave->headPages[i] = AllocatePage_(wave, page, now);
        page = wave->Successor(page);
    }
    return wave;
}

// Gives back the reference of one registration. Voices and queued tasks hold their own, so the
// wave goes on playing until they are done and is retired by whichever lets go last.
void VirtualPCMEngine::InvalidateWave(int waveId) {
    taskQueue.Flush();
    ReleaseWave(waveId);
    ReleaseRetiredWaves();
}

void VirtualPCMEngine::ReleaseWave(int waveId) {
    WaveInfo* wave = WaveOf_(waveId);
    if (wave == nullptr) {
        return;
    }
    if (--wave->referenceCount > 0) {
        return;
    }
    for (PageInfo*& head : wave->headPages) {
        ReleasePage(head);
        head = nullptr;
    }
    // Retiring hides the wave from WaveOf_ but keeps its record, page table and file. Releases
    // also happen inside PostProcess, while completions are drained in the middle of other calls,
    // so the record is recycled later by ReleaseRetiredWaves.
    wave->retired = true;
    retiredWaves.Push(static_cast<int>(wave - waveRecords.get()));
}

void VirtualPCMEngine::ReleaseRetiredWaves() {
    // Pop answers a negative number once the list is empty. Tasks hold a reference to their wave,
    // so no queued task can still need a retired wave's file when it is released here.
    for (int record = retiredWaves.Pop(); record >= 0; record = retiredWaves.Pop()) {
        WaveInfo* wave = &waveRecords[static_cast<std::size_t>(record)];
        waves.erase(wave->waveId);
        wave->pageTable.clear();
        // The last wave of a file frees its slot, so another file can take it.
        ReleaseFile(wave->fileSlot);
        wave->file = nullptr;
        freeWaveRecords.Push(record);
    }
}

// ------------------------------------------------------------------ pages

PageInfo* VirtualPCMEngine::AllocatePage(int waveId, int pageNumber, std::uint64_t deadline) {
    WaveInfo* wave = WaveOf_(waveId);
    if (wave == nullptr || pageNumber < 0 || pageNumber >= wave->PageCount()) {
        return nullptr;
    }
    return AllocatePage_(wave, pageNumber, deadline);
}

// Returns the page with one reference added for the caller, who must pair it with ReleasePage. The
// page may still be empty or partly loaded, and it is returned even when its request was dropped;
// LoadLineNow asks again when a read needs the data. Null means that the pool has no free page.
PageInfo* VirtualPCMEngine::AllocatePage_(WaveInfo* wave, int pageNumber, std::uint64_t deadline) {
    PageInfo* cached = wave->pageTable[static_cast<std::size_t>(pageNumber)];
    // The page table does not own its pages: after the last release a page may be handed to
    // another wave while this entry still points to it. The id and page number stored in the page
    // tell whether it still holds what the table says.
    if (cached != nullptr && cached->waveId == wave->waveId && cached->pageNumber == pageNumber) {
        cached->referenceCount.fetch_add(1, std::memory_order_relaxed);
        if (cached->linesLoaded.load(std::memory_order_acquire) == kLinesPerPage) {
            ++statistics_.pageCacheHits;
            return cached;
        }
        // An earlier request may be waiting with a later deadline or may have been dropped. A
        // second task does no double work, since ReadLine starts at the first line not yet loaded.
        RequestPage_(wave, cached, deadline);
        return cached;
    }
    PageInfo* page = nullptr;
    while (!freePages.Empty()) {
        PageInfo* candidate = &pages[freePages.Pop()];
        freeBits[static_cast<std::size_t>(candidate->poolIndex)] = 0;
        // A page taken back into use while it waited in the list is skipped here.
        if (candidate->referenceCount.load(std::memory_order_relaxed) == 0) {
            page = candidate;
            break;
        }
    }
    if (page == nullptr) {
        return nullptr;
    }
    wave->pageTable[static_cast<std::size_t>(pageNumber)] = page;
    // The page had a count of 0, so no task holds it and the streaming thread is not writing to
    // it. Its fields can be reset here before the new request is published.
    page->referenceCount.store(1, std::memory_order_relaxed);
    page->linesLoaded.store(0, std::memory_order_relaxed);
    page->waveId = wave->waveId;
    page->pageNumber = pageNumber;
    RequestPage_(wave, page, deadline);
    return page;
}

// Queues a read of the page and answers whether it was queued. The caller must hold a reference to
// the page, since completions drained along the way can release those of finished tasks.
bool VirtualPCMEngine::RequestPage_(WaveInfo* wave, PageInfo* page, std::uint64_t deadline) {
    if (OfflineRendering()) {
        // No deadline to keep: wait for a free task and for room in the ring.
        if (freePageTasks.Empty()) {
            taskQueue.WaitUntil([this] {
                taskQueue.DrainCompleted();
                taskQueue.Publish();
                return !freePageTasks.Empty();
            });
        }
        PageInitTask* task = &pageTasks[freePageTasks.Pop()];
        task->Set(this, wave->file, wave, page);
        taskQueue.Push(task, deadline);
        page->referenceCount.fetch_add(1, std::memory_order_relaxed);
        ++wave->referenceCount;
        ++statistics_.pageRequests;
        return true;
    }
    PageInitTask* task = TryAcquirePageTask_();
    if (task != nullptr) {
        task->Set(this, wave->file, wave, page);
    }
    if (task == nullptr || !taskQueue.TryPush(task, deadline)) {
        if (task != nullptr) {
            // The task was taken from the pool but never reached the ring, so no completion will
            // bring it back. Page and wave references are added only after a successful push and
            // need no undoing here.
            ReleaseTaskMemory(task);
        }
        ++statistics_.droppedRequests;
        return false;
    }
    // The task holds the page and the wave (whose positions and file it reads) until PostProcess; the
    // thread sees the request only at the next Publish, after these.
    page->referenceCount.fetch_add(1, std::memory_order_relaxed);
    ++wave->referenceCount;
    ++statistics_.pageRequests;
    return true;
}

void VirtualPCMEngine::ReleasePage(PageInfo* page) {
    if (page == nullptr) {
        return;
    }
    // fetch_sub returns the count before the subtraction, so taking 1 off gives the references
    // that remain.
    if (page->referenceCount.fetch_sub(1, std::memory_order_relaxed) - 1 > 0) {
        return;
    }
    auto& bit = freeBits[static_cast<std::size_t>(page->poolIndex)];
    // A page taken back from the free list through the page table stays in that list with its bit
    // set. Pushing it again would list it twice; the bit is cleared when AllocatePage_ pops the
    // entry.
    if (bit == 0) {
        bit = 1;
        freePages.Push(page->poolIndex);
    }
}

// Unlike page requests, wave tasks are never dropped: with all slots in flight this waits until a
// finished one comes back.
WaveInitTask* VirtualPCMEngine::AcquireWaveTask_() {
    if (freeWaveTasks.Empty()) {
        taskQueue.WaitUntil([this] {
            taskQueue.DrainCompleted();
            taskQueue.Publish();
            return !freeWaveTasks.Empty();
        });
    }
    return &waveTasks[freeWaveTasks.Pop()];
}

// The live counterpart that never waits: it collects finished tasks once and answers null if that
// frees no slot.
PageInitTask* VirtualPCMEngine::TryAcquirePageTask_() {
    if (freePageTasks.Empty()) {
        // Every slot is in flight: finished ones come back through the completion ring.
        taskQueue.DrainCompleted();
        if (freePageTasks.Empty()) {
            return nullptr;
        }
    }
    return &pageTasks[freePageTasks.Pop()];
}

// The queue calls this after a task's PostProcess. The address tells which pool the task belongs
// to; a task from neither array, such as the file limit report, is left alone.
void VirtualPCMEngine::ReleaseTaskMemory(Task* task) {
    auto* asWave = static_cast<void*>(task);
    if (asWave >= static_cast<void*>(waveTasks.get()) &&
        asWave < static_cast<void*>(waveTasks.get() + kWaveInitTaskCount)) {
        freeWaveTasks.Push(static_cast<int>(static_cast<WaveInitTask*>(task) - waveTasks.get()));
    } else if (asWave >= static_cast<void*>(pageTasks.get()) &&
               asWave < static_cast<void*>(pageTasks.get() + kPageInitTaskCount)) {
        freePageTasks.Push(static_cast<int>(static_cast<PageInitTask*>(task) - pageTasks.get()));
    }
}

// Blocks the audio side until one line is loaded. The caller must hold the page for the whole
// wait, because ReadLine stops filling a page that only its task still holds.
void VirtualPCMEngine::LoadLineNow(PageInfo* page, int line) {
    if (page->linesLoaded.load(std::memory_order_acquire) > line) {
        return;
    }
    ++statistics_.urgentLoads;
    WaveInfo* wave = WaveOf_(page->waveId);
    if (wave == nullptr) {
        return;
    }
    // Deadline 0 puts the request on top of the thread's heap. WaitUntil then publishes it and
    // clears the render flag, without which the thread would hold back until the block ends.
    if (!RequestPage_(wave, page, 0)) {
        return; // no task free: the read answers silence this time
    }
    // ReadLine publishes and signals line by line, so the wait ends as soon as the wanted line is
    // there and does not last for the rest of the page.
    taskQueue.WaitUntil([page, line] { return page->linesLoaded.load(std::memory_order_acquire) > line; });
}

// ------------------------------------------------------------------ streaming thread

void VirtualPCMEngine::ReadLine(FileInfo* file, WaveInfo* wave, PageInfo* page) {
    // Positions are 32-bit sample numbers and become 64-bit before doubling, so that the byte
    // offset of a late sample does not wrap.
    const std::uint64_t waveByteEnd = std::uint64_t{wave->end} * 2;
    // For a wave starting at sample 1000, page 2 begins at file byte 2000 + 8192 = 10,192. Pages
    // are aligned to the wave's start, not to the file.
    const std::uint64_t pageByte =
        std::uint64_t{wave->start} * 2 + std::uint64_t(page->pageNumber) * kPageBytes;
    // Byte of the guard slot within this page (outside 0..4095 when another page holds it).
    const std::int64_t guardByte = static_cast<std::int64_t>((std::uint64_t{wave->end} - wave->start) * 2) -
                                   static_cast<std::int64_t>(page->pageNumber) * kPageBytes;
    // Starting at linesLoaded lets a repeated request continue where an earlier one stopped, and
    // it leaves published lines untouched while the audio side may be reading them.
    for (int line = page->linesLoaded.load(std::memory_order_acquire); line < kLinesPerPage; ++line) {
        if (page->referenceCount.load(std::memory_order_relaxed) == 1) {
            break; // only the task still holds the page
        }
        std::uint8_t* bytes = page->data + static_cast<std::size_t>(line) * kLineBytes;
        const std::uint64_t offset = pageByte + static_cast<std::uint64_t>(line) * kLineBytes;
        std::size_t got = 0;
        // A line that begins at or after the wave's end reads nothing and is cleared whole. In the
        // line where the wave ends, only the bytes before the end are read, and the rest is
        // cleared.
        if (waveByteEnd > offset) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(waveByteEnd - offset, kLineBytes));
            got = ReadAt(file->descriptor, bytes, wanted, offset);
            SampleDataScrambler::Unscramble(bytes, got, offset);
        }
        // Past the wave's end (or a short read) the line is silence, never what the page held for
        // another wave before: a read that reaches beyond the end then gives the same samples whichever
        // page of the pool the wave got, so renders do not depend on the streaming thread's timing.
        std::memset(bytes + got, 0, kLineBytes - got);
        // The guard slot gets the loop-start sample before its line is published, so the audio
        // thread never sees the line change afterwards.
        const std::int64_t lineByte = static_cast<std::int64_t>(line) * kLineBytes;
        if (guardByte >= lineByte && guardByte < lineByte + static_cast<std::int64_t>(kLineBytes)) {
            if (!wave->guardKnown.load(std::memory_order_acquire)) {
                ReadGuardSample(file, wave);
            }
            const auto guard = static_cast<std::int16_t>(wave->guardSample.load(std::memory_order_relaxed));
            std::memcpy(page->data + guardByte, &guard, sizeof guard);
        }
        // Release order publishes the line's bytes with the count: the audio thread reads it with
        // acquire order before it touches the line.
        page->linesLoaded.store(line + 1, std::memory_order_release);
        taskQueue.NotifyProgress();
    }
}

// Reads the loop-start sample once per wave. If the two bytes cannot be read the guard is 0, and
// it still counts as known, so the read is not tried again for every page.
void VirtualPCMEngine::ReadGuardSample(FileInfo* file, WaveInfo* wave) {
    if (wave->guardKnown.load(std::memory_order_acquire)) {
        return;
    }
    const std::uint64_t offset = std::uint64_t{wave->loopStart} * 2;
    std::uint8_t bytes[2] = {0, 0};
    std::int16_t sample = 0;
    if (ReadAt(file->descriptor, bytes, 2, offset) == 2) {
        SampleDataScrambler::Unscramble(bytes, 2, offset);
        std::memcpy(&sample, bytes, sizeof sample);
    }
    wave->guardSample.store(sample, std::memory_order_relaxed);
    // The flag is set after the sample with release order; whoever sees it set with acquire order
    // also sees the sample.
    wave->guardKnown.store(true, std::memory_order_release);
}

// ------------------------------------------------------------------ voices

int VirtualPCMEngine::GenerateVoice(int waveId, int key) {
    taskQueue.Flush();
    if (waveId == -1 || WaveOf_(waveId) == nullptr) {
        return -1;
    }
    // With all ids in use, the voice that was invalidated first is released ahead of its turn in
    // RenderEnd. If none is waiting, or its release frees no id, the caller gets -1.
    if (freeVoiceIds.Empty()) {
        const int oldest = releasedVoiceIds.Pop();
        if (oldest >= 0) {
            ReleaseVoice(oldest);
        }
    }
    if (freeVoiceIds.Empty() || freeVoiceRecords.Empty()) {
        return -1;
    }
    const int voiceId = freeVoiceIds.Pop();
    InitializeVoice(voiceId, waveId, key);
    return voiceId;
}

std::uint64_t VirtualPCMEngine::DeadlineAfter_(std::uint64_t now, std::uint64_t periods,
                                               std::uint32_t period) const {
    return now + periods * period;
}

void VirtualPCMEngine::InitializeVoice(int voiceId, int waveId, int key) {
    const std::uint64_t now = HostTime();
    WaveInfo* wave = WaveOf_(waveId);
    if (wave == nullptr || voiceId < 0 || voiceId >= voiceCapacity_ || voices[voiceId] != nullptr ||
        freeVoiceRecords.Empty()) {
        return;
    }
    // Key 69 on a 440 Hz wave gives 1, key 81 gives 2.
    float ratio = kConcertPitchHz * std::pow(2.0f, static_cast<float>(key - kConcertPitchKey) / 12.0f) /
                  wave->rootFrequency;
    // Written as a negation so that a NaN is caught too. A root frequency of 0 gives infinity and
    // also ends up at ratio 1.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) {
        ratio = 1.0f;
    }
    // Playing time of one page in clock ticks: with equal clock numerator and denominator, ratio 1
    // gives about 46.4 million and ratio 2 half of that.
    const float period = static_cast<float>(clockDenominator_) * kPagePeriodNanoseconds /
                         (ratio * static_cast<float>(clockNumerator_));
    VoiceInfo* voice = &voiceRecords[freeVoiceRecords.Pop()];
    voice->referenceCount = 1;
    voice->waveId = waveId;
    voice->waveStart = static_cast<int>(wave->start);
    // Very low ratios, below about 0.0108 at equal clock terms, exceed 32 bits. Converting such a
    // float would be undefined, so the period is capped.
    voice->pagePeriod = period >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max()
                                                : static_cast<std::uint32_t>(period);
    voice->pitchRatio = ratio;
    voice->currentPage = nullptr;
    voice->consumed = 0;
    voice->queued = 0;
    voice->wave = wave;
    voice->invalidated = false;
    std::fill(std::begin(voice->window), std::end(voice->window), nullptr);
    // The voice's own reference keeps the wave usable after InvalidateWave; ReleaseVoice gives it
    // back.
    ++wave->referenceCount;
    voices[voiceId] = voice;

    voice->nextPage = AllocatePage_(wave, 0, now);
    voice->nextPageNumber = 0;
    int page = 0;
    // Fills the whole window behind page 0. Deadlines grow by one page period per entry, from now
    // + 1 period to now + 16, so the thread serves the pages of all voices in the order they are
    // needed.
    for (int j = 0; j < kVoiceWindowPages; ++j) {
        page = wave->Successor(page);
        const int slot = voice->queued % kVoiceWindowPages;
        voice->window[slot] = AllocatePage_(wave, page, DeadlineAfter_(now, j + 1, voice->pagePeriod));
        voice->windowPageNumbers[slot] = page;
        ++voice->queued;
    }
    activeVoiceIds.push_back(voiceId);
}

// Only marks the voice and queues its id; pages and wave stay held until RenderEnd or
// GenerateVoice releases it. The flag keeps a repeated call from queueing the same id twice.
void VirtualPCMEngine::InvalidateVoice(int voiceId) {
    VoiceInfo* voice = VoiceOf_(voiceId);
    if (voice == nullptr || voice->invalidated) {
        return;
    }
    voice->invalidated = true;
    releasedVoiceIds.Push(voiceId);
}

void VirtualPCMEngine::ReleaseVoicePages_(VoiceInfo* voice) {
    ReleasePage(voice->currentPage);
    ReleasePage(voice->nextPage);
    voice->currentPage = nullptr;
    voice->nextPage = nullptr;
    // consumed and queued only count up between resets, and their difference is the number of
    // window entries held. Taken modulo 16, they give the slots.
    for (; voice->consumed != voice->queued; ++voice->consumed) {
        PageInfo*& entry = voice->window[voice->consumed % kVoiceWindowPages];
        ReleasePage(entry);
        entry = nullptr;
    }
}

void VirtualPCMEngine::ReleaseVoice(int voiceId) {
    VoiceInfo* voice = VoiceOf_(voiceId);
    if (voice == nullptr || --voice->referenceCount > 0) {
        return;
    }
    // The entry is cleared first, so lookups no longer find the voice while its pages and its wave
    // reference are given back.
    voices[voiceId] = nullptr;
    ReleaseVoicePages_(voice);
    ReleaseWave(voice->waveId);
    voice->wave = nullptr;
    freeVoiceRecords.Push(static_cast<int>(voice - voiceRecords.get()));
    freeVoiceIds.Push(voiceId);
    auto it = std::find(activeVoiceIds.begin(), activeVoiceIds.end(), voiceId);
    if (it != activeVoiceIds.end()) {
        *it = activeVoiceIds.back();
        // The last id has filled the gap, so removal moves one element; the order of the active
        // ids is not kept.
        activeVoiceIds.pop_back();
    }
}

void VirtualPCMEngine::ReloadPages(int voiceId) {
    if (VoiceInfo* voice = VoiceOf_(voiceId)) {
        ReloadPages_(voice);
    }
}

// Tops the window up to 16 entries. The loop walks from the next page through the entries already
// held without touching them, and appends after the last one. After one Advance_ there are 15, so
// only j = 15 requests a page, due in 15 periods.
void VirtualPCMEngine::ReloadPages_(VoiceInfo* voice) {
    const std::uint64_t now = HostTime();
    WaveInfo* wave = voice->wave;
    int page = voice->nextPageNumber;
    for (int j = 0; j < kVoiceWindowPages; ++j) {
        page = wave->Successor(page);
        if (j >= voice->queued - voice->consumed) {
            const int slot = voice->queued % kVoiceWindowPages;
            voice->window[slot] = AllocatePage_(wave, page, DeadlineAfter_(now, j, voice->pagePeriod));
            voice->windowPageNumbers[slot] = page;
            ++voice->queued;
        }
    }
}

// Moves one page on: the references pass from window to next to current, and only the old current
// page is released. The window must hold at least one entry, which is why ChoosePage_ refills it
// after every step.
void VirtualPCMEngine::Advance_(VoiceInfo* voice) {
    ReleasePage(voice->currentPage);
    voice->currentPage = voice->nextPage;
    const int slot = voice->consumed % kVoiceWindowPages;
    voice->nextPage = voice->window[slot];
    voice->nextPageNumber = voice->windowPageNumbers[slot];
    voice->window[slot] = nullptr;
    ++voice->consumed;
}

// Gives up all held pages and restarts at the wanted one, due at once. The window is left empty,
// so the caller has to follow with ReloadPages_.
void VirtualPCMEngine::Reposition_(VoiceInfo* voice, int wanted) {
    ReleaseVoicePages_(voice);
    voice->consumed = voice->queued = 0;
    voice->nextPage = AllocatePage_(voice->wave, wanted, HostTime());
    voice->nextPageNumber = wanted;
}

PageInfo* VirtualPCMEngine::ChoosePage_(VoiceInfo* voice, int wanted) {
    // Playback moves forward through the window; a read elsewhere (a jump back, or far ahead)
    // starts the window again at the wanted page.
    for (int step = 0; step <= kVoiceWindowPages; ++step) {
        // The current page is checked as well as the next one, so reads that go back and forth
        // across a page border do not move the window.
        if (voice->currentPage != nullptr && voice->currentPage->pageNumber == wanted) {
            return voice->currentPage;
        }
        if (voice->nextPageNumber == wanted) {
            // The pool was empty when this page was first asked for; a page may have become free
            // since, so the allocation is tried again.
            if (voice->nextPage == nullptr) {
                voice->nextPage = AllocatePage_(voice->wave, wanted, HostTime());
            }
            return voice->nextPage;
        }
        Advance_(voice);
        ReloadPages_(voice);
    }
    Reposition_(voice, wanted);
    ReloadPages_(voice);
    return voice->nextPage;
}

// Returns a pointer to the sample and the number of samples readable from there, which can be
// fewer than the caller needs; it reads again for the rest. An unknown voice or a position outside
// the wave's pages gives an empty result.
PCMReadResult VirtualPCMEngine::Read(int voiceId, std::uint32_t sampleIndex) {
    VoiceInfo* voice = VoiceOf_(voiceId);
    if (voice == nullptr) {
        return {};
    }
    const WaveInfo* wave = voice->wave;
    if (sampleIndex < wave->start) {
        return {};
    }
    const std::uint32_t relative = sampleIndex - wave->start;
    const int wanted = static_cast<int>(relative >> kPageSampleShift);
    if (wanted >= wave->PageCount()) {
        return {};
    }
    PageInfo* page = ChoosePage_(voice, wanted);
    const std::uint32_t offset = (relative * 2) & 0xFFE;
    if (page == nullptr) {
        ++statistics_.silentReads;
        // The silent run goes to the end of the page and no further, so the next page gets its own
        // chance to be found.
        return {kSilentPage, (kPageBytes - offset) / 2};
    }
    const int line = static_cast<int>((relative * 2 >> 10) & 3);
    if (line >= page->linesLoaded.load(std::memory_order_acquire)) {
        LoadLineNow(page, line);
    }
    // Read again because the urgent load may have been refused, and because more lines than the
    // wanted one may have arrived, which makes the run longer.
    const auto loaded = static_cast<std::uint32_t>(page->linesLoaded.load(std::memory_order_acquire));
    if (static_cast<std::uint32_t>(line) >= loaded) {
        ++statistics_.silentReads;
        return {kSilentPage, (kPageBytes - offset) / 2};
    }
    return {page->Samples() + offset / 2, (loaded * kLineBytes - offset) / 2};
}

// ------------------------------------------------------------------ render cycle

void VirtualPCMEngine::RenderSkipped() {
    if (!taskQueue.IdleFlag()) {
        taskQueue.SetIdleFlag(true);
    }
}

void VirtualPCMEngine::RenderBegin() {
    taskQueue.NoteRenderThread();
    if (taskQueue.IdleFlag()) {
        taskQueue.SetIdleFlag(false);
    }
    // Set before Flush so that the thread starts no further task during the block. If Flush has to
    // wait, it clears the flag for that time and sets it again.
    taskQueue.SetRenderFlag(true);
    taskQueue.Flush();
}

void VirtualPCMEngine::RenderEnd() {
    // Publishing comes before the flag is cleared, so the thread leaves its hold-back with this
    // block's requests visible and can choose the earliest deadline among them.
    taskQueue.Publish();
    taskQueue.SetRenderFlag(false);
    // At most one invalidated voice is released per block, oldest first, which bounds the clean-up
    // work added to a render.
    const int oldest = releasedVoiceIds.Pop();
    if (oldest >= 0) {
        ReleaseVoice(oldest);
    }
    mStaticVoiceCount.store(static_cast<int>(activeVoiceIds.size()), std::memory_order_relaxed);
}

// ------------------------------------------------------------------ lookups

WaveInfo* VirtualPCMEngine::WaveOf_(int waveId) const {
    auto it = waves.find(waveId);
    return it == waves.end() || it->second->retired ? nullptr : it->second;
}

// An id within range but not in use also gives null, as its entry is empty. Invalidated voices are
// still found until they are released.
VoiceInfo* VirtualPCMEngine::VoiceOf_(int voiceId) const {
    if (voiceId < 0 || voiceId >= voiceCapacity_) {
        return nullptr;
    }
    return voices[static_cast<std::size_t>(voiceId)];
}

// Counts registrations, voices and tasks in flight together, so the number can fall by itself as
// completions are drained.
int VirtualPCMEngine::WaveReferenceCount(int waveId) const {
    const WaveInfo* wave = WaveOf_(waveId);
    return wave == nullptr ? 0 : wave->referenceCount;
}

const WaveInfo* VirtualPCMEngine::FindWave(int waveId) const {
    return WaveOf_(waveId);
}

const VoiceInfo* VirtualPCMEngine::FindVoice(int voiceId) const {
    return VoiceOf_(voiceId);
}

int VirtualPCMEngine::OpenFileCount() const {
    return static_cast<int>(
        std::count_if(std::begin(files), std::end(files), [](const FileInfo* f) { return f; }));
}

} // namespace vesk::bramel::PCM::VirtualPCM
