// The one streaming sample engine of the process: plays multisounds too large to hold in memory from
// a fixed pool of 4 KB pages that its streaming thread reads from the packages' sample data files.
// Each sounding voice keeps a window of pages requested ahead of its play position, with deadlines
// from its pitch, so the page a voice needs first is read first. Everything but the file reading runs
// on the audio thread inside a tone generator's render, under the sample storages' shared lock.
// A wave whose last reference goes during a render is only retired there; the loading calls
// (RegisterWave, InvalidateWave) free retired waves' map entries and close their files, so a render
// never frees memory or closes a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/pcm/PCMReadResult.h"
#include "core/pcm/stream/FileInfo.h"
#include "core/pcm/stream/IndexFifo.h"
#include "core/pcm/stream/PageInfo.h"
#include "core/pcm/stream/PageInitTask.h"
#include "core/pcm/stream/StreamingConstants.h"
#include "core/pcm/stream/TaskQueue.h"
#include "core/pcm/stream/VoiceInfo.h"
#include "core/pcm/stream/WaveInfo.h"
#include "core/pcm/stream/WaveInitTask.h"

namespace vesk::bramel::PCM::VirtualPCM {

using vesk::bramel::PCM::PCMReadResult;

class VirtualPCMEngine {
public:
    // Counters of the audio side, for benchmarks and the stress test.
    struct Statistics {
        std::uint64_t pageRequests = 0;    // page reads queued (window, head pages and urgent)
        std::uint64_t pageCacheHits = 0;   // AllocatePage found the page still cached, all lines in
        std::uint64_t urgentLoads = 0;     // LoadLineNow calls that had to wait for a line
        std::uint64_t silentReads = 0;     // reads answered with silence because no page could be had
        std::uint64_t droppedRequests = 0; // page reads not queued: every page task in flight or ring full
    };

    VirtualPCMEngine(int waveCapacity, int voiceCapacity);
    ~VirtualPCMEngine();
    VirtualPCMEngine(const VirtualPCMEngine&) = delete;
    VirtualPCMEngine& operator=(const VirtualPCMEngine&) = delete;

    // Starts the streaming thread.
    void Start();

    // ---- waves ----
    // Registers one zone's recording (sample indices of the file); the wave id, or -1 when the file
    // can't be opened, all file slots are taken by other files, or the positions are inconsistent.
    int RegisterWave(const std::string& path, std::uint32_t start, std::uint32_t loopStart, std::uint32_t end,
                     float rootFrequency);
    void InvalidateWave(int waveId);
    // Drops one reference; the last one retires the wave (no free, no file call: fine on the audio
    // thread).
    void ReleaseWave(int waveId);
    // Frees what retired waves still hold: map entries, records and the files no wave reads any more.
    // Loading side only; RegisterWave and InvalidateWave call it.
    void ReleaseRetiredWaves();
    std::size_t RetiredWaveCount() const { return retiredWaves.Size(); }
    WaveInfo* InitializeWave(int fileSlot, std::uint32_t start, std::uint32_t loopStart, std::uint32_t end,
                             float rootFrequency);
    FileInfo* InitializeFile(const std::string& path);
    void ReleaseFile(int fileSlot);

    // ---- voices ----
    int GenerateVoice(int waveId, int key);
    void InitializeVoice(int voiceId, int waveId, int key);
    void InvalidateVoice(int voiceId);
    void ReleaseVoice(int voiceId);
    void ReloadPages(int voiceId);
    // The streamed read behind the storage's Read: sample index x of the voice's data file.
    PCMReadResult Read(int voiceId, std::uint32_t sampleIndex);

    // ---- pages ----
    PageInfo* AllocatePage(int waveId, int pageNumber, std::uint64_t deadline);
    void ReleasePage(PageInfo* page);
    // Waits until the line of the page is loaded, asking for it before every other request.
    void LoadLineNow(PageInfo* page, int line);

    // ---- streaming thread ----
    // Fills the page's lines from linesLoaded on, while somebody besides the task holds the page.
    void ReadLine(FileInfo* file, WaveInfo* wave, PageInfo* page);
    // Reads the wave's loop-start sample, which the page holding the guard slot copies into it.
    void ReadGuardSample(FileInfo* file, WaveInfo* wave);

    // Returns a finished task's slot to its pool; a task from no pool is ignored.
    void ReleaseTaskMemory(Task* task);

    // ---- the tone generator's render cycle (audio thread, under the storage lock) ----
    // A skipped render: no tone generator needs streaming, the thread sleeps.
    void RenderSkipped();
    // Start of a render: notes the rendering thread, wakes the thread if idle, sets the render flag and
    // flushes.
    void RenderBegin();
    // End of a render: publishes, clears the render flag, frees the oldest released voice and
    // stores the number of active streamed voices in mStaticVoiceCount.
    void RenderEnd();

    // ---- offline rendering ----
    // A live render never waits for a page task or for room in the request ring: what it cannot ask
    // for it reads as silence and asks again at the next use. An offline render (a file render, a
    // host's free-wheeling export) has no deadline instead: while at least one offline render is
    // declared, every render of the process waits for each page read it needs (a free page task,
    // room in the request ring, the line itself), and the tone generators' render waits for the
    // sample storage's lock instead of skipping the block. So an offline render does not depend on
    // the machine's speed: two renders of one song give the same samples.
    // Begin and End are counted (each Begin needs one End), never allocate, never block and may be
    // called from any thread, the audio thread included; the renders that follow see the change.
    static void BeginOfflineRendering();
    static void EndOfflineRendering();
    static bool OfflineRendering();
    // Declares an offline render for its lifetime.
    class OfflineRenderScope {
    public:
        OfflineRenderScope() { BeginOfflineRendering(); }
        ~OfflineRenderScope() { EndOfflineRendering(); }
        OfflineRenderScope(const OfflineRenderScope&) = delete;
        OfflineRenderScope& operator=(const OfflineRenderScope&) = delete;
    };

    TaskQueue& Queue() { return taskQueue; }
    const Statistics& GetStatistics() const { return statistics_; }
    static std::uint64_t HostTime();

    // Inspection (audio side).
    int WaveReferenceCount(int waveId) const;
    const WaveInfo* FindWave(int waveId) const;
    const VoiceInfo* FindVoice(int voiceId) const;
    int OpenFileCount() const;
    std::size_t FreePageCount() const { return freePages.Size(); }
    std::size_t ActiveVoiceCount() const { return activeVoiceIds.size(); }
    int VoiceCapacity() const { return voiceCapacity_; }
    // Called on the streaming thread (never on the audio thread) when a file could not be registered
    // because all file slots hold other files; by default it reports to OrvaneErrorReporter.
    void SetFileLimitHandler(std::function<void(const std::string& path)> handler) {
        fileLimitHandler_ = std::move(handler);
    }

    // Active streamed voices after the last render (the debug screen's stream load).
    static std::atomic<int> mStaticVoiceCount;

private:
    static std::atomic<int> offlineRenders_;

    // Carries a file-limit report to the streaming thread, so the reporter's lock and forwarding
    // stay off the audio thread. One at a time: further hits while it is pending are not reported.
    class FileLimitReportTask : public Task {
    public:
        explicit FileLimitReportTask(VirtualPCMEngine& engine) : engine_(engine) {}
        void Process() override;
        void PostProcess() override { pending = false; }
        std::string path;
        bool pending = false; // audio side only

    private:
        VirtualPCMEngine& engine_;
    };

    PageInfo* AllocatePage_(WaveInfo* wave, int pageNumber, std::uint64_t deadline);
    // Queues the page's read; false (counted, nothing queued) when every page task is in flight or the
    // request ring is full: a live render never waits for either, and the page is asked for again at
    // its next use. An offline render waits for both and always queues the read.
    bool RequestPage_(WaveInfo* wave, PageInfo* page, std::uint64_t deadline);
    WaveInitTask* AcquireWaveTask_();
    // A free page task, after finishing the completions that have arrived; null when none is free.
    PageInitTask* TryAcquirePageTask_();
    PageInfo* ChoosePage_(VoiceInfo* voice, int wanted);
    void Advance_(VoiceInfo* voice);
    void ReloadPages_(VoiceInfo* voice);
    void Reposition_(VoiceInfo* voice, int wanted);
    void ReleaseVoicePages_(VoiceInfo* voice);
    WaveInfo* WaveOf_(int waveId) const;
    VoiceInfo* VoiceOf_(int voiceId) const;
    std::uint64_t DeadlineAfter_(std::uint64_t now, std::uint64_t periods, std::uint32_t period) const;

    TaskQueue taskQueue; // first member: the thread is stopped before anything else goes

    int waveCapacity_;
    int voiceCapacity_;

    std::unique_ptr<WaveInfo[]> waveRecords;
    IndexFifo freeWaveRecords;
    std::unique_ptr<VoiceInfo[]> voiceRecords;
    IndexFifo freeVoiceRecords;
    std::unique_ptr<WaveInitTask[]> waveTasks;
    IndexFifo freeWaveTasks;
    std::unique_ptr<PageInitTask[]> pageTasks;
    IndexFifo freePageTasks;

    std::unique_ptr<PageInfo[]> pages;
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], FreeDeleter> pageMemory; // 48 MB
    IndexFifo freePages;                                     // the page cache: oldest released first
    std::vector<std::uint8_t> freeBits;                      // 1 while the page sits in freePages

    std::map<int, WaveInfo*> waves;
    IndexFifo retiredWaves; // wave records retired on the audio side, freed by ReleaseRetiredWaves
    int nextWaveId_ = 0;
    FileInfo* files[kFileSlotCount] = {};

    std::vector<VoiceInfo*> voices;
    IndexFifo freeVoiceIds;
    IndexFifo releasedVoiceIds;
    std::vector<int> activeVoiceIds;

    std::uint64_t clockNumerator_ = 1; // host ticks to nanoseconds (the host clock counts nanoseconds)
    std::uint64_t clockDenominator_ = 1;

    Statistics statistics_;
    std::function<void(const std::string&)> fileLimitHandler_;
    FileLimitReportTask fileLimitTask_{*this};
};

} // namespace vesk::bramel::PCM::VirtualPCM
