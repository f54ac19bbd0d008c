/*
 * Runs an instrument with two timbres, so that a program change can leave the old sound ringing
 * while the new one loads into the other timbre. Parameters live in one record, m_allParam, from
 * which RefreshTimbre fills a timbre and GetChunk builds the saved state. A request to change the
 * transition mode is left in atomics and taken up at the start of the next block. MIDI goes to the
 * tone generators event by event, then as a whole list to the effects.
 */
#include "app/hosting/AppQTGVst.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "core/plugin/HostValues.h"
#include "core/plugin/ProcessDataStructure.h"

namespace vesk::bramel::plugin::QTG {

namespace L = AllParamLayout;

namespace {

constexpr std::uint8_t kStatusMask = 0xF0;
constexpr std::uint8_t kNoteOn = 0x90;

// Bytes of the record that a written chunk carries as zeros (transient state of the body).
struct ByteRange {
    std::size_t from;
    std::size_t to; // one past the last
};
// The end is exclusive: {28, 56} clears bytes 28 to 55, and bytes 56 to 59 keep their values.
constexpr ByteRange kChunkClearedRanges[] = {{28, 56}, {60, 88}, {92, 96}};
constexpr std::size_t kChunkClearedBytes[] = {12263, 12265, 12266, 12267};

} // namespace

AppQTGVst::AppQTGVst(TGFactory makeTG) : QTGVst(std::move(makeTG), AppVst::kTimbreCount) {
    // The second timbre renders into this buffer: sized once for the largest block, so the render
    // thread never grows it for a host that keeps to that size.
    m_scratch.assign(2 * static_cast<std::size_t>(morv::ProcessDataStructure::kMaxFrames), 0.0f);
    m_chunkBuffer.reserve(L::kRecordSize + AppVst::kChunkBufferSlack);
}

// ---- smooth sound transition -------------------------------------------------------------------------

void AppQTGVst::SetSmoothSoundTransition(bool on) {
    const std::uint8_t value = on ? 1 : 0;
    // Repeating the current request raises no change flag, so it does not interrupt the sound. The
    // request is stored before the flag, so a render thread that sees the flag also sees the
    // value.
    if (m_transitionRequested.exchange(value, std::memory_order_acq_rel) != value) {
        m_transitionChanged.store(1, std::memory_order_release);
    }
}

void AppQTGVst::SetResumed(bool resumed) {
    if (resumed == m_hostResumed) {
        return;
    }
    if (resumed) {
        QTGVst::Resume();
    } else {
        QTGVst::Suspend();
    }
}

void AppQTGVst::SwitchTimbre() {
    if (!m_transitionMode) {
        // No transition: a full suspend and resume cuts every sound.
        const bool resumed = m_hostResumed;
        // Flipping the state and flipping it back leaves the processor as it was found, whether
        // resumed or suspended.
        SetResumed(!resumed);
        SetResumed(resumed);
        return;
    }
    QTGTG* current = TG(static_cast<std::size_t>(m_activeTG));
    if (current == nullptr || !current->IsVoiceActive()) {
        return; // nothing sounds: the new program loads into the same timbre
    }
    // The index flips between 0 and 1. The timbre left behind is marked as still sounding, so its
    // insert effect keeps receiving messages in RouteMessages.
    const std::size_t other = 1 - static_cast<std::size_t>(m_activeTG);
    m_activeTG = other;
    m_previousTGSounding = true;
    // A timbre is resumed on its first use and then marked as running, so later switches skip this
    // step.
    if (!m_tgRunning[other]) {
        if (QTGTG* tg = TG(other)) {
            tg->Resume();
        }
        m_tgRunning[other] = true;
    }
    RefreshTimbre(other);
}

// Sends the record's timbre, insert and misc values to one timbre. Needed after a switch because
// the other timbre may still hold an earlier program's values.
void AppQTGVst::RefreshTimbre(std::size_t index) {
    if (index >= AppVst::kTimbreCount) {
        return;
    }
    if (QTGTG* tg = TG(index)) {
        for (int i = 0; i < VstParam::kTimbreEnd; ++i) {
            const float value = m_allParam.Float(TimbreOffset_(i));
            if (HoldsSamples_(*tg, i, value)) {
                continue;
            }
            SendTimbre_(*tg, i, value);
        }
    }
    effect::OrvaneMultiEffect* insert = InsertEffect(index);
    for (int i = 0; i < VstParam::kSlotParams; ++i) {
        SendSlotParameter_(insert, i, m_allParam.Float(L::kInsertParams + 4u * static_cast<std::size_t>(i)));
    }
    // The timbre takes the level in effect: the stored level of a fresh or reset processor (and of a
    // loaded chunk) has not been applied, and pushing it would silence an instrument that plays.
    ReflectProgMiscParameter_(index, MiscParam::kLevel, std::sqrt(m_levelSquared));
    // Starts after kLevel so that the stored level does not overwrite the one just sent. That one
    // is the root of m_levelSquared: 0.25 there is sent as 0.5.
    for (int i = MiscParam::kLevel + 1; i < QTGParamCount::kMisc; ++i) {
        ReflectProgMiscParameter_(index, i, Misc_(i));
    }
}

bool AppQTGVst::HoldsSamples_(const QTGTG& tg, int index, float value) {
    // A wave select or package sent again asks the tone generator to load its multisound again (and
    // to cut its sound when the next note starts): one it already holds is not sent.
    const int row = index % QTGParamCount::kTimbre;
    // The index runs through the timbre rows group after group: kTimbre + 3 is row 3 of group 1.
    // The remainder picks the row and the quotient below picks the group.
    if (!QTGParameterDescriptor::IsWaveSelect(row) && row != TimbreParam::PcmFileIndex) {
        return false;
    }
    const float held = tg.TimbreParameter(index / QTGParamCount::kTimbre, row).normalised;
    // The new value goes through ValidNormalised before the exact comparison, so a value that is
    // adjusted to the one already held counts as unchanged.
    return held == orvane::engine::ValidNormalised(value, held);
}

void AppQTGVst::ApplyTransitionChange_() {
    // The flag is cleared before the request is read. A request arriving in between raises the
    // flag again and costs one more pass in the next block, but is not lost.
    if (m_transitionChanged.exchange(0, std::memory_order_acq_rel) == 0) {
        return;
    }
    const bool requested = m_transitionRequested.load(std::memory_order_acquire) != 0;
    const bool resumed = m_hostResumed;
    // The state is flipped under the old mode and restored under the new one, after timbre 0 has
    // been made active and refilled. Sounds of either timbre therefore do not carry over into the
    // new mode.
    SetResumed(!resumed);
    m_transitionMode = requested;
    m_activeTG = 0;
    m_previousTGSounding = false;
    RefreshTimbre(0);
    SetResumed(resumed);
}

void AppQTGVst::ProcessReplacing(float** inputs, float** outputs, int frames) {
    // Done before rendering, so a whole block runs in one transition mode.
    ApplyTransitionChange_();
    QTGVst::ProcessReplacing(inputs, outputs, frames);
}

// ---- messages ----------------------------------------------------------------------------------------

bool AppQTGVst::Routing_() const {
    // Outside the transition a resume or suspend takes effect at once; with it, a suspended processor
    // still renders (and takes note-offs) until its voices have ended.
    return m_hostResumed || (m_transitionMode && m_processing);
}

void AppQTGVst::RouteMessages(const std::vector<morv::MidiMessage>& messages) {
    if (messages.empty() || !Routing_()) {
        return;
    }
    for (const morv::MidiMessage& m : messages) {
        // Messages outside one to three bytes are skipped for the tone generators, but the effects
        // below still receive them, as they get the unfiltered list.
        if (m.size < 1 || m.size > 3 || m.data == nullptr) {
            continue;
        }
        const std::uint8_t d1 = m.size > 1 ? m.data[1] : 0;
        const std::uint8_t d2 = m.size > 2 ? m.data[2] : 0;
        // Capping at INT_MAX keeps a huge time stamp from turning negative in the conversion to
        // int.
        const int offset = static_cast<int>(std::min<std::uint64_t>(m.timeStamp, INT_MAX));
        ProcessMidiEvent(m.data[0], d1, d2, offset);
    }
    if (effect::OrvaneMultiEffect* insert = InsertEffect(static_cast<std::size_t>(m_activeTG))) {
        insert->SetMidiMessages(messages);
    }
    if (m_modEffect) {
        m_modEffect->SetMidiMessages(messages);
    }
    if (m_ambiEffect) {
        m_ambiEffect->SetMidiMessages(messages);
    }
    // The timbre that is fading out still renders through its own insert, which needs the same
    // messages as the active one.
    if (m_transitionMode && m_previousTGSounding) {
        if (effect::OrvaneMultiEffect* previous = InsertEffect(1 - static_cast<std::size_t>(m_activeTG))) {
            previous->SetMidiMessages(messages);
        }
    }
}

// ---- program name, reset, status ---------------------------------------------------------------------

std::string AppQTGVst::GetProgramName() const {
    const char* field = reinterpret_cast<const char*>(m_allParam.bytes.data() + AppVst::kProgramNameOffset);
    // The length is bounded because a name that fills its space may have no terminating zero.
    return std::string(field, strnlen(field, AppVst::kProgramNameMax));
}

void AppQTGVst::SetProgramName(const std::string& text) {
    if (text == GetProgramName()) {
        return;
    }
    std::uint8_t* field = m_allParam.bytes.data() + AppVst::kProgramNameOffset;
    // The whole field is zeroed first, so a shorter name leaves no tail of the old one. Longer
    // text is cut to kProgramNameMax bytes.
    std::memset(field, 0, AppVst::kProgramNameField);
    std::memcpy(field, text.data(), std::min(text.size(), AppVst::kProgramNameMax));
}

void AppQTGVst::ResetToDefaults() {
    // The record gets its defaults first, and the refresh then passes them on.
    InitializeProgramParams_();
    RefreshAllParameters_();
}

float AppQTGVst::GetStatus(int selector) const {
    const QTGTG* tg = TG(static_cast<std::size_t>(m_activeTG));
    if (tg == nullptr || selector < 0 || selector > 1) {
        return 0.0f;
    }
    return tg->CommonMgOutput(selector);
}

// ---- all-data chunk ----------------------------------------------------------------------------------

void AppQTGVst::GetChunk(const void*& data, std::size_t& size) {
    // Cleared first, so the early return on a failed allocation leaves the caller with null and
    // size 0.
    data = nullptr;
    size = 0;
    SynchronizeEffects_();
    tagQR7AllParam& r = m_allParam;
    // Describes an uncompressed chunk: the second word counts the bytes after the first eight, and
    // the flags are 0. It is written into the live record, and a compressed chunk corrects its own
    // copy later.
    const std::uint32_t header[8] = {AppVst::kChunkMagic,
                                     static_cast<std::uint32_t>(L::kRecordSize - 8),
                                     1,
                                     0,
                                     AppVst::kChunkKind,
                                     1,
                                     L::kVersion0701,
                                     0};
    for (std::size_t w = 0; w < 8; ++w) {
        r.SetWord(4 * w, header[w]);
    }
    r.SetWord(AppVst::kBodyVersionOffset, L::kVersion0701);
    for (const ByteRange& range : kChunkClearedRanges) {
        std::memset(r.bytes.data() + range.from, 0, range.to - range.from);
    }
    for (std::size_t b : kChunkClearedBytes) {
        r.bytes[b] = 0;
    }

    const std::size_t bodySize = L::kRecordSize - L::kHeaderSize;
    std::vector<std::uint8_t> compressed(AppVst::kDeflateCapacity);
    z_stream z{};
    bool deflated = false;
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK) {
        z.next_in = r.bytes.data() + L::kHeaderSize;
        z.avail_in = static_cast<uInt>(bodySize);
        z.next_out = compressed.data();
        z.avail_out = static_cast<uInt>(compressed.size());
        // Compression is one call with Z_FINISH, so anything but Z_STREAM_END means the output did
        // not fit or failed. The chunk then falls back to the full plain record.
        deflated = deflate(&z, Z_FINISH) == Z_STREAM_END;
        deflateEnd(&z);
    }
    const std::size_t total = deflated ? L::kHeaderSize + z.total_out : L::kRecordSize;
    if (m_chunkBuffer.capacity() < total) {
        try {
            std::vector<std::uint8_t> bigger;
            bigger.reserve(total + AppVst::kChunkBufferSlack);
            // The old contents are not copied over, since they are about to be replaced. With the
            // room reserved here, the assign and insert below do not reallocate.
            m_chunkBuffer.swap(bigger);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    // The header stays uncompressed in both forms, so a reader can check the flags before
    // inflating the body.
    m_chunkBuffer.assign(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                deflated ? L::kHeaderSize : L::kRecordSize));
    if (deflated) {
        m_chunkBuffer.insert(m_chunkBuffer.end(), compressed.begin(),
                             compressed.begin() + static_cast<std::ptrdiff_t>(z.total_out));
        // Patched in the buffer alone. With a 100-byte compressed body the size word becomes the
        // header size + 100 - 8.
        const std::uint32_t sizeWord = static_cast<std::uint32_t>(total - 8);
        const std::uint32_t flags = L::kFlagCompressed;
        std::memcpy(m_chunkBuffer.data() + L::kSizeWordOffset, &sizeWord, 4);
        std::memcpy(m_chunkBuffer.data() + L::kFlagsOffset, &flags, 4);
    }
    // The pointer refers to the member buffer, so the caller must use or copy the data before the
    // next GetChunk call, which reuses it.
    data = m_chunkBuffer.data();
    size = m_chunkBuffer.size();
}

} // namespace vesk::bramel::plugin::QTG
