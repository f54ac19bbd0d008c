// The sub oscillator's sample, found and loaded off the render thread. The render thread asks for a
// sample by its numbers (file, source, folder) with one atomic store and a wake; the loader thread
// scans the sample folder, asks the sample center for the file (which decodes it on its reader queue)
// and hands the retained sample over through an atomic pointer. At its next render the render thread
// switches the part to it and passes the sample it played back to the loader, which releases it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vesk::bramel::PCM {
class LoaderThread;
}
namespace vesk::selvan {
class DunmarPCMPart;
class SelvanPCMSample;
} // namespace vesk::selvan

namespace vesk::bramel::plugin::va {

class TundrelSubSampleLoader {
public:
    // Samples are asked of the sample center with this longest duration (seconds).
    explicit TundrelSubSampleLoader(float maxDuration);
    // Stops the loader thread and releases every sample it handed over or holds. The part must have
    // switched away from them first (switchToSample(nullptr)).
    ~TundrelSubSampleLoader();
    TundrelSubSampleLoader(const TundrelSubSampleLoader&) = delete;
    TundrelSubSampleLoader& operator=(const TundrelSubSampleLoader&) = delete;

    // Render thread: the part is to play the sample numbered so. Numbers asked for before change
    // nothing; others silence the part at once (as a file still decoding does) until Deliver hands
    // the new sample over. Numbers outside 0..65535 name no file.
    void Ask(selvan::DunmarPCMPart& part, int file, int source, int folder);
    // Render thread: switches the part to the sample asked for last once the loader has it (no sample
    // when no file matched).
    void Deliver(selvan::DunmarPCMPart& part);

private:
    struct Loaded {
        std::string path;
        selvan::SelvanPCMSample* sample = nullptr;
        std::uint64_t generation = 0; // of the ask it answers
        Loaded* next = nullptr;
    };

    void Work_();
    void Release_(Loaded* loaded) const;
    // Render thread: hands what the part played back to the loader.
    void Retire_(Loaded* loaded);

    const float maxDuration_;
    std::atomic<std::uint64_t> wanted_{0}; // generation (bits 48..63), file, source, folder (16 bits each)
    std::atomic<std::uint32_t> asks_{0};   // render thread: Ask calls so far
    std::uint64_t askedNumbers_ = ~std::uint64_t{0}; // render thread: the numbers asked for last
    std::uint64_t handled_ = 0;                      // loader: the wanted word last handled
    std::uint32_t handledAsks_ = 0;                  // loader: Ask calls accounted for
    std::atomic<Loaded*> ready_{nullptr};            // loader -> render thread
    std::atomic<Loaded*> retired_{nullptr};          // render thread -> loader (a list)
    Loaded* playing_ = nullptr;                      // render thread: what the part plays
    std::unique_ptr<PCM::LoaderThread> thread_;      // last: its thread uses everything above
};

} // namespace vesk::bramel::plugin::va
