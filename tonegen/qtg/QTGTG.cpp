// QTGTG core: construction, parameter space, the MIDI event ring, deferred multisound loading and the
// per-frame render loop with its render gate.
#include "tonegen/qtg/QTGTG.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <new>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/param/CParameter.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/plugin/HostValues.h"
#include "tonegen/qtg/QTGStorageSampleSource.h"
#include "tonegen/qtg/QTGTables.h"

namespace vesk::bramel::plugin::QTG {
namespace {

// How a normalised timbre or global parameter becomes the tone generator's value.
enum class Kind { Int, Real, Square, Hundredths, WaveSelect, BaseNote, Times, MasterTune, OutputGain, Raw };

// Which fields count depends on the kind: Int and Hundredths read steps and first, Real reads
// minimum and maximum, and the other kinds read neither pair.
struct Conversion {
    Kind kind;
    int steps; // Int, Hundredths: number of integer steps
    int first; // first integer value
    float minimum;
    float maximum;
};

constexpr Conversion I(int steps, int first) {
    return {Kind::Int, steps, first, 0.0f, 0.0f};
}
constexpr Conversion R(float minimum, float maximum) {
    return {Kind::Real, 0, 0, minimum, maximum};
}
// 201 integers from -100 on, so -100..100; convert divides them by 100, which gives -1.00..1.00.
constexpr Conversion H() {
    return {Kind::Hundredths, 201, -100, 0.0f, 0.0f};
}
constexpr Conversion K(Kind kind) {
    return {kind, 0, 0, 0.0f, 0.0f};
}

// Indexed by TimbreParam, so the order of the rows is the parameter numbering. From index 6 the
// three rows wave select, bottom velocity and level repeat once per layer. A wave select row has
// no range of its own, because its range depends on how many multisounds the chosen package holds
// when the parameter is set.
const Conversion kTimbreConversions[kTimbreParamCount] = {
    I(2, 0),
    I(2, 0),
    I(3, 0),
    I(129, -1),
    R(0, 24),
    I(2, 0), // 0..5
    K(Kind::WaveSelect),
    I(127, 1),
    R(0, 1), // 6..8
    K(Kind::WaveSelect),
    I(127, 1),
    R(0, 1), // 9..11
    K(Kind::WaveSelect),
    I(127, 1),
    R(0, 1), // 12..14
    K(Kind::WaveSelect),
    I(127, 1),
    R(0, 1), // 15..17
    I(2, 0),
    R(-1, 1),
    I(49, -24),
    R(0, 1),
    R(-1, 1),
    R(-1, 1),
    R(-1, 1),
    R(-2, 2), // 18..25
    R(0, 1),
    R(0, 1),
    R(0, 1),
    R(0, 1),
    R(0, 1), // 26..30
    H(),
    H(),
    H(),
    I(128, 0),
    H(), // 31..35
    R(0, 1),
    R(0, 1),
    R(0, 1),
    R(0, 1),
    R(0, 1), // 36..40
    H(),
    H(),
    H(),
    I(128, 0),
    H(),
    H(), // 41..46
    I(5, 0),
    R(0, 1),
    I(2, 0),
    I(2, 0),
    K(Kind::BaseNote),
    K(Kind::Times), // 47..52
    K(Kind::Square),
    R(0, 1),
    R(0, 1),
    I(128, 0),
    I(2, 0),
    R(0, 1),
    I(4, 0),
    R(0, 1), // 53..60
    I(256, 0),
    I(160, 0),
    I(160, 0),
    I(160, 0), // 61..64
    I(36, 0),
    I(36, 0),
    I(36, 0),
    I(36, 0), // 65..68
    R(-1, 1),
    R(-1, 1),
    R(-1, 1),
    R(-1, 1),
    R(-1, 1),
    R(-1, 1),
    R(-1, 1), // 69..75
    I(128, 1),
    R(-1, 1),
    R(-1, 1),
    K(Kind::Square),
    I(6, 0),
    I(2, 0), // 76..81
};

// Indexed by GlobalParam. The four virtual patch controllers run -1..95; -1 switches a patch off,
// since MidiEvents compares it with a controller number of 0..127 and so never finds it equal.
const Conversion kGlobalConversions[kGlobalParamCount] = {
    K(Kind::MasterTune),
    I(16, 0),
    I(12, 0),
    I(2, 0),
    I(2, 0),
    I(2, 0), // 0..5
    I(97, -1),
    I(97, -1),
    I(97, -1),
    I(97, -1), // 6..9
    I(2, 0),
    I(2, 0),
    I(2, 0),
    I(2, 0),
    K(Kind::OutputGain), // 10..14
    K(Kind::Raw),
    K(Kind::Raw),
    K(Kind::Raw),
    K(Kind::Raw), // 15..18
    K(Kind::Raw),
    K(Kind::Raw),
    K(Kind::Raw),
    K(Kind::Raw), // 19..22
};

// Note lengths as factors of the tempo period, rate * 2.5 * note * times. As 2.5 * 24 = 60, the
// entry 24 lasts one beat when m_tempo is in beats per minute, 96 lasts four beats and 12 half a
// beat.
constexpr int kBaseNotes[10] = {96, 48, 36, 24, 16, 12, 8, 6, 4, 3};
constexpr float kOutputGains[4] = {0.25f, 0.5f, 1.0f, 2.0f};

// Writes all forms of a parameter together. current and target get the same number, so a parameter
// jumps here and does not glide. Where the real number is what matters, value is 0 or merely the
// truncated number, so a reader has to know which form the kind fills.
void convert(QTGParamSlot& slot, const Conversion& c, float x) {
    const QTGParamSlot before = slot;
    slot.normalised = x;
    switch (c.kind) {
    case Kind::Int:
        slot.value = CParameter::QuantizeToInt(x, c.steps, c.first);
        slot.current = slot.target = static_cast<float>(slot.value);
        break;
    case Kind::Hundredths:
        slot.value = CParameter::QuantizeToInt(x, c.steps, c.first);
        slot.current = slot.target = static_cast<float>(slot.value) / 100.0f;
        break;
    case Kind::Real:
        slot.current = slot.target = CParameter::Convert(x, c.minimum, c.maximum);
        slot.value = CParameter::Truncate(slot.current);
        break;
    case Kind::Square:
        slot.current = slot.target = x * x;
        slot.value = 0;
        break;
    case Kind::BaseNote: {
        const int i = CParameter::QuantizeToInt(x, 10, 0);
        // An index outside the table falls back to 24, so the period made from this value cannot
        // become 0.
        slot.value = (i >= 0 && i < 10) ? kBaseNotes[i] : 24;
        slot.current = slot.target = static_cast<float>(slot.value);
        break;
    }
    case Kind::Times:
        // Turned round: step 0 gives 16 and step 15 gives 1. The result multiplies the tempo
        // period, so it has to stay above 0.
        slot.value = 16 - CParameter::QuantizeToInt(x, 16, 0);
        slot.current = slot.target = static_cast<float>(slot.value);
        break;
    case Kind::MasterTune:
        // Semitones from a frequency ratio that runs from 420/440 to 460/440. x = 0.5 gives ratio
        // 1 and so 0 semitones, x = 0 about -0.805 and x = 1 about 0.770; the two ends differ
        // because the range is even in hertz, not in pitch.
        slot.current = slot.target = 12.0f * std::log2(0.95454544f + 0.090909086f * x);
        slot.value = 0;
        break;
    case Kind::OutputGain: {
        const int i = CParameter::QuantizeToInt(x, 4, 0);
        slot.value = i;
        slot.current = slot.target = (i >= 0 && i < 4) ? kOutputGains[i] : 0.0f;
        break;
    }
    case Kind::Raw:
    case Kind::WaveSelect:
        slot.current = slot.target = x;
        slot.value = 0;
        break;
    }
    // Compared with the copy taken on entry. A new normalised position that lands on the same
    // integer step leaves changed false.
    slot.changed = slot.value != before.value || slot.current != before.current;
}

// Steady clock ticks, which never run backwards. Their unit does not matter here, as they are just
// compared with one another.
std::uint64_t nowTicks() {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace

// The source must exist before Construct_ runs, because setting the wave select parameters there
// asks it for the multisound count of a package.
QTGTG::QTGTG() {
    VerifyPCM();
    Construct_();
}

// Takes ownership of the given source, which must not be null: Construct_ already calls it.
QTGTG::QTGTG(std::unique_ptr<QTGSampleSource> source) : source_(std::move(source)) {
    Construct_();
}

// The storage over the 26 packages' files (names from each package's stem), 16 slots, 1,760 waves and
// 240 engine voices; it reads every package's multisample parameter file at once.
void QTGTG::VerifyPCM() {
    std::vector<PCM::PCMFileInfo> files;
    files.reserve(kPackageCount);
    for (int i = 0; i < kPackageCount; ++i) {
        files.push_back(OrvanePCMFileNames::GetFileInfo(static_cast<std::uint64_t>(i)));
    }
    source_ = std::make_unique<QTGStorageSampleSource>(std::move(files));
}

// The shared counter gets back as many voices as activeVoices_ still holds; without this they
// would stay counted as taken after this tone generator is gone.
QTGTG::~QTGTG() {
    if (voiceCounter_ != nullptr) {
        voiceCounter_->Release(static_cast<std::uint32_t>(activeVoices_.Count()));
    }
    allocator_.Release();
    source_.reset();
}

// The order of the steps counts: the arrays are registered, then allocated, then constructed, and
// after that the lists, the parameters and the rate are set up on top of them.
void QTGTG::Construct_() {
    voiceCounter_ = OrvaneSharedVoiceCounter::GetInstance();
    capacity_ = std::max<int>(OrvaneSharedVoiceCounter::GetMaxVoice(), 0);
    // Rounded up to whole groups, so there may be more lanes than voices: a capacity of 10 gives 3
    // groups and 12 lanes. The per-lane arrays are sized by lanes, so that code working on a full
    // group stays inside them.
    groupCapacity_ = (capacity_ + kLanesPerGroup - 1) / kLanesPerGroup;
    const std::size_t lanes = static_cast<std::size_t>(groupCapacity_) * kLanesPerGroup;
    allocator_.Register(&voiceParams_, static_cast<std::size_t>(groupCapacity_));
    allocator_.Register(&voiceNodes_, lanes);
    allocator_.Register(&noteNodes_, lanes);
    allocator_.Register(&voiceInActive_, lanes);
    allocator_.Register(&modVelocitySource_, lanes);
    allocator_.Register(&modVelocityBipolar_, lanes);
    allocator_.Register(&modDestination_, lanes);
    allocator_.Register(&mix_, kMaxChunkFrames);
    allocator_.Register(&oscillatorRows_, static_cast<std::size_t>(kRenderRingFrames));
    allocator_.Register(&groupRows_, static_cast<std::size_t>(groupCapacity_) * kRenderRingFrames);
    allocator_.Register(&groupOutput_, static_cast<std::size_t>(groupCapacity_) * kRenderRingFrames);
    allocator_.Register(&renderedTo_, static_cast<std::size_t>(groupCapacity_));
    allocator_.Register(&filteredTo_, static_cast<std::size_t>(groupCapacity_));
    allocator_.Register(&mixedTo_, static_cast<std::size_t>(groupCapacity_));
    allocator_.Register(&controlTo_, static_cast<std::size_t>(groupCapacity_));
    allocator_.Register(&nextDue_, static_cast<std::size_t>(groupCapacity_ + kLanesPerGroup));
    allocator_.Register(&laneDue_, lanes);
    // None of the registered pointers may be used before this call, which sets them all at once.
    allocator_.Allocate();
    // The block comes back filled with zeros, so types with initial values of their own are
    // constructed in place. The destructor frees the block without running their destructors,
    // which means that these types must not own anything.
    for (int g = 0; g < groupCapacity_; ++g) {
        new (&voiceParams_[g]) VOICE_PARAM();
    }
    for (std::size_t v = 0; v < lanes; ++v) {
        new (&voiceNodes_[v]) VoiceList::Node();
        // A voice's number is its lane index and stays with the node whichever list the node is
        // on; number 6 is lane 2 of the second group.
        voiceNodes_[v].value.voice = static_cast<std::int32_t>(v);
        new (&noteNodes_[v]) NoteList::Node();
    }
    tables_ = &QTGTables::Get();

    events_.Clear();
    ResetVoiceList();
    // Each parameter goes through its setter, so value, current and target agree from the start.
    // The wave selects are visited before PcmFileIndex, whose own case then sets them a second
    // time.
    for (int t = 0; t < kTimbreCount; ++t) {
        for (int i = 0; i < kTimbreParamCount; ++i) {
            SetTimbreParameter(t, i, 0.0f, 0);
        }
    }
    for (int i = 0; i < kGlobalParamCount; ++i) {
        SetGlobalParameter(i, 0.0f, 0);
    }
    // Comes after the parameters, because the tempo periods computed there are products of the
    // base note and times values.
    SetSampleRate(44100.0f);
    ResetMIDIEvents();
}

// ---- parameters ----------------------------------------------------------------------------------

void QTGTG::SetTimbreParameter(int t, int i, float x, int /*flags*/) {
    if (t < 0 || t >= kTimbreCount || i < 0 || i >= kTimbreParamCount) {
        return;
    }
    QTGParamSlot& slot = timbre_[t][i];
    x = orvane::engine::ValidNormalised(x, slot.normalised);
    TimbreChanged_(t);
    // Kept because the conversion overwrites the slot, while the mono to stereo test and the wave
    // select's changed flag need the old value.
    const int before = slot.value;
    const Conversion& c = kTimbreConversions[i];
    // A wave select is converted in its own case below, where the number of multisounds is known.
    if (c.kind != Kind::WaveSelect) {
        convert(slot, c, x);
    }
    switch (i) {
    case TimbreParam::MonoStereo:
        // In mono the wave selects ask for the left slots alone, so the right slots are requested
        // when stereo is switched on. The right channel is the multisound after the left one:
        // timbre 1, layer 2 with wave 5 puts multisound 6 into slot 8 + 4 + 1 = 13. Switching back
        // to mono requests nothing.
        if (before == 0 && slot.value == 1) {
            AllSoundOff();
            for (int k = 0; k < kLayerCount; ++k) {
                const int w = WaveSelect_(t, k);
                if (w != -1) {
                    RequestLoad_(t * 8 + 2 * k + 1, Int_(t, TimbreParam::PcmFileIndex), w + 1);
                }
            }
        }
        break;
    case TimbreParam::Ms1WaveSelect:
    case TimbreParam::Ms1WaveSelect + 3:
    case TimbreParam::Ms1WaveSelect + 6:
    case TimbreParam::Ms1WaveSelect + 9: {
        // Layers lie three indexes apart, so index 12 is layer (12 - 6) / 3 = 2.
        const int k = (i - TimbreParam::Ms1WaveSelect) / 3;
        const int package = Int_(t, TimbreParam::PcmFileIndex);
        const int n = GetNumMultisounds(package);
        slot.normalised = x;
        // One step more than there are multisounds, because -1 stands for no wave: with 10
        // multisounds the values are -1..9. The same normalised position can therefore mean
        // another multisound in another package.
        slot.value = CParameter::QuantizeToInt(x, n + 1, -1);
        slot.changed = slot.value != before;
        slot.current = slot.target = static_cast<float>(slot.value);
        if (slot.value != -1) {
            RequestLoad_(t * 8 + 2 * k, package, slot.value);
            if (Int_(t, TimbreParam::MonoStereo) == 1) {
                RequestLoad_(t * 8 + 2 * k + 1, package, slot.value + 1);
            }
        }
        break;
    }
    case TimbreParam::Damper:
        SetDamper(t);
        break;
    case TimbreParam::PcmFileIndex:
        // Another package may hold another number of multisounds, so each layer's stored
        // normalised position is quantised again and its load requested anew. The recursion is one
        // level deep, as the wave select case does not come back here.
        for (int k = 0; k < kLayerCount; ++k) {
            const int w = TimbreParam::Ms1WaveSelect + 3 * k;
            SetTimbreParameter(t, w, timbre_[t][w].normalised, 0);
        }
        break;
    default:
        break;
    }
}

void QTGTG::SetGlobalParameter(int i, float x, int /*flags*/) {
    if (i < 0 || i >= kGlobalParamCount) {
        return;
    }
    convert(global_[i], kGlobalConversions[i], orvane::engine::ValidNormalised(x, global_[i].normalised));
}

bool QTGTG::SetUserScale(int scale, int note, int cents) {
    // The scale is kept in semitones: 50 cents are stored as 0.5. Input out of range changes
    // nothing and is reported as false.
    if (scale < 0 || scale >= kUserScaleCount || note < 0 || note >= kNotesPerOctave || cents < -99 ||
        cents > 99) {
        return false;
    }
    userScale_[scale][note] = static_cast<float>(cents) * 0.01f;
    return true;
}

void QTGTG::SetMasterTune(float hz) {
    if (!orvane::engine::ValidMasterTune(hz)) {
        return;
    }
    // Semitones away from 440 Hz: 17.312... is 12 / ln 2 and 0.0022727272 is 1 / 440. 440 Hz gives
    // 0 and 442 Hz about 0.079.
    masterTune_ = static_cast<float>(17.31234049066756 * std::log(hz * 0.0022727272f));
}

void QTGTG::SetSampleRate(float hz) {
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(hz >= static_cast<float>(kControlRateHz)) || !orvane::engine::ValidSampleRate(hz)) {
        return; // a rate below the control rate cannot run the control updates
    }
    sampleRate_ = hz;
    sampleRateInt_ = static_cast<int>(hz);
    for (int t = 0; t < kTimbreCount; ++t) {
        TimbreChanged_(t);
    }
    // Depends on the rate and so is computed again with it; at 44100 Hz it is about -0.000462.
    filterInputStart_ = static_cast<float>(-3.14159265358979 * kFilterInputStartHz / (2.0 * hz));
    ResetVoiceList();
    Setup();
    // The period is counted in tempo units, of which m_tempo are added per frame. At 44100 Hz with
    // base note 24 and times 1 it is 2,646,000, which a tempo of 120 reaches in 22,050 frames,
    // half a second.
    for (int t = 0; t < kTimbreCount; ++t) {
        // Both accumulators stand at their period, so they wrap at the next frame.
        mg_[t].tempoPeriod = static_cast<double>(sampleRate_) * 2.5 * Int_(t, TimbreParam::MgBaseNote) *
                             Int_(t, TimbreParam::MgTimes);
        mg_[t].tempoAccumulator = mg_[t].tempoPeriod;
    }
    lastLoadTime_ = nowTicks();
}

int QTGTG::GetNumMultisounds(int package) {
    if (package < 0 || package >= kPackageCount) {
        return 0;
    }
    return source_->GetNumMultisounds(package);
}

// Records the load for a later render or note-on to start. The multisound takes bits 0..31 and the
// package bits 32..47, with kLoadPending marking the word as filled; package 3 with multisound 5
// is 0x300000005 plus that flag.
void QTGTG::RequestLoad_(int slot, int package, int multisound) {
    const std::uint64_t request = kLoadPending | (std::uint64_t{static_cast<std::uint16_t>(package)} << 32) |
                                  static_cast<std::uint32_t>(multisound);
    // The exchange replaces a request not yet started, so the latest one for a slot wins. The
    // count rises just when the slot was free, which keeps pendingLoads_ a number of slots, not of
    // requests.
    const std::uint64_t before =
        loadMap_[static_cast<std::size_t>(slot)].exchange(request, std::memory_order_acq_rel);
    if ((before & kLoadPending) == 0) {
        pendingLoads_.fetch_add(1, std::memory_order_relaxed);
    }
}

// Takes the request out of the slot in one atomic step, so it is started once and a request that
// arrives afterwards is counted as a new one. A slot with nothing pending returns before the count
// is touched. The source is asked not to wait, so the multisound may come into place after this
// returns.
void QTGTG::StartLoad_(int slot) {
    const std::uint64_t request =
        loadMap_[static_cast<std::size_t>(slot)].exchange(0, std::memory_order_acq_rel);
    if ((request & kLoadPending) == 0) {
        return;
    }
    pendingLoads_.fetch_sub(1, std::memory_order_relaxed);
    const int package = static_cast<std::uint16_t>(request >> 32);
    const int multisound = static_cast<std::int32_t>(static_cast<std::uint32_t>(request));
    source_->LoadMultiSound(package, multisound, slot, true);
}

// A lane counts when its mask bit is set and its amplitude envelope has not reached idle. Lane 6
// is looked up as bit 2 of its block.
bool QTGTG::IsVoiceActive() const {
    for (int lane = 0; lane < activeLanes_; ++lane) {
        const VOICE_PARAM& b = Block_(lane);
        const int l = lane % kLanesPerGroup;
        if ((b.mask >> l & 1u) != 0 && b.ampEgState[l] != kEgIdle) {
            return true;
        }
    }
    return false;
}

void QTGTG::Resume() {
    source_->Resume();
    ResetAllControllers();
    Setup();
}

// Resume in reverse: the controllers are reset while the source is still in service, and the
// source is suspended last.
void QTGTG::Suspend() {
    ResetAllControllers();
    source_->Suspend();
}

// ---- events --------------------------------------------------------------------------------------

void QTGTG::MidiEvents(int status, int d1, int d2, int offset) {
    // A status byte has its top bit set. Anything below 0x80 is dropped, so running status has to
    // be resolved by the caller.
    if (status < 0x80) {
        return;
    }
    // The low four bits are a channel just for statuses below 0xF0, so higher ones pass whatever
    // the receive channel is. With receive channel 2, 0x92 passes and 0x93 does not.
    if (receiveChannel_ != kReceiveAllChannels && status < 0xF0 && (status & 0x0F) != receiveChannel_) {
        return;
    }
    const bool controlChange = global_[GlobalParam::ControlChange].value != 0;
    const bool afterTouch = global_[GlobalParam::AfterTouch].value != 0;
    // A full ring is emptied by applying all its events at once, ahead of their frames, so no
    // event is lost and Push finds room.
    auto push = [this, offset](std::int32_t type, int a, int b, std::int32_t bend) {
        if (events_.Full()) {
            DecodeEvents(INT_MAX);
        }
        QTGEvent e;
        e.offset = offset;
        e.type = type;
        e.data[0] = static_cast<std::uint8_t>(a);
        e.data[1] = static_cast<std::uint8_t>(b);
        e.bend = bend;
        events_.Push(e);
    };
    d1 &= 0x7F;
    d2 &= 0x7F;
    switch (status & 0xF0) {
    case 0x80:
        // Note-off travels as a note with velocity 0, which ApplyEvent_ takes as a release; a 0x90
        // message with velocity 0 ends up on the same path.
        push(QTGEventType::Note, d1, 0, 0);
        return;
    case 0x90:
        push(QTGEventType::Note, d1, d2, 0);
        return;
    case 0xA0:
        if (afterTouch) {
            push(QTGEventType::KeyPressure, d1, d2, 0);
        }
        return;
    case 0xB0:
        // 120, 121 and 123..127 act even when the ControlChange parameter is off. 122 is not among
        // them and is handled like an ordinary controller.
        if (d1 == 120) {
            push(QTGEventType::AllSoundOff, d1, d2, 0);
        } else if (d1 == 121) {
            push(QTGEventType::ResetControllers, d1, d2, 0);
        } else if (d1 >= 123) {
            push(QTGEventType::AllNotesOff, d1, d2, 0);
        } else if (controlChange) {
            if (d1 == 1) {
                push(QTGEventType::Modulation, d2, 0, 0);
            } else if (d1 == 64) {
                push(QTGEventType::Damper, d2, 0, 0);
            } else {
                push(QTGEventType::Controller, d1, d2, 0);
            }
            // Comes on top of the controller's own event. Several patches may name the same
            // controller, and each of them then gets an event.
            for (int k = 0; k < 4; ++k) {
                if (global_[GlobalParam::VirtualPatchCc1 + k].value == d1) {
                    push(QTGEventType::VirtualPatch1 + k, d2, 0, 0);
                }
            }
        }
        return;
    case 0xD0:
        if (afterTouch) {
            push(QTGEventType::ChannelPressure, d1, 0, 0);
        }
        return;
    case 0xE0:
        // d1 holds the low seven bits and d2 the high seven: 0 and 64 give 8192 - 8192 = 0, 127
        // and 127 give 8191. This message does not depend on the ControlChange parameter.
        push(QTGEventType::PitchBend, 0, 0, (d1 | d2 << 7) - 8192);
        return;
    default:
        break;
    }
    // Reached by 0xC0 and by statuses from 0xF0 on. Of these just 0xF4 with first data byte 3 or 2
    // is queued; the rest, program changes among them, are dropped.
    if (status == 0xF4 && d1 == 3) {
        push(QTGEventType::MgRestart, d1, d2, 0);
    } else if (status == 0xF4 && d1 == 2) {
        push(QTGEventType::Internal2, d1, d2, 0);
    }
}

// Stops at the first event that lies later than the frame, so events must be pushed in order of
// offset: one at 10 queued behind one at 50 waits until frame 50.
void QTGTG::DecodeEvents(int frame) {
    while (!events_.Empty() && events_.Front().offset <= frame) {
        ApplyEvent_(events_.Pop());
    }
}

void QTGTG::ApplyEvent_(const QTGEvent& e) {
    const int a = e.data[0], b = e.data[1];
    switch (e.type) {
    case QTGEventType::Note:
        if (b > 0) {
            // Waiting loads are started before the note picks its voices. In the other order, the
            // AllSoundOff that goes with the loads would cut the new note.
            PreProcessNoteOnEvent();
            NoteOn(a, b);
        } else {
            NoteOff(a, true);
        }
        break;
    case QTGEventType::KeyPressure:
        keyPressure_[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(b);
        keyPressureFloat_[static_cast<std::size_t>(a)] = b == 127 ? 1.0f : static_cast<float>(b) / 127.0f;
        break;
    case QTGEventType::Modulation:
        modWheel_ = static_cast<std::uint8_t>(a);
        modWheelFloat_ = a == 127 ? 1.0f : static_cast<float>(a) / 127.0f;
        break;
    case QTGEventType::Controller:
        ApplyController_(a, b);
        break;
    case QTGEventType::Damper:
        // The pedal is treated as a switch: 64 and above become 127 and the rest 0, the two values
        // ChangeDamper_ tests for.
        ChangeDamper_(a >= 64 ? kDamperDown : 0);
        break;
    case QTGEventType::AllSoundOff:
        AllSoundOff();
        break;
    case QTGEventType::ResetControllers:
        ResetMIDIEvents();
        break;
    case QTGEventType::AllNotesOff:
        AllNoteOff();
        break;
    case QTGEventType::ChannelPressure:
        channelPressure_ = static_cast<std::uint8_t>(a);
        channelPressureFloat_ = static_cast<float>(a) * 0.007874016f;
        break;
    case QTGEventType::PitchBend:
        // The positive end is one step short of the negative one. Raising 8191 to 8192 makes both
        // ends reach full scale, 1.0 and -1.0, while 0 stays exactly 0.
        bend_ = e.bend == 8191 ? 8192 : e.bend;
        bendFloat_ = static_cast<float>(bend_) / 8192.0f;
        break;
    case QTGEventType::VirtualPatch1:
    case QTGEventType::VirtualPatch1 + 1:
    case QTGEventType::VirtualPatch1 + 2:
    case QTGEventType::VirtualPatch1 + 3: {
        const int k = e.type - QTGEventType::VirtualPatch1;
        const bool bipolar = global_[GlobalParam::VirtualPatchPolarity1 + k].value != 0;
        // 127 is set to 1 apart, as 63 / 64 or 127 / 128 would fall just short of it. Otherwise a
        // bipolar patch maps 0 to -1 and 64 to 0, and a unipolar one maps 64 to 0.5.
        virtualPatch_[k] = a == 127  ? 1.0f
                           : bipolar ? static_cast<float>(a - 64) / 64.0f
                                     : static_cast<float>(a) / 128.0f;
        break;
    }
    case QTGEventType::MgRestart:
        // tempoRestart is a request: the next tempo step sets the accumulator to 0 in place of
        // adding to it. During a render the tempo frames counted so far must be settled before
        // this, or they would be run after the restart.
        for (QTGCommonMG& m : mg_) {
            m.phase = -1.0f;
            m.newCycle = true;
            m.tempoRestart = true;
        }
        // With a capacity of 0 there is no group whose state could be set.
        if (groupCapacity_ > 0) {
            for (int t = 0; t < kTimbreCount; ++t) {
                voiceParams_[0].mgPhase[t][0] = -1.0f;
                voiceParams_[0].mgNewCycle[t][0] = true;
            }
        }
        break;
    default:
        break;
    }
}

// Data entry and parameter-number selection; stored only (the bend range the voices use is the timbre's).
void QTGTG::ApplyController_(int controller, int value) {
    // The parameter number chosen last decides where data entry goes: 98 and 99 select the
    // non-registered numbers, 100 and 101 the registered ones. Controllers without a case here
    // have no effect.
    switch (controller) {
    case 99:
        nrpnMsb_ = static_cast<std::uint8_t>(value);
        rpnMode_ = false;
        break;
    case 98:
        nrpnLsb_ = static_cast<std::uint8_t>(value);
        rpnMode_ = false;
        break;
    case 101:
        rpnMsb_ = static_cast<std::uint8_t>(value);
        rpnMode_ = true;
        break;
    case 100:
        rpnLsb_ = static_cast<std::uint8_t>(value);
        rpnMode_ = true;
        break;
    case 6:
        if (rpnMode_) {
            // Registered parameter 0, 0 is the pitch bend range in MIDI; values above 12 semitones
            // are held at 12.
            if (rpnMsb_ == 0 && rpnLsb_ == 0) {
                bendRangeByte_ = static_cast<std::uint8_t>(std::min(value, 12));
            }
        } else if (nrpnMsb_ <= 5 && nrpnLsb_ <= 7) {
            nrpnValues_[nrpnMsb_][nrpnLsb_] = static_cast<std::uint8_t>(value);
        }
        break;
    default:
        break;
    }
}

// Held notes are let go just on the step from down to up, so a repeated 0 or 127 does nothing.
// damper_ already holds 0 when the two hold-off calls run.
void QTGTG::ChangeDamper_(int value) {
    const int before = damper_;
    damper_ = value;
    if (before == kDamperDown && value == 0) {
        HoldOffNoteManager();
        HoldOff();
    }
}

// The parameter and the MIDI pedal drive the same damper_ state, shared by both timbres, so
// whichever came last counts.
void QTGTG::SetDamper(int timbre) {
    ChangeDamper_(Int_(timbre, TimbreParam::Damper) >= 64 ? kDamperDown : 0);
}

// ---- loading -------------------------------------------------------------------------------------

void QTGTG::PreProcessNoteOnEvent() {
    // Lets the usual note-on, with nothing waiting to load, go on after a single atomic read.
    if (pendingLoads_.load(std::memory_order_relaxed) == 0) {
        return;
    }
    // Voices play out of the slots about to be refilled, so they stop first. All waiting slots are
    // started here, whereas ProcessLazyLoadingMultiSounds_ starts one per call.
    AllSoundOff();
    for (int slot = 0; slot < kStorageSlots; ++slot) {
        StartLoad_(slot);
    }
    lastLoadTime_ = nowTicks();
}

void QTGTG::ProcessLazyLoadingMultiSounds_() {
    if (pendingLoads_.load(std::memory_order_relaxed) == 0) {
        return;
    }
    const std::uint64_t now = nowTicks();
    // Waits until the clock has moved on since the last start, so calls within the same tick do
    // not start another load.
    if (now <= lastLoadTime_) {
        return;
    }
    // The voices stop; the common modulators run on (when a load starts is a matter of the clock and of
    // how the frames come in calls, and where they stand must not hang on it).
    StopAllSound_(false);
    // One load per call, lowest slot first: three waiting slots need three calls.
    for (int slot = 0; slot < kStorageSlots; ++slot) {
        if ((loadMap_[static_cast<std::size_t>(slot)].load(std::memory_order_acquire) & kLoadPending) != 0) {
            StartLoad_(slot);
            break;
        }
    }
    lastLoadTime_ = now;
}

// ---- render --------------------------------------------------------------------------------------

int QTGTG::SoundingLaneCount() const {
    // Goes by the mask bits alone, so a lane whose bit is set counts even if its envelope is idle,
    // unlike in IsVoiceActive.
    int count = 0;
    for (int lane = 0; lane < activeLanes_; ++lane)
        count += static_cast<int>(Block_(lane).mask >> (lane % kLanesPerGroup) & 1u);
    return count;
}

int QTGTG::ComputeActiveLanes_() const {
    // Mono play needs one lane, or two when timbre B sounds along with A. The minimum covers a
    // capacity below that, including 0.
    const int wanted = Poly_() ? capacity_ : (TimbreBInUse_() ? 2 : 1);
    return std::min(wanted, capacity_);
}

inline void QTGTG::AdvanceTempo_() {
    for (int t = 0; t < kTimbreCount; ++t) {
        QTGCommonMG& m = mg_[t];
        // A restart takes up the whole frame: the accumulator stands at 0 and the tempo is added
        // from the next frame on.
        if (m.tempoRestart) {
            m.tempoRestart = false;
            m.tempoAccumulator = 0.0;
        } else {
            m.tempoAccumulator += m_tempo;
        }
        // The period is subtracted, not the accumulator cleared, so the remainder carries over and
        // the cycle does not drift: with period 100 and tempo 30, 90 goes to 120 and then to 20.
        // It wraps without tempo sync as well, so its position is right when sync is switched on.
        if (m.tempoAccumulator >= m.tempoPeriod) {
            m.tempoAccumulator -= m.tempoPeriod;
            if (Int_(t, TimbreParam::MgTempoSync) != 0) {
                RestartCommonMG_(t);
            }
        }
    }
}

// With sync off in both timbres a wrap restarts nothing, so frames can merely be counted in
// tempoFrames_ and run later by SettleTempo_.
bool QTGTG::TempoUnread_() const {
    return Int_(0, TimbreParam::MgTempoSync) == 0 && Int_(1, TimbreParam::MgTempoSync) == 0;
}

// Has to run before anything that changes a period, a sync setting or tempoRestart, because the
// counted frames belong to the state before that change.
void QTGTG::SettleTempo_() {
    if (tempoFrames_ > 0) {
        AdvanceTempoFrames_(tempoFrames_);
        tempoFrames_ = 0;
    }
}

// While the tempo, the period and the accumulator are whole numbers (as they are at integral host tempos)
// every step is exact, so a timbre's accumulator jumps from wrap to wrap: the frames up to the next wrap
// are counted rather than stepped. Otherwise each frame steps as AdvanceTempo_ does. A timbre's steps
// touch nothing of the other's, so each runs its frames in turn; a restart, which reads its own timbre's
// state, finds that state as frame by frame.
void QTGTG::AdvanceTempoFrames_(int frames) {
    const double tempo = m_tempo;
    constexpr double kExactLimit = 4503599627370496.0; // 2^52: sums of whole numbers below stay exact
    // The upper bound also keeps the conversion to a 64-bit integer in range; a NaN or an infinity
    // fails the test.
    const auto whole = [](double v) { return v >= 0.0 && v < 1.0e15 && v == std::floor(v); };
    for (int t = 0; t < kTimbreCount; ++t) {
        QTGCommonMG& m = mg_[t];
        const double period = m.tempoPeriod;
        const bool sync = Int_(t, TimbreParam::MgTempoSync) != 0;
        // Works on the member, not on the integer copy used below, so the copy must be written
        // back before this is called and read again after it.
        const auto wrap = [&] {
            m.tempoAccumulator -= period;
            if (sync) {
                RestartCommonMG_(t);
            }
        };
        int f = 0;
        // The restart uses up the first frame, as in AdvanceTempo_, including the wrap at once
        // when the period is 0.
        if (m.tempoRestart && f < frames) {
            m.tempoRestart = false;
            m.tempoAccumulator = 0.0;
            if (m.tempoAccumulator >= period) {
                wrap();
            }
            ++f;
        }
        // A tempo of 0 must not get in here, since the step count below divides by it.
        if (tempo > 0.0 && whole(tempo) && whole(period) && whole(m.tempoAccumulator) &&
            m.tempoAccumulator + tempo * static_cast<double>(frames) < kExactLimit) {
            const auto step = static_cast<std::int64_t>(tempo);
            const auto span = static_cast<std::int64_t>(period);
            auto acc = static_cast<std::int64_t>(m.tempoAccumulator);
            while (f < frames) {
                // The frames until the one whose step reaches the period (at least the next one).
                const std::int64_t left = span - acc;
                // Division rounded up. With period 100, step 30 and the accumulator at 20, 80 are
                // left, so (80 + 29) / 30 = 3 steps reach 110, which wraps to 10. When nothing is
                // left the wrap still takes one frame, since a frame wraps at most once.
                const std::int64_t n = left <= 0 ? 1 : (left + step - 1) / step;
                // The next wrap lies beyond these frames: the remaining steps are added without
                // one.
                if (n > frames - f) {
                    acc += step * (frames - f);
                    break;
                }
                acc += step * n;
                f += static_cast<int>(n);
                m.tempoAccumulator = static_cast<double>(acc);
                wrap();
                acc = static_cast<std::int64_t>(m.tempoAccumulator);
            }
            m.tempoAccumulator = static_cast<double>(acc);
            continue;
        }
        // Fractional values are added one by one, since a single multiplication could round
        // differently from the repeated sum.
        for (; f < frames; ++f) {
            m.tempoAccumulator += tempo;
            if (m.tempoAccumulator >= period) {
                wrap();
            }
        }
    }
}

// The chunk's lane sums into the outputs, per frame (l0 + l1) + (l2 + l3) of the four lanes, four frames at a
// time (a transpose puts one lane of four frames in each vector), and the silence countdown as the
// frame-by-frame rule leaves it: restarted at a frame whose output is above the threshold, else counted down
// to 0.
void QTGTG::MixOut_(float* left, float* right, int frames, std::int64_t silenceFrames) {
    // Adds to the outputs and never overwrites them, so the caller decides what they hold
    // beforehand.
    if (mixDirtyFrames_ == 0) {
        // No group added to the mix: every frame's sum is +0, which only turns a -0 of the outputs to +0,
        // and no frame is above the threshold.
        const __m128 zero = _mm_setzero_ps();
        int k = 0;
        for (; k + 4 <= frames; k += 4) {
            _mm_storeu_ps(left + k, _mm_add_ps(_mm_loadu_ps(left + k), zero));
            _mm_storeu_ps(right + k, _mm_add_ps(_mm_loadu_ps(right + k), zero));
        }
        for (; k < frames; ++k) {
            left[k] += 0.0f;
            right[k] += 0.0f;
        }
        silenceCountdown_ = std::max<std::int64_t>(silenceCountdown_ - frames, 0);
        return;
    }
    // Set as soon as a group was added to the mix, however quiet it is; Process returns the
    // opposite of it.
    mixedSound_ = true;
    // Clears the sign bit of each float, which gives its absolute value.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 threshold = _mm_set1_ps(kSilenceThreshold);
    int lastLoud = -1;
    int k = 0;
    for (; k + 4 <= frames; k += 4) {
        __m128 l0 = mix_[k].left, l1 = mix_[k + 1].left, l2 = mix_[k + 2].left, l3 = mix_[k + 3].left;
        __m128 r0 = mix_[k].right, r1 = mix_[k + 1].right, r2 = mix_[k + 2].right, r3 = mix_[k + 3].right;
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        // The same grouping as in the scalar loop below. Float addition depends on the order, so
        // another one could make a frame's value depend on whether it fell into a vector or into
        // the remainder.
        const __m128 l = _mm_add_ps(_mm_add_ps(l0, l1), _mm_add_ps(l2, l3));
        const __m128 r = _mm_add_ps(_mm_add_ps(r0, r1), _mm_add_ps(r2, r3));
        _mm_storeu_ps(left + k, _mm_add_ps(_mm_loadu_ps(left + k), l));
        _mm_storeu_ps(right + k, _mm_add_ps(_mm_loadu_ps(right + k), r));
        const __m128 level = _mm_add_ps(_mm_and_ps(l, magnitude), _mm_and_ps(r, magnitude));
        const int loud = _mm_movemask_ps(_mm_cmpgt_ps(level, threshold));
        // Bit 0 belongs to frame k. For loud = 5, bits 0 and 2, the count of leading zeros is 29,
        // so the last loud frame is k + 31 - 29 = k + 2. The test also keeps 0 away from
        // __builtin_clz, whose result is undefined for it.
        if (loud != 0) {
            lastLoud = k + 31 - __builtin_clz(static_cast<unsigned>(loud));
        }
    }
    for (; k < frames; ++k) {
        const QTGFloat4 l4 = mix_[k].left, r4 = mix_[k].right;
        const float l = (l4[0] + l4[1]) + (l4[2] + l4[3]);
        const float r = (r4[0] + r4[1]) + (r4[2] + r4[3]);
        left[k] += l;
        right[k] += r;
        if (std::fabs(l) + std::fabs(r) > kSilenceThreshold) {
            lastLoud = k;
        }
    }
    // The countdown starts afresh at the last loud frame and loses the frames after it: with 100
    // frames and the last loud one at 89, 10 are taken off.
    if (lastLoud >= 0) {
        silenceCountdown_ = std::max<std::int64_t>(silenceFrames - (frames - 1 - lastLoud), 0);
    } else {
        silenceCountdown_ = std::max<std::int64_t>(silenceCountdown_ - frames, 0);
    }
}

// The lanes the key assign mode and the timbres in use call for; a change sets the voices up anew.
void QTGTG::ConfigureLanes_() {
    const int active = ComputeActiveLanes_();
    const int assign = Int_(0, TimbreParam::KeyAssignMode);
    // The mode is compared too, because the lane count can stay the same when it changes, for
    // example with a capacity of 1.
    if (active != activeLanes_ || assign != lastKeyAssignMode_) {
        activeLanes_ = active;
        groupCount_ = (active + kLanesPerGroup - 1) / kLanesPerGroup;
        lastKeyAssignMode_ = assign;
        ResetVoiceList();
        Setup();
    }
}

bool QTGTG::Process(float* left, float* right, int frames) {
    // Nothing to render is reported like silence; true means that no group was added to the mix.
    if (left == nullptr || right == nullptr || frames <= 0) {
        return true;
    }
    mixedSound_ = false;
    // The engine rests from the frame its silence countdown runs out, however the frames come in calls:
    // a call is cut there and its rest looked at again.
    for (int done = 0; done < frames;) {
        done += ProcessSpan_(left + done, right + done, frames - done);
    }
    return !mixedSound_;
}

int QTGTG::ProcessSpan_(float* left, float* right, int frames) {
    const std::int64_t silenceFrames = static_cast<std::int64_t>(kSilenceSeconds * sampleRate_);
    // At rest: no event is waiting and the countdown has run out. The outputs are left as they
    // are.
    if (events_.Empty() && silenceCountdown_ == 0) {
        if (pendingLoads_.load(std::memory_order_relaxed) == 0) {
            // The idle flag is raised once on entering rest, not on every silent call.
            if (!idle_) {
                idle_ = true;
                source_->SetEngineIdle(true);
            }
            return frames;
        }
        // Nothing sounds and nothing is asked: multisounds waiting to load are started, and the rest stands
        // still as at idle, so where the modulators stand does not hang on how long loads take or on how
        // the frames come in calls.
        idle_ = false;
        source_->SetEngineIdle(false);
        // If the storage is busy the request stays pending and a later call tries again.
        if (source_->BeginRender()) {
            ProcessLazyLoadingMultiSounds_();
            ConfigureLanes_();
            source_->EndRender();
        }
        return frames;
    }
    // Must come before the cut below: a waiting event puts the countdown back to its full 10
    // seconds, 441,000 frames at 44100 Hz, so a span with events is cut only if it is longer than
    // that.
    if (!events_.Empty()) {
        silenceCountdown_ = silenceFrames;
    }
    // With 100 frames left and 256 asked for, this span renders 100; Process then calls again for
    // the other 156 and finds the engine at rest, unless the span sounded.
    if (silenceCountdown_ > 0 && silenceCountdown_ < frames) {
        frames = static_cast<int>(silenceCountdown_);
    }
    if (idle_) {
        idle_ = false;
    }
    source_->SetEngineIdle(false);
    if (!source_->BeginRender()) {
        return frames; // the sample storage is busy (a load puts a multisound in place): this span stays
                       // silent
    }
    // Done between BeginRender and EndRender and ahead of the lane setup, so this span already
    // runs without the voices that a load stops.
    ProcessLazyLoadingMultiSounds_();

    ConfigureLanes_();
    CheckExtModSrcDest();
    // Taken anew for each span, so a changed base note, times value or rate acts from here on. The
    // accumulator is not touched and keeps its place.
    for (int t = 0; t < kTimbreCount; ++t) {
        const double period = static_cast<double>(sampleRate_) * 2.5 * Int_(t, TimbreParam::MgBaseNote) *
                              Int_(t, TimbreParam::MgTimes);
        mg_[t].tempoPeriod = period;
    }

    inRender_ = true;
    tempoLazy_ = TempoUnread_();
    const QTGStereo4 zero = {};
    // mix_ holds kMaxChunkFrames frames, so longer spans go through it in pieces. base is the
    // chunk's first frame and i counts within the chunk, hence event offsets are compared with
    // base + i.
    for (int base = 0; base < frames; base += kMaxChunkFrames) {
        const int n = std::min(kMaxChunkFrames, frames - base);
        // Only the frames a group added to since the last clear need clearing.
        std::fill(mix_, mix_ + mixDirtyFrames_, zero);
        // Set back after the clear, which still needs the old count.
        mixDirtyFrames_ = 0;
        // These marks count frames within the chunk, so each chunk begins with all groups at 0.
        std::fill(renderedTo_, renderedTo_ + groupCapacity_, 0);
        std::fill(filteredTo_, filteredTo_ + groupCapacity_, 0);
        std::fill(mixedTo_, mixedTo_ + groupCapacity_, 0);
        std::fill(controlTo_, controlTo_ + groupCapacity_, 0);
        RefreshDue_();
        for (int i = 0; i < n;) {
            chunkFrame_ = i;
            if (!events_.Empty() && events_.Front().offset <= base + i) {
                // Events read and change voices: every group's state reaches this frame first.
                SyncControl_(i);
                RenderAllTo_(i);
                Flush_();
                // The counted frames are run before the events, because a modulator restart among
                // them must not reach back over frames that came earlier.
                SettleTempo_();
                DecodeEvents(base + i);
                tempoLazy_ = TempoUnread_();
                // The events may have started or ended voices, so the next due frame found before
                // them no longer holds.
                RefreshDue_();
            }
            if (tempoLazy_) {
                ++tempoFrames_;
            } else {
                AdvanceTempo_();
            }
            // Lane control steps: only groups with a lane due at this frame do anything now; the others'
            // accumulators catch up when they are next due or the chunk ends.
            if (i == nextControl_) {
                // A group's control steps change no other group's next due frame.
                ControlDueGroups_(i);
            }
            CommonControlStep_();
            ++i;
            // Up to the next event, lane update or common update a frame only advances the tempo.
            int quiet = std::min(nextControl_, n);
            if (!events_.Empty()) {
                const std::int64_t at = static_cast<std::int64_t>(events_.Front().offset) - base;
                quiet = static_cast<int>(std::clamp<std::int64_t>(at, i, quiet));
            }
            // Frames until the common accumulator reaches the rate, less one, because that frame
            // has to go through CommonControlStep_ itself. At 44100 with the accumulator at 43000,
            // 1100 are missing, which takes 2 steps of 690, so 1 frame can be skipped.
            const int missing = sampleRateInt_ - commonControlAccumulator_;
            quiet = std::min(quiet, i + std::max(1, (missing + kControlRateHz - 1) / kControlRateHz) - 1);
            if (quiet > i) {
                // Makes up for the skipped frames in one go; without it the common updates would
                // come late.
                commonControlAccumulator_ += kControlRateHz * (quiet - i);
                if (tempoLazy_) {
                    tempoFrames_ += quiet - i;
                } else {
                    AdvanceTempoFrames_(quiet - i);
                }
                i = quiet;
            }
        }
        // Every group is brought to the end of the chunk and flushed before MixOut_ reads the mix;
        // the next chunk clears it and sets the marks back.
        SyncControl_(n);
        RenderAllTo_(n);
        Flush_();
        MixOut_(left + base, right + base, n, silenceFrames);
    }
    // Parameters may change between calls, so no counted tempo frame is left over for a later span
    // to run under other settings.
    SettleTempo_();
    inRender_ = false;
    // Pairs with the BeginRender that succeeded above and lets go of the storage, so it comes
    // after the last use of samples.
    source_->EndRender();
    return frames;
}

} // namespace vesk::bramel::plugin::QTG
