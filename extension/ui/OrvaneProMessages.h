// The messages between Orvane Pro and its window, beyond patch:Set / patch:Get of the 68 public
// parameters. Each is an atom:Object whose type names the message; its fields travel as one atom:Chunk
// under kDataKey, written and read with Wire (every read checked against the bytes there). The
// current-program message also carries the program's name as an atom:String under kNameKey, so a host's
// event dump shows it.
//
// Window to plug-in: kHello (send everything), kLoad, kSetBrowser, kSetMasterTune, kSetCC, kClearCC,
// kLearn, kKnob, kRaw, kEditBegin, kEditEnd, kSubscribe.
// Plug-in to window: kPrograms (paged), kPackages, kCurrent, kBrowser, kMasterTune, kCCTable, kDebug,
// kStatus, kKnobs, kRestoreProblem.
//
// kSubscribe carries two flags: status values (kStatus: the current instrument's status, at most 30
// times a second, when they changed) and debug figures (kDebug, once a second). kKnobs carries the values
// of the knobs that are not public parameters (the master effects' types), as (type, index, value)
// entries: after a load or a restore all of them without notices, else the changed ones as notices.
// kRestoreProblem carries one string: what the last state restore could not read (the line the plug-in
// also writes to the host's log), empty after a restore that read everything; sent after each restore
// and with everything.
//
// Used by both the plug-in module and the window module; no Qt, no engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/program/CategoryTag.h"
#include "core/program/PackageDescriptor.h"
#include "core/program/TotalDescriptor.h"

namespace orvane::lv2ui {

inline constexpr const char* kUiUri = "urn:orvane:pro#ui";
inline constexpr const char* kDataKey = "urn:orvane:pro#data";
inline constexpr const char* kNameKey = "urn:orvane:pro#programName";

inline constexpr const char* kHello = "urn:orvane:pro#Hello";
inline constexpr const char* kLoad = "urn:orvane:pro#Load";
inline constexpr const char* kSetBrowser = "urn:orvane:pro#SetBrowser";
inline constexpr const char* kSetMasterTune = "urn:orvane:pro#SetMasterTune";
inline constexpr const char* kSetCC = "urn:orvane:pro#SetCC";
inline constexpr const char* kClearCC = "urn:orvane:pro#ClearCC";
inline constexpr const char* kLearn = "urn:orvane:pro#Learn";
inline constexpr const char* kKnob = "urn:orvane:pro#Knob";
inline constexpr const char* kRaw = "urn:orvane:pro#Raw";
inline constexpr const char* kEditBegin = "urn:orvane:pro#EditBegin";
inline constexpr const char* kEditEnd = "urn:orvane:pro#EditEnd";
inline constexpr const char* kSubscribe = "urn:orvane:pro#Subscribe";

inline constexpr const char* kPrograms = "urn:orvane:pro#Programs";
inline constexpr const char* kPackages = "urn:orvane:pro#Packages";
inline constexpr const char* kCurrent = "urn:orvane:pro#CurrentProgram";
inline constexpr const char* kBrowser = "urn:orvane:pro#Browser";
inline constexpr const char* kMasterTune = "urn:orvane:pro#MasterTune";
inline constexpr const char* kCCTable = "urn:orvane:pro#CCTable";
inline constexpr const char* kDebug = "urn:orvane:pro#Debug";
inline constexpr const char* kStatus = "urn:orvane:pro#Status";
inline constexpr const char* kKnobs = "urn:orvane:pro#Knobs";
inline constexpr const char* kRestoreProblem = "urn:orvane:pro#RestoreProblem";

// Every message type, in a fixed order (index = MessageKind).
enum class MessageKind : std::int32_t {
    Hello,
    Load,
    SetBrowser,
    SetMasterTune,
    SetCC,
    ClearCC,
    Learn,
    Knob,
    Raw,
    EditBegin,
    EditEnd,
    Subscribe,
    Programs,
    Packages,
    Current,
    Browser,
    MasterTune,
    CCTable,
    Debug,
    Status,
    Knobs,
    RestoreProblem,
    Count
};
const char* MessageUri(MessageKind kind);

// Largest field data of one program page; with its headers a page stays well inside the smallest
// notify buffer the plug-in asks for (kMinimumNotifyBytes).
inline constexpr std::size_t kPageBytes = 3072;
inline constexpr std::uint32_t kMinimumNotifyBytes = 8192;

// Little-endian fields: int32, float, strings as a length and the bytes.
class WireWriter {
public:
    void i32(std::int32_t v) { put_(&v, sizeof v); }
    void f32(float v) { put_(&v, sizeof v); }
    void str(const std::string& s) {
        i32(static_cast<std::int32_t>(s.size()));
        put_(s.data(), s.size());
    }
    void descriptor(const vesk::uilayer::TotalDescriptor& d);
    void tag(const vesk::uilayer::CategoryTag& t);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    void put_(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    std::vector<std::uint8_t> bytes_;
};

// Reads fields in order; a read past the end (or a negative or too long string) sets failed() and
// gives zero values from then on.
class WireReader {
public:
    WireReader(const void* data, std::size_t size)
        : at_(static_cast<const std::uint8_t*>(data)), left_(size) {}
    std::int32_t i32() {
        std::int32_t v = 0;
        get_(&v, sizeof v);
        return v;
    }
    float f32() {
        float v = 0;
        get_(&v, sizeof v);
        return v;
    }
    std::string str();
    vesk::uilayer::TotalDescriptor descriptor();
    vesk::uilayer::CategoryTag tag();
    // A count of items each at least `itemBytes` long that can still be there; -1 (and failed) when not.
    std::int32_t count(std::size_t itemBytes);
    bool failed() const { return failed_; }
    bool ok() const { return !failed_; }

private:
    void get_(void* out, std::size_t n) {
        if (failed_ || n > left_) {
            failed_ = true;
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, at_, n);
        at_ += n;
        left_ -= n;
    }
    const std::uint8_t* at_;
    std::size_t left_;
    bool failed_ = false;
};

// One public parameter's row of the control-change table.
struct CCEntry {
    std::int32_t instrument = 0;
    std::int32_t index = 0;
    std::int32_t cc = -1;        // assigned controller; -1 none
    std::int32_t defaultCC = -1; // the factory assignment; -1 none
    std::string name;
};

struct CCTable {
    bool learning = false;
    std::int32_t learnInstrument = 0;
    std::int32_t learnIndex = -1;
    std::vector<CCEntry> entries; // the public parameters in the parameter tree's order
};
void WriteCCTable(WireWriter& w, const CCTable& table);
bool ReadCCTable(WireReader& r, CCTable& table);

// Status values of one instrument (kinds 0..5).
inline constexpr std::int32_t kStatusKinds = 6;
struct StatusValues {
    std::int32_t instrument = -1;
    float values[kStatusKinds] = {};
};
void WriteStatus(WireWriter& w, const StatusValues& s);
bool ReadStatus(WireReader& r, StatusValues& s);

// Knob values that are not public parameters; `notify`: each one is a notice (else a quiet snapshot).
struct KnobValue {
    std::int32_t instrument = 0;
    std::int32_t index = 0;
    float value = 0;
};
struct KnobValues {
    bool notify = false;
    std::vector<KnobValue> knobs;
};
void WriteKnobValues(WireWriter& w, const KnobValues& k);
bool ReadKnobValues(WireReader& r, KnobValues& k);

struct DebugFigures {
    float sampleRate = 0;
    std::int32_t voices = 0;
    std::int32_t streamedVoices = 0;
    float memoryMB = 0;
};

// One page of the program list: entries [first, first + programs.size()) of `total`.
struct ProgramPage {
    std::int32_t first = 0;
    std::int32_t total = 0;
    std::vector<vesk::uilayer::TotalDescriptor> programs;
};
// The whole list cut into pages of at most kPageBytes of field data (at least one page, also for none).
std::vector<std::vector<std::uint8_t>>
WriteProgramPages(const std::vector<vesk::uilayer::TotalDescriptor>& programs,
                  std::size_t pageBytes = kPageBytes);
bool ReadProgramPage(WireReader& r, ProgramPage& page);

struct PackageEntry {
    vesk::uilayer::PackageDescriptor package;
    bool registered = true;
};

} // namespace orvane::lv2ui
