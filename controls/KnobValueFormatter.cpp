#include "controls/KnobValueFormatter.h"

#include <array>
#include <cstdio>

namespace {

// Every name is two characters wide: names without a sharp end in a blank.
constexpr std::array<const char*, 12> kNoteNames = {"C ", "C#", "D ", "D#", "E ", "F ",
                                                    "F#", "G ", "G#", "A ", "A#", "B "};
// Cut-off frequencies in Hz: the low formatter reads entries 0-2, the high one entries 3-5.
constexpr std::array<std::int32_t, 6> kCutoffTable = {250, 500, 1000, 1000, 2000, 4000};

// Text beyond 63 characters is cut off. The arguments reach snprintf unchecked, so their types
// must match the format string.
template <class... Args> std::string format(const char* fmt, Args... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// The note name of v mod 12, for any value (negative values count down from C).
const char* noteName(std::int32_t v) {
    // The remainder of a negative value is negative in C++, so 12 is added before the second one:
    // -1 becomes 11, which is B.
    const std::int32_t m = ((v % 12) + 12) % 12;
    return kNoteNames[static_cast<std::size_t>(m)];
}

// The cut-off table entry `base + v`; values outside 0..2 show the nearest end of that half.
std::int32_t cutoff(std::int32_t base, std::int32_t v) {
    const std::int32_t i = v < 0 ? 0 : v > 2 ? 2 : v;
    return kCutoffTable[static_cast<std::size_t>(base + i)];
}

} // namespace

std::string KnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%d", v);
}
// The empty text leaves a control that uses this formatter without a visible value.
std::string BaseNoteKnobValueFormatter::getValueDisplay(std::int32_t) const {
    return "";
}
// Each twelve steps make an octave, numbered from -1: 60 gives "C 4" and 61 gives "C#4".
std::string KeyKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%s%d", noteName(v), v / 12 - 1);
}
std::string RootKeyKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%s", noteName(v));
}

// The centre is 50, so 0 reads L50 and 100 reads R50.
std::string PanKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    if (v < 50)
        return format("L%d", 50 - v);
    if (v == 50)
        return "C";
    return format("R%d", v - 50);
}

// The centre is 51 here, one step higher than in the plain pan: 1 reads L50 and 101 reads R50.
std::string ComplexPanKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    if (v < 51)
        return format("L%d", 51 - v);
    if (v == 51)
        return "C";
    return format("R%d", v - 51);
}

std::string DryWetKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    if (v == 0)
        return "DRY";
    if (v == 100)
        return "WET";
    return format("%d", v);
}

// Counts downwards: 0 reads 16 and 15 reads 1.
std::string TempoTimesKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%d", 16 - v);
}
// Tenths starting at 0.2: 0 reads 0.2 and 28 reads 3.0.
std::string ReverbTimeKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%0.1f", static_cast<double>(static_cast<float>(v + 2) * 0.1f));
}
std::string EarlyRefTimeKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%d", v * 10 + 100);
}

// Three ranges with growing steps that join without a gap: 98 reads 2.97, 99 reads 3.0, 198 reads
// 12.9 and 199 reads 13. A change to one range must keep these joints.
std::string ModSpeedKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    const auto u = static_cast<std::uint32_t>(v); // negative values count as above the table
    if (u <= 98)
        return format("%0.2f", static_cast<double>(static_cast<float>(v + 1) * 0.03f));
    if (u <= 198)
        return format("%0.1f", static_cast<double>(3.0f + static_cast<float>(v - 99) * 0.1f));
    return format("%d", v - 186);
}

// Single steps up to 10, then steps of two: 10 reads 10, 11 reads 12 and 60 reads 110.
std::string AttackTimeKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return v <= 10 ? format("%d", v) : format("%d", 2 * v - 10);
}

std::string LowFcKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%d", cutoff(0, v));
}
std::string HighFcKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%d", cutoff(3, v));
}
// Shows a count from one for a value that counts from zero.
std::string EmphaticPointKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%d", v + 1);
}
// The value is in tenths: 4405 reads 440.5.
std::string MasterTuneKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%0.1f", static_cast<double>(static_cast<float>(v) * 0.1f));
}
std::string TempoKnobValueFormatter::getValueDisplay(std::int32_t v) const {
    return format("%0.1f", static_cast<double>(static_cast<float>(v) * 0.1f));
}
