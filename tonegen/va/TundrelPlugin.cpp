#include "tonegen/va/TundrelPlugin.h"

#include "core/midi/MidiMessage.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "tonegen/va/CConverter88_2kHz_To_44_1kHz.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelTG.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace vesk::bramel::plugin::va {
namespace {

constexpr float kGainRampRate = 0.003f;

// Flushes denormals for the render and restores the caller's mode afterwards.
class DenormalGuard {
public:
    DenormalGuard() {
#if defined(__x86_64__) || defined(__i386__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040);  // FTZ and DAZ
#endif
    }
    ~DenormalGuard() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(saved_);
#endif
    }

private:
    unsigned saved_ = 0;
};

} // namespace

struct TundrelPlugin::Impl {
    bool enableTransition = false;
    bool resumed = true;
    bool renderActive = false;
    std::int32_t renderState = 1;
    bool timbreRunning[2] = {false, false};
    std::uint64_t currentTimbre = 0;
    bool otherTimbreSounding = false;
    TundrelPlugin* owner = nullptr;
    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    std::vector<std::unique_ptr<TundrelTG>> toneGenerators;
    std::vector<std::int32_t> oversampling;
    std::vector<std::unique_ptr<CConverter88_2kHz_To_44_1kHz>> converters;
    std::vector<std::vector<float>> oversampledBuffers;
    std::vector<float> mixBuffer;
    std::vector<std::unique_ptr<effect::OrvaneMultiEffect>> insertEffects;
    std::unique_ptr<effect::OrvaneMultiEffect> modFx;
    std::unique_ptr<effect::OrvaneMultiEffect> ambiFx;
    std::vector<float> transitionBuffer;
    std::vector<std::pair<float, float>> timbreGains;  // target, current
    float outputLevel = 1.0f;
    float fadeTarget = 0.0f, fadeValue = 0.0f, fadeStep = 0.0f;
    std::uint32_t fadeRemaining = 0;
    bool fading = false;
    float fadeSeconds = 1.0f;
    std::vector<float> parameters;
    std::int32_t parameterCount = kTundrelParameterCount;
    std::uint32_t blockCapacity = 0;

    TundrelTG* current() {
        return currentTimbre < toneGenerators.size() ? toneGenerators[currentTimbre].get() : nullptr;
    }
};

TundrelPlugin::TundrelPlugin() : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.owner = this;
    // Rebuild with one timbre.
    m.toneGenerators.push_back(std::make_unique<TundrelTG>());
    m.oversampling.push_back(-1);
    m.oversampledBuffers.emplace_back();
    m.converters.push_back(std::make_unique<CConverter88_2kHz_To_44_1kHz>(2, CConverterDspBase::kConverterQuality0));
    m.timbreGains.emplace_back(1.0f, 1.0f);
    m.insertEffects.push_back(std::make_unique<effect::OrvaneMultiEffect>(effect::kInsertSlotMask));
    m.modFx = std::make_unique<effect::OrvaneMultiEffect>(effect::kModFxSlotMask);
    m.ambiFx = std::make_unique<effect::OrvaneMultiEffect>(effect::kAmbiFxSlotMask);
    setMaxBlockSize(morv::ProcessDataStructure::kMaxFrames);

    m.parameters.resize(kTundrelParameterCount);
    for (int i = 0; i < kTundrelParameterCount; ++i) {
        m.parameters[i] = TundrelParameterTable()[i].defaultValue;
    }
    for (int i = 0; i < kTundrelParameterCount; ++i) {
        setParameter(i, m.parameters[i]);
    }
    setTempo(120.0f);
    setSampleRate(44100.0f);
    m.resumed = false;
    resume();
}

TundrelPlugin::~TundrelPlugin() = default;

std::int32_t TundrelPlugin::numParameters() const { return impl_->parameterCount; }

void TundrelPlugin::setMaxBlockSize(std::uint32_t frames) {
    Impl& m = *impl_;
    frames = std::max<std::uint32_t>(frames, 1);
    if (frames <= m.blockCapacity) return;
    m.blockCapacity = frames;
    m.mixBuffer.assign(2 * static_cast<std::size_t>(frames), 0.0f);
    for (auto& buffer : m.oversampledBuffers) buffer.assign(4 * static_cast<std::size_t>(frames), 0.0f);
}

void TundrelPlugin::setParameter(std::int32_t index, float value) {
    Impl& m = *impl_;
    if (index < 0 || index >= kTundrelParameterCount) return;
    m.parameters[index] = value;
    switch (TundrelParameterMap::GetRange(index)) {
    case TundrelParameterRange::ToneGenerator:
        if (TundrelTG* tg = m.current()) tg->SetFloatParameter(index, value, 0);
        break;
    case TundrelParameterRange::InstLevel:
        m.outputLevel = TundrelParameterMap::InstLevelGain(value);
        if (m.currentTimbre < m.timbreGains.size()) m.timbreGains[m.currentTimbre].first = m.outputLevel;
        break;
    case TundrelParameterRange::Oversampling: {
        const int step = TundrelParameterMap::OversamplingStep(value);
        if (m.currentTimbre < m.oversampling.size() && step != m.oversampling[m.currentTimbre]) {
            m.oversampling[m.currentTimbre] = step;
            m.toneGenerators[m.currentTimbre]->SetOverSamplingRate(TundrelParameterMap::OversamplingRate(step));
        }
        break;
    }
    case TundrelParameterRange::EffectSlot: {
        const auto address = TundrelParameterMap::GetEffectSlotAddress(index);
        effect::OrvaneMultiEffect* slot = address.slot == 0 ? insertEffect(m.currentTimbre)
                                          : address.slot == 1 ? m.modFx.get()
                                                              : m.ambiFx.get();
        TundrelParameterMap::ApplyEffectSlotValue(slot ? slot->getParameterIF() : nullptr, address.parameter, value);
        break;
    }
    case TundrelParameterRange::Knob: {
        TundrelParameterMap::KnobTargets targets{};
        const int count = TundrelParameterMap::CollectKnobTargets(index - kKnobFirstIndex + 1, value, m.parameters, targets);
        for (int t = 0; t < count; ++t) setParameter(targets[t].index, targets[t].value);
        break;
    }
    default: break;
    }
}

float TundrelPlugin::getParameter(std::int32_t index) const {
    return index >= 0 && index < kTundrelParameterCount ? impl_->parameters[index] : 0.0f;
}

bool TundrelPlugin::getParameterDescription(std::int32_t index, morv::ParameterDescription& out) {
    const auto* row = TundrelParameterMap::GetDescriptor(index);
    if (row == nullptr) return false;
    out = *row;
    if (TundrelParameterMap::GetRange(index) != TundrelParameterRange::EffectSlot) return false;
    const auto address = TundrelParameterMap::GetEffectSlotAddress(index);
    effect::OrvaneMultiEffect* slot = address.slot == 0 ? insertEffect(impl_->currentTimbre)
                                      : address.slot == 1 ? impl_->modFx.get()
                                                          : impl_->ambiFx.get();
    if (slot == nullptr) return false;
    const auto* description = slot->getParameterIF()->getParameterDescription(address.parameter);
    std::memset(out.name, 0, sizeof out.name);
    if (description != nullptr && description->name != nullptr) {
        std::strncpy(out.name, description->name, sizeof out.name - 1);
    }
    return true;
}

std::string TundrelPlugin::getParameterDisplay(std::int32_t index) {
    Impl& m = *impl_;
    TundrelTG* tg = m.current();
    TundrelParameterMap::ToneGeneratorText text;
    if (tg != nullptr) {
        text = [tg](int i, float) { return tg->GetParameterDisplay(i); };
    }
    effect::IParameter* slots[kEffectSlotCount] = {
        insertEffect(m.currentTimbre) ? insertEffect(m.currentTimbre)->getParameterIF() : nullptr,
        m.modFx->getParameterIF(), m.ambiFx->getParameterIF()};
    return TundrelParameterMap::GetDisplayText(index, m.parameters, text,
                                               std::span<effect::IParameter* const, kEffectSlotCount>(slots));
}

void TundrelPlugin::setTempo(float bpm) {
    Impl& m = *impl_;
    m.tempo = bpm;
    for (auto& tg : m.toneGenerators) tg->SetTempo(bpm);
    const int tenths = static_cast<int>(bpm * 10.0f);
    for (auto& fx : m.insertEffects) fx->SetTempo(tenths);
    m.modFx->SetTempo(tenths);
    m.ambiFx->SetTempo(tenths);
}

void TundrelPlugin::setSampleRate(float hz) {
    Impl& m = *impl_;
    m.sampleRate = hz;
    for (auto& tg : m.toneGenerators) tg->SetSampleRate(hz);
    for (auto& fx : m.insertEffects) fx->SetSampleRate(hz);
    m.modFx->SetSampleRate(hz);
    m.ambiFx->SetSampleRate(hz);
}

void TundrelPlugin::setMasterTune(float hz) {
    for (auto& tg : impl_->toneGenerators) tg->SetMasterTune(hz);
}

void TundrelPlugin::resume() {
    Impl& m = *impl_;
    if (m.resumed) return;
    m.resumed = true;
    m.renderState = 1;
    for (std::size_t t = 0; t < m.toneGenerators.size() && t < 2; ++t) {
        if (m.currentTimbre == t) {
            m.toneGenerators[t]->Resume();
            m.timbreRunning[t] = true;
        } else {
            m.toneGenerators[t]->Suspend();
            m.timbreRunning[t] = false;
        }
    }
    for (auto& gain : m.timbreGains) gain = {m.outputLevel, m.outputLevel};
    for (auto& fx : m.insertEffects) fx->Reset();
    m.modFx->Reset();
    m.ambiFx->Reset();
}

void TundrelPlugin::suspend() {
    Impl& m = *impl_;
    if (!m.resumed) return;
    m.resumed = false;
    m.renderState = 0;
    for (std::size_t t = 0; t < m.toneGenerators.size() && t < 2; ++t) {
        m.toneGenerators[t]->Suspend();
        m.timbreRunning[t] = false;
    }
}

void TundrelPlugin::getChunk(void** data, std::uint32_t* size) {
    void* block = std::calloc(1, 4);
    if (data) *data = block;
    else std::free(block);
    if (size) *size = block ? 4 : 0;
}

void TundrelPlugin::setChunk(const void*, std::uint32_t) {}

float TundrelPlugin::getStatus(std::int32_t selector) const {
    const Impl& m = *impl_;
    if (m.currentTimbre >= m.toneGenerators.size()) return 0.0f;
    float result = 0.0f;
    const auto s = static_cast<std::uint32_t>(selector);
    m.toneGenerators[m.currentTimbre]->IOControl(&s, &result);
    return result;
}

TundrelTG* TundrelPlugin::toneGenerator(std::size_t timbre) {
    return timbre < impl_->toneGenerators.size() ? impl_->toneGenerators[timbre].get() : nullptr;
}
effect::OrvaneMultiEffect* TundrelPlugin::insertEffect(std::size_t timbre) {
    return timbre < impl_->insertEffects.size() ? impl_->insertEffects[timbre].get() : nullptr;
}
effect::OrvaneMultiEffect* TundrelPlugin::modFx() { return impl_->modFx.get(); }
effect::OrvaneMultiEffect* TundrelPlugin::ambiFx() { return impl_->ambiFx.get(); }
bool TundrelPlugin::isResumed() const { return impl_->resumed; }
int TundrelPlugin::renderState() const { return impl_->renderState; }
float TundrelPlugin::outputLevel() const { return impl_->outputLevel; }

void TundrelPlugin::process2(morv::ProcessDataStructure& data) {
    DenormalGuard denormals;
    Impl& m = *impl_;
    if (m.resumed && data.midiMessages != nullptr) {
        if (TundrelTG* tg = m.current()) {
            for (const auto& message : *data.midiMessages) {
                if (message.size < 1 || message.size > 3 || message.data == nullptr) continue;
                const int status = message.data[0];
                const int d1 = message.size > 1 ? message.data[1] : 0;
                const int d2 = message.size > 2 ? message.data[2] : 0;
                // The offset counts output samples; the tone generator counts its own (engine) samples.
                const auto offset = static_cast<std::uint32_t>(
                    static_cast<double>(message.timeStamp) * static_cast<double>(tg->GetOverSamplingRate()));
                tg->ProcessMidiMessage(status, d1, d2, offset);
            }
        }
    }
    if (data.parameterRing != nullptr && !data.parameterRing->empty()) {
        morv::ParameterChangeEntry entry;
        while (data.parameterRing->pop(entry)) {
            if (entry.index >= 0 && entry.index < kTundrelParameterCount) {
                setParameter(entry.index, entry.value);
            }
        }
        notifyParametersChanged_();
    }
    m.renderActive = m.resumed;

    const std::uint32_t n = data.frames;
    if (data.outputs == nullptr || data.outputs[0] == nullptr || data.outputs[1] == nullptr || n == 0) return;
    float* out[2] = {data.outputs[0], data.outputs[1]};
    std::fill(out[0], out[0] + n, 0.0f);
    std::fill(out[1], out[1] + n, 0.0f);
    if (!m.renderActive) {
        m.renderState = 0;
        return;
    }
    const std::size_t t = m.currentTimbre;
    if (TundrelTG* tg = m.current()) {
        if (t < 2 && !m.timbreRunning[t]) {
            m.timbreRunning[t] = true;
            tg->Resume();
        }
        // Pieces no longer than the buffers sized by setMaxBlockSize: nothing grows here.
        for (std::uint32_t done = 0; done < n;) {
            const std::uint32_t piece = std::min(n - done, m.blockCapacity);
            float* mixL = m.mixBuffer.data();
            float* mixR = mixL + piece;
            if (m.oversampling[t] == 1) {
                float* overL = m.oversampledBuffers[t].data();
                float* overR = overL + 2 * piece;
                float* overOut[2] = {overL, overR};
                tg->ProcessReplacing(nullptr, overOut, 2 * piece);
                const float* inputs[2] = {overL, overR};
                float* outputs[2] = {mixL, mixR};
                m.converters[t]->Process(inputs, outputs, 2 * piece);
            } else {
                float* mixOut[2] = {mixL, mixR};
                tg->ProcessReplacing(nullptr, mixOut, piece);
            }
            for (std::uint32_t i = 0; i < piece; ++i) {
                out[0][done + i] += mixL[i];
                out[1][done + i] += mixR[i];
            }
            done += piece;
        }
        if (t < m.insertEffects.size()) m.insertEffects[t]->ProcessReplacing(out, n);
        auto& gain = m.timbreGains[t];
        for (std::uint32_t i = 0; i < n; ++i) {
            gain.second += (gain.first - gain.second) * kGainRampRate;
            out[0][i] *= gain.second;
            out[1][i] *= gain.second;
        }
        m.renderState = 1;
    }
    m.modFx->ProcessReplacing(out, n);
    m.ambiFx->ProcessReplacing(out, n);
}

} // namespace vesk::bramel::plugin::va
