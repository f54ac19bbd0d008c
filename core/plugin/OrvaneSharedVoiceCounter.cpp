/*
 * Gives tone generators one shared count of voice units, kept beside a budget that outlives each
 * counter. Nothing here compares the two, so Allocate also goes through past the budget.
 */
#include "core/plugin/OrvaneSharedVoiceCounter.h"

#include <mutex>

namespace vesk::bramel::plugin {

namespace {
// The class keeps only a weak reference: the counter lives as long as some tone generator holds it.
std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}
std::weak_ptr<OrvaneSharedVoiceCounter>& instance() {
    static std::weak_ptr<OrvaneSharedVoiceCounter> weak;
    return weak;
}
} // namespace

std::shared_ptr<OrvaneSharedVoiceCounter> OrvaneSharedVoiceCounter::GetInstance() {
    // The look-up and the replacement form one step under the lock: two threads that both found
    // the reference expired would otherwise each create a counter and split the count.
    std::lock_guard<std::mutex> lock(instanceMutex());
    std::shared_ptr<OrvaneSharedVoiceCounter> counter = instance().lock();
    if (!counter) {
        counter = std::make_shared<OrvaneSharedVoiceCounter>();
        instance() = counter;
    }
    return counter;
}

std::atomic<std::int32_t> OrvaneSharedVoiceCounter::maxVoice_{kDefaultMaxVoice};

std::int32_t OrvaneSharedVoiceCounter::GetMaxVoice() {
    return maxVoice_.load(std::memory_order_relaxed);
}

void OrvaneSharedVoiceCounter::SetMaxVoice(std::int32_t units) {
    maxVoice_.store(units, std::memory_order_relaxed);
}

std::uint64_t OrvaneSharedVoiceCounter::GetVoiceCount() const {
    return count_.load(std::memory_order_relaxed);
}

void OrvaneSharedVoiceCounter::Allocate(std::uint32_t units) {
    count_.fetch_add(units, std::memory_order_relaxed);
}

void OrvaneSharedVoiceCounter::Release(std::uint32_t units) {
    std::uint64_t current = count_.load(std::memory_order_relaxed);
    std::uint64_t next;
    // A failed exchange reloads current, so the subtraction is redone on the fresh count. With 3
    // units in use, releasing 5 gives 0.
    do {
        next = current > units ? current - units : 0;
    } while (!count_.compare_exchange_weak(current, next, std::memory_order_relaxed));
}

} // namespace vesk::bramel::plugin
