/*
 * Plays two tone generators from one stored parameter list and can move playing from one to the
 * other without cutting held notes. A block handles its MIDI messages first, then waiting
 * parameter changes, then a requested change of the transition mode, and renders last. The state
 * that the steps share sits in Impl: which timbre is current, whether the other still sounds, and
 * whether a suspended instrument has anything left to render. With the transition off, a switch is
 * just a suspend and resume pair.
 */
#include "app/hosting/AppTundrelPlugin.h"

#include "app/hosting/RenderInputs.h"
#include "core/midi/MidiMessage.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/plugin/HostValues.h"
#include "platform/audio/DenormalGuard.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelPluginImpl.h"

namespace vesk::bramel::plugin::va {

namespace {
constexpr std::size_t kTimbreCount = 2;
constexpr int kStatusMask = 0xF0;
constexpr int kNoteOn = 0x90;
constexpr int kInsertSlotLast =
    kEffectSlotFirstIndex + kEffectSlotParameterCount - 1; // the timbre's own slot
} // namespace

AppTundrelPlugin::AppTundrelPlugin() : TundrelPlugin(kTimbreCount) {
    // The second timbre starts from the same values, so a first switch sends it only what differs.
    RefreshTimbre(1);
}

std::string AppTundrelPlugin::SampleFolder(int kind) {
    return kind == 0 ? OrvanePCMFileManager::expansionTundrelDirectory().value_or(std::string())
                     : std::string();
}

bool AppTundrelPlugin::TransitionApplied() const {
    return impl().enableTransition;
}
bool AppTundrelPlugin::TransitionInProgress() const {
    return impl().otherTimbreSounding;
}
std::size_t AppTundrelPlugin::CurrentTimbre() const {
    return static_cast<std::size_t>(impl().currentTimbre);
}

void AppTundrelPlugin::setSmoothSoundTransition(bool on) {
    const std::uint8_t value = on ? 1 : 0;
    // The request is written before the changed flag, and ApplyTransitionChange_ reads them the
    // other way round, so a render that sees the flag also sees the value. Asking for the mode
    // already requested raises no flag.
    if (transitionRequested_.exchange(value, std::memory_order_acq_rel) != value) {
        transitionChanged_.store(1, std::memory_order_release);
    }
    morv::NoteRenderInput();
}

void AppTundrelPlugin::SetResumed(bool resumed) {
    ApplyResumed_(resumed);
    morv::NoteRenderInput();
}

void AppTundrelPlugin::ApplyResumed_(bool resumed) {
    Impl& m = impl();
    if (resumed == m.resumed)
        return;
    if (!m.enableTransition) {
        if (resumed)
            TundrelPlugin::resume();
        else
            TundrelPlugin::suspend();
        return;
    }
    // With the transition on only the request is recorded: the render resumes the current timbre, or
    // lets it play until its voices end and then fades the output out.
    m.resumed = resumed;
    // Resuming cancels a fade under way. A suspend leaves renderState alone, so isAtRest stays
    // false while the tail still renders.
    if (resumed) {
        m.fading = false;
        m.renderState = 1;
    }
}

void AppTundrelPlugin::switchTimbre() {
    Impl& m = impl();
    if (!m.enableTransition) {
        // The two calls go to the opposite state and back, so the plug-in ends as it began,
        // whether it was running or suspended.
        const bool resumed = m.resumed;
        SetResumed(!resumed);
        SetResumed(resumed);
        return;
    }
    // With no voice sounding there is nothing to keep, so the current timbre goes on and no second
    // one is started.
    TundrelTG* current = m.current();
    if (current == nullptr || !current->IsVoiceActive())
        return;
    // Works for exactly two timbres: 0 gives 1 and 1 gives 0.
    const std::size_t other = 1 - static_cast<std::size_t>(m.currentTimbre);
    m.currentTimbre = other;
    m.otherTimbreSounding = true;
    if (!m.timbreRunning[other]) {
        m.toneGenerators[other]->Resume();
        m.timbreRunning[other] = true;
    }
    // The other timbre still holds the values of its last use, so it is brought up to the stored
    // list before notes reach it.
    RefreshTimbre(other);
}

void AppTundrelPlugin::RefreshTimbre(std::size_t index) {
    Impl& m = impl();
    if (index >= m.toneGenerators.size())
        return;
    const TundrelTG& tg = *m.toneGenerators[index];
    // A tone-generator value the timbre already holds is not sent again: some (the sub oscillator's
    // sample) would load again what is loaded.
    const auto push = [&](int i, float value) {
        const TundrelParameterRange range = TundrelParameterMap::GetRange(i);
        if (range == TundrelParameterRange::Unused ||
            (range == TundrelParameterRange::ToneGenerator &&
             tg.GetFloatParameter(i) == orvane::engine::ValidNormalised(value, 0.0f))) {
            return;
        }
        applyParameter_(index, i, value);
    };
    const int count = numParameters();
    for (int i = 0; i <= kInsertSlotLast && i < count; ++i)
        push(i, m.parameters[static_cast<std::size_t>(i)]);
    // The knobs' assignments again, from the stored knob values.
    TundrelParameterMap::KnobTargets targets{};
    for (int i = kKnobFirstIndex; i < count; ++i) {
        // Knob numbers count from one here. Each knob's results go back into the shared list, so a
        // later knob is worked out with the results of earlier ones already in it, and the order
        // of the loop matters.
        const int n = TundrelParameterMap::CollectKnobTargets(
            i - kKnobFirstIndex + 1, m.parameters[static_cast<std::size_t>(i)], m.parameters, targets);
        for (int t = 0; t < n; ++t) {
            m.parameters[static_cast<std::size_t>(targets[t].index)] = targets[t].value;
            push(targets[t].index, targets[t].value);
        }
    }
}

void AppTundrelPlugin::ApplyTransitionChange_() {
    // The flag is cleared before the request is read, so a request that arrives during the change
    // raises it again and is taken up by a later block.
    if (transitionChanged_.exchange(0, std::memory_order_acq_rel) == 0)
        return;
    Impl& m = impl();
    const bool requested = transitionRequested_.load(std::memory_order_acquire) != 0;
    const bool resumed = m.resumed;
    // The state is flipped under the old mode and set back under the new one, because
    // ApplyResumed_ works differently in each. The mode and the timbre must therefore change
    // between the two calls.
    SetResumed(!resumed);
    m.enableTransition = requested;
    m.currentTimbre = 0;
    m.otherTimbreSounding = false;
    RefreshTimbre(0);
    SetResumed(resumed);
}

void AppTundrelPlugin::RouteMessages(const std::vector<morv::MidiMessage>& messages) {
    Impl& m = impl();
    const bool transition = m.enableTransition;
    if (!m.resumed && !(transition && m.renderState != 0))
        return;
    const std::size_t current = static_cast<std::size_t>(m.currentTimbre);
    const std::size_t previous = 1 - current;
    const bool toPrevious = transition && m.otherTimbreSounding && previous < m.toneGenerators.size();
    for (const auto& message : messages) {
        if (message.size < 1 || message.size > 3 || message.data == nullptr)
            continue;
        const int status = message.data[0];
        const int d1 = message.size > 1 ? message.data[1] : 0;
        const int d2 = message.size > 2 ? message.data[2] : 0;
        // A note-on with velocity 0 counts as a note-off in MIDI: 0x90, 60, 0 releases key 60. It
        // must therefore also reach the previous timbre, or the key would hang there.
        const bool noteOn = (status & kStatusMask) == kNoteOn && d2 != 0;
        // While a suspended instrument plays its tail, releases and controllers still get through
        // but new notes do not.
        if (m.resumed || (transition && !noteOn)) {
            m.toneGenerators[current]->ProcessMidiMessage(status, d1, d2, midiOffset_(current, message));
        }
        if (toPrevious && !noteOn) {
            m.toneGenerators[previous]->ProcessMidiMessage(status, d1, d2, midiOffset_(previous, message));
        }
    }
}

bool AppTundrelPlugin::isAtRest() const {
    const Impl& m = impl();
    return transitionChanged_.load(std::memory_order_relaxed) == 0 && !m.resumed && m.renderState == 0;
}

void AppTundrelPlugin::process2(morv::ProcessDataStructure& data) {
    orvane::platform::audio::DenormalGuard denormals;
    Impl& m = impl();
    if (data.midiMessages != nullptr)
        RouteMessages(*data.midiMessages);
    drainParameters_(data);
    ApplyTransitionChange_();
    // Worked out only after the transition change, which can alter both the resumed state and the
    // mode.
    m.renderActive = m.resumed || (m.enableTransition && m.renderState != 0);
    renderBlock_(data.outputs, data.frames);
}

} // namespace vesk::bramel::plugin::va
