/*
 * Runs a sample-based instrument behind a host's parameter, MIDI, chunk and audio calls. One state
 * record holds the normalised values. Setters check a value, store it, then pass it to the active
 * tone generator or to an effect slot; a refresh replays the stored timbre, global and effect
 * values into the engines. A block runs from the active generator through its own insert effect
 * and level ramp, is joined by the tail of the previous generator in transition mode, and then
 * passes the two shared effects and a closing fade. Host resume and suspend mostly set flags in
 * transition mode, and the next rendered block acts on them.
 */
#include "tonegen/qtg/vst/QTGVst.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/param/CParameter.h"
#include "core/plugin/HostValues.h"
#include "effects/framework/MultiEffectMask.h"
#include "platform/audio/DenormalGuard.h"
#include "tonegen/qtg/vst/KnobAssign.h"

namespace vesk::bramel::plugin::QTG {

namespace L = AllParamLayout;
using effect::OrvaneMultiEffect;

namespace {

// Strips the channel nibble, so 0x93 and 0x90 both compare equal to the note-on kind.
constexpr std::uint8_t kStatusMask = 0xF0;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kChannelPressure = 0xD0;
constexpr std::uint8_t kPitchBend = 0xE0;
constexpr std::uint8_t kCcDamper = 64;
constexpr std::uint8_t kCcModulation = 1;
constexpr std::uint8_t kCcAllSoundOff = 120;
constexpr std::uint8_t kCcResetControllers = 121;
// With a low byte of 0 this is 64 * 128 = 8192, the middle of the 14-bit bend range.
constexpr std::uint8_t kBendCentreMsb = 64;

// Slot numbers follow the order of the effect groups in the host layout. Both the parameter group
// minus the insert group and the division in StoredParameter yield them directly, so they can't be
// renumbered alone.
constexpr int kSlotInsert = 0;
constexpr int kSlotModFx = 1;
constexpr int kSlotAmbiFx = 2;

// General bytes a load keeps from before and clears after.
constexpr std::size_t kGeneralKept[] = {0, 1};
// Zeroed in the state right after a chunk is copied in, whatever the chunk held there.
constexpr std::size_t kGeneralCleared[] = {3, 5, 6, 7};
// The general defaults fill bytes 0..31 and clearing starts at 36, so initialisation leaves bytes
// 32..35 as they were.
constexpr std::size_t kGeneralInitCleared = 36;

// Timbre row whose value SendTimbre_ replaces while poly is forced.
constexpr int kKeyAssignModeIndex = 1;

// The negated comparison is deliberate: NaN fails every ordered comparison, so it lands on the
// minimum instead of passing through std::min.
float ClampTempo(float t) {
    if (!(t >= VstTiming::kMinTempo)) {
        return VstTiming::kMinTempo; // also NaN
    }
    return std::min(t, VstTiming::kMaxTempo);
}

// Regulate of a descriptor default; a descriptor without a range gives 0.
float DefaultNormalised(const QTGParamDesc& d) {
    if (d.maximum == d.minimum) {
        return 0.0f;
    }
    return CParameter::Regulate(d.defaultValue, d.minimum, d.maximum);
}

// The range is inclusive at both ends, hence the + 1: a parameter of 1..8 has 8 values starting at
// 1. Regulated must use the same count and minimum, or a value written to an effect and read back
// would shift.
int Quantized(const effect::IParameter::ParameterDescription& d, float value) {
    return CParameter::QuantizeToInt(value, d.maximum - d.minimum + 1, d.minimum);
}

// The way back from an effect's integer to the normalised form kept in the state record.
float Regulated(const effect::IParameter::ParameterDescription& d, int value) {
    return CParameter::RegulateFromInt(value, d.maximum - d.minimum + 1, d.minimum);
}

} // namespace

// The count is that of tone generators, held to one or two: 0 gives 1 and 5 gives 2. Every
// generator receives both timbres A and B; the second generator is what transition mode needs to
// let old notes ring on.
QTGVst::QTGVst(TGFactory makeTG, std::size_t timbres)
    : m_makeTG(std::move(makeTG)), m_timbreCount(timbres >= 2 ? 2 : 1) {
    Construct_();
}

QTGVst::~QTGVst() = default;

// The order matters. The state needs its defaults before the generators are fed from it, and the
// effects' own values must be read into the state before SetSampleRate, because that call ends in
// a refresh which sends the slot values back to the effects. Without that read the effects would
// be given what InitializeProgramParams_ left in those fields.
void QTGVst::Construct_() {
    CreateTG_();
    InitializeParams_();
    InitializeTG_();
    SynchronizeEffects_();
    for (std::size_t i = 0; i < m_tgs.size(); ++i) {
        if (m_tgs[i]) {
            m_tgs[i]->Suspend();
        }
        m_tgRunning[i] = false;
    }
    SetSampleRate(VstTiming::kDefaultSampleRate);
    Resume_();
}

// Generators, insert effects and level ramps are parallel vectors with one entry per generator, so
// one index serves all three. The other two effects exist once and process the mixed signal.
void QTGVst::CreateTG_() {
    m_tgs.clear();
    m_insertEffects.clear();
    m_levelRamps.clear();
    for (std::size_t t = 0; t < m_timbreCount; ++t) {
        m_tgs.push_back(m_makeTG());
        m_insertEffects.push_back(std::make_unique<OrvaneMultiEffect>(effect::kInsertSlotMask));
        m_levelRamps.emplace_back();
    }
    m_modEffect = std::make_unique<OrvaneMultiEffect>(effect::kModFxSlotMask);
    m_ambiEffect = std::make_unique<OrvaneMultiEffect>(effect::kAmbiFxSlotMask);
}

// ---- state layout ------------------------------------------------------------------------------------

std::size_t QTGVst::TimbreOffset_(int index) const {
    return index < VstParam::kTimbreBFirst ? L::kTimbreAParams + 4u * static_cast<std::size_t>(index)
                                           : L::kTimbreBParams + 4u * static_cast<std::size_t>(index - 82);
}

std::size_t QTGVst::SlotOffset_(int slot) const {
    return slot == kSlotInsert ? L::kInsertParams : slot == kSlotModFx ? L::kModFxParams : L::kAmbiFxParams;
}

std::size_t QTGVst::MiscOffset_(int index) const {
    return L::kMiscParams + 4u * static_cast<std::size_t>(index);
}

// Reads the state record only, so the result is the last stored value and not a fresh query of an
// effect. An index outside the host range gives 0.
float QTGVst::StoredParameter(int index) const {
    if (index < 0 || index >= VstParam::kCount) {
        return 0.0f;
    }
    if (index < VstParam::kTimbreEnd) {
        return m_allParam.Float(TimbreOffset_(index));
    }
    if (index < VstParam::kMiscFirst) {
        // The three slots lie one after the other in the host layout. With 12 parameters a slot,
        // index 190 is 26 past the first insert parameter, which gives slot 2, parameter 2.
        const int slot = (index - VstParam::kInsertFirst) / VstParam::kSlotParams;
        const int i = (index - VstParam::kInsertFirst) % VstParam::kSlotParams;
        return m_allParam.Float(SlotOffset_(slot) + 4u * static_cast<std::size_t>(i));
    }
    return Misc_(index - VstParam::kMiscFirst);
}

float QTGVst::GlobalParameter(int index) const {
    if (index < 0 || index >= QTGParamCount::kGlobal) {
        return 0.0f;
    }
    return m_allParam.Float(L::kGlobalParams + 4u * static_cast<std::size_t>(index));
}

bool QTGVst::GlobalSwitch_(int index) const {
    return CParameter::SwitchOn(GlobalParameter(index));
}

// The insert slot means the active generator's insert effect here. Code that must reach the
// inactive one goes through InsertEffect or m_insertEffects instead.
OrvaneMultiEffect* QTGVst::Slot_(int slot) const {
    switch (slot) {
    case kSlotInsert:
        return InsertEffect(static_cast<std::size_t>(m_activeTG));
    case kSlotModFx:
        return m_modEffect.get();
    case kSlotAmbiFx:
        return m_ambiEffect.get();
    default:
        return nullptr;
    }
}

// Visits the insert effects of both generators, not just the active one, so that rate, tempo and
// resets also reach an effect that is still playing out a tail.
template <typename F> void QTGVst::ForEachSlot_(F f) {
    for (auto& slot : m_insertEffects) {
        if (slot) {
            f(*slot);
        }
    }
    if (m_modEffect) {
        f(*m_modEffect);
    }
    if (m_ambiEffect) {
        f(*m_ambiEffect);
    }
}

// Wave selects have no fixed range: theirs depends on how many multisounds the chosen package has,
// so the generator is asked first. Without a generator, or for another parameter, the count stays
// 0.
int QTGVst::ConvertFloatToIntValue_(int table, int index, float value) const {
    int multisounds = 0;
    if (table == kParamTableTimbre && QTGParameterDescriptor::IsWaveSelect(index)) {
        QTGTG* tg = TG(static_cast<std::size_t>(m_activeTG));
        if (tg != nullptr) {
            // The package of the timbre the wave select belongs to (timbre A's table serves both).
            multisounds = tg->GetNumMultisounds(CParameter::QuantizeToInt(
                m_allParam.Float(L::kTimbreAParams + 4u * TimbreParam::PcmFileIndex), 256, 0));
        }
    }
    return QTGParameterDescriptor::ConvertFloatToIntValue(table, index, value, multisounds);
}

// ---- initialisation ----------------------------------------------------------------------------------

void QTGVst::InitializeGlobalParams_() {
    for (int i = 0; i < QTGParamCount::kGlobal; ++i) {
        m_allParam.SetFloat(L::kGlobalParams + 4u * static_cast<std::size_t>(i),
                            DefaultNormalised(QTGParameterDescriptor::sm_amGlobalParamDesc[i]));
    }
    for (int row = 0; row < kMicroTuneRowCount; ++row) {
        for (int n = 0; n < kMicroTuneNotes; ++n) {
            // Cents are signed but the record holds unsigned bytes: -12 is stored as 244, and
            // RefreshAllParameters_ casts it back to a signed byte before use.
            m_allParam.bytes[L::kMicroTunes + static_cast<std::size_t>(row * kMicroTuneNotes + n)] =
                static_cast<std::uint8_t>(QTGParameterDescriptor::m_aiTuningScaleInitMicroTunes[row][n]);
        }
    }
    for (int i = 0; i < QTGParamCount::kGlobalHost; ++i) {
        m_allParam.bytes[L::kHostBytes + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            CParameter::Truncate(QTGParameterDescriptor::sm_amGlobalHostParamDesc[i].defaultValue));
    }
    for (int i = 0; i < QTGParamCount::kGlobalEditor; ++i) {
        m_allParam.bytes[L::kEditorBytes + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            CParameter::Truncate(QTGParameterDescriptor::sm_amGlobalEditorParamDesc[i].defaultValue));
    }
    for (int i = 0; i < QTGParamCount::kCategoryName; ++i) {
        std::uint8_t* field =
            m_allParam.bytes.data() + L::kCategoryNames + L::kCategoryNameSize * static_cast<std::size_t>(i);
        // Clearing the field first and copying at most its size less one keeps a terminating zero
        // in place even for a text that fills it.
        std::memset(field, 0, L::kCategoryNameSize);
        const char* text = QTGParameterDescriptor::sm_amGlobalCategoryNameParamDesc[i].defaultText;
        std::memcpy(field, text, std::min(std::strlen(text), L::kCategoryNameSize - 1));
    }
    std::memset(m_allParam.bytes.data() + L::kNameFields, 0, L::kNameFieldCount * L::kCategoryNameSize);
    std::memset(m_allParam.bytes.data() + L::kGlobalZeroTail, 0,
                L::kGlobalOffset + L::kGlobalSize - L::kGlobalZeroTail);
}

void QTGVst::InitializeParams_() {
    InitializeGlobalParams_();
    InitializeProgramParams_();
}

// Builds one default program in a local buffer and copies it over every program of the bank. Both
// timbres start from the same descriptor defaults.
void QTGVst::InitializeProgramParams_() {
    std::array<std::uint8_t, L::kProgramSize> program{};
    // memcpy stores the float's bytes without needing the buffer to be aligned for floats.
    const auto put = [&program](std::size_t offset, float v) { std::memcpy(program.data() + offset, &v, 4); };
    for (int i = 0; i < QTGParamCount::kTimbre; ++i) {
        const float v = DefaultNormalised(QTGParameterDescriptor::sm_amProgParamDesc[i]);
        put(L::kTimbreAInProgram + 4u * static_cast<std::size_t>(i), v);
        put(L::kTimbreBInProgram + 4u * static_cast<std::size_t>(i), v);
    }
    // Unlike the timbre defaults these go in without scaling by the descriptor's range, so the
    // table must already hold normalised values.
    for (int i = 0; i < QTGParamCount::kMisc; ++i) {
        put(L::kMiscInProgram + 4u * static_cast<std::size_t>(i),
            QTGParameterDescriptor::sm_amProgMiscParamDesc[i].defaultValue);
    }
    for (std::size_t p = 0; p < L::kProgramCount; ++p) {
        std::memcpy(m_allParam.bytes.data() + L::kProgramAreaOffset + p * L::kProgramSize, program.data(),
                    L::kProgramSize);
    }
    // Two separate clears leave the stretch between the two "kept" offsets of the tail untouched.
    std::uint8_t* tail = m_allParam.bytes.data() + L::kProgramAreaOffset + L::kProgramAreaTail;
    std::memset(tail, 0, L::kProgramAreaTailKeptFrom);
    std::memset(tail + L::kProgramAreaTailKeptTo, 0, L::kProgramAreaTailSize - L::kProgramAreaTailKeptTo);
    for (int i = 0; i < QTGParamCount::kGeneral; ++i) {
        m_allParam.bytes[L::kGeneralOffset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            CParameter::Truncate(QTGParameterDescriptor::sm_amGeneralParamDesc[i].defaultValue));
    }
    std::memset(m_allParam.bytes.data() + L::kGeneralOffset + kGeneralInitCleared, 0,
                L::kGeneralSize - kGeneralInitCleared);
}

// Feeds each generator the complete stored timbre and global values, then lets only the active one
// run. m_tgRunning must mirror each Resume and Suspend, since rendering compares against it to
// decide whether to switch a generator.
void QTGVst::InitializeTG_() {
    for (auto& tg : m_tgs) {
        if (!tg) {
            continue;
        }
        for (int i = 0; i < VstParam::kTimbreEnd; ++i) {
            SendTimbre_(*tg, i, m_allParam.Float(TimbreOffset_(i)));
        }
        for (int i = 0; i < QTGParamCount::kGlobal; ++i) {
            tg->SetGlobalParameter(i, GlobalParameter(i), 0);
        }
        for (int n = 0; n < kMicroTuneNotes; ++n) {
            tg->SetUserScale(0, n, QTGParameterDescriptor::m_aiTuningScaleInitMicroTunes[0][n]);
        }
    }
    std::memset(m_allParam.bytes.data() + L::kCurrentProgram + L::kClearedInProgram, 0,
                L::kClearedInProgramSize);
    for (std::size_t i = 0; i < m_tgs.size(); ++i) {
        if (!m_tgs[i]) {
            continue;
        }
        m_tgs[i]->m_tempo = m_hostTempo;
        const bool run = m_activeTG == i;
        if (run) {
            m_tgs[i]->Resume();
        } else {
            m_tgs[i]->Suspend();
        }
        m_tgRunning[i] = run;
    }
}

// ---- parameters --------------------------------------------------------------------------------------

void QTGVst::SetParameter(int index, float value) {
    if (index < 0 || index >= VstParam::kCount) {
        return;
    }
    if (index < VstParam::kMiscFirst) {
        SetTimbreOrEffectParameter_(index, value);
    } else {
        SetProgParameter_(VstParam::kGroupMisc, index - VstParam::kMiscFirst, value);
    }
}

// Splits the index into timbre and row: 85 becomes timbre 1, row 3. Forced poly changes only what
// the generator receives; the stored value stays, so the user's setting returns on the first send
// after the force is lifted.
void QTGVst::SendTimbre_(QTGTG& tg, int index, float value) const {
    const int i = index % QTGParamCount::kTimbre;
    const float v = (i == kKeyAssignModeIndex && m_forcePoly) ? 1.0f : value;
    tg.SetTimbreParameter(index / QTGParamCount::kTimbre, i, v, 0);
}

// An effect takes integers, so its own description of the parameter supplies the range to quantise
// to. The range is asked for on each call rather than cached, since the slot can change its effect
// type.
void QTGVst::SendSlotParameter_(OrvaneMultiEffect* slot, int index, float value) {
    if (slot == nullptr) {
        return;
    }
    effect::IParameter* p = slot->getParameterIF();
    effect::IParameter::ParameterDescription d{};
    p->describeParameter(index, d, nullptr, 0); // the range is all this needs
    int v = Quantized(d, value);
    p->setParameter(index, v);
}

// Common path for host changes and knob assignments: range check of the index, check of the value
// against the stored one, store, then forward. Storing comes before forwarding because the
// follow-up code reads the record again. A timbre or insert change goes to the active generator's
// side only; a refresh brings the others in line.
void QTGVst::SetProgParameter_(int group, int index, float value) {
    using orvane::engine::ValidNormalised;
    switch (group) {
    case VstParam::kGroupTimbre: {
        if (index < 0 || index >= VstParam::kTimbreEnd) {
            return;
        }
        value = ValidNormalised(value, m_allParam.Float(TimbreOffset_(index)));
        m_allParam.SetFloat(TimbreOffset_(index), value);
        if (QTGTG* tg = TG(static_cast<std::size_t>(m_activeTG))) {
            SendTimbre_(*tg, index, value);
        }
        return;
    }
    case VstParam::kGroupInsert:
    case VstParam::kGroupModFx:
    case VstParam::kGroupAmbiFx: {
        if (index < 0 || index >= VstParam::kSlotParams) {
            return;
        }
        const int slot = group - VstParam::kGroupInsert;
        value = ValidNormalised(value,
                                m_allParam.Float(SlotOffset_(slot) + 4u * static_cast<std::size_t>(index)));
        m_allParam.SetFloat(SlotOffset_(slot) + 4u * static_cast<std::size_t>(index), value);
        SendSlotParameter_(Slot_(slot), index, value);
        // Choosing another effect type can change what the edit parameters hold, so they are read
        // back from the effect. Otherwise the record would keep the values of the previous type
        // and a later refresh would send those.
        if (index == VstParam::kEffectTypeIndex) {
            FetchEffectEditParams_(static_cast<std::size_t>(m_activeTG), slot);
        }
        return;
    }
    case VstParam::kGroupMisc:
        if (index < 0 || index >= QTGParamCount::kMisc) {
            return;
        }
        value = ValidNormalised(value, Misc_(index));
        m_allParam.SetFloat(MiscOffset_(index), value);
        ReflectProgMiscParameter_(static_cast<std::size_t>(m_activeTG), index, value);
        return;
    default:
        return;
    }
}

// Copies the edit parameters from effect to state, the opposite direction of SendSlotParameter_.
// It begins at the first edit index, so the values before it, set by the host, stay as stored.
void QTGVst::FetchEffectEditParams_(std::size_t tg, int slot) {
    OrvaneMultiEffect* fx = slot == kSlotInsert ? InsertEffect(tg) : Slot_(slot);
    if (fx == nullptr) {
        return;
    }
    effect::IParameter* p = fx->getParameterIF();
    for (int i = VstParam::kFirstEditIndex; i < VstParam::kSlotParams; ++i) {
        effect::IParameter::ParameterDescription d{};
        p->describeParameter(i, d, nullptr, 0);
        m_allParam.SetFloat(SlotOffset_(slot) + 4u * static_cast<std::size_t>(i),
                            Regulated(d, p->getParameter(i)));
    }
}

// Takes over each slot's complete parameter set as the effects hold it. The state has a single
// insert set, so that one comes from the active generator's insert effect.
void QTGVst::SynchronizeEffects_() {
    for (int slot = kSlotInsert; slot <= kSlotAmbiFx; ++slot) {
        OrvaneMultiEffect* fx = Slot_(slot);
        if (fx == nullptr) {
            continue;
        }
        effect::IParameter* p = fx->getParameterIF();
        for (int i = 0; i < VstParam::kSlotParams; ++i) {
            effect::IParameter::ParameterDescription d{};
            p->describeParameter(i, d, nullptr, 0);
            m_allParam.SetFloat(SlotOffset_(slot) + 4u * static_cast<std::size_t>(i),
                                Regulated(d, p->getParameter(i)));
        }
    }
}

// Host parameter indexes and knob-assignment destinations share one layout below the misc group:
// timbre, insert, "Mod Fx", "Ambi Fx".
static_assert(AssignDest::kTimbreEnd == VstParam::kTimbreEnd &&
              AssignDest::kInsertFirst == VstParam::kInsertFirst &&
              AssignDest::kModFxFirst == VstParam::kModFxFirst &&
              AssignDest::kAmbiFxFirst == VstParam::kAmbiFxFirst &&
              AssignDest::kLevel == VstParam::kMiscFirst);

// Expects an index from 0 to 199 and turns it into a group and a position: 178 is parameter 2 of
// the group that starts at 176. Callers do the bounds check.
void QTGVst::SetTimbreOrEffectParameter_(int index, float value) {
    if (index < VstParam::kTimbreEnd) {
        SetProgParameter_(VstParam::kGroupTimbre, index, value);
    } else if (index < VstParam::kModFxFirst) {
        SetProgParameter_(VstParam::kGroupInsert, index - VstParam::kInsertFirst, value);
    } else if (index < VstParam::kAmbiFxFirst) {
        SetProgParameter_(VstParam::kGroupModFx, index - VstParam::kModFxFirst, value);
    } else {
        SetProgParameter_(VstParam::kGroupAmbiFx, index - VstParam::kAmbiFxFirst, value);
    }
}

// A negative number means no destination, and numbers above 200 are ignored. Of the miscellaneous
// group only the level can be reached, so a knob can never drive another knob or an assignment
// field, and the recursion through SetProgParameter_ ends there.
void QTGVst::SetAssignedDestination_(int d, float v) {
    if (d < 0) {
        return;
    }
    if (d < AssignDest::kLevel) {
        SetTimbreOrEffectParameter_(d, v);
    } else if (d == AssignDest::kLevel) {
        SetProgParameter_(VstParam::kGroupMisc, MiscParam::kLevel, v);
    }
}

// Carries out the effect of a miscellaneous value that is already stored. A level starts a gain
// ramp, a knob moves its destinations, and an edited minimum, middle or maximum moves its
// assignment's destination at once. Indexes from 91 on are stored and do nothing here.
void QTGVst::ReflectProgMiscParameter_(std::size_t t, int index, float x) {
    using namespace MiscParam;
    if (index == kLevel) {
        // Squaring makes the gain curve gentler at the low end: a level of 0.5 is a gain of 0.25.
        // The result is kept even when there is no ramp to start, because Resume_ and Restart set
        // the ramps from it.
        m_levelSquared = x * x;
        if (t >= m_levelRamps.size()) {
            return;
        }
        LevelRamp& r = m_levelRamps[t];
        r.target = m_levelSquared;
        r.count = static_cast<std::uint32_t>(
            std::max(0, CParameter::Truncate(m_sampleRate * VstTiming::kLevelRampSeconds)));
        // A rate times ramp time below one sample leaves no step to divide by, so the gain jumps
        // to the target.
        if (r.count == 0) {
            r.current = r.target;
            r.step = 0.0f;
            r.ramping = false;
        } else {
            // Starting from the current gain rather than the old target lets a new level interrupt
            // a running ramp without a jump. From 1.0 to 0.25 in 100 samples the step is -0.0075.
            r.step = (r.target - r.current) / static_cast<float>(r.count);
            r.ramping = true;
        }
        return;
    }
    const auto integer = [this](int i) { return ConvertFloatToIntValue_(kParamTableMisc, i, Misc_(i)); };
    if (index >= kKnobFirst && index < kKnobFirst + kKnobCount) {
        const int knob = index - kKnobFirst;
        // One knob may drive several destinations, so the loop doesn't stop at the first match.
        // Index 78 is knob 2, and each assignment whose source is 2 with a destination set gets
        // its own curve of the same knob position.
        for (int a = 0; a < kAssignCount; ++a) {
            const int base = a * kAssignStride;
            const int dest = integer(base + kAssignDest);
            if (integer(base + kAssignUiSrc) != knob || dest < 0) {
                continue;
            }
            SetAssignedDestination_(dest,
                                    KnobAssign::Curve(x, Misc_(base + kAssignMin), Misc_(base + kAssignMid),
                                                      Misc_(base + kAssignMax)));
        }
        return;
    }
    if (index >= kAssignUiSrc && index < kKnobFirst) {
        // Assignment rows start at 1, in blocks of five. Index 13 gives (13 - 1) / 5 = 2 and 12 %
        // 5 + 1 = 3, which is the minimum of assignment 2.
        const int a = (index - 1) / kAssignStride;
        const int field = (index - 1) % kAssignStride + 1;
        if (field < kAssignMin) {
            return; // "UI Src" and "Dest" are only stored
        }
        const int base = a * kAssignStride;
        const int dest = integer(base + kAssignDest);
        if (dest < 0) {
            return;
        }
        SetAssignedDestination_(dest, KnobAssign::Curve(Misc_(kKnobFirst + a), Misc_(base + kAssignMin),
                                                        Misc_(base + kAssignMid), Misc_(base + kAssignMax)));
    }
}

// ---- refresh -----------------------------------------------------------------------------------------

void QTGVst::StopAudition_() {
    ProcessMidiEvent(kControlChange, kCcDamper, 0, 0);
    ProcessMidiEvent(kControlChange, kCcModulation, 0, 0);
    QTGTG* active = TG(static_cast<std::size_t>(m_activeTG));
    if (active != nullptr && (m_hostResumed || m_transitionMode)) {
        active->MidiEvents(kPitchBend, 0, kBendCentreMsb, 0);
    }
    QTGTG* other = TG(static_cast<std::size_t>(1 - m_activeTG));
    if (other != nullptr && m_previousTGSounding) {
        other->MidiEvents(kPitchBend, 0, kBendCentreMsb, 0);
    }
    for (auto& tg : m_tgs) {
        if (tg) {
            tg->AllSoundOff();
        }
    }
}

// Replays the stored state into the engines after a rate change, a resume or a chunk load.
// Sounding notes are cut first. The slots are sent before they are read back, so the record ends
// up with the quantised values the effects really hold.
void QTGVst::RefreshAllParameters_() {
    StopAudition_();
    for (auto& tg : m_tgs) {
        if (!tg) {
            continue;
        }
        for (int i = 0; i < VstParam::kTimbreEnd; ++i) {
            SendTimbre_(*tg, i, m_allParam.Float(TimbreOffset_(i)));
        }
        for (int i = 0; i < QTGParamCount::kGlobal; ++i) {
            tg->SetGlobalParameter(i, GlobalParameter(i), 0);
        }
    }
    const int scaleType = ConvertFloatToIntValue_(kParamTableGlobal, GlobalParam::ScaleType,
                                                  GlobalParameter(GlobalParam::ScaleType));
    if (scaleType >= kScaleUserFirst) {
        // User scales follow the preset ones, so the third user scale has u = 2 and takes its
        // notes from bytes 24..35 of the micro-tune table. Only the selected scale is sent.
        const int u = scaleType - kScaleUserFirst;
        for (auto& tg : m_tgs) {
            for (int n = 0; tg && n < kMicroTuneNotes; ++n) {
                const auto cents = static_cast<std::int8_t>(
                    m_allParam.bytes[L::kMicroTunes + static_cast<std::size_t>(u * kMicroTuneNotes + n)]);
                tg->SetUserScale(u, n, cents);
            }
        }
    }
    for (int slot = kSlotInsert; slot <= kSlotAmbiFx; ++slot) {
        const std::size_t base = SlotOffset_(slot);
        for (int i = 0; i < VstParam::kSlotParams; ++i) {
            const float v = m_allParam.Float(base + 4u * static_cast<std::size_t>(i));
            if (slot == kSlotInsert) {
                // The single stored insert set goes to the insert effects of both generators, so
                // they sound alike when the active one changes.
                for (auto& fx : m_insertEffects) {
                    SendSlotParameter_(fx.get(), i, v);
                }
            } else {
                SendSlotParameter_(Slot_(slot), i, v);
            }
        }
    }
    SynchronizeEffects_();
    // Hands the tempo out once more, after the effects have received their parameters.
    SetHostTempo(m_hostTempo);
}

// ---- host operations ---------------------------------------------------------------------------------

void QTGVst::SetHostTempo(float bpm) {
    if (!std::isfinite(bpm)) {
        return; // the last good tempo stays
    }
    m_hostTempo = ClampTempo(bpm);
    for (auto& tg : m_tgs) {
        if (tg) {
            tg->m_tempo = m_hostTempo;
        }
    }
    // Effects take the tempo as whole tenths of a beat per minute: 120.5 becomes 1205, and finer
    // fractions are cut off.
    const int tenths = CParameter::Truncate(m_hostTempo * 10.0f);
    ForEachSlot_([tenths](OrvaneMultiEffect& fx) { fx.SetTempo(tenths); });
}

void QTGVst::SetSampleRate(float hz) {
    // The tone generator and the effects divide by the rate and count samples in integers: a rate
    // outside the range they run at (0, negative, NaN, huge) is ignored and the last good rate stays.
    if (!orvane::engine::ValidSampleRate(hz)) {
        return;
    }
    // Stored before the refresh, as level ramps and fades derive their sample counts from it.
    // Since the refresh stops the sound, changing the rate cuts notes that are playing.
    m_sampleRate = hz;
    for (auto& tg : m_tgs) {
        if (tg) {
            tg->SetSampleRate(hz);
        }
    }
    ForEachSlot_([hz](OrvaneMultiEffect& fx) { fx.SetSampleRate(hz); });
    RefreshAllParameters_();
}

void QTGVst::SetMasterTune(float hz) {
    for (auto& tg : m_tgs) {
        if (tg) {
            tg->SetMasterTune(hz);
        }
    }
}

// Only sets the flag. The generators notice it the next time the key assign value is sent, for
// example by a refresh.
void QTGVst::SetForcePoly(bool on) {
    m_forcePoly = on;
}

void QTGVst::ProcessMidiEvent(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, int offset) {
    const std::uint8_t kind = status & kStatusMask;
    // A message whose switch is off is dropped for both generators, and this includes the
    // controllers 120 and 121 handled at the end.
    if ((kind == kChannelPressure && !GlobalSwitch_(GlobalParam::AfterTouch)) ||
        (kind == kProgramChange && !GlobalSwitch_(GlobalParam::ProgramChange)) ||
        (kind == kControlChange && !GlobalSwitch_(GlobalParam::ControlChange))) {
        return;
    }
    // By the MIDI convention a note-on with velocity 0 is a note-off, so it must still get through
    // to a generator that is only ringing out; otherwise its notes would hang.
    const bool noteOn = kind == kNoteOn && d2 != 0;
    QTGTG* active = TG(static_cast<std::size_t>(m_activeTG));
    // While the host is suspended in transition mode the active generator still accepts releases
    // and controllers, but no new notes. The previous generator gets the same treatment below for
    // as long as it sounds.
    if (active != nullptr && (m_hostResumed || (m_transitionMode && !noteOn))) {
        active->MidiEvents(status, d1, d2, offset);
    }
    QTGTG* other = TG(static_cast<std::size_t>(1 - m_activeTG));
    if (other != nullptr && m_transitionMode && m_previousTGSounding && !noteOn) {
        other->MidiEvents(status, d1, d2, offset);
    }
    // These two act on every generator directly, including one the conditions above left out.
    if (kind == kControlChange && (d1 == kCcResetControllers || d1 == kCcAllSoundOff)) {
        for (auto& tg : m_tgs) {
            if (!tg) {
                continue;
            }
            if (d1 == kCcResetControllers) {
                tg->ResetAllControllers();
            } else {
                tg->AllSoundOff();
            }
        }
    }
}

// In transition mode the engines aren't restarted here, because a tail may still be sounding.
// ProcessReplacing restarts them on the next block if rendering had stopped, and otherwise just
// carries on.
void QTGVst::Resume() {
    if (!m_hostResumed) {
        m_hostResumed = true;
        m_fadeState = 1;
    }
    if (!m_transitionMode) {
        Resume_();
    }
}

// Starts the active generator and suspends the other, ends any level ramp at its target gain, and
// resets the effects. The refresh comes last so that the parameters are sent again after the
// resets.
void QTGVst::Resume_() {
    for (std::size_t i = 0; i < m_tgs.size() && i < 2; ++i) {
        if (!m_tgs[i]) {
            continue;
        }
        const bool run = m_activeTG == i;
        if (run) {
            m_tgs[i]->Resume();
        } else {
            m_tgs[i]->Suspend();
        }
        m_tgRunning[i] = run;
    }
    for (auto& r : m_levelRamps) {
        r = LevelRamp{m_levelSquared, m_levelSquared, 0.0f, 0, false};
    }
    ForEachSlot_([](OrvaneMultiEffect& fx) { fx.Reset(); });
    RefreshAllParameters_();
}

// Returns the running generators and the effects to a quiet start without a suspend and without
// sending the parameters again. Does nothing while suspended or in transition mode, where it would
// cut a tail.
void QTGVst::Restart() {
    if (!m_hostResumed || m_transitionMode) {
        return;
    }
    m_fadeState = 1;
    for (std::size_t i = 0; i < m_tgs.size() && i < 2; ++i) {
        if (m_tgs[i] && m_tgRunning[i]) {
            m_tgs[i]->AllSoundOff();
            m_tgs[i]->ResetAllControllers();
            m_tgs[i]->Setup();
        }
    }
    for (auto& r : m_levelRamps) {
        r = LevelRamp{m_levelSquared, m_levelSquared, 0.0f, 0, false};
    }
    ForEachSlot_([](OrvaneMultiEffect& fx) { fx.Reset(); });
}

void QTGVst::Suspend() {
    if (!m_hostResumed) {
        return;
    }
    m_hostResumed = false;
    // The fade state stays as it is, which keeps ProcessReplacing rendering until the notes and
    // the closing fade have ended.
    if (m_transitionMode) {
        return;
    }
    m_fadeState = 0;
    // Saves the effect values into the record before the engines stop, so a later resume sends the
    // latest ones.
    SynchronizeEffects_();
    for (std::size_t i = 0; i < m_tgs.size(); ++i) {
        if (m_tgs[i]) {
            m_tgs[i]->Suspend();
        }
        if (i < 2) {
            m_tgRunning[i] = false;
        }
    }
}

// ---- chunk -------------------------------------------------------------------------------------------

AllDataChunk::Result QTGVst::SetChunkAllData(const void* data, std::size_t length) {
    tagQR7AllParam record;
    const AllDataChunk::Result result =
        AllDataChunk::Read(static_cast<const std::uint8_t*>(data), length, record);
    if (result == AllDataChunk::Result::kLoaded) {
        ApplyChunk_(record);
    }
    return result;
}

// Every normalised value of a chunk passes the same check as a host's: a value that is not finite keeps
// the one in place before the load, a finite one is held to 0..1.
void QTGVst::ValidateChunkValues_(tagQR7AllParam& record) const {
    const auto check = [&](std::size_t offset, int count) {
        for (int i = 0; i < count; ++i) {
            const std::size_t at = offset + 4u * static_cast<std::size_t>(i);
            record.SetFloat(at, orvane::engine::ValidNormalised(record.Float(at), m_allParam.Float(at)));
        }
    };
    check(L::kTimbreAParams, QTGParamCount::kTimbre);
    check(L::kTimbreBParams, QTGParamCount::kTimbre);
    for (int slot = kSlotInsert; slot <= kSlotAmbiFx; ++slot) {
        check(SlotOffset_(slot), VstParam::kSlotParams);
    }
    check(L::kMiscParams, QTGParamCount::kMisc);
    check(L::kGlobalParams, QTGParamCount::kGlobal);
}

// The general bytes in kGeneralKept belong to the running instance, not to the chunk: they are
// saved before the record is replaced and put back at the end.
void QTGVst::ApplyChunk_(const tagQR7AllParam& loaded) {
    std::uint8_t kept[std::size(kGeneralKept)];
    for (std::size_t i = 0; i < std::size(kGeneralKept); ++i) {
        kept[i] = m_allParam.bytes[L::kGeneralOffset + kGeneralKept[i]];
    }
    tagQR7AllParam record = loaded;
    // Must run before m_allParam is overwritten, since the values in place are the fallback for
    // the ones that aren't finite.
    ValidateChunkValues_(record);
    m_allParam = record;
    for (std::size_t b : kGeneralCleared) {
        m_allParam.bytes[L::kGeneralOffset + b] = 0;
    }
    for (auto& tg : m_tgs) {
        if (tg) {
            tg->AllSoundOff();
        }
    }
    RefreshAllParameters_();
    for (std::size_t i = 0; i < std::size(kGeneralKept); ++i) {
        m_allParam.bytes[L::kGeneralOffset + kGeneralKept[i]] = kept[i];
    }
}

// ---- rendering ---------------------------------------------------------------------------------------

void QTGVst::ProcessReplacing(float** /*inputs*/, float** outputs, int frames) {
    orvane::platform::audio::DenormalGuard denormals;
    if (!m_transitionMode) {
        m_processing = m_hostResumed;
    } else if (!m_hostResumed) {
        const bool next = m_fadeState != 0;
        if (next != m_processing) {
            m_processing = next;
            if (next) {
                Resume_();
            } else {
                SynchronizeEffects_();
                for (std::size_t i = 0; i < m_tgs.size() && i < 2; ++i) {
                    if (m_tgs[i]) {
                        m_tgs[i]->Suspend();
                    }
                    m_tgRunning[i] = false;
                }
            }
        }
    } else if (!m_processing) {
        m_processing = true;
        Resume_();
    }
    ProcessReplacing_(m_processing, outputs, frames);
}

// True only when another block would change nothing: no pending resume or suspend, no level ramp,
// no previous generator sounding, and generator and effects at rest themselves. The first test
// matters because m_processing catches up with the host only inside ProcessReplacing.
bool QTGVst::AtRest() const {
    if (m_processing != m_hostResumed) {
        return false;
    }
    if (!m_hostResumed) {
        return m_fadeState == 0;
    }
    const std::size_t g = static_cast<std::size_t>(m_activeTG);
    const QTGTG* tg = TG(g);
    auto slotAtRest = [](const OrvaneMultiEffect* fx) { return fx == nullptr || fx->AtRest(); };
    return tg != nullptr && g < 2 && g < m_levelRamps.size() && m_tgRunning[g] && tg->AtRest() &&
           !m_levelRamps[g].ramping && slotAtRest(InsertEffect(g)) &&
           !(m_transitionMode && m_previousTGSounding) && m_fadeState == 1 && slotAtRest(m_modEffect.get()) &&
           slotAtRest(m_ambiEffect.get());
}

// Multiplies by the gain first and steps it afterwards. With count 2, current 0 and target 1 the
// samples get 0, 0.5 and then 1. Both channels share one ramp, which continues over block borders.
void QTGVst::ApplyRamp_(LevelRamp& r, float* left, float* right, int frames) {
    int i = 0;
    for (; i < frames && r.ramping; ++i) {
        left[i] *= r.current;
        right[i] *= r.current;
        if (r.count > 0) {
            r.current += r.step;
            --r.count;
        } else {
            r.current = r.target;
        }
        if (r.count == 0) {
            // Sets the exact target, so rounding in the added steps doesn't remain as a small gain
            // error.
            r.current = r.target;
            r.ramping = false;
        }
    }
    // The rest of the block has a steady gain, and a gain of 1 needs no work.
    if (r.target != 1.0f) {
        for (; i < frames; ++i) {
            left[i] *= r.target;
            right[i] *= r.target;
        }
    }
}

// Chooses the effect's entry for input known to be +0. Either way the effect runs, so its tail
// continues, and the result says whether the outputs still hold +0 for the next stage.
bool QTGVst::ProcessEffect_(OrvaneMultiEffect& fx, float** outputs, int frames, bool positiveZero) {
    const auto n = static_cast<unsigned>(frames);
    return positiveZero ? fx.ProcessPositiveZero(outputs, n) : fx.ProcessReplacing(outputs, n);
}

void QTGVst::StartFade_() {
    const int n = std::max(0, CParameter::Truncate(m_fadeSeconds * m_sampleRate));
    m_fade.target = 0.0f;
    m_fade.current = 1.0f;
    m_fade.count = static_cast<std::uint32_t>(n);
    m_fade.step = n == 0 ? 0.0f : -1.0f / static_cast<float>(n);
    m_fade.active = true;
}

void QTGVst::ProcessReplacing_(bool processing, float** outputs, int frames) {
    // Both channels are needed. A call without them, or without frames, returns before the fade
    // state is touched.
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || frames <= 0) {
        return;
    }
    float* left = outputs[0];
    float* right = outputs[1];
    // Cleared up front, so a block in which nothing renders is silent and the effects start from
    // defined input.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    const auto n = static_cast<std::size_t>(frames);

    if (!processing) {
        if (!m_transitionMode) {
            m_fadeState = 0;
        } else if (m_fadeState == 1 && !m_hostResumed) {
            m_fadeState = 2;
            StartFade_();
        } else {
            m_fadeState = 0;
        }
        return;
    }

    const std::size_t g = static_cast<std::size_t>(m_activeTG);
    QTGTG* tg = TG(g);
    bool rendered = false;
    // Whether the outputs are known to hold +0 throughout: the stages that find them so skip what
    // would only give +0 again.
    bool positiveZero = true;
    if (tg != nullptr && g < 2) {
        // In transition mode a suspended host's generator runs on while it has voices. Once they
        // end it is suspended here, and no block is rendered from it, which triggers the fade
        // further down.
        const bool run = m_hostResumed || (m_transitionMode && tg->IsVoiceActive());
        if (run != m_tgRunning[g]) {
            m_tgRunning[g] = run;
            if (run) {
                tg->Resume();
            } else {
                tg->Suspend();
            }
        }
        if (run) {
            positiveZero = tg->Process(left, right, frames);
            if (OrvaneMultiEffect* fx = InsertEffect(g)) {
                positiveZero = ProcessEffect_(*fx, outputs, frames, positiveZero);
            }
            LevelRamp& ramp = m_levelRamps[g];
            // +0 times a steady gain that is not negative stays +0.
            if (!(positiveZero && !ramp.ramping && ramp.target >= 0.0f)) {
                ApplyRamp_(ramp, left, right, frames);
                positiveZero = false;
            }
            rendered = true;
        }
    }

    bool fadeSet = false;
    // The previous generator plays out its voices through its own insert effect and level ramp and
    // is added before the shared effects, so both generators go through the same ones.
    if (m_transitionMode && m_previousTGSounding) {
        const std::size_t o = 1 - g;
        QTGTG* other = TG(o);
        if (other != nullptr && other->IsVoiceActive()) {
            // In pieces of the scratch's length, so a long host block allocates nothing here.
            float* sl = m_scratch.data();
            // The scratch buffer is split into a left half and a right half of kScratchFrames
            // each, which also bounds the length of one piece.
            float* sr = m_scratch.data() + kScratchFrames;
            OrvaneMultiEffect* fx = InsertEffect(o);
            for (std::size_t done = 0; done < n;) {
                const std::size_t part = std::min(kScratchFrames, n - done);
                std::fill(sl, sl + part, 0.0f);
                std::fill(sr, sr + part, 0.0f);
                other->Process(sl, sr, static_cast<int>(part));
                float* scratch[2] = {sl, sr};
                if (fx != nullptr) {
                    fx->ProcessReplacing(scratch, static_cast<unsigned>(part));
                }
                if (o < m_levelRamps.size()) {
                    ApplyRamp_(m_levelRamps[o], sl, sr, static_cast<int>(part));
                }
                for (std::size_t i = 0; i < part; ++i) {
                    left[done + i] += sl[i];
                    right[done + i] += sr[i];
                }
                done += part;
            }
            m_fadeState = 1;
            fadeSet = true;
            positiveZero = false;
        } else {
            // The last voice has ended: later blocks skip this generator until
            // m_previousTGSounding is set again.
            m_previousTGSounding = false;
            if (other != nullptr) {
                other->Suspend();
            }
            if (o < 2) {
                m_tgRunning[o] = false;
            }
        }
    }

    // Fade state 0 is silent, 1 is sounding and 2 is fading out. In transition mode, when a
    // sounding block is followed by one without a generator and the host is suspended, 1 becomes
    // 2; a fade under way stays 2. If a generator renders again, the state returns to 1 and the
    // fade is dropped.
    if (!fadeSet) {
        const int previous = m_fadeState;
        int next;
        if (rendered) {
            next = 1;
        } else if (!m_transitionMode) {
            next = 0;
        } else {
            next = previous == 1 ? (m_hostResumed ? 0 : 2) : previous;
        }
        m_fadeState = next;
        // Only entering state 2 starts the fade; doing so in each block would set the gain back to
        // 1 and it would never finish.
        if (next == 2 && previous != 2) {
            StartFade_();
        }
    }

    if (m_modEffect) {
        positiveZero = ProcessEffect_(*m_modEffect, outputs, frames, positiveZero);
    }
    if (m_ambiEffect) {
        ProcessEffect_(*m_ambiEffect, outputs, frames, positiveZero);
    }

    // Applied after the shared effects, so that their remaining tails fade too and aren't cut off.
    // m_fade keeps its position between blocks, so a fade may be longer than one block.
    if (m_fadeState == 2) {
        std::size_t i = 0;
        for (; i < n && m_fade.active; ++i) {
            const float gain = m_fade.current * m_fade.current;
            left[i] *= gain;
            right[i] *= gain;
            if (m_fade.count > 0) {
                m_fade.current += m_fade.step;
                --m_fade.count;
            } else {
                m_fade.current = m_fade.target;
            }
            m_fade.active = m_fade.count != 0;
        }
        // The target is 0, so the samples after the end of the fade are silenced.
        const float gain = m_fade.target * m_fade.target;
        if (gain != 1.0f) {
            for (; i < n; ++i) {
                left[i] *= gain;
                right[i] *= gain;
            }
        }
        // With state 0 the next call in transition mode sees nothing left to render and suspends
        // the engines, if the host is still suspended.
        if (!m_fade.active) {
            m_fadeState = 0;
        }
    }
}

} // namespace vesk::bramel::plugin::QTG
