// Parameter routing between host, screens and instruments, the notices to the screens, value texts
// and the master tune.
#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"

#include <cmath>
#include <cstdio>

#include "core/param/CParameter.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The number of positions a level value is cut into, so a step runs from 0 to 127.
constexpr std::int32_t kLevelSteps = 128;
// 10 / 128, which a float holds exactly: step 64 gives 5.0 with no rounding error.
constexpr float kLevelStep = 0.078125f;
constexpr std::uint64_t kTypeShift = 16;

// The type goes above bit 16 and the index into the low 16 bits, so type value 2 with index 5
// gives 131077. The cast comes before the shift so that it is done in 64 bits. A negative index
// would wrap (-1 becomes 0xFFFF) and look like a real one, which is why callers test index >= 0
// before they use the address.
std::uint64_t address(BramelInstrumentType type, std::int32_t index) {
    return static_cast<std::uint64_t>(type) << kTypeShift | (static_cast<std::uint64_t>(index) & 0xFFFF);
}

// "%.1f" of d x scale + offset, d the 128-step position with the top two steps at 9.9 and 10.0.
std::string levelText(float value, float offset, float scale) {
    const int q = std::clamp(CParameter::Quantize(value, kLevelSteps, 0), 0, kLevelSteps - 1);
    // The plain product would end at 9.84 and 9.92 and print as 9.8 and 9.9, so full scale would
    // never read 10.0. With offset -10 and scale 2, step 0 prints -10.0, step 64 prints 0.0 and
    // step 127 prints 10.0.
    const float d = q == 126 ? 9.9f : q == 127 ? 10.0f : static_cast<float>(q) * kLevelStep;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", d * scale + offset);
    return text;
}

// Picks the word for the position the value falls in, out of as many positions as there are words.
// The list must not be empty: the clamp would then get an upper bound of -1, below its lower one.
std::string switchText(float value, std::initializer_list<const char*> words) {
    const int n = static_cast<int>(words.size());
    const int k = std::clamp(CParameter::QuantizeToInt(value, n, 0), 0, n - 1);
    return *(words.begin() + k);
}

// The six master-effect knobs: the two type knobs show the raw value, the edit knobs the step.
std::string effectText(std::int32_t e, float value) {
    char text[32];
    // e counts from the first effect knob. "%f" prints six decimals, so a type value of 0.5 reads
    // 0.500000.
    if (e == 0 || e == 3) {
        std::snprintf(text, sizeof text, "%f", value);
        return text;
    }
    if (e == 1 || e == 2 || e == 4 || e == 5) {
        std::snprintf(text, sizeof text, "%d",
                      std::clamp(CParameter::Quantize(value, kLevelSteps, 0), 0, 127));
        return text;
    }
    return {};
}

} // namespace

// Gives nullptr for a type without a macro controller, so callers test the result before they use
// it.
OrvaneAUMacroController* OrvaneAUv3ProgramLayer::controller_(BramelInstrumentType type) const {
    const auto it = macroControllers_.find(type);
    return it == macroControllers_.end() ? nullptr : it->second;
}

// Takes the knob index through dspAssigns_ to the number of the macro control behind it and reads
// the value there. An unknown type or index reads as 0.0, which a caller can't tell from a real
// zero.
float OrvaneAUv3ProgramLayer::getParameter(BramelInstrumentType type, std::int32_t index) const {
    const auto assigns = dspAssigns_.find(type);
    const OrvaneAUMacroController* controller = controller_(type);
    if (assigns == dspAssigns_.end() || controller == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= assigns->second.size()) {
        return 0.0f;
    }
    const std::int32_t id = assigns->second[static_cast<std::size_t>(index)];
    return controller->getMacroValue(id);
}

std::uint64_t OrvaneAUv3ProgramLayer::parameterChangeCount() const {
    return parameterChanges_.load(std::memory_order_acquire);
}

// On false, out is left untouched.
bool OrvaneAUv3ProgramLayer::getParameterKnobInfo(BramelInstrumentType type, std::int32_t index,
                                                  vesk::dspif::UIKnobInfo& out) const {
    const auto knobs = knobDescs_.find(type);
    if (knobs == knobDescs_.end() || index < 0 || static_cast<std::size_t>(index) >= knobs->second.size()) {
        return false;
    }
    out = knobs->second[static_cast<std::size_t>(index)];
    return true;
}

// status_ holds one set of values, written by processReplacing for the instrument then playing. A
// question about another instrument therefore gets 0.0 and not the current one's reading.
float OrvaneAUv3ProgramLayer::getStatus(BramelInstrumentType type, std::int32_t kind) const {
    if (type != GetCurrentInstrument() || kind < 0 || static_cast<std::size_t>(kind) >= status_.size() ||
        instruments_.find(type) == instruments_.end()) {
        return 0.0f;
    }
    return status_[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
}

std::string OrvaneAUv3ProgramLayer::getParameterExpression(BramelInstrumentType type, std::int32_t index,
                                                           float v) const {
    // Knobs 1 to fx - 1 belong to the instrument and fx to fx + 5 are the master effects; index 0
    // has no text. If fx were 10, index 13 would be effect 3, which shows its raw value.
    const std::int32_t fx = OrvaneAUv3KnobTable::FirstEffectKnob(type);
    if (fx < 0 || index < 1 || index > fx + 5) {
        return {};
    }
    if (index >= fx) {
        return effectText(index - fx, v);
    }
    switch (type) {
    case BramelInstrumentAPiano:
        // The first three knobs are centred and read from -10.0 to 10.0, the others from 0.0 to
        // 10.0.
        return index <= 3 ? levelText(v, -10.0f, 2.0f) : levelText(v, 0.0f, 1.0f);
    case BramelInstrumentEPiano:
        if (index == 1 || index == 8)
            return switchText(v, {"Off", "On"});
        if (index == 3 || index == 4)
            return levelText(v, -10.0f, 2.0f);
        if (index == 5)
            return switchText(v, {"Off", "Mono", "Stereo"});
        return levelText(v, 0.0f, 1.0f);
    case BramelInstrumentClav:
        return index <= 4 ? switchText(v, {"Off", "On"}) : levelText(v, 0.0f, 1.0f);
    case BramelInstrumentOrgan:
        if (index == 1)
            return switchText(v, {"Stop", "Slow", "Fast"});
        if (index == 2)
            return switchText(v, {"Off", "On"});
        if (index == 3)
            return switchText(v, {"V-1", "C-1", "V-2", "C-2", "V-3", "C-3"});
        return levelText(v, 0.0f, 1.0f);
    case BramelInstrumentSample:
    case BramelInstrumentVA:
        return levelText(v, 0.0f, 1.0f);
    }
    // Reached when type holds a number outside the listed instruments.
    return {};
}

// Returns true only when the control really took a new value. Callers raise the screen notice on
// that result, so a repeated value causes no notice.
bool OrvaneAUv3ProgramLayer::setKnobParameter_(BramelInstrumentType type, std::int32_t index, float value) {
    const auto assigns = dspAssigns_.find(type);
    OrvaneAUMacroController* controller = controller_(type);
    if (assigns == dspAssigns_.end() || controller == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= assigns->second.size()) {
        return false;
    }
    const std::int32_t id = assigns->second[static_cast<std::size_t>(index)];
    // An assignment may hold a number that is no control of this controller; such a knob changes
    // nothing.
    if (id < 0 || static_cast<std::size_t>(id) >= controller->getNumControls()) {
        return false;
    }
    auto& control = controller->getControl(static_cast<std::size_t>(id));
    if (control.getValue() == value) {
        return false;
    }
    control.applyValue(value);
    return true;
}

// Runs on the render thread as well as from the screens, so it posts nothing itself: it marks the
// knob, and invokeParameterChangeNotification posts later. Several changes of one knob before that
// pass become one notice. The bound is the size of the knob list because the pass walks exactly
// that many flags.
void OrvaneAUv3ProgramLayer::knobParameterDidSet_(BramelInstrumentType type, std::int32_t index) {
    const auto it = knobNotes_.find(type);
    const auto knobs = knobDescs_.find(type);
    if (it != knobNotes_.end() && knobs != knobDescs_.end() && index >= 0 &&
        static_cast<std::size_t>(index) < knobs->second.size()) {
        it->second[static_cast<std::size_t>(index)].store(true, std::memory_order_release);
        // Set after the knob's own flag: a pass that sees this one must also find the other.
        noticesPending_.store(true, std::memory_order_release);
    }
}

void OrvaneAUv3ProgramLayer::rawParameterDidSet_(BramelInstrumentType type, std::int32_t controlIndex) {
    const auto it = rawNotes_.find(type);
    // Raw flags are bounded by rawNoteCounts_, the count the notice pass uses too. at() throws for
    // a missing key, so each type in rawNotes_ needs its count.
    if (it != rawNotes_.end() && controlIndex >= 0 &&
        static_cast<std::size_t>(controlIndex) < rawNoteCounts_.at(type)) {
        it->second[static_cast<std::size_t>(controlIndex)].store(true, std::memory_order_release);
        noticesPending_.store(true, std::memory_order_release);
    }
}

// The host's way in. It is counted in renderDepth_, which a restore waits on before it touches the
// processors. Outside a load the value goes straight to the control.
void OrvaneAUv3ProgramLayer::setParameterViaAU(BramelInstrumentType type, std::int32_t index, float value) {
    const RenderScope scope(renderDepth_);
    if (programChangeState_.load(std::memory_order_acquire) == Loading) {
        // Kept for after the load; a later value of the same parameter replaces an earlier one.
        for (std::size_t i = 0; i < deferredCount_; ++i) {
            if (deferred_[i].type == type && deferred_[i].index == index) {
                deferred_[i].value = value;
                return;
            }
        }
        // Once the list is full, values for further parameters are dropped, while those already
        // listed can still be updated.
        if (deferredCount_ < deferred_.size()) {
            deferred_[deferredCount_++] = {type, index, value};
        }
        return;
    }
    if (setKnobParameter_(type, index, value)) {
        knobParameterDidSet_(type, index);
    }
}

// A parameter the host knows is set through the host, so that its view and the screens agree; no
// control is written here in that case. Other parameters are queued, and the render thread applies
// them in processScheduledParameters_.
void OrvaneAUv3ProgramLayer::setParameterViaUI(BramelInstrumentType type, std::int32_t index, float value) {
    const std::uint64_t where = address(type, index);
    if (parameterHost_ != nullptr && index >= 0 && parameterHost_->hasParameter(where)) {
        if (parameterHost_->parameterValue(where) != value) {
            parameterHost_->setParameterValue(where, value);
            knobParameterDidSet_(type, index);
        }
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(scheduledMutex_);
    // The true marks index as a knob index, to be taken through dspAssigns_ when the entry is
    // applied.
    scheduledParameters_.push_back({type, true, index, value});
}

void OrvaneAUv3ProgramLayer::setRawParameterViaUI(BramelInstrumentType type, std::int32_t controlIndex,
                                                  float value) {
    if (controlIndex < 0) {
        return;
    }
    const auto assigns = dspAssigns_.find(type);
    if (assigns != dspAssigns_.end()) {
        const auto& map = assigns->second;
        // Looks the assignment up backwards: with the map {4, 7, 9}, control 7 belongs to knob 1.
        // A control that has a knob goes by the knob's path, so the host hears of the change. If
        // two knobs share a control, the first is used.
        const auto it = std::find(map.begin(), map.end(), controlIndex);
        if (it != map.end()) {
            setParameterViaUI(type, static_cast<std::int32_t>(it - map.begin()), value);
            return;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(scheduledMutex_);
    // No knob drives this control, so the entry is marked false and its index is the control
    // number itself.
    scheduledParameters_.push_back({type, false, controlIndex, value});
}

// Tells the host that the user has taken hold of a knob. The host's own current value is sent
// along, so the gesture by itself changes nothing. endParameterEdit must follow to close it.
void OrvaneAUv3ProgramLayer::beginParameterEdit(BramelInstrumentType type, std::int32_t index) {
    const std::uint64_t where = address(type, index);
    if (parameterHost_ != nullptr && index >= 0 && parameterHost_->hasParameter(where)) {
        parameterHost_->setParameterGesture(where, parameterHost_->parameterValue(where),
                                            OrvaneAUv3ParameterHost::Gesture::Touch);
    }
}

void OrvaneAUv3ProgramLayer::endParameterEdit(BramelInstrumentType type, std::int32_t index) {
    const std::uint64_t where = address(type, index);
    if (parameterHost_ != nullptr && index >= 0 && parameterHost_->hasParameter(where)) {
        parameterHost_->setParameterGesture(where, parameterHost_->parameterValue(where),
                                            OrvaneAUv3ParameterHost::Gesture::Release);
    }
}

// Render thread: a busy list is left for the next block.
void OrvaneAUv3ProgramLayer::processScheduledParameters_() {
    // A plain lock could stall the audio while a screen holds the mutex.
    if (!scheduledMutex_.try_lock()) {
        return;
    }
    // Applied in order of arrival, so the last value queued for a parameter is the one that stays.
    for (const ScheduledParameter& p : scheduledParameters_) {
        if (p.isKnob) {
            if (setKnobParameter_(p.type, p.index, p.value)) {
                knobParameterDidSet_(p.type, p.index);
            }
            continue;
        }
        // A raw entry skips dspAssigns_, so its index is checked against the controller directly.
        OrvaneAUMacroController* controller = controller_(p.type);
        if (p.index < 0 || controller == nullptr ||
            static_cast<std::size_t>(p.index) >= controller->getNumControls()) {
            continue;
        }
        auto& control = controller->getControl(static_cast<std::size_t>(p.index));
        if (control.getValue() == p.value) {
            continue;
        }
        control.applyValue(p.value);
        rawParameterDidSet_(p.type, p.index);
    }
    scheduledParameters_.clear();
    scheduledMutex_.unlock();
}

// Posts the notices gathered since the last pass, on the thread that calls it. Each flag is read
// and cleared in one exchange, so a change made during the pass is either posted now or left
// marked for the next one.
void OrvaneAUv3ProgramLayer::invokeParameterChangeNotification() {
    using orvane::platform::foundation::NotificationCenter;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto post = [&](const char* name, BramelInstrumentType type, std::size_t index) {
        center.post(name, nullptr,
                    {{kOrvaneAUv3NotificationKeyInstrumentType, static_cast<std::uint32_t>(type)},
                     {kOrvaneAUv3NotificationKeyIndex, static_cast<std::int32_t>(index)}});
    };
    // Cleared before the flags are read: a flag set meanwhile marks the next pass.
    if (noticesPending_.exchange(false, std::memory_order_acq_rel)) {
        for (const auto& [type, flags] : knobNotes_) {
            const std::size_t n = knobDescs_.at(type).size();
            for (std::size_t i = 0; i < n; ++i) {
                if (flags[i].exchange(false, std::memory_order_acq_rel)) {
                    post(OrvaneAUv3ExtensionNotificationKnobParameterDidChange, type, i);
                }
            }
        }
        for (const auto& [type, flags] : rawNotes_) {
            for (std::size_t i = 0; i < rawNoteCounts_.at(type); ++i) {
                if (flags[i].exchange(false, std::memory_order_acq_rel)) {
                    post(OrvaneAUv3ExtensionNotificationRawParameterDidChange, type, i);
                }
            }
        }
    }
    // The count is taken in one go and the bindings are saved once for each learnt change; changes
    // that arrive meanwhile count towards the next pass.
    for (std::uint32_t n = learntChanges_.exchange(0, std::memory_order_acq_rel); n > 0; --n) {
        saveAndAnnounceBindings_();
    }
}

// Tells every instrument, not just the current one, so a later switch finds its processor already
// in tune.
void OrvaneAUv3ProgramLayer::applyMasterTune_(float hz) {
    for (const auto& [type, processor] : instruments_) {
        if (processor != nullptr) {
            processor->setMasterTune(hz);
        }
    }
}

// Stores and saves the tune but leaves the processors alone: applyAfterLoad_ hands it to them on
// the render thread at the next block outside a load.
void OrvaneAUv3ProgramLayer::setMasterTune(float hz) {
    // NaN has to go first: clamp would let it through, and since it never equals anything the
    // comparison below would not stop it either.
    if (std::isnan(hz)) {
        return;
    }
    hz = std::clamp(hz, kMinMasterTune, kMaxMasterTune);
    // Compared after the clamp, so repeated requests beyond the limit write the setting once.
    if (hz == masterTune_.load(std::memory_order_relaxed)) {
        return;
    }
    masterTune_.store(hz, std::memory_order_relaxed);
    // Raised after the value is stored, so whoever takes the flag reads the new tune.
    masterTunePending_.store(true, std::memory_order_release);
    orvane::platform::foundation::UserDefaults::standard().setFloat(kMasterTuneKey, hz);
}

// Set-up, before rendering: the processors are told at once.
void OrvaneAUv3ProgramLayer::loadGlobalState_() {
    auto& defaults = orvane::platform::foundation::UserDefaults::standard();
    // With no saved tune, masterTune_ keeps the value it already has.
    if (!defaults.objectForKey(kMasterTuneKey)) {
        return;
    }
    const float stored = defaults.floatForKey(kMasterTuneKey);
    if (std::isnan(stored)) {
        return;
    }
    // The saved number is held to the same range as one from setMasterTune.
    const float hz = std::clamp(stored, kMinMasterTune, kMaxMasterTune);
    if (hz != masterTune_.load(std::memory_order_relaxed)) {
        masterTune_.store(hz, std::memory_order_relaxed);
        applyMasterTune_(hz);
    }
}
