// The one process-wide count of voice units in use, shared by all tone generators so that every
// instrument of the process draws on one voice budget.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vesk::bramel::plugin {

class OrvaneSharedVoiceCounter {
public:
    static constexpr std::int32_t kDefaultMaxVoice = 80;

    // The live counter; a new one with a count of 0 when no handle on the previous one is left.
    static std::shared_ptr<OrvaneSharedVoiceCounter> GetInstance();
    // The process-wide voice budget in units.
    static std::int32_t GetMaxVoice();
    // Sets the budget; the app does it once at start-up (and benchmarks for larger voice counts).
    static void SetMaxVoice(std::int32_t units);

    std::uint64_t GetVoiceCount() const;
    void Allocate(std::uint32_t units);
    // Subtracts the units; the count stops at 0 instead of wrapping round.
    void Release(std::uint32_t units);

    OrvaneSharedVoiceCounter() = default;
    OrvaneSharedVoiceCounter(const OrvaneSharedVoiceCounter&) = delete;
    OrvaneSharedVoiceCounter& operator=(const OrvaneSharedVoiceCounter&) = delete;

private:
    static std::atomic<std::int32_t> maxVoice_; // the budget; the extension never changes it

    std::atomic<std::uint64_t> count_{0};
};

} // namespace vesk::bramel::plugin
