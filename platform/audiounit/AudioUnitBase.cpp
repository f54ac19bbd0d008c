/*
 * Carries what concrete audio units share: format checks, identity state and the hand-over of
 * parameter events to the render thread. Allocating resources checks the output formats and caches
 * the subclass's render block; rendering is refused until then. Scheduled events wait in a fixed
 * ring of slots, and a render call drains them into a member array, links them ahead of the host's
 * list and passes the result to the block.
 */
#include "platform/audiounit/AudioUnitBase.h"

#include <cmath>

namespace orvane::platform::audiounit {

namespace {

void appendCode(StateDictionary& state, const char* key, std::uint32_t code) {
    // Shifting fixes the byte order on every host: 0x61756D75 is stored as 61 75 6D 75.
    state[key] = {static_cast<std::uint8_t>(code >> 24), static_cast<std::uint8_t>(code >> 16),
                  static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
}

} // namespace

bool Bus::setFormat(const StreamFormat& format) {
    // NaN compares false against both limits, so the range tests alone would accept it.
    if (!std::isfinite(format.sampleRate) || format.sampleRate < kMinSampleRate ||
        format.sampleRate > kMaxSampleRate || format.channelCount == 0 ||
        format.channelCount > maxChannels_) {
        return false;
    }
    format_ = format;
    return true;
}

AudioUnitBase::AudioUnitBase(ComponentDescription description)
    : description_(description), slots_(new Slot[kScheduledEventCapacity]) {
    for (std::size_t i = 0; i < kScheduledEventCapacity; ++i) {
        // A slot is free for position p when its sequence equals p. Left at zero, slots past the
        // first would read as full.
        slots_[i].sequence.store(i, std::memory_order_relaxed);
    }
}

AudioUnitBase::~AudioUnitBase() = default;

const std::vector<Bus*>& AudioUnitBase::outputBusses() const {
    static const std::vector<Bus*> none;
    return none;
}

const std::vector<Bus*>& AudioUnitBase::inputBusses() const {
    static const std::vector<Bus*> none;
    return none;
}

StateDictionary AudioUnitBase::fullState() const {
    StateDictionary state;
    appendCode(state, "type", description_.componentType);
    appendCode(state, "subtype", description_.componentSubType);
    appendCode(state, "manufacturer", description_.componentManufacturer);
    appendCode(state, "version", description_.version);
    return state;
}

bool AudioUnitBase::allocateRenderResources(std::string* error) {
    for (const Bus* bus : outputBusses()) {
        const StreamFormat& f = bus->format();
        // Bus's constructor stores its format unchecked, so the limits are tested here again.
        if (!std::isfinite(f.sampleRate) || f.sampleRate < kMinSampleRate || f.sampleRate > kMaxSampleRate ||
            f.channelCount == 0) {
            if (error != nullptr) {
                *error = "output bus format is not usable";
            }
            return false;
        }
    }
    renderBlock_ = internalRenderBlock();
    renderResourcesAllocated_ = true;
    return true;
}

void AudioUnitBase::deallocateRenderResources() {
    renderResourcesAllocated_ = false;
    renderBlock_ = nullptr;
}

std::int32_t AudioUnitBase::render(const AudioTimeStamp& timeStamp, std::uint32_t frames,
                                   std::int32_t outputBusNumber, AudioBufferList* output,
                                   const RenderEvent* events) {
    if (!renderResourcesAllocated_ || !renderBlock_) {
        return kErrUninitialized;
    }
    if (output == nullptr) {
        return kErrNoConnection;
    }
    // Scheduled events go first, at the call's start, in the order they were scheduled.
    const RenderEvent* head = events;
    std::size_t count = 0;
    // Producers may keep pushing during the drain; the array bound ends the loop and leaves the
    // rest queued.
    while (count < drained_.size() && popScheduled_(drained_[count])) {
        ++count;
    }
    // Linking backwards keeps scheduling order: with A then B drained and host list H, B is linked
    // to H, then A to B. Later calls overwrite these nodes, so the block must not keep pointers to
    // them.
    for (std::size_t i = count; i-- > 0;) {
        drained_[i].eventSampleTime = static_cast<std::int64_t>(timeStamp.sampleTime);
        drained_[i].next = head;
        head = &drained_[i];
    }
    return renderBlock_(timeStamp, frames, outputBusNumber, output, head);
}

AudioUnitBase::ScheduleParameterBlock AudioUnitBase::scheduleParameterBlock() {
    // The closure holds a bare pointer to the unit and must not be called once the unit is gone.
    return [this](std::int64_t when, std::uint32_t ramp, ParameterAddress address, float value) {
        RenderEvent e;
        e.eventSampleTime = when;
        e.eventType = ramp > 0 ? RenderEventType::ParameterRamp : RenderEventType::Parameter;
        e.parameterAddress = address;
        e.value = value;
        e.rampDurationSampleFrames = ramp;
        pushScheduled_(e);
    };
}

bool AudioUnitBase::pushScheduled_(const RenderEvent& event) {
    std::size_t pos = enqueuePos_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos % kScheduledEventCapacity];
        const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
        if (diff == 0) {
            // Winning the exchange reserves the slot before the event is written; the release
            // store below then publishes it. A failed exchange reloads pos and the loop retries.
            if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                slot.event = event;
                slot.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            // The slot still holds last lap's event: position 1024 finds sequence 1 in slot 0, a
            // difference of -1023.
            return false; // full
        } else {
            pos = enqueuePos_.load(std::memory_order_relaxed);
        }
    }
}

bool AudioUnitBase::popScheduled_(RenderEvent& event) {
    std::size_t pos = dequeuePos_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos % kScheduledEventCapacity];
        const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos + 1);
        if (diff == 0) {
            if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                event = slot.event;
                // Frees the slot for the next lap: slot 5 goes from 5 (free) to 6 (filled) to
                // 1029, which position 1029 expects.
                slot.sequence.store(pos + kScheduledEventCapacity, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            // Also reached when a producer has claimed the slot but not yet published its event.
            return false; // empty
        } else {
            pos = dequeuePos_.load(std::memory_order_relaxed);
        }
    }
}

} // namespace orvane::platform::audiounit
