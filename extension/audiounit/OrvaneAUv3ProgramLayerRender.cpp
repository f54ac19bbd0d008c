// Program changes (fade, load on the load thread, state restores through the same Loading state),
// the render entry with its output stage, and MIDI and tempo forwarding.
#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3OutputStage.h"
#include "extension/audiounit/OrvaneAUv3ProgramConstants.h"

using vesk::uilayer::TotalDescriptor;
using namespace orvane::extension;

namespace {

// How long a restore waits for the render block in progress to end before it gives up.
constexpr std::chrono::seconds kClaimTimeout{2};
// Longest an offline render waits for the load it started, and how often it looks.
constexpr std::chrono::seconds kOfflineLoadWait{30};
constexpr std::chrono::microseconds kOfflineLoadPoll{100};
// In MIDI the top bit marks a status byte; data bytes run from 0 to 127.
constexpr std::uint8_t kDataByteMask = 0x80;
// processReplacing uses this count to index status_ unchecked, so it must not exceed the size of
// status_.
constexpr std::int32_t kStatusKinds = 6;

// Stand for the lists of an instrument that has none. The program builders get pointers to them,
// so they live at namespace scope and not on the stack.
const std::vector<vesk::dspif::UIKnobInfo> kNoKnobs;
const std::vector<std::int32_t> kNoAssigns;

} // namespace

// Call before rendering begins: the first program is loaded on the calling thread, with no fade
// and without setting Loading. The saved tune is applied first, so the program starts in tune.
void OrvaneAUv3ProgramLayer::start() {
    loadGlobalState_();
    if (GetProgramCount(masterFilter_) == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(stateMutex_);
    loadProgramImmediately_(GetProgramDescriptor(masterFilter_, 0));
}

// Only queues the program. The render thread notices it at a coming block, fades out and wakes the
// load thread. An index outside the filter's list is ignored.
void OrvaneAUv3ProgramLayer::LoadProgram(const ProgramFilter* filter, std::int32_t index) {
    if (index < 0 || index >= GetProgramCount(filter)) {
        return;
    }
    TotalDescriptor entry = GetProgramDescriptor(filter, index);
    std::lock_guard<std::recursive_mutex> lock(programQueueMutex_);
    programQueue_.push_back(std::move(entry));
}

BramelInstrumentType OrvaneAUv3ProgramLayer::GetCurrentInstrument() const {
    return currentInstrument_.load(std::memory_order_acquire);
}

// The load thread holds stateMutex_ throughout a load, so this waits for it and does not return a
// half-changed descriptor.
TotalDescriptor OrvaneAUv3ProgramLayer::GetCurrentProgramDescriptor() const {
    std::lock_guard<std::recursive_mutex> lock(stateMutex_);
    return currentDescriptor_;
}

// Searches the variations of the current instrument, so currentInstrument_ must already be the
// wanted one. A name that isn't found gives the first variation; an instrument without variations
// gives nullopt.
std::optional<TotalDescriptor> OrvaneAUv3ProgramLayer::variationOf_(const std::string& variationName) const {
    const ProgramFilter* filter = GetVariationProgramFilter(GetCurrentInstrument());
    if (GetProgramCount(filter) == 0) {
        return std::nullopt;
    }
    const std::int32_t found = FindProgram(filter, vesk::uilayer::VariationNameQuery(variationName));
    return GetProgramDescriptor(filter, found >= 0 ? found : 0);
}

TotalDescriptor OrvaneAUv3ProgramLayer::GetVariationDescriptor(const std::string& variationName) const {
    std::lock_guard<std::recursive_mutex> lock(stateMutex_);
    return variationOf_(variationName).value_or(TotalDescriptor{});
}

// Suspends every processor, the new one included. The caller must resume the current one when its
// values are in place. An unknown type leaves a null processor, which processReplacing renders as
// silence.
void OrvaneAUv3ProgramLayer::switchProcessor_(BramelInstrumentType type) {
    currentInstrument_.store(type, std::memory_order_release);
    for (const auto& [t, processor] : instruments_) {
        if (processor != nullptr) {
            processor->suspend();
        }
    }
    const auto it = instruments_.find(type);
    currentProcessor_.store(it == instruments_.end() ? nullptr : it->second, std::memory_order_release);
}

void OrvaneAUv3ProgramLayer::notifyListener_() {
    if (listener_ != nullptr) {
        listener_->synthDidProgramChange();
    }
}

// With stateMutex_ held, while the render thread keeps off the processors.
void OrvaneAUv3ProgramLayer::loadProgramImmediately_(const TotalDescriptor& d) {
    const auto type = static_cast<BramelInstrumentType>(d.Macro.Instrument);
    // Must come before the variation is looked up, as variationOf_ goes by the current instrument.
    switchProcessor_(type);
    if (OrvaneAUMacroController* controller = controller_(type)) {
        const auto knobs = knobDescs_.find(type);
        const auto assigns = dspAssigns_.find(type);
        const auto* knobList = knobs == knobDescs_.end() ? &kNoKnobs : &knobs->second;
        const auto* assignList = assigns == dspAssigns_.end() ? &kNoAssigns : &assigns->second;
        const std::int32_t preset = d.Program.PresetType;
        if (preset == kPresetTypeFactory || preset == kPresetTypeUser) {
            // The synthesizer's programs are their own variation; an instrument without variations
            // falls back to the program itself.
            std::optional<TotalDescriptor> variation;
            // The fallback is the index pair below: without a variation, the program's own number
            // and bank are given for both.
            if (type != BramelInstrumentVA) {
                variation = variationOf_(d.Program.VariationName);
            }
            const vesk::uilayer::mpi where = variation ? variation->Macro.Index : d.Macro.Index;
            currentDescriptor_ = d;
            controller->setDspBuilder(ProgramDspBuilder(knobList, assignList));
            controller->setVariationProgram(where.number, where.bank);
            controller->loadProgram(d.Macro.Index.number, d.Macro.Index.bank);
        } else if (preset == kPresetTypeVariation) {
            // A variation changes just this name; the rest of the descriptor goes on naming the
            // program it is laid over.
            currentDescriptor_.Program.VariationName = d.Program.VariationName;
            controller->setDspBuilder(VariationDspBuilder(controller, knobList, assignList));
            controller->setVariationProgram(d.Macro.Index.number, d.Macro.Index.bank);
            controller->loadProgram(d.Macro.Index.number, d.Macro.Index.bank);
        }
    }
    if (AbstractOrvaneAUProcessor* processor = currentProcessor_.load(std::memory_order_acquire)) {
        // setTempo doesn't reach a processor during a load, so the tempo is handed over here,
        // before the processor resumes. It is noted in appliedTempo_: if 120 is given here and 128
        // arrives before the load ends, applyAfterLoad_ sees the difference and sends 128.
        const float tempo = tempo_.load(std::memory_order_relaxed);
        processor->setTempo(tempo);
        appliedTempo_.store(tempo, std::memory_order_relaxed);
        processor->resume();
    }
    // The listener is called with stateMutex_ held. The mutex is recursive, so on this same thread
    // it can ask for the current descriptor without blocking.
    notifyListener_();
}

// Sleeps until the render thread has faded out and set Loading, loads one program, then gives the
// processors back by setting Idle.
void OrvaneAUv3ProgramLayer::loadThread_() {
    for (;;) {
        loadWake_.acquire();
        // Read just after waking, so the thread has to be woken once more to end.
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        // Taken before the state is checked: a restore in progress holds this mutex, and its
        // outcome must be known first.
        std::lock_guard<std::recursive_mutex> state(stateMutex_);
        if (programChangeState_.load(std::memory_order_acquire) != Loading) {
            continue; // a restore took this Loading state over and has ended it
        }
        std::optional<TotalDescriptor> next;
        {
            std::lock_guard<std::recursive_mutex> queue(programQueueMutex_);
            if (!programQueue_.empty()) {
                // Only the newest request counts: with A, B and C queued, C is loaded and the
                // others are discarded.
                next = std::move(programQueue_.back());
                programQueue_.clear();
            }
        }
        // With nothing queued, the pass just ends the Loading state.
        if (next) {
            loadProgramImmediately_(*next);
        }
        // The release makes what the load wrote visible to a render block that reads Idle.
        programChangeState_.store(Idle, std::memory_order_release);
    }
}

// Takes the processors from the render thread for a restore. Loading is set first, so blocks that
// begin later leave the processors alone and just those already under way have to end. Call with
// stateMutex_ held, which keeps the load thread out.
bool OrvaneAUv3ProgramLayer::claimProcessors_() {
    const ProgramChangeState before = programChangeState_.exchange(Loading, std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + kClaimTimeout;
    while (renderDepth_.load(std::memory_order_seq_cst) > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Giving up puts the earlier state back, so a fade goes on. Loading becomes Idle
            // instead: the caller holds stateMutex_ and has emptied the queue, and the load thread
            // ignores a wake that finds another state.
            programChangeState_.store(before == Loading ? Idle : before, std::memory_order_release);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

namespace {

// Values of a saved list held to 0..1, named one by one up to this many.
constexpr std::size_t kClampedValuesNamed = 4;

// What a restore of `reading` into an instrument with `controls` macro controls leaves out or holds to
// its range, beyond what the reading itself dropped.
OrvaneRestoreNotes fullStateNotes(const OrvaneFullStateReading& reading, std::size_t controls) {
    // Compares the saved list with the instrument's controls and puts the differences into words;
    // it changes no control.
    OrvaneRestoreNotes notes;
    if (!reading.dropped.empty()) {
        notes.missing.push_back(reading.dropped);
    }
    if (!reading.state) {
        return notes;
    }
    const std::size_t saved = reading.state->parameters.size();
    // With 10 values saved for 12 controls the note reads "2 of 12 parameter values (10 saved)".
    // With 14 saved it speaks of the 2 values past the instrument's 12. With 0 controls, as for an
    // unknown instrument, there is no note on the count.
    if (saved < controls) {
        notes.missing.push_back(std::to_string(controls - saved) + " of " + std::to_string(controls) +
                                " parameter values (" + std::to_string(saved) + " saved)");
    } else if (saved > controls && controls > 0) {
        notes.missing.push_back("the " + std::to_string(saved - controls) +
                                " parameter values past the instrument's " + std::to_string(controls) +
                                " (ignored)");
    }
    std::vector<OrvaneClampedValue> clamped;
    for (const OrvaneClampedValue& c : reading.clamped) {
        // A value past the last control is already covered by the note on ignored values, so its
        // clamping isn't mentioned.
        if (c.index < controls) {
            clamped.push_back(c);
        }
    }
    if (!clamped.empty()) {
        std::string phrase = std::to_string(clamped.size()) + (clamped.size() == 1 ? " value" : " values") +
                             " clamped to 0..1 (";
        // Names the first four by index, saved value and clamped value; with six clamped, the
        // phrase ends in "and 2 more".
        for (std::size_t i = 0; i < clamped.size() && i < kClampedValuesNamed; ++i) {
            phrase += (i == 0 ? "#" : ", #") + std::to_string(clamped[i].index) + " " +
                      StateNumberText(clamped[i].saved) + " to " +
                      StateNumberText(std::clamp(clamped[i].saved, 0.0f, 1.0f));
        }
        if (clamped.size() > kClampedValuesNamed) {
            phrase += " and " + std::to_string(clamped.size() - kClampedValuesNamed) + " more";
        }
        notes.clamped.push_back(phrase + ")");
    }
    return notes;
}

} // namespace

// Restores a saved state on the calling thread, without a fade. The notes are filled in before
// anything can fail, so they also explain a false result. False means that no state could be read
// or that the render thread didn't let go in time; the current program then stays.
bool OrvaneAUv3ProgramLayer::setFullState(const std::vector<std::uint8_t>& bytes, OrvaneRestoreNotes* notes) {
    OrvaneFullStateReading reading = SalvageFullState(std::string(bytes.begin(), bytes.end()));
    if (notes != nullptr) {
        const OrvaneAUMacroController* controller =
            reading.state
                ? controller_(static_cast<BramelInstrumentType>(reading.state->descriptor.Macro.Instrument))
                : nullptr;
        *notes = fullStateNotes(reading, controller != nullptr ? controller->getNumControls() : 0);
    }
    if (!reading.state) {
        return false;
    }
    const OrvaneFullState* state = &*reading.state;
    // Taken before programQueueMutex_, in the same order as in loadThread_; the opposite order
    // could deadlock the two.
    std::lock_guard<std::recursive_mutex> lock(stateMutex_); // waits for a running load
    {
        std::lock_guard<std::recursive_mutex> queue(programQueueMutex_);
        // Programs asked for earlier are dropped, or they would replace the restored state soon
        // after.
        programQueue_.clear();
    }
    if (!claimProcessors_()) {
        return false;
    }
    applyRestoredState_(*state, reading.usable);
    // Set before the listener is told, so rendering can go on while it reacts.
    programChangeState_.store(Idle, std::memory_order_release);
    notifyListener_();
    return true;
}

void OrvaneAUv3ProgramLayer::applyRestoredState_(const OrvaneFullState& state,
                                                 const std::vector<bool>& usable) {
    // Needs stateMutex_ and the processors claimed by claimProcessors_. Control values are written
    // straight from the state; no program is loaded.
    const auto type = static_cast<BramelInstrumentType>(state.descriptor.Macro.Instrument);
    switchProcessor_(type);
    currentDescriptor_ = state.descriptor;
    if (OrvaneAUMacroController* controller = controller_(type)) {
        // A value that could not be read leaves its control as it is.
        std::vector<float> values = state.parameters;
        for (std::size_t k = 0; k < values.size() && k < controller->getNumControls(); ++k) {
            // With usable {true, false, true}, control 1's present value is put into the list and
            // so written back unchanged. Entries beyond the end of usable count as readable.
            if (k < usable.size() && !usable[k]) {
                values[k] = controller->getControl(k).getValue();
            }
        }
        controller->applyValues(values.data(), values.size());
    }
    if (AbstractOrvaneAUProcessor* processor = currentProcessor_.load(std::memory_order_acquire)) {
        const float tempo = tempo_.load(std::memory_order_relaxed);
        processor->setTempo(tempo);
        appliedTempo_.store(tempo, std::memory_order_relaxed);
        // switchProcessor_ suspended this processor too; without the resume it would stay that way
        // after the restore.
        processor->resume();
    }
}

// Writes the values in control order, which is how applyRestoredState_ reads them back. The mutex
// covers just the copy of the descriptor.
void OrvaneAUv3ProgramLayer::getFullState(std::vector<std::uint8_t>& out) const {
    out.clear();
    OrvaneFullState state;
    {
        std::lock_guard<std::recursive_mutex> lock(stateMutex_);
        state.descriptor = currentDescriptor_;
    }
    // Without a controller for the instrument, the descriptor is saved with an empty parameter
    // list.
    if (const OrvaneAUMacroController* controller =
            controller_(static_cast<BramelInstrumentType>(state.descriptor.Macro.Instrument))) {
        for (std::size_t i = 0; i < controller->getNumControls(); ++i) {
            state.parameters.push_back(controller->getControl(i).getValue());
        }
    }
    const std::string text = WriteFullState(state);
    out.assign(text.begin(), text.end());
}

// ---- Render thread ----

bool OrvaneAUv3ProgramLayer::programChangeStep_() {
    // Moves a program change on by at most one state per block: Idle to Fading when a program is
    // queued, FadeDone to Loading once the fade is over. processReplacing moves Fading to FadeDone
    // itself. True is returned just for the block that starts the load.
    ProgramChangeState state = programChangeState_.load(std::memory_order_acquire);
    if (state != Idle && state != FadeDone) {
        return false;
    }
    // The render thread must not wait for a thread that is queueing a program.
    if (!programQueueMutex_.try_lock()) {
        return false; // asked again at the next block
    }
    const bool pending = !programQueue_.empty();
    programQueueMutex_.unlock();
    if (state == Idle) {
        if (pending &&
            programChangeState_.compare_exchange_strong(state, Fading, std::memory_order_acq_rel)) {
            fadeCounter_ = 0;
        }
    } else if (!pending) {
        // The queue can be emptied during the fade by a restore that then gave up; there is
        // nothing to load, so playing goes on.
        programChangeState_.compare_exchange_strong(state, Idle, std::memory_order_acq_rel);
    } else if (programChangeState_.compare_exchange_strong(state, Loading, std::memory_order_acq_rel)) {
        // Released after Loading is set, because loadThread_ ignores a wake that finds any other
        // state.
        loadWake_.release();
        return true;
    }
    return false;
}

void OrvaneAUv3ProgramLayer::waitForOfflineLoad_() const {
    // Live rendering returns at once, since sleeping here would break up the sound.
    if (!vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::OfflineRendering()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kOfflineLoadWait;
    // After the deadline the block goes on even if the load is still running.
    while (programChangeState_.load(std::memory_order_acquire) == Loading &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kOfflineLoadPoll);
    }
}

// Catches up on what a load held back. Call it outside Loading and on the render thread, which is
// also the one that fills deferred_.
void OrvaneAUv3ProgramLayer::applyAfterLoad_() {
    for (std::size_t i = 0; i < deferredCount_; ++i) {
        const DeferredParameter& p = deferred_[i];
        if (setKnobParameter_(p.type, p.index, p.value)) {
            knobParameterDidSet_(p.type, p.index);
        }
    }
    deferredCount_ = 0;
    // The exchange takes the request, so the tune is sent once for each change and not at every
    // block.
    if (masterTunePending_.exchange(false, std::memory_order_acq_rel)) {
        applyMasterTune_(masterTune_.load(std::memory_order_relaxed));
    }
    const float tempo = tempo_.load(std::memory_order_relaxed);
    // Differs when setTempo was called during a load, after the load had read the tempo.
    if (tempo != appliedTempo_.load(std::memory_order_relaxed)) {
        appliedTempo_.store(tempo, std::memory_order_relaxed);
        if (AbstractOrvaneAUProcessor* processor = currentProcessor_.load(std::memory_order_acquire)) {
            processor->setTempo(tempo);
        }
    }
}

void OrvaneAUv3ProgramLayer::processReplacing(float** outputs, std::uint32_t frames) {
    // The depth is raised before the state is read, while claimProcessors_ sets the state and then
    // reads the depth. With either order reversed, a block and a restore could miss each other and
    // both use the processors.
    const RenderScope scope(renderDepth_);
    if (programChangeState_.load(std::memory_order_seq_cst) != Loading) {
        // Values held back during the load go in before those the screens have queued, so for the
        // same knob the queued value wins.
        applyAfterLoad_();
        processScheduledParameters_();
    }
    // The block that starts a load is silent even when the load thread has finished by the time the state
    // is read again: otherwise a busy machine decides whether the new program renders one block more, and
    // its free-running modulators and effect tails end up at another phase than on an idle one. An offline
    // render waits for the load here, so the rest of the host's call (its MIDI, which a running load
    // drops, and its frames) meets the new program whatever the machine's speed.
    const bool loadStarted = programChangeStep_();
    if (loadStarted) {
        waitForOfflineLoad_();
    }
    const ProgramChangeState state =
        loadStarted ? Loading : programChangeState_.load(std::memory_order_seq_cst);
    AbstractOrvaneAUProcessor* processor = currentProcessor_.load(std::memory_order_acquire);
    frames = std::min(frames, kMaxFrames);
    float* left = outputs[0];
    float* right = outputs[1];
    if (state != Loading && processor != nullptr && frames > 0) {
        // Renders in place: the same buffers serve as input and output.
        processor->processReplacing(outputs, outputs, frames);
        for (std::int32_t kind = 0; kind < kStatusKinds; ++kind) {
            // Published for getStatus, which other threads may call. Each value stands alone, so
            // relaxed order is enough.
            status_[kind].store(processor->getStatus(kind), std::memory_order_relaxed);
        }
    } else if (frames > 0) {
        std::memset(left, 0, sizeof(float) * frames);
        std::memset(right, 0, sizeof(float) * frames);
    }
    if (state == Fading) {
        // The counter runs on across blocks: with blocks of 64 frames, the second starts at gain
        // position 64. The state was read after programChangeStep_, so the block that begins the
        // change already fades from position 0.
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float g = FadeGain(fadeCounter_++);
            left[i] *= g;
            right[i] *= g;
        }
        // Checked once per block, so the counter can pass kFadeSamples inside a block and FadeGain
        // must also accept positions beyond the end.
        if (fadeCounter_ >= kFadeSamples) {
            ProgramChangeState fading = Fading;
            // Exchanged only if still Fading, so that a Loading set by a restore in the meantime
            // isn't overwritten.
            programChangeState_.compare_exchange_strong(fading, FadeDone, std::memory_order_acq_rel);
        }
    }
    // Silence passes the clipper unchanged.
    if (!AllZeros(left, frames) || !AllZeros(right, frames)) {
        SoftClipBlock(left, frames);
        SoftClipBlock(right, frames);
    }
}

// Does nothing during a fade or a load: the old program is on its way out, or the processors
// belong to another thread.
void OrvaneAUv3ProgramLayer::restartSound() {
    const RenderScope scope(renderDepth_);
    if (programChangeState_.load(std::memory_order_seq_cst) != Idle) {
        return;
    }
    if (AbstractOrvaneAUProcessor* processor = currentProcessor_.load(std::memory_order_acquire)) {
        processor->restart();
    }
}

void OrvaneAUv3ProgramLayer::setTempo(float beatsPerMinute) {
    if (beatsPerMinute == tempo_.load(std::memory_order_relaxed)) {
        return;
    }
    // Stored before the state is checked, so a tempo that meets a load isn't lost: the load or
    // applyAfterLoad_ picks it up.
    tempo_.store(beatsPerMinute, std::memory_order_relaxed);
    const RenderScope scope(renderDepth_);
    if (programChangeState_.load(std::memory_order_acquire) == Loading) {
        return; // the load gives the new processor the tempo
    }
    if (AbstractOrvaneAUProcessor* processor = currentProcessor_.load(std::memory_order_acquire)) {
        processor->setTempo(beatsPerMinute);
        // Noted as applied so the next block doesn't send it again.
        appliedTempo_.store(beatsPerMinute, std::memory_order_relaxed);
    }
}

// Events that arrive during a load are dropped and not kept for later, unlike parameter values.
void OrvaneAUv3ProgramLayer::forwardMidi_(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const RenderScope scope(renderDepth_);
    // A data byte of 0x85 has the top bit set, so the whole event is ignored.
    if ((data1 & kDataByteMask) != 0 || (data2 & kDataByteMask) != 0 ||
        programChangeState_.load(std::memory_order_acquire) == Loading) {
        return;
    }
    if (AbstractOrvaneAUProcessor* processor = currentProcessor_.load(std::memory_order_acquire)) {
        processor->midiProc(status, data1, data2);
    }
}

void OrvaneAUv3ProgramLayer::handleNoteOnEvent(std::uint8_t note, std::uint8_t velocity) {
    // By MIDI convention a note-on with velocity 0 means note off, so it is sent as 0x80 and the
    // processor sees one form. The low four bits of each status byte here are 0, the first
    // channel.
    if (velocity == 0) {
        forwardMidi_(0x80, note, 0);
    } else {
        forwardMidi_(0x90, note, velocity);
    }
}
void OrvaneAUv3ProgramLayer::handleNoteOffEvent(std::uint8_t note, std::uint8_t velocity) {
    forwardMidi_(0x80, note, velocity);
}
void OrvaneAUv3ProgramLayer::handlePolyKeyPressureEvent(std::uint8_t note, std::uint8_t pressure) {
    forwardMidi_(0xA0, note, pressure);
}
void OrvaneAUv3ProgramLayer::handleControlChangeEvent(std::uint8_t controller, std::uint8_t value) {
    forwardMidi_(0xB0, controller, value);
}
void OrvaneAUv3ProgramLayer::handleChannelPressureEvent(std::uint8_t value) {
    // This message has one data byte; the 0 fills the unused place and passes the data check.
    forwardMidi_(0xD0, value, 0);
}
void OrvaneAUv3ProgramLayer::handlePitchBendEvent(std::uint8_t low, std::uint8_t high) {
    // The low seven bits come first, as in the MIDI message: low 0 with high 64 is the centre,
    // 8192.
    forwardMidi_(0xE0, low, high);
}
