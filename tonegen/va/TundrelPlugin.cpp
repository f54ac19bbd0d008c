/*
 * Turns MIDI messages and normalised parameter values into stereo audio: a tone generator feeds an
 * insert effect and a ramped gain, then two master effects run in series. process2 handles a block
 * in fixed order: messages, queued parameter changes, render. Parameter writes store the raw
 * value, then pass a clamped one to the part that its index range selects. State lives in one Impl
 * whose per-timbre vectors share an index, with currentTimbre choosing the one that plays.
 * renderState is 0 when stopped, 1 while a timbre plays and 2 while the tail fades out.
 */
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelPluginImpl.h"

#include "core/midi/MidiMessage.h"
#include "core/plugin/HostValues.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "platform/audio/DenormalGuard.h"
#include "tonegen/va/BufferOps.h"
#include "tonegen/va/CConverter88_2kHz_To_44_1kHz.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelTG.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vesk::bramel::plugin::va {
namespace {

// Share of the remaining distance to the target gain covered per output sample. From 0 towards 1
// the gain goes 0.003, 0.005991 and so on, reaching about 63% after 333 samples, roughly 7.6 ms at
// 44.1 kHz. It is counted in samples, so the time changes with the sample rate.
constexpr float kGainRampRate = 0.003f;

} // namespace

TundrelPlugin::TundrelPlugin() : TundrelPlugin(1) {}

// Any count below 2 gives one timbre and any larger count gives two. The loop pushes to each
// per-timbre vector once per pass, so index t means the same timbre in all of them; a new
// per-timbre vector has to be filled here too.
TundrelPlugin::TundrelPlugin(std::size_t timbres) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.owner = this;
    const std::size_t count = timbres >= 2 ? 2 : 1;
    for (std::size_t t = 0; t < count; ++t) {
        m.toneGenerators.push_back(std::make_unique<TundrelTG>());
        // -1 marks that no oversampling step has been applied yet, so the first step from 0 up
        // differs from it and reaches the tone generator.
        m.oversampling.push_back(-1);
        m.oversampledBuffers.emplace_back();
        m.converters.push_back(
            std::make_unique<CConverter88_2kHz_To_44_1kHz>(2, CConverterDspBase::kConverterQuality0));
        m.timbreGains.emplace_back(1.0f, 1.0f);
        m.insertEffects.push_back(std::make_unique<effect::OrvaneMultiEffect>(effect::kInsertSlotMask));
    }
    m.modFx = std::make_unique<effect::OrvaneMultiEffect>(effect::kModFxSlotMask);
    m.ambiFx = std::make_unique<effect::OrvaneMultiEffect>(effect::kAmbiFxSlotMask);
    // Has to follow the loop above: the sizing looks at the number of tone generators and fills
    // the oversampled buffers that already exist.
    setMaxBlockSize(morv::ProcessDataStructure::kMaxFrames);

    // All defaults are stored before the first one is applied, because applying a knob hands the
    // whole stored set to CollectKnobTargets. The second loop reads each value when its turn
    // comes, so it picks up a target that an earlier knob has rewritten. The writes go to
    // currentTimbre, which is 0 here.
    m.parameters.resize(kTundrelParameterCount);
    for (int i = 0; i < kTundrelParameterCount; ++i) {
        m.parameters[i] = TundrelParameterTable()[i].defaultValue;
    }
    for (int i = 0; i < kTundrelParameterCount; ++i) {
        setParameter(i, m.parameters[i]);
    }
    setTempo(120.0f);
    setSampleRate(44100.0f);
    // Impl starts with resumed set to true, and resume() returns at once in that state. Clearing
    // the flag first makes the call do its work: start the current timbre, settle the gains and
    // reset the effects.
    m.resumed = false;
    resume();
}

TundrelPlugin::~TundrelPlugin() = default;

std::int32_t TundrelPlugin::numParameters() const {
    return impl_->parameterCount;
}

void TundrelPlugin::setMaxBlockSize(std::uint32_t frames) {
    Impl& m = *impl_;
    // At least one frame: renderTimbre_ advances by at most blockCapacity per pass, so a capacity
    // of 0 would keep its loop from ending.
    frames = std::max<std::uint32_t>(frames, 1);
    if (frames <= m.blockCapacity)
        return;
    // The capacity only grows; a smaller request returns above and keeps the buffers. For 512
    // frames the mix buffer gets 1024 floats (two channels) and each oversampled buffer 2048 (two
    // channels at twice the rate).
    m.blockCapacity = frames;
    m.mixBuffer.assign(2 * static_cast<std::size_t>(frames), 0.0f);
    if (m.toneGenerators.size() > 1)
        m.transitionBuffer.assign(2 * static_cast<std::size_t>(frames), 0.0f);
    for (auto& buffer : m.oversampledBuffers)
        buffer.assign(4 * static_cast<std::size_t>(frames), 0.0f);
}

void TundrelPlugin::setParameter(std::int32_t index, float value) {
    Impl& m = *impl_;
    if (index < 0 || index >= kTundrelParameterCount)
        return;
    // A value that is not finite is ignored (the last good one stays); a finite one is stored as given
    // and reaches the sound held to 0..1.
    if (!std::isfinite(value))
        return;
    // The raw value is kept for getParameter while applyParameter_ clamps its own copy: 1.2 reads
    // back as 1.2 but acts as 1.0.
    m.parameters[index] = value;
    applyParameter_(m.currentTimbre, index, value);
}

void TundrelPlugin::applyParameter_(std::size_t timbre, std::int32_t index, float value) {
    Impl& m = *impl_;
    if (timbre >= m.toneGenerators.size())
        return;
    value = orvane::engine::ValidNormalised(value, 0.0f);
    switch (TundrelParameterMap::GetRange(index)) {
    case TundrelParameterRange::ToneGenerator:
        m.toneGenerators[timbre]->SetFloatParameter(index, value, 0);
        break;
    case TundrelParameterRange::InstLevel:
        // Only the target gain moves here; renderTimbre_ brings the current gain towards it sample
        // by sample, which avoids a jump in level. outputLevel is shared by the timbres and is
        // what resume() loads into all gains.
        m.outputLevel = TundrelParameterMap::InstLevelGain(value);
        m.timbreGains[timbre].first = m.outputLevel;
        break;
    case TundrelParameterRange::Oversampling: {
        const int step = TundrelParameterMap::OversamplingStep(value);
        // The rate is passed on only when the step really changes, so repeated writes of the same
        // value leave the tone generator alone. The stored step also selects the render path:
        // renderTimbre_ runs at double rate and converts down when it is 1.
        if (step != m.oversampling[timbre]) {
            m.oversampling[timbre] = step;
            m.toneGenerators[timbre]->SetOverSamplingRate(TundrelParameterMap::OversamplingRate(step));
        }
        break;
    }
    case TundrelParameterRange::EffectSlot: {
        const auto address = TundrelParameterMap::GetEffectSlotAddress(index);
        effect::OrvaneMultiEffect* slot = address.slot == 0   ? insertEffect(timbre)
                                          : address.slot == 1 ? m.modFx.get()
                                                              : m.ambiFx.get();
        TundrelParameterMap::ApplyEffectSlotValue(slot ? slot->getParameterIF() : nullptr, address.parameter,
                                                  value);
        break;
    }
    // A knob writes other parameters. The targets are gathered into a local array before any is
    // written, so the writes cannot affect the gathering. Going through setParameter stores each
    // target, so getParameter shows the moved values, and applies it to currentTimbre whatever
    // `timbre` was passed. Knob numbers start at 1, for the index kKnobFirstIndex.
    case TundrelParameterRange::Knob: {
        TundrelParameterMap::KnobTargets targets{};
        const int count = TundrelParameterMap::CollectKnobTargets(index - kKnobFirstIndex + 1, value,
                                                                  m.parameters, targets);
        for (int t = 0; t < count; ++t)
            setParameter(targets[t].index, targets[t].value);
        break;
    }
    default:
        break;
    }
}

float TundrelPlugin::getParameter(std::int32_t index) const {
    return index >= 0 && index < kTundrelParameterCount ? impl_->parameters[index] : 0.0f;
}

// Returns true only when an effect slot supplied the name. For other valid indices `out` still
// receives the table row but the result is false; for an index without a row `out` is left
// untouched. For the insert slot the name comes from the current timbre's effect.
bool TundrelPlugin::getParameterDescription(std::int32_t index, morv::ParameterDescription& out) {
    const auto* row = TundrelParameterMap::GetDescriptor(index);
    if (row == nullptr)
        return false;
    out = *row;
    if (TundrelParameterMap::GetRange(index) != TundrelParameterRange::EffectSlot)
        return false;
    const auto address = TundrelParameterMap::GetEffectSlotAddress(index);
    effect::OrvaneMultiEffect* slot = address.slot == 0   ? insertEffect(impl_->currentTimbre)
                                      : address.slot == 1 ? impl_->modFx.get()
                                                          : impl_->ambiFx.get();
    if (slot == nullptr)
        return false;
    // Described into buffers of this call: the host may ask on its render thread while the app's text
    // code reads the slot's own descriptions.
    effect::IParameter::ParameterDescription description{};
    // One byte more than the field, so a full 16-character name and its terminator both fit before
    // the copy below drops the terminator.
    char name[sizeof out.name + 1];
    slot->getParameterIF()->describeParameter(address.parameter, description, name, sizeof name);
    // The first 16 characters, NUL-padded (a 16-character name fills the field without a terminator).
    std::memset(out.name, 0, sizeof out.name);
    std::memcpy(out.name, description.name, strnlen(description.name, sizeof out.name));
    return true;
}

std::string TundrelPlugin::getParameterDisplay(std::int32_t index) {
    Impl& m = *impl_;
    TundrelTG* tg = m.current();
    TundrelParameterMap::ToneGeneratorText text;
    if (tg != nullptr) {
        text = [tg](int i, float) { return tg->GetParameterDisplay(i); };
    }
    // The order is insert, mod, ambi, matching slot numbers 0, 1 and 2 in GetEffectSlotAddress;
    // the insert entry is null if the current timbre has no slot.
    effect::IParameter* slots[kEffectSlotCount] = {
        insertEffect(m.currentTimbre) ? insertEffect(m.currentTimbre)->getParameterIF() : nullptr,
        m.modFx->getParameterIF(), m.ambiFx->getParameterIF()};
    return TundrelParameterMap::GetDisplayText(index, m.parameters, text,
                                               std::span<effect::IParameter* const, kEffectSlotCount>(slots));
}

void TundrelPlugin::setTempo(float bpm) {
    // NaN, infinite, zero, negative or absurd tempi are ignored: the last good tempo stays.
    if (!orvane::engine::ValidTempo(bpm))
        return;
    Impl& m = *impl_;
    m.tempo = bpm;
    for (auto& tg : m.toneGenerators)
        tg->SetTempo(bpm);
    // The effects take the tempo as whole tenths of a BPM, cut off rather than rounded: 120
    // becomes 1200 and 93.75 becomes 937. The tone generators get the unrounded value.
    const int tenths = static_cast<int>(bpm * 10.0f);
    for (auto& fx : m.insertEffects)
        fx->SetTempo(tenths);
    m.modFx->SetTempo(tenths);
    m.ambiFx->SetTempo(tenths);
}

void TundrelPlugin::setSampleRate(float hz) {
    // The clock, the envelopes and the effects divide by the rate and count samples in integers: a rate
    // outside the range they run at (0, negative, NaN, huge) is ignored and the last good rate stays.
    if (!orvane::engine::ValidSampleRate(hz))
        return;
    Impl& m = *impl_;
    m.sampleRate = hz;
    for (auto& tg : m.toneGenerators)
        tg->SetSampleRate(hz);
    for (auto& fx : m.insertEffects)
        fx->SetSampleRate(hz);
    m.modFx->SetSampleRate(hz);
    m.ambiFx->SetSampleRate(hz);
}

void TundrelPlugin::setMasterTune(float hz) {
    if (!orvane::engine::ValidMasterTune(hz))
        return;
    for (auto& tg : impl_->toneGenerators)
        tg->SetMasterTune(hz);
}

// Does nothing when already resumed, so a repeated call does not reset the effects in the middle
// of a sound. Only the current timbre is started; a second one is suspended.
void TundrelPlugin::resume() {
    Impl& m = *impl_;
    if (m.resumed)
        return;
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
    // Target and current gain are set equal, so playback starts at the output level without a
    // ramp.
    for (auto& gain : m.timbreGains)
        gain = {m.outputLevel, m.outputLevel};
    for (auto& fx : m.insertEffects)
        fx->Reset();
    m.modFx->Reset();
    m.ambiFx->Reset();
}

void TundrelPlugin::suspend() {
    Impl& m = *impl_;
    if (!m.resumed)
        return;
    m.resumed = false;
    m.renderState = 0;
    for (std::size_t t = 0; t < m.toneGenerators.size() && t < 2; ++t) {
        m.toneGenerators[t]->Suspend();
        m.timbreRunning[t] = false;
    }
}

void TundrelPlugin::getChunk(void** data, std::uint32_t* size) {
    void* block = std::calloc(1, 4);
    if (data)
        *data = block;
    else
        std::free(block);
    if (size)
        *size = block ? 4 : 0;
}

void TundrelPlugin::setChunk(const void*, std::uint32_t) {}

float TundrelPlugin::getStatus(std::int32_t selector) const {
    const Impl& m = *impl_;
    if (m.currentTimbre >= m.toneGenerators.size())
        return 0.0f;
    float result = 0.0f;
    const auto s = static_cast<std::uint32_t>(selector);
    // The selector goes in by address and the answer comes back through `result`, which stays 0 if
    // the call writes nothing.
    m.toneGenerators[m.currentTimbre]->IOControl(&s, &result);
    return result;
}

TundrelTG* TundrelPlugin::toneGenerator(std::size_t timbre) {
    return timbre < impl_->toneGenerators.size() ? impl_->toneGenerators[timbre].get() : nullptr;
}
effect::OrvaneMultiEffect* TundrelPlugin::insertEffect(std::size_t timbre) {
    return timbre < impl_->insertEffects.size() ? impl_->insertEffects[timbre].get() : nullptr;
}
effect::OrvaneMultiEffect* TundrelPlugin::modFx() {
    return impl_->modFx.get();
}
effect::OrvaneMultiEffect* TundrelPlugin::ambiFx() {
    return impl_->ambiFx.get();
}
bool TundrelPlugin::isResumed() const {
    return impl_->resumed;
}
int TundrelPlugin::renderState() const {
    return impl_->renderState;
}
float TundrelPlugin::outputLevel() const {
    return impl_->outputLevel;
}

// Messages are dropped while suspended, but parameter changes are still drained, so the stored
// values keep up with the host. Messages go first, so their offsets are scaled by the oversampling
// rate in force before this block's changes. The denormal guard has to live until the render
// returns.
void TundrelPlugin::process2(morv::ProcessDataStructure& data) {
    orvane::platform::audio::DenormalGuard denormals;
    Impl& m = *impl_;
    if (m.resumed && data.midiMessages != nullptr)
        routeMessages_(*data.midiMessages);
    drainParameters_(data);
    m.renderActive = m.resumed;
    renderBlock_(data.outputs, data.frames);
}

std::uint32_t TundrelPlugin::midiOffset_(std::size_t timbre, const morv::MidiMessage& message) const {
    // The offset counts output samples; the tone generator counts its own (engine) samples.
    const TundrelTG& tg = *impl_->toneGenerators[timbre];
    // With an oversampling rate of 2, a message at output sample 100 is handed over at engine
    // sample 200.
    return static_cast<std::uint32_t>(static_cast<double>(message.timeStamp) *
                                      static_cast<double>(tg.GetOverSamplingRate()));
}

void TundrelPlugin::routeMessages_(const std::vector<morv::MidiMessage>& messages) {
    Impl& m = *impl_;
    TundrelTG* tg = m.current();
    if (tg == nullptr)
        return;
    for (const auto& message : messages) {
        // Only messages of one to three bytes are passed on; longer ones such as system exclusive
        // are skipped. Absent data bytes are sent as 0.
        if (message.size < 1 || message.size > 3 || message.data == nullptr)
            continue;
        const int status = message.data[0];
        const int d1 = message.size > 1 ? message.data[1] : 0;
        const int d2 = message.size > 2 ? message.data[2] : 0;
        tg->ProcessMidiMessage(status, d1, d2, midiOffset_(m.currentTimbre, message));
    }
}

bool TundrelPlugin::drainParameters_(morv::ProcessDataStructure& data) {
    if (data.parameterRing == nullptr || data.parameterRing->empty())
        return false;
    morv::ParameterChangeEntry entry;
    // Entries are applied in ring order, so the last change to an index wins. The listener is
    // notified once after the ring is empty, not per entry, and the result is true even if every
    // index was out of range.
    while (data.parameterRing->pop(entry)) {
        if (entry.index >= 0 && entry.index < kTundrelParameterCount) {
            setParameter(entry.index, entry.value);
        }
    }
    notifyParametersChanged_();
    return true;
}

void TundrelPlugin::renderTimbre_(std::size_t t, float* const* out, std::uint32_t n) {
    Impl& m = *impl_;
    TundrelTG* tg = m.toneGenerators[t].get();
    // Pieces no longer than the buffers sized by setMaxBlockSize: nothing grows here.
    for (std::uint32_t done = 0; done < n;) {
        const std::uint32_t piece = std::min(n - done, m.blockCapacity);
        float* mixL = m.mixBuffer.data();
        // The right channel starts straight after this piece's left one, so the layout follows the
        // piece length, not the capacity. With a capacity of 512, a block of 1000 frames is
        // rendered as 512 and then 488.
        float* mixR = mixL + piece;
        if (m.oversampling[t] == 1) {
            float* overL = m.oversampledBuffers[t].data();
            float* overR = overL + 2 * piece;
            float* overOut[2] = {overL, overR};
            tg->ProcessReplacing(nullptr, overOut, 2 * piece);
            const float* inputs[2] = {overL, overR};
            float* outputs[2] = {mixL, mixR};
            // The count is in input frames at the double rate: for a piece of 512, 1024 frames per
            // channel go in and 512 are taken from the mix buffer.
            m.converters[t]->Process(inputs, outputs, 2 * piece);
        } else {
            float* mixOut[2] = {mixL, mixR};
            tg->ProcessReplacing(nullptr, mixOut, piece);
        }
        AddToZeros(out[0] + done, mixL, piece);
        AddToZeros(out[1] + done, mixR, piece);
        done += piece;
    }
    float* channels[2] = {out[0], out[1]};
    // The insert effect runs in place over the whole block once all pieces are written, and the
    // gain comes after it, so a level change does not alter what drives the effect.
    m.insertEffects[t]->ProcessReplacing(channels, n);
    auto& gain = m.timbreGains[t];
    // A finite gain at its target (and not -0, which the first step would turn into +0) stays as it is:
    // each step adds +0.
    if (std::bit_cast<std::uint32_t>(gain.first) == std::bit_cast<std::uint32_t>(gain.second) &&
        std::isfinite(gain.second) && !std::signbit(gain.second)) {
        ScaleBy(out[0], gain.second, n);
        ScaleBy(out[1], gain.second, n);
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        gain.second += (gain.first - gain.second) * kGainRampRate;
        out[0][i] *= gain.second;
        out[1][i] *= gain.second;
    }
}

// The gain is the square of a linear ramp, so halfway through it is 0.25. With four frames left
// the gains are 1, 0.5625, 0.25 and 0.0625, then the target. The position is kept in Impl, so a
// fade can span many blocks.
void TundrelPlugin::runFade_(float* const* out, std::uint32_t n) {
    Impl& m = *impl_;
    std::uint32_t i = 0;
    for (; i < n && m.fading; ++i) {
        const float gain = m.fadeValue * m.fadeValue;
        out[0][i] *= gain;
        out[1][i] *= gain;
        if (m.fadeRemaining > 0) {
            m.fadeValue += m.fadeStep;
            --m.fadeRemaining;
        }
        if (m.fadeRemaining == 0) {
            // Set to the exact target because the added float steps can leave a small rounding
            // error.
            m.fadeValue = m.fadeTarget;
            m.fading = false;
        }
    }
    // Covers the frames after a fade that ends inside this block; if it is still running, i has
    // already reached n and the loop does nothing.
    const float gain = m.fadeTarget * m.fadeTarget;
    for (; i < n; ++i) {
        out[0][i] *= gain;
        out[1][i] *= gain;
    }
    if (!m.fading) {
        // The tail has faded out: the processor stops until it is resumed.
        for (std::size_t t = 0; t < m.toneGenerators.size() && t < 2; ++t) {
            m.toneGenerators[t]->Suspend();
            m.timbreRunning[t] = false;
        }
        m.renderState = 0;
    }
}

void TundrelPlugin::renderBlock_(float* const* outputs, std::uint32_t n) {
    Impl& m = *impl_;
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || n == 0)
        return;
    float* out[2] = {outputs[0], outputs[1]};
    auto clear = [&] {
        std::fill(out[0], out[0] + n, 0.0f);
        std::fill(out[1], out[1] + n, 0.0f);
    };
    // process2 copies resumed into renderActive, so a suspended processor writes silence here and
    // skips the effects as well.
    if (!m.renderActive) {
        clear();
        m.renderState = 0;
        return;
    }
    const std::size_t t = m.currentTimbre;
    bool rendered = false;
    if (TundrelTG* tg = m.current()) {
        // A suspension with the transition on lets the current timbre play until its voices end.
        const bool run = m.resumed || (m.enableTransition && tg->IsVoiceActive());
        // timbreRunning remembers the last state given to the tone generator, so Resume and
        // Suspend are called on a change and not in every block. The test on t keeps the index
        // inside the two-element array.
        if (t < 2 && run != m.timbreRunning[t]) {
            m.timbreRunning[t] = run;
            if (run)
                tg->Resume();
            else
                tg->Suspend();
        }
        if (run) {
            // Every frame of `out` is written as if added to +0.
            renderTimbre_(t, out, n);
            m.renderState = 1;
            rendered = true;
        }
    }
    if (!rendered)
        clear();
    if (m.enableTransition && m.otherTimbreSounding) {
        // Timbre 0 gives 1 and 1 gives 0. A larger t wraps round to a huge unsigned number, which
        // the size check below rejects.
        const std::size_t o = 1 - t;
        TundrelTG* other = o < m.toneGenerators.size() ? m.toneGenerators[o].get() : nullptr;
        // This timbre is rendered into a buffer of its own because renderTimbre_ overwrites its
        // output; the sum is made afterwards. Once its voices have ended, or the block does not
        // fit the buffer, it is suspended and the flag cleared, so later blocks skip this branch.
        if (other != nullptr && other->IsVoiceActive() &&
            m.transitionBuffer.size() >= 2 * static_cast<std::size_t>(n)) {
            float* previous[2] = {m.transitionBuffer.data(), m.transitionBuffer.data() + n};
            renderTimbre_(o, previous, n);
            for (std::uint32_t i = 0; i < n; ++i) {
                out[0][i] += previous[0][i];
                out[1][i] += previous[1][i];
            }
            rendered = true;
        } else {
            m.otherTimbreSounding = false;
            if (other != nullptr)
                other->Suspend();
            if (o < 2)
                m.timbreRunning[o] = false;
        }
    }
    // Starts the fade once: it needs state 1, and setting state 2 keeps later blocks from
    // restarting it. One second at 44100 Hz gives 44100 frames and a step of -1/44100. A count of
    // 0 avoids the division and ends the fade after its first frame.
    if (m.enableTransition && !m.resumed && !rendered && !m.fading && m.renderState == 1) {
        const auto count = static_cast<std::uint32_t>(std::max(0.0f, m.fadeSeconds * m.sampleRate));
        m.fadeTarget = 0.0f;
        m.fadeValue = 1.0f;
        m.fadeRemaining = count;
        m.fadeStep = count == 0 ? 0.0f : -1.0f / static_cast<float>(count);
        m.fading = true;
        m.renderState = 2;
    }
    // The master effects run even when no timbre was rendered: fed with the cleared buffer, they
    // can let their tails ring out. The fade comes last so that it covers those tails too.
    m.modFx->ProcessReplacing(out, n);
    m.ambiFx->ProcessReplacing(out, n);
    if (m.renderState == 2)
        runFade_(out, n);
}

} // namespace vesk::bramel::plugin::va
