// Ports and run of the LV2 plug-in, and its descriptor.
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/container/OrvaneAppGroupContainer.h"
#include "extension/lv2/OrvaneProLv2.h"
#include "extension/lv2/OrvaneProLv2Instance.h"
#include "platform/foundation/FoundationConstants.h"

namespace orvane::lv2 {

namespace au = orvane::platform::audiounit;

const void* StateExtension(); // OrvaneProLv2State.cpp

namespace {

// Where the processors find shared sample files: a container named by the environment, else the content
// the bundle carries. The main bundle's resources are the bundle's own.
void useBundleContent(const std::filesystem::path& bundle) {
    namespace foundation = orvane::platform::foundation;
    ::setenv(foundation::kEnvBundleDir, (bundle / kResourceFolder).c_str(), 0);
    if (std::getenv(foundation::kEnvAppGroupDir) == nullptr) {
        ::setenv(foundation::kEnvAppGroupDir, (bundle / kContentFolder).c_str(), 0);
        if (OrvaneAppGroupContainer* container = OrvaneAppGroupContainer::orvaneContainer()) {
            container->setContainerRootUrl(bundle / kContentFolder);
        }
    }
}

// The atoms of a host's sequence and objects are walked with every header and body checked against the
// bytes the container holds, so a malformed message is skipped instead of read past its end.
template <typename Visit> void forEachEvent(const LV2_Atom_Sequence* sequence, Visit visit) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&sequence->body);
    const auto* end = begin + sequence->atom.size;
    const std::uint8_t* at = begin + sizeof(LV2_Atom_Sequence_Body);
    while (at + sizeof(LV2_Atom_Event) <= end) {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(at);
        if (event->body.size > static_cast<std::size_t>(end - at) - sizeof(LV2_Atom_Event)) {
            return;
        }
        visit(*event);
        at += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + event->body.size);
    }
}

// The value of property `key` of an object atom; null when absent or malformed.
const LV2_Atom* findProperty(const LV2_Atom* object, LV2_URID key) {
    if (object->size < sizeof(LV2_Atom_Object_Body)) {
        return nullptr;
    }
    const auto* begin = reinterpret_cast<const std::uint8_t*>(object + 1);
    const auto* end = begin + object->size;
    const std::uint8_t* at = begin + sizeof(LV2_Atom_Object_Body);
    while (at + sizeof(LV2_Atom_Property_Body) <= end) {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(at);
        if (property->value.size > static_cast<std::size_t>(end - at) - sizeof(LV2_Atom_Property_Body)) {
            return nullptr;
        }
        if (property->key == key) {
            return &property->value;
        }
        at += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Property_Body)) + property->value.size);
    }
    return nullptr;
}

} // namespace

Instance::Instance(double sampleRate, const char* bundlePath, LV2_URID_Map* map) {
    auto m = [&](const char* uri) { return map->map(map->handle, uri); };
    uris_ = Uris{m(LV2_ATOM__Blank), m(LV2_ATOM__Object), m(LV2_ATOM__Float), m(LV2_ATOM__Double),
                 m(LV2_ATOM__Int), m(LV2_ATOM__Long), m(LV2_ATOM__Chunk), m(LV2_ATOM__Sequence),
                 m(LV2_ATOM__URID), m(LV2_MIDI__MidiEvent), m(LV2_PATCH__Set), m(LV2_PATCH__Get),
                 m(LV2_PATCH__property), m(LV2_PATCH__value), m(LV2_TIME__Position), m(LV2_TIME__beatsPerMinute),
                 m(kKernelDataUri), m(kGlobalDataUri), m(kFactoryPresetUri)};
    lv2_atom_forge_init(&forge_, map);
    const std::filesystem::path bundle(bundlePath != nullptr ? bundlePath : ".");
    useBundleContent(bundle);
    unit_ = std::make_unique<OrvaneAudioUnit>(bundle / kResourceFolder);
    if (!unit_->outputBusses().front()->setFormat(au::StreamFormat{sampleRate, OrvaneAudioUnit::kChannelCount})) {
        throw std::runtime_error("sample rate out of range");
    }
    unit_->setMusicalContextBlock([this](double* tempo, double*, std::int64_t*, double*) {
        const double bpm = tempo_.load(std::memory_order_relaxed);
        if (tempo == nullptr || bpm <= 0.0) {
            return false;
        }
        *tempo = bpm;
        return true;
    });
    std::string error;
    if (!unit_->allocateRenderResources(&error)) {
        throw std::runtime_error(error);
    }
    for (const auto& parameter : unit_->parameterTree()->allParameters()) {
        addresses_.push_back(parameter->address());
        parameterUrids_.push_back(m(ParameterUri(parameter->address()).c_str()));
        reported_.push_back(parameter->value());
    }
}

Instance::~Instance() {
    if (unit_) {
        unit_->deallocateRenderResources();
    }
}

void Instance::connect(std::uint32_t port, void* data) {
    switch (port) {
    case kControlPort: control_ = static_cast<const LV2_Atom_Sequence*>(data); break;
    case kNotifyPort: notify_ = static_cast<LV2_Atom_Sequence*>(data); break;
    case kLeftPort: left_ = static_cast<float*>(data); break;
    case kRightPort: right_ = static_cast<float*>(data); break;
    default: break;
    }
}

void Instance::activate() {
    reportAll_.store(true, std::memory_order_release);
}

bool Instance::parameterOf_(const LV2_Atom_Object* object, std::size_t& parameter, float& value) const {
    const LV2_Atom* property = findProperty(&object->atom, uris_.patchProperty);
    const LV2_Atom* atom = findProperty(&object->atom, uris_.patchValue);
    if (property == nullptr || atom == nullptr || property->type != uris_.atomUrid ||
        property->size < sizeof(LV2_URID)) {
        return false;
    }
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    const auto it = std::find(parameterUrids_.begin(), parameterUrids_.end(), key);
    if (it == parameterUrids_.end()) {
        return false;
    }
    parameter = static_cast<std::size_t>(it - parameterUrids_.begin());
    if (atom->type == uris_.atomFloat && atom->size >= sizeof(float)) {
        value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    } else if (atom->type == uris_.atomDouble && atom->size >= sizeof(double)) {
        value = static_cast<float>(reinterpret_cast<const LV2_Atom_Double*>(atom)->body);
    } else if (atom->type == uris_.atomInt && atom->size >= sizeof(std::int32_t)) {
        value = static_cast<float>(reinterpret_cast<const LV2_Atom_Int*>(atom)->body);
    } else {
        return false;
    }
    // The unit snaps values to the knob's steps; values outside 0..1 are held to it, others ignored.
    if (!std::isfinite(value)) {
        return false;
    }
    value = std::clamp(value, 0.0f, 1.0f);
    return true;
}

// Turns the control port's events into the unit's render events (times on the unit's sample clock).
void Instance::readControl_(std::uint32_t frames) {
    eventCount_ = 0;
    if (control_ == nullptr || control_->atom.size < sizeof(LV2_Atom_Sequence_Body)) {
        return;
    }
    forEachEvent(control_, [&](const LV2_Atom_Event& ev) {
        if (eventCount_ == kMaxEvents) {
            return;
        }
        const std::int64_t offset = std::clamp<std::int64_t>(ev.time.frames, 0, frames > 0 ? frames - 1 : 0);
        au::RenderEvent& out = events_[eventCount_];
        out = au::RenderEvent{};
        out.eventSampleTime = static_cast<std::int64_t>(position_) + offset;
        if (ev.body.type == uris_.midiEvent) {
            if (ev.body.size == 0 || ev.body.size > sizeof out.data) {
                return;
            }
            out.eventType = au::RenderEventType::MIDI;
            out.length = static_cast<std::uint16_t>(ev.body.size);
            std::memcpy(out.data, &ev.body + 1, ev.body.size);
            ++eventCount_;
            return;
        }
        if ((ev.body.type != uris_.atomObject && ev.body.type != uris_.atomBlank) ||
            ev.body.size < sizeof(LV2_Atom_Object_Body)) {
            return;
        }
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev.body);
        if (object->body.otype == uris_.patchSet) {
            std::size_t parameter = 0;
            float value = 0.0f;
            if (parameterOf_(object, parameter, value)) {
                out.eventType = au::RenderEventType::Parameter;
                out.parameterAddress = addresses_[parameter];
                out.value = value;
                ++eventCount_;
            }
        } else if (object->body.otype == uris_.patchGet) {
            reportAll_.store(true, std::memory_order_relaxed);
        } else if (object->body.otype == uris_.timePosition) {
            const LV2_Atom* bpm = findProperty(&object->atom, uris_.timeBeatsPerMinute);
            if (bpm != nullptr && bpm->type == uris_.atomFloat && bpm->size >= sizeof(float)) {
                const float v = reinterpret_cast<const LV2_Atom_Float*>(bpm)->body;
                if (std::isfinite(v) && v > 0.0f) {
                    tempo_.store(v, std::memory_order_relaxed);
                }
            }
        }
    });
}

// The unit renders at most its maximum per call: longer runs go in pieces, each with its own events.
void Instance::renderPieces_(std::uint32_t frames) {
    const std::uint32_t most = unit_->maximumFramesToRender();
    std::size_t next = 0;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, most);
        const std::int64_t end = static_cast<std::int64_t>(position_ + done + n);
        const std::size_t first = next;
        while (next < eventCount_ && events_[next].eventSampleTime < end) {
            events_[next].next = nullptr;
            if (next > first) {
                events_[next - 1].next = &events_[next];
            }
            ++next;
        }
        au::AudioBufferList list;
        list.numberBuffers = 2;
        list.buffers[0].data = left_ != nullptr ? left_ + done : nullptr;
        list.buffers[1].data = right_ != nullptr ? right_ + done : nullptr;
        au::AudioTimeStamp stamp;
        stamp.sampleTime = static_cast<double>(position_ + done);
        unit_->render(stamp, n, 0, &list, next > first ? &events_[first] : nullptr);
        done += n;
    }
}

// patch:Set for every parameter whose value differs from the one last reported (all after a patch:Get
// or a restore).
void Instance::writeNotices_() {
    if (notify_ == nullptr) {
        return;
    }
    const std::uint32_t capacity = notify_->atom.size;
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notify_), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head(&forge_, &sequence, 0) == 0) {
        return;
    }
    const bool all = reportAll_.exchange(false, std::memory_order_acq_rel);
    OrvaneAUv3Kernel& kernel = unit_->kernel();
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        const float value = kernel.getAUParameter(addresses_[i]);
        if (!all && value == reported_[i]) {
            continue;
        }
        LV2_Atom_Forge_Frame object;
        if (lv2_atom_forge_frame_time(&forge_, 0) == 0 ||
            lv2_atom_forge_object(&forge_, &object, 0, uris_.patchSet) == 0 ||
            lv2_atom_forge_key(&forge_, uris_.patchProperty) == 0 ||
            lv2_atom_forge_urid(&forge_, parameterUrids_[i]) == 0 || lv2_atom_forge_key(&forge_, uris_.patchValue) == 0 ||
            lv2_atom_forge_float(&forge_, value) == 0) {
            reportAll_.store(true, std::memory_order_relaxed); // no room: report again next time
            break;
        }
        lv2_atom_forge_pop(&forge_, &object);
        reported_[i] = value;
    }
    lv2_atom_forge_pop(&forge_, &sequence);
}

void Instance::run(std::uint32_t frames) {
    readControl_(frames);
    renderPieces_(frames);
    writeNotices_();
    position_ += frames;
}

namespace {

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        }
    }
    if (map == nullptr) {
        return nullptr;
    }
    try {
        return new Instance(rate, bundlePath, map);
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle h, std::uint32_t port, void* data) { static_cast<Instance*>(h)->connect(port, data); }
void activate(LV2_Handle h) { static_cast<Instance*>(h)->activate(); }
void run(LV2_Handle h, std::uint32_t frames) { static_cast<Instance*>(h)->run(frames); }
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle h) { delete static_cast<Instance*>(h); }

const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? StateExtension() : nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup,
                                    extensionData};

} // namespace

} // namespace orvane::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &orvane::lv2::kDescriptor : nullptr;
}
