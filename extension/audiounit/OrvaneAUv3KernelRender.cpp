// Render half of the render kernel: one host call through the converter, sub-blocks cut at event
// times, parameter and MIDI events, learnt control changes, and the notices that follow.
#include "extension/audiounit/OrvaneAUv3Kernel.h"

#include <algorithm>
#include <cmath>

#include "effects/framework/OrvaneEffect.h"

#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/audiounit/OrvaneAUv3OutputStage.h"
#include "platform/audio/DenormalGuard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoopTimer.h"

namespace {

using orvane::platform::audiounit::RenderEvent;
using orvane::platform::audiounit::RenderEventType;
using vesk::bramel::effect::OrvaneEffect;

constexpr float kCcScale = 1.0f / 127.0f;

} // namespace

void OrvaneAUv3Kernel::reset(float sampleRate, std::uint32_t channelCount) {
    hostChannelCount_ = channelCount;
    if (sampleRate != hostSampleRate_ && fsConverter_->setOutputSampleRate(sampleRate)) {
        hostSampleRate_ = sampleRate;
        // The converter starts afresh at the next call, and so do the clocks events are placed on.
        hostFramesDone_ = 0;
        engineFramesDone_ = 0;
    }
}

void OrvaneAUv3Kernel::restartRenderClock() {
    if (programLayer_) {
        programLayer_->restartSound();
    }
    fsConverter_->restart();
    hostFramesDone_ = 0;
    engineFramesDone_ = 0;
}

// The converter counts whole hertz (its stages are designed for the integer rates) and places output k
// of its first stage at exactly k × host rate / engine rate host frames; so the engine frames rendered
// before host frame h are ⌈h × engine rate / host rate⌉, and an event at h lands on that frame.
std::uint64_t OrvaneAUv3Kernel::engineFrameAt_(std::uint64_t hostFrame) const {
    const auto engine = static_cast<std::uint64_t>(dspSampleRate_);
    const auto host = std::max<std::uint64_t>(static_cast<std::uint64_t>(hostSampleRate_), 1);
    return (hostFrame * engine + host - 1) / host;
}

void OrvaneAUv3Kernel::processWithEvents(const AudioTimeStamp* timeStamp, std::uint32_t frames,
                                         const RenderEvent* events) {
    // The calling thread belongs to the host, which sets its scheduling; only the floating-point mode
    // is changed for the call (and put back).
    const orvane::platform::audio::DenormalGuard denormals;

    if (musicalContext_ && programLayer_) {
        double tempo = 0.0;
        if (musicalContext_(&tempo, nullptr, nullptr, nullptr) && std::isfinite(tempo)) {
            programLayer_->setTempo(static_cast<float>(tempo));
        }
    }
    const std::uint64_t clock = clock_();
    if (clock - lastTimeStamp_ > interval_) {
        lastTimeStamp_ = clock;
        noticeDue_.store(true, std::memory_order_release);
        noticeDispatches_.fetch_add(1, std::memory_order_relaxed);
    }

    auEvents_ = events;
    now_ = timeStamp != nullptr ? static_cast<std::int64_t>(timeStamp->sampleTime) : 0;
    callStart_ = now_;
    if (tempBufferForFsConverter_.size() < 2 * static_cast<std::size_t>(frames)) {
        tempBufferForFsConverter_.resize(2 * static_cast<std::size_t>(frames), 0.0f);
    }
    float* outputs[2] = {tempBufferForFsConverter_.data(), tempBufferForFsConverter_.data() + frames};
    // Silence through a converter that holds only silence is left unwritten: the host's buffers get +0,
    // which the clamp would have left as it is.
    bool silent = false;
    if (restShortcut_.load(std::memory_order_relaxed)) {
        silent = fsConverter_->processReplacingUnlessSilent(nullptr, outputs, frames);
        restedCalls_.store(restedCalls_.load(std::memory_order_relaxed) + (silent ? 1 : 0),
                           std::memory_order_relaxed);
    } else {
        fsConverter_->processReplacing(nullptr, outputs, frames);
    }
    hostFramesDone_ += frames;
    for (; auEvents_ != nullptr; auEvents_ = auEvents_->next) {
        applyEvent_(*auEvents_);
    }

    if (outBufferListPtr_ == nullptr) {
        return;
    }
    const std::uint32_t channels = std::min<std::uint32_t>(outBufferListPtr_->numberBuffers, 2);
    for (std::uint32_t c = 0; c < channels; ++c) {
        auto* out = static_cast<float*>(outBufferListPtr_->buffers[c].data);
        if (out == nullptr) {
            continue;
        }
        if (silent) {
            std::fill(out, out + frames, 0.0f);
        } else {
            orvane::extension::ClampBlock(outputs[c], out, frames);
        }
    }
}

bool OrvaneAUv3Kernel::OnFsConvRenderUnlessSilent(float** inputs, float** outputs, std::uint32_t frames) {
    OnFsConvProcessReplacing(inputs, outputs, frames);
    return OrvaneEffect::AllPositiveZero(outputs[0], frames) &&
           OrvaneEffect::AllPositiveZero(outputs[1], frames);
}

void OrvaneAUv3Kernel::OnFsConvProcessReplacing(float** /*inputs*/, float** outputs, std::uint32_t frames) {
    const bool converting = dspSampleRate_ != hostSampleRate_;
    const double ratio = converting ? static_cast<double>(dspSampleRate_) / hostSampleRate_ : 1.0;
    const std::uint64_t engineStart = engineFramesDone_;
    engineFramesDone_ += frames;
    std::uint32_t remaining = frames;
    std::uint32_t offset = 0;
    while (remaining > 0) {
        if (auEvents_ == nullptr) {
            renderFrames_(outputs, offset, remaining);
            break;
        }
        std::uint32_t length = 0;
        if (converting) {
            // The event's engine frame on the engine's clock: the first at or after its host time.
            const std::int64_t into = std::max<std::int64_t>(auEvents_->eventSampleTime - callStart_, 0);
            const std::uint64_t at = engineFrameAt_(hostFramesDone_ + static_cast<std::uint64_t>(into));
            const std::uint64_t here = engineStart + offset;
            length =
                at > here ? static_cast<std::uint32_t>(std::min<std::uint64_t>(at - here, remaining)) : 0;
        } else {
            const double distance = static_cast<double>(auEvents_->eventSampleTime - now_);
            length = static_cast<std::uint32_t>(std::clamp(distance, 0.0, static_cast<double>(remaining)));
        }
        if (length > 0) {
            renderFrames_(outputs, offset, length);
            now_ += static_cast<std::int64_t>(static_cast<double>(length) / ratio);
            remaining -= length;
            offset += length;
        }
        applyEvent_(*auEvents_);
        auEvents_ = auEvents_->next;
        // Equal rates: the events up to the clock go at once. Converting, each event finds its own frame
        // on the next turn (no frames lie between events that share one).
        for (; !converting && auEvents_ != nullptr && auEvents_->eventSampleTime <= now_;
             auEvents_ = auEvents_->next) {
            applyEvent_(*auEvents_);
        }
    }
    for (; auEvents_ != nullptr && remaining == 0 && frames > 0; auEvents_ = auEvents_->next) {
        applyEvent_(*auEvents_);
    }
}

void OrvaneAUv3Kernel::renderFrames_(float** outputs, std::uint32_t offset, std::uint32_t frames) {
    if (!programLayer_) {
        return;
    }
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, kMaxProcessFrames);
        float* channels[2] = {outputs[0] + offset + done, outputs[1] + offset + done};
        programLayer_->processReplacing(channels, n);
        done += n;
    }
}

void OrvaneAUv3Kernel::applyEvent_(const RenderEvent& event) {
    switch (event.eventType) {
    case RenderEventType::Parameter:
    case RenderEventType::ParameterRamp: {
        // A ramp sets its end value at once.
        const std::uint64_t type = event.parameterAddress >> kAddressTypeShift;
        if (!programLayer_ || type >= static_cast<std::uint64_t>(kBramelInstrumentCount) ||
            !std::isfinite(event.value)) {
            return;
        }
        const auto t = static_cast<BramelInstrumentType>(type);
        const auto index = static_cast<std::int32_t>(event.parameterAddress & kAddressIndexMask);
        programLayer_->setParameterViaAU(t, index, alignParameterValue_(t, index, event.value));
        // The host's tree follows the value the event applied, so a gesture that ends later (its release
        // writes the tree's own value back) keeps it. A value kept for after a load leaves the tree until
        // the load's refresh.
        if (programLayer_->getProgramChangeState() != OrvaneAUv3ProgramLayer::Loading) {
            refreshAUParameter_(event.parameterAddress);
        }
        return;
    }
    case RenderEventType::MIDI:
        if (event.length <= sizeof event.data) {
            handleMIDIEvent_(event.data, event.length);
        }
        return;
    default:
        return; // SysEx and later kinds
    }
}

void OrvaneAUv3Kernel::handleMIDIEvent_(const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes == nullptr || length < 2 || bytes[0] < 0x80 || bytes[0] >= 0xF0 || !programLayer_) {
        return;
    }
    const std::uint8_t status = bytes[0] & 0xF0;
    const std::uint8_t data1 = bytes[1];
    const std::uint8_t data2 = length >= 3 ? bytes[2] : 0;
    const std::uint32_t required = status == 0xC0 || status == 0xD0 ? 2 : 3;
    if (length != required) {
        return;
    }
    switch (status) {
    case 0x80:
        programLayer_->handleNoteOffEvent(data1, data2);
        break;
    case 0x90:
        programLayer_->handleNoteOnEvent(data1, data2);
        break;
    case 0xA0:
        programLayer_->handlePolyKeyPressureEvent(data1, data2);
        break;
    case 0xB0:
        if (!handleUserAssignableCC_(0, data1, data2)) {
            programLayer_->handleControlChangeEvent(data1, data2);
        }
        break;
    case 0xC0:
        break; // host program changes do not change programs
    case 0xD0:
        programLayer_->handleChannelPressureEvent(data1);
        break;
    case 0xE0:
        programLayer_->handlePitchBendEvent(data1, data2);
        break;
    default:
        break;
    }
}

bool OrvaneAUv3Kernel::handleUserAssignableCC_(std::uint8_t /*channel*/, std::uint8_t cc,
                                               std::uint8_t value) {
    if (!programLayer_ || !programLayer_->isValidAssignableMIDICCNumber(cc)) {
        return false;
    }
    programLayer_->setMIDILearn(cc);
    const BramelInstrumentType current = programLayer_->GetCurrentInstrument();
    bool matched = false;
    for (const std::uint64_t address : auPublicParams_) {
        if ((address >> kAddressTypeShift) != static_cast<std::uint64_t>(current)) {
            continue;
        }
        const auto index = static_cast<std::int32_t>(address & kAddressIndexMask);
        const std::int32_t assigned = programLayer_->getUserCCAssign(current, index);
        if (assigned < 0 || (assigned & 0xFF) != cc) {
            continue;
        }
        const float snapped = alignParameterValue_(current, index, static_cast<float>(value) * kCcScale);
        programLayer_->setParameterViaAU(current, index, snapped);
        refreshAUParameter_(address);
        matched = true;
    }
    return matched;
}

void OrvaneAUv3Kernel::synthDidProgramChange() {
    programChanged_.store(true, std::memory_order_release);
}

bool OrvaneAUv3Kernel::serviceMainThread() {
    // Learnt bindings are saved even while no render call marks notices due.
    const bool noticeDue = noticeDue_.exchange(false, std::memory_order_acq_rel);
    if (programLayer_ && (noticeDue || programLayer_->hasUnsavedLearntBindings())) {
        programLayer_->invokeParameterChangeNotification();
    }
    if (programChanged_.exchange(false, std::memory_order_acq_rel)) {
        notifyProgramDidChange_();
        return true;
    }
    return false;
}

bool OrvaneAUv3Kernel::mainThreadWorkDue() const {
    // Due notices are work only when a knob changed since the last ones went out.
    return (noticeDue_.load(std::memory_order_acquire) && programLayer_ &&
            programLayer_->hasPendingNotices()) ||
           programChanged_.load(std::memory_order_acquire) ||
           (programLayer_ && programLayer_->hasUnsavedLearntBindings());
}

void OrvaneAUv3Kernel::stopMainThreadTimer() {
    if (mainThreadTimer_) {
        mainThreadTimer_->invalidate();
    }
}

void OrvaneAUv3Kernel::notifyProgramDidChange_() {
    orvane::platform::foundation::NotificationCenter::defaultCenter().post(
        OrvaneAUv3ExtensionNotificationProgramDidChange, nullptr, {});
    refreshAllAUParameters_();
}

void OrvaneAUv3Kernel::refreshAllAUParameters_() {
    auto* tree = audioUnit_ != nullptr ? audioUnit_->parameterTree() : nullptr;
    if (tree == nullptr) {
        return;
    }
    for (const auto& parameter : tree->allParameters()) {
        const float value = getAUParameter(parameter->address());
        if (parameter->value() != value) {
            parameter->setValueFromImplementor(value);
        }
    }
}

void OrvaneAUv3Kernel::refreshAUParameter_(std::uint64_t address) {
    auto* tree = audioUnit_ != nullptr ? audioUnit_->parameterTree() : nullptr;
    if (tree == nullptr) {
        return;
    }
    if (auto* parameter = tree->parameterWithAddress(address)) {
        const float value = getAUParameter(address);
        if (parameter->value() != value) {
            parameter->setValueFromImplementor(value);
        }
    }
}
