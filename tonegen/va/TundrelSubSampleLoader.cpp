/*
 * Passes samples between the render thread and the loader thread through atomics. Ask packs the
 * numbers and a generation into one word and wakes the loader; Work_ turns the newest word into a
 * Loaded and leaves it in ready_, where Deliver picks it up. Replaced or outdated samples go back
 * through the retired_ list, so Ask and Deliver never unload or delete one themselves.
 */
#include "tonegen/va/TundrelSubSampleLoader.h"

#include "core/pcm/LoaderThread.h"
#include "core/selvan/DunmarPCMPart.h"
#include "core/selvan/SelvanPCMSample.h"
#include "core/selvan/SelvanPCMSampleCenter.h"
#include "tonegen/va/TundrelSamplePath.h"

namespace vesk::bramel::plugin::va {

namespace {

constexpr const char* kLoaderThreadName = "orvane.subload";
constexpr std::uint64_t kNumberMask = 0xFFFF;

bool FitsNumber(int value) {
    return value >= 0 && value <= static_cast<int>(kNumberMask);
}

} // namespace

TundrelSubSampleLoader::TundrelSubSampleLoader(float maxDuration)
    : maxDuration_(maxDuration),
      thread_(std::make_unique<PCM::LoaderThread>(kLoaderThreadName, [this] { Work_(); })) {}

TundrelSubSampleLoader::~TundrelSubSampleLoader() {
    // The thread goes first: the lines below read handledAsks_ and free samples that Work_ could
    // otherwise still be using.
    thread_.reset();
    Release_(playing_);
    Release_(ready_.exchange(nullptr, std::memory_order_acq_rel));
    for (Loaded* retired = retired_.exchange(nullptr, std::memory_order_acq_rel); retired != nullptr;) {
        Loaded* next = retired->next;
        Release_(retired);
        retired = next;
    }
    // Asks never handled no longer hold up those who wait for the reader queue.
    selvan::SelvanPCMSample::loadsMade(
        static_cast<int>(asks_.load(std::memory_order_acquire) - handledAsks_));
}

void TundrelSubSampleLoader::Ask(selvan::DunmarPCMPart& part, int file, int source, int folder) {
    // A number that cannot be a file's, source's or folder's asks for "no file" (source 0xFFFF names none).
    if (!FitsNumber(file) || !FitsNumber(source) || !FitsNumber(folder)) {
        file = 0;
        source = static_cast<int>(kNumberMask);
        folder = 0;
    }
    // File 3, source 0, folder 2 pack to 0x300000002; bits 48 to 63 stay clear for the generation.
    // The initial askedNumbers_ has them set, so the first Ask is never taken for a repeat.
    const std::uint64_t numbers = (static_cast<std::uint64_t>(file) << 32) |
                                  (static_cast<std::uint64_t>(source) << 16) |
                                  static_cast<std::uint64_t>(folder);
    if (numbers == askedNumbers_) {
        return;
    }
    askedNumbers_ = numbers;
    // The part lets go of the sample before Retire_ hands it over, as the loader may unload it
    // right away.
    part.switchToSample(nullptr);
    Retire_(playing_);
    playing_ = nullptr;
    const std::uint64_t generation = (wanted_.load(std::memory_order_relaxed) >> 48) + 1;
    selvan::SelvanPCMSample::loadsAsked(1);
    asks_.fetch_add(1, std::memory_order_relaxed);
    wanted_.store((generation << 48) | numbers, std::memory_order_release);
    thread_->Wake();
}

void TundrelSubSampleLoader::Deliver(selvan::DunmarPCMPart& part) {
    Loaded* ready = ready_.exchange(nullptr, std::memory_order_acq_rel);
    if (ready == nullptr) {
        return;
    }
    if (ready->generation != wanted_.load(std::memory_order_relaxed) >> 48) {
        Retire_(ready); // the answer to an earlier ask: other numbers were asked for since
        return;
    }
    part.switchToSample(ready->sample);
    Retire_(playing_);
    playing_ = ready;
}

void TundrelSubSampleLoader::Retire_(Loaded* loaded) {
    if (loaded == nullptr) {
        return;
    }
    loaded->next = retired_.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into loaded->next, so the loop needs no body.
    // Release order makes next visible to the loader, which takes the whole list at once.
    while (!retired_.compare_exchange_weak(loaded->next, loaded, std::memory_order_release,
                                           std::memory_order_relaxed)) {
    }
    thread_->Wake();
}

void TundrelSubSampleLoader::Work_() {
    const std::uint32_t asks = asks_.load(std::memory_order_acquire);
    const std::uint64_t wanted = wanted_.load(std::memory_order_acquire);
    // The generation counts in this comparison, so asking for A, B and then A again loads A anew.
    if (wanted != handled_) {
        handled_ = wanted;
        const int file = static_cast<int>((wanted >> 32) & kNumberMask);
        const int source = static_cast<int>((wanted >> 16) & kNumberMask);
        const int folder = static_cast<int>(wanted & kNumberMask);
        std::string path = TundrelSamplePath(file, source, folder);
        selvan::SelvanPCMSample* sample = selvan::SelvanPCMSampleCenter::loadAsync(path, maxDuration_);
        auto* loaded = new Loaded{std::move(path), sample, wanted >> 48};
        // A sample handed over and never taken (other numbers asked for meanwhile) goes back at once.
        Release_(ready_.exchange(loaded, std::memory_order_acq_rel));
    }
    // Three asks before one run cause one load but count as three here; the unsigned difference
    // stays right when asks_ wraps.
    selvan::SelvanPCMSample::loadsMade(static_cast<int>(asks - handledAsks_));
    handledAsks_ = asks;
    for (Loaded* retired = retired_.exchange(nullptr, std::memory_order_acquire); retired != nullptr;) {
        Loaded* next = retired->next;
        Release_(retired);
        retired = next;
    }
}

void TundrelSubSampleLoader::Release_(Loaded* loaded) const {
    if (loaded == nullptr) {
        return;
    }
    // Unloading goes by path and duration, so both must equal what Work_ gave loadAsync.
    selvan::SelvanPCMSampleCenter::unload(loaded->path, maxDuration_);
    delete loaded;
}

} // namespace vesk::bramel::plugin::va
