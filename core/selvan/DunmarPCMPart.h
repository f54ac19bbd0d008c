// Sample oscillator over one decoded audio file: 128 voices addressed by the caller's index, each
// playing the file once (with a 40 ms fade at its end) or looping between adjustable points with an
// equal-power cross-fade, forward or reversed, at a per-voice pitch in cents. One stereo frame per
// voice per call; no allocation and no lock in `process`. All calls come from the owner's thread.
#pragma once

#include "core/selvan/SelvanConstants.h"

#include <array>
#include <cstdint>
#include <string>

namespace vesk::selvan {

class SelvanPCMSample;

class DunmarPCMPart {
public:
    DunmarPCMPart(float outputRate, float maxDuration);
    ~DunmarPCMPart();
    DunmarPCMPart(const DunmarPCMPart&) = delete;
    DunmarPCMPart& operator=(const DunmarPCMPart&) = delete;

    // Switches to another file (decoded by the sample center, possibly still decoding).
    void loadSampleAsAsync(const std::string& path);
    // Switches to a sample the caller got from the sample center (retained by the caller, possibly
    // still decoding, null for none) without a lock or an allocation, so the audio thread may call it;
    // the caller keeps the reference and releases it once it has switched away from the sample. An
    // owner uses either this or loadSampleAsAsync, never both.
    void switchToSample(SelvanPCMSample* sample);
    void reset();
    void setSampleRate(float rate);
    void setMute(int mute);
    void setDirection(int direction);
    void setLoopSwitch(bool on);
    void setStart(float start);         // 0..0.9999 of the file
    void setLoopStart(float loopStart); // 0..0.9999 of the played length
    void setLength(float length);       // 0.0001..1 of the file
    void setFade(float fade);           // 0..1 of the loop length
    void setTransposeImmediately(int index, int cents);
    // Accepted for compatibility; loop points are not snapped to zero crossings.
    void setLoopZeroCrossFitSwitch(bool on);

    void triggerOn(int index, int velocity);
    void retrigger(int index, int velocity);
    void triggerOff(int index);
    // Read position of an active voice as a fraction of the file, or −1.
    float getVoiceLocation(int index) const;
    // Writes the voice's next frame (left, right; full scale 1.0) and advances it.
    void process(int index, float* output);
    // `frames` frames of the voice into `left` and `right`: the same as as many calls of `process`.
    void process(int index, float* left, float* right, int frames);
    // Whether `process` would write only zeros for the voice and change nothing, now and until a call
    // other than `process` changes the part: the voice plays nothing, does not glide, and no sample
    // waits to be taken over.
    bool isSilent(int index) const;

    // Observers.
    bool isReady() const { return ready_; }
    bool isVoiceActive(int index) const;
    std::int64_t frames() const { return frames_; }
    std::uint32_t channels() const { return channels_; }
    float sampleRate() const { return sampleRate_; }
    int currentIncrement(int index) const;
    float start() const { return start_; }
    float length() const { return length_; }
    float loopStart() const { return loopStart_; }
    float fade() const { return fade_; }
    int mute() const { return mute_; }
    int direction() const { return direction_; }
    std::int64_t startFrame() const { return startFrame_; }
    std::int64_t loopStartFrame() const { return loopStartFrame_; }
    std::int64_t endFrame() const { return endFrame_; }
    std::int64_t fadeStartFrame() const { return fadeStartFrame_; }
    std::int64_t fadeEndFrame() const { return fadeEndFrame_; }

private:
    struct Voice {
        bool active = false;
        bool reverse = false;
        bool looping = false;
        double positionA = 0.0;
        double endN = 0.0;
        double fadeEndN = 0.0;
        std::int64_t headStart = 0;
        std::int64_t headLoopStart = 0;
        std::int64_t headEnd = 0;
        std::int64_t headFadeStart = 0;
        std::int64_t headFadeEnd = 0;
        double positionB = 0.0;
        double nextLoopStartN = 0.0;
        double nextEndN = 0.0;
        double nextFadeEndN = 0.0;
        int targetIncrement = 0;
        int currentIncrement = 0;
        std::int64_t glideAccumulator = 0;
        bool gliding = false;
    };
    struct Frame {
        float left;
        float right;
    };

    void UpdateLoopPoints_();
    int ComputeStep_(int index) const;
    // Sets a voice's target and current step at once, without glide.
    void SetStepNow_(Voice& voice, int step);
    void RecomputeSteps_();
    void HoldSteps_();
    void StopAllVoices_();
    void TakeOverSample_(int index);
    // The voice's read step per output frame (a fraction of the file).
    double Step_(const Voice& voice) const;
    // Inline (defined in the source file only): rendering a span can take them into its loop.
    inline Frame Sample_(std::int64_t frame) const;
    inline Frame Read_(const Voice& voice, double position, std::int64_t wrapPartner,
                       std::int64_t limit) const;
    inline void ProcessOneShot_(Voice& voice, double step, float* output);
    void ProcessLoop_(Voice& voice, double step, float* output);

    float maxDuration_;
    float outputRate_;
    std::array<Voice, kDunmarVoiceCount> voices_{};
    bool loopSwitch_ = false;
    std::uint8_t direction_ = 0;
    float start_ = 0.0f;
    float length_ = 1.0f;
    float loopStart_ = 0.0f;
    float fade_ = 0.0f;
    std::int64_t startFrame_ = 0;
    std::int64_t loopStartFrame_ = 0;
    std::int64_t endFrame_ = 0;
    std::int64_t fadeStartFrame_ = 0;
    std::int64_t fadeEndFrame_ = 0;
    int mute_ = 0;
    std::array<int, kDunmarVoiceCount> transpose_{};
    SelvanPCMSample* sample_ = nullptr;
    bool ready_ = false;
    std::string path_;
    float sampleRate_ = kSelvanInitialRateHz;
    std::uint32_t channels_ = 1;
    std::int64_t frames_ = 0;
    double releaseFade_ = 1.0;
};

} // namespace vesk::selvan
