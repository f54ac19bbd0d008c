/*
 * Connects a host to the render kernel: the kernel's parameters become a tree, its programs become
 * presets, its documents become state entries, and audio is rendered through it. The constructor
 * sets up the kernel first, because the parameters and presets are read from it. Rendering relies
 * on the frame limit and memory set by allocateRenderResources. Host values go straight to the
 * kernel until the first render call sets a flag, and through the base's scheduling block from
 * then on. Preset loading and state documents go through the kernel's program layer, which may be
 * null.
 */
#include "extension/audiounit/OrvaneAudioUnit.h"

#include <cstring>

#include "platform/dispatch/HostClock.h"

namespace {

namespace au = orvane::platform::audiounit;

constexpr std::uint32_t kParameterFlags = au::kParameterFlagIsReadable | au::kParameterFlagIsWritable;

// Turns an empty document into "absent", so the state dictionaries get no entry for it.
std::optional<std::vector<std::uint8_t>> nonEmpty(std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

// Called in the base-class initialiser, before any member exists, so it must not depend on the
// object.
au::ComponentDescription OrvaneAudioUnit::Description() {
    au::ComponentDescription d;
    d.componentType = au::kComponentTypeMusicDevice;
    d.componentSubType = au::FourCharCode("Orvp");
    d.componentManufacturer = au::FourCharCode("Orvn");
    d.version = 0x00010000;
    return d;
}

OrvaneAudioUnit::OrvaneAudioUnit(const std::filesystem::path& resourceDirectory,
                                 const std::filesystem::path& containerDirectory)
    : AudioUnitBase(Description()) {
    // Fetched before the parameter tree is built, since the tree's observer calls it.
    scheduleParameter_ = scheduleParameterBlock();
    setupKernel_(resourceDirectory, containerDirectory);
    setupBuses_();
    setupParameterTree_();
    setupFactoryPresets_();
}

OrvaneAudioUnit::~OrvaneAudioUnit() {
    teardownFactoryPresets_();
}

void OrvaneAudioUnit::setupKernel_(const std::filesystem::path& resourceDirectory,
                                   const std::filesystem::path& containerDirectory) {
    // The owner and folders are set before initialize runs. An empty resource folder is not passed
    // on, which leaves the kernel's own setting in place, and the program layer is asked for only
    // afterwards.
    kernel_.setAudioUnit(this);
    kernel_.setContainerDirectory(containerDirectory);
    if (!resourceDirectory.empty()) {
        kernel_.setResourceDirectory(resourceDirectory);
    }
    kernel_.initialize();
    if (programLayer() != nullptr) {
        programLayer()->setParameterHost(this);
    }
    setMaximumFramesToRender(kMaximumFramesToRender);
}

void OrvaneAudioUnit::setupBuses_() {
    outputBus_ = std::make_unique<Bus>(au::StreamFormat{kDefaultSampleRate, kChannelCount}, kChannelCount);
    // The array holds a plain pointer to the bus that outputBus_ owns, so replacing the bus means
    // refilling the array.
    outputBusArray_ = {outputBus_.get()};
}

void OrvaneAudioUnit::setupParameterTree_() {
    std::vector<std::unique_ptr<au::Parameter>> parameters;
    for (std::size_t i = 0; i < kernel_.getNumberOfAUParameters(); ++i) {
        const std::uint64_t address = kernel_.getAUParameterAddress(i);
        auto parameter = std::make_unique<au::Parameter>(
            "param" + std::to_string(address), kernel_.getAUParameterName(address), address,
            kernel_.getAUParameterMinimum(address), kernel_.getAUParametermaximum(address),
            au::kParameterUnitGeneric, kParameterFlags);
        // The observer is installed after this loop, so these start values are not sent back to
        // the kernel.
        parameter->setValueFromImplementor(kernel_.getAUParameter(address));
        parameters.push_back(std::move(parameter));
    }
    parameterTree_ = std::make_unique<au::ParameterTree>(std::move(parameters));
    // Before the first render a host value applies at once; afterwards it is scheduled for the render
    // thread (the switch is a flag, so no thread ever replaces the observer under another).
    parameterTree_->setImplementorValueObserver([this](au::Parameter& parameter, float value) {
        // Pairs with the release store in render_; the flag goes from false to true once and is
        // not reset.
        if (scheduleHostValues_.load(std::memory_order_acquire)) {
            scheduleParameter_(au::kEventImmediate, 0, parameter.address(), value);
        } else {
            kernel_.setAUParameter(parameter.address(), value);
        }
    });
    parameterTree_->setImplementorValueProvider(
        [this](const au::Parameter& parameter) { return kernel_.getAUParameter(parameter.address()); });
    parameterTree_->setImplementorStringFromValueCallback(
        [this](const au::Parameter& parameter, const float* value) {
            // A null pointer asks for the text of the parameter's current value.
            return kernel_.getAUParameterExpression(parameter.address(),
                                                    value != nullptr ? *value : parameter.value());
        });
}

void OrvaneAudioUnit::setupFactoryPresets_() {
    synthPresets_.clear();
    currentSynthPreset_.reset();
    currentFactoryPresetIndex_ = -1;
    OrvaneAUv3ProgramLayer* layer = programLayer();
    if (layer == nullptr) {
        return;
    }
    const auto* master = layer->GetMasterProgramFilter();
    const std::int32_t count = layer->GetProgramCount(master);
    for (std::int32_t i = 0; i < count; ++i) {
        // The list position doubles as the preset number: entry 3 has number 3 and is program 3
        // under the master filter. currentPreset and selectPresetProgram rely on this.
        synthPresets_.push_back(Preset{i, layer->GetProgramDescriptor(master, i).Program.ProgramName});
    }
}

void OrvaneAudioUnit::teardownFactoryPresets_() {
    synthPresets_.clear();
    currentSynthPreset_.reset();
    currentFactoryPresetIndex_ = -1;
}

bool OrvaneAudioUnit::selectPresetProgram(std::int64_t number) {
    OrvaneAUv3ProgramLayer* layer = programLayer();
    for (const Preset& preset : synthPresets_) {
        // Matching against the list first means the cast below only sees numbers that began as
        // 32-bit indices. Without a match or a layer, nothing changes.
        if (preset.number == number && layer != nullptr) {
            currentSynthPreset_ = preset;
            currentFactoryPresetIndex_ = number;
            layer->LoadProgram(layer->GetMasterProgramFilter(), static_cast<std::int32_t>(number));
            return true;
        }
    }
    return false;
}

std::optional<OrvaneAudioUnit::Preset> OrvaneAudioUnit::currentPreset() const {
    // Hosts give user presets negative numbers; such a preset skips the lookup and is returned as
    // it was set.
    if (currentSynthPreset_ && currentSynthPreset_->number >= 0 && currentFactoryPresetIndex_ >= 0 &&
        currentFactoryPresetIndex_ < static_cast<std::int64_t>(synthPresets_.size())) {
        return synthPresets_[static_cast<std::size_t>(currentFactoryPresetIndex_)];
    }
    return currentSynthPreset_;
}

void OrvaneAudioUnit::setCurrentPreset(const std::optional<Preset>& preset) {
    if (preset && selectPresetProgram(preset->number)) {
        return;
    }
    // A number outside the factory list is only remembered; no program is loaded for it.
    currentSynthPreset_ = preset;
}

std::optional<std::vector<std::uint8_t>> OrvaneAudioUnit::document_(DocumentWriter write) const {
    if (programLayer() == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    (programLayer()->*write)(bytes);
    return nonEmpty(std::move(bytes));
}

void OrvaneAudioUnit::restore_(DocumentReader read, const std::optional<std::vector<std::uint8_t>>& data,
                               orvane::extension::OrvaneRestoreNotes* notes) {
    // Cleared even when there is nothing to restore, so a reused object does not repeat an earlier
    // restore's notes.
    if (notes != nullptr) {
        *notes = {};
    }
    if (data && !data->empty() && programLayer() != nullptr) {
        (programLayer()->*read)(*data, notes);
    }
}

std::optional<std::vector<std::uint8_t>> OrvaneAudioUnit::getKernelData() const {
    return document_(&OrvaneAUv3ProgramLayer::getFullState);
}

void OrvaneAudioUnit::setKernelData(const std::optional<std::vector<std::uint8_t>>& data,
                                    orvane::extension::OrvaneRestoreNotes* notes) {
    restore_(&OrvaneAUv3ProgramLayer::setFullState, data, notes);
}

std::optional<std::vector<std::uint8_t>> OrvaneAudioUnit::getGlobalData() const {
    return document_(&OrvaneAUv3ProgramLayer::getGlobalState);
}

void OrvaneAudioUnit::setGlobalData(const std::optional<std::vector<std::uint8_t>>& data,
                                    orvane::extension::OrvaneRestoreNotes* notes) {
    restore_(&OrvaneAUv3ProgramLayer::setGlobalState, data, notes);
}

OrvaneAudioUnit::StateDictionary OrvaneAudioUnit::fullState() const {
    StateDictionary state;
    if (auto kernelData = getKernelData()) {
        state[kKernelDataKey] = std::move(*kernelData);
    }
    for (auto& [key, value] : AudioUnitBase::fullState()) {
        // emplace leaves an existing key alone, so the unit's own kernel data wins over a base
        // entry with the same key.
        state.emplace(key, value);
    }
    return state;
}

void OrvaneAudioUnit::setFullState(const StateDictionary& state) {
    // Without this key the current program and its values stay as they are.
    if (const auto it = state.find(kKernelDataKey); it != state.end()) {
        setKernelData(it->second);
    }
}

// The full state and the global document (the base's own document entries are its full-state ones).
OrvaneAudioUnit::StateDictionary OrvaneAudioUnit::fullStateForDocument() const {
    StateDictionary state = fullState();
    if (auto globalData = getGlobalData()) {
        state[kGlobalDataKey] = std::move(*globalData);
    }
    return state;
}

void OrvaneAudioUnit::setFullStateForDocument(const StateDictionary& state) {
    setFullState(state);
    // A document without this entry leaves the master tune and bindings untouched.
    if (const auto it = state.find(kGlobalDataKey); it != state.end()) {
        setGlobalData(it->second);
    }
}

bool OrvaneAudioUnit::allocateRenderResources(std::string* error) {
    // The base goes first; if it refuses, the frame limit and memory here stay as they were.
    if (!AudioUnitBase::allocateRenderResources(error)) {
        return false;
    }
    maxFrames_ = maximumFramesToRender();
    // Sized here so that render_ need not allocate. Each channel has its own run of maxFrames_
    // samples: 2048 frames make 4096 floats, with the second channel starting at 2048.
    pcmBuffer_.assign(static_cast<std::size_t>(maxFrames_) * kChannelCount, 0.0f);
    kernel_.reset(static_cast<float>(outputBus_->format().sampleRate), outputBus_->format().channelCount);
    kernel_.setMusicalContextBlock(musicalContextBlock());
    return true;
}

void OrvaneAudioUnit::deallocateRenderResources() {
    pcmBuffer_.clear();
    pcmBuffer_.shrink_to_fit();
    // With the limit at 0, render_ refuses any call of one frame or more until resources are
    // allocated again.
    maxFrames_ = 0;
    AudioUnitBase::deallocateRenderResources();
}

OrvaneAudioUnit::InternalRenderBlock OrvaneAudioUnit::internalRenderBlock() {
    // The block captures this, so it must not be called after the unit is destroyed.
    return [this](const au::AudioTimeStamp& timeStamp, std::uint32_t frames, std::int32_t,
                  au::AudioBufferList* output,
                  const au::RenderEvent* events) { return render_(timeStamp, frames, output, events); };
}

std::int32_t OrvaneAudioUnit::render_(const au::AudioTimeStamp& timeStamp, std::uint32_t frames,
                                      au::AudioBufferList* output, const au::RenderEvent* events) {
    // Set before the size check, so even a refused call switches host values to scheduling.
    scheduleHostValues_.store(true, std::memory_order_release);
    // The unit's own memory holds maxFrames_ frames per channel: a longer call is refused, never rendered
    // past the end of a buffer.
    if (frames > maxFrames_) {
        return au::kErrTooManyFramesToProcess;
    }
    const std::uint32_t buffers = std::min(output->numberBuffers, au::kMaxBuffersPerList);
    for (std::uint32_t i = 0; i < buffers; ++i) {
        au::AudioBuffer& buffer = output->buffers[i];
        buffer.dataByteSize = frames * static_cast<std::uint32_t>(sizeof(float));
        // A null pointer means the unit supplies the memory. It has room for kChannelCount
        // channels, so a third buffer without memory gets size 0 and is skipped. Channels lie
        // maxFrames_ apart whatever the call's length: 512 frames make 2048 bytes, but channel 1
        // still starts at sample maxFrames_.
        if (buffer.data == nullptr) {
            if (i >= kChannelCount) {
                buffer.dataByteSize = 0;
                continue;
            }
            buffer.data = pcmBuffer_.data() + static_cast<std::size_t>(i) * maxFrames_;
        }
        // Host memory is cleared too, so a channel the kernel does not write is silent instead of
        // holding old samples.
        std::memset(buffer.data, 0, buffer.dataByteSize);
    }
    // Set on each call before processing, because the host may pass different buffers every time.
    kernel_.setBuffers(output);
    kernel_.processWithEvents(&timeStamp, frames, events);
    return au::kNoErr;
}

bool OrvaneAudioUnit::hasParameter(std::uint64_t address) const {
    return parameterTree_ && parameterTree_->parameterWithAddress(address) != nullptr;
}

float OrvaneAudioUnit::parameterValue(std::uint64_t address) const {
    const auto* parameter = parameterTree_ ? parameterTree_->parameterWithAddress(address) : nullptr;
    // An unknown address also reads as 0.0; hasParameter tells it from a real zero.
    return parameter != nullptr ? parameter->value() : 0.0f;
}

void OrvaneAudioUnit::setParameterValue(std::uint64_t address, float value) {
    // The value goes to the tree's parameter, not directly to the kernel. An unknown address is
    // ignored.
    if (auto* parameter = parameterTree_ ? parameterTree_->parameterWithAddress(address) : nullptr) {
        parameter->setValue(value);
    }
}

// The host sees the gesture's touch or release with the moment it happened.
void OrvaneAudioUnit::setParameterGesture(std::uint64_t address, float value, Gesture gesture) {
    if (auto* parameter = parameterTree_ ? parameterTree_->parameterWithAddress(address) : nullptr) {
        // The value travels with the event, so a release carries the gesture's final value as well
        // as its end.
        parameter->setValue(value, orvane::platform::dispatch::HostClock::nowNanoseconds(),
                            gesture == Gesture::Touch ? au::AutomationEventType::Touch
                                                      : au::AutomationEventType::Release);
    }
}
