// Base of an audio unit as hosts use it: the component description, the output buses and their
// formats, the largest block a render call may ask for, the parameter tree, factory and current
// presets, the saved state, render resources and the render entry.
//
// Hosts call set-up, preset, state and resource methods from one non-render thread, and `render` from
// their render thread. `scheduleParameterBlock` may be called from any thread: the events it takes
// reach the unit's render block at the start of the next render call, before the host's own events.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audiounit/AudioUnitParameter.h"
#include "platform/audiounit/AudioUnitTypes.h"

namespace orvane::platform::audiounit {

// Result codes of a render call.
inline constexpr std::int32_t kNoErr = 0;
inline constexpr std::int32_t kErrTooManyFramesToProcess = -10874;
inline constexpr std::int32_t kErrNoConnection = -10876;
inline constexpr std::int32_t kErrUninitialized = -10867;
inline constexpr std::int32_t kErrInvalidPropertyValue = -10851;

// The sample rates a bus takes, in Hz.
inline constexpr double kMinSampleRate = 1000.0;
inline constexpr double kMaxSampleRate = 768000.0;

class Bus {
public:
    Bus(StreamFormat format, std::uint32_t maximumChannelCount)
        : format_(format), maxChannels_(maximumChannelCount) {}
    const StreamFormat& format() const { return format_; }
    // False (format unchanged) for a rate outside kMinSampleRate .. kMaxSampleRate or a channel count
    // above the maximum.
    bool setFormat(const StreamFormat& format);
    std::uint32_t maximumChannelCount() const { return maxChannels_; }

private:
    StreamFormat format_;
    std::uint32_t maxChannels_;
};

class AudioUnitBase {
public:
    // Render block of the implementor: time stamp, frame count, output bus number, the host's output
    // buffers and the call's events (null when none). Answers a result code.
    using InternalRenderBlock = std::function<std::int32_t(const AudioTimeStamp&, std::uint32_t, std::int32_t,
                                                           AudioBufferList*, const RenderEvent*)>;
    // (event sample time, ramp duration in frames, address, value)
    using ScheduleParameterBlock = std::function<void(std::int64_t, std::uint32_t, ParameterAddress, float)>;

    // Scheduled parameter events kept between two render calls; more are dropped.
    static constexpr std::size_t kScheduledEventCapacity = 1024;
    static constexpr std::uint32_t kDefaultMaximumFramesToRender = 1156;

    explicit AudioUnitBase(ComponentDescription description);
    virtual ~AudioUnitBase();
    AudioUnitBase(const AudioUnitBase&) = delete;
    AudioUnitBase& operator=(const AudioUnitBase&) = delete;

    const ComponentDescription& componentDescription() const { return description_; }
    std::uint32_t maximumFramesToRender() const { return maximumFrames_; }
    void setMaximumFramesToRender(std::uint32_t frames) { maximumFrames_ = frames; }

    virtual const std::vector<Bus*>& outputBusses() const;
    virtual const std::vector<Bus*>& inputBusses() const;
    virtual ParameterTree* parameterTree() const { return nullptr; }

    virtual std::vector<Preset> factoryPresets() const { return {}; }
    virtual std::optional<Preset> currentPreset() const { return currentPreset_; }
    virtual void setCurrentPreset(const std::optional<Preset>& preset) { currentPreset_ = preset; }

    // The base's entries: "type", "subtype", "manufacturer" and "version" (four big-endian bytes each).
    virtual StateDictionary fullState() const;
    virtual void setFullState(const StateDictionary&) {}
    virtual StateDictionary fullStateForDocument() const { return fullState(); }
    virtual void setFullStateForDocument(const StateDictionary& state) { setFullState(state); }

    // False with a message when a bus format is unusable.
    virtual bool allocateRenderResources(std::string* error);
    virtual void deallocateRenderResources();
    bool renderResourcesAllocated() const { return renderResourcesAllocated_; }

    // The host's musical context, asked during render calls (set before render resources are allocated).
    void setMusicalContextBlock(MusicalContextBlock block) { musicalContextBlock_ = std::move(block); }
    const MusicalContextBlock& musicalContextBlock() const { return musicalContextBlock_; }

    // Host side: one render call. Refuses calls before render resources are allocated.
    std::int32_t render(const AudioTimeStamp& timeStamp, std::uint32_t frames, std::int32_t outputBusNumber,
                        AudioBufferList* output, const RenderEvent* events);

    ScheduleParameterBlock scheduleParameterBlock();

protected:
    virtual InternalRenderBlock internalRenderBlock() = 0;

private:
    struct Slot {
        std::atomic<std::size_t> sequence{0};
        RenderEvent event;
    };
    bool pushScheduled_(const RenderEvent& event);
    bool popScheduled_(RenderEvent& event);

    ComponentDescription description_;
    std::uint32_t maximumFrames_ = kDefaultMaximumFramesToRender;
    std::optional<Preset> currentPreset_;
    MusicalContextBlock musicalContextBlock_;
    bool renderResourcesAllocated_ = false;
    InternalRenderBlock renderBlock_;

    // Bounded multi-producer queue of scheduled parameter events (one sequence number per slot).
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::size_t> enqueuePos_{0};
    std::atomic<std::size_t> dequeuePos_{0};
    // The drained events of the current render call, linked in front of the host's list.
    std::array<RenderEvent, kScheduledEventCapacity> drained_{};
};

} // namespace orvane::platform::audiounit
