/*
 * Carries requests from a window and the answers to them between the run thread and a worker,
 * through two byte rings. take() copies request objects into the inbox, due() turns counted frames
 * and raised flags into a wake-up, and serve() drains the inbox, acts on the program layer and
 * queues answers, which flush_() moves to the outbox for copyOut(). Inside serve() the order
 * matters: requests come first because a hello merely raises flags, and a knob snapshot precedes
 * the current-program message. Messages the outbox cannot take yet wait in pending_, and backlog_
 * asks for another pass.
 */
#include "extension/lv2/OrvaneProLv2UiLink.h"

#include <lv2/atom/util.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneAudioUnit.h"

namespace orvane::lv2 {

using lv2ui::MessageKind;
using lv2ui::WireReader;
using lv2ui::WireWriter;
using vesk::uilayer::ProgramFilter;
using vesk::uilayer::TotalDescriptor;

namespace {

constexpr std::size_t kInboxBytes = std::size_t{1} << 16;
// 262144 bytes, already a power of two, so ByteRing keeps it as it is; scratch_ gets the same size
// and can therefore hold any record the outbox delivers.
constexpr std::size_t kOutboxBytes = std::size_t{1} << 18;
constexpr std::uint32_t kEventHeaderBytes = sizeof(LV2_Atom_Event);
// Knob notices and status values go out at most this often.
constexpr std::uint64_t kTicksPerSecond = 30;

// The body of property `key` of an object when it is a chunk; null otherwise (sizes checked).
const LV2_Atom* chunkOf(const std::uint8_t* atom, std::size_t size, LV2_URID key, LV2_URID chunkType) {
    // The fixed header must be present before its size field can be read; the next test then
    // checks that the declared body lies inside the given bytes.
    if (size < sizeof(LV2_Atom_Object))
        return nullptr;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->atom.size + sizeof(LV2_Atom) > size || object->atom.size < sizeof(LV2_Atom_Object_Body))
        return nullptr;
    const std::uint8_t* at = atom + sizeof(LV2_Atom_Object);
    const std::uint8_t* end = atom + sizeof(LV2_Atom) + object->atom.size;
    while (at + sizeof(LV2_Atom_Property_Body) <= end) {
        const auto* p = reinterpret_cast<const LV2_Atom_Property_Body*>(at);
        // Compared by subtraction so that a huge declared size cannot wrap around; the loop
        // condition guarantees that at least one property header is left, so the difference is not
        // negative.
        if (p->value.size > static_cast<std::size_t>(end - at) - sizeof(LV2_Atom_Property_Body))
            return nullptr;
        // The first property with this key decides: if its value has another type the result is
        // null and later properties are not looked at. The returned pointer refers into the
        // caller's buffer.
        if (p->key == key)
            return p->value.type == chunkType ? &p->value : nullptr;
        // Properties start on 8-byte boundaries: a 5-byte value after the 16-byte property header
        // gives 21, so the next one begins 24 bytes further on.
        at += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Property_Body)) + p->value.size);
    }
    return nullptr;
}

// Resident memory of this process in MiB (0 when unknown).
float residentMegabytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0.0f;
    unsigned long size = 0, resident = 0;
    // The first two fields are total and resident size, both counted in pages; 25600 resident
    // pages of 4096 bytes come out as 100 MiB.
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (n != 2)
        return 0.0f;
    const long page = ::sysconf(_SC_PAGESIZE);
    return static_cast<float>(static_cast<double>(resident) * static_cast<double>(page > 0 ? page : 4096) /
                              1048576.0);
}

} // namespace

// Doubles from 64 until the request fits, so 100 becomes 128. The copy helpers turn a position
// into an index with size - 1 as a bit mask, which works for powers of two only.
ByteRing::ByteRing(std::size_t capacity) {
    std::size_t c = 64;
    while (c < capacity)
        c <<= 1;
    buffer_.resize(c);
}

// Positions grow without being wrapped; only the index into the buffer is masked. With 64 bytes,
// 10 bytes at position 60 are split into 4 at the end and 6 at the front. The caller must have
// checked that there is room.
void ByteRing::copyIn_(std::uint64_t at, const void* data, std::size_t size) {
    const std::size_t mask = buffer_.size() - 1;
    const auto* b = static_cast<const std::uint8_t*>(data);
    const std::size_t start = static_cast<std::size_t>(at) & mask;
    const std::size_t first = std::min(size, buffer_.size() - start);
    std::memcpy(buffer_.data() + start, b, first);
    std::memcpy(buffer_.data(), b + first, size - first);
}

void ByteRing::copyOut_(std::uint64_t at, void* out, std::size_t size) const {
    const std::size_t mask = buffer_.size() - 1;
    auto* b = static_cast<std::uint8_t*>(out);
    const std::size_t start = static_cast<std::size_t>(at) & mask;
    const std::size_t first = std::min(size, buffer_.size() - start);
    std::memcpy(b, buffer_.data() + start, first);
    std::memcpy(b + first, buffer_.data(), size - first);
}

// Writer side. A record is a 4-byte size followed by its bytes, so 100 bytes take 104. head - tail
// is the number of bytes in use, and the acquire load of the tail makes sure the reader has
// finished copying out the space that is reused here.
bool ByteRing::push(const void* data, std::uint32_t size) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);
    const std::uint64_t need = sizeof size + static_cast<std::uint64_t>(size);
    // An empty record is refused because peekSize() uses 0 to mean that the ring is empty.
    if (size == 0 || need > buffer_.size() - (head - tail))
        return false;
    copyIn_(head, &size, sizeof size);
    copyIn_(head + sizeof size, data, size);
    // Published last, with release, so a reader that sees the new head also sees the size and all
    // bytes of the record.
    head_.store(head + need, std::memory_order_release);
    return true;
}

std::uint32_t ByteRing::peekSize() const {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    // Pairs with the release store in push(): once the head has moved past the tail, a complete
    // record is there to read.
    if (head_.load(std::memory_order_acquire) == tail)
        return 0;
    std::uint32_t size = 0;
    copyOut_(tail, &size, sizeof size);
    return size;
}

void ByteRing::pop(void* out) {
    const std::uint32_t size = peekSize();
    if (size == 0)
        return;
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    copyOut_(tail + sizeof size, out, size);
    // The space is handed back only after the copy; moving the tail earlier would let the writer
    // overwrite bytes still being read.
    tail_.store(tail + sizeof size + size, std::memory_order_release);
}

void ByteRing::drop() {
    const std::uint32_t size = peekSize();
    if (size == 0)
        return;
    tail_.store(tail_.load(std::memory_order_relaxed) + sizeof size + size, std::memory_order_release);
}

// scratch_ takes its size from outbox_, so outbox_ must stay declared before it in the class. A
// rate that is zero, negative or NaN becomes 48000, since with a threshold of 0 due() would report
// a tick at every run.
UiLink::UiLink(LV2_URID_Map* map, double sampleRate)
    : map_(map), sampleRate_(sampleRate > 0 ? sampleRate : 48000.0), inbox_(kInboxBytes),
      outbox_(kOutboxBytes), scratch_(outbox_.capacity()) {
    auto m = [&](const char* uri) { return map->map(map->handle, uri); };
    // The array index is the MessageKind value, so take() and handle_() can turn a mapped type
    // back into its kind by position.
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        kinds_[i] = m(lv2ui::MessageUri(static_cast<MessageKind>(i)));
    dataKey_ = m(lv2ui::kDataKey);
    nameKey_ = m(lv2ui::kNameKey);
    atomChunk_ = m(LV2_ATOM__Chunk);
    atomString_ = m(LV2_ATOM__String);
    atomObject_ = m(LV2_ATOM__Object);
}

// Compares the object's type with the kinds up to Subscribe; anything else returns false and is
// left to the caller. True means the object was recognised, not that it was stored or valid.
bool UiLink::take(const LV2_Atom_Object* object) {
    const LV2_URID type = object->body.otype;
    const auto last = static_cast<std::size_t>(MessageKind::Subscribe);
    for (std::size_t i = 0; i <= last; ++i) {
        if (kinds_[i] != type)
            continue;
        // The atom's own size field leaves out its 8-byte header, which is added here because the
        // whole object is copied.
        const std::uint32_t size = static_cast<std::uint32_t>(sizeof(LV2_Atom)) + object->atom.size;
        if (i == static_cast<std::size_t>(MessageKind::Subscribe)) {
            // Handled here: the ticks are counted on this thread.
            const LV2_Atom* chunk =
                chunkOf(reinterpret_cast<const std::uint8_t*>(object), size, dataKey_, atomChunk_);
            if (chunk != nullptr) {
                WireReader r(chunk + 1, chunk->size);
                const bool status = r.i32() != 0;
                const bool debug = r.i32() != 0;
                // Both flags must have been read before either is applied, so a short message
                // leaves the subscriptions as they were.
                if (r.ok()) {
                    // Restarts the interval only when status goes from off to on; a repeated
                    // subscription does not push back a tick that is already being counted.
                    if (status && !statusSubscribed_.load(std::memory_order_relaxed))
                        tickFrames_ = 0;
                    statusSubscribed_.store(status, std::memory_order_release);
                    debugSubscribed_.store(debug, std::memory_order_relaxed);
                    debugFrames_ = 0;
                    // Asks for the first figures at once instead of after a full second of frames.
                    if (debug)
                        debugDue_.store(true, std::memory_order_release);
                }
            }
            return true;
        }
        inbox_.push(object, size); // a full inbox drops the request
        return true;
    }
    return false;
}

void UiLink::copyOut(LV2_Atom_Forge& forge) {
    for (;;) {
        const std::uint32_t size = outbox_.peekSize();
        if (size == 0)
            return;
        // An upper bound: the event header counts a time stamp and an atom header, while the
        // record already brings its own atom header. A 100-byte record asks for 16 + 104 = 120
        // bytes and uses 112.
        const std::uint32_t need = kEventHeaderBytes + lv2_atom_pad_size(size);
        // The min keeps the unsigned subtraction at 0 should the offset ever lie beyond the size.
        if (need > forge.size - std::min(forge.size, forge.offset)) {
            // Never fits this host's buffer: dropped so the rest still goes out.
            if (need + sizeof(LV2_Atom_Sequence) > forge.size) {
                outbox_.drop();
                continue;
            }
            return;
        }
        // Each event is stamped with frame 0, the start of the run. The record is still in the
        // outbox here, so returning at this point leaves it for the next run.
        if (size > scratch_.size() || lv2_atom_forge_frame_time(&forge, 0) == 0)
            return;
        outbox_.pop(scratch_.data());
        // Written raw because the record is a finished atom with its own header; the padding after
        // it puts the next event on an 8-byte boundary.
        if (lv2_atom_forge_raw(&forge, scratch_.data(), size) == 0)
            return;
        lv2_atom_forge_pad(&forge, size);
    }
}

// Runs once per run() with its frame count. Apart from the frame counters it only raises flags,
// which stay set until serve() clears them, so the answer remains true until the worker has had
// its turn.
bool UiLink::due(std::uint32_t frames, std::uint64_t parameterChanges) {
    if (debugSubscribed_.load(std::memory_order_relaxed)) {
        debugFrames_ += frames;
        // At 48000 Hz and 512 frames a run, this is reached at the 94th run (48128 frames); the
        // surplus is discarded, so the period is never shorter than a second.
        if (debugFrames_ >= static_cast<std::uint64_t>(sampleRate_)) {
            debugFrames_ = 0;
            debugDue_.store(true, std::memory_order_release);
        }
    }
    // The tick wakes the worker only for status values or for knobs that may have moved.
    const bool status = statusSubscribed_.load(std::memory_order_relaxed);
    // Stays true until queueKnobs_() stores a new count, so changes it had to put off during a
    // program change are offered again at later ticks.
    const bool knobs = windowSeen_.load(std::memory_order_relaxed) &&
                       parameterChanges != knobsSeen_.load(std::memory_order_acquire);
    if (status || windowSeen_.load(std::memory_order_relaxed)) {
        tickFrames_ += frames;
        // Multiplied rather than divided, to stay in whole numbers: at 48000 Hz a tick needs 1600
        // frames, which runs of 512 reach at the fourth (2048). Frames also add up while no knob
        // moves, so the first change after a quiet spell is due at once.
        if ((status || knobs) && tickFrames_ * kTicksPerSecond >= static_cast<std::uint64_t>(sampleRate_)) {
            tickFrames_ = 0;
            tickDue_.store(true, std::memory_order_release);
        }
    }
    // The inbox is only peeked at here; taking records out of it is left to the worker, its single
    // reader.
    return inbox_.peekSize() > 0 || everything_.load(std::memory_order_acquire) ||
           tickDue_.load(std::memory_order_acquire) || announce_.load(std::memory_order_acquire) ||
           backlog_.load(std::memory_order_acquire) || debugDue_.load(std::memory_order_acquire) ||
           problemDue_.load(std::memory_order_acquire);
}

// Builds one object holding an optional name string and the data chunk, and appends it to
// pending_. Nothing reaches the outbox before flush_(), so messages leave in the order they were
// queued.
void UiLink::queue_(MessageKind kind, const std::vector<std::uint8_t>& data, const std::string* name) {
    // Room for the object header, two property headers, the data and the name with its terminating
    // zero; the last 16 bytes cover the padding of both values, at most 7 each.
    std::vector<std::uint8_t> buffer(sizeof(LV2_Atom_Object) + 2 * sizeof(LV2_Atom_Property_Body) +
                                     data.size() + (name != nullptr ? name->size() + 1 : 0) + 16);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, map_);
    lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, kinds_[static_cast<std::size_t>(kind)]);
    if (name != nullptr) {
        lv2_atom_forge_key(&forge, nameKey_);
        lv2_atom_forge_string(&forge, name->c_str(), static_cast<std::uint32_t>(name->size()));
    }
    lv2_atom_forge_key(&forge, dataKey_);
    // Writes just the chunk's header with the announced size; the body follows separately, and
    // empty data leaves a valid chunk of size 0.
    lv2_atom_forge_atom(&forge, static_cast<std::uint32_t>(data.size()), atomChunk_);
    if (!data.empty())
        lv2_atom_forge_write(&forge, data.data(), static_cast<std::uint32_t>(data.size()));
    lv2_atom_forge_pop(&forge, &frame);
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
    // Cuts the generous buffer down to what the forge really wrote, as this length becomes the
    // record size in the outbox.
    buffer.resize(sizeof(LV2_Atom) + atom->size);
    pending_.push_back(std::move(buffer));
}

void UiLink::queueCurrent_(OrvaneAudioUnit& unit) {
    const OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr)
        return;
    const TotalDescriptor d = layer->GetCurrentProgramDescriptor();
    // Remembered for two others: queueKnobs_() holds back notices while the layer's program
    // differs from this one, and queueStatus_() reads the values of its instrument.
    announced_ = d.Macro;
    WireWriter w;
    w.descriptor(d);
    queue_(MessageKind::Current, w.bytes(), &d.Program.ProgramName);
}

void UiLink::queueBrowser_(OrvaneAudioUnit& unit) {
    const OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr)
        return;
    WireWriter w;
    w.tag(layer->GetBrowserState());
    queue_(MessageKind::Browser, w.bytes());
}

// Builds the full table on each call and compares its serialized bytes with the last ones sent, so
// a change in an assignment, a name or the learning state is noticed without separate tracking.
// With `always` it is sent even when equal, as the answer to a request.
void UiLink::queueCCTable_(OrvaneAudioUnit& unit, bool always) {
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr || unit.parameterTree() == nullptr)
        return;
    lv2ui::CCTable table;
    table.learning = layer->isMIDILearnMode();
    table.learnInstrument = learnInstrument_;
    table.learnIndex = table.learning ? learnIndex_ : -1;
    for (const auto& p : unit.parameterTree()->allParameters()) {
        const auto address = static_cast<std::uint32_t>(p->address());
        lv2ui::CCEntry e;
        // The upper bits hold the instrument and the low 16 the index: 0x00020005 is index 5 of
        // instrument 2. queueKnobs_() builds addresses the same way.
        e.instrument = static_cast<std::int32_t>(address >> 16);
        e.index = static_cast<std::int32_t>(address & 0xFFFF);
        const auto type = static_cast<BramelInstrumentType>(e.instrument);
        e.cc = layer->getUserCCAssign(type, e.index);
        e.defaultCC = layer->getDefaultUserCCAssign(type, e.index);
        vesk::dspif::UIKnobInfo info;
        e.name = layer->getParameterKnobInfo(type, e.index, info) ? info.name : p->displayName();
        table.entries.push_back(std::move(e));
    }
    WireWriter w;
    lv2ui::WriteCCTable(w, table);
    if (!always && w.bytes() == lastCC_)
        return;
    lastCC_ = w.bytes();
    queue_(MessageKind::CCTable, w.bytes());
}

void UiLink::queueMasterTune_(OrvaneAudioUnit& unit, bool always) {
    const OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr)
        return;
    const float hz = layer->getMasterTune();
    // Exact comparison is enough, because the same stored value is read again while nobody changes
    // it; the initial -1 makes the first real tuning count as a change.
    if (!always && hz == lastMasterTune_)
        return;
    lastMasterTune_ = hz;
    WireWriter w;
    w.f32(hz);
    queue_(MessageKind::MasterTune, w.bytes());
}

void UiLink::queueDebug_(OrvaneAudioUnit& unit) {
    WireWriter w;
    // The values carry no labels, so their order and types are the format: rate, shared voice
    // count, static voice count, memory.
    w.f32(unit.sampleRateOnHost());
    w.i32(static_cast<std::int32_t>(
        vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetInstance()->GetVoiceCount()));
    w.i32(vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::mStaticVoiceCount.load(std::memory_order_relaxed));
    w.f32(residentMegabytes());
    queue_(MessageKind::Debug, w.bytes());
}

// The values of the knobs that are not public parameters: all of them without notices (before a
// current-program message, so the window reads the new program's values when it refreshes), or the
// changed ones as notices. Changes are not sent while a program change is under way or not announced
// yet: the program's own values are no edits.
void UiLink::queueKnobs_(OrvaneAudioUnit& unit, bool notices) {
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr || unit.parameterTree() == nullptr)
        return;
    // Listed once, on the first call that finds both layer and parameter tree, and kept from then
    // on. Index 0 is left out for each instrument, as is every address the parameter tree already
    // has.
    if (!knobsListed_) {
        knobsListed_ = true;
        std::vector<std::uint64_t> publicAddresses;
        for (const auto& p : unit.parameterTree()->allParameters())
            publicAddresses.push_back(p->address());
        for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
            const auto count = static_cast<std::int32_t>(OrvaneAUv3KnobTable::KnobList(type).size());
            for (std::int32_t index = 1; index < count; ++index) {
                const std::uint64_t address =
                    static_cast<std::uint64_t>(type) << 16 | static_cast<std::uint64_t>(index);
                if (std::find(publicAddresses.begin(), publicAddresses.end(), address) ==
                    publicAddresses.end())
                    knobs_.push_back({type, index, std::numeric_limits<float>::quiet_NaN()});
            }
        }
    }
    if (notices && (layer->getProgramChangeState() != OrvaneAUv3ProgramLayer::Idle ||
                    !(layer->GetCurrentProgramDescriptor().Macro == announced_))) {
        // Leaves before knobsSeen_ is stored, so the pending change is not forgotten and due()
        // keeps asking.
        return;
    }
    // Read before the values: a change while they are read moves it past what is stored here.
    const std::uint64_t changes = layer->parameterChangeCount();
    if (notices && changes == knobsSeen_.load(std::memory_order_relaxed)) {
        return;
    }
    knobsSeen_.store(changes, std::memory_order_release);
    lv2ui::KnobValues out;
    out.notify = notices;
    for (lv2ui::KnobValue& k : knobs_) {
        const float v = layer->getParameter(static_cast<BramelInstrumentType>(k.instrument), k.index);
        if (notices && v == k.value)
            continue;
        // Snapshots update the stored values too, so the notices that follow report only what
        // differs from the last snapshot or notice.
        k.value = v;
        out.knobs.push_back(k);
    }
    // Only notices are dropped when empty; a snapshot goes out regardless.
    if (notices && out.knobs.empty())
        return;
    WireWriter w;
    lv2ui::WriteKnobValues(w, out);
    queue_(MessageKind::Knobs, w.bytes());
}

// The status values of the announced program's instrument, when they changed (or first after a
// subscription).
void UiLink::queueStatus_(OrvaneAudioUnit& unit) {
    const OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr)
        return;
    lv2ui::StatusValues s;
    s.instrument = announced_.Instrument;
    for (std::int32_t kind = 0; kind < lv2ui::kStatusKinds; ++kind)
        s.values[kind] = layer->getStatus(static_cast<BramelInstrumentType>(s.instrument), kind);
    // An instrument change counts as a change even if all values happen to be equal, since the
    // message names the instrument they belong to.
    if (statusSent_ && s.instrument == lastStatus_.instrument &&
        std::equal(s.values, s.values + lv2ui::kStatusKinds, lastStatus_.values))
        return;
    statusSent_ = true;
    lastStatus_ = s;
    WireWriter w;
    lv2ui::WriteStatus(w, s);
    queue_(MessageKind::Status, w.bytes());
}

void UiLink::setRestoreProblem(const std::string& line) {
    {
        const std::lock_guard<std::mutex> lock(problemMutex_);
        restoreProblem_ = line;
    }
    // Raised after the text is stored, so a worker that sees the flag finds the new line and not
    // the previous one.
    problemDue_.store(true, std::memory_order_release);
}

void UiLink::queueRestoreProblem_() {
    WireWriter w;
    {
        // Held just while the text is serialized; building and queueing the message happen outside
        // the lock, so a caller of setRestoreProblem() waits only briefly.
        const std::lock_guard<std::mutex> lock(problemMutex_);
        w.str(restoreProblem_);
    }
    queue_(MessageKind::RestoreProblem, w.bytes());
}

// Sends the whole state regardless of what was sent before, hence `always` for the table and the
// tuning. The knob snapshot must stay ahead of the current program.
void UiLink::queueEverything_(OrvaneAudioUnit& unit) {
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr)
        return;
    WireWriter packages;
    const std::int32_t n = layer->NumberOfPackages();
    // The count comes first, then three integers for each package: company, package and 1 or 0 for
    // registered.
    packages.i32(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto p = layer->GetPackageDescriptor(i);
        packages.i32(p.CompanyID);
        packages.i32(p.PackageID);
        packages.i32(layer->IsPackageRegistered(p) ? 1 : 0);
    }
    queue_(MessageKind::Packages, packages.bytes());
    // One message per page, so flush_() can pass on the pages that fit and keep the rest for a
    // later pass.
    for (const auto& page : lv2ui::WriteProgramPages(layer->programs()))
        queue_(MessageKind::Programs, page);
    queueBrowser_(unit);
    queueKnobs_(unit, false);
    queueCurrent_(unit);
    queueCCTable_(unit, true);
    queueMasterTune_(unit, true);
    queueRestoreProblem_();
}

// Carries out one request taken from the inbox. Unknown types, missing chunks and truncated fields
// are ignored, while the values accepted for browser, tuning and controller requests are reported
// back from the layer itself.
void UiLink::handle_(OrvaneAudioUnit& unit, const std::vector<std::uint8_t>& request) {
    OrvaneAUv3ProgramLayer* layer = unit.programLayer();
    if (layer == nullptr || request.size() < sizeof(LV2_Atom_Object))
        return;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(request.data());
    const auto it = std::find(kinds_.begin(), kinds_.end(), object->body.otype);
    if (it == kinds_.end())
        return;
    const auto kind = static_cast<MessageKind>(it - kinds_.begin());
    // Dealt with before the chunk is looked up, so a hello needs no data. It only raises flags,
    // and several hellos drained in one pass cause a single full answer.
    if (kind == MessageKind::Hello) {
        everything_.store(true, std::memory_order_release);
        windowSeen_.store(true, std::memory_order_release);
        return;
    }
    const LV2_Atom* chunk = chunkOf(request.data(), request.size(), dataKey_, atomChunk_);
    if (chunk == nullptr)
        return;
    WireReader r(chunk + 1, chunk->size);
    switch (kind) {
    case MessageKind::Load: {
        vesk::uilayer::MacroDescriptor macro;
        macro.Instrument = r.i32();
        macro.Index.bank = r.i32();
        macro.Index.number = r.i32();
        if (r.failed())
            return;
        // The layer loads by position within a filter, so a temporary filter matching just this
        // program is made, its entry 0 is loaded and the filter is deleted again.
        ProgramFilter* one = layer->CreateProgramFilter(
            [macro](const TotalDescriptor& d) { return d.Macro == macro; }, ProgramFilter::SortTypeListOrder);
        layer->LoadProgram(one, 0);
        layer->DeleteProgramFilter(one);
        return;
    }
    case MessageKind::SetBrowser: {
        const vesk::uilayer::CategoryTag tag = r.tag();
        if (r.ok())
            layer->SetBrowserState(tag);
        // Sent even when the tag could not be read, so the window gets back the state that really
        // applies.
        queueBrowser_(unit);
        return;
    }
    case MessageKind::SetMasterTune: {
        const float hz = r.f32();
        if (r.ok() && std::isfinite(hz))
            layer->setMasterTune(hz);
        queueMasterTune_(unit, true);
        return;
    }
    case MessageKind::SetCC:
    case MessageKind::ClearCC:
    case MessageKind::Learn:
    case MessageKind::Knob:
    case MessageKind::Raw:
    case MessageKind::EditBegin:
    case MessageKind::EditEnd: {
        const std::int32_t instrument = r.i32();
        const std::int32_t index = r.i32();
        // Only these three kinds carry a third field; reading it for the others would run past
        // their data and make the request fail.
        const float value =
            kind == MessageKind::Knob || kind == MessageKind::Raw || kind == MessageKind::SetCC ? r.f32()
                                                                                                : 0.0f;
        // Checked before the cast to the instrument type, so only 0 to 5 reach the layer.
        if (r.failed() || instrument < 0 || instrument > 5)
            return;
        const auto type = static_cast<BramelInstrumentType>(instrument);
        switch (kind) {
        case MessageKind::SetCC:
            // A number outside 0 to 255, or one that is not finite, removes the assignment
            // instead; fractions are cut off, so 74.9 assigns 74.
            if (std::isfinite(value) && value >= 0 && value <= 255)
                layer->setUserCCAssign(type, index, static_cast<std::uint8_t>(value));
            else
                layer->clearUserCCAssign(type, index);
            break;
        case MessageKind::ClearCC:
            layer->clearUserCCAssign(type, index);
            break;
        case MessageKind::Learn:
            // A negative index means stop learning. The remembered instrument and index are what
            // queueCCTable_() reports while the layer is in learn mode.
            if (index >= 0) {
                learnInstrument_ = instrument;
                learnIndex_ = index;
                layer->enterMIDILearnMode(type, index);
            } else {
                learnIndex_ = -1;
                layer->exitMIDILearnMode();
            }
            break;
        case MessageKind::Knob:
            // Knob values are normalized and limited, so 1.3 is set as 1.0, whereas Raw values
            // below are passed on without limits; both drop NaN and infinity.
            if (std::isfinite(value))
                layer->setParameterViaUI(type, index, std::clamp(value, 0.0f, 1.0f));
            break;
        case MessageKind::Raw:
            if (std::isfinite(value))
                layer->setRawParameterViaUI(type, index, value);
            break;
        case MessageKind::EditBegin:
            layer->beginParameterEdit(type, index);
            break;
        case MessageKind::EditEnd:
            layer->endParameterEdit(type, index);
            break;
        default:
            break;
        }
        if (kind == MessageKind::SetCC || kind == MessageKind::ClearCC || kind == MessageKind::Learn)
            queueCCTable_(unit, true);
        return;
    }
    default:
        return;
    }
}

void UiLink::serve(OrvaneAudioUnit& unit) {
    // Empties the inbox before any flag is looked at, so a hello read here is answered in this
    // same pass. request_ keeps its storage between requests.
    for (std::uint32_t size = inbox_.peekSize(); size > 0; size = inbox_.peekSize()) {
        request_.resize(size);
        inbox_.pop(request_.data());
        handle_(unit, request_);
    }
    // The exchange clears the flag before the work starts, so a request raised meanwhile sets it
    // again and gets its own pass.
    if (everything_.exchange(false, std::memory_order_acq_rel)) {
        // The full answer includes the restore line; clearing this first avoids sending it twice,
        // and a line set later raises the flag anew.
        problemDue_.store(false, std::memory_order_release);
        queueEverything_(unit);
        announce_.store(false, std::memory_order_release);
    }
    if (problemDue_.exchange(false, std::memory_order_acq_rel))
        queueRestoreProblem_();
    if (announce_.exchange(false, std::memory_order_acq_rel)) {
        queueKnobs_(unit, false);
        queueCurrent_(unit);
        queueBrowser_(unit);
    }
    if (tickDue_.exchange(false, std::memory_order_acq_rel)) {
        if (windowSeen_.load(std::memory_order_acquire))
            queueKnobs_(unit, true);
        if (statusSubscribed_.load(std::memory_order_acquire))
            queueStatus_(unit);
        else
            statusSent_ = false;
    }
    // Learnt controllers and assignments made elsewhere show up here.
    queueCCTable_(unit, false);
    queueMasterTune_(unit, false);
    if (debugDue_.exchange(false, std::memory_order_acq_rel))
        queueDebug_(unit);
    // Last, so that everything queued in this pass, and anything left from earlier ones, can go
    // out now.
    flush_();
}

void UiLink::flush_() {
    // Stops at the first message that does not fit and never lets a smaller one overtake it,
    // because the window relies on the order. The 4 in the test below is the size field the ring
    // puts before each record.
    while (!pending_.empty() &&
           outbox_.push(pending_.front().data(), static_cast<std::uint32_t>(pending_.front().size()))) {
        pending_.pop_front();
    }
    // A message larger than the whole outbox can never go.
    if (!pending_.empty() && pending_.front().size() + 4 > outbox_.capacity())
        pending_.pop_front();
    // Keeps due() returning true while messages wait, so the worker comes back after copyOut() has
    // made room.
    backlog_.store(!pending_.empty(), std::memory_order_release);
}

} // namespace orvane::lv2
