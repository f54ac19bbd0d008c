// The plug-in's three JSON documents, written and read in one place: the full state (the program now
// loaded and its macro-control values), the global state (master tune and learnt control-change
// bindings) and the bindings file "UserCCAssign.json". Each document is one object with the member
// "root"; records are written as cereal's JSON archive writes them (4-space indent, class version on
// the first record of a class, shortest round-trip numbers).
//
// Readers check the whole document before anything is used: JSON that does not parse, a missing
// member, an integer written with a fraction or outside 32 bits, or a value outside its range makes
// the document unreadable (std::nullopt). Bindings whose instrument, parameter or number is out of
// range are left out of what is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/program/TotalDescriptor.h"

namespace orvane::extension {

struct OrvaneCCAssignInfo {
    std::int32_t instType = 0;
    std::int32_t paramIndex = 0;
    std::int32_t ccValue = 0;

    bool operator==(const OrvaneCCAssignInfo&) const = default;
};

struct OrvaneFullState {
    vesk::uilayer::TotalDescriptor descriptor;
    std::vector<float> parameters; // each within 0..1
};

struct OrvaneGlobalState {
    float masterTune = 440.0f; // finite; the reader of a state clamps it
    std::vector<OrvaneCCAssignInfo> ccAssigns;
};

// Whether a binding can be kept: instrument 0..5, a knob position of that instrument, an assignable
// number (1..119 but 32).
bool IsRestorableCCAssign(const OrvaneCCAssignInfo& assign);
bool IsValidAssignableCC(std::int32_t cc);

std::string WriteFullState(const OrvaneFullState& state);
std::string WriteGlobalState(const OrvaneGlobalState& state);
std::string WriteCCAssignFile(const std::vector<OrvaneCCAssignInfo>& assigns);

std::optional<OrvaneFullState> ReadFullState(const std::string& text);

// What a restore left out and what it had to hold to its range, as phrases for the one line the host's
// log and the window's status line show.
struct OrvaneRestoreNotes {
    std::vector<std::string> missing; // each reads after "restored without"
    std::vector<std::string> clamped; // each reads after "restored with"
    bool empty() const { return missing.empty() && clamped.empty(); }
    void add(const OrvaneRestoreNotes& other);
    // "the saved state was restored without A; B; with C", or empty when there is nothing to say.
    std::string line() const;
};

// A value for a restore's message: the shortest text that reads back to the float, whole values with
// ".0" as the state documents write them.
std::string StateNumberText(float value);

// One saved value that was outside 0..1 and was held to it.
struct OrvaneClampedValue {
    std::size_t index = 0;
    float saved = 0.0f;
};

// What a restore can take from a full state that may be damaged: the program and the values that are
// usable, and one phrase naming what was left out (empty when nothing was). A value that is not a
// finite number is not usable (`usable[k]` false: control k keeps its value); a finite value outside
// 0..1 is held to it and listed in `clamped`; "parameters" that is not a list of numbers leaves every
// control as it is. No state when the program itself cannot be read.
struct OrvaneFullStateReading {
    std::optional<OrvaneFullState> state;
    std::vector<bool> usable; // one per element of state->parameters
    std::vector<OrvaneClampedValue> clamped;
    std::string dropped;
};
OrvaneFullStateReading SalvageFullState(const std::string& text);
std::optional<OrvaneGlobalState> ReadGlobalState(const std::string& text);
std::optional<std::vector<OrvaneCCAssignInfo>> ReadCCAssignFile(const std::string& text);

// Whether the JSON text nests objects and arrays at most `limit` deep (brackets inside strings do not
// count); readers refuse deeper texts before parsing, since the parsers recurse.
bool JsonNestingWithin(const std::string& text, int limit);

} // namespace orvane::extension
