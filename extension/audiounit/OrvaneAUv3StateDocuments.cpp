/*
 * Converts the full state, the global state and the control-change bindings to JSON text and back
 * with cereal. Each public struct is wrapped in a record that names its members for the archive,
 * and the templates write and read move that record under "root". Reading scans the text's shape
 * and nesting, parses it, turns exceptions into an empty result and leaves range checks to the
 * public function. ReadFullState refuses a document over one non-finite value, while
 * SalvageFullState keeps what it can and reports the rest.
 */
#include "extension/audiounit/OrvaneAUv3StateDocuments.h"

#include <cereal/archives/json.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <sstream>

#include "core/program/BramelInstrumentType.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"

namespace orvane::extension::statedoc {

// The program's descriptor as the archive sees it: the members a state names its program by.
template <class Archive> void serializeDescriptor(Archive& ar, vesk::uilayer::TotalDescriptor& d) {
    // cereal finds members by these names when reading, so renaming one makes earlier states
    // unreadable. Both full-state records share this list, which keeps salvaging on the same
    // names.
    ar(cereal::make_nvp("macroInstrumentType", d.Macro.Instrument),
       cereal::make_nvp("macroNumber", d.Macro.Index.number),
       cereal::make_nvp("macroBank", d.Macro.Index.bank),
       cereal::make_nvp("programVersion", d.Program.Version),
       cereal::make_nvp("programPresetType", d.Program.PresetType),
       cereal::make_nvp("programCategoryID", d.Program.CategoryID),
       cereal::make_nvp("programCompanyID", d.Program.Package.CompanyID),
       cereal::make_nvp("programPackageID", d.Program.Package.PackageID),
       cereal::make_nvp("programName", d.Program.ProgramName),
       cereal::make_nvp("programVariationName", d.Program.VariationName));
}

// The records as the archive sees them.
struct FullStateRecord {
    OrvaneFullState state;

    // One member list for writing and reading.
    template <class Archive> void serialize(Archive& ar, std::uint32_t) {
        serializeDescriptor(ar, state.descriptor);
        ar(cereal::make_nvp("parameters", state.parameters));
    }
};

// The same record without its values, for a state whose values cannot be read.
struct FullStateDescriptorRecord {
    // The value list stays empty because serialize does not ask for it; the archive ignores
    // members nobody requests, so a broken list cannot fail this read.
    OrvaneFullState state;

    template <class Archive> void serialize(Archive& ar, std::uint32_t) {
        serializeDescriptor(ar, state.descriptor);
    }
};

struct CCAssignRecord {
    OrvaneCCAssignInfo info;

    template <class Archive> void serialize(Archive& ar, std::uint32_t) {
        ar(cereal::make_nvp("instType", info.instType), cereal::make_nvp("paramIndex", info.paramIndex),
           cereal::make_nvp("ccValue", info.ccValue));
    }
};

std::vector<CCAssignRecord> toRecords(const std::vector<OrvaneCCAssignInfo>& assigns) {
    std::vector<CCAssignRecord> records;
    records.reserve(assigns.size());
    for (const OrvaneCCAssignInfo& a : assigns) {
        records.push_back({a});
    }
    return records;
}

// Drops single bad bindings instead of the whole document. Order is kept, and duplicates pass.
std::vector<OrvaneCCAssignInfo> restorable(const std::vector<CCAssignRecord>& records) {
    std::vector<OrvaneCCAssignInfo> out;
    for (const CCAssignRecord& r : records) {
        if (IsRestorableCCAssign(r.info)) {
            out.push_back(r.info);
        }
    }
    return out;
}

struct GlobalStateRecord {
    OrvaneGlobalState state;

    template <class Archive> void save(Archive& ar, std::uint32_t) const {
        ar(cereal::make_nvp("masterTune", state.masterTune),
           cereal::make_nvp("ccAssigns", toRecords(state.ccAssigns)));
    }
    template <class Archive> void load(Archive& ar, std::uint32_t version) {
        ar(cereal::make_nvp("masterTune", state.masterTune));
        state.ccAssigns.clear();
        // Version 0 documents have no "ccAssigns"; asking for it would throw and lose the master
        // tune as well.
        if (version != 0) {
            std::vector<CCAssignRecord> records;
            ar(cereal::make_nvp("ccAssigns", records));
            state.ccAssigns = restorable(records);
        }
    }
};

struct CCAssignFileRecord {
    std::vector<CCAssignRecord> assigns;

    template <class Archive> void serialize(Archive& ar, std::uint32_t) {
        ar(cereal::make_nvp("assigns", assigns));
    }
};

} // namespace orvane::extension::statedoc

// These specialise a cereal template, so they must stand at global scope and before the first
// archive call that uses the records. The 1 for GlobalStateRecord is what makes load look for the
// bindings in newly written documents.
CEREAL_CLASS_VERSION(orvane::extension::statedoc::FullStateRecord, 0)
CEREAL_CLASS_VERSION(orvane::extension::statedoc::FullStateDescriptorRecord, 0)
CEREAL_CLASS_VERSION(orvane::extension::statedoc::GlobalStateRecord, 1)
CEREAL_CLASS_VERSION(orvane::extension::statedoc::CCAssignRecord, 0)
CEREAL_CLASS_VERSION(orvane::extension::statedoc::CCAssignFileRecord, 0)

namespace orvane::extension {
namespace {

using namespace statedoc;

// Nesting deeper than this is not one of our documents; refusing it keeps the parser's recursion short.
constexpr int kMaxNesting = 32;
// MIDI keeps 120 to 127 for channel mode messages and uses 0 and 32 as the bank select pair, so
// none of these can drive a knob.
constexpr std::int32_t kLowestAssignableCC = 1;
constexpr std::int32_t kFirstUnassignableCC = 120;
constexpr std::int32_t kBankSelectLsb = 32;

template <typename Record> std::string write(const Record& record) {
    std::ostringstream out;
    {
        // The archive closes the JSON object in its destructor, so the inner block must end before
        // out.str() is taken, or the text would lack its end.
        cereal::JSONOutputArchive archive(out);
        archive(cereal::make_nvp("root", record));
    }
    return out.str();
}

// An object at the top, nesting kept shallow.
bool plausibleDocument(const std::string& text) {
    // Blank text gives npos and is refused, as is a top-level list such as [1].
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '{' && JsonNestingWithin(text, kMaxNesting);
}

template <typename Record> std::optional<Record> read(const std::string& text) {
    if (!plausibleDocument(text)) {
        return std::nullopt;
    }
    // cereal throws on bad syntax, a missing member or a wrong type. The record is local to this
    // block, so a half-filled one is discarded.
    try {
        std::istringstream in(text);
        cereal::JSONInputArchive archive(in);
        Record record;
        archive(cereal::make_nvp("root", record));
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool IsValidAssignableCC(std::int32_t cc) {
    return cc >= kLowestAssignableCC && cc < kFirstUnassignableCC && cc != kBankSelectLsb;
}

bool IsRestorableCCAssign(const OrvaneCCAssignInfo& assign) {
    // Positions count from 0 in the instrument's own list: with 8 knobs, 7 passes and 8 does not.
    const auto knobs = static_cast<std::int32_t>(OrvaneAUv3KnobTable::KnobList(assign.instType).size());
    return assign.instType >= 0 && assign.instType < kBramelInstrumentCount && assign.paramIndex >= 0 &&
           assign.paramIndex < knobs && IsValidAssignableCC(assign.ccValue);
}

std::string WriteFullState(const OrvaneFullState& state) {
    return write(FullStateRecord{state});
}

std::string WriteGlobalState(const OrvaneGlobalState& state) {
    return write(GlobalStateRecord{state});
}

std::string WriteCCAssignFile(const std::vector<OrvaneCCAssignInfo>& assigns) {
    return write(CCAssignFileRecord{toRecords(assigns)});
}

std::optional<OrvaneFullState> ReadFullState(const std::string& text) {
    std::optional<FullStateRecord> record = read<FullStateRecord>(text);
    if (!record) {
        return std::nullopt;
    }
    const std::int32_t type = record->state.descriptor.Macro.Instrument;
    if (type < 0 || type >= kBramelInstrumentCount) {
        return std::nullopt;
    }
    for (float& value : record->state.parameters) {
        // Must come before the clamp: NaN compares false with both limits, so std::clamp would
        // return it unchanged. A finite 1.2 is accepted as 1.0.
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        value = std::clamp(value, 0.0f, 1.0f);
    }
    return std::move(record->state);
}

OrvaneFullStateReading SalvageFullState(const std::string& text) {
    OrvaneFullStateReading reading;
    std::optional<OrvaneFullState> state;
    // The whole record is tried first. If that fails, the text is parsed again for the descriptor
    // alone, so a damaged value list does not cost the program.
    if (std::optional<FullStateRecord> whole = read<FullStateRecord>(text)) {
        state = std::move(whole->state);
    } else if (std::optional<FullStateDescriptorRecord> program = read<FullStateDescriptorRecord>(text)) {
        state = std::move(program->state);
        reading.dropped = "the parameter values (not a list of numbers)";
    } else {
        reading.dropped = "the saved program and its values (not a readable state document)";
        return reading;
    }
    const std::int32_t type = state->descriptor.Macro.Instrument;
    if (type < 0 || type >= kBramelInstrumentCount) {
        reading.dropped = "the saved program and its values (instrument type " + std::to_string(type) +
                          " is not an instrument)";
        return reading;
    }
    std::size_t unusable = 0;
    // Saved values 0.5, 1.7 and NaN give usable true, true, false; one clamped entry (index 1,
    // saved 1.7); and values 0.5, 1.0, 0.0. That last 0.0 is only a filler, so a caller must check
    // usable before taking a value.
    reading.usable.assign(state->parameters.size(), true);
    for (std::size_t k = 0; k < state->parameters.size(); ++k) {
        float& value = state->parameters[k];
        if (!std::isfinite(value)) {
            reading.usable[k] = false;
            value = 0.0f;
            ++unusable;
        } else if (value < 0.0f || value > 1.0f) {
            reading.clamped.push_back({k, value});
            value = std::clamp(value, 0.0f, 1.0f);
        }
    }
    if (unusable > 0) {
        reading.dropped = std::to_string(unusable) + " of " + std::to_string(state->parameters.size()) +
                          " parameter values (out of range)";
    }
    // Moved last, because the message above still needs the size of the value list.
    reading.state = std::move(state);
    return reading;
}

void OrvaneRestoreNotes::add(const OrvaneRestoreNotes& other) {
    missing.insert(missing.end(), other.missing.begin(), other.missing.end());
    clamped.insert(clamped.end(), other.clamped.begin(), other.clamped.end());
}

std::string OrvaneRestoreNotes::line() const {
    if (empty()) {
        return {};
    }
    const auto join = [](const std::vector<std::string>& phrases) {
        std::string out;
        for (std::size_t i = 0; i < phrases.size(); ++i) {
            out += (i == 0 ? "" : "; ") + phrases[i];
        }
        return out;
    };
    std::string text = "the saved state was restored";
    if (!missing.empty()) {
        text += " without " + join(missing);
    }
    if (!clamped.empty()) {
        // With nothing missing, clamped phrases C and D read "restored with C; D"; otherwise the
        // semicolon separates them from the last missing phrase.
        text += (missing.empty() ? " with " : "; with ") + join(clamped);
    }
    return text;
}

std::string StateNumberText(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 1 is written as "1" and gets ".0", while "0.5" and "1e+20" already show they are not
    // integers. The finite test keeps "inf" and "nan" from getting a suffix.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::optional<OrvaneGlobalState> ReadGlobalState(const std::string& text) {
    std::optional<GlobalStateRecord> record = read<GlobalStateRecord>(text);
    // A non-finite master tune refuses the bindings too. Its range is not checked here.
    if (!record || !std::isfinite(record->state.masterTune)) {
        return std::nullopt;
    }
    return std::move(record->state);
}

std::optional<std::vector<OrvaneCCAssignInfo>> ReadCCAssignFile(const std::string& text) {
    std::optional<CCAssignFileRecord> record = read<CCAssignFileRecord>(text);
    if (!record) {
        return std::nullopt;
    }
    // A readable file with no usable binding gives an empty list, not nullopt, so callers can tell
    // it from an unreadable one.
    return restorable(record->assigns);
}

// Counts with a loop, so deep text costs no stack here. With limit 1, [[1]] fails at the second
// bracket. Braces are not matched against brackets; malformed text is left to the parser.
bool JsonNestingWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string early and exposing its brackets to the count.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

} // namespace orvane::extension
