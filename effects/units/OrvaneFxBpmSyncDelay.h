// "Reserved 1" (effect type 35): a cross-coupled stereo delay whose time is a note value at the current
// tempo; each echo is heard on the other channel with its sign inverted. Takes its two lines of 131,072
// samples from the slot's delay-memory pool; targets are written as single words and followed by the
// audio thread through its smoothing.
#pragma once

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxBpmSyncDelay : public OrvaneEffect {
public:
    enum Edit : int { kTime = 2, kFeedback = 3 };
    static constexpr std::uint32_t kLineLength = 131072;
    static constexpr std::uint64_t kReservedBytes = 2u * kLineLength * sizeof(float); // 1,048,576
    static constexpr int kNoteCount = 14;
    static constexpr int kDefaultTempo = 120;       // whole beats per minute
    static constexpr float kDefaultDelay = 1378.0f; // samples
    // Note lengths in samples x beats per minute: 2,646,000 x 1/16 .. 4 beats.
    static const std::array<std::uint32_t, kNoteCount> sm_noteLengths;

    explicit OrvaneFxBpmSyncDelay(FxMemoryAllocator& allocator);

    void Process(float** channels, unsigned frames) override;
    // value & 127: 2 time index, 3 feedback index; returns the stored value (0 for other indexes).
    int SetParameter(int index, int value) override;
    // Tempo in tenths of a beat per minute; limits the note to what fits the tempo.
    void SetTempo(int tenthsBpm) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // Note index 0..13 of a time index 0..127.
    static int NoteIndexFor(int timeIndex);
    // Longest allowed note index at `beatsPerMinute` (13 when no note needs limiting).
    static int LongestNoteFor(int beatsPerMinute);
    // Feedback target for a feedback index and a time index (up to 0.9).
    static float FeedbackFor(int feedbackIndex, int timeIndex);

    float DelayTarget() const { return delayTarget_.load(std::memory_order_relaxed); }
    float FeedbackTarget() const { return feedbackTarget_.load(std::memory_order_relaxed); }
    float DryTarget() const { return dryTarget_.load(std::memory_order_relaxed); }
    int LongestNote() const { return longestNote_.load(std::memory_order_relaxed); }
    float CurrentDelay() const { return delay_; }
    float CurrentFeedback() const { return feedback_; }
    float CurrentDry() const { return dry_; }

private:
    void UpdateDelayTarget_();
    void UpdateFeedbackTargets_();

    FxMemoryAllocator& allocator_;
    std::atomic<int> timeIndex_{0};
    std::atomic<int> feedbackIndex_{0};
    std::atomic<int> beatsPerMinute_{kDefaultTempo};
    std::atomic<int> longestNote_{kNoteCount - 1};
    std::atomic<float> dryTarget_{1.0f};
    std::atomic<float> feedbackTarget_{0.0f};
    std::atomic<float> delayTarget_{kDefaultDelay};
    float dry_ = 1.0f;
    float feedback_ = 0.0f;
    float delay_ = kDefaultDelay;
    float* left_ = nullptr;
    float* right_ = nullptr;
    std::uint32_t write_ = 0;
    std::array<float, 2> crossFeed_{}; // left, right: scaled taps the other channel subtracts
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
